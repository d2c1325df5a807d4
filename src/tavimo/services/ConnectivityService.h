#pragma once

#include "tavimo/bridge/DesktopMessenger.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <vector>

class AudioDeviceList;

namespace vantorel {
class AudioDevice;
class AudioStatus;
class VideoDevice;
class VideoSize;
} // namespace vantorel

// The machine's media devices as the SDK reports them, for the settings page: audio playback
// and capture devices with the active one of each, the cameras with the selected one and its
// capture sizes, and a static picture in place of a camera. Device changes of the system are
// collapsed (at most one reload a second per kind) and deferred while the application is in
// the background. Registers the device with the server once. GUI thread only: SDK answers
// come back through the GUI hop.
class QMediaDevices;

class ConnectivityService : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_MOC_INCLUDE("tavimo/models/calls/AudioDeviceList.h")
    Q_PROPERTY(QString selectedCamera READ selectedCamera WRITE setSelectedCamera NOTIFY VideoDevicesUpdated)
    Q_PROPERTY(QString staticImagePath READ staticImagePath WRITE setStaticImagePath NOTIFY staticImagePathUpdated)
    Q_PROPERTY(QString selectedVideoResolution READ selectedVideoResolution WRITE selectVideoResolution NOTIFY
                   VideoDevicesUpdated)
    Q_PROPERTY(QStringList cameras READ cameras NOTIFY VideoDevicesUpdated)
    Q_PROPERTY(QList<QObject*> videoResolutions READ videoResolutions NOTIFY VideoDevicesUpdated)
public:
    static constexpr const char* kStaticPictureCamera = "Static picture";

    // What the service takes from its surroundings; tests put their own in. Unset members
    // are the real ones.
    struct Environment {
        // The clock of the device-change collapsing. Unset: the system clock.
        std::function<QDateTime()> now;
        // The firmware table with the machine's maker and model. Empty: the kernel's.
        QString dmiFolder;
        // The picture the user picks for the static camera; empty when cancelled. Unset: the
        // platform's file dialog.
        std::function<QString()> choosePicture;
    };

    ConnectivityService(DesktopMessenger* messenger, QObject* parent, Environment environment = {});

    QString selectedCamera() const;
    void setSelectedCamera(const QString& name);
    QString staticImagePath() const { return staticImagePath_; }
    void setStaticImagePath(const QString& path);
    QString selectedVideoResolution() const;
    void selectVideoResolution(const QString& name);
    QStringList cameras() const;
    QList<QObject*> videoResolutions();

    Q_INVOKABLE AudioDeviceList* getAudioOutputDevices();
    Q_INVOKABLE AudioDeviceList* getAudioInputDevices();
    Q_INVOKABLE void setActiveOutputDevice(const QString& name);
    Q_INVOKABLE void setActiveInputDevice(const QString& name);
    Q_INVOKABLE QString getActiveOutputDevice() const;
    Q_INVOKABLE QString getActiveInputDevice() const;
    Q_INVOKABLE void refreshAudioDevices();
    Q_INVOKABLE void refreshCameras();

    // The application went to the background: device reloads wait until it returns.
    void suspendDeviceChanges();
    // Back in the foreground: the reloads asked for meanwhile run, audio first.
    void enableDeviceChanges();

signals:
    void Error(const QString& error);
    void AudioDevicesUpdated();
    void VideoDevicesUpdated();
    void AudioDevicesNeedsConfiguration();
    void staticImagePathUpdated();

public slots:
    void GetAudioStatus(const vantorel::GetAudioStatusRespPtr& response);
    void AudioStatusUpdated(const vantorel::AudioStatusUpdatedPtr& event);
    void CallAuthenticatedEvent(const vantorel::CallAuthenticatedPtr& event);
    void checkAudioConfiguration();

private slots:
    void RegisterDeviceEvent(const vantorel::RegisterDeviceRespPtr& response);
    // The system's device lists changed.
    void QtAudioDeviceRefresh();
    void QtVideoDeviceRefresh();

private:
    // One kind of device reload: when it last ran, whether one waits for the foreground.
    struct Reload {
        QDateTime last;
        bool pending = false;
        const char* delayed;
        const char* executed;
        void (ConnectivityService::*refresh)();
    };

    void setAudioResources();
    void registerDevice();
    void deviceListChanged(Reload& reload);
    void updateAudioDevices(const std::shared_ptr<vantorel::AudioStatus>& status);
    AudioDeviceList* deviceList(const std::vector<std::shared_ptr<vantorel::AudioDevice>>& devices,
                                const QString& noneFound);
    void setActiveAudioDevice(const QString& name, bool output);
    void requestVideoStatus();
    void requestVideoSizes(int announcements);
    void applyVideoSizes(const vantorel::GetVideoSizesRespPtr& response, int announcements);
    void selectVideoDevice(const std::shared_ptr<vantorel::VideoDevice>& device);
    std::shared_ptr<vantorel::VideoDevice> cameraNamed(const QString& name) const;
    QString copyStaticPicture(const QString& chosen) const;
    QString staticPictureFolder() const;

    DesktopMessenger* messenger_;
    Environment environment_;
    bool deferred_ = false;
    Reload audioReload_;
    Reload videoReload_;
    // The system's audio and video devices; its change signals reload the SDK's lists.
    QMediaDevices* mediaDevices_;
    std::vector<std::shared_ptr<vantorel::AudioDevice>> outputs_;
    std::vector<std::shared_ptr<vantorel::AudioDevice>> inputs_;
    std::shared_ptr<vantorel::AudioDevice> activeOutput_;
    std::shared_ptr<vantorel::AudioDevice> activeInput_;
    std::vector<std::shared_ptr<vantorel::VideoDevice>> cameras_;
    std::shared_ptr<vantorel::VideoDevice> selectedCamera_;
    std::vector<std::shared_ptr<vantorel::VideoSize>> sizes_;
    std::shared_ptr<vantorel::VideoSize> selectedSize_;
    QList<QObject*> sizeObjects_;
    QString staticImagePath_;
};
