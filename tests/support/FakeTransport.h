/*
 * Stands in for the SIP stack behind the transport interface: apart from a few polled calls, an
 * override turns its name and arguments into one line of text, appends it to a shared list and
 * answers with a value the test chose or with a constant. Tests steer it through the public
 * members, let the code under test call it, then read the list back. Setters leave the getters'
 * answers alone, except for the video size and the active camera. Events go the other way: the
 * fire methods and iterateRooms call the handlers directly, on the caller's thread, so the handler
 * must be set first.
 */
#pragma once

// A SIP transport without a SIP stack: it records every call that the SDK makes on it and
// lets a test fire the SIP stack's events at the callback handlers the core thread set. Like
// the liblinphone transport it is also the transport's public settings side, of type 1.

#include "communication-sdk/AudioDevice.h"
#include "communication-sdk/Call.h"
#include "communication-sdk/CallStatisticsRecord.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/SecureString.h"
#include "communication-sdk/VideoDevice.h"
#include "communication-sdk/VideoSize.h"
#include "handlers/chat/ChatCallbackHandler.h"
#include "handlers/state/ConnectionCallbackHandler.h"
#include "transports/TransportBase.h"
#include "transports/linphone/LinphoneTransportPublic.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <sys/socket.h>

namespace vantorel::test {

// How a recorded call shows its arguments: texts as they are, flags as true or false,
// numbers and enumerations in decimal, objects and handles as "set" or "null", lists by
// their length.
inline std::string describe(const std::string& text) {
    return text;
}
// The characters are copied in full into an ordinary string, so a test can compare the password or
// key that was handed over.
inline std::string describe(const SecureString& text) {
    return std::string(text.begin(), text.end());
}
inline std::string describe(bool flag) {
    return flag ? "true" : "false";
}
// The cast makes small integer types and enumerations print as numbers: a uint8_t of 30 gives
// "30", not a character. A fraction would be cut off, 2.9 giving "2". Flags don't come here,
// because the plain overload for bool wins over a template.
template <class T>
requires std::is_arithmetic_v<T> || std::is_enum_v<T> std::string describe(T number) {
    return std::to_string(static_cast<long long>(number));
}
template <class T> std::string describe(const std::shared_ptr<T>& object) {
    return object ? "set" : "null";
}
// A string literal would land here too and show as "set", since turning an array into a pointer
// ranks above building a std::string. Pass texts to note as std::string.
template <class T> std::string describe(T* pointer) {
    return pointer ? "set" : "null";
}
// Two participants show as "[2]" and an empty list as "[0]"; the elements themselves are not
// described.
template <class T> std::string describe(const std::vector<T>& list) {
    return "[" + std::to_string(list.size()) + "]";
}
// A fixed word, so the record's values can't be checked through the list of calls.
inline std::string describe(const CallStatisticsRecord&) {
    return "record";
}

// The atomic members may be changed while the core thread runs. The plain members have no lock and
// must be left alone while another thread uses the fake. The recorded calls, the administrators
// and the refused downloads are guarded by mutex_.
class FakeTransport : public TransportBase, public LinphoneTransportPublic {
public:
    // ---- How the fake answers ----

    std::atomic<int32_t> transportType = 1;
    // A setup that is told to fail is still recorded.
    std::atomic<bool> setupSucceeds = true;
    // What iterate returns.
    std::atomic<int32_t> nextWaitMs = 5;
    // What waitAfterHandlers returns; below 0, the turn's own wait.
    std::atomic<int32_t> waitAfterHandlersMs = -1;
    // What sleepSockets returns; set before the core thread starts. iterate reads what they
    // hold, as a SIP stack reads its sockets at its turn, unless readsSockets is off.
    std::vector<int> sockets;
    // When off, unread data stays in the sockets, so they remain readable and a wait on them
    // returns at once.
    std::atomic<bool> readsSockets = true;
    // What getUuid returns; set before the core thread starts.
    std::string uuid;
    // What the chat room questions answer, for every room.
    std::atomic<bool> roomJoined = false;
    // What isOnlyAdmin answers: the user alone administers the chat room.
    std::atomic<bool> onlyAdmin = false;
    // What syncRoom answers: whether it added members to the chat room.
    std::atomic<bool> syncAddsMembers = false;
    // What isRoomSyncOngoing answers, for every room. syncRoom does not change it.
    std::atomic<bool> roomSyncing = false;
    // What checkLimeKeys answers, whatever room and minimum number of seconds it is asked about.
    std::atomic<bool> limeKeysReady = false;
    // What downloadAttachment answers, except for the transport attachment ids refused by name.
    std::atomic<bool> downloadsStart = false;
    // Compared with the last argument of downloadAttachment. It makes a difference only while
    // downloadsStart is true, and a refused id stays refused for the life of the fake.
    void refuseDownloadOf(const std::string& transportAttachmentId) {
        std::lock_guard lock(mutex_);
        refusedDownloads_.insert(transportAttachmentId);
    }
    // What the call operations answer.
    std::atomic<bool> invitesSucceed = false;
    // Stays as the test set it: enterConference and leaveConference are recorded but do not change
    // it.
    std::atomic<bool> inConference = false;
    // One answer for every call and participant; addCallToConference does not change it.
    std::atomic<bool> participantsInConference = false;
    std::atomic<bool> participantsWithVideo = false;
    std::atomic<bool> dtmfTaken = false;
    // What terminateCall does besides noting the call: liblinphone reports the end of a call
    // from inside its terminate. Set only while no other thread uses the fake.
    std::function<void(const CallPtr&, const ParticipantPtr&)> whileTerminating;
    // What getCallStatistics measures for every leg; unset, the record stays as it was, as
    // for a leg without a SIP call. Set only while no other thread uses the fake.
    std::optional<CallStatisticsRecord> measurement;
    // What the device questions answer. Set only while no other thread uses the fake.
    std::vector<std::shared_ptr<AudioDevice>> audioDevices;
    // What getActiveAudioDevices hands out, together with recordingDevice. setActiveAudioDevices
    // does not update either of them.
    std::shared_ptr<AudioDevice> playbackDevice;
    std::shared_ptr<AudioDevice> recordingDevice;
    std::vector<std::shared_ptr<VideoDevice>> videoDevices;
    // Not updated by setActiveVideoDevice, so a test that expects the new device back must set it
    // here.
    std::shared_ptr<VideoDevice> activeVideoDevice;
    // Only what getVideoSizes lists. Whether setVideoSize takes a size depends on
    // acceptedVideoSizes alone, so a listed size can still be refused.
    std::vector<std::shared_ptr<VideoSize>> videoSizes;
    // The names of the sizes setVideoSize takes; the last one taken is the size.
    std::vector<std::string> acceptedVideoSizes;
    // Null until a test sets it or setVideoSize takes a size; a refused size leaves it as it was.
    std::shared_ptr<VideoSize> videoSize;
    // 0 or 1.
    std::atomic<int32_t> activeCamera = 0;

    // ---- What happened ----

    // iterate is only counted: the core thread calls it in its loop.
    std::atomic<int> iterations = 0;
    // Counted besides the "startup()" entry in the list, so it can be polled from another thread
    // without copying the list.
    std::atomic<int> startups = 0;
    std::atomic<int> shutdowns = 0;

    // Every other call in order, as "name(argument, ...)".
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        // Returns a copy made under the lock, so the caller can walk it while other threads go on
        // recording.
        return calls_;
    }
    // The calls of one operation.
    std::vector<std::string> callsOf(std::string_view name) const {
        // The bracket makes the whole name match: "setup" finds "setup()" but not
        // "setupPausedAudioPath(...)".
        const std::string prefix = std::string(name) + "(";
        std::vector<std::string> found;
        // Works on the copy that calls() returns, so mutex_ is no longer held during the search.
        for (const std::string& call : calls()) {
            if (call.starts_with(prefix)) {
                found.push_back(call);
            }
        }
        return found;
    }

    // ---- The references that the engine and the core thread set ----

    std::string transportId() const { return mTransportId; }
    std::string storageDirectory() const { return mStorageDirectory; }
    std::string tempDirectory() const { return mTempDirectory; }
    // The caller gets a share in the handler and keeps it alive while holding the result. These
    // getters read the inherited members without taking mutex_.
    std::shared_ptr<CallCallbackHandler> callCallbackHandler() const { return mCallCallbackHandler; }
    std::shared_ptr<ChatCallbackHandler> chatCallbackHandler() const { return mChatCallbackHandler; }
    std::shared_ptr<ConnectionCallbackHandler> connectionCallbackHandler() const {
        return mConnectionCallbackHandler;
    }
    std::shared_ptr<ProvisioningHandler> provisioningHandler() const { return mProvisioningHandler; }
    std::shared_ptr<PhonebookHandler> phonebookHandler() const { return mPhonebookHandler; }
    std::shared_ptr<KeysAndCertificatesHandler> keysAndCertificatesHandler() const {
        return mKeysAndCertificatesHandler;
    }
    std::shared_ptr<ServiceLocator> serviceLocator() const { return mServiceLocator; }

    // ---- The SIP stack's events ----

    void fireRegistrationOk() { mConnectionCallbackHandler->setOnline(); }
    void fireRegistrationFailed() { mConnectionCallbackHandler->setOffline(); }
    // Reports a refusal by the server through its own handler method, apart from the plain loss of
    // connection that fireRegistrationFailed reports as offline.
    void fireRegistrationRefused() { mConnectionCallbackHandler->setRegistrationFailed(); }
    void fireAuthenticationRequested(LinphoneAuthInfo* authInfo) {
        mConnectionCallbackHandler->onAuthenticationRequested(authInfo);
    }

    // ---- The transport ----

    int32_t getTransportType() override { return transportType; }

    // The comma runs note first and then yields the answer; the other overrides that return a
    // value on one line work the same way.
    bool setup() override { return note("setup"), setupSucceeds.load(); }
    void connect(const std::string& sipAddress, const SecureString& password,
                 const std::string& displayName) override {
        note("connect", sipAddress, password, displayName);
    }
    void networkChanged(bool reachable, bool previouslyReachable) override {
        note("networkChanged", reachable, previouslyReachable);
    }
    void applySettings() override { note("applySettings"); }
    int32_t iterate() override {
        ++iterations;
        for (const int socket : readsSockets ? sockets : std::vector<int>()) {
            char data[64];
            // Reads and drops data until nothing is left: 150 bytes waiting on a stream socket
            // take reads of 64, 64 and 22, and the next one returns -1. MSG_DONTWAIT keeps that
            // last read from blocking the core thread, and the closed end of a connection (0) ends
            // the loop too.
            while (recv(socket, data, sizeof data, MSG_DONTWAIT) > 0) {
            }
        }
        return nextWaitMs;
    }
    std::vector<int> sleepSockets() override { return sockets; }
    int32_t waitAfterHandlers(int32_t turnWaitMs) override {
        // Read once, so that the test and the result use the same value even if another thread
        // changes it in between. With a turn's wait of 5, a setting of -1 gives 5 and a setting of
        // 0 gives 0.
        const int32_t wait = waitAfterHandlersMs;
        return wait < 0 ? turnWaitMs : wait;
    }
    void startup() override {
        note("startup");
        ++startups;
        // The base class still does its own part, after the call has been recorded and counted;
        // shutdown follows the same order.
        TransportBase::startup();
    }
    void shutdown() override {
        note("shutdown");
        ++shutdowns;
        TransportBase::shutdown();
    }
    void pauseLinphone() override { note("pauseLinphone"); }
    void resumeLinphone() override { note("resumeLinphone"); }
    void setBackgroundMode(bool background) override { note("setBackgroundMode", background); }
    void startCore() override { note("startCore"); }
    void stopCore() override { note("stopCore"); }
    std::string getUuid() override { return note("getUuid"), uuid; }

    bool invite(CallPtr call, ParticipantPtr participant, bool video) override {
        return note("invite", call, participant, video), invitesSucceed.load();
    }
    bool inviteConference(CallPtr call, std::vector<ParticipantPtr> participants) override {
        return note("inviteConference", call, participants), invitesSucceed.load();
    }
    void acceptCall(CallPtr call, ParticipantPtr participant, bool video) override {
        note("acceptCall", call, participant, video);
    }
    // The reason is recorded as its number, not its name.
    void declineCall(CallPtr call, ParticipantPtr participant, _CallRejectReason reason) override {
        note("declineCall", call, participant, reason);
    }
    void terminateCall(CallPtr call, ParticipantPtr participant) override {
        note("terminateCall", call, participant);
        // The call is already recorded and mutex_ is free again by now, so the function may call
        // back into the fake, even into calls() or terminateCall.
        if (whileTerminating) {
            whileTerminating(call, participant);
        }
    }
    void pauseCall(CallPtr call, ParticipantPtr participant) override {
        note("pauseCall", call, participant);
    }
    void resumeCall(CallPtr call, ParticipantPtr participant) override {
        note("resumeCall", call, participant);
    }
    // Always false, and getNumberOfCalls always 0, however many invites were answered with
    // success.
    bool hasCalls() override { return note("hasCalls"), false; }
    int32_t getNumberOfCalls() override { return note("getNumberOfCalls"), 0; }
    void addCallToConference(CallPtr call, ParticipantPtr participant) override {
        note("addCallToConference", call, participant);
    }
    // 0 is liblinphone's status for success.
    LinphoneStatus enterConference() override { return note("enterConference"), 0; }
    LinphoneStatus leaveConference() override { return note("leaveConference"), 0; }
    bool isInConference() override { return note("isInConference"), inConference.load(); }
    bool isParticipantInConference(CallPtr call, ParticipantPtr participant) override {
        return note("isParticipantInConference", call, participant), participantsInConference.load();
    }
    bool isParticipantWithVideo(CallPtr call, ParticipantPtr participant) override {
        return note("isParticipantWithVideo", call, participant), participantsWithVideo.load();
    }
    void getCallStatistics(CallPtr call, ParticipantPtr participant, CallStatisticsRecord& record) override {
        note("getCallStatistics", call, participant, record);
        // Without a measurement the record is left untouched.
        if (measurement) {
            // The score is the call handler's own.
            const float score = record.qualityScore;
            // The assignment replaces the whole record, so the score is saved before and put back
            // after: a record with score 4 keeps 4 whatever score the measurement carries.
            record = *measurement;
            record.qualityScore = score;
        }
    }
    void setMicrophoneMuted(bool muted) override { note("setMicrophoneMuted", muted); }
    // Stays false even after setMicrophoneMuted(true); check the recorded call instead.
    bool isMicrophoneMuted() override { return note("isMicrophoneMuted"), false; }
    // Takes a number, so it is recorded as "setSpeakerMuted(1)", where the microphone's call shows
    // "true".
    void setSpeakerMuted(int32_t muted) override { note("setSpeakerMuted", muted); }
    bool isSpeakerMuted() override { return note("isSpeakerMuted"), false; }
    void setPushNotificationParameters(const std::string& pushToken, const std::string& applicationId,
                                       const std::string& version, const std::string& environment,
                                       const std::string& pushType, uint8_t timeout) override {
        note("setPushNotificationParameters", pushToken, applicationId, version, environment, pushType,
             timeout);
        // Also passed on to the base class, so the parameters take the real path there as well as
        // being recorded.
        TransportBase::setPushNotificationParameters(pushToken, applicationId, version, environment, pushType,
                                                     timeout);
    }
    void playLocal(const std::string& filePath) override { note("playLocal", filePath); }
    void setupPausedAudioPath(const std::string& filePath) override {
        note("setupPausedAudioPath", filePath);
    }
    void setupIncomingCallAudioPath(const std::string& filePath) override {
        note("setupIncomingCallAudioPath", filePath);
    }
    int32_t getAudioCodec(CallPtr call, ParticipantPtr participant) override {
        return note("getAudioCodec", call, participant), 0;
    }
    void configureAudio() override { note("configureAudio"); }
    void configureVideo() override { note("configureVideo"); }

    std::vector<std::shared_ptr<VideoDevice>> getVideoDeviceList() override {
        return note("getVideoDeviceList"), videoDevices;
    }
    std::shared_ptr<VideoDevice> getActiveVideoDevice() override {
        return note("getActiveVideoDevice"), activeVideoDevice;
    }
    std::vector<std::shared_ptr<VideoSize>> getVideoSizes() override {
        return note("getVideoSizes"), videoSizes;
    }
    bool setVideoSize(std::shared_ptr<VideoSize> size) override {
        // A null size is recorded as "setVideoSize(null)", any other by its name rather than as
        // "set".
        note("setVideoSize", size ? size->name : std::string("null"));
        // Sizes are matched by name, not by object. The check for null comes first, because the
        // search reads the name; a null size is refused.
        const bool taken = size && std::find(acceptedVideoSizes.begin(), acceptedVideoSizes.end(), size->name) !=
                                       acceptedVideoSizes.end();
        if (taken) {
            videoSize = size;
        }
        return taken;
    }
    std::shared_ptr<VideoSize> getVideoSize() override { return note("getVideoSize"), videoSize; }
    void setActiveVideoDevice(std::shared_ptr<VideoDevice> device) override {
        note("setActiveVideoDevice", device);
    }
    void reloadVideoDevices() override { note("reloadVideoDevices"); }
    std::vector<std::shared_ptr<AudioDevice>> getAudioDeviceList() override {
        return note("getAudioDeviceList"), audioDevices;
    }
    void getActiveAudioDevices(std::shared_ptr<AudioDevice>& playback,
                               std::shared_ptr<AudioDevice>& recording) override {
        // Recorded before the two references are overwritten, so the entry shows what the caller
        // passed in.
        note("getActiveAudioDevices", playback, recording);
        playback = playbackDevice;
        recording = recordingDevice;
    }
    void setActiveAudioDevices(std::shared_ptr<AudioDevice> playback,
                               std::shared_ptr<AudioDevice> recording) override {
        note("setActiveAudioDevices", playback, recording);
    }
    void reloadAudioDevices() override { note("reloadAudioDevices"); }
    bool sendDtmfTones(CallPtr call, ParticipantPtr participant, const std::string& tones) override {
        return note("sendDtmfTones", call, participant, tones), dtmfTaken.load();
    }
    void setNetworkSimulatorParams(std::shared_ptr<NetworkSimulatorParams> parameters) override {
        note("setNetworkSimulatorParams", parameters);
    }
    void setRecordFilePath(const std::string& filePath) override { note("setRecordFilePath", filePath); }
    void startVideoViews(void* videoWindow, void* previewWindow) override {
        note("startVideoViews", videoWindow, previewWindow);
    }
    void setActiveVideoCamera(int32_t camera) override {
        note("setActiveVideoCamera", camera);
        // Any number other than 0 reads back as true from getActiveVideoCamera.
        activeCamera = camera;
    }
    bool getActiveVideoCamera() override { return note("getActiveVideoCamera"), activeCamera != 0; }
    void setVideoOrientation(int32_t degrees) override { note("setVideoOrientation", degrees); }
    int32_t getVideoOrientation() override { return note("getVideoOrientation"), 0; }
    void setLocalVideoStreamEnabled(CallPtr call, ParticipantPtr participant, bool enabled) override {
        note("setLocalVideoStreamEnabled", call, participant, enabled);
    }
    bool getLocalVideoStreamEnabled(CallPtr call, ParticipantPtr participant) override {
        return note("getLocalVideoStreamEnabled", call, participant), false;
    }
    void enableVibrationOnIncomingCall(bool enable) override {
        note("enableVibrationOnIncomingCall", enable);
    }
    void enableNativeRinging(bool enable) override { note("enableNativeRinging", enable); }

    // The chat rooms the SIP stack holds: each reported to `roomsHandler` when the rooms are
    // iterated, as the stack reports the rooms it finds.
    struct ChatRoom {
        std::string serverRoomId;
        std::string subject;
    };
    // Filled by the test; createChatRoom, leaveRoom and deleteRoom do not change it.
    std::vector<ChatRoom> chatRooms;
    // Not owned, and separate from the chat handler that the core thread sets. It must point to a
    // living handler before iterateRooms runs with rooms in the list; with no rooms it is not
    // used.
    ChatCallbackHandler* roomsHandler = nullptr;
    void iterateRooms() override {
        note("iterateRooms");
        // The handler is called from inside this loop, in list order, so it must not add or remove
        // entries of chatRooms.
        for (const auto& chatRoom : chatRooms) {
            roomsHandler->onRoomFound(chatRoom.serverRoomId, chatRoom.subject, {}, {}, false);
        }
    }
    void createChatRoom(RoomPtr room) override { note("createChatRoom", room); }
    void sendMessageInRoom(RoomPtr room, std::shared_ptr<Message> message) override {
        note("sendMessageInRoom", room, message);
    }
    void leaveRoom(RoomPtr room) override { note("leaveRoom", room); }
    bool deleteRoom(RoomPtr room) override { return note("deleteRoom", room), false; }
    void markRoomAsRead(RoomPtr room) override { note("markRoomAsRead", room); }
    void setRoomSubject(RoomPtr room, const std::string& subject) override {
        note("setRoomSubject", room, subject);
    }
    bool isRoomJoined(RoomPtr room) override { return note("isRoomJoined", room), roomJoined.load(); }
    bool isRoomSyncOngoing(RoomPtr room) override { return note("isRoomSyncOngoing", room), roomSyncing.load(); }
    bool checkLimeKeys(RoomPtr room, int32_t minimumSeconds) override {
        return note("checkLimeKeys", room, minimumSeconds), limeKeysReady.load();
    }
    bool downloadAttachment(const std::string& messageId, const std::string& roomId,
                            const std::string& globalId, const std::string& attachmentId) override {
        note("downloadAttachment", messageId, roomId, globalId, attachmentId);
        // Taken only after note has returned: note locks the same mutex, which can't be locked
        // twice by one thread.
        std::lock_guard lock(mutex_);
        // With downloadsStart true and "a1" refused, "a1" gives false and "a2" gives true. With it
        // false, every download is refused.
        return downloadsStart && refusedDownloads_.count(attachmentId) == 0;
    }
    std::string getTransportCallId(CallPtr call, ParticipantPtr participant) override {
        // A SIP Call-ID of its own for each leg, as the SIP stack gives one to every call it places.
        note("getTransportCallId", call, participant);
        // A leg with transport id "7" gives "sip-7", the same on each call while that id stays.
        // Without a call or a participant the result is empty.
        return call && participant ? "sip-" + call->getTransportId(participant) : std::string();
    }
    void addUserInExistingRoom(RoomPtr room, ParticipantPtr participant, bool admin) override {
        note("addUserInExistingRoom", room, participant, admin);
    }
    void removeUserFromExistingRoom(RoomPtr room, ParticipantPtr participant) override {
        note("removeUserFromExistingRoom", room, participant);
    }
    // Recorded only. To make isUserAdmin answer differently, a test calls setChatRoomAdmin.
    void setUserAdmin(RoomPtr room, ParticipantPtr participant, bool admin) override {
        note("setUserAdmin", room, participant, admin);
    }
    bool isUserAdmin(RoomPtr room, ParticipantPtr participant) override {
        note("isUserAdmin", room, participant);
        std::lock_guard lock(mutex_);
        // The room plays no part: a user is administrator in all rooms or in none. A null
        // participant is not one.
        return participant && chatRoomAdmins_.count(participant->getId()) != 0;
    }
    // Whom the chat rooms count as administrators (by user id).
    void setChatRoomAdmin(const std::string& userId, bool admin) {
        // The lock lets a test change administrators while the core thread asks. Adding a user
        // twice or removing an unknown one has no effect.
        std::lock_guard lock(mutex_);
        if (admin) {
            chatRoomAdmins_.insert(userId);
        } else {
            chatRoomAdmins_.erase(userId);
        }
    }
    // Answers from its own flag and does not look at the users set by setChatRoomAdmin.
    bool isOnlyAdmin(RoomPtr room) override { return note("isOnlyAdmin", room), onlyAdmin.load(); }
    bool syncRoom(RoomPtr room, int32_t direction) override {
        return note("syncRoom", room, direction), syncAddsMembers.load();
    }
    void sendParticipantInfo(RoomPtr room, std::shared_ptr<Message> participantInfo,
                             ParticipantPtr self) override {
        note("sendParticipantInfo", room, participantInfo, self);
    }
    void compose(RoomPtr room) override { note("compose", room); }
    std::string getRoomFromPush(const std::string& conferenceAddress) override {
        return note("getRoomFromPush", conferenceAddress), std::string();
    }
    // Always a default-constructed message, whatever the call id; getRoomFromPush likewise always
    // gives an empty string.
    PushedMessage getMessageFromPush(const std::string& callId) override {
        return note("getMessageFromPush", callId), PushedMessage();
    }

    void setClientCertificate(LinphoneAuthInfo* authInfo, const std::string& certificatePem,
                              const SecureString& privateKey) override {
        note("setClientCertificate", authInfo, certificatePem, privateKey);
    }
    void setStaticPicture(const std::string& filePath) override { note("setStaticPicture", filePath); }
    bool isBusy() override { return note("isBusy"), false; }

private:
    // Builds the entry from the arguments in order, choosing a describe overload for each: a call,
    // a null participant and true give "invite(set, null, true)". An overload for a further type
    // must stand above this class, unless the type itself lives in this namespace.
    template <class... Args> void note(const char* name, const Args&... args) {
        std::string arguments;
        ((arguments += (arguments.empty() ? "" : ", ") + describe(args)), ...);
        std::string call = std::string(name) + "(" + arguments + ")";
        // Locked only for the append, once the text is complete, so threads wait briefly and the
        // list holds whole entries in the order they were added.
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }

    // Guards the three containers below; mutable so that the const calls() can lock it.
    mutable std::mutex mutex_;
    std::set<std::string> chatRoomAdmins_;
    std::vector<std::string> calls_;
    std::set<std::string> refusedDownloads_;
};

} // namespace vantorel::test
