#pragma once

#include "communication-sdk/SecureString.h"
#include "communication-sdk/TransportPublicBase.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

typedef struct _LinphoneAuthInfo LinphoneAuthInfo;
// liblinphone's result of an operation: 0 on success, -1 on failure
typedef int LinphoneStatus;

namespace vantorel {

class AudioDevice;
class Call;
class CallCallbackHandler;
class CallStatisticsRecord;
class ChatCallbackHandler;
class ConnectionCallbackHandler;
class KeysAndCertificatesHandler;
class Message;
class NetworkSimulatorParams;
class Participant;
class PhonebookHandler;
class ProvisioningHandler;
class Room;
class ServiceLocator;
class VideoDevice;
class VideoSize;

enum _CallRejectReason : int32_t;

// The SDK's only way to the SIP stack; the liblinphone transport implements it. The engine
// creates the transport and sets its references; the core thread sets the three callback
// handlers, calls startup, sets the transport up, connects the account, iterates it while
// the SIP stack runs and calls shutdown when it stops. The call and chat handlers drive
// calls, chat rooms and devices through it, and it reports what the SIP stack tells it to
// the three callback handlers.
//
// Every virtual operation runs on the core thread; the setters run while the engine is
// constructed, or on the core thread before startup. The order of the operations is part of
// the contract.
class TransportBase : public virtual TransportPublicBase {
public:
    // A call is named by the SDK's call and one of its participants; together they pick
    // one SIP call.
    using CallPtr = std::shared_ptr<Call>;
    using ParticipantPtr = std::shared_ptr<Participant>;
    using RoomPtr = std::shared_ptr<Room>;
    // What a push notification names: message text, whether it is a text message, the
    // sender (may be empty) and the peer address.
    using PushedMessage = std::tuple<std::string, bool, ParticipantPtr, std::string>;

    TransportBase();
    ~TransportBase() override;

    // ---- Core lifecycle ----

    // Creates and starts the SIP core; false when that failed.
    virtual bool setup() = 0;
    virtual void connect(const std::string& sipAddress, const SecureString& password,
                         const std::string& displayName) = 0;
    virtual void networkChanged(bool reachable, bool previouslyReachable) = 0;
    // Applies the tunnel and ICE settings of the public side.
    virtual void applySettings() = 0;
    // One turn of the SIP stack; returns how many milliseconds to wait before the next turn
    // (0: nothing to drive, wait for the next request).
    virtual int32_t iterate() = 0;
    // Called after the handlers' periodic work that follows a turn, with the wait the turn
    // asked for: that work may have handed the stack something to drive (a message sent, a
    // file to upload), which a wait chosen for a core with nothing to do would hold back.
    // Returns the wait to keep; here, the turn's own.
    virtual int32_t waitAfterHandlers(int32_t turnWaitMs);
    // While the stack has nothing under way that its timers drive at a quick pace (it is
    // registered, no call, no message on its way): the sockets whose incoming data the next
    // turn reads, so that the thread may sleep long between turns and still read that data
    // at once. Empty while it must be driven at the pace iterate names; always empty here.
    virtual std::vector<int> sleepSockets();
    // Called once when the core thread begins, before any request is handled; does nothing
    // here.
    virtual void startup();
    // Called once when the core thread ends: releases the call, chat and connection
    // callback handlers and the provisioning and phone book handlers. The keys handler and
    // the service locator stay.
    virtual void shutdown();
    virtual void pauseLinphone() = 0;
    virtual void resumeLinphone() = 0;
    virtual void setBackgroundMode(bool background) = 0;
    // Start and stop the SIP core (idle mode): starting a running core or stopping a
    // stopped one does nothing.
    virtual void startCore() = 0;
    virtual void stopCore() = 0;
    virtual std::string getUuid() = 0;

    // ---- Calls ----

    virtual bool invite(CallPtr call, ParticipantPtr participant, bool video) = 0;
    virtual bool inviteConference(CallPtr call, std::vector<ParticipantPtr> participants) = 0;
    virtual void acceptCall(CallPtr call, ParticipantPtr participant, bool video) = 0;
    virtual void declineCall(CallPtr call, ParticipantPtr participant, _CallRejectReason reason) = 0;
    virtual void terminateCall(CallPtr call, ParticipantPtr participant) = 0;
    virtual void pauseCall(CallPtr call, ParticipantPtr participant) = 0;
    virtual void resumeCall(CallPtr call, ParticipantPtr participant) = 0;
    virtual bool hasCalls() = 0;
    virtual int32_t getNumberOfCalls() = 0;
    virtual void addCallToConference(CallPtr call, ParticipantPtr participant) = 0;
    virtual LinphoneStatus enterConference() = 0;
    virtual LinphoneStatus leaveConference() = 0;
    virtual bool isInConference() = 0;
    virtual bool isParticipantInConference(CallPtr call, ParticipantPtr participant) = 0;
    virtual bool isParticipantWithVideo(CallPtr call, ParticipantPtr participant) = 0;
    virtual void getCallStatistics(CallPtr call, ParticipantPtr participant,
                                   CallStatisticsRecord& record) = 0;
    virtual void setMicrophoneMuted(bool muted) = 0;
    virtual bool isMicrophoneMuted() = 0;
    // muted: 1 mutes the speaker
    virtual void setSpeakerMuted(int32_t muted) = 0;
    virtual bool isSpeakerMuted() = 0;
    // The push parameters of the contact address; ignored here.
    virtual void setPushNotificationParameters(const std::string& pushToken, const std::string& applicationId,
                                               const std::string& version, const std::string& environment,
                                               const std::string& pushType, uint8_t timeout);
    virtual void playLocal(const std::string& filePath) = 0;
    virtual void setupPausedAudioPath(const std::string& filePath) = 0;
    virtual void setupIncomingCallAudioPath(const std::string& filePath) = 0;
    virtual int32_t getAudioCodec(CallPtr call, ParticipantPtr participant) = 0;
    virtual void configureAudio() = 0;
    virtual void configureVideo() = 0;

    // ---- Devices ----

    virtual std::vector<std::shared_ptr<VideoDevice>> getVideoDeviceList() = 0;
    // Empty when there is none.
    virtual std::shared_ptr<VideoDevice> getActiveVideoDevice() = 0;
    virtual std::vector<std::shared_ptr<VideoSize>> getVideoSizes() = 0;
    // True when the size is now the preferred one.
    virtual bool setVideoSize(std::shared_ptr<VideoSize> size) = 0;
    // Empty when there is none.
    virtual std::shared_ptr<VideoSize> getVideoSize() = 0;
    virtual void setActiveVideoDevice(std::shared_ptr<VideoDevice> device) = 0;
    virtual void reloadVideoDevices() = 0;
    virtual std::vector<std::shared_ptr<AudioDevice>> getAudioDeviceList() = 0;
    virtual void getActiveAudioDevices(std::shared_ptr<AudioDevice>& playback,
                                       std::shared_ptr<AudioDevice>& recording) = 0;
    virtual void setActiveAudioDevices(std::shared_ptr<AudioDevice> playback,
                                       std::shared_ptr<AudioDevice> recording) = 0;
    virtual void reloadAudioDevices() = 0;
    virtual bool sendDtmfTones(CallPtr call, ParticipantPtr participant, const std::string& tones) = 0;
    virtual void setNetworkSimulatorParams(std::shared_ptr<NetworkSimulatorParams> parameters) = 0;
    virtual void setRecordFilePath(const std::string& filePath) = 0;
    // Native window handles; null for none.
    virtual void startVideoViews(void* videoWindow, void* previewWindow) = 0;
    virtual void setActiveVideoCamera(int32_t camera) = 0;
    virtual bool getActiveVideoCamera() = 0;
    virtual void setVideoOrientation(int32_t degrees) = 0;
    virtual int32_t getVideoOrientation() = 0;
    virtual void setLocalVideoStreamEnabled(CallPtr call, ParticipantPtr participant, bool enabled) = 0;
    virtual bool getLocalVideoStreamEnabled(CallPtr call, ParticipantPtr participant) = 0;
    virtual void enableVibrationOnIncomingCall(bool enable) = 0;
    virtual void enableNativeRinging(bool enable) = 0;

    // ---- Chat rooms and messages ----

    // Reports every chat room to the chat handler.
    virtual void iterateRooms() = 0;
    virtual void createChatRoom(RoomPtr room) = 0;
    virtual void sendMessageInRoom(RoomPtr room, std::shared_ptr<Message> message) = 0;
    virtual void leaveRoom(RoomPtr room) = 0;
    virtual bool deleteRoom(RoomPtr room) = 0;
    virtual void markRoomAsRead(RoomPtr room) = 0;
    virtual void setRoomSubject(RoomPtr room, const std::string& subject) = 0;
    virtual bool isRoomJoined(RoomPtr room) = 0;
    virtual bool isRoomSyncOngoing(RoomPtr room) = 0;
    // True when every other member's devices can decrypt a message sent now; minimumSeconds:
    // how long each device must have been in the room.
    virtual bool checkLimeKeys(RoomPtr room, int32_t minimumSeconds) = 0;
    virtual bool downloadAttachment(const std::string& messageId, const std::string& roomId,
                                    const std::string& globalId, const std::string& attachmentId) = 0;
    virtual std::string getTransportCallId(CallPtr call, ParticipantPtr participant) = 0;
    virtual void addUserInExistingRoom(RoomPtr room, ParticipantPtr participant, bool admin) = 0;
    virtual void removeUserFromExistingRoom(RoomPtr room, ParticipantPtr participant) = 0;
    virtual void setUserAdmin(RoomPtr room, ParticipantPtr participant, bool admin) = 0;
    virtual bool isUserAdmin(RoomPtr room, ParticipantPtr participant) = 0;
    virtual bool isOnlyAdmin(RoomPtr room) = 0;
    // direction: not 0 brings the database in step with the chat room, 0 the other way
    virtual bool syncRoom(RoomPtr room, int32_t direction) = 0;
    virtual void sendParticipantInfo(RoomPtr room, std::shared_ptr<Message> participantInfo,
                                     ParticipantPtr self) = 0;
    virtual void compose(RoomPtr room) = 0;
    // The room id bound to the chat room of the conference address; empty when none.
    virtual std::string getRoomFromPush(const std::string& conferenceAddress) = 0;
    virtual PushedMessage getMessageFromPush(const std::string& callId) = 0;

    // ---- Account and media settings ----

    virtual void setClientCertificate(LinphoneAuthInfo* authInfo, const std::string& certificatePem,
                                      const SecureString& privateKey) = 0;
    virtual void setStaticPicture(const std::string& filePath) = 0;
    virtual bool isBusy() = 0;

    // ---- References ----

    // The SIP address of the account last asked to connect.
    void setTransportId(const std::string& transportId);
    void setStorageDirectory(const std::string& directory);
    void setTempDirectory(const std::string& directory);
    void setCallCallbackHandler(std::shared_ptr<CallCallbackHandler> handler);
    void setChatCallbackHandler(std::shared_ptr<ChatCallbackHandler> handler);
    void setConnectionCallbackHandler(std::shared_ptr<ConnectionCallbackHandler> handler);
    void setProvisioningHandler(std::shared_ptr<ProvisioningHandler> handler);
    void setPhonebookHandler(std::shared_ptr<PhonebookHandler> handler);
    void setKeysAndCertificatesHandler(std::shared_ptr<KeysAndCertificatesHandler> handler);
    void setServiceLocator(std::shared_ptr<ServiceLocator> locator);

    // ---- Self-destruct ----

    // Set when the account is to be wiped: the shutdown then deletes what the SIP stack
    // stored for the account. Set on the caller's thread, read on the core thread.
    void setSelfDestruct(bool selfDestruct);
    bool isSelfDestructSet() const;

protected:
    std::string mTransportId;
    // certificates and the DTLS certificate file are looked for here
    std::string mStorageDirectory;
    std::string mTempDirectory;
    std::shared_ptr<CallCallbackHandler> mCallCallbackHandler;
    std::shared_ptr<ChatCallbackHandler> mChatCallbackHandler;
    std::shared_ptr<ConnectionCallbackHandler> mConnectionCallbackHandler;
    // source of the TLS client certificate and key and of the CA file
    std::shared_ptr<ProvisioningHandler> mProvisioningHandler;
    std::shared_ptr<PhonebookHandler> mPhonebookHandler;
    // source of the key of the SIP stack's databases
    std::shared_ptr<KeysAndCertificatesHandler> mKeysAndCertificatesHandler;
    // where the system-state handler is found
    std::shared_ptr<ServiceLocator> mServiceLocator;

private:
    std::atomic<bool> mSelfDestruct = false;
};

} // namespace vantorel
