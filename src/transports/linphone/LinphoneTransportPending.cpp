// The operations of calls, conferences, devices and chat rooms that this build of the
// transport does not carry yet: each says so in the log and answers empty.

#include "misc/log.h"
#include "transports/linphone/LinphoneTransport.h"

namespace vantorel {

void LinphoneTransport::logNotBuilt(const char* operation) const {
    VLOG_ERROR("LinphoneTransport::%s is not available in this build", operation);
}

// clang-format off
bool LinphoneTransport::invite(CallPtr, ParticipantPtr, bool) { logNotBuilt("invite"); return false; }
bool LinphoneTransport::inviteConference(CallPtr, std::vector<ParticipantPtr>) { logNotBuilt("inviteConference"); return false; }
void LinphoneTransport::acceptCall(CallPtr, ParticipantPtr, bool) { logNotBuilt("acceptCall"); }
void LinphoneTransport::declineCall(CallPtr, ParticipantPtr, _CallRejectReason) { logNotBuilt("declineCall"); }
void LinphoneTransport::terminateCall(CallPtr, ParticipantPtr) { logNotBuilt("terminateCall"); }
void LinphoneTransport::pauseCall(CallPtr, ParticipantPtr) { logNotBuilt("pauseCall"); }
void LinphoneTransport::resumeCall(CallPtr, ParticipantPtr) { logNotBuilt("resumeCall"); }
bool LinphoneTransport::hasCalls() { logNotBuilt("hasCalls"); return false; }
int32_t LinphoneTransport::getNumberOfCalls() { logNotBuilt("getNumberOfCalls"); return 0; }
void LinphoneTransport::addCallToConference(CallPtr, ParticipantPtr) { logNotBuilt("addCallToConference"); }
LinphoneStatus LinphoneTransport::enterConference() { logNotBuilt("enterConference"); return -1; }
LinphoneStatus LinphoneTransport::leaveConference() { logNotBuilt("leaveConference"); return -1; }
bool LinphoneTransport::isInConference() { logNotBuilt("isInConference"); return false; }
bool LinphoneTransport::isParticipantInConference(CallPtr, ParticipantPtr) { logNotBuilt("isParticipantInConference"); return false; }
bool LinphoneTransport::isParticipantWithVideo(CallPtr, ParticipantPtr) { logNotBuilt("isParticipantWithVideo"); return false; }
void LinphoneTransport::getCallStatistics(CallPtr, ParticipantPtr, CallStatisticsRecord&) { logNotBuilt("getCallStatistics"); }
int32_t LinphoneTransport::getAudioCodec(CallPtr, ParticipantPtr) { logNotBuilt("getAudioCodec"); return 0; }
bool LinphoneTransport::sendDtmfTones(CallPtr, ParticipantPtr, const std::string&) { logNotBuilt("sendDtmfTones"); return false; }
void LinphoneTransport::setLocalVideoStreamEnabled(CallPtr, ParticipantPtr, bool) { logNotBuilt("setLocalVideoStreamEnabled"); }
bool LinphoneTransport::getLocalVideoStreamEnabled(CallPtr, ParticipantPtr) { logNotBuilt("getLocalVideoStreamEnabled"); return false; }
void LinphoneTransport::createChatRoom(RoomPtr) { logNotBuilt("createChatRoom"); }
void LinphoneTransport::sendMessageInRoom(RoomPtr, std::shared_ptr<Message>) { logNotBuilt("sendMessageInRoom"); }
void LinphoneTransport::leaveRoom(RoomPtr) { logNotBuilt("leaveRoom"); }
bool LinphoneTransport::deleteRoom(RoomPtr) { logNotBuilt("deleteRoom"); return false; }
void LinphoneTransport::markRoomAsRead(RoomPtr) { logNotBuilt("markRoomAsRead"); }
void LinphoneTransport::setRoomSubject(RoomPtr, const std::string&) { logNotBuilt("setRoomSubject"); }
bool LinphoneTransport::isRoomJoined(RoomPtr) { logNotBuilt("isRoomJoined"); return false; }
bool LinphoneTransport::isRoomSyncOngoing(RoomPtr) { logNotBuilt("isRoomSyncOngoing"); return false; }
bool LinphoneTransport::checkLimeKeys(RoomPtr, int32_t) { logNotBuilt("checkLimeKeys"); return false; }
std::string LinphoneTransport::getTransportCallId(CallPtr, ParticipantPtr) { logNotBuilt("getTransportCallId"); return {}; }
void LinphoneTransport::addUserInExistingRoom(RoomPtr, ParticipantPtr, bool) { logNotBuilt("addUserInExistingRoom"); }
void LinphoneTransport::removeUserFromExistingRoom(RoomPtr, ParticipantPtr) { logNotBuilt("removeUserFromExistingRoom"); }
void LinphoneTransport::setUserAdmin(RoomPtr, ParticipantPtr, bool) { logNotBuilt("setUserAdmin"); }
bool LinphoneTransport::isUserAdmin(RoomPtr, ParticipantPtr) { logNotBuilt("isUserAdmin"); return false; }
bool LinphoneTransport::isOnlyAdmin(RoomPtr) { logNotBuilt("isOnlyAdmin"); return false; }
bool LinphoneTransport::syncRoom(RoomPtr, int32_t) { logNotBuilt("syncRoom"); return false; }
void LinphoneTransport::sendParticipantInfo(RoomPtr, std::shared_ptr<Message>, ParticipantPtr) { logNotBuilt("sendParticipantInfo"); }
void LinphoneTransport::compose(RoomPtr) { logNotBuilt("compose"); }
// clang-format on

} // namespace vantorel
