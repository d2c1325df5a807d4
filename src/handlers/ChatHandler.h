#pragma once

#include "threads/Request.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vantorel {

class Database;
class Event;
class EventSender;
class GetPendingMessagesReq;
class MessageList;
class MessengerImpl;
class RequestRouter;
class ServerConnectedUpdateReq;
class SyncRoomsReq;
class TransportBase;
class UserDataWasUpdated;

// The chat work of the core thread. It registers one function per chat request type with
// the request router when it is built; the core thread calls those functions, asks
// isIdle on every turn of its loop and runs poll on its tick.
class ChatHandler {
public:
    ChatHandler(std::shared_ptr<MessengerImpl> engine, const std::shared_ptr<RequestRouter>& router,
                std::shared_ptr<EventSender> eventSender);
    virtual ~ChatHandler();

    ChatHandler(const ChatHandler&) = delete;
    ChatHandler& operator=(const ChatHandler&) = delete;

    virtual void setTransport(std::shared_ptr<TransportBase> transport);
    virtual void setDatabase(std::shared_ptr<Database> database);
    void setActivityCallback(std::function<void()> callback);
    // False while the handler has work in progress; part of the core thread's busy test.
    virtual bool isIdle();
    // The periodic pass, run between transport turns.
    virtual void poll();

    // 0 none, 1 normal (waits for the spacing), 2 immediate; the level only rises.
    void requestPoll(int32_t level);
    void triggerPoll();
    void transportIsReady();
    void transportIsNotReady();

protected:
    // For test doubles of the core thread: registers nothing.
    ChatHandler();

private:
    using Clock = std::chrono::steady_clock;

    void registerRequestHandlers(RequestRouter& router);
    template <class Typed>
    std::function<void(const RequestPtr&)> makeHandler(void (ChatHandler::*handle)(const std::shared_ptr<Typed>&));
    // Types whose handling this build does not have: logged and answered, never dropped.
    void answerNotAvailable(const RequestPtr& request);

    void handleGetPendingMessagesRequest(const std::shared_ptr<GetPendingMessagesReq>& request);
    void handleServerConnectedUpdateRequest(const std::shared_ptr<ServerConnectedUpdateReq>& request);
    void handleUserDataWasUpdated(const std::shared_ptr<UserDataWasUpdated>& request);
    void handleSyncRoomsRequest(const std::shared_ptr<SyncRoomsReq>& request);
    void syncAllRooms();

    MessageList getPendingMessages(bool allTypes);
    bool isBusy();
    void notifyActivity();
    void send(const std::shared_ptr<Event>& event);
    std::shared_ptr<Database> database() const;

    // Weak: the engine holds the handler until it stops.
    std::weak_ptr<MessengerImpl> engine_;
    std::shared_ptr<TransportBase> transport_;
    std::shared_ptr<EventSender> eventSender_;
    // Set on the thread that opens the main database, read on the core thread.
    mutable std::mutex databaseMutex_;
    std::shared_ptr<Database> database_;
    int32_t pollLevel_ = 0;
    bool transportReady_ = false;
    bool serverConnected_ = false;
    Clock::time_point lastPollTime_ = Clock::now();
    std::function<void()> activityCallback_;
    std::optional<bool> busyCache_;
};

} // namespace vantorel
