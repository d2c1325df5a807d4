/*
 * Connects chat requests, the transport's state and the database, and does outstanding chat work
 * in polls. The constructor registers a function per request type with the router; requests that
 * create work call triggerPoll(), which raises the poll level and notifies the activity callback.
 * poll() then works through the pending deletes, rooms, messages and attachments, but only while
 * the server is connected and the transport is ready. isIdle() answers from a cached count that
 * triggerPoll() discards. The database can be exchanged at run time, so methods fetch it through
 * database() and cope with having none.
 */
#include "handlers/chat/ChatHandler.h"

#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/DirectoryMessages.h"
#include "communication-sdk/Message.h"
#include "communication-sdk/MessageList.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomMessages.h"
#include "db/Database.h"
#include "misc/log.h"
#include "misc/timetext.h"
#include "objects/MessageLoader.h"
#include "objects/RoomLoader.h"
#include "threads/EventSender.h"
#include "threads/RequestRouter.h"
#include "transports/TransportBase.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vantorel {

namespace {

// The least time between two polls at level 1; level 2 ignores it.
constexpr auto pollSpacing = std::chrono::milliseconds(1000);
// Attachment transfer states that keep the handler busy: waiting for download, downloading.
constexpr int attachmentWaiting = 1;
constexpr int attachmentDownloading = 2;

} // namespace

// A handler made this way is registered with no router and has no event sender, so send() drops
// its events.
ChatHandler::ChatHandler() = default;

// The registered functions capture this, so the handler must live as long as the router may call
// them.
ChatHandler::ChatHandler(std::shared_ptr<MessengerImpl> engine, const std::shared_ptr<RequestRouter>& router,
                         std::shared_ptr<EventSender> eventSender)
    : engine_(std::move(engine)), eventSender_(std::move(eventSender)) {
    registerRequestHandlers(*router);
}

ChatHandler::~ChatHandler() = default;

// Wraps a member function for a concrete request type into the router's general signature. The
// static cast is not checked at run time.
template <class Typed>
std::function<void(const RequestPtr&)>
ChatHandler::makeHandler(void (ChatHandler::*handle)(const std::shared_ptr<Typed>&)) {
    // The router calls this only for the type id of Typed.
    return [this, handle](const RequestPtr& request) { (this->*handle)(std::static_pointer_cast<Typed>(request)); };
}

// Each row must pair a type id with the handler for exactly that request class. The compiler
// cannot notice a wrong pair, and the cast in makeHandler() would then be undefined behaviour.
void ChatHandler::registerRequestHandlers(RequestRouter& router) {
    const std::vector<std::pair<CommonHeaderType, std::function<void(const RequestPtr&)>>> table = {
        {CommonHeaderType::GET_ROOM_LIST, makeHandler(&ChatHandler::handleGetRoomListRequest)},
        {CommonHeaderType::ROOM_SET_PARTICIPANTS, makeHandler(&ChatHandler::handleRoomSetParticipantsRequest)},
        {CommonHeaderType::ROOM_ADD_PARTICIPANTS, makeHandler(&ChatHandler::handleRoomAddParticipantsRequest)},
        {CommonHeaderType::ROOM_REMOVE_PARTICIPANTS, makeHandler(&ChatHandler::handleRoomRemoveParticipantsRequest)},
        {CommonHeaderType::ROOM_SEND_MESSAGE, makeHandler(&ChatHandler::handleRoomSendMessageRequest)},
        {CommonHeaderType::ROOM_DELETE_MESSAGE, makeHandler(&ChatHandler::handleRoomDeleteMessageRequest)},
        {CommonHeaderType::ROOM_EDIT_MESSAGE, makeHandler(&ChatHandler::handleRoomEditMessageRequest)},
        {CommonHeaderType::ROOM_DELETE, makeHandler(&ChatHandler::handleRoomDeleteRequest)},
        {CommonHeaderType::ROOM_MARK_AS_READ, makeHandler(&ChatHandler::handleRoomMarkAsReadRequest)},
        {CommonHeaderType::ROOM_SET_SUBJECT, makeHandler(&ChatHandler::handleRoomSetSubjectRequest)},
        {CommonHeaderType::GET_PENDING_MESSAGES, makeHandler(&ChatHandler::handleGetPendingMessagesRequest)},
        {CommonHeaderType::SERVER_CONNECTED_UPDATE, makeHandler(&ChatHandler::handleServerConnectedUpdateRequest)},
        {CommonHeaderType::COMPOSE, makeHandler(&ChatHandler::handleRoomComposeRequest)},
        {CommonHeaderType::CORE_UPDATE_USER, makeHandler(&ChatHandler::handleUserDataWasUpdated)},
        {CommonHeaderType::SYNC_ROOMS, makeHandler(&ChatHandler::handleSyncRoomsRequest)},
        {CommonHeaderType::TOGGLE_EMOJI_REACTION, makeHandler(&ChatHandler::handleToggleEmojiReactionRequest)},
        {CommonHeaderType::ROOM_SET_DRAFT, makeHandler(&ChatHandler::handleRoomSetDraftRequest)},
        {CommonHeaderType::ROOM_GET_DRAFT, makeHandler(&ChatHandler::handleRoomGetDraftRequest)},
        {CommonHeaderType::ROOM_DELETE_DRAFT, makeHandler(&ChatHandler::handleRoomDeleteDraftRequest)},
        {CommonHeaderType::ATTACHMENT_THUMBNAIL_SET, makeHandler(&ChatHandler::handleAttachmentThumbnailSetRequest)},
        {CommonHeaderType::ROOM_SET_ADMIN, makeHandler(&ChatHandler::handleRoomSetAdminRequest)},
        {CommonHeaderType::DELETE_ATTACHMENT_FILE, makeHandler(&ChatHandler::handleDeleteAttachmentFileRequest)},
        {CommonHeaderType::ROOM_GET_ATTACHMENTS, makeHandler(&ChatHandler::handleRoomGetAttachmentsRequest)},
        {CommonHeaderType::GET_ATTACHMENTS, makeHandler(&ChatHandler::handleGetAttachmentsRequest)},
    };
    for (const auto& [type, handler] : table) {
        router.registerHandler(type, handler);
    }
}

void ChatHandler::setTransport(std::shared_ptr<TransportBase> transport) {
    transport_ = std::move(transport);
}

// Null takes the database away. A new one has its room creations reset before it is published, so
// other users of database() do not see the old state.
void ChatHandler::setDatabase(std::shared_ptr<Database> database) {
    if (database) {
        // A creation that was interrupted is asked for again.
        database->resetPendingRoomCreations();
    }
    // Only the exchange is locked, not the query above it.
    std::lock_guard lock(databaseMutex_);
    database_ = std::move(database);
}

// Returns a copy of the pointer, so a caller's database stays alive even if setDatabase()
// exchanges it meanwhile. Take it once per operation and test it for null.
std::shared_ptr<Database> ChatHandler::database() const {
    std::lock_guard lock(databaseMutex_);
    return database_;
}

void ChatHandler::setActivityCallback(std::function<void()> callback) {
    activityCallback_ = std::move(callback);
}

// Without a database there is nothing to wait for, which counts as idle. Otherwise the queries run
// on the first call only, and the answer is reused until triggerPoll() clears it.
bool ChatHandler::isIdle() {
    if (!database()) {
        return true;
    }
    if (!busyCache_) {
        busyCache_ = isBusy();
    }
    return !*busyCache_;
}

// Needs a database; isIdle() checks for one first. The queries run in table order and stop at the
// first that finds a row, so the log names just one reason.
bool ChatHandler::isBusy() {
    const auto db = database();
    struct Count {
        DatabaseResult (Database::*query)(int);
        int status;
        const char* text;
    };
    static constexpr Count counts[] = {
        {&Database::getMessagesByStatus, ChatMessageStatusPending, "pending message(s)"},
        {&Database::getMessagesByStatus, ChatMessageStatusSent, "message(s) with 'Sent' status"},
        {&Database::getMessagesWithAttachmentStatus, attachmentWaiting, "pending attachment download(s)"},
        {&Database::getMessagesWithAttachmentStatus, attachmentDownloading, "running attachment download(s)"},
    };
    for (const auto& count : counts) {
        // Calls the Database member function that the table entry points to, with the entry's
        // status.
        const size_t found = ((*db).*count.query)(count.status).size();
        if (found > 0) {
            VLOG(1, "ChatHandler busy due to %zu %s", found, count.text);
            return true;
        }
    }
    return false;
}

void ChatHandler::poll() {
    // Level 2 is due at once, level 1 only after the spacing, level 0 not at all. A level 1
    // request 400 ms after the last poll waits; at 1200 ms it is due.
    const bool due = pollLevel_ == 2 || (pollLevel_ == 1 && Clock::now() - lastPollTime_ > pollSpacing);
    // While the server or the transport is missing the level stays as it is, so a request made
    // offline is served once both are back.
    if (serverConnected_ && transportReady_ && due) {
        VLOG(3, "Doing poll");
        // Lowered before the work, so that a poll requested by one of the steps below is kept for
        // the next call.
        pollLevel_ = 0;
        if (database()) {
            // Rooms are created before messages are sent, so a message waiting for its room can
            // follow in the same poll.
            processPendingRoomDeletes();
            createPendingRooms();
            sendPendingMessages();
            resendFailedMessages();
            checkAttachments();
        }
        notifyActivity();
        // Taken after the work, so the spacing counts from the end of a poll and not from its
        // start.
        lastPollTime_ = Clock::now();
    }
    // Due or not: costs nothing until a visibility time has come.
    checkExpiry(false);
}

// The level can only rise here: a request for 1 does not weaken a waiting 2.
void ChatHandler::requestPoll(int32_t level) {
    pollLevel_ = std::max(pollLevel_, level);
}

// Does not poll by itself, but makes the next poll() due. The cache is cleared before the callback
// runs, so a callback that asks isIdle() gets a fresh count.
void ChatHandler::triggerPoll() {
    busyCache_.reset();
    requestPoll(2);
    notifyActivity();
}

void ChatHandler::notifyActivity() {
    if (activityCallback_) {
        activityCallback_();
    }
}

// Runs its whole sequence, apart from the first-time checks, on every call, even if the transport
// was ready already.
void ChatHandler::transportIsReady() {
    VLOG(1, "ChatHandler::transportIsReady");
    // Emptied before the rooms are listed, so that no id from an earlier ready state is carried
    // over.
    transportRoomIds_.clear();
    if (transport_) {
        transport_->iterateRooms();
    }
    VLOG(1, "iterateRooms done.");
    // Once per handler, and only with the rooms at hand to check.
    if (firstReadyPending_ && database()) {
        // Lowered only when a database is present; a first ready call without one leaves the
        // checks to a later call.
        firstReadyPending_ = false;
        checkExpiry(true);
        sanityCheckRooms();
        migrateToDirectRooms();
    }
    if (const auto db = database()) {
        markUnconfirmedForResend();
    }
    // Interrupted downloads start again.
    requeueAttachmentDownloads();
    // Set after the steps above, so that poll() and syncAllRooms() hold back until they are done.
    transportReady_ = true;
    send(std::make_shared<LinphoneStateUpdate>(true));
}

void ChatHandler::transportIsNotReady() {
    // Repeated calls send no further event; only the change from ready is reported.
    if (!transportReady_) {
        return;
    }
    transportReady_ = false;
    send(std::make_shared<LinphoneStateUpdate>(false));
}

void ChatHandler::handleGetPendingMessagesRequest(const std::shared_ptr<GetPendingMessagesReq>& request) {
    send(std::make_shared<GetPendingMessagesResp>(request, getPendingMessages(false)));
}

// With allTypes false only rows of messagetype 0 are taken. The rows just supply ids: each message
// is loaded anew, and one that the loader cannot give is skipped. Without a database the list is
// empty.
MessageList ChatHandler::getPendingMessages(bool allTypes) {
    MessageList messages;
    const auto db = database();
    if (!db) {
        return messages;
    }
    MessageLoader loader(db, engine_.lock());
    for (const auto& row : db->getMessagesByStatus(ChatMessageStatusPending)) {
        if (!allTypes && row.getInt("messagetype") != 0) {
            continue;
        }
        if (auto message = loader.getMessage(row.getText("id"))) {
            messages.addMessage(std::move(message));
        }
    }
    return messages;
}

// Triggered on a disconnect too: the poll itself then waits at level 2, but the idle state is
// counted anew and the callback runs.
void ChatHandler::handleServerConnectedUpdateRequest(const std::shared_ptr<ServerConnectedUpdateReq>& request) {
    serverConnected_ = request->getConnected();
    triggerPoll();
}

void ChatHandler::handleUserDataWasUpdated(const std::shared_ptr<UserDataWasUpdated>&) {
    triggerPoll();
}

void ChatHandler::handleSyncRoomsRequest(const std::shared_ptr<SyncRoomsReq>&) {
    syncAllRooms();
}

// Does nothing at all while the transport is not ready, not even the trigger at the end. Without a
// database the rooms are skipped but the poll is still triggered.
void ChatHandler::syncAllRooms() {
    VLOG(1, "ChatHandler::syncAllRooms");
    if (!transportReady_) {
        VLOG(1, "Skipping as Linphone is not running");
        return;
    }
    if (const auto db = database()) {
        for (const auto& room : RoomLoader(db, engine_.lock()).getAllRooms()) {
            syncRoomMembership(room, room->hasTeams());
        }
    }
    triggerPoll();
}

void ChatHandler::setWallClock(WallClock clock) {
    wallClock_ = std::move(clock);
}

// Milliseconds from the clock set with setWallClock(), or the system time if none or an empty one
// was set. The spacing in poll() uses Clock and is not affected.
int64_t ChatHandler::now() const {
    return wallClock_ ? wallClock_() : static_cast<int64_t>(currentTimeMs());
}

void ChatHandler::send(const std::shared_ptr<Event>& event) {
    if (eventSender_) {
        eventSender_->sendEvent(event);
    }
}

} // namespace vantorel
