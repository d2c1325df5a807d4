// Whether every member's devices can already read what is sent in a room, and the fetch
// of the chat room or chat message that a push notification names.

#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "misc/log.h"
#include "misc/timetext.h"
#include "transports/linphone/LinphoneTexts.h"
#include "transports/linphone/LinphoneTransport.h"

#include <linphone/api/c-push-notification-message.h>

namespace vantorel {

bool LinphoneTransport::isDeviceReady(LinphoneChatRoomSecurityLevel level) {
    // A verified device (Safe) has its keys as surely as an Encrypted one.
    return level == LinphoneChatRoomSecurityLevelEncrypted || level == LinphoneChatRoomSecurityLevelSafe;
}

// One participant's devices: all ready and in the room long enough.
bool LinphoneTransport::areDevicesReady(LinphoneParticipant* participant, uint64_t minimumSeconds) const {
    // The list carries a reference to each device, which is why the end of the method both unrefs
    // the entries and frees the list. The early return below has nothing to free, as the list is
    // null there.
    bctbx_list_t* devices = linphone_participant_get_devices(participant);
    const std::string uri = uriOnly(linphone_participant_get_address(participant));
    if (devices == nullptr) {
        VLOG(4, "Participant has no devices in room yet");
        return false;
    }
    bool ready = true;
    const size_t count = bctbx_list_size(devices);
    // Whole seconds, to match the joining time; read once, so that all devices of the participant
    // are measured against the same moment.
    const uint64_t now = currentTimeMs() / 1000;
    size_t number = 0;
    for (bctbx_list_t* it = devices; it != nullptr; it = bctbx_list_next(it)) {
        auto* device = static_cast<LinphoneParticipantDevice*>(bctbx_list_get_data(it));
        ++number;
        // The key check comes before the joining check, so a device without keys blocks sending
        // even when it has not joined yet.
        if (!isDeviceReady(linphone_participant_device_get_security_level(device))) {
            VLOG(1, "Not sending in room yet, as participant keys are not yet available for %s.",
                 uri.c_str());
            // Only noted, not returned: the loop goes on, so the log names each device that holds
            // the room back and the list is still freed below.
            ready = false;
        }
        if (!linphone_participant_device_is_in_conference(device)) {
            VLOG(1, "Device did not join yet - ignore");
            // Skips the age check alone; a false already set by the key check stays.
            continue;
        }
        // Without sign: a joining time ahead of the local clock counts as long ago.
        const uint64_t age =
            now - static_cast<uint64_t>(linphone_participant_device_get_time_of_joining(device));
        VLOG(4, "Checking device %d/%d: %s: joined %llu seconds ago", static_cast<int>(number),
             static_cast<int>(count),
             addressToString(linphone_participant_device_get_address(device)).c_str(),
             static_cast<unsigned long long>(age));
        // With a minimum of 5, a device that joined 3 seconds ago fails and one that joined 5
        // seconds ago passes. A minimum of 0 turns the check off, as an unsigned age is never
        // below it.
        if (age < minimumSeconds) {
            VLOG(1, "Not sending in room yet, as participant was just recently added: %s", uri.c_str());
            ready = false;
        }
    }
    bctbx_list_free_with_data(devices,
                              reinterpret_cast<bctbx_list_free_func>(linphone_participant_device_unref));
    return ready;
}

bool LinphoneTransport::checkLimeKeys(const std::string& roomId, int32_t minimumSeconds) const {
    VLOG(1, "Checking Lime keys for room %s", roomId.c_str());
    LinphoneChatRoom* room = findChatRoom(roomId);
    if (room == nullptr) {
        return false;
    }
    // Applies to encrypted rooms only; a room without that capability goes straight on to the
    // device checks.
    if (linphone_chat_room_has_capability(room, LinphoneChatRoomCapabilitiesEncrypted) &&
        !linphone_core_lime_x3dh_enabled(mCore)) {
        VLOG(1, "Not sending in room yet, as end-to-end encryption is off");
        return false;
    }
    // Stays true when the participant list is empty, so such a room counts as ready.
    bool ready = true;
    bctbx_list_t* participants = linphone_chat_room_get_participants(room);
    for (bctbx_list_t* it = participants; it != nullptr; it = bctbx_list_next(it)) {
        auto* participant = static_cast<LinphoneParticipant*>(bctbx_list_get_data(it));
        VLOG(4, "Checking participant %s",
             addressToString(linphone_participant_get_address(participant)).c_str());
        // The call stands left of &&, so the devices of every participant are checked and logged
        // even after one has failed. A negative minimum is raised to 0 first: cast directly, -1
        // would become the largest 64-bit number and nearly every joined device would seem too
        // new.
        ready = areDevicesReady(participant, static_cast<uint64_t>(std::max(minimumSeconds, 0))) && ready;
    }
    bctbx_list_free_with_data(participants,
                              reinterpret_cast<bctbx_list_free_func>(linphone_participant_unref));
    return ready;
}

std::string LinphoneTransport::getRoomFromPush(const std::string& conferenceAddress) {
    VLOG(1, "LinphoneTransport::getRoomFromPush(%s)", conferenceAddress.c_str());
    // Returning here skips stopCore(), which is called only once this check has passed.
    if (!hasCoreFor("getRoomFromPush")) {
        return {};
    }
    LinphoneChatRoom* room = linphone_core_get_new_chat_room_from_conf_addr(mCore, conferenceAddress.c_str());
    VLOG(1, "linphone_core_get_new_chat_room_from_conf_addr returned %p", static_cast<void*>(room));
    // The id is taken before stopCore(); an unknown room gives an empty string, and the core is
    // stopped in that case too.
    std::string roomId = room != nullptr ? getRoomId(room) : std::string();
    stopCore();
    return roomId;
}

TransportBase::PushedMessage LinphoneTransport::getMessageFromPush(const std::string& callId) {
    VLOG(1, "LinphoneTransport::getMessageFromPush(%s)", callId.c_str());
    if (!hasCoreFor("getMessageFromPush")) {
        return {};
    }
    LinphonePushNotificationMessage* message =
        linphone_core_get_new_message_from_callid(mCore, callId.c_str());
    VLOG(1, "linphone_core_get_new_message_from_callid returned %p", static_cast<void*>(message));
    // Returned as constructed when no message is found for the call id.
    PushedMessage result;
    if (message != nullptr) {
        result =
            PushedMessage(textOf(linphone_push_notification_message_get_text_content(message)),
                          linphone_push_notification_message_is_text(message) != FALSE,
                          participantForAddress(linphone_push_notification_message_get_from_addr(message)),
                          addressToString(linphone_push_notification_message_get_peer_addr(message)));
        // Comes after the result is built, since its fields are read from the message.
        linphone_push_notification_message_unref(message);
    }
    stopCore();
    return result;
}

bool LinphoneTransport::checkLimeKeys(RoomPtr room, int32_t minimumSeconds) {
    return checkLimeKeys(room->getRoomId(), minimumSeconds);
}

} // namespace vantorel
