#include "transports/linphone/LinphoneTransport.h"

#include "misc/log.h"

namespace vantorel {

namespace {

// The records hung on liblinphone objects as their user data.
struct RoomBinding {
    std::string roomId;
    bool joined = false;
    bool syncOngoing = false;
    // Whether a removal is among the changes under way, and when the last change was asked.
    bool removing = false;
    std::chrono::steady_clock::time_point syncAsked{};
};

// The server announces a member it added within moments. A user it cannot reach yet (no
// device of theirs is registered) it leaves out without a word, and the room must not wait
// for that announcement for ever. A removal is waited for however long it takes: nothing may
// be sent to a member on the way out.
constexpr auto kUnannouncedAdditionLimit = std::chrono::seconds(10);

struct MessageBinding {
    std::string localId;
    std::string roomId;
    // The transfer id of the content being downloaded; empty for other transfers.
    std::string transferId{};
};

struct CallBinding {
    std::string transportId;
    // The peer took an outgoing call with media that are not DTLS-SRTP.
    bool answeredWithoutDtls = false;
};

const RoomBinding* roomBindingOf(const LinphoneChatRoom* room) {
    return static_cast<const RoomBinding*>(linphone_chat_room_get_user_data(room));
}

RoomBinding* roomBindingOf(LinphoneChatRoom* room) {
    return static_cast<RoomBinding*>(linphone_chat_room_get_user_data(room));
}

const MessageBinding* messageBindingOf(const LinphoneChatMessage* message) {
    return static_cast<const MessageBinding*>(linphone_chat_message_get_user_data(message));
}

} // namespace

void LinphoneTransport::bindRoom(LinphoneChatRoom* room, const std::string& roomId) {
    // A room bound when it was created elsewhere may be bound again to the id it is known by.
    delete roomBindingOf(room);
    linphone_chat_room_set_user_data(room, new RoomBinding{roomId});
}

void LinphoneTransport::unbindRoom(LinphoneChatRoom* room) {
    delete roomBindingOf(room);
    linphone_chat_room_set_user_data(room, nullptr);
}

std::string LinphoneTransport::getRoomId(const LinphoneChatRoom* room) const {
    const RoomBinding* binding = roomBindingOf(room);
    return binding != nullptr ? binding->roomId : std::string();
}

void LinphoneTransport::setRoomJoinedFlag(LinphoneChatRoom* room) {
    if (RoomBinding* binding = roomBindingOf(room)) {
        binding->joined = true;
    }
}

bool LinphoneTransport::getRoomJoinedFlag(const LinphoneChatRoom* room) const {
    const RoomBinding* binding = roomBindingOf(room);
    return binding != nullptr && binding->joined;
}

void LinphoneTransport::setRoomSyncOngoingFlag(LinphoneChatRoom* room, RoomSync sync) {
    RoomBinding* binding = roomBindingOf(room);
    if (binding == nullptr) {
        return;
    }
    binding->syncOngoing = sync != RoomSync::Idle;
    binding->removing = sync == RoomSync::Removing || (binding->removing && sync == RoomSync::Adding);
    binding->syncAsked = mClock();
}

bool LinphoneTransport::getRoomSyncOngoingFlag(const LinphoneChatRoom* room) const {
    // liblinphone hands out the user data of a const room for writing: the flag of additions
    // that were never announced expires here, once.
    auto* binding = static_cast<RoomBinding*>(linphone_chat_room_get_user_data(room));
    if (binding == nullptr || !binding->syncOngoing) {
        return false;
    }
    if (binding->removing || mClock() - binding->syncAsked < kUnannouncedAdditionLimit) {
        return true;
    }
    VLOG_WARNING("The server announced none of the members added to room %s: sending without them",
                 binding->roomId.c_str());
    binding->syncOngoing = false;
    return false;
}

void LinphoneTransport::bindMessage(LinphoneChatMessage* message, const std::string& localId,
                                    const std::string& roomId) {
    // A message is bound again when it is resent or downloaded again.
    delete messageBindingOf(message);
    linphone_chat_message_set_user_data(message, new MessageBinding{localId, roomId});
}

void LinphoneTransport::unbindMessage(LinphoneChatMessage* message) {
    delete messageBindingOf(message);
    linphone_chat_message_set_user_data(message, nullptr);
}

std::string LinphoneTransport::getMessageLocalId(const LinphoneChatMessage* message) const {
    const MessageBinding* binding = messageBindingOf(message);
    return binding != nullptr ? binding->localId : std::string();
}

std::string LinphoneTransport::getMessageRoomId(const LinphoneChatMessage* message) const {
    const MessageBinding* binding = messageBindingOf(message);
    return binding != nullptr ? binding->roomId : std::string();
}

void LinphoneTransport::bindCall(LinphoneCall* call, const std::string& transportId) {
    // A call bound at its start may be bound again by hand; the earlier record goes.
    delete static_cast<CallBinding*>(linphone_call_get_user_data(call));
    linphone_call_set_user_data(call, new CallBinding{transportId});
}

void LinphoneTransport::unbindCall(LinphoneCall* call) {
    delete static_cast<CallBinding*>(linphone_call_get_user_data(call));
    linphone_call_set_user_data(call, nullptr);
}

std::string LinphoneTransport::getCallTransportId(const LinphoneCall* call) const {
    const auto* binding = static_cast<const CallBinding*>(linphone_call_get_user_data(call));
    return binding != nullptr ? binding->transportId : std::string();
}

bool LinphoneTransport::hasCallBinding(const LinphoneCall* call) const {
    return linphone_call_get_user_data(call) != nullptr;
}

void LinphoneTransport::setCallAnsweredWithoutDtls(LinphoneCall* call) {
    if (auto* binding = static_cast<CallBinding*>(linphone_call_get_user_data(call))) {
        binding->answeredWithoutDtls = true;
    }
}

bool LinphoneTransport::isCallAnsweredWithoutDtls(const LinphoneCall* call) const {
    const auto* binding = static_cast<const CallBinding*>(linphone_call_get_user_data(call));
    return binding != nullptr && binding->answeredWithoutDtls;
}

std::string LinphoneTransport::attachmentIdOf(const std::string& contentName) {
    return contentName.substr(0, contentName.find('@'));
}

void LinphoneTransport::setMessageTransferId(LinphoneChatMessage* message, const std::string& transferId) {
    if (auto* binding = static_cast<MessageBinding*>(linphone_chat_message_get_user_data(message))) {
        binding->transferId = transferId;
    }
}

std::string LinphoneTransport::transferIdOf(const LinphoneChatMessage* message, const LinphoneContent* content) {
    // Two contents of a message may share the part of their names before "@": the download
    // that runs is told by what it was started for.
    const MessageBinding* binding = messageBindingOf(message);
    if (binding != nullptr && !binding->transferId.empty()) {
        return binding->transferId;
    }
    const char* name = linphone_content_get_name(content);
    return attachmentIdOf(name != nullptr ? name : "");
}

} // namespace vantorel
