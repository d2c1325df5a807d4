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
#include "communication-sdk/BackgroundPolicyVariant.h"
#include "communication-sdk/Capability.h"
#include "communication-sdk/CoreType.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/MessengerCommon.h"
#include "communication-sdk/ParticipantType.h"
#include "communication-sdk/PhonebookSortOrder.h"
#include "communication-sdk/ReadStatusVisibility.h"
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

class AddOn;
class Attachment;
class AudioDevice;
class AudioResources;
class BaseParticipant;
class BaseParticipantList;
class Call;
class CallHistory;
class Event;
class FavoriteCallHistory;
class FeatureHandler;
class Location;
class LongRunningTaskProvider;
class Message;
class MessageNormal;
class MessageQuery;
class MigrationAttachmentProgress;
class NetworkSimulatorParams;
class Participant;
class PhonebookQuery;
class PushToken;
class Room;
class RoomQuery;
class ServerEndpointLoader;
class StandardMessage;
class StandardMessages;
class SystemInfo;
class Team;
class Time;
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
    // Deletes every room, message, attachment and user of the account's database, at once.
    void deleteAllContent();

    // ---- Configuration ----
    // Before the device registers.
    void setClientCapabilities(std::vector<Capability> capabilities);
    void setFeatureOverrides(std::vector<std::pair<Feature, bool>> overrides);
    // Before start.
    void setSecureStorageEncryption(bool encrypt);
    // 0 pauses the periodic phone book and settings checks; a negative interval throws
    // std::invalid_argument.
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

    // ---- Rooms, message pages and the objects an application sends ----
    // Room lists: every room, the rooms of a person or team, or of a list of them.
    std::string getRoomList(bool includeRoomsWithoutMessages, ResultCallback callback);
    std::string getRoomList(std::shared_ptr<BaseParticipant> participant, bool includeRoomsWithoutMessages,
                            ResultCallback callback);
    std::string getRoomList(BaseParticipantList participants, bool includeRoomsWithoutMessages,
                            ResultCallback callback);
    std::string getRoomList(std::shared_ptr<RoomQuery> query, ResultCallback callback);
    // The server's room id may be given in part.
    std::shared_ptr<Room> getRoomFromServerId(std::string serverRoomId);
    // Made when there is none yet.
    std::shared_ptr<Room> getDmChatRoom(std::shared_ptr<BaseParticipant> participant);
    // Empty for an invalid subject or too many people.
    std::shared_ptr<Room> getNewGroupChatRoom(std::string subject,
                                              std::vector<std::shared_ptr<Participant>> participants,
                                              ResultCallback callback);
    // Empty for an invalid subject or a team too large.
    std::shared_ptr<Room> getNewTeamChatRoom(std::string subject, std::shared_ptr<Team> team,
                                             ResultCallback callback);
    // The room's messages from the offset on. Each page costs more the deeper it lies, and a
    // message that arrives between two pages shifts the next one: pages that follow each other
    // are asked for with getOlderMessages.
    std::string getMessages(std::shared_ptr<Room> room, std::uint32_t offset, std::uint32_t count,
                            ResultCallback callback);
    // The count messages of the room just older than the given one (usually the oldest shown),
    // oldest first; without one, the newest. Costs the same at any depth.
    std::string getOlderMessages(std::shared_ptr<Room> room, std::shared_ptr<Message> olderThan,
                                 std::uint32_t count, ResultCallback callback);
    // Every room's messages; only the received ones with ignoreOwn.
    std::string getMessages(std::uint32_t offset, std::uint32_t count, bool ignoreOwn,
                            ResultCallback callback);
    std::string getMessages(std::uint32_t offset, std::uint32_t count, ResultCallback callback);
    // Answered from the database; empty when no attachment has the id.
    std::shared_ptr<Attachment> getAttachment(std::string attachmentId);

    // New objects in memory: nothing is stored or sent until they are handed to a request.
    std::shared_ptr<MessageNormal> createMessage(std::string text);
    std::shared_ptr<Attachment> createAttachment(const std::vector<unsigned char>& content,
                                                 std::int32_t contentType);
    // Copies the bytes.
    std::shared_ptr<Attachment> createAttachment(const unsigned char* data, std::uint64_t length,
                                                 std::int32_t contentType);
    // Throws for a file that does not exist.
    std::shared_ptr<Attachment> createAttachment(std::string filePath, std::int32_t contentType);
    std::shared_ptr<Location> createLocation(double latitude, double longitude, double altitude);
    // An empty participant, or one in the list, throws std::invalid_argument.
    std::shared_ptr<Call> createCall(std::shared_ptr<Participant> participant);
    std::shared_ptr<Call> createCall(std::vector<std::shared_ptr<Participant>> participants);
    // A user of this messaging system, the name as last name.
    std::shared_ptr<Participant> createParticipant(std::string sipId, std::string name);
    std::shared_ptr<Participant> createParticipant(std::string sipId, std::string firstName,
                                                   std::string lastName, ParticipantType type);

    // ---- Further engine operations: settings, migration, directory, calls, rooms, attachments,
    // the application's values and the database export ----
    // Read by the background policy at its next decision.
    void setBackgroundPolicyMode(BackgroundPolicyVariant mode);
    void setLongRunningTaskProvider(std::shared_ptr<LongRunningTaskProvider> provider);
    void addAddOn(std::shared_ptr<AddOn> addOn);
    // Empty until the transport was set up.
    std::string getClientId();
    // The phone book format that downloads ask for.
    void setPhonebookVersion(std::int32_t major, std::int32_t minor);
    // Answers the feature questions from now on.
    void setFeatureHandler(std::shared_ptr<FeatureHandler> features);
    // Renews the TLS client certificate now, whether or not it is about to expire.
    void renewClientCertificate();
    // Empty when there is none or it cannot be read.
    std::string getClientCertificateExpiry();
    // Of the provisioning server's client certificate pushed into the storage folder; empty
    // when there is none.
    std::string getQpvClientCertificateCommonName();

    // Device migration.
    bool isMigrationAvailable();
    std::string getMigrationDevices(ResultCallback callback);
    std::string startMigrationImport(ResultCallback callback);
    std::string startMigrationExport(std::string sessionId, ResultCallback callback);
    // Only while the start-up waits for the migration choice.
    void skipMigration();
    // Nothing when no migration was started.
    void cancelMigration();
    std::shared_ptr<MigrationAttachmentProgress> getMigrationStatus();
    // Empty when none is stored.
    std::string getMigrationSessionId();
    std::int32_t getStartupState();

    // Directory and missed calls.
    std::string getConferenceDomains(ResultCallback callback);
    // The stored participant, or a new conference endpoint.
    std::shared_ptr<Participant> getConferenceEndpointParticipant(std::string sipId, std::string firstName,
                                                                  std::string lastName);
    // The stored participant, or a new SIP phone.
    std::shared_ptr<Participant> getSipPhoneParticipant(std::string sipId, std::string firstName,
                                                        std::string lastName);
    // Empty when no phone book is stored.
    std::shared_ptr<Time> getTimestampOfPhonebook();
    // Without a participant, everybody's count.
    void resetMissedCallCount(std::shared_ptr<Participant> participant);
    // An empty time means now.
    std::string createEntryForMissedCall(std::shared_ptr<Participant> participant, std::shared_ptr<Time> time,
                                         ResultCallback callback);
    std::string sendDtmfTones(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant,
                              std::string tones, ResultCallback callback);

    // Rooms and messages.
    bool isValidSubject(std::string subject);
    std::string sanitizeSubject(std::string subject);
    std::int32_t getMaxRoomParticipantsAllowed();
    ReadStatusVisibility getReadStatusVisibility(std::shared_ptr<Room> room);
    // A role of 0 adds the person as an admin, any other value as a plain member.
    std::string addParticipant(std::shared_ptr<Room> room, std::shared_ptr<Participant> participant,
                               std::int32_t role, ResultCallback callback);
    std::string getPendingMessages(ResultCallback callback);
    // Empty when no hidden message waits.
    std::shared_ptr<Time> getTimestampOfNextMessageBecomingReadable();
    std::shared_ptr<StandardMessages> getStandardMessages();
    // Stores the user's order.
    void saveStandardMessages(std::vector<std::shared_ptr<StandardMessage>> messages);
    void addStandardMessage(const std::string& text);
    void removeStandardMessage(std::shared_ptr<StandardMessage> message);
    void renameStandardMessage(std::shared_ptr<StandardMessage> message, const std::string& text);

    // Attachments.
    // Every room's attachments.
    std::string getAttachments(bool includeLocations, ResultCallback callback);
    std::string setAttachmentThumbnail(std::shared_ptr<Attachment> attachment, const SecureBytes& thumbnail,
                                       ResultCallback callback);
    // Deletes the attachment's stored files.
    std::string deleteAttachmentFile(std::shared_ptr<Attachment> attachment, ResultCallback callback);
    // Writes the plain content to the path.
    std::string createUnencryptedTempFile(std::shared_ptr<Attachment> attachment, std::string path,
                                          ResultCallback callback);

    // The application's own values under a domain and a key; the default when none is stored.
    void setValue(std::string domain, std::string key, std::uint64_t value);
    void setValue(std::string domain, std::string key, std::string value);
    std::uint64_t getValue(std::string domain, std::string key, std::uint64_t defaultValue);
    std::string getValue(std::string domain, std::string key, std::string defaultValue);

    // A copy of the database and the attachments below the folder.
    std::string exportDatabase(const std::string& destination, ResultCallback callback);

protected:
    // For test doubles of the engine: see MessengerCommon's.
    Messenger(CoreType coreType, std::shared_ptr<MessengerImpl> engine);

private:
    MessengerImpl& engine() const { return *getMessengerImpl(); }
};

} // namespace vantorel
