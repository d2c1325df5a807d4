/*
 * Connects the application's call requests with the SIP transport. The constructor registers a
 * function per request type with the router; a request then changes a listed call or the
 * transport, and the answer goes out through send. In the other direction the transport's
 * callbacks name a call by its transport id, which findForCallback turns into a call and
 * participant before anything is changed or reported. The transport, the event sender and the
 * engine may each be absent, so they are tested before use. State is held without a lock because
 * everything runs on the core thread.
 */
#include "handlers/calls/CallHandler.h"

#include "communication-sdk/AudioResources.h"
#include "communication-sdk/Call.h"
#include "communication-sdk/CallEvents.h"
#include "communication-sdk/CallRequests.h"
#include "communication-sdk/DirectoryMessages.h"
#include "communication-sdk/MediaRequests.h"
#include "communication-sdk/Participant.h"
#include "messenger/MessengerImpl.h"
#include "misc/LogUploadHandler.h"
#include "misc/enumNames.h"
#include "misc/log.h"
#include "threads/EventSender.h"
#include "threads/RequestRouter.h"
#include "transports/TransportBase.h"

#include <exception>
#include <utility>
#include <vector>

namespace vantorel {

namespace {

// What the transport passes when the SIP stack has no certificate.
constexpr const char* noCertificate = "NULL";

} // namespace

// Leaves the engine, transport and event sender empty, so events passed to send are dropped and
// feature questions are answered with false.
CallHandler::CallHandler() = default;

// The router must not be null. The functions registered with it hold a bare pointer to this
// handler, so the handler must live as long as the router may call them.
CallHandler::CallHandler(std::shared_ptr<MessengerImpl> engine, const std::shared_ptr<RequestRouter>& router,
                         std::shared_ptr<EventSender> eventSender)
    : engine_(std::move(engine)), eventSender_(std::move(eventSender)) {
    registerRequestHandlers(*router);
}

// Lets go of the transport first, then the sender and the database. Left to the members' own
// destruction the order would be the reverse of their declaration, with the database first and the
// transport last.
CallHandler::~CallHandler() {
    transport_.reset();
    eventSender_.reset();
    database_.reset();
}

// Wraps a member function into the one signature the router knows. Typed is deduced from the
// member function and the cast is not checked at run time, so a table row that pairs a type id
// with the handler of another request class would compile and then read the wrong object.
template <class Typed>
std::function<void(const RequestPtr&)>
CallHandler::makeHandler(void (CallHandler::*handle)(const std::shared_ptr<Typed>&)) {
    // The router calls this only for the type id of Typed.
    return [this, handle](const RequestPtr& request) {
        (this->*handle)(std::static_pointer_cast<Typed>(request));
    };
}

void CallHandler::registerRequestHandlers(RequestRouter& router) {
    // A new request type needs its row here, with the type id that its request class carries.
    const std::vector<std::pair<CommonHeaderType, std::function<void(const RequestPtr&)>>> table = {
        {CommonHeaderType::CALL, makeHandler(&CallHandler::handleCallReq)},
        {CommonHeaderType::CONFERENCE, makeHandler(&CallHandler::handleConferenceReq)},
        {CommonHeaderType::ANSWER, makeHandler(&CallHandler::handleAnswerReq)},
        {CommonHeaderType::REJECT, makeHandler(&CallHandler::handleRejectReq)},
        {CommonHeaderType::CALL_ACTION, makeHandler(&CallHandler::handleCallActionReq)},
        {CommonHeaderType::MERGE_CALLS, makeHandler(&CallHandler::handleMergeCallsReq)},
        {CommonHeaderType::SET_TUNNEL_SETTINGS, makeHandler(&CallHandler::handleSetTunnelSettingsReq)},
        {CommonHeaderType::GET_TUNNEL_SETTINGS, makeHandler(&CallHandler::handleGetTunnelSettingsReq)},
        {CommonHeaderType::GET_ICE_SETTING, makeHandler(&CallHandler::handleGetIceSettingReq)},
        {CommonHeaderType::GET_AUDIO_STATUS, makeHandler(&CallHandler::handleGetAudioStatusReq)},
        {CommonHeaderType::GET_AUDIO_SETTINGS, makeHandler(&CallHandler::handleGetAudioSettingsReq)},
        {CommonHeaderType::SET_AUDIO_SETTINGS, makeHandler(&CallHandler::handleSetAudioSettingsReq)},
        {CommonHeaderType::SET_AUDIO_RESOURCES, makeHandler(&CallHandler::handleSetAudioResourcesReq)},
        {CommonHeaderType::RELOAD_AUDIO_DEVICES, makeHandler(&CallHandler::handleReloadAudioDevicesReq)},
        {CommonHeaderType::SET_ACTIVE_AUDIO_DEVICES, makeHandler(&CallHandler::handleSetActiveAudioDevicesReq)},
        {CommonHeaderType::SET_MICROPHONE, makeHandler(&CallHandler::handleSetMicrophoneReq)},
        {CommonHeaderType::GET_MICROPHONE, makeHandler(&CallHandler::handleGetMicrophoneReq)},
        {CommonHeaderType::SET_SPEAKER, makeHandler(&CallHandler::handleSetSpeakerReq)},
        {CommonHeaderType::GET_SPEAKER, makeHandler(&CallHandler::handleGetSpeakerReq)},
        {CommonHeaderType::GET_VIDEO_STATUS, makeHandler(&CallHandler::handleGetVideoStatusReq)},
        {CommonHeaderType::RELOAD_VIDEO_DEVICES, makeHandler(&CallHandler::handleReloadVideoDevicesReq)},
        {CommonHeaderType::SET_ACTIVE_VIDEO_DEVICE, makeHandler(&CallHandler::handleSetActiveVideoDeviceReq)},
        {CommonHeaderType::GET_VIDEO_SIZES, makeHandler(&CallHandler::handleGetVideoSizesReq)},
        {CommonHeaderType::SET_VIDEO_SIZE, makeHandler(&CallHandler::handleSetVideoSizeReq)},
        {CommonHeaderType::GET_VIDEO_SIZE, makeHandler(&CallHandler::handleGetVideoSizeReq)},
        {CommonHeaderType::SET_VIDEO_STATIC_IMAGE, makeHandler(&CallHandler::handleSetVideoStaticImageReq)},
        {CommonHeaderType::START_VIDEO_VIEWS, makeHandler(&CallHandler::handleStartVideoViewsReq)},
        {CommonHeaderType::SET_VIDEO_CAMERA, makeHandler(&CallHandler::handleSetVideoCameraReq)},
        {CommonHeaderType::GET_VIDEO_CAMERA, makeHandler(&CallHandler::handleGetVideoCameraReq)},
        {CommonHeaderType::SET_VIDEO_ORIENTATION, makeHandler(&CallHandler::handleSetVideoOrientationReq)},
        {CommonHeaderType::GET_VIDEO_ORIENTATION, makeHandler(&CallHandler::handleGetVideoOrientationReq)},
        {CommonHeaderType::SET_VIDEO_STREAM_ENABLED, makeHandler(&CallHandler::handleSetVideoStreamEnabledReq)},
        {CommonHeaderType::GET_VIDEO_STREAM_ENABLED, makeHandler(&CallHandler::handleGetVideoStreamEnabledReq)},
        {CommonHeaderType::SETTINGS_UPDATED, makeHandler(&CallHandler::handleSettingsUpdatedReq)},
        {CommonHeaderType::CALL_STATISTICS, makeHandler(&CallHandler::handleCallStatisticsReq)},
        {CommonHeaderType::MISSED_CALL, makeHandler(&CallHandler::handleCreateEntryForMissedCallReq)},
        {CommonHeaderType::SEND_DTMF_TONES, makeHandler(&CallHandler::handleSendDtmfTonesReq)},
        {CommonHeaderType::CORE_UPDATE_USER, makeHandler(&CallHandler::handleUserDataWasUpdated)},
        {CommonHeaderType::SET_NETWORK_SIMULATOR_PARAMS,
         makeHandler(&CallHandler::handleSetNetworkSimulatorParamsReq)},
        {CommonHeaderType::SET_RECORD_FILE_PATH, makeHandler(&CallHandler::handleSetRecordFilePathReq)},
        {CommonHeaderType::CORE_CALL_STATUS, makeHandler(&CallHandler::handleCoreCallStatusReq)},
        {CommonHeaderType::CORE_GET_NOF_CALLS, makeHandler(&CallHandler::handleCoreNumberOfCallsReq)},
        {CommonHeaderType::PARTICIPANT_CALL_STATUS,
         makeHandler(&CallHandler::handleParticipantCallStatusReq)},
    };
    for (const auto& [type, handler] : table) {
        router.registerHandler(type, handler);
    }
}

// May come after requests have arrived: until then the request functions work with a null
// transport.
void CallHandler::setTransport(std::shared_ptr<TransportBase> transport) {
    transport_ = std::move(transport);
}

void CallHandler::setDatabase(std::shared_ptr<Database> database) {
    database_ = std::move(database);
}

bool CallHandler::isIdle() {
    return calls_.empty();
}

void CallHandler::handleSendDtmfTonesReq(const std::shared_ptr<SendDtmfTonesReq>& request) {
    // Tones for a call that is not listed are dropped; the request is answered either way.
    if (CallEntry* entry = findCall(request->getCall())) {
        // Tones are appended, so "12" followed by "34" waits as "1234" until the periodic pass
        // hands it over. The answer below therefore means that the tones were queued, not played.
        // The key is the participant pointer, so another object for the same user would get a text
        // of its own.
        entry->pendingDtmfTones[request->getParticipant()] += request->getTones();
    }
    send(std::make_shared<SendDtmfTonesResp>(request));
}

// A call that is not listed is answered with false at once. For a listed call nothing is sent
// here: the request is stored with the call for the timed reports.
void CallHandler::handleCallStatisticsReq(const std::shared_ptr<CallStatisticsReq>& request) {
    CallEntry* entry = findCall(request->getCall());
    if (!entry) {
        send(std::make_shared<CallStatisticsResp>(request, request->getCall(), false));
        return;
    }
    VLOG_INFO("Enabling call statistics every %d seconds for call %s", request->getInterval(),
              entry->call->getId().c_str());
    // There is one request per call: a second one replaces the first and starts the countdown anew
    // with its own interval.
    entry->statisticsRequest = request;
    entry->secondsUntilStatistics = request->getInterval();
    entry->statisticsActive = true;
}

void CallHandler::handleSetAudioResourcesReq(const std::shared_ptr<SetAudioResourcesReq>& request) {
    if (!request->getResources()) {
        VLOG_WARNING("CallHandler: SetAudioResourcesReq without resources ignored");
        return;
    }
    // Stored even without a transport, since playSound looks its sounds up here each time. The
    // hold and ring sounds differ: the transport plays them itself, so it is given their paths in
    // advance.
    audioResources_ = request->getResources();
    if (!transport_) {
        return;
    }
    // An empty path means that there is no such sound, and the transport is then not given one.
    if (const auto onHold = audioResources_->getResource(soundCallOnHold); !onHold.empty()) {
        transport_->setupPausedAudioPath(onHold);
    }
    if (const auto ring = audioResources_->getResource(soundIncomingRing); !ring.empty()) {
        transport_->setupIncomingCallAudioPath(ring);
    }
}

// Asks the transport and not the handler's own list, so the answer can differ from isIdle. Without
// a transport it is 0.
void CallHandler::handleCoreCallStatusReq(const std::shared_ptr<CoreCallStatusReq>& request) {
    const bool inCall = transport_ && transport_->hasCalls();
    send(std::make_shared<CoreCallStatusResp>(request, inCall ? 1 : 0));
}

void CallHandler::handleCoreNumberOfCallsReq(const std::shared_ptr<CoreNumberOfCallsReq>& request) {
    const int32_t count = transport_ ? transport_->getNumberOfCalls() : 0;
    // The count must not be negative: the cast would turn -1 into 18446744073709551615.
    send(std::make_shared<CoreGetNumberOfCallsResp>(request, static_cast<uint64_t>(count)));
}

// The answer follows when the transport took the parameters, and also when there is no transport
// to take them.
void CallHandler::handleSetNetworkSimulatorParamsReq(
    const std::shared_ptr<SetNetworkSimulatorParamsReq>& request) {
    if (transport_) {
        try {
            transport_->setNetworkSimulatorParams(request->getParameters());
        } catch (const std::exception& error) {
            // A refused mode ends here rather than taking the core thread down; it is not answered.
            VLOG_ERROR("CallHandler: network simulator parameters refused: %s", error.what());
            return;
        }
    }
    send(std::make_shared<SetNetworkSimulatorParamsResp>(request));
}

// The path goes straight to the transport and is not remembered here.
void CallHandler::handleSetRecordFilePathReq(const std::shared_ptr<SetRecordFilePathReq>& request) {
    if (transport_) {
        transport_->setRecordFilePath(request->getPath());
    }
    send(std::make_shared<SetRecordFilePathResp>(request));
}

// Stays silent when the resources, the transport or a path for this kind are lacking, so callers
// need not test for them.
void CallHandler::playSound(int kind) {
    if (!audioResources_ || !transport_) {
        return;
    }
    if (const auto path = audioResources_->getResource(kind); !path.empty()) {
        transport_->playLocal(path);
    }
}

// The callbacks' common first step. On true, call and participant are set; on false the callback
// must return without using them. The callback's name serves the log line only.
bool CallHandler::findForCallback(const char* callback, const std::string& transportId, CallPtr& call,
                                  ParticipantPtr& participant) {
    if (findCallByTransportId(transportId, call, participant)) {
        return true;
    }
    // The transport only reports calls it was given by this handler: this is its fault, and
    // the report is dropped rather than applied to some other call.
    VLOG_ERROR("CallHandler::%s: no listed call for transport id %s, ignored", callback, transportId.c_str());
    return false;
}

// Stores the token and then tells the application one of two things: CallAuthenticated when the
// participant now counts as authenticated, or a plain call update when the certificate's
// acceptance is still to come.
void CallHandler::onCallAuthenticated(std::string transportId, std::string token) {
    CallPtr call;
    ParticipantPtr participant;
    if (!findForCallback("onCallAuthenticated", transportId, call, participant)) {
        return;
    }
    VLOG_INFO("Call is encrypted: %s / %s", transportId.c_str(), call->getId().c_str());
    // The tone depends on the video flag as it stands now, so setCallHasVideo has to come before
    // this callback to have the video tone played.
    playSound(call->hasVideo(participant) ? soundVideoEnabled : soundSasReady);
    // Must precede the isAuthenticated test below, which is to judge the participant with the new
    // token.
    call->setAuthenticationToken(participant, token);
    call->getDescription();
    // Authenticated only once the server has accepted the peer's certificate as well.
    if (call->isAuthenticated(participant)) {
        send(std::make_shared<CallAuthenticated>(call, participant));
    } else {
        sendCallUpdate(call, participant);
    }
}

// Takes one of two ways: without a certificate the participant is marked unverified and the
// application is told at once; with one, the engine is given the SIP id and the certificate to
// check, along with the call and participant concerned.
void CallHandler::onDtlsPeerCertificate(std::string transportId, std::string certificatePem) {
    VLOG(1, "DTLS Peer Certificate: %s", certificatePem.c_str());
    CallPtr call;
    ParticipantPtr participant;
    if (!findForCallback("onDtlsPeerCertificate", transportId, call, participant)) {
        return;
    }
    const std::string sipId = participant->getSipId();
    VLOG(1, "DTLS Peer SipID: %s", sipId.c_str());
    if (certificatePem.empty() || certificatePem == noCertificate) {
        // Nothing to verify: the call goes on, marked so that the application never shows
        // the peer as verified, and told so by a call update.
        VLOG_WARNING("No DTLS peer certificate for %s: the peer of call %s is not verified", sipId.c_str(),
                     call->getId().c_str());
        call->setPeerUnverified(participant);
        sendCallUpdate(call, participant);
        return;
    }
    // The engine is held weakly, so it is locked for the length of the call; once it is gone, the
    // callback ends here.
    if (const auto engine = engine_.lock()) {
        engine->checkDtlsCertificate(sipId, certificatePem, call, participant);
    }
}

// Settles which reason stays when the transport reports several for one leg. An unknown reason
// never replaces anything, a normal end is first reworded for outgoing calls that never ran, and
// the result is stored only if the present reason does not take precedence.
void CallHandler::updateCallEndedReason(std::string transportId, CallEndedReason reason) {
    VLOG_INFO("CallHandler::updateCallEndedReason(%s) = %d", transportId.c_str(), static_cast<int>(reason));
    if (reason == CallEndedReasonUnknown) {
        return;
    }
    CallPtr call;
    ParticipantPtr participant;
    if (!findForCallback("updateCallEndedReason", transportId, call, participant)) {
        return;
    }
    const CallEndedReason current = call->getCallEndedReason(participant);
    // An outgoing call that ends normally without having run was given up by the caller, so it
    // counts as cancelled. If the callee was already found not reached, that reason stands:
    // CalleeNotReached followed by Normal becomes CalleeNotReached again, equals the current
    // reason and changes nothing. An incoming call keeps Normal.
    if (reason == CallEndedReasonNormal && !call->hasBeenRunning(participant) &&
        call->isOutgoing(participant)) {
        reason = current == CallEndedReasonCalleeNotReached ? CallEndedReasonCalleeNotReached
                                                            : CallEndedReasonCallCancelled;
    }
    // Cancelled is final. Missed is protected only against CalleeNotReached and gives way to other
    // reasons. For example, an outgoing call cancelled while ringing stays cancelled when
    // CalleeNotReached is reported afterwards.
    const bool keep = current == CallEndedReasonCallCancelled ||
                      (current == CallEndedReasonCallMissed && reason == CallEndedReasonCalleeNotReached) ||
                      reason == current;
    if (keep) {
        return;
    }
    VLOG(1, "Updating call ended reason from %s to %s", callEndedReasonToString(current),
         callEndedReasonToString(reason));
    call->setCallEndedReason(participant, reason);
}

// The call gets the engine as a weak pointer and is not listed yet; callbacks with its transport
// id are ignored until it has been added to the list.
std::shared_ptr<Call> CallHandler::createCall() {
    return std::make_shared<Call>(engine_);
}

// Only stores the flag; no call update is sent from here.
void CallHandler::setCallHasVideo(std::string transportId, bool video) {
    CallPtr call;
    ParticipantPtr participant;
    if (findForCallback("setCallHasVideo", transportId, call, participant)) {
        call->setHasVideo(participant, video);
    }
}

// A constant that puts the opus codec first; no stored setting is consulted. The callback header
// declares the enum without naming values, hence the cast.
AudioSettings CallHandler::getAudioSettings() {
    return static_cast<AudioSettings>(0);
}

std::string CallHandler::getTransportIdForParticipant(std::shared_ptr<Participant> participant) {
    for (const CallEntry& entry : calls_) {
        for (const ParticipantPtr& listed : entry.call->getParticipants(false)) {
            // Compared by SIP id because the transport may pass another object for the same user.
            // CallStateNone picks the leg that has not started, so a running call to the same user
            // is passed over; if several legs qualify, the first in list order wins. The
            // participant must not be null.
            if (listed->getSipId() == participant->getSipId() &&
                entry.call->getParticipantCallState(listed) == CallStateNone) {
                return entry.call->getTransportId(listed);
            }
        }
    }
    return {};
}

// The event carries the digit alone, as the transport does not say which call it came from.
void CallHandler::onDtmfReceived(char digit) {
    send(std::make_shared<DtmfReceived>(digit));
}

// Reads the feature afresh at each question, so a change takes effect without a restart; without
// an engine the answer is false.
bool CallHandler::isCongestionDetectionEnabled() {
    const auto engine = engine_.lock();
    return engine && engine->isFeatureEnabled(FeatureVantorelCongestionDetection);
}

// The way out for the answers and events above. Without a sender the event is dropped without a
// log line.
void CallHandler::send(const std::shared_ptr<Event>& event) {
    if (eventSender_) {
        eventSender_->sendEvent(event);
    }
}

} // namespace vantorel
