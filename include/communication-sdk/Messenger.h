#pragma once

// The SDK's public interface: an application derives its messenger from this class,
// overrides `notify` (and `log` if it wants the lines) and calls the methods below. Every
// method hands its arguments unchanged to the engine and returns the engine's answer; the
// engine's errors (the guard's std::runtime_error while the main database is not open)
// reach the caller unchanged.
//
// Methods that answer later take a completion callback last and return the request id at
// once; the answer reaches the callback on the output thread, or the application's
// `notify` when the callback is empty.

#include "communication-sdk/ActivateReason.h"
#include "communication-sdk/Capability.h"
#include "communication-sdk/CoreType.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/MessengerCommon.h"
#include "communication-sdk/PhonebookSortOrder.h"
#include "communication-sdk/SecureString.h"
#include "communication-sdk/TunnelModeOverride.h"
#include "communication-sdk/TunnelSipOverride.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vantorel {

class AudioDevice;
class AudioResources;
class BaseParticipantList;
class Call;
class CallHistory;
class Event;
class FavoriteCallHistory;
class MessageNormal;
class MessageQuery;
class NetworkSimulatorParams;
class Participant;
class PhonebookQuery;
class PushToken;
class Room;
class ServerEndpointLoader;
class SystemInfo;
class Team;
class TransportPublicBase;
class VideoDevice;
class VideoSize;

enum AudioSettings : int32_t;
enum ForceDeleteRoom : int32_t;
enum MicrophoneState : int32_t;
enum SpeakerState : int32_t;
enum _CallRejectReason : int32_t;

using EventPtr = std::shared_ptr<Event>;
using ResultCallback = std::function<void(EventPtr)>;

class Messenger : public MessengerCommon {
public:
    // As MessengerCommon's constructor.
    Messenger(CoreType coreType, const std::string& storageDirectory, const std::string& tempDirectory,
              const std::string& sipConfigPath, const std::string& sipFactoryConfigPath,
              const std::string& rootCaFilePath, const std::string& threadNameSuffix,
              std::shared_ptr<TransportBase> transport, void* platformData,
              const std::string& grammarDirectory, std::shared_ptr<LocalKeyHandler> localKeyHandler);
    ~Messenger() override;

    void log(int level, const char* line) override;

    // ---- Life cycle and modes ----
    void enterForegroundMode();
    void enterBackgroundMode();
    void activate(ActivateReason reason);
    // The next stop wipes the account.
    void requestSelfDestruct();

    // ---- Configuration ----
    // Before the device registers.
    void setClientCapabilities(std::vector<Capability> capabilities);
    void setFeatureOverrides(std::vector<std::pair<Feature, bool>> overrides);
    // Before start.
    void setSecureStorageEncryption(bool encrypt);
    // 0 pauses the periodic phone book and settings checks.
    void setPhonebookAndSettingsSeconds(std::int32_t seconds);
    // Which audio devices the call handling lists.
    void setAudioDeviceMode(std::int32_t mode);
    void setServerEndpointLoader(std::shared_ptr<ServerEndpointLoader> loader);
    std::shared_ptr<TransportPublicBase> getTransport();

    // ---- Provisioning and device registration ----
    // False also while a provisioning runs and after the certificate was revoked.
    bool isProvisioned(bool checkLocalKey);
    std::string tryDownloadProvisioning(std::string url, ResultCallback callback);
    std::string doProvisioning(std::string url, ResultCallback callback);
    void removeProvisioning();
    std::string registerDevice(std::string deviceName, std::string app, std::string appVersion,
                               std::string manufacturer, std::string model, std::string os,
                               std::string osVersion, bool pushTimeout,
                               std::vector<std::shared_ptr<PushToken>> pushTokens, ResultCallback callback);
    void refreshPhonebook();

    // ---- Account and engine ----
    // From the main database, or the login database before the main one opens.
    std::shared_ptr<SystemInfo> getSystemInfo();
    std::shared_ptr<Participant> getOwnParticipant();
    bool isOnline();
    // 0 offline, 1 online, 2 maintenance.
    std::int32_t getRegistrationStatus();
    std::string getSdkVersion();
    std::string getStorageDirectory();
    std::string getTempDirectory();
    std::string getDatabaseFilePath();
    // With its scheme prefix.
    SecureString getDatabaseKey();

    // ---- Directory ----
    std::string getUsersInPhonebook(std::shared_ptr<PhonebookQuery> query, ResultCallback callback);
    std::string getUsersInPhonebook(std::string company, std::string department, bool messagingOnly,
                                    bool includeUnregistered, PhonebookSortOrder sortOrder,
                                    ResultCallback callback);
    std::string getCompanyAndDepartment(std::shared_ptr<PhonebookQuery> query, ResultCallback callback);
    std::string getCompanyAndDepartment(bool messagingOnly, ResultCallback callback);
    std::string getEmergencyLists(ResultCallback callback);
    std::string getTeams(ResultCallback callback);
    std::string getTeamMembers(std::shared_ptr<Team> team, ResultCallback callback);
    std::string getFavorites(PhonebookSortOrder sortOrder, ResultCallback callback);
    // Sorted by first name, then last name.
    std::string getFavorites(ResultCallback callback);
    // The answer reaches `notify`.
    std::string getFavorites(PhonebookSortOrder sortOrder);

    // ---- Lookups and SIP addresses (answered at once) ----
    std::shared_ptr<Team> getTeam(std::string teamId);
    std::shared_ptr<MessageNormal> getMessage(std::string messageId);
    std::shared_ptr<Room> getRoomFromRoomId(std::string roomId);
    void setUserAsFavorite(std::shared_ptr<Participant> participant, bool favorite);
    // Empty while the logo is not stored; never downloads.
    std::string getLogoPath(std::shared_ptr<Participant> participant);
    std::string getLogoPathAsync(std::shared_ptr<Participant> participant, ResultCallback callback);
    std::string getSipUri(std::string address);
    std::string getSipDisplayName(std::string address);
    std::string getSipUsername(std::string address);
    std::string getSipDomain(std::string address);

    // ---- Call history ----
    std::shared_ptr<CallHistory> getCallHistory(std::int32_t count);
    std::shared_ptr<CallHistory> getCallHistory(std::shared_ptr<Participant> participant, std::int32_t count);
    // An empty id clears the whole history.
    void clearCallHistory(std::string callId);
    std::shared_ptr<FavoriteCallHistory> getFavoriteCallHistory(std::int32_t count);

    // ---- Call control ----
    void doCall(std::shared_ptr<Participant> participant, bool video);
    void doCall(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant, bool video);
    void doCall(std::shared_ptr<Call> call, std::vector<std::shared_ptr<Participant>> participants,
                bool video);
    // A conference with the people.
    void doCall(std::vector<std::shared_ptr<Participant>> participants);
    void doAnswer(std::shared_ptr<Call> call, bool video);
    void doReject(std::shared_ptr<Call> call, _CallRejectReason reason);
    void doHangup(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant);
    void doPause(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant);
    void doResume(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant);
    void doMerge(std::shared_ptr<Call> call);
    std::string mergeCalls(std::shared_ptr<Call> first, std::shared_ptr<Call> second);
    void addParticipant(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant, bool video);
    void addParticipants(std::shared_ptr<Call> call, std::vector<std::shared_ptr<Participant>> participants,
                         bool video);
    std::string getParticipantCallStatus(std::shared_ptr<Participant> participant, ResultCallback callback);
    std::string getCoreCallStatus(ResultCallback callback);
    std::string getNumberOfCalls(ResultCallback callback);
    std::string getCallStatistics(std::shared_ptr<Call> call, std::int32_t intervalSeconds,
                                  ResultCallback callback);
    std::string callStateToString(std::int32_t state);

    // ---- Microphone, speaker and media settings ----
    void setMicrophone(MicrophoneState state);
    std::string getMicrophone(ResultCallback callback);
    void setSpeaker(SpeakerState state);
    std::string getSpeaker(ResultCallback callback);
    std::string setTunnelSettings(TunnelModeOverride mode, TunnelSipOverride sip, ResultCallback callback);
    std::string getTunnelSettings(ResultCallback callback);
    std::string getIceSetting(ResultCallback callback);
    std::string setAudioSettings(AudioSettings settings, ResultCallback callback);
    std::string getAudioSettings(ResultCallback callback);
    void setAudioResources(std::shared_ptr<AudioResources> resources);
    void setNetworkSimulatorParams(std::shared_ptr<NetworkSimulatorParams> parameters);
    void setRecordFilePath(std::string path);

    // ---- Audio and video devices ----
    std::string getVideoStatus(ResultCallback callback);
    std::string reloadVideoDevices(ResultCallback callback);
    std::string setActiveVideoDevice(std::shared_ptr<VideoDevice> device, ResultCallback callback);
    std::string getVideoSizes(ResultCallback callback);
    std::string setVideoSize(std::shared_ptr<VideoSize> size, ResultCallback callback);
    std::string getVideoSize(ResultCallback callback);
    std::string getAudioStatus(ResultCallback callback);
    std::string reloadAudioDevices(ResultCallback callback);
    std::string setActiveAudioDevice(std::shared_ptr<AudioDevice> device, ResultCallback callback);
    // Either device may be empty: that direction stays as it is.
    std::string setActiveAudioDevices(std::shared_ptr<AudioDevice> playback,
                                      std::shared_ptr<AudioDevice> recording, ResultCallback callback);

    // ---- Video in calls ----
    // The window handles are passed on untouched.
    std::string startVideoViews(void* receivedView, void* previewView, ResultCallback callback);
    std::string setVideoCamera(std::int32_t camera, ResultCallback callback);
    // Switches between cameras 0 and 1.
    std::string setVideoCamera(ResultCallback callback);
    std::string getVideoCamera(ResultCallback callback);
    std::string setVideoOrientation(std::int32_t orientation, ResultCallback callback);
    std::string getVideoOrientation(ResultCallback callback);
    std::string setVideoStreamEnabled(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant,
                                      bool enabled, ResultCallback callback);
    std::string getVideoStreamEnabled(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant,
                                      ResultCallback callback);
    std::string setVideoStaticImage(std::string imagePath, ResultCallback callback);

    // ---- Room membership, subject, drafts and deletion ----
    // The people and teams join with the role the engine gives by default.
    std::string setParticipants(std::shared_ptr<Room> room, BaseParticipantList participants,
                                ResultCallback callback);
    std::string setParticipants(std::shared_ptr<Room> room, BaseParticipantList admins,
                                BaseParticipantList members, ResultCallback callback);
    std::string addParticipant(std::shared_ptr<Room> room, std::shared_ptr<Participant> participant,
                               ResultCallback callback);
    std::string addParticipants(std::shared_ptr<Room> room,
                                std::vector<std::shared_ptr<Participant>> participants,
                                ResultCallback callback);
    // A role of 0 adds them as admins, any other value as plain members.
    std::string addParticipants(std::shared_ptr<Room> room,
                                std::vector<std::shared_ptr<Participant>> participants, std::int32_t role,
                                ResultCallback callback);
    std::string addParticipants(std::shared_ptr<Room> room, std::vector<std::shared_ptr<Participant>> admins,
                                std::vector<std::shared_ptr<Participant>> members, ResultCallback callback);
    std::string removeParticipant(std::shared_ptr<Room> room, std::shared_ptr<Participant> participant,
                                  ResultCallback callback);
    std::string removeParticipants(std::shared_ptr<Room> room,
                                   std::vector<std::shared_ptr<Participant>> participants,
                                   ResultCallback callback);
    std::string addTeam(std::shared_ptr<Room> room, std::shared_ptr<Team> team, ResultCallback callback);
    std::string removeTeam(std::shared_ptr<Room> room, std::shared_ptr<Team> team, ResultCallback callback);
    // Nonzero grants admin rights, zero revokes them.
    std::string setAdmin(std::shared_ptr<Room> room, std::shared_ptr<Participant> participant,
                         std::int32_t admin, ResultCallback callback);
    std::string setSubject(std::shared_ptr<Room> room, std::string subject, ResultCallback callback);
    // Without force.
    std::string deleteRoom(std::shared_ptr<Room> room, ResultCallback callback);
    std::string deleteRoom(std::shared_ptr<Room> room, ForceDeleteRoom force, ResultCallback callback);
    void sendComposing(std::shared_ptr<Room> room);
    std::string setDraft(std::shared_ptr<Room> room, std::shared_ptr<MessageNormal> draft,
                         ResultCallback callback);
    std::string getDraft(std::shared_ptr<Room> room, ResultCallback callback);
    std::string deleteDraft(std::shared_ptr<Room> room, ResultCallback callback);

    // ---- Messages ----
    std::string sendMessage(std::shared_ptr<Room> room, std::shared_ptr<MessageNormal> message,
                            ResultCallback callback);
    std::string deleteMessage(std::shared_ptr<MessageNormal> message, ResultCallback callback);
    std::string editMessage(std::shared_ptr<MessageNormal> message, std::string text,
                            ResultCallback callback);
    // Adds the own reaction with the emoji, or removes it when present.
    std::string toggleEmojiReaction(std::shared_ptr<MessageNormal> message, std::string emoji,
                                    ResultCallback callback);
    std::string markRoomAsRead(std::shared_ptr<Room> room, ResultCallback callback);
    std::string getMessages(std::shared_ptr<MessageQuery> query, std::uint32_t offset, std::uint32_t count,
                            ResultCallback callback);

    // ---- Attachments and database export ----
    std::string getAttachments(std::shared_ptr<Room> room, bool includeLocations, ResultCallback callback);
    std::int32_t getAttachmentSizeLimitMB();
    // True only for this device's export code while the server allows database exports.
    bool verifyDatabaseExportCode(const std::string& code);

protected:
    // For test doubles of the engine: see MessengerCommon's.
    Messenger(CoreType coreType, std::shared_ptr<MessengerImpl> engine);

private:
    MessengerImpl& engine() const { return *getMessengerImpl(); }
};

} // namespace vantorel
