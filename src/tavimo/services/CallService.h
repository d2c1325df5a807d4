#pragma once

#include "communication-sdk/CallEvents.h"
#include "communication-sdk/CallState.h"
#include "tavimo/models/calls/Call.h"
#include "tavimo/services/MissedCall.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqml.h>
#include <memory>
#include <string>

class CallDirectory;
class Contact;
class Control;
class DesktopMessenger;
class NotificationService;
class VideoControls;
class VideoWindow;

namespace vantorel {
class Participant;
} // namespace vantorel

// Voice and video calls for QML: at most one active call, shown as a Call. Places one-to-one
// and group calls, answers, rejects, ends, merges and resumes them, switches the microphone,
// the speaker and the own video, and drives the native video window. Follows the SDK's call
// events on the GUI thread and keeps the call notifications in step with the call.
class CallService : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(Call* activeCall READ activeCall NOTIFY ActiveCallUpdated)
    Q_PROPERTY(bool isInCall READ isInCall NOTIFY ActiveCallUpdated)
public:
    using ParticipantPtr = std::shared_ptr<vantorel::Participant>;

    // The messenger, the notifications and the directory are not owned and outlive the service.
    CallService(DesktopMessenger* messenger, NotificationService* notifications, CallDirectory* directory,
                QObject* parent);
    ~CallService() override;

    Call* activeCall() const { return activeCall_; }
    VideoWindow* videoWindow() const { return videoWindow_.get(); }
    VideoControls* videoControls() const { return videoControls_; }

    Q_INVOKABLE void startCall(const QString& contactId, bool withVideo = false);
    void startCall(const ParticipantPtr& participant, bool withVideo = false);
    Q_INVOKABLE void startCall(Contact* contact, bool withVideo = false);
    Q_INVOKABLE void startGroupCall(const QStringList& idList, bool withVideo);
    Q_INVOKABLE void answerCall(bool withVideo = false);
    Q_INVOKABLE void rejectCall();
    Q_INVOKABLE void endCall();
    Q_INVOKABLE void dismissCall();
    Q_INVOKABLE void hangupPrimary();
    Q_INVOKABLE void hangUpContact(const QString& contactId);
    Q_INVOKABLE void mergeCalls();
    Q_INVOKABLE void resumeCall(const QString& id);
    Q_INVOKABLE bool inviteToCall(const QStringList& idList);
    Q_INVOKABLE void startVideoCall();
    Q_INVOKABLE void setVideoEnabled(bool enabled);
    Q_INVOKABLE void setMicEnabled(bool enabled);
    Q_INVOKABLE void setSpeakerEnabled(bool enabled);
    Q_INVOKABLE void pushButtonPressed(const QString& button);
    Q_INVOKABLE int getCallDurationInSeconds(const QString& contactId = QString()) const;
    Q_INVOKABLE bool isConferenceHostedByMe() const;
    Q_INVOKABLE bool isMergeAllowed() const;
    Q_INVOKABLE bool isInCall() const { return activeCall_ != nullptr; }
    bool isInCallWith(const std::string& contactId) const;
    Q_INVOKABLE bool canStartCallWith(const QString& contactId) const;
    Q_INVOKABLE bool canMakeVideoCall() const;

signals:
    void ActiveCallUpdated();
    void DeviceEnabledOrDisabled();
    void CallWasNotEstablished(MissedCall missedCall);
    void VideoCallEnded();

private slots:
    void CallResponseEvent(vantorel::CallRespPtr event);
    void CallErrorResponseEvent(vantorel::CallErrorRespPtr event);
    void IncomingCallEvent(vantorel::IncomingCallPtr event);
    void CallAuthenticatedEvent(vantorel::CallAuthenticatedPtr event);
    void VideoCallEndedEvent();

private:
    // The controls of the video window's bar, by position.
    enum ControlIndex {
        CameraControl,
        MicrophoneControl,
        SpeakerControl,
        SwitchCameraControl,
        EndCallControl
    };

    void makeVideoControls();
    void refreshControls();
    void toggleCamera();
    void toggleMicrophone();
    void toggleSpeaker();
    void switchCamera();
    // Replaces the active call, releasing the one it had.
    void setActiveCall(Call* call);
    // Microphone and speaker on, as every call starts.
    void devicesOn();
    void beginCall(const std::shared_ptr<vantorel::Call>& sdkCall, bool withVideo);
    void announceCall(bool withVideo);
    void checkState(const vantorel::CallRespPtr& answer);
    void showVideoFor(const std::shared_ptr<vantorel::Call>& sdkCall, const ParticipantPtr& participant,
                      vantorel::CallState state);
    void clearActiveCall();
    void notEstablished(const ParticipantPtr& participant, const QString& reason);
    bool isActiveCall(const std::shared_ptr<vantorel::Call>& call) const;

    DesktopMessenger* messenger_;
    NotificationService* notifications_;
    CallDirectory* directory_;
    Call* activeCall_ = nullptr;
    // Top-level windows without a Qt parent; the controls are the video window's child.
    std::unique_ptr<VideoWindow> videoWindow_;
    VideoControls* videoControls_;
};
