// The operations of calls, conferences, devices and chat rooms that this build of the
// transport does not carry yet: each says so in the log and answers empty.

#include "misc/log.h"
#include "transports/linphone/LinphoneTransport.h"

namespace vantorel {

// Logs at error level and returns normally, so a caller of the void operations below learns
// nothing of it except from the log. The name is passed by hand and must be kept equal to the
// method's.
void LinphoneTransport::logNotBuilt(const char* operation) const {
    VLOG_ERROR("LinphoneTransport::%s is not available in this build", operation);
}

// clang-format off
void LinphoneTransport::createChatRoom(RoomPtr) { logNotBuilt("createChatRoom"); }
// The message is neither kept nor changed, so no later state change follows from this call.
void LinphoneTransport::sendMessageInRoom(RoomPtr, std::shared_ptr<Message>) { logNotBuilt("sendMessageInRoom"); }
void LinphoneTransport::leaveRoom(RoomPtr) { logNotBuilt("leaveRoom"); }
// The false of this and the other bool operations is a fixed answer, whatever the room.
bool LinphoneTransport::deleteRoom(RoomPtr) { logNotBuilt("deleteRoom"); return false; }
void LinphoneTransport::markRoomAsRead(RoomPtr) { logNotBuilt("markRoomAsRead"); }
void LinphoneTransport::setRoomSubject(RoomPtr, const std::string&) { logNotBuilt("setRoomSubject"); }
bool LinphoneTransport::isRoomJoined(RoomPtr) { logNotBuilt("isRoomJoined"); return false; }
// Reads as "no sync running", so a caller that waits for the end of a sync goes on at once.
bool LinphoneTransport::isRoomSyncOngoing(RoomPtr) { logNotBuilt("isRoomSyncOngoing"); return false; }
bool LinphoneTransport::checkLimeKeys(RoomPtr, int32_t) { logNotBuilt("checkLimeKeys"); return false; }
void LinphoneTransport::addUserInExistingRoom(RoomPtr, ParticipantPtr, bool) { logNotBuilt("addUserInExistingRoom"); }
void LinphoneTransport::removeUserFromExistingRoom(RoomPtr, ParticipantPtr) { logNotBuilt("removeUserFromExistingRoom"); }
void LinphoneTransport::setUserAdmin(RoomPtr, ParticipantPtr, bool) { logNotBuilt("setUserAdmin"); }
// False for every participant, real admins included.
bool LinphoneTransport::isUserAdmin(RoomPtr, ParticipantPtr) { logNotBuilt("isUserAdmin"); return false; }
bool LinphoneTransport::isOnlyAdmin(RoomPtr) { logNotBuilt("isOnlyAdmin"); return false; }
// Returns at once; the number passed is ignored.
bool LinphoneTransport::syncRoom(RoomPtr, int32_t) { logNotBuilt("syncRoom"); return false; }
void LinphoneTransport::sendParticipantInfo(RoomPtr, std::shared_ptr<Message>, ParticipantPtr) { logNotBuilt("sendParticipantInfo"); }
void LinphoneTransport::compose(RoomPtr) { logNotBuilt("compose"); }
// clang-format on

} // namespace vantorel
