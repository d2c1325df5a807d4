/*
 * Mirrors the audio devices, cameras and capture sizes the SDK reports and passes the user's
 * choices back to it. Requests go out through callSdk; audio lists return as messenger signals,
 * video lists through onGui callbacks, and the cached lists and selections change when those
 * answers arrive. Video is a chain: camera list, then capture sizes, then VideoDevicesUpdated.
 * Device changes seen by Qt start a rate-limited reload, which suspendDeviceChanges holds back
 * until enableDeviceChanges. The code also registers the device, hands over the call sounds and
 * keeps a private copy of the static picture.
 */
#include "tavimo/services/ConnectivityService.h"

#include "communication-sdk/AudioDevice.h"
#include "communication-sdk/AudioResources.h"
#include "communication-sdk/AudioStatus.h"
#include "communication-sdk/VideoDevice.h"
#include "communication-sdk/VideoSize.h"
#include "communication-sdk/VideoStatus.h"
#include "misc/Helper.h"
#include "tavimo/app/ProgramVersion.h"
#include "tavimo/bridge/GuiCall.h"
#include "tavimo/bridge/SdkCall.h"
#include "tavimo/models/calls/AudioDeviceList.h"
#include "tavimo/models/calls/VideoSize.h"
#include "tavimo/services/SystemService.h"
#include "tavimo/settings/SharedFileSelector.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMediaDevices>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <algorithm>

namespace {

// Minimum distance between two device changes that are acted on, counted separately for audio and
// video.
constexpr qint64 kReloadIntervalMilliseconds = 1000;
constexpr bool kRegistrationFlag = true;

// The sounds calls play, beside the program.
const std::pair<int, const char*> kSounds[] = {{0, "audio/zrtp_tone.wav"},    {1, "audio/sas_ready.wav"},
                                               {2, "audio/video_enabled.wav"}, {3, "audio/call_on_hold.wav"},
                                               {8, "audio/dialing.wav"},       {9, nullptr}};

// The name is derived from the camera's id, not taken from a field of the record. Lists, the
// current selection and the lookup in cameraNamed share this function, so a name shown to the user
// can be found again.
QString cameraName(const vantorel::VideoDevice& camera) {
    return QString::fromStdString(vantorel::getCameraDisplayName(camera.id));
}

// The entry of the list that stands for the wanted one (same key), or none: a selection
// whose device has left the list falls back to no selection instead of pointing at it.
template <class Record, class Key>
std::shared_ptr<Record> listed(const std::vector<std::shared_ptr<Record>>& list,
                               const std::shared_ptr<Record>& wanted, Key key) {
    if (!wanted) {
        return nullptr;
    }
    // The result is the list's own entry, not the wanted pointer. After a reload the SDK may hand
    // out new objects for the same device, and a selection taken from here stays part of the
    // current list.
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& entry) { return key(*entry) == key(*wanted); });
    return found != list.end() ? *found : nullptr;
}
// Devices and cameras are matched by id, capture sizes by name.
const auto byId = [](const auto& record) { return record.id; };
const auto byName = [](const auto& record) { return record.name; };

// Returns an empty string when the user cancels. value(0) yields an empty start folder instead of
// failing when the system names no pictures location.
QString pickPictureWithDialog() {
    return QFileDialog::getOpenFileName(
        nullptr, QCoreApplication::translate("ConnectivityService", "Select Picture"),
        QStandardPaths::standardLocations(QStandardPaths::PicturesLocation).value(0),
        QCoreApplication::translate("ConnectivityService", "JPG Image (*.jpg)"));
}

} // namespace

// Fills the gaps in the environment first, because registerDevice at the end already reads the DMI
// folder. The messenger is connected before the first requests, so that no answer arrives without
// a receiver. Each Reload starts with an invalid time and nothing pending, followed by its two log
// texts and the method that does the reload.
ConnectivityService::ConnectivityService(DesktopMessenger* messenger, QObject* parent, Environment environment)
    : QObject(parent), messenger_(messenger), environment_(std::move(environment)),
      audioReload_{{}, false, "Delaying audio device reload", "Executing delayed audio reload",
                   &ConnectivityService::refreshAudioDevices},
      videoReload_{{}, false, "Delaying video device reload", "Executing delayed video reload",
                   &ConnectivityService::refreshCameras},
      mediaDevices_(new QMediaDevices(this)) {
    if (!environment_.now) {
        environment_.now = &QDateTime::currentDateTimeUtc;
    }
    if (environment_.dmiFolder.isEmpty()) {
        environment_.dmiFolder = QString::fromLatin1(SystemService::kDmiFolder);
    }
    if (!environment_.choosePicture) {
        environment_.choosePicture = &pickPictureWithDialog;
    }
    // Queued, so the handler runs from this object's event loop and not inside the messenger's
    // emit, whichever thread that comes from.
    connect(messenger_, &DesktopMessenger::GetAudioStatus, this, &ConnectivityService::GetAudioStatus,
            Qt::QueuedConnection);
    connect(messenger_, &DesktopMessenger::AudioStatusUpdated, this, &ConnectivityService::AudioStatusUpdated,
            Qt::QueuedConnection);
    connect(messenger_, &DesktopMessenger::CallAuthenticated, this, &ConnectivityService::CallAuthenticatedEvent,
            Qt::QueuedConnection);
    connect(messenger_, &DesktopMessenger::linphoneStateUpdated, this,
            [](const vantorel::LinphoneStateUpdatePtr& event) { qDebug() << "Linphone started: " << event->getReady(); });
    // A headset plugged in or a camera taken away: the SDK's lists are reloaded, debounced.
    connect(mediaDevices_, &QMediaDevices::audioInputsChanged, this, &ConnectivityService::QtAudioDeviceRefresh);
    connect(mediaDevices_, &QMediaDevices::audioOutputsChanged, this, &ConnectivityService::QtAudioDeviceRefresh);
    connect(mediaDevices_, &QMediaDevices::videoInputsChanged, this, &ConnectivityService::QtVideoDeviceRefresh);
    setAudioResources();
    requestVideoStatus();
    registerDevice();
}

void ConnectivityService::setAudioResources() {
    auto resources = std::make_shared<vantorel::AudioResources>();
    const QString folder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    for (const auto& [kind, file] : kSounds) {
        // Kind 8, for example, becomes the program's folder plus "/audio/dialing.wav", while kind
        // 9 has no file and is passed with an empty path.
        resources->setResource(kind, file ? (folder + QLatin1String(file)).toStdString() : std::string());
    }
    callSdk("Setting the call sounds", [&] { messenger_->setAudioResources(resources); });
}

void ConnectivityService::registerDevice() {
    qInfo() << "registerDevice";
    // The application name comes from the selected config.ini; the default applies when the key is
    // absent.
    const QSettings config(selectedResource(QStringLiteral(":/config/config.ini")), QSettings::IniFormat);
    const QString application =
        config.value(QStringLiteral("config/ApplicationName"), QStringLiteral("Tavimo Desktop")).toString();
    const SystemService::Machine machine = SystemService::machine(environment_.dmiFolder);
    callSdk("Registering the device", [&] {
        messenger_->registerDevice(QSysInfo::machineHostName().toStdString(), application.toStdString(),
                                   TAVIMO_PROGRAM_VERSION, machine.manufacturer.toStdString(),
                                   machine.model.toStdString(), QSysInfo::productType().toStdString(),
                                   QSysInfo::productVersion().toStdString(), kRegistrationFlag, {}, {});
    });
}

void ConnectivityService::RegisterDeviceEvent(const vantorel::RegisterDeviceRespPtr& response) {
    if (response && !response->getSuccess()) {
        emit Error(QStringLiteral("Could not register device"));
    }
}

// ---- Audio ----

void ConnectivityService::GetAudioStatus(const vantorel::GetAudioStatusRespPtr& response) {
    if (response) {
        updateAudioDevices(response->getStatus());
    }
}

void ConnectivityService::AudioStatusUpdated(const vantorel::AudioStatusUpdatedPtr& event) {
    if (event) {
        updateAudioDevices(event->getStatus());
    }
}

void ConnectivityService::CallAuthenticatedEvent(const vantorel::CallAuthenticatedPtr&) {
    // Answered through the messenger's GetAudioStatus signal.
    callSdk("Asking for the audio status", [this] { messenger_->getAudioStatus({}); });
}

// Rebuilds both lists from one status. A device that can play and record appears in both, one that
// can do neither in none. The selections are looked up after the lists are filled, since they must
// point into the new ones. A null status leaves the previous state as it was and emits nothing.
void ConnectivityService::updateAudioDevices(const std::shared_ptr<vantorel::AudioStatus>& status) {
    if (!status) {
        return;
    }
    qDebug() << "Audio devices updated";
    const auto devices = status->getDevices();
    outputs_.clear();
    inputs_.clear();
    std::copy_if(devices.begin(), devices.end(), std::back_inserter(outputs_), [](const auto& d) { return d->canPlay; });
    std::copy_if(devices.begin(), devices.end(), std::back_inserter(inputs_), [](const auto& d) { return d->canRecord; });
    activeOutput_ = listed(outputs_, status->getPlaybackDevice(), byId);
    activeInput_ = listed(inputs_, status->getRecordingDevice(), byId);
    emit AudioDevicesUpdated();
}

AudioDeviceList* ConnectivityService::deviceList(const std::vector<std::shared_ptr<vantorel::AudioDevice>>& devices,
                                                 const QString& noneFound) {
    auto* list = new AudioDeviceList(this);
    for (const auto& device : devices) {
        list->appendItem(QString::fromStdString(device->name));
    }
    // An empty list gets the message as its one entry. Should it be chosen like a device,
    // setActiveAudioDevice finds no device of that name and does nothing.
    if (devices.empty()) {
        list->appendItem(noneFound);
    }
    return list;
}

AudioDeviceList* ConnectivityService::getAudioOutputDevices() {
    return deviceList(outputs_, tr("Did not find any audio output devices"));
}

AudioDeviceList* ConnectivityService::getAudioInputDevices() {
    return deviceList(inputs_, tr("Did not find any audio input devices"));
}

void ConnectivityService::setActiveOutputDevice(const QString& name) {
    setActiveAudioDevice(name, true);
}

void ConnectivityService::setActiveInputDevice(const QString& name) {
    setActiveAudioDevice(name, false);
}

// Looks the name up in the list of the given direction; the first match wins when two devices
// share a name, and an unknown name is ignored. The active device is not changed here:
// getActiveOutputDevice and getActiveInputDevice follow the next audio status.
void ConnectivityService::setActiveAudioDevice(const QString& name, bool output) {
    const QString direction = output ? QStringLiteral("output") : QStringLiteral("input");
    qDebug().noquote() << "Setting audio" << direction << "device to" << name;
    const auto& devices = output ? outputs_ : inputs_;
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [&](const auto& device) { return QString::fromStdString(device->name) == name; });
    if (found == devices.end()) {
        return;
    }
    // Captures by value, because this runs with the SDK's answer, after the method and its locals
    // are gone.
    const auto done = onGui(this, [direction, name](const vantorel::EventPtr&) {
        qDebug().noquote() << "Setting audio" << direction << "device done:" << name;
    });
    callSdk("Setting the audio device", [&] {
        // One of the two arguments is null, so a call names a device for one direction only.
        messenger_->setActiveAudioDevices(output ? *found : nullptr, output ? nullptr : *found, done);
    });
}

QString ConnectivityService::getActiveOutputDevice() const {
    return activeOutput_ ? QString::fromStdString(activeOutput_->name) : QString();
}

QString ConnectivityService::getActiveInputDevice() const {
    return activeInput_ ? QString::fromStdString(activeInput_->name) : QString();
}

// Judges by the last audio status received. Until the first one arrives both selections are empty,
// so a check made that early asks for configuration too. The signal is emitted once even if both
// directions lack a device.
void ConnectivityService::checkAudioConfiguration() {
    if (getActiveOutputDevice().isEmpty() || getActiveInputDevice().isEmpty()) {
        emit AudioDevicesNeedsConfiguration();
    }
}

void ConnectivityService::refreshAudioDevices() {
    // The lists change with the SDK's next audio status.
    callSdk("Reloading the audio devices", [this] { messenger_->reloadAudioDevices({}); });
}

// ---- Device changes of the system ----

void ConnectivityService::QtAudioDeviceRefresh() {
    qDebug() << "QtAudioDeviceRefresh";
    deviceListChanged(audioReload_);
}

void ConnectivityService::QtVideoDeviceRefresh() {
    deviceListChanged(videoReload_);
}

// Limits how often a burst of system notifications reaches the SDK, then either reloads at once
// or, while suspended, notes that a reload is due.
void ConnectivityService::deviceListChanged(Reload& reload) {
    const QDateTime now = environment_.now();
    // With an accepted change at 0 ms, one at 400 ms is dropped and one at 1000 ms passes, as the
    // comparison is strict. Dropped changes leave the time alone, so a steady stream cannot
    // postpone reloads forever. The first change passes because its time is still invalid.
    if (reload.last.isValid() && reload.last.addMSecs(kReloadIntervalMilliseconds) > now) {
        return;
    }
    if (deferred_) {
        reload.pending = true;
        qDebug() << reload.delayed;
    } else {
        (this->*reload.refresh)();
    }
    reload.last = now;
}

// A plain flag, not a counter: a single enableDeviceChanges ends any number of suspensions.
void ConnectivityService::suspendDeviceChanges() {
    deferred_ = true;
}

void ConnectivityService::enableDeviceChanges() {
    deferred_ = false;
    for (Reload* reload : {&audioReload_, &videoReload_}) {
        // Reads and clears the mark in one step. However many changes came in while suspended,
        // each kind is reloaded at most once here.
        if (std::exchange(reload->pending, false)) {
            qDebug() << reload->executed;
            (this->*reload->refresh)();
        }
    }
}

// ---- Video ----

void ConnectivityService::refreshCameras() {
    // The status is requested from the reload's answer, not right after the call, so that it
    // describes the reloaded cameras.
    const auto reloaded = onGui(this, [this](const vantorel::EventPtr&) { requestVideoStatus(); });
    callSdk("Reloading the cameras", [&] { messenger_->reloadVideoDevices(reloaded); });
}

void ConnectivityService::requestVideoStatus() {
    // An answer of another type, or one without a status, keeps the cameras known so far and ends
    // the chain.
    const auto answered = onGui(this, [this](const vantorel::EventPtr& event) {
        const auto response = std::dynamic_pointer_cast<vantorel::GetVideoStatusResp>(event);
        if (!response || !response->getStatus()) {
            return;
        }
        cameras_ = response->getStatus()->getDevices();
        // Must follow the assignment of cameras_, as the selection is searched in the new list.
        selectedCamera_ = listed(cameras_, response->getStatus()->getActiveDevice(), byId);
        // VideoDevicesUpdated waits for the sizes, so listeners find cameras and sizes of the same
        // round. The argument is how often it is emitted then.
        requestVideoSizes(2);
    });
    callSdk("Asking for the video status", [&] { messenger_->getVideoStatus(answered); });
}

void ConnectivityService::requestVideoSizes(int announcements) {
    const auto answered = onGui(this, [this, announcements](const vantorel::EventPtr& event) {
        applyVideoSizes(std::dynamic_pointer_cast<vantorel::GetVideoSizesResp>(event), announcements);
    });
    callSdk("Asking for the capture sizes", [&] { messenger_->getVideoSizes(answered); });
}

// Takes over the sizes and emits VideoDevicesUpdated as often as announcements says; without a
// response nothing changes and nothing is emitted.
void ConnectivityService::applyVideoSizes(const vantorel::GetVideoSizesRespPtr& response, int announcements) {
    if (!response) {
        return;
    }
    sizes_ = response->getSizes();
    const auto current = std::find_if(sizes_.begin(), sizes_.end(), [](const auto& size) { return size->active; });
    // The size the SDK marks active wins. If none is marked, the earlier selection is kept when a
    // size of the same name is still listed, and is otherwise dropped.
    selectedSize_ = current != sizes_.end() ? *current : listed(sizes_, selectedSize_, byName);
    for (int i = 0; i < announcements; ++i) {
        emit VideoDevicesUpdated();
    }
}

// The selection changes with the SDK's answer, not with the call. The capture sizes are then
// requested again, and their arrival announces the change once.
void ConnectivityService::selectVideoDevice(const std::shared_ptr<vantorel::VideoDevice>& device) {
    const auto answered = onGui(this, [this, device](const vantorel::EventPtr&) {
        // The camera may have left the list while the SDK switched to it.
        selectedCamera_ = listed(cameras_, device, byId);
        requestVideoSizes(1);
    });
    callSdk("Selecting the camera", [&] { messenger_->setActiveVideoDevice(device, answered); });
}

QString ConnectivityService::selectedCamera() const {
    return selectedCamera_ ? cameraName(*selectedCamera_) : QString();
}

QStringList ConnectivityService::cameras() const {
    QStringList names;
    for (const auto& camera : cameras_) {
        names.append(cameraName(*camera));
    }
    return names;
}

// Null for an unknown name; among cameras with equal display names the first one is returned.
std::shared_ptr<vantorel::VideoDevice> ConnectivityService::cameraNamed(const QString& name) const {
    const auto found = std::find_if(cameras_.begin(), cameras_.end(),
                                    [&](const auto& camera) { return cameraName(*camera) == name; });
    return found != cameras_.end() ? *found : nullptr;
}

QString ConnectivityService::selectedVideoResolution() const {
    return selectedSize_ ? QString::fromStdString(selectedSize_->name) : QString();
}

void ConnectivityService::selectVideoResolution(const QString& name) {
    const auto found = std::find_if(sizes_.begin(), sizes_.end(),
                                    [&](const auto& size) { return QString::fromStdString(size->name) == name; });
    if (found == sizes_.end()) {
        return;
    }
    // Keeps the size itself, since the iterator would dangle if a new list replaced sizes_ before
    // the answer arrives.
    const auto size = *found;
    const auto answered = onGui(this, [this, size](const vantorel::EventPtr& event) {
        const auto response = std::dynamic_pointer_cast<vantorel::SetVideoSizeResp>(event);
        if (response && response->getAccepted()) {
            // Looked up again by name, because sizes_ may have been replaced since the request. If
            // the size is gone, no size is selected.
            selectedSize_ = listed(sizes_, size, byName);
        } else {
            // The selection is unchanged here; the signal makes listeners read it again and drop
            // the refused choice.
            emit VideoDevicesUpdated();
        }
    });
    callSdk("Setting the capture size", [&] { messenger_->setVideoSize(size, answered); });
}

// Builds new objects on each call and deletes those of the previous one, so a list returned
// earlier must not be used after calling this again.
QList<QObject*> ConnectivityService::videoResolutions() {
    qDeleteAll(sizeObjects_);
    sizeObjects_.clear();
    for (const auto& size : sizes_) {
        sizeObjects_.append(new VideoSize(*size, this));
    }
    return sizeObjects_;
}

// ---- Static picture ----

void ConnectivityService::setSelectedCamera(const QString& name) {
    // Looked up before the dialog, so an unknown name never opens it. The shared pointer keeps the
    // camera alive even if cameras_ is replaced while the dialog is open.
    const auto camera = cameraNamed(name);
    if (!camera) {
        return;
    }
    if (name != QLatin1String(kStaticPictureCamera)) {
        staticImagePath_ = QString();
        emit staticImagePathUpdated();
        selectVideoDevice(camera);
        return;
    }
    const QString chosen = environment_.choosePicture();
    if (chosen.isEmpty()) {
        qDebug() << "Aborting video selection";
        return;
    }
    // The new copy is made before the old one is touched: a cancelled dialog or a failed copy
    // leaves the current picture and camera in place.
    const QString copy = copyStaticPicture(chosen);
    if (copy.isEmpty()) {
        qDebug() << "Failed static picture copy";
        return;
    }
    // The copy it replaces was ours and is no longer shown.
    const QString previous = staticImagePath_;
    // The folder check matters because setStaticImagePath can store a path from anywhere, and a
    // file outside our folder must not be deleted. A failed removal is logged and does not stop
    // the change.
    if (!previous.isEmpty() && QFileInfo(previous).absolutePath() == staticPictureFolder() && !QFile::remove(previous)) {
        qWarning() << "Could not remove the previous static picture" << previous;
    }
    staticImagePath_ = copy;
    // The picture is handed over before the camera is selected, so the static camera does not
    // start with the previous one.
    callSdk("Setting the static picture", [&] { messenger_->setVideoStaticImage(copy.toStdString(), {}); });
    emit staticImagePathUpdated();
    selectVideoDevice(camera);
}

QString ConnectivityService::staticPictureFolder() const {
    const QString storage = QString::fromStdString(
        callSdk("Reading the storage folder", std::string(), [this] { return messenger_->getStorageDirectory(); }));
    return QDir(storage).absoluteFilePath(QStringLiteral("staticpic"));
}

// A copy under a fresh random name that only the user can read: the picture is shown to
// call partners, not to other accounts of the machine. Empty when it could not be made.
QString ConnectivityService::copyStaticPicture(const QString& chosen) const {
    const QString folder = staticPictureFolder();
    const QFileInfo source(chosen);
    const QString target = folder + QDir::separator() +
                           QString::number(QRandomGenerator::system()->generate64(), 16) + QLatin1Char('.') +
                           source.suffix();
    // The order counts: the folder is closed to other accounts before the picture is copied into
    // it, and a failed step skips the rest. QFile::copy does not overwrite, so an existing file of
    // that name makes the copy fail.
    const bool made = QDir().mkpath(folder) &&
                      QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
                      QFile::copy(source.canonicalFilePath(), target);
    if (!made) {
        return {};
    }
    // The copy may have taken over wider permissions from its source. If they cannot be narrowed,
    // the copy is deleted and not used.
    if (!QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner)) {
        QFile::remove(target);
        return {};
    }
    return target;
}

// Uses the given file directly, without the private copy setSelectedCamera makes. A null path just
// forgets the picture: the SDK is not called and the selected camera stays.
void ConnectivityService::setStaticImagePath(const QString& path) {
    staticImagePath_ = path;
    if (path.isNull()) {
        emit staticImagePathUpdated();
        return;
    }
    callSdk("Setting the static picture", [&] { messenger_->setVideoStaticImage(path.toStdString(), {}); });
    const auto camera = cameraNamed(QLatin1String(kStaticPictureCamera));
    if (!camera) {
        qCritical() << "Static picture not available, this should never happen";
        return;
    }
    selectVideoDevice(camera);
    emit staticImagePathUpdated();
}
