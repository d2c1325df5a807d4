#pragma once

#include "threads/Request.h"

#include <functional>
#include <memory>

namespace vantorel {

class AudioResources;
class CallStatisticsReq;
class CoreCallStatusReq;
class CoreNumberOfCallsReq;
class Database;
class Event;
class EventSender;
class MessengerImpl;
class RequestRouter;
class SendDtmfTonesReq;
class SetAudioResourcesReq;
class SetNetworkSimulatorParamsReq;
class SetRecordFilePathReq;
class TransportBase;

// The call work of the core thread. It registers one function per call request type with
// the request router when it is built; the core thread calls those functions, asks isIdle
// on every turn of its loop and runs periodicCheck from its loop.
class CallHandler {
public:
    CallHandler(std::shared_ptr<MessengerImpl> engine, const std::shared_ptr<RequestRouter>& router,
                std::shared_ptr<EventSender> eventSender);
    virtual ~CallHandler();

    CallHandler(const CallHandler&) = delete;
    CallHandler& operator=(const CallHandler&) = delete;

    virtual void setTransport(std::shared_ptr<TransportBase> transport);
    virtual void setDatabase(std::shared_ptr<Database> database);
    // True when the handler has no call; part of the core thread's busy test.
    virtual bool isIdle();
    // The periodic pass (statistics, pending call work, time-outs).
    virtual void periodicCheck();

protected:
    // For test doubles of the core thread: registers nothing.
    CallHandler();

private:
    void registerRequestHandlers(RequestRouter& router);
    template <class Typed>
    std::function<void(const RequestPtr&)> makeHandler(void (CallHandler::*handle)(const std::shared_ptr<Typed>&));
    // Types whose handling this build does not have: logged and answered, never dropped.
    void answerNotAvailable(const RequestPtr& request);

    // This build keeps no call list (the calls' own handling is not built), so every call
    // a request names is one the handler does not list.
    void handleSendDtmfTonesReq(const std::shared_ptr<SendDtmfTonesReq>& request);
    void handleCallStatisticsReq(const std::shared_ptr<CallStatisticsReq>& request);
    void handleSetAudioResourcesReq(const std::shared_ptr<SetAudioResourcesReq>& request);
    void handleCoreCallStatusReq(const std::shared_ptr<CoreCallStatusReq>& request);
    void handleCoreNumberOfCallsReq(const std::shared_ptr<CoreNumberOfCallsReq>& request);
    void handleSetNetworkSimulatorParamsReq(const std::shared_ptr<SetNetworkSimulatorParamsReq>& request);
    void handleSetRecordFilePathReq(const std::shared_ptr<SetRecordFilePathReq>& request);

    void send(const std::shared_ptr<Event>& event);

    // Weak: the engine holds the handler until it stops.
    std::weak_ptr<MessengerImpl> engine_;
    std::shared_ptr<TransportBase> transport_;
    std::shared_ptr<EventSender> eventSender_;
    std::shared_ptr<Database> database_;
    std::shared_ptr<AudioResources> audioResources_;
};

} // namespace vantorel
