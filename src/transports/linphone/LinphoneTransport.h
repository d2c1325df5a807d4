#pragma once

#include "communication-sdk/AudioDevice.h"
#include "communication-sdk/AudioDeviceType.h"
#include "communication-sdk/CallEndedReason.h"
#include "communication-sdk/CoreType.h"
#include "communication-sdk/SecureString.h"
#include "misc/SteadyClock.h"
#include "transports/TransportBase.h"
#include "transports/linphone/ChatWireFormat.h"
#include "transports/linphone/LinphoneTransportPublic.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <linphone/core.h>
#include <set>
#include <string>
#include <vector>

typedef struct belle_sip_object_pool belle_sip_object_pool_t;

namespace vantorel {

class Attachment;

// The SDK's transport over liblinphone: one liblinphone core, created and configured by
// setup, driven by the core thread's iterate, and reporting the core's events to the
// callback handlers. Every operation runs on the core thread; calls that create, start,
// stop, iterate or release the core, create accounts or parse addresses hold the
// liblinphone lock.
//
// Operations that need the core check it first and do nothing (or return an empty result)
// without one.
class LinphoneTransport : public TransportBase, public LinphoneTransportPublic {
public:
    // clock: read by iterate for its timing watchdog and wait.
    LinphoneTransport(CoreType coreType, std::string configPath, std::string factoryConfigPath,
                      void* systemContext, SteadyClockSource clock = steadyNow);
    ~LinphoneTransport() override;
    LinphoneTransport(const LinphoneTransport&) = delete;
    LinphoneTransport& operator=(const LinphoneTransport&) = delete;

    // Adds the folder of belr's grammars; once, while the engine is built.
    static void setupGrammarDirectory(const std::string& directory);
    // Names the SIP configuration that the main and extension cores share; before start.
    void setAppGroupId(const std::string& groupId) { mAppGroupId = groupId; }
    // The contact-address parameters that carry a device's push token.
    static std::string pushParameters(const std::string& pushToken, const std::string& applicationId,
                                      const std::string& version, const std::string& environment,
                                      const std::string& pushType, uint8_t timeout);
    // liblinphone's tunnel mode for the settings: the user's override, else the server's mode.
    static LinphoneTunnelMode effectiveTunnelMode(const TunnelSettings& settings);
    static bool tunnelCarriesSip(const TunnelSettings& settings);
    // Why a call ended, from liblinphone's reason and call-log status numbers, the call's
    // direction and the remote participant's type.
    static CallEndedReason callEndedReason(int32_t reason, int32_t logStatus, bool incoming,
                                           int32_t participantType);
    static AudioDeviceType toAudioDeviceType(int32_t linphoneType);
    // Whether a liblinphone chat room is one of the rooms this transport keeps: a conference
    // room, encrypted, not one-to-one.
    static bool isValidChatRoom(LinphoneChatRoom* room);
    // The device name without a trailing part in parentheses or in braces after two dashes.
    static std::string audioDeviceDisplayName(const std::string& deviceName);
    // Empty for no device.
    static std::shared_ptr<AudioDevice> toAudioDevice(const LinphoneAudioDevice* device);

    int32_t getTransportType() override;

    // ---- Core lifecycle ----
    bool setup() override;
    void connect(const std::string& sipAddress, const SecureString& password,
                 const std::string& displayName) override;
    void networkChanged(bool reachable, bool previouslyReachable) override;
    void applySettings() override;
    int32_t iterate() override;
    std::vector<int> sleepSockets() override;
    int32_t waitAfterHandlers(int32_t turnWaitMs) override;
    void startup() override;
    void shutdown() override;
    void pauseLinphone() override;
    void resumeLinphone() override;
    void setBackgroundMode(bool background) override;
    void startCore() override;
    void stopCore() override;
    std::string getUuid() override;
    void setPushNotificationParameters(const std::string& pushToken, const std::string& applicationId,
                                       const std::string& version, const std::string& environment,
                                       const std::string& pushType, uint8_t timeout) override;
    void setClientCertificate(LinphoneAuthInfo* authInfo, const std::string& certificatePem,
                              const SecureString& privateKey) override;
    bool isBusy() override;
    // Called by setup just before the core starts; nothing here.
    virtual void postSetup();

    // ---- Calls ----
    bool invite(CallPtr call, ParticipantPtr participant, bool video) override;
    bool inviteConference(CallPtr call, std::vector<ParticipantPtr> participants) override;
    void acceptCall(CallPtr call, ParticipantPtr participant, bool video) override;
    void declineCall(CallPtr call, ParticipantPtr participant, _CallRejectReason reason) override;
    void terminateCall(CallPtr call, ParticipantPtr participant) override;
    void pauseCall(CallPtr call, ParticipantPtr participant) override;
    void resumeCall(CallPtr call, ParticipantPtr participant) override;
    bool hasCalls() override;
    int32_t getNumberOfCalls() override;
    void addCallToConference(CallPtr call, ParticipantPtr participant) override;
    LinphoneStatus enterConference() override;
    LinphoneStatus leaveConference() override;
    bool isInConference() override;
    bool isParticipantInConference(CallPtr call, ParticipantPtr participant) override;
    bool isParticipantWithVideo(CallPtr call, ParticipantPtr participant) override;
    void getCallStatistics(CallPtr call, ParticipantPtr participant, CallStatisticsRecord& record) override;
    void setMicrophoneMuted(bool muted) override;
    bool isMicrophoneMuted() override;
    void setSpeakerMuted(int32_t muted) override;
    bool isSpeakerMuted() override;
    void playLocal(const std::string& filePath) override;
    void setupPausedAudioPath(const std::string& filePath) override;
    void setupIncomingCallAudioPath(const std::string& filePath) override;
    int32_t getAudioCodec(CallPtr call, ParticipantPtr participant) override;
    void configureAudio() override;
    void configureVideo() override;

    // ---- Devices ----
    std::vector<std::shared_ptr<VideoDevice>> getVideoDeviceList() override;
    std::shared_ptr<VideoDevice> getActiveVideoDevice() override;
    std::vector<std::shared_ptr<VideoSize>> getVideoSizes() override;
    bool setVideoSize(std::shared_ptr<VideoSize> size) override;
    std::shared_ptr<VideoSize> getVideoSize() override;
    void setActiveVideoDevice(std::shared_ptr<VideoDevice> device) override;
    void reloadVideoDevices() override;
    std::vector<std::shared_ptr<AudioDevice>> getAudioDeviceList() override;
    void getActiveAudioDevices(std::shared_ptr<AudioDevice>& playback,
                               std::shared_ptr<AudioDevice>& recording) override;
    void setActiveAudioDevices(std::shared_ptr<AudioDevice> playback,
                               std::shared_ptr<AudioDevice> recording) override;
    void reloadAudioDevices() override;
    bool sendDtmfTones(CallPtr call, ParticipantPtr participant, const std::string& tones) override;
    void setNetworkSimulatorParams(std::shared_ptr<NetworkSimulatorParams> parameters) override;
    void setRecordFilePath(const std::string& filePath) override;
    void startVideoViews(void* videoWindow, void* previewWindow) override;
    void setActiveVideoCamera(int32_t camera) override;
    bool getActiveVideoCamera() override;
    void setVideoOrientation(int32_t degrees) override;
    int32_t getVideoOrientation() override;
    void setLocalVideoStreamEnabled(CallPtr call, ParticipantPtr participant, bool enabled) override;
    bool getLocalVideoStreamEnabled(CallPtr call, ParticipantPtr participant) override;
    void enableVibrationOnIncomingCall(bool enable) override;
    void enableNativeRinging(bool enable) override;

    // ---- Chat rooms and messages ----
    void iterateRooms() override;
    void createChatRoom(RoomPtr room) override;
    void sendMessageInRoom(RoomPtr room, std::shared_ptr<Message> message) override;
    void leaveRoom(RoomPtr room) override;
    bool deleteRoom(RoomPtr room) override;
    void markRoomAsRead(RoomPtr room) override;
    void setRoomSubject(RoomPtr room, const std::string& subject) override;
    bool isRoomJoined(RoomPtr room) override;
    bool isRoomSyncOngoing(RoomPtr room) override;
    bool checkLimeKeys(RoomPtr room, int32_t minimumSeconds) override;
    bool downloadAttachment(const std::string& messageId, const std::string& roomId,
                            const std::string& globalId, const std::string& attachmentId) override;
    std::string getTransportCallId(CallPtr call, ParticipantPtr participant) override;
    void addUserInExistingRoom(RoomPtr room, ParticipantPtr participant, bool admin) override;
    void removeUserFromExistingRoom(RoomPtr room, ParticipantPtr participant) override;
    void setUserAdmin(RoomPtr room, ParticipantPtr participant, bool admin) override;
    bool isUserAdmin(RoomPtr room, ParticipantPtr participant) override;
    bool isOnlyAdmin(RoomPtr room) override;
    bool syncRoom(RoomPtr room, int32_t direction) override;
    void sendParticipantInfo(RoomPtr room, std::shared_ptr<Message> participantInfo,
                             ParticipantPtr self) override;
    void compose(RoomPtr room) override;
    std::string getRoomFromPush(const std::string& conferenceAddress) override;
    PushedMessage getMessageFromPush(const std::string& callId) override;
    void setStaticPicture(const std::string& filePath) override;

    // ---- Shared with the other parts of the transport ----

    // The core exists and its global state is On.
    bool isCoreOn() const;
    bool isNotExtension() const;
    // Busy sets the counter of busy iterations to its start; not busy lowers it by one.
    void setBusy(bool busy);
    // Parses a SIP address under the liblinphone lock; null when it is not one. The caller
    // releases it.
    static LinphoneAddress* createAddress(const std::string& text);
    // The address's full text; empty for none.
    static std::string addressToString(const LinphoneAddress* address);
    // The participants' SIP ids, in their order.
    static std::vector<std::string> sipIdsOf(const std::vector<ParticipantPtr>& participants);
    // Rebuilds the tunnel from the tunnel settings.
    void configureTunnel();
    void configureNatPolicy();
    void logTunnelSettings(const TunnelSettings& settings) const;
    // The settings that need a started core; when the core reports On.
    void applyPostStartupSettings();
    bool setupAccount(const std::string& sipId, const SecureString& password, const std::string& displayName);
    void addAuthInfo(const std::string& sipId, const SecureString& password,
                     const std::string& certificatePem, const SecureString& privateKey);
    void setupFileTransferServer();
    LinphoneCore* getCore() const { return mCore; }
    // The name, width and height are those of the core's preferred video definition.
    bool isActiveVideoSize(const std::string& name, int32_t width, int32_t height) const;
    // The video defaults of a started core.
    void setupVideo();

    // Chat rooms and messages held until the core stops.
    void keepRoom(LinphoneChatRoom* room);
    void keepMessage(LinphoneChatMessage* message);
    void releaseMessageLater(LinphoneChatMessage* message, LinphoneChatMessageState state);
    void releaseFinishedMessages();
    void cleanKeptObjects();
    // The account is registered, and no call and no message being sent or carrying a file
    // needs the core. Called under the liblinphone lock, as the next two.
    bool isRegisteredWithNothingOnItsWay() const;
    // While a kept message's file transfer runs, iterates the core again as long as each
    // iteration moves a piece of a file, within a turn's bounds; whether a transfer ran.
    bool iterateWhileTransferring();
    bool hasKeptMessage(bool (*test)(const LinphoneChatMessage*)) const;
    static bool isTransferring(const LinphoneChatMessage* message);
    // Being sent, or carrying a file.
    static bool isOnItsWay(const LinphoneChatMessage* message);
    // The wait between idle turns: well inside the keep-alive period.
    int32_t idleTurnMs() const;

    // ---- Bindings of liblinphone objects to the SDK's identifiers ----
    void bindRoom(LinphoneChatRoom* room, const std::string& roomId);
    void unbindRoom(LinphoneChatRoom* room);
    std::string getRoomId(const LinphoneChatRoom* room) const;
    void setRoomJoinedFlag(LinphoneChatRoom* room);
    bool getRoomJoinedFlag(const LinphoneChatRoom* room) const;
    // The members' changes asked of the server that it has not announced yet.
    enum class RoomSync { Idle, Adding, Removing };
    void setRoomSyncOngoingFlag(LinphoneChatRoom* room, RoomSync sync);
    bool getRoomSyncOngoingFlag(const LinphoneChatRoom* room) const;
    void bindMessage(LinphoneChatMessage* message, const std::string& localId, const std::string& roomId);
    void unbindMessage(LinphoneChatMessage* message);
    std::string getMessageLocalId(const LinphoneChatMessage* message) const;
    std::string getMessageRoomId(const LinphoneChatMessage* message) const;
    void bindCall(LinphoneCall* call, const std::string& transportId);
    void unbindCall(LinphoneCall* call);
    std::string getCallTransportId(const LinphoneCall* call) const;
    // The attachment id of a file content's name: the part before the first "@".
    static std::string attachmentIdOf(const std::string& contentName);
    // The transfer id of a download started for the message, which its transfer callbacks
    // report; transferIdOf falls back to the content name's attachment id for other transfers.
    void setMessageTransferId(LinphoneChatMessage* message, const std::string& transferId);
    static std::string transferIdOf(const LinphoneChatMessage* message, const LinphoneContent* content);

    // ---- Chat rooms, messages and keys by room id ----
    // The operations behind the room and message entries of the transport interface, for
    // the room's id and the fields they read of the room and the message.

    // The room's chat room: the first whose binding has the room id; null when none.
    LinphoneChatRoom* findChatRoom(const std::string& roomId) const;
    // The participant of a liblinphone address, through the chat handler; empty without one.
    std::shared_ptr<Participant> participantForAddress(const LinphoneAddress* address) const;
    // An encrypted group chat room of the conference factory; subject as stored (may be
    // empty), sipIds: every other usable member.
    void createChatRoom(const std::string& roomId, const std::string& subject,
                        const std::vector<std::string>& sipIds);
    void leaveRoom(const std::string& roomId);
    bool deleteRoom(const std::string& roomId);
    void markRoomAsRead(const std::string& roomId);
    void setRoomSubject(const std::string& roomId, const std::string& subject);
    bool isRoomJoined(const std::string& roomId) const;
    bool isRoomSyncOngoing(const std::string& roomId) const;
    void compose(const std::string& roomId);
    void addUserInExistingRoom(const std::string& roomId, const ParticipantPtr& participant, bool admin);
    void removeUserFromExistingRoom(const std::string& roomId, const ParticipantPtr& participant);
    void setUserAdmin(const std::string& roomId, const ParticipantPtr& participant, bool admin);
    bool isUserAdmin(const std::string& roomId, const ParticipantPtr& participant) const;
    bool isOnlyAdmin(const std::string& roomId) const;
    // databaseAdmins and databaseNonAdmins: the room's members as stored, teams expanded,
    // the own user left out, sorted and without repeats.
    bool syncRoom(const std::string& roomId, int32_t direction, const std::vector<ParticipantPtr>& databaseAdmins,
                  const std::vector<ParticipantPtr>& databaseNonAdmins);
    void sendMessageInRoom(const std::string& roomId, const OutgoingChatMessage& message);
    // participantSipIds and teamIds as they go into the participant list.
    void sendParticipantInfo(const std::string& roomId, const std::string& messageId,
                             const std::vector<std::string>& participantSipIds,
                             const std::vector<std::string>& teamIds);
    void processReceivedMessage(LinphoneChatRoom* room, LinphoneChatMessage* message, bool decryptable);
    bool checkLimeKeys(const std::string& roomId, int32_t minimumSeconds) const;
    // Whether a device at this security level can read what is sent now.
    static bool isDeviceReady(LinphoneChatRoomSecurityLevel level);
    // Percent of a transfer; 0 while the total is unknown (0).
    static int32_t transferPercent(size_t offset, size_t total);
    // The most bytes of text one message may carry, all its text contents together.
    static constexpr size_t kMaxTextBytes = 256 * 1024;
    // The folder of the storage folder where the cores look for media plug-ins; it holds none.
    static constexpr const char* kMediaPluginFolder = "media-plugins";
    static bool isFinalState(const LinphoneChatMessage* message, LinphoneChatMessageState state);

    // ---- Chat events (called by the callback functions) ----
    void addChatRoomCallbacks(LinphoneChatRoom* room);
    void addChatMessageCallbacks(LinphoneChatMessage* message);
    void onChatRoomStateChanged(LinphoneChatRoom* room, LinphoneChatRoomState state);
    void onMessageReceivedUnableDecrypt(LinphoneChatRoom* room, LinphoneChatMessage* message);
    void onConferenceJoined(LinphoneChatRoom* room);
    void onConferenceLeft(LinphoneChatRoom* room);
    void onIsComposingReceived(LinphoneChatRoom* room, bool composing);
    void onParticipantAddedEvent(LinphoneChatRoom* room, const LinphoneEventLog* event);
    void onParticipantRemovedEvent(LinphoneChatRoom* room, const LinphoneEventLog* event);
    void onParticipantAdminStatusChangedEvent(LinphoneChatRoom* room, const LinphoneEventLog* event);
    void onParticipantDeviceAddedEvent(LinphoneChatRoom* room, const LinphoneEventLog* event);
    void onParticipantDeviceRemovedEvent(LinphoneChatRoom* room, const LinphoneEventLog* event);
    void onSubjectChangedEvent(LinphoneChatRoom* room, const LinphoneEventLog* event);
    void onParticipantImdnStateChanged(LinphoneChatRoom* room, LinphoneChatMessage* message,
                                       const LinphoneParticipantImdnState* state);
    void onMessageStateChanged(LinphoneChatMessage* message, LinphoneChatMessageState state);
    void onFileTransferProgressEvent(LinphoneChatMessage* message, LinphoneContent* content, size_t offset,
                                     size_t total);
    void onFileTransferSendChunk(LinphoneChatMessage* message, LinphoneContent* content, size_t offset,
                                 size_t size, LinphoneBuffer* buffer);
    void onFileTransferRecv(LinphoneChatMessage* message, LinphoneContent* content, const LinphoneBuffer* buffer);
    // Adds the chat callbacks of the core to the core's callbacks table.
    static void setChatCoreCallbacks(LinphoneCoreCbs* callbacks);
    // The chat room's participants other than the own user, admins or the others.
    std::vector<ParticipantPtr> chatRoomMembers(LinphoneChatRoom* room, bool admins) const;
    // The chat room's participant with the member's SIP id; null when there is none.
    LinphoneParticipant* findChatRoomParticipant(LinphoneChatRoom* room, const ParticipantPtr& member) const;
    // An outgoing chat message whose From is the account's own identity.
    bool isSentFromThisDevice(LinphoneChatMessage* message) const;

    // ---- Core events (called by the callback functions) ----
    void onRegistrationStateChanged(LinphoneAccount* account, LinphoneRegistrationState state,
                                    const std::string& message);
    void onGlobalStateChanged(LinphoneGlobalState state, const std::string& message);
    void onAuthenticationRequested(LinphoneAuthInfo* authInfo, LinphoneAuthMethod method);
    void onAudioDevicesListUpdated();
    void onAudioDeviceChanged(LinphoneAudioDevice* device);
    void onImeeUserRegistration(bool status, const std::string& userId, const std::string& info);
    void onDtmfReceived(LinphoneCall* call, int dtmf);
    void on_linphone_call_state_changed(LinphoneCall* call, LinphoneCallState state, const std::string& message);
    void onCallEncryptionChanged(LinphoneCall* call, bool on, const char* authenticationToken);

    // ---- Calls (shared with the conference operations) ----

    // The core's first call bound to the participant's transport id; null when the
    // participant has no leg in the call or no call carries its id.
    LinphoneCall* findLinphoneCall(const CallPtr& call, const ParticipantPtr& participant) const;
    // A new SDK call from the call handler with the remote party of the SIP call as its
    // participant, the SIP call bound to the participant's leg; null without a remote party.
    CallPtr createIncomingCall(LinphoneCall* call);
    // The remote party: the identity the registrar asserted, else the From address; null
    // when the phone book handler cannot give one.
    ParticipantPtr participantFromCall(LinphoneCall* call);
    CallEndedReason getCallEndedReason(LinphoneCall* call);
    // The SIP Call-ID of the call's log; empty without one.
    static std::string getCallLogCallId(LinphoneCall* call);
    bool hasCallBinding(const LinphoneCall* call) const;
    // Marks an outgoing call whose answer brought media other than DTLS-SRTP, which the SIP
    // stack then ends as any other call: its end is told as not encrypted.
    void setCallAnsweredWithoutDtls(LinphoneCall* call);
    bool isCallAnsweredWithoutDtls(const LinphoneCall* call) const;
    // Marks the call when it is an outgoing one answered without DTLS-SRTP.
    void checkAnswerEncryption(LinphoneCall* call);
    // The address without display name and parameters; empty for none.
    static std::string uriOnly(const LinphoneAddress* address);

    // ---- Conferences (core and conference events) ----
    void onConferenceStateChanged(LinphoneConference* conference, LinphoneConferenceState state);
    void onConferenceParticipantAdded(LinphoneConference* conference, const LinphoneParticipant* participant);
    void onConferenceParticipantRemoved(LinphoneConference* conference, const LinphoneParticipant* participant);
    bool isImeeRegistered() const { return mImeeRegistered; }
    const LinphoneAddress* getContactAddress() const { return mContactAddress; }

private:
    // The turn of iterate and the wait of waitAfterHandlers, before they note the wait asked for.
    int32_t iterateTurn();
    int32_t waitAfterTurn(int32_t turnWaitMs);
    LinphoneConfig* createConfig();
    LinphoneCoreCbs* createCoreCallbacks();
    void writeConfigEntries(LinphoneConfig* config);
    void writeMediaConfigEntries(LinphoneConfig* config);
    void applyCoreSettings(LinphoneCoreCbs* callbacks, const std::string& rootCaPath);
    void setupImNotifPolicy();
    void prepareDtlsIdentity();
    static void loadSdpGrammar();
    void addContentTypes();
    void setPluginDirectory();
    void afterStart();
    LinphoneAccountParams* createAccountParams(LinphoneAccount* account, const LinphoneAddress* identity);
    void setupLime(LinphoneAccountParams* params);
    // Hands the database key to the keyed SQLite for the two database files; false when
    // the key holder has no key.
    bool installDatabaseKey();
    void setSystemStateLinphone(bool running);
    // The path, or for an empty one the file liblinphone opens in its data folder.
    std::string databasePath(const std::string& path, const char* defaultName) const;
    // The core exists; otherwise a warning that the operation came before the core started.
    bool hasCoreFor(const char* operation) const;
    enum class AudioDirection { Input, Output };
    // Selects every device with the id that has the direction's capability.
    void setAudioDeviceById(AudioDirection direction, const std::string& id);
    void selectInputDevice(LinphoneAudioDevice* device);
    void selectOutputDevice(LinphoneAudioDevice* device);
    void setCallCallbacks(LinphoneCoreCbs* callbacks);
    void setConferenceStateCallback(LinphoneCoreCbs* callbacks);
    // The SIP call of the participant, or null with a warning that names the operation.
    LinphoneCall* findCallFor(const char* operation, const CallPtr& call, const ParticipantPtr& participant) const;
    void reportIncomingCall(LinphoneCall* call);
    void ensureConference();
    void addCallToConferenceNow(LinphoneCall* call);
    void addConferenceCallbacks(LinphoneConference* conference);
    // This device hosts the conference: it is the one the transport made.
    bool isHostedHere(const LinphoneConference* conference) const;
    void conferenceWasUpdated(LinphoneConference* conference);
    void conferenceMemberChanged(LinphoneConference* conference, const LinphoneParticipant* participant, bool added);
    // The core's last call that belongs to the conference; null when none does.
    LinphoneCall* callOfConference(const LinphoneConference* conference) const;
    void releaseConference();
    void onOutgoingInit(LinphoneCall* call);

    // ---- Chat messages ----
    // The fields the encoder reads of an SDK message; the metadata from the chat handler.
    OutgoingChatMessage outgoingMessageOf(const std::shared_ptr<Message>& message) const;
    struct ReceivedContext {
        std::string roomId;
        std::string globalId;
        std::string replyTo;
        std::shared_ptr<Participant> sender;
        bool secured = false;
    };
    // The found chat message with the header added, or null: none found, or refused
    // (refused set, the chat handler told).
    bool notJoinedYet(LinphoneChatRoom* room, const std::string& roomId) const;
    static bool isTooLong(const WireMessage& wire, const std::string& messageId);
    LinphoneChatMessage* chatMessageForResend(LinphoneChatRoom* room, const OutgoingChatMessage& message,
                                              bool& refused);
    LinphoneChatMessage* createChatMessage(LinphoneChatRoom* room, const WireMessage& wire);
    // A message sent again without a global id may have gone out before the process
    // restarted, its delivery never told: the SIP stack's record of that attempt, found by the
    // local id stored with it, answers for it. True when nothing is to be sent (the attempt
    // was delivered, and reported so now, or it is still on its way); otherwise the message
    // takes the attempt's global id, when it had one, to be sent again under it.
    bool resumeEarlierAttempt(LinphoneChatRoom* room, const std::string& roomId, OutgoingChatMessage& message);
    static LinphoneChatMessage* findEarlierAttempt(LinphoneChatRoom* room, const std::string& messageId);
    // Whether a failed chat message never reached any member (its encryption or its request
    // failed on this side): no member reported it undelivered.
    static bool failedBeforeAnyMember(LinphoneChatMessage* message);
    // True (and logged) while the transport shuts down with its engine: a send that the
    // shutdown cuts off is no failure of the message, which stays sent and goes out again,
    // under its id, after the next start.
    bool isCutOffByShutdown(const std::string& messageId) const;
    // True (and the send reported failed) when an encrypted room would send in the clear.
    bool mayNotSendInClear(LinphoneChatRoom* room, const std::string& messageId, const std::string& globalId);
    void deliverReceivedItem(const ReceivedItem& item, const ReceivedContext& context,
                             std::vector<std::shared_ptr<Attachment>>& attachments);
    bool areDevicesReady(LinphoneParticipant* participant, uint64_t minimumSeconds) const;
    // Stops the upload whose attachment cannot be read; the message goes NotDelivered.
    void abortUpload(LinphoneChatMessage* message, const std::string& attachmentId);
    // The participant of an event's participant address, made when unknown; empty without one.
    std::shared_ptr<Participant> participantFromEventLog(const LinphoneEventLog* event) const;

    CoreType mCoreType;
    std::string mConfigPath;
    std::string mFactoryConfigPath;
    void* mSystemContext;
    std::string mAppGroupId;
    std::chrono::steady_clock::time_point mLastIterateStart;
    // The wait the last turn asked the core thread for: a start that late is no stall.
    int32_t mAskedWaitMs = 0;
    // Whether sockets were offered for a long sleep since the last turn began.
    bool mOfferedSleep = false;
    bool mBackgroundMode = false;
    bool mNetworkReachable = false;
    SecureString mTlsPrivateKey;
    std::string mUuid;
    std::string mPausedAudioPath;
    std::string mRingAudioPath;
    SecureString mDbKey;
    bool mPaused = false;
    // Set while the transport shuts down with its engine.
    bool mShuttingDown = false;
    std::string mUsername;
    std::string mDomain;
    belle_sip_object_pool_t* mLinphoneObjectPool = nullptr;
    bctbx_list_t* mKeptRooms = nullptr;
    bctbx_list_t* mKeptMessages = nullptr;
    // File pieces handed to or taken from the core so far: a transfer turn goes on while
    // its iterations move pieces, and ends at one that waits for the peer.
    uint64_t mTransferPieces = 0;
    // Global ids of own messages that failed before any member had them, until sent again.
    std::set<std::string> mFailedOnThisSide;
    // Messages in a final state, released after the iteration that reported it.
    bctbx_list_t* mFinishedMessages = nullptr;
    int32_t mBusyCounter = kBusyIterations;
    LinphoneAddress* mContactAddress = nullptr;
    LinphoneConference* mConference = nullptr;
    // Set while the transport makes its conference, whose first events come before it is known.
    bool mMakingConference = false;
    LinphoneCore* mCore = nullptr;
    bool mImeeRegistered = false;
    SteadyClockSource mClock;

    static constexpr int32_t kBusyIterations = 50;
    // The files liblinphone opens in its data folder when it is given no path.
    static constexpr const char* kDefaultLinphoneDb = "linphone.db";
    static constexpr const char* kDefaultLimeDb = "x3dh.c25519.sqlite3";
};

} // namespace vantorel
