// A room's drafts: the unsent message the user is writing, stored with status Draft so that it
// survives a restart and can later be sent unchanged.

#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomMessages.h"
#include "db/Database.h"
#include "handlers/chat/ChatHandler.h"
#include "misc/log.h"

namespace vantorel {

// Each handler ends in exactly one response that carries the room as loaded again after the work,
// or the caller's own object when it cannot be loaded. Setting a draft makes all its checks before
// the first change, clears earlier drafts only when this id is already stored, and writes the new
// one last. The stored rows decide what a draft is; the flag on the room object is set alongside
// them.
std::shared_ptr<Room> ChatHandler::freshRoom(const std::shared_ptr<Room>& room) {
    const auto loaded = room ? getRoom(room->getRoomId()) : nullptr;
    return loaded ? loaded : room;
}

void ChatHandler::handleRoomSetDraftRequest(const std::shared_ptr<RoomSetDraftReq>& request) {
    const auto room = request->getRoom();
    const auto draft = request->getDraft();
    const auto refuse = [&](const char* refusal) {
        VLOG_WARNING("%s", refusal);
        send(std::make_shared<RoomSetDraftResp>(request, freshRoom(room), false));
    };
    if (!draft) {
        return refuse("Trying to set nullptr as draft for room.");
    }
    if (!room) {
        return refuse("Trying to set a draft without a room.");
    }
    // A stored id is accepted only while its row still has status Draft, so a message with another
    // status is never overwritten.
    const DatabaseResult stored = database()->getMessage(draft->getMessageId());
    if (!stored.empty()) {
        if (stored.front().getInt("status") != ChatMessageStatusDraft) {
            return refuse(
                "Trying to save a message as draft, but message id is already present in database and not "
                "as draft.");
        }
        // Saved again: the earlier drafts go, but not the files that this one still carries.
        deleteDrafts(room, draft->getAttachments(true));
    }
    // If the room cannot be loaded, the draft is stored through the caller's object instead of
    // being refused.
    auto working = getRoom(room->getRoomId());
    if (!working) {
        working = room;
    }
    storeMessageInRoom(working, draft, ChatMessageStatusDraft);
    room->setHasDraft(true);
    send(std::make_shared<RoomSetDraftResp>(request, freshRoom(room), true));
}

void ChatHandler::handleRoomGetDraftRequest(const std::shared_ptr<RoomGetDraftReq>& request) {
    const auto room = request->getRoom();
    std::shared_ptr<MessageNormal> draft;
    if (room) {
        // Without a room or a stored draft the response still goes out, with a null draft. If
        // several rows match, the first one returned is used.
        const DatabaseResult drafts =
            database()->getRoomMessagesByStatus(ChatMessageStatusDraft, room->getRoomId());
        if (!drafts.empty()) {
            draft = getNormalMessage(drafts.front().getText("id"), true);
        }
    }
    send(std::make_shared<RoomGetDraftResp>(request, freshRoom(room), draft));
}

void ChatHandler::handleRoomDeleteDraftRequest(const std::shared_ptr<RoomDeleteDraftReq>& request) {
    const auto room = request->getRoom();
    if (room) {
        // The empty list keeps no attachment, so the files of the drafts go too.
        deleteDrafts(room, {});
    }
    send(std::make_shared<RoomDeleteDraftResp>(request, freshRoom(room)));
}

} // namespace vantorel
