/*
 * Connects call request types to functions in the request router and answers the requests that
 * arrive there. Construction fills the router; after that a request goes either to
 * answerNotAvailable, which replies that its type was not handled, or to a handle function, which
 * may pass its values to the transport or ask it for a fact. Replies leave through send. The
 * transport comes later through setTransport, so functions that use it test the pointer first and
 * have an outcome for its absence. State is shared without a lock, which holds as long as the
 * calls stay on the core thread.
 */
#include "handlers/CallHandler.h"

#include "messenger/events/CallEvents.h"
#include "messenger/requests/CallRequests.h"
#include "messenger/requests/MediaRequests.h"
#include "messenger/requests/RequestNotHandledResp.h"
#include "misc/log.h"
#include "objects/AudioResources.h"
#include "threads/EventSender.h"
#include "threads/RequestRouter.h"
#include "transports/TransportBase.h"

#include <exception>
#include <utility>
#include <vector>

namespace vantorel {

namespace {

// Sound kinds that the transport plays itself: to a paused call, and as the ring.
constexpr int soundCallOnHold = 3;
constexpr int soundIncomingRing = 9;

} // namespace

// Leaves the shared pointers null and the router untouched, so on an object built this way send
// drops its events.
CallHandler::CallHandler() = default;

CallHandler::CallHandler(std::shared_ptr<MessengerImpl> engine, const std::shared_ptr<RequestRouter>& router,
                         std::shared_ptr<EventSender> eventSender)
    : engine_(std::move(engine)), eventSender_(std::move(eventSender)) {
    // The registered functions keep a raw this, so the handler must outlive the router's last call
    // to them. The router must not be null.
    registerRequestHandlers(*router);
}

// Lets go of the transport first, while the event sender and the database are still held. Left to
// the members' own destruction, the reverse of their declaration order would drop the database
// first and the transport last.
CallHandler::~CallHandler() {
    transport_.reset();
    eventSender_.reset();
    database_.reset();
}

// Binds a member function to this object and gives the request its concrete type back. The cast
// checks nothing at run time: a table row that pairs a type id with the function of another
// request class would still compile, and the function would then read the object as the wrong
// class.
template <class Typed>
std::function<void(const RequestPtr&)>
CallHandler::makeHandler(void (CallHandler::*handle)(const std::shared_ptr<Typed>&)) {
    // The router calls this only for the type id of Typed.
    return [this, handle](const RequestPtr& request) { (this->*handle)(std::static_pointer_cast<Typed>(request)); };
}

// One row per type id. The same notAvailable function serves many rows because it captures nothing
// but this, so the copies the router is given do not depend on the locals here. To handle such a
// type, put makeHandler in its row with a function that takes that type's own request class.
void CallHandler::registerRequestHandlers(RequestRouter& router) {
    const auto notAvailable = [this](const RequestPtr& request) { answerNotAvailable(request); };
    const std::vector<std::pair<CommonHeaderType, std::function<void(const RequestPtr&)>>> table = {
        {CommonHeaderType::CALL, notAvailable},
        {CommonHeaderType::CONFERENCE, notAvailable},
        {CommonHeaderType::ANSWER, notAvailable},
        {CommonHeaderType::REJECT, notAvailable},
        {CommonHeaderType::CALL_ACTION, notAvailable},
        {CommonHeaderType::MERGE_CALLS, notAvailable},
        {CommonHeaderType::SET_TUNNEL_SETTINGS, notAvailable},
        {CommonHeaderType::GET_TUNNEL_SETTINGS, notAvailable},
        {CommonHeaderType::GET_ICE_SETTING, notAvailable},
        {CommonHeaderType::GET_AUDIO_STATUS, notAvailable},
        {CommonHeaderType::GET_AUDIO_SETTINGS, notAvailable},
        {CommonHeaderType::SET_AUDIO_SETTINGS, notAvailable},
        {CommonHeaderType::SET_AUDIO_RESOURCES, makeHandler(&CallHandler::handleSetAudioResourcesReq)},
        {CommonHeaderType::RELOAD_AUDIO_DEVICES, notAvailable},
        {CommonHeaderType::SET_ACTIVE_AUDIO_DEVICES, notAvailable},
        {CommonHeaderType::SET_MICROPHONE, notAvailable},
        {CommonHeaderType::GET_MICROPHONE, notAvailable},
        {CommonHeaderType::SET_SPEAKER, notAvailable},
        {CommonHeaderType::GET_SPEAKER, notAvailable},
        {CommonHeaderType::GET_VIDEO_STATUS, notAvailable},
        {CommonHeaderType::RELOAD_VIDEO_DEVICES, notAvailable},
        {CommonHeaderType::SET_ACTIVE_VIDEO_DEVICE, notAvailable},
        {CommonHeaderType::GET_VIDEO_SIZES, notAvailable},
        {CommonHeaderType::SET_VIDEO_SIZE, notAvailable},
        {CommonHeaderType::GET_VIDEO_SIZE, notAvailable},
        {CommonHeaderType::SET_VIDEO_STATIC_IMAGE, notAvailable},
        {CommonHeaderType::START_VIDEO_VIEWS, notAvailable},
        {CommonHeaderType::SET_VIDEO_CAMERA, notAvailable},
        {CommonHeaderType::GET_VIDEO_CAMERA, notAvailable},
        {CommonHeaderType::SET_VIDEO_ORIENTATION, notAvailable},
        {CommonHeaderType::GET_VIDEO_ORIENTATION, notAvailable},
        {CommonHeaderType::SET_VIDEO_STREAM_ENABLED, notAvailable},
        {CommonHeaderType::GET_VIDEO_STREAM_ENABLED, notAvailable},
        {CommonHeaderType::SETTINGS_UPDATED, notAvailable},
        {CommonHeaderType::CALL_STATISTICS, makeHandler(&CallHandler::handleCallStatisticsReq)},
        {CommonHeaderType::MISSED_CALL, notAvailable},
        {CommonHeaderType::SEND_DTMF_TONES, makeHandler(&CallHandler::handleSendDtmfTonesReq)},
        {CommonHeaderType::CORE_UPDATE_USER, notAvailable},
        {CommonHeaderType::SET_NETWORK_SIMULATOR_PARAMS,
         makeHandler(&CallHandler::handleSetNetworkSimulatorParamsReq)},
        {CommonHeaderType::SET_RECORD_FILE_PATH, makeHandler(&CallHandler::handleSetRecordFilePathReq)},
        {CommonHeaderType::CORE_CALL_STATUS, makeHandler(&CallHandler::handleCoreCallStatusReq)},
        {CommonHeaderType::CORE_GET_NOF_CALLS, makeHandler(&CallHandler::handleCoreNumberOfCallsReq)},
        {CommonHeaderType::PARTICIPANT_CALL_STATUS, notAvailable},
    };
    for (const auto& [type, handler] : table) {
        router.registerHandler(type, handler);
    }
}

// Works on the base request type, so rows of different request classes can share it without a
// cast. The request must not be null, since its name is read before the reply is built.
void CallHandler::answerNotAvailable(const RequestPtr& request) {
    VLOG_ERROR("CallHandler: %s is not available in this build", request->getName().c_str());
    send(std::make_shared<RequestNotHandledResp>(request));
}

// Null is allowed and puts the handle functions back to their behaviour without a transport.
// Nothing is replayed to a new transport: sound paths from an earlier request are not handed over
// here.
void CallHandler::setTransport(std::shared_ptr<TransportBase> transport) {
    transport_ = std::move(transport);
}

void CallHandler::setDatabase(std::shared_ptr<Database> database) {
    database_ = std::move(database);
}

bool CallHandler::isIdle() {
    return true;
}

void CallHandler::periodicCheck() {}

void CallHandler::handleSendDtmfTonesReq(const std::shared_ptr<SendDtmfTonesReq>& request) {
    // The call is not listed: its tones are dropped, the request is still answered.
    send(std::make_shared<SendDtmfTonesResp>(request));
}

// Answers at once with the call taken from the request and a fixed false; the transport is not
// asked.
void CallHandler::handleCallStatisticsReq(const std::shared_ptr<CallStatisticsReq>& request) {
    send(std::make_shared<CallStatisticsResp>(request, request->getCall(), false));
}

// The resources are stored before the transport is tested, so they are kept even when there is
// none yet. Null resources clear the stored ones and leave the transport's paths as they were.
// This request gets no reply.
void CallHandler::handleSetAudioResourcesReq(const std::shared_ptr<SetAudioResourcesReq>& request) {
    audioResources_ = request->getResources();
    if (!audioResources_ || !transport_) {
        return;
    }
    // An empty path is skipped, not passed on as a reset. With a file for kind 9 only, the ring
    // path is set and the transport's on-hold path is not touched.
    if (const auto onHold = audioResources_->getResource(soundCallOnHold); !onHold.empty()) {
        transport_->setupPausedAudioPath(onHold);
    }
    if (const auto ring = audioResources_->getResource(soundIncomingRing); !ring.empty()) {
        transport_->setupIncomingCallAudioPath(ring);
    }
}

// The status is 1 when the transport has calls, and 0 when it has none or is not set.
void CallHandler::handleCoreCallStatusReq(const std::shared_ptr<CoreCallStatusReq>& request) {
    const bool inCall = transport_ && transport_->hasCalls();
    send(std::make_shared<CoreCallStatusResp>(request, inCall ? 1 : 0));
}

void CallHandler::handleCoreNumberOfCallsReq(const std::shared_ptr<CoreNumberOfCallsReq>& request) {
    const int32_t count = transport_ ? transport_->getNumberOfCalls() : 0;
    // The cast relies on a count of zero or more: -1 would go out as 18446744073709551615.
    send(std::make_shared<CoreGetNumberOfCallsResp>(request, static_cast<uint64_t>(count)));
}

// Without a transport the parameters are not kept, yet the reply is still sent.
void CallHandler::handleSetNetworkSimulatorParamsReq(const std::shared_ptr<SetNetworkSimulatorParamsReq>& request) {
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

// The path goes straight to the transport and is not stored here, so a request made before
// setTransport is answered without taking effect later.
void CallHandler::handleSetRecordFilePathReq(const std::shared_ptr<SetRecordFilePathReq>& request) {
    if (transport_) {
        transport_->setRecordFilePath(request->getPath());
    }
    send(std::make_shared<SetRecordFilePathResp>(request));
}

// The single way out for replies. Without an event sender the event is dropped silently, so
// callers need no test of their own.
void CallHandler::send(const std::shared_ptr<Event>& event) {
    if (eventSender_) {
        eventSender_->sendEvent(event);
    }
}

} // namespace vantorel
