/*
 * Runs the one active call: it starts, answers and ends calls through the SDK and keeps the Call
 * view, the notifications and the video window in step with them. SDK events arrive through queued
 * connections. CallResponseEvent either closes the active call or passes the new state to
 * checkState(), which handles participants who left, the video window and a held call. activeCall_
 * is the shared state: null means no call, and setActiveCall() alone changes it.
 */
#include "tavimo/services/CallService.h"

#include "communication-sdk/Call.h"
#include "communication-sdk/CallRequests.h"
#include "communication-sdk/Capability.h"
#include "communication-sdk/CapabilitySupport.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Team.h"
#include "tavimo/bridge/DesktopMessenger.h"
#include "tavimo/bridge/GuiCall.h"
#include "tavimo/bridge/SdkCall.h"
#include "tavimo/models/calls/CallDirectory.h"
#include "tavimo/models/calls/Control.h"
#include "tavimo/models/calls/VideoControls.h"
#include "tavimo/models/calls/VideoWindow.h"
#include "tavimo/models/contacts/Contact.h"
#include "tavimo/services/NotificationService.h"

#include <QDebug>
#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr int kControlsWidth = 640;
constexpr int kControlsHeight = 48;

// vantorel::MicrophoneState and vantorel::SpeakerState.
constexpr int kDeviceOn = 0;
constexpr int kDeviceMuted = 1;

// The image of an on or off control.
constexpr int kOnImage = 0;
constexpr int kOffImage = 1;

// Zero stands for on, so the sense of the bool turns round: true gives 0 and false gives 1.
int deviceState(bool enabled) {
    return enabled ? kDeviceOn : kDeviceMuted;
}

// An index into a control's image list, where the "on" picture comes first.
int imageFor(bool enabled) {
    return enabled ? kOnImage : kOffImage;
}

bool isOneOf(int reason, std::initializer_list<vantorel::CallEndedReason> reasons) {
    return std::find(reasons.begin(), reasons.end(), reason) != reasons.end();
}

} // namespace

CallService::CallService(DesktopMessenger* messenger, NotificationService* notifications,
                         CallDirectory* directory, QObject* parent)
    : QObject(parent), messenger_(messenger), notifications_(notifications), directory_(directory),
      videoWindow_(std::make_unique<VideoWindow>()),
      videoControls_(new VideoControls(kControlsWidth, kControlsHeight)) {
    // Queued, so that a handler runs from this object's event loop and not inside the SDK's call
    // that raised the event.
    connect(messenger_, &DesktopMessenger::CallErrorResponse, this, &CallService::CallErrorResponseEvent,
            Qt::QueuedConnection);
    connect(messenger_, &DesktopMessenger::CallResponse, this, &CallService::CallResponseEvent,
            Qt::QueuedConnection);
    connect(messenger_, &DesktopMessenger::IncomingCall, this, &CallService::IncomingCallEvent,
            Qt::QueuedConnection);
    connect(messenger_, &DesktopMessenger::CallAuthenticated, this, &CallService::CallAuthenticatedEvent,
            Qt::QueuedConnection);
    connect(this, &CallService::VideoCallEnded, this, &CallService::VideoCallEndedEvent,
            Qt::QueuedConnection);
    // Each change of a device flag ends in this signal, so the setters need not touch the
    // microphone and speaker controls themselves.
    connect(this, &CallService::DeviceEnabledOrDisabled, this, &CallService::refreshControls);
    makeVideoControls();
    videoWindow_->attachControls(videoControls_);
}

CallService::~CallService() = default;

// Builds the buttons from a table in which the position is the control's index. Changing the order
// of the entries without ControlIndex would make refreshControls() switch the image of the wrong
// button.
void CallService::makeVideoControls() {
    struct Entry {
        QStringList images;
        void (CallService::*onClick)();
    };
    // By ControlIndex.
    const std::array<Entry, 5> entries{{
        {{":/images/videocam-on.svg", ":/images/videocam-off.svg"}, &CallService::toggleCamera},
        {{":/images/mic-on.svg", ":/images/mic-off.svg"}, &CallService::toggleMicrophone},
        {{":/images/speaker-on.svg", ":/images/speaker-off.svg"}, &CallService::toggleSpeaker},
        {{":/images/switch-camera.svg"}, &CallService::switchCamera},
        {{":/images/end-call.svg"}, &CallService::endCall},
    }};
    QList<Control*> controls;
    for (const Entry& entry : entries) {
        QList<QImage> images;
        for (const QString& file : entry.images) {
            images.append(QImage(file));
        }
        auto* control = new Control(images);
        connect(control, &Control::clicked, this, entry.onClick);
        controls.append(control);
    }
    videoControls_->setControls(controls);
}

// Copies the device flags of the active call to the video window. The camera switch and the
// hang-up button have a single image and need no update.
void CallService::refreshControls() {
    if (!activeCall_) {
        return;
    }
    videoControls_->setActiveImage(CameraControl, imageFor(activeCall_->videoEnabled()));
    videoWindow_->setPreviewVisible(activeCall_->videoEnabled());
    videoControls_->setActiveImage(MicrophoneControl, imageFor(activeCall_->micEnabled()));
    videoControls_->setActiveImage(SpeakerControl, imageFor(activeCall_->speakerEnabled()));
}

void CallService::toggleCamera() {
    if (activeCall_) {
        setVideoEnabled(!activeCall_->videoEnabled());
    }
}

void CallService::toggleMicrophone() {
    if (activeCall_) {
        setMicEnabled(!activeCall_->micEnabled());
    }
}

void CallService::toggleSpeaker() {
    if (activeCall_) {
        setSpeakerEnabled(!activeCall_->speakerEnabled());
    }
}

void CallService::switchCamera() {
    callSdk("setVideoCamera", [this] { messenger_->setVideoCamera(nullptr); });
}

void CallService::startCall(const QString& contactId, bool withVideo) {
    if (contactId.isEmpty()) {
        qCritical() << "Cannot call contact with empty id";
        return;
    }
    const ParticipantPtr participant = directory_->getParticipant(contactId);
    if (!participant) {
        qCritical() << "No participant found with id:" << contactId;
        return;
    }
    startCall(participant, withVideo);
}

void CallService::startCall(Contact* contact, bool withVideo) {
    if (!contact) {
        qCritical() << "Tried to start a call with the null contact";
        return;
    }
    startCall(contact->participant(), withVideo);
}

// The other single-call overloads end here. The call is made active and its flags are set before
// it is dialled, and ActiveCallUpdated comes last, so that its listeners find a complete call.
void CallService::startCall(const ParticipantPtr& participant, bool withVideo) {
    if (!participant) {
        qCritical() << "Tried to call null participant";
        return;
    }
    std::shared_ptr<vantorel::Call> sdkCall;
    callSdk("createCall", [&] { sdkCall = messenger_->createCall(participant); });
    // The result is written from inside the lambda and stays null when no call came back. The
    // check stands before beginCall(), so a failed attempt leaves an active call untouched.
    if (!sdkCall) {
        return;
    }
    beginCall(sdkCall, withVideo);
    callSdk("doCall", [&] { sdkCall->doCall(participant, withVideo); });
    announceCall(withVideo);
}

// Calls the members of a team or a list of people. When the ids yield teams, the members of the
// first are called; otherwise the ids are looked up as participants.
void CallService::startGroupCall(const QStringList& idList, bool withVideo) {
    const auto teams = directory_->getTeams(idList);
    std::vector<ParticipantPtr> participants;
    callSdk("getMembers", [&] {
        participants = teams.empty() ? directory_->getParticipants(idList) : teams.front()->getMembers();
    });
    if (participants.empty()) {
        qCritical() << "Cannot make a call without selecting someone to call";
        return;
    }
    std::shared_ptr<vantorel::Call> sdkCall;
    callSdk("createCall", [&] { sdkCall = messenger_->createCall(participants); });
    if (!sdkCall) {
        return;
    }
    beginCall(sdkCall, withVideo);
    callSdk("doCall", [&] { messenger_->doCall(sdkCall, participants, withVideo); });
    announceCall(withVideo);
}

void CallService::beginCall(const std::shared_ptr<vantorel::Call>& sdkCall, bool withVideo) {
    setActiveCall(new Call(sdkCall, directory_, this));
    // Two separate facts: whether this is a video call at all, and whether the user's own camera
    // is sending. The second can change during the call while the first stays true.
    activeCall_->setIsVideo(withVideo);
    activeCall_->setVideoEnabled(withVideo);
    devicesOn();
}

void CallService::announceCall(bool withVideo) {
    if (withVideo) {
        startVideoCall();
    }
    emit ActiveCallUpdated();
}

// Accepts the call that IncomingCallEvent made active. withVideo matters for a video call only:
// with false the call is still answered as video, and then the user's own stream is switched off.
// An audio call ignores it.
void CallService::answerCall(bool withVideo) {
    qInfo() << "Answering call";
    if (!activeCall_) {
        return;
    }
    const auto sdkCall = activeCall_->getCall();
    notifications_->removeCallNotification(sdkCall);
    devicesOn();
    // A video call is answered as one: without video the user sees the other side and sends nothing.
    const bool video = activeCall_->isVideo();
    callSdk("doAnswer", [&] { sdkCall->doAnswer(video); });
    if (video) {
        startVideoCall();
        setVideoEnabled(withVideo);
    }
}

// Declines the active call and drops it at once, without waiting for the SDK's response. The call
// is held in a local variable, since clearActiveCall() deletes the view it came from.
void CallService::rejectCall() {
    qInfo() << "Rejecting call";
    if (!activeCall_) {
        return;
    }
    const auto sdkCall = activeCall_->getCall();
    notifications_->removeCallNotification(sdkCall);
    callSdk("doReject", [&] { sdkCall->doReject(vantorel::CallRejectReasonRejected); });
    clearActiveCall();
}

// Only asks for the hang-up. The view stays active here; CallResponseEvent clears it when the SDK
// reports the call as ended.
void CallService::endCall() {
    if (activeCall_) {
        qInfo() << "Hanging up";
        activeCall_->endCall();
    }
}

void CallService::dismissCall() {
    qInfo() << "Dismissing call";
    endCall();
}

void CallService::hangupPrimary() {
    qInfo() << "Hangup Primary";
    // A hosted conference that is active may have a second party waiting, so only the primary part
    // is hung up and the other resumed. In other cases the whole call ends.
    if (activeCall_ && activeCall_->isHostingActiveConference()) {
        activeCall_->hangupPrimaryAndResumeSecondary();
    } else {
        endCall();
    }
}

void CallService::hangUpContact(const QString& contactId) {
    if (activeCall_) {
        activeCall_->hangUp(contactId);
    }
}

void CallService::mergeCalls() {
    qInfo() << "Merging call";
    if (activeCall_) {
        callSdk("doMerge", [this] { activeCall_->getCall()->doMerge(); });
    }
}

void CallService::resumeCall(const QString& id) {
    const ParticipantPtr participant = directory_->getParticipant(id);
    if (participant && activeCall_) {
        callSdk("doResume", [&] { activeCall_->getCall()->doResume(participant); });
    }
}

// Returns false when there is no active call or it takes no more participants. People already in
// the call are left out: with A in the call, inviting A and B adds only B.
bool CallService::inviteToCall(const QStringList& idList) {
    if (!activeCall_ || !activeCall_->getCall()->canAddParticipants()) {
        return false;
    }
    auto participants = directory_->getParticipants(idList);
    std::erase_if(participants,
                  [this](const ParticipantPtr& participant) { return isInCallWith(participant->getId()); });
    callSdk("addParticipants", [&] { activeCall_->getCall()->addParticipants(participants, false); });
    return true;
}

// Gives the SDK the native windows to draw the remote picture and the preview in. Without a native
// handle no views are started, and the call itself goes on.
void CallService::startVideoCall() {
    qDebug() << "startVideoCall";
    if (!videoWindow_->videoHandle()) {
        qWarning() << "No X11 window for the video on the platform" << QGuiApplication::platformName();
        return;
    }
    callSdk("startVideoViews", [this] {
        messenger_->startVideoViews(videoWindow_->videoHandle(), videoWindow_->previewHandle(), nullptr);
    });
}

void CallService::setVideoEnabled(bool enabled) {
    // The stream is switched by way of the first contact, so a call without contacts has nothing
    // to address and front() would be invalid.
    if (!activeCall_ || activeCall_->contacts().isEmpty()) {
        return;
    }
    const ParticipantPtr first = activeCall_->contacts().front()->participant();
    callSdk("setVideoStreamEnabled",
                 [&] { messenger_->setVideoStreamEnabled(activeCall_->getCall(), first, enabled, nullptr); });
    activeCall_->setVideoEnabled(enabled);
    videoWindow_->setPreviewVisible(enabled);
    emit DeviceEnabledOrDisabled();
}

// The SDK's microphone is set even without a call; the view's flag and the button follow only when
// there is one.
void CallService::setMicEnabled(bool enabled) {
    callSdk("setMicrophone", [enabled, this] {
        messenger_->setMicrophone(vantorel::MicrophoneState(deviceState(enabled)));
    });
    if (activeCall_) {
        activeCall_->setMicEnabled(enabled);
        emit DeviceEnabledOrDisabled();
    }
}

void CallService::setSpeakerEnabled(bool enabled) {
    callSdk("setSpeaker",
                 [enabled, this] { messenger_->setSpeaker(vantorel::SpeakerState(deviceState(enabled))); });
    if (activeCall_) {
        activeCall_->setSpeakerEnabled(enabled);
        emit DeviceEnabledOrDisabled();
    }
}

// Microphone and speaker are set on the messenger and not on a call, so a mute from an earlier
// call could carry over. Starting and answering both begin with the devices on.
void CallService::devicesOn() {
    callSdk("setSpeaker", [this] { messenger_->setSpeaker(vantorel::SpeakerState(kDeviceOn)); });
    callSdk("setMicrophone",
                 [this] { messenger_->setMicrophone(vantorel::MicrophoneState(kDeviceOn)); });
}

void CallService::pushButtonPressed(const QString& button) {
    if (!activeCall_) {
        return;
    }
    // Only a conference endpoint listens to key tones.
    const ParticipantPtr endpoint = activeCall_->getConferenceParticipant();
    if (endpoint) {
        callSdk("sendDtmfTones", [&] {
            messenger_->sendDtmfTones(activeCall_->getCall(), endpoint, button.toStdString(), nullptr);
        });
    }
}

// An empty id passes a null participant to the view in place of a looked-up one. Without an active
// call the duration is 0.
int CallService::getCallDurationInSeconds(const QString& contactId) const {
    if (!activeCall_) {
        return 0;
    }
    return activeCall_->getCallDurationInSeconds(contactId.isEmpty() ? nullptr
                                                                     : directory_->getParticipant(contactId));
}

bool CallService::isConferenceHostedByMe() const {
    return activeCall_ && activeCall_->getCall()->isHostedByMe();
}

bool CallService::isMergeAllowed() const {
    return activeCall_ && activeCall_->isMergeAllowed();
}

bool CallService::isInCallWith(const std::string& contactId) const {
    if (!activeCall_) {
        return false;
    }
    const auto participants = activeCall_->getCall()->getParticipants(false);
    return std::any_of(
        participants.begin(), participants.end(),
        [&contactId](const ParticipantPtr& participant) { return participant->getId() == contactId; });
}

// Looks at the active call only: without one, the answer is true for whatever id is given.
bool CallService::canStartCallWith(const QString& contactId) const {
    return !isInCallWith(contactId.toStdString());
}

bool CallService::canMakeVideoCall() const {
    bool allowed = false;
    callSdk("canMakeVideoCall", [&] {
        if (!messenger_->isFeatureEnabled(vantorel::FeatureEnableVideoCalls)) {
            // Leaves the lambda only; allowed keeps its initial false. The result is true only if
            // the feature is on and the user's own participant exists and has the video
            // capability.
            return;
        }
        const ParticipantPtr own = messenger_->getOwnParticipant();
        allowed = own && own->hasCapability(vantorel::VIDEO, vantorel::Any);
    });
    return allowed;
}

// Takes ownership of the new view and deletes the old one, so pointers to the old view are invalid
// afterwards. It does not emit ActiveCallUpdated: the caller does so once its own setup is done.
void CallService::setActiveCall(Call* call) {
    // A call started over an active one replaces it: the old view and its rows go at once.
    delete activeCall_;
    activeCall_ = call;
}

void CallService::clearActiveCall() {
    qDebug() << "clearActiveCall";
    setActiveCall(nullptr);
    // The answer comes on the SDK's output thread: it is handed to this thread, and dropped
    // when the service has gone meanwhile.
    callSdk("startVideoViews", [this] {
        // Null handles take the windows away from the SDK. The video window is not hidden here but
        // after the answer, by way of VideoCallEnded and VideoCallEndedEvent().
        messenger_->startVideoViews(
            nullptr, nullptr, onGui(this, [this](const vantorel::EventPtr&) { emit VideoCallEnded(); }));
    });
    emit ActiveCallUpdated();
}

// Dereferences the participant, so a caller must have checked that there is one.
void CallService::notEstablished(const ParticipantPtr& participant, const QString& reason) {
    emit CallWasNotEstablished({QString::fromStdString(participant->getFullName(false)), reason});
}

// Compares ids and not pointers, because an event may carry a different object for the same call;
// updateCallPtr() then puts that object into the view. The call passed in must not be null.
bool CallService::isActiveCall(const std::shared_ptr<vantorel::Call>& call) const {
    return activeCall_ && activeCall_->getCall()->getId() == call->getId();
}

// Makes an incoming call the active one, or turns it down as busy while another is active. The
// view is set before the notification appears, so that an answer or a rejection from there finds
// its call.
void CallService::IncomingCallEvent(vantorel::IncomingCallPtr event) {
    qDebug() << "Incoming call event";
    const auto sdkCall = event->getCall();
    // A missing call gives an empty list, so the one test below covers both a null call and a call
    // without participants.
    const auto participants = sdkCall ? sdkCall->getParticipants(true) : vantorel::Call::Participants{};
    if (participants.empty()) {
        qWarning() << "Incoming call without participants ignored";
        return;
    }
    if (activeCall_) {
        callSdk("doReject", [&] { sdkCall->doReject(vantorel::CallRejectReasonBusy); });
        notEstablished(participants.front(), tr("Missed call"));
        qDebug() << "We only support a single active call ";
        return;
    }
    setActiveCall(new Call(sdkCall, directory_, this));
    notifications_->showIncomingCall(sdkCall);
    emit ActiveCallUpdated();
}

void CallService::CallAuthenticatedEvent(vantorel::CallAuthenticatedPtr event) {
    qDebug() << "Call authenticated";
    const auto sdkCall = event->getCall();
    if (sdkCall && isActiveCall(sdkCall)) {
        activeCall_->updateCallPtr(sdkCall);
        emit ActiveCallUpdated();
    }
}

void CallService::CallErrorResponseEvent(vantorel::CallErrorRespPtr event) {
    qWarning() << "Call error response:" << event->getError();
}

// Handles each state change the SDK reports. An ended call is reported to the user where needed
// and cleared; a running one has its view refreshed.
void CallService::CallResponseEvent(vantorel::CallRespPtr event) {
    const auto sdkCall = event->getCall();
    if (!sdkCall) {
        qWarning() << "Call response without a call ignored";
        return;
    }
    // Without an active call a response still passes, so that the end of a call already cleared
    // here also removes its notification.
    if (activeCall_ && !isActiveCall(sdkCall)) {
        qDebug() << "Discard call response from other call";
        return;
    }
    if (sdkCall->isEnded()) {
        const ParticipantPtr participant = event->getParticipant();
        if (participant) {
            const int reason = sdkCall->getCallEndedReason(participant);
            // True when the user needs no notice: a normal end, a call dealt with elsewhere, or an
            // incoming call that was rejected. If the other side rejects an outgoing call,
            // isOutgoing() is true, this is false, and the notice is sent.
            const bool told =
                isOneOf(reason,
                        {vantorel::CallEndedReasonNormal, vantorel::CallEndedReasonCallAcceptedElsewhere,
                         vantorel::CallEndedReasonCallRejectedElsewhere}) ||
                (reason == vantorel::CallEndedReasonCallRejected && !sdkCall->isOutgoing(participant));
            if (!told) {
                notEstablished(participant, Call::getEndReasonText(sdkCall, participant));
            }
        }
        // Done for a response without a participant too: only the notice needs a name.
        notifications_->removeCallNotification(sdkCall);
        clearActiveCall();
        return;
    }
    if (activeCall_) {
        // The signal comes after the view has received the new call object, so that its listeners
        // read the new state.
        checkState(event);
        activeCall_->updateCallPtr(sdkCall);
        emit activeCall_->CallStateChanged();
    }
}

// Reacts to one participant's new state while the call as a whole goes on. The caller guarantees
// an active call, since activeCall_ is used unchecked below.
void CallService::checkState(const vantorel::CallRespPtr& answer) {
    const auto sdkCall = answer->getCall();
    const ParticipantPtr participant = answer->getParticipant();
    if (!participant) {
        return;
    }
    const vantorel::CallState state = sdkCall->getParticipantCallState(participant);
    // Concerns someone who dropped out without having been connected. A person who was in the call
    // and left gives no notice.
    if (state == vantorel::CallStateCallEnded && !sdkCall->hasBeenRunning(participant)) {
        const int reason = sdkCall->getCallEndedReason(participant);
        const bool quiet =
            isOneOf(reason, {vantorel::CallEndedReasonNormal, vantorel::CallEndedReasonCallCancelled}) ||
            (reason == vantorel::CallEndedReasonCallRejected && !sdkCall->isOutgoing(participant));
        if (!quiet) {
            notEstablished(participant, Call::getEndReasonText(sdkCall, participant));
            notifications_->showMissedCall(answer);
        }
    }
    // Once showVideoFor() has marked the call as no longer video, later responses skip this step.
    if (activeCall_->isVideo()) {
        showVideoFor(sdkCall, participant, state);
    }
    // The one person left in the call was held by the user: take the call back up.
    const auto current = sdkCall->getParticipants(false);
    if (current.size() == 1 &&
        sdkCall->getParticipantCallState(current.front()) == vantorel::CallStateCallPausedByMe) {
        callSdk("doResume", [&] { sdkCall->doResume(current.front()); });
    }
}

// Shows or hides the video window to match the participant's state. States other than running
// leave the window as it is, as long as the participant has video.
void CallService::showVideoFor(const std::shared_ptr<vantorel::Call>& sdkCall,
                               const ParticipantPtr& participant, vantorel::CallState state) {
    // Video is one-to-one only.
    if (sdkCall->getActiveParticipants().size() >= 2) {
        qDebug() << "Video full stop";
        videoWindow_->hide();
        // Ends video for the rest of this call as far as checkState() is concerned: it does not
        // return when the call shrinks to two people again.
        activeCall_->setIsVideo(false);
        activeCall_->setVideoEnabled(false);
        return;
    }
    if (!sdkCall->hasVideo(participant)) {
        qDebug() << "Video hide";
        // Only hidden: the call still counts as a video call, so a later response can show the
        // window again.
        videoWindow_->hide();
    } else if (state == vantorel::CallStateCallRunning) {
        qDebug() << "Video (re)start";
        videoWindow_->show();
        videoWindow_->setTitle(activeCall_->callTitle());
    }
}

// Runs once the SDK has answered the request to stop the views, and so closes what
// clearActiveCall() began.
void CallService::VideoCallEndedEvent() {
    videoWindow_->hide();
}
