#pragma once

#include "communication-sdk/ActivateReason.h"
#include "communication-sdk/BaseParticipantList.h"
#include "communication-sdk/Capability.h"
#include "communication-sdk/CommonHeader.h"
#include "communication-sdk/CoreType.h"
#include "communication-sdk/Event.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/ParticipantType.h"
#include "communication-sdk/PhonebookSortOrder.h"
#include "communication-sdk/ReadStatusVisibility.h"
#include "communication-sdk/RegistrationStatus.h"
#include "communication-sdk/SecureString.h"
#include "communication-sdk/SystemInfo.h"
#include "communication-sdk/TunnelModeOverride.h"
#include "communication-sdk/TunnelSipOverride.h"
#include "misc/SteadyClock.h"
#include "threads/SleepState.h"
#include "threads/ThreadOwner.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

class AddOn;
class AddOnHandler;
class LongRunningTaskProvider;
class Attachment;
class AttachmentLoader;
class BaseParticipant;
class CallHandler;
class ChatHandler;
class ConnectionHandler;
class CoreThread;
class Database;
class ExportDatabaseReq;
class DeepSleepTracker;
class FeatureHandler;
class HttpClient;
class HttpHandler;
class LocalKeyHandler;
class LockFile;
class MessengerCommon;
class MigrationHandler;
class MigrationAttachmentProgress;
enum MigrationType : int32_t;
class OutputThread;
class ParticipantLogoReq;
class PhonebookHandler;
class ProvisioningHandler;
class RequestRouter;
class SdkThread;
class ServerEndpointLoader;
class ServiceLocator;
class SystemStateHandler;
class TransportBase;
class WebRequestProvider;
class Call;
class MessageNormal;
class MessageQuery;
class Participant;
class Room;
class Team;
class GetMessagesReq;
class RoomQuery;
class StandardMessage;
class StandardMessages;
class Location;
class PostFormValue;
class Time;
class AudioDevice;
class AudioResources;
class CallHistory;
class FavoriteCallHistory;
class NetworkSimulatorParams;
class PhonebookQuery;
class PushToken;
class VideoDevice;
class VideoSize;
enum MicrophoneState : int32_t;
enum SpeakerState : int32_t;
enum AudioSettings : int32_t;

// 0 no force
enum ForceDeleteRoom : int32_t;
// 0 rejected, 1 busy
enum _CallRejectReason : int32_t;

// The SDK's engine: one per messenger, created by the application's MessengerCommon and
// held by shared pointers for the messenger's whole life. Its constructor takes the storage
// lock and builds and wires every long-lived component; `start` opens the databases and
// starts the request threads; `stop` ends them and releases the components.
//
// The operations that the domain objects and the public facade call are virtual, so that
// the object and facade tests can stand a double in for the engine; a double derives from
// this class and uses the protected constructor, which builds nothing.
class MessengerImpl : public ThreadOwner, public std::enable_shared_from_this<MessengerImpl> {
public:
    // The engine's components as the application's messenger hands them over: an empty
    // transport or key handler is created by the engine.
    struct Arguments {
        std::string storageDirectory;
        std::string tempDirectory;
        std::string sipConfigPath;
        std::string sipFactoryConfigPath;
        std::string rootCaFilePath;
        std::string threadNameSuffix;
        std::shared_ptr<TransportBase> transport;
        void* platformData = nullptr;
        std::string grammarDirectory;
        std::shared_ptr<LocalKeyHandler> localKeyHandler;
    };

    // Checks both folders, takes the storage lock and builds the components; only the output
    // thread runs afterwards. Throws std::runtime_error for a missing folder ("Storage
    // directory path must exist and be accessible", "Temporary directory path must exist and
    // be accessible") and "Multiple instances running" when another engine holds the lock.
    MessengerImpl(MessengerCommon* parent, const Arguments& arguments);
    // A minimal engine for reading: a phone book handler and a system state that lets the
    // guarded operations pass; no lock, thread, database or transport.
    explicit MessengerImpl(const std::string& storageDirectory);
    ~MessengerImpl() override;
    MessengerImpl(const MessengerImpl&) = delete;
    MessengerImpl& operator=(const MessengerImpl&) = delete;

    // ---- Start-up (MessengerImplStart.cpp) ----
    // Opens the login database, starts the threads and handlers and opens the main database
    // (before it returns when the key is local). A second call only logs.
    void start();
    // The account's credentials exist (checkLocalKey: with a local key share), no enrolment
    // runs (excludeRunning) and, with excludeRunning, the certificate was not revoked.
    virtual bool isProvisioned(bool checkLocalKey, bool excludeRunning);
    // "MainDbOpen": the guarded operations may run.
    bool isDatabaseOpen() override;
    // 0 not open, 1 open, 2 open but its connection closed (deep sleep).
    int32_t getDatabaseState();
    // Before start.
    virtual void setClientCapabilities(std::vector<Capability> capabilities);
    virtual void setSecureStorageEncryption(bool encrypt);
    virtual void setServerEndpointLoader(std::shared_ptr<ServerEndpointLoader> loader);

    // ---- Running and stopping (MessengerImplRun.cpp) ----
    // Ends the threads and releases the components; after a self-destruct request it wipes
    // the account. Later guarded calls fail; a second stop does nothing.
    void stop();
    virtual void requestSelfDestruct();
    // Deletes the rooms, messages, attachments and users of the main database on the
    // calling thread; the phone book is downloaded whole next time.
    virtual void deleteAllContent();
    virtual void enterForegroundMode();
    virtual void enterBackgroundMode();
    virtual void activate(ActivateReason reason);
    // The next event of the application queue; empty when none waits (or after stop).
    EventPtr getEvent();
    // Starts one phone book download (forced: whatever the server's time stamp says).
    void tryPhonebookDownload(bool force);
    void trySettingsDownload();
    virtual void refreshPhonebook();
    // Seconds between the periodic phone book and settings checks; 0 switches them off.
    virtual void setPhonebookAndSettingsSeconds(std::uint64_t seconds);
    std::uint64_t getPhonebookAndSettingsSeconds() const;

    // ---- What the threads call (ThreadOwner) ----
    bool isExtensionCore() const override;
    void handleAddOnRequest(const RequestPtr& request) override;
    void notifyCoreTick() override;
    void notifyCoreThreadTaskExpired() override;
    void notifySdkThreadTaskExpired() override;
    bool queryAllForSdkThread() override;
    bool queryAllForCoreThread() override;
    void periodicCheck() override;
    void notify() override;
    void handleEngineRequest(const RequestPtr& request) override;
    void forwardToSdkThread(const RequestPtr& request) override;
    std::int32_t getBackgroundPolicyMode() const override;
    // Which audio devices the application is shown (the call handler's filter): 2 unless set.
    std::int32_t getAudioDevicePolicy() const;
    virtual void setAudioDevicePolicy(std::int32_t policy);

    // True when the code is this device's export access code and exports are allowed; the
    // database export runs only after this was true once in this run.
    virtual bool verifyDatabaseExportCode(const std::string& enteredCode);

    // ---- Components ----
    std::shared_ptr<ServiceLocator> getServiceLocator() const;
    std::shared_ptr<Database> getMainDatabase() const;
    std::shared_ptr<Database> getLoginDatabase() const;
    virtual std::shared_ptr<TransportBase> getTransport() const;
    virtual std::string getTempDirectory() const;
    // The current database key with its scheme prefix.
    virtual SecureBytes getPrefixedDbKey() const;

protected:
    // For test doubles: builds nothing.
    MessengerImpl();

public:
    // Asks the SDK thread to load one user (or, without an id, every phone book user) into
    // the phone book handler's participant cache; returns at once.
    virtual void refreshPhonebookSearchCache(const std::optional<std::string>& userId);
    // Asks the SDK thread to look for users whose data has not been downloaded yet; returns
    // at once.
    virtual void triggerLimitedUsersCheck();
    // Asks the core thread to add the participant to the call; returns at once.
    virtual void addParticipant(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant,
                                bool video);
    // Asks the core thread to dial the participant of the call; returns at once.
    virtual void doCall(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant, bool video);
    // Has the peer's DTLS certificate of a call checked on the SDK thread.
    virtual void checkDtlsCertificate(const std::string& sipId, const std::string& certificatePem,
                                      std::shared_ptr<Call> call, std::shared_ptr<Participant> participant);

    // The stored person with the user id; empty when none is stored. Throws
    // std::runtime_error while the main database is not open.
    virtual std::shared_ptr<Participant> getParticipantFromUserId(const std::string& userId);
    // The stored person with the user id, or a users row made for it with the type and names
    // and then loaded. Throws std::runtime_error while the main database is not open.
    virtual std::shared_ptr<Participant> getParticipantFromUserIdCreate(const std::string& userId,
                                                                        ParticipantType type,
                                                                        const std::string& firstName,
                                                                        const std::string& lastName);
    // False before the engine has a database.
    virtual bool isFeatureEnabled(Feature feature);
    // Empty while the account is not known.
    virtual std::shared_ptr<Participant> getOwnParticipant();
    // The stored team, "Unknown team" for an id that is not stored; empty without a phone book.
    virtual std::shared_ptr<Team> getTeam(const std::string& teamId);
    // Stores a new room under a fresh id (not created on the server yet) with the subject and
    // the own admin flag, tells the application that the room list changed, and returns it
    // loaded. Throws while the main database is not open.
    virtual std::shared_ptr<Room> createRoom(bool ownAdmin, const std::string& subject);
    // Whether room administration is on and the own device and every one of the members
    // support it.
    virtual bool isAdminSupported(const std::vector<std::shared_ptr<BaseParticipant>>& participants);
    // Tells the application that the favourite rooms changed; returns at once.
    virtual void notifyFavoriteRoomsUpdated();

    // Room requests. Each posts its request to the core thread (getMessages to the SDK
    // thread) and returns its id at once; the answer reaches the callback on the output
    // thread. Those that need the main database throw std::runtime_error while it is not
    // open. A role of 0 makes the given people admins, any other value plain members.
    virtual std::string setParticipants(std::shared_ptr<Room> room, const BaseParticipantList& participants,
                                        ResultCallback callback);
    virtual std::string setParticipants(std::shared_ptr<Room> room, const BaseParticipantList& admins,
                                        const BaseParticipantList& members, ResultCallback callback);
    virtual std::string addParticipant(std::shared_ptr<Room> room, std::shared_ptr<Participant> participant,
                                       ResultCallback callback);
    virtual std::string addParticipants(std::shared_ptr<Room> room,
                                        const std::vector<std::shared_ptr<Participant>>& participants,
                                        ResultCallback callback);
    virtual std::string addParticipants(std::shared_ptr<Room> room,
                                        const std::vector<std::shared_ptr<Participant>>& participants,
                                        std::int32_t role, ResultCallback callback);
    virtual std::string addParticipants(std::shared_ptr<Room> room,
                                        const std::vector<std::shared_ptr<Participant>>& admins,
                                        const std::vector<std::shared_ptr<Participant>>& members,
                                        ResultCallback callback);
    virtual std::string addBaseParticipants(std::shared_ptr<Room> room, const BaseParticipantList& admins,
                                            const BaseParticipantList& members, ResultCallback callback);
    virtual std::string addTeam(std::shared_ptr<Room> room, std::shared_ptr<Team> team,
                                ResultCallback callback);
    virtual std::string removeParticipant(std::shared_ptr<Room> room, std::shared_ptr<Participant> participant,
                                          ResultCallback callback);
    virtual std::string removeParticipants(std::shared_ptr<Room> room,
                                           const std::vector<std::shared_ptr<Participant>>& participants,
                                           ResultCallback callback);
    virtual std::string removeTeam(std::shared_ptr<Room> room, std::shared_ptr<Team> team,
                                   ResultCallback callback);
    // admin: nonzero grants admin rights, zero revokes them
    virtual std::string setAdmin(std::shared_ptr<Room> room, std::shared_ptr<Participant> participant,
                                 std::int32_t admin, ResultCallback callback);
    virtual std::string setSubject(std::shared_ptr<Room> room, const std::string& subject,
                                   ResultCallback callback);
    virtual std::string sendMessage(std::shared_ptr<Room> room, std::shared_ptr<MessageNormal> message,
                                    ResultCallback callback);
    virtual std::string getMessages(std::shared_ptr<MessageQuery> query, std::uint32_t offset,
                                    std::uint32_t count, ResultCallback callback);
    virtual std::string getAttachments(std::shared_ptr<Room> room, bool includeLocations,
                                       ResultCallback callback);
    virtual std::string markRoomAsRead(std::shared_ptr<Room> room, ResultCallback callback);
    virtual std::string deleteRoom(std::shared_ptr<Room> room, ForceDeleteRoom force, ResultCallback callback);
    virtual std::string setDraft(std::shared_ptr<Room> room, std::shared_ptr<MessageNormal> draft,
                                 ResultCallback callback);
    virtual std::string getDraft(std::shared_ptr<Room> room, ResultCallback callback);
    virtual std::string deleteDraft(std::shared_ptr<Room> room, ResultCallback callback);
    // Tells the members that the user is typing; no answer.
    virtual void sendComposing(std::shared_ptr<Room> room);

    // Whether this client declared the capability.
    virtual bool hasCapability(Capability capability);
    // The stored normal message with this local id, or empty (also for the other kinds);
    // throws std::runtime_error while the main database is not open.
    virtual std::shared_ptr<MessageNormal> getMessage(const std::string& messageId);
    virtual std::string getStorageDirectory();
    // The largest attachment the account may send, in MB; throws std::runtime_error while the
    // main database is not open.
    virtual std::int32_t getAttachmentSizeLimitMB();
    // Ask the core thread to edit, delete or toggle the own emoji reaction on the message;
    // each returns the request id at once and answers through the callback.
    virtual std::string editMessage(std::shared_ptr<MessageNormal> message, const std::string& text,
                                    ResultCallback callback);
    virtual std::string deleteMessage(std::shared_ptr<MessageNormal> message, ResultCallback callback);
    virtual std::string toggleEmojiReaction(std::shared_ptr<MessageNormal> message, const std::string& emoji,
                                            ResultCallback callback);
    // Has the chat handling recompute its expiry timers.
    virtual void setExpiryTimes();
    // Announces that the message's reading time has started; returns at once.
    virtual void notifyMessageTimerStarted(std::shared_ptr<MessageNormal> message);
    // Has the attachment write its cipher parameters into the chat database, on the caller's
    // thread; does nothing before the chat handling runs.
    virtual void storeAttachmentCryptoParams(std::shared_ptr<Attachment> attachment);

    // ---- Participant, team and call operations ----
    // The folder that holds the users' logo files, without a trailing "/".
    virtual std::string getLogoDirectory();
    // Asks for the person's logo file, downloading it when it is not stored yet; returns the
    // request id at once and answers through the callback. Throws std::runtime_error while
    // the main database is not open.
    virtual std::string getLogoPathAsync(std::shared_ptr<Participant> participant, ResultCallback callback);
    // Tells the application that the favourite people changed; returns at once.
    virtual void notifyFavoriteListUpdated();
    // Asks for the team's members; returns the request id at once and answers through the
    // callback. Throws std::runtime_error while the main database is not open.
    virtual std::string getTeamMembers(std::shared_ptr<Team> team, ResultCallback callback);
    // Call actions: each posts its request to the core thread and returns at once. Those
    // naming a participant pass an empty list when the participant is empty. Throw
    // std::runtime_error while the main database is not open.
    virtual void addParticipants(std::shared_ptr<Call> call,
                                 const std::vector<std::shared_ptr<Participant>>& participants, bool video);
    virtual void doCall(std::shared_ptr<Call> call, const std::vector<std::shared_ptr<Participant>>& participants,
                        bool video);
    virtual void doAnswer(std::shared_ptr<Call> call, bool video);
    virtual void doReject(std::shared_ptr<Call> call, _CallRejectReason reason);
    virtual void doHangup(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant);
    virtual void doPause(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant);
    virtual void doResume(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant);
    virtual void doMerge(std::shared_ptr<Call> call);
    // A new call to one person, or a conference of the list.
    virtual void doCall(std::shared_ptr<Participant> participant, bool video);
    virtual void doCall(const std::vector<std::shared_ptr<Participant>>& participants);
    // Answers through an event; the call may be empty.
    virtual std::string getParticipantCallStatus(std::shared_ptr<Participant> participant, ResultCallback callback);
    virtual std::string mergeCalls(std::shared_ptr<Call> first, std::shared_ptr<Call> second);
    // ---- End of participant, team and call operations ----

    // ---- Settings, devices, provisioning and directory (MessengerImplSettings.cpp,
    // MessengerImplDirectory.cpp) ----
    // Operations marked "guarded" throw std::runtime_error while the main database is not
    // open and post nothing. The request operations return the posted request's id at once;
    // the answer reaches the callback on the output thread.
    virtual void setAppGroupId(const std::string& groupId);
    virtual void setKeychainGroupId(const std::string& groupId);
    virtual bool isOnline();
    // Guarded.
    virtual void setFeatureOverrides(const std::vector<std::pair<Feature, bool>>& overrides);
    // The own account from the given database (the main one by default), or from the login
    // database's credentials while there is no main database; all empty without either.
    virtual SystemInfo getSystemInfo(std::shared_ptr<Database> database = nullptr);
    virtual std::string getSdkVersion();
    // The main database's file while it is open, else the login database's.
    virtual std::string getDatabaseFilePath();
    virtual void removeProvisioning();
    virtual RegistrationStatus getRegistrationStatus();
    // Guarded.
    virtual std::string setTunnelSettings(TunnelModeOverride mode, TunnelSipOverride sip,
                                          ResultCallback callback);
    virtual std::string getTunnelSettings(ResultCallback callback);
    virtual std::string getIceSetting(ResultCallback callback);
    virtual std::string setAudioSettings(AudioSettings settings, ResultCallback callback);
    virtual std::string getAudioSettings(ResultCallback callback);
    // Not guarded.
    virtual std::string getVideoStatus(ResultCallback callback);
    virtual std::string reloadVideoDevices(ResultCallback callback);
    virtual std::string setActiveVideoDevice(std::shared_ptr<VideoDevice> device, ResultCallback callback);
    virtual std::string getVideoSizes(ResultCallback callback);
    virtual std::string setVideoSize(std::shared_ptr<VideoSize> size, ResultCallback callback);
    virtual std::string getVideoSize(ResultCallback callback);
    virtual std::string getAudioStatus(ResultCallback callback);
    virtual std::string reloadAudioDevices(ResultCallback callback);
    // Either device may be empty: that direction stays as it is.
    virtual std::string setActiveAudioDevices(std::shared_ptr<AudioDevice> playback,
                                              std::shared_ptr<AudioDevice> recording,
                                              ResultCallback callback);
    virtual std::string setActiveAudioDevice(std::shared_ptr<AudioDevice> device, ResultCallback callback);
    virtual void setAudioResources(std::shared_ptr<AudioResources> resources);
    // The client's declared capabilities go with the registration.
    virtual std::string registerDevice(const std::string& deviceName, const std::string& app,
                                       const std::string& appVersion, const std::string& manufacturer,
                                       const std::string& model, const std::string& os,
                                       const std::string& osVersion, bool pushTimeout,
                                       std::vector<std::shared_ptr<PushToken>> pushTokens,
                                       ResultCallback callback);
    std::string enterMigrationMode(ResultCallback callback);
    std::string exitMigrationMode(ResultCallback callback);
    // Guarded; answered on the SDK thread.
    virtual std::string doProvisioning(const std::string& url, ResultCallback callback);
    virtual std::string tryDownloadProvisioning(const std::string& url, ResultCallback callback);
    // Guarded.
    std::string removeBaseParticipants(std::shared_ptr<Room> room, const BaseParticipantList& participants,
                                       ResultCallback callback);

    // Directory. The phone book and company queries are not guarded (answered empty while
    // the main database is closed); the others are.
    virtual std::string getUsersInPhonebook(std::shared_ptr<PhonebookQuery> query, ResultCallback callback);
    virtual std::string getUsersInPhonebook(const std::string& company, const std::string& department,
                                            bool messagingOnly, bool includeUnregistered,
                                            PhonebookSortOrder sortOrder, ResultCallback callback);
    virtual std::string getCompanyAndDepartment(std::shared_ptr<PhonebookQuery> query,
                                                ResultCallback callback);
    virtual std::string getCompanyAndDepartment(bool messagingOnly, ResultCallback callback);
    virtual std::string getEmergencyLists(ResultCallback callback);
    virtual std::string getTeams(ResultCallback callback);
    virtual std::string getFavorites(PhonebookSortOrder sortOrder, ResultCallback callback);
    // Lookups, guarded; empty when nothing is stored.
    virtual std::shared_ptr<Participant> getParticipantFromSip(const std::string& sipId);
    std::shared_ptr<Participant> getParticipantFromSipCreate(const std::string& sipId, ParticipantType type,
                                                             const std::string& firstName,
                                                             const std::string& lastName);
    virtual std::shared_ptr<Room> getRoomFromRoomId(const std::string& roomId);
    virtual void setUserAsFavorite(std::shared_ptr<Participant> participant, bool favorite);
    virtual std::string getSipUri(const std::string& address);
    virtual std::string getSipDisplayName(const std::string& address);
    virtual std::string getSipUsername(const std::string& address);
    virtual std::string getSipDomain(const std::string& address);

    // ---- Logos and limited users (MessengerImplLogos.cpp) ----
    // The participant's logo file when it is stored; never downloads.
    virtual std::string getLogoPath(std::shared_ptr<Participant> participant);
    // Posts the end of a logo download to the SDK thread, which answers the waiting requests.
    void postLogoDownloadEnded(const std::string& checksum, bool success);

    // ---- Call control, media and history (MessengerImplCalls.cpp, MessengerImplMedia.cpp) ----
    // Guarded.
    virtual std::string getCoreCallStatus(ResultCallback callback);
    virtual std::string getNumberOfCalls(ResultCallback callback);
    virtual std::string getCallStatistics(std::shared_ptr<Call> call, std::int32_t intervalSeconds,
                                          ResultCallback callback);
    virtual std::string callStateToString(std::int32_t state);
    // Guarded.
    virtual void setMicrophone(MicrophoneState state);
    virtual std::string getMicrophone(ResultCallback callback);
    virtual void setSpeaker(SpeakerState state);
    virtual std::string getSpeaker(ResultCallback callback);
    // Not guarded.
    virtual std::string startVideoViews(void* receivedView, void* previewView, ResultCallback callback);
    virtual std::string setVideoCamera(std::int32_t camera, ResultCallback callback);
    // Switches between cameras 0 and 1.
    virtual std::string setVideoCamera(ResultCallback callback);
    virtual std::string getVideoCamera(ResultCallback callback);
    virtual std::string setVideoOrientation(std::int32_t orientation, ResultCallback callback);
    virtual std::string getVideoOrientation(ResultCallback callback);
    virtual std::string setVideoStreamEnabled(std::shared_ptr<Call> call,
                                              std::shared_ptr<Participant> participant, bool enabled,
                                              ResultCallback callback);
    virtual std::string getVideoStreamEnabled(std::shared_ptr<Call> call,
                                              std::shared_ptr<Participant> participant,
                                              ResultCallback callback);
    virtual std::string setVideoStaticImage(const std::string& imagePath, ResultCallback callback);
    // Guarded.
    virtual void setNetworkSimulatorParams(std::shared_ptr<NetworkSimulatorParams> parameters);
    virtual void setRecordFilePath(const std::string& path);
    // Guarded. The first page of the history, newest first; the caller pages on with loadMore.
    virtual std::shared_ptr<CallHistory> getCallHistory(std::int32_t count);
    virtual std::shared_ptr<CallHistory> getCallHistory(std::shared_ptr<Participant> participant,
                                                        std::int32_t count);
    virtual std::shared_ptr<FavoriteCallHistory> getFavoriteCallHistory(std::int32_t count);
    // Guarded. An empty id clears the whole history.
    virtual void clearCallHistory(const std::string& callId);
    // ---- End of settings, directory, logos, call control and media ----

    // ---- Attachments, call-side and participant operations, the application's values and
    // the client id (MessengerImplAttachments.cpp, MessengerImplParticipants.cpp,
    // MessengerImplValues.cpp) ----
    // Operations marked "guarded" throw std::runtime_error while the main database is not
    // open and post nothing. Request operations return the posted request's id at once; the
    // answer reaches the callback on the output thread. Factories store nothing.
    virtual std::shared_ptr<Attachment> createAttachment(const std::vector<unsigned char>& content,
                                                         std::int32_t contentType);
    virtual std::shared_ptr<Attachment> createAttachment(const unsigned char* data, std::uint64_t length,
                                                         std::int32_t contentType);
    // Throws for a file that does not exist.
    virtual std::shared_ptr<Attachment> createAttachment(const std::string& filePath,
                                                         std::int32_t contentType);
    virtual std::shared_ptr<Location> createLocation(double latitude, double longitude, double altitude);
    // The attachments of every room; locations only when asked for.
    virtual std::string getAttachments(bool includeLocations, ResultCallback callback);
    virtual std::string setAttachmentThumbnail(std::shared_ptr<Attachment> attachment,
                                               const SecureBytes& thumbnail, ResultCallback callback);
    // Guarded.
    virtual std::string deleteAttachmentFile(std::shared_ptr<Attachment> attachment, ResultCallback callback);
    // Writes the attachment's plain content to the path; answered with a success flag.
    virtual std::string createUnencryptedTempFile(std::shared_ptr<Attachment> attachment,
                                                  const std::string& path, ResultCallback callback);
    // Uploads to the first address of the named endpoint, with "/" and the path appended
    // when the path is not empty: a multipart form, or a body (every byte of it, a trailing
    // zero included) with an optional "identifier" parameter.
    std::string uploadItem(const std::string& endpoint, const std::string& path,
                           const std::map<std::string, PostFormValue>& formValues, ResultCallback callback);
    std::string uploadItem(const std::string& endpoint, const std::string& path, const std::string& identifier,
                           const SecureString& data, ResultCallback callback);
    // Guarded. Empty when no attachment of the id is stored.
    virtual std::shared_ptr<Attachment> getAttachment(const std::string& attachmentId);

    // Calls and participants made in memory, with this engine; nothing is stored.
    std::shared_ptr<Call> createCall();
    virtual std::shared_ptr<Call> createCall(std::shared_ptr<Participant> participant);
    virtual std::shared_ptr<Call> createCall(const std::vector<std::shared_ptr<Participant>>& participants);
    virtual std::shared_ptr<Participant> createParticipant(const std::string& sipId,
                                                           const std::string& firstName,
                                                           const std::string& lastName, ParticipantType type);
    // A messaging user with the name as last name.
    virtual std::shared_ptr<Participant> createParticipant(const std::string& sipId, const std::string& name);
    virtual std::string sendDtmfTones(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant,
                                      const std::string& tones, ResultCallback callback);
    // An in-memory participant is stored first, so that the entry names a stored user; an
    // empty time means now.
    virtual std::string createEntryForMissedCall(std::shared_ptr<Participant> participant,
                                                 std::shared_ptr<Time> time, ResultCallback callback);
    // Guarded. The missed incoming calls that ended after the last reset.
    virtual std::uint16_t getMissedCallCount();
    // Guarded. Without a participant every missed call so far stops counting; with one, only
    // that person's.
    virtual void resetMissedCallCount(std::shared_ptr<Participant> participant);
    // Guarded. The stored user of the SIP id, or a new one of type 3 (conference endpoint)
    // or 2 (SIP phone); empty when none can be made.
    virtual std::shared_ptr<Participant> getConferenceEndpointParticipant(const std::string& sipId,
                                                                          const std::string& firstName,
                                                                          const std::string& lastName);
    virtual std::shared_ptr<Participant> getSipPhoneParticipant(const std::string& sipId,
                                                                const std::string& firstName,
                                                                const std::string& lastName);
    virtual std::string getConferenceDomains(ResultCallback callback);
    // The call handler's audio device filter (getAudioDevicePolicy reads it back).
    virtual void setAudioDeviceMode(std::int32_t mode);

    // The application's own values, guarded. A value belongs to its domain and key: no other
    // pair, and none of the SDK's settings, shares its row. A number that was stored as text
    // that is no number reads as the default.
    virtual void setValue(const std::string& domain, const std::string& key, std::uint64_t value);
    virtual void setValue(const std::string& domain, const std::string& key, const std::string& value);
    virtual std::uint64_t getValue(const std::string& domain, const std::string& key,
                                   std::uint64_t defaultValue);
    virtual std::string getValue(const std::string& domain, const std::string& key,
                                 const std::string& defaultValue);
    // The transport's client id, recorded when the core thread set the transport up; empty before.
    virtual std::string getClientId();
    // Asks the core thread to export the database below the folder (after the access code
    // was verified in this run).
    virtual std::string exportDatabase(const std::string& destination, ResultCallback callback);
    // The time of the stored phone book (the server's, in milliseconds); empty without an
    // account row. Guarded.
    virtual std::shared_ptr<Time> getTimestampOfPhonebook();
    // The push notification's content, decrypted with this device's push key; empty when it
    // cannot be decrypted.
    virtual std::string decryptPushMessage(const std::string& payload);
    // Read by the core thread's background policy at its next decision.
    virtual void setBackgroundPolicyMode(std::int32_t mode);
    // Handed to both request threads, where they exist.
    virtual void setLongRunningTaskProvider(std::shared_ptr<LongRunningTaskProvider> provider);
    virtual void addAddOn(std::shared_ptr<AddOn> addOn);
    // Ready-made requests of other SDK components, posted unchanged.
    void postToSdkThread(const RequestPtr& request);
    void postToCoreThread(const RequestPtr& request);

private:
    // Posts the request to the SDK thread with the caller's completion callback; its request id.
    std::string postToSdk(const RequestPtr& request, ResultCallback callback);
    // ---- End of attachments, call-side and participant operations, values and client id ----
private:
    void doCallAction(int32_t action, std::shared_ptr<Call> call, std::vector<std::shared_ptr<Participant>> participants,
                      bool video);
    using Clock = std::chrono::steady_clock;

    // ---- Construction (MessengerImpl.cpp) ----
    CoreType coreType() const;
    void checkDirectory(const std::string& path, const char* argument, const char* error) const;
    void buildComponents(const Arguments& arguments);
    void buildThreads(const std::string& suffix);
    void setUpRootCertificates(const std::string& rootCaFilePath);
    // Throws the interface guard's error while the main database is not open.
    void checkDatabaseOpen(const char* operation, int line);
    // A copy of a component that stop may release at any time, taken under the lock.
    template <typename T>
    std::shared_ptr<T> underLock(const std::shared_ptr<T>& component) const {
        std::lock_guard lock(mComponentsMutex);
        return component;
    }
    void postToCore(const RequestPtr& request);
    // Posts the request with the caller's completion callback; its request id.
    std::string postToCore(const RequestPtr& request, ResultCallback callback);
    void postToSdk(const RequestPtr& request);
    void sendEvent(const EventPtr& event);

    // ---- Start-up (MessengerImplStart.cpp) ----
    void openLoginDatabase();
    void startThreadsAndHandlers();
    void createMainDatabase();
    void openMainDatabase(const SecureBytes& key);
    void distributeMainDatabase();
    void requestDbKey(bool toggled);
    void startupCommonPart();
    bool markMainDatabaseOpen();
    void readyToStart();
    void logVersions();
    void logCapabilities();
    void registerCallbackForProvisionedEvent();
    void registerCallbackForKeyAvailableEvent();
    void onKeyAvailable(bool available);
    void onProvisioned(bool provisioned);
    void onConnected(bool connected);
    void chooseMigration();
    int startupState();

    // ---- Running (MessengerImplRun.cpp) ----
    void onSleepStateChanged(SleepState state);
    void onPhonebookResult(bool changed);
    void onPhonebookError(int code);
    void onSettingsResult(bool changed);
    void postConnectivityUpdate();
    void selfDestruct();
    bool periodicDownloadsAllowed();

    // ---- Requests of the SDK thread (MessengerImplSdkRequests.cpp) ----
    void answerPhonebookQuery(const RequestPtr& request);
    void answerConferenceDomains(const RequestPtr& request);
    void refreshSearchCacheNow(const RequestPtr& request);
    void answerUnhandled(const RequestPtr& request);
    void answerEmpty(const RequestPtr& request);

    // ---- Directory, logos and limited users (MessengerImplDirectory.cpp, MessengerImplLogos.cpp) ----
    std::vector<std::shared_ptr<Participant>> loadPhonebook(const std::shared_ptr<PhonebookQuery>& query);
    void answerDirectoryList(const RequestPtr& request);
    void answerCompanyAndDepartment(const RequestPtr& request);
    void answerEmergencyLists(const RequestPtr& request);
    void answerTeams(const RequestPtr& request);
    void answerTeamMembers(const RequestPtr& request);
    void answerFavorites(const RequestPtr& request);
    void handleParticipantLogoRequest(const RequestPtr& request);
    void completeLogoRequests(const std::string& checksum, bool success);
    void startLogoDownload(const std::shared_ptr<Participant>& participant, const std::string& path,
                           const std::string& checksum);
    void checkLimitedUsers();
    void requestLimitedUsers(const std::vector<std::string>& userIds);
    void onLimitedUsersDownloaded(const std::vector<std::string>& userIds,
                                  const std::map<std::string, std::shared_ptr<Participant>>& before);
    void onLimitedUsersFailed(const std::vector<std::string>& userIds);
    void retryLimitedUsersWhenDue();

    // ---- Database export (MessengerImplExport.cpp) ----
    void exportDatabase(const std::shared_ptr<ExportDatabaseReq>& request);

    // ---- Main database's query objects in the locator (MessengerImplStart.cpp) ----
    void registerLoaders(const std::shared_ptr<Database>& database);

    std::shared_ptr<ServiceLocator> mServiceLocator;
    std::shared_ptr<SdkThread> mSdkThread;
    std::shared_ptr<CoreThread> mCoreThread;
    std::shared_ptr<OutputThread> mOutputThread;
    std::shared_ptr<TransportBase> mTransport;
    std::atomic<MessengerCommon*> mParent = nullptr;
    CoreType mCoreType = CoreTypeLegacy;
    // Guards the two databases and the handlers that the listeners and stop swap.
    mutable std::mutex mComponentsMutex;
    std::shared_ptr<Database> mLoginDatabase;
    std::shared_ptr<Database> mMainDatabase;
    std::string mStorageDirectory;
    std::string mTempDirectory;
    std::string mMainDatabaseName;
    std::string mMainDatabasePath;
    std::shared_ptr<ProvisioningHandler> mProvisioningHandler;
    std::shared_ptr<ConnectionHandler> mConnectionHandler;
    std::shared_ptr<PhonebookHandler> mPhonebookHandler;
    std::shared_ptr<LocalKeyHandler> mLocalKeyHandler;
    std::atomic<bool> mStarted = false;
    std::shared_ptr<SystemStateHandler> mSystemStateHandler;
    std::shared_ptr<CallHandler> mCallHandler;
    std::shared_ptr<ChatHandler> mChatHandler;
    std::atomic<std::uint64_t> mPhonebookAndSettingsSeconds = 10;
    std::atomic<std::int64_t> mSavedPhonebookAndSettingsSeconds = -1;
    std::multimap<std::string, std::shared_ptr<ParticipantLogoReq>> mPendingLogoRequests;
    std::atomic<bool> mSelfDestructRequested = false;
    std::atomic<bool> mBackgroundMode = false;
    std::shared_ptr<MigrationHandler> mMigrationHandler;
    // The side of mMigrationHandler.
    MigrationType mMigrationSide{};
    Clock::time_point mLastCertificateRenewalCheck{};
    std::int32_t mCertificateRenewalCheckSeconds = 600;
    std::shared_ptr<FeatureHandler> mFeatureHandler;
    std::shared_ptr<ServerEndpointLoader> mServerEndpointLoader;
    std::atomic<bool> mDbKeyToggled = false;
    std::atomic<bool> mRevoked = false;
    std::vector<Capability> mClientCapabilities;
    std::atomic<bool> mFirstPhonebookCheck = true;
    std::atomic<bool> mPhonebookCheckRunning = false;
    std::atomic<bool> mSettingsCheckRunning = false;
    bool mSecureStorageEncryption = true;
    std::atomic<std::int32_t> mAudioDeviceMode = 2;
    std::shared_ptr<AddOnHandler> mAddOnHandler;
    std::shared_ptr<HttpClient> mHttpClient;
    std::shared_ptr<WebRequestProvider> mWebRequestProvider;
    std::shared_ptr<HttpHandler> mHttpHandler;
    Clock::time_point mLastPeriodicCheck = Clock::now();
    std::atomic<std::int32_t> mBackgroundPolicyMode = 2;
    std::atomic<std::int32_t> mAudioDevicePolicy = 2;
    std::shared_ptr<DeepSleepTracker> mDeepSleepTracker;
    std::unique_ptr<LockFile> mLockFile;
    std::shared_ptr<RequestRouter> mRequestRouter;
    // Set once stop has begun: a second stop returns at once, and no opening of the main
    // database marks it open any more.
    std::atomic<bool> mStopped = false;
    // Held while "MainDbOpen" is set or cleared together with the check or the setting of
    // mStopped: an opening that finishes on another thread while stop runs cannot mark the
    // database open after stop has closed it.
    std::mutex mDbOpenStateMutex;
    std::atomic<bool> mExportCodeVerified = false;
    // The limited-users check after a failed user-data download waits until this time;
    // each failure in a row doubles the wait.
    std::mutex mLimitedUsersMutex;
    std::optional<Clock::time_point> mLimitedUsersRetryAt;
    std::chrono::seconds mLimitedUsersBackoff{0};

    // ---- Device migration and the start-up state (MessengerImplMigration.cpp) ----
public:
    // Makes the handler of one migration side for the engine, its main database and its
    // locator.
    using MigrationHandlerFactory =
        std::function<std::shared_ptr<MigrationHandler>(MigrationType, std::shared_ptr<MessengerImpl>,
                                                        std::shared_ptr<Database>, std::shared_ptr<ServiceLocator>)>;
    // Feature EnableMigration on and the server's endpoint table names the session start.
    virtual bool isMigrationAvailable();
    // Each makes the migration handler when needed (checkMigrationHandlerCreation; the device
    // list is served by the handler held, else by an import handler), posts the request with
    // the callback and returns its id.
    virtual std::string getMigrationDevices(ResultCallback callback);
    virtual std::string startMigrationImport(ResultCallback callback);
    virtual std::string startMigrationExport(const std::string& sessionId, ResultCallback callback);
    // Nothing without a migration handler.
    virtual void cancelMigration();
    // Throw std::runtime_error while the main database is not open.
    virtual std::shared_ptr<MigrationAttachmentProgress> getMigrationStatus();
    virtual std::string getMigrationSessionId();
    virtual std::int32_t getStartupState();
    void setStartupState(std::int32_t state);
    // A stored 0 becomes 1 on a provisioned device, 3 otherwise; called when the main
    // database opens.
    void initStartupState();
    // Only while waiting for the migration choice (4): normal start (1) and the core set-up.
    virtual void skipMigration();
    // The sides' handlers; until one is set no migration handler can be made.
    void setMigrationHandlerFactory(MigrationHandlerFactory factory);
    bool isMigrationRunning() const;

private:
    // Makes the side's handler when the engine holds none, or holds an idle one of the other
    // side; a running handler of the other side stays and refuses the request with a reason.
    void checkMigrationHandlerCreation(MigrationType type);
    std::shared_ptr<MigrationHandler> migrationHandler() const;
    // Types 104, 105, 106 and 133 on the SDK thread.
    void handleMigrationRequest(const RequestPtr& request);
    std::string postMigrationRequest(const RequestPtr& request, ResultCallback callback);
    std::string resumeMigrationImport();
    std::string resumeMigrationExport();
    // After a normal start: the side whose attachments may still be moving.
    void resumeMigrationAfterStart();
    void onMigrationDone(bool done);

    // The import side for type import, the export side otherwise.
    static std::shared_ptr<MigrationHandler> makeMigrationSide(MigrationType type, std::shared_ptr<MessengerImpl> engine,
                                                               std::shared_ptr<Database> database,
                                                               std::shared_ptr<ServiceLocator> locator);
    MigrationHandlerFactory mMigrationHandlerFactory = makeMigrationSide;
    // ---- Rooms, membership and messages (MessengerImplRooms.cpp, MessengerImplMessages.cpp) ----
public:
    // Room lists: every room, the rooms of one person or team, or of a list of them; guarded.
    virtual std::string getRoomList(bool includeRoomsWithoutMessages, ResultCallback callback);
    virtual std::string getRoomList(std::shared_ptr<BaseParticipant> participant,
                                    bool includeRoomsWithoutMessages, ResultCallback callback);
    virtual std::string getRoomList(const BaseParticipantList& participants, bool includeRoomsWithoutMessages,
                                    ResultCallback callback);
    virtual std::string getRoomList(std::shared_ptr<RoomQuery> query, ResultCallback callback);
    // Role 0 makes the person an admin, any other value a plain member.
    virtual std::string addParticipant(std::shared_ptr<Room> room, std::shared_ptr<Participant> participant,
                                       std::int32_t role, ResultCallback callback);
    // Look-ups, guarded. The server room id may be given in part; an exact match comes first.
    virtual std::shared_ptr<Room> getRoomFromServerId(const std::string& serverRoomId);
    // The direct rooms of a person (or the team rooms of a team) that can take messages.
    std::vector<std::shared_ptr<Room>> getRoomsWithParticipants(std::shared_ptr<BaseParticipant> participant);
    std::shared_ptr<Room> getRoomWithParticipant(std::shared_ptr<BaseParticipant> participant);
    // The direct room with the person or team, stored at once when there is none yet; two
    // callers at the same time get the same room. Guarded.
    virtual std::shared_ptr<Room> getDmChatRoom(std::shared_ptr<BaseParticipant> participant);
    // A new stored room with the subject whose members the chat handler sets; empty (and a
    // warning) for an invalid subject or too many members. Guarded once the subject is valid.
    virtual std::shared_ptr<Room>
    getNewGroupChatRoom(const std::string& subject,
                        const std::vector<std::shared_ptr<Participant>>& participants,
                        ResultCallback callback);
    virtual std::shared_ptr<Room> getNewTeamChatRoom(const std::string& subject, std::shared_ptr<Team> team,
                                                     ResultCallback callback);
    // Stores the room (not created on the server yet) and tells the application. Guarded.
    void storeNewRoom(std::shared_ptr<Room> room);
    // Not empty, valid UTF-8, no space at either end, no control, noncharacter or private-use
    // code point.
    static bool isValidSubject(const std::string& subject);
    // The text without those code points and without spaces at either end; empty for a text
    // that is not UTF-8.
    static std::string sanitizeSubject(const std::string& subject);
    // Guarded: 50 with the large-room feature, else 30.
    virtual std::int32_t getMaxRoomParticipantsAllowed();
    virtual ReadStatusVisibility getReadStatusVisibility(std::shared_ptr<Room> room);
    // A page of the room's messages (only the received ones with ignoreOwn), on the SDK thread.
    virtual std::string getMessages(std::shared_ptr<Room> room, std::uint32_t offset, std::uint32_t count,
                                    bool ignoreOwn, ResultCallback callback);
    // The SDK thread's part of a message page.
    void handleGetMessagesRequest(const std::shared_ptr<GetMessagesReq>& request);
    // Guarded.
    virtual std::string getPendingMessages(ResultCallback callback);
    virtual std::uint64_t getNofUnreadMessages();
    // When the next hidden message becomes readable; empty when none waits.
    virtual std::shared_ptr<Time> getTimestampOfNextMessageBecomingReadable();
    // A new message that is neither stored nor sent.
    virtual std::shared_ptr<MessageNormal> createMessage(const std::string& text);
    // Standard messages, guarded. Only the user's own ones can be renamed or removed; saving
    // stores the list's order (the others come before it).
    virtual std::shared_ptr<StandardMessages> getStandardMessages();
    virtual void saveStandardMessages(const std::vector<std::shared_ptr<StandardMessage>>& messages);
    virtual void addStandardMessage(const std::string& text);
    virtual void removeStandardMessage(std::shared_ptr<StandardMessage> message);
    virtual void renameStandardMessage(std::shared_ptr<StandardMessage> message, const std::string& text);

private:
    // Makes getDmChatRoom's look-up and creation one step.
    std::mutex mDirectRoomMutex;
    // ---- End of rooms, membership and messages ----

    // ---- Client certificates, phone book version, features and the endpoint loader
    // (MessengerImplCertificates.cpp) ----
public:
    // Posts the SDK thread's renewal (checkOnly: only when the certificate is about to
    // expire). Skipped with a warning while a migration runs; guarded otherwise.
    virtual void renewClientCertificate(bool checkOnly);
    // The end of validity of the TLS client certificate, "YYYY-MM-DD hh:mm"; empty when there
    // is none or it cannot be read.
    virtual std::string getClientCertificateExpiry();
    // The common name of the provisioning server's client certificate that device management
    // pushed into the storage folder; empty when none is there.
    virtual std::string getQpvClientCertificateCommonName();
    // The phone book format version asked for with every phone book download (2.3 until set).
    virtual void setPhonebookVersion(std::int32_t major, std::int32_t minor);
    // Answers the feature questions of the engine and of the provisioning handler from now on.
    virtual void setFeatureHandler(std::shared_ptr<FeatureHandler> features);

private:
    // The loader (a default one when none was given) reads the engine's current database and
    // serves the web request provider.
    void applyServerEndpointLoader();
    // ---- End of client certificates, phone book version, features and the endpoint loader ----

    // ---- Clock of the certificate renewal check (MessengerImplRenewalClock.cpp) ----
public:
    // Where the renewal check on reconnection reads the time; the steady clock unless a test
    // moves its own.
    void setRenewalClock(SteadyClockSource clock);

private:
    SteadyClockSource mRenewalClock = steadyNow;
    // ---- End of the clock of the certificate renewal check ----
};

} // namespace vantorel
