#pragma once

#include "communication-sdk/Capability.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/ParticipantType.h"
#include "objects/BaseParticipantList.h"
#include "threads/CommonHeader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

class Attachment;
class BaseParticipant;
class Call;
class MessageNormal;
class MessageQuery;
class Participant;
class Room;
class Team;

// 0 no force
enum ForceDeleteRoom : int32_t;
// 0 rejected, 1 busy
enum _CallRejectReason : int32_t;

// The SDK's engine. It holds only the operations that its components call so far, and the
// engine that implements them is not built yet: until it is, no component is handed one.
class MessengerImpl {
public:
    virtual ~MessengerImpl() = default;

    // Asks the SDK thread to load one user (or, without an id, every phone book user) into
    // the phone book handler's participant cache; returns at once.
    virtual void refreshPhonebookSearchCache(const std::optional<std::string>& userId) = 0;
    // Asks the SDK thread to look for users whose data has not been downloaded yet; returns
    // at once.
    virtual void triggerLimitedUsersCheck() = 0;
    // Asks the core thread to add the participant to the call; returns at once.
    virtual void addParticipant(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant,
                                bool video) = 0;
    // Asks the core thread to dial the participant of the call; returns at once.
    virtual void doCall(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant, bool video) = 0;

    // The stored person with the user id; empty when none is stored. Throws
    // std::runtime_error while the main database is not open.
    virtual std::shared_ptr<Participant> getParticipantFromUserId(const std::string& userId) = 0;
    // The stored person with the user id, or a users row made for it with the type and names
    // and then loaded. Throws std::runtime_error while the main database is not open.
    virtual std::shared_ptr<Participant> getParticipantFromUserIdCreate(const std::string& userId,
                                                                        ParticipantType type,
                                                                        const std::string& firstName,
                                                                        const std::string& lastName) = 0;
    // False before the engine has a database.
    virtual bool isFeatureEnabled(Feature feature) = 0;
    // Empty while the account is not known.
    virtual std::shared_ptr<Participant> getOwnParticipant() = 0;
    // Whether room administration is on and the own device and every one of the members
    // support it.
    virtual bool isAdminSupported(const std::vector<std::shared_ptr<BaseParticipant>>& participants) = 0;
    // Tells the application that the favourite rooms changed; returns at once.
    virtual void notifyFavoriteRoomsUpdated() = 0;

    // Room requests. Each posts its request to the core thread (getMessages to the SDK
    // thread) and returns its id at once; the answer reaches the callback on the output
    // thread. Those that need the main database throw std::runtime_error while it is not
    // open. A role of 0 makes the given people admins, any other value plain members.
    virtual std::string setParticipants(std::shared_ptr<Room> room, const BaseParticipantList& participants,
                                        ResultCallback callback) = 0;
    virtual std::string setParticipants(std::shared_ptr<Room> room, const BaseParticipantList& admins,
                                        const BaseParticipantList& members, ResultCallback callback) = 0;
    virtual std::string addParticipant(std::shared_ptr<Room> room, std::shared_ptr<Participant> participant,
                                       ResultCallback callback) = 0;
    virtual std::string addParticipants(std::shared_ptr<Room> room,
                                        const std::vector<std::shared_ptr<Participant>>& participants,
                                        ResultCallback callback) = 0;
    virtual std::string addParticipants(std::shared_ptr<Room> room,
                                        const std::vector<std::shared_ptr<Participant>>& participants,
                                        std::int32_t role, ResultCallback callback) = 0;
    virtual std::string addParticipants(std::shared_ptr<Room> room,
                                        const std::vector<std::shared_ptr<Participant>>& admins,
                                        const std::vector<std::shared_ptr<Participant>>& members,
                                        ResultCallback callback) = 0;
    virtual std::string addBaseParticipants(std::shared_ptr<Room> room, const BaseParticipantList& admins,
                                            const BaseParticipantList& members, ResultCallback callback) = 0;
    virtual std::string addTeam(std::shared_ptr<Room> room, std::shared_ptr<Team> team,
                                ResultCallback callback) = 0;
    virtual std::string removeParticipant(std::shared_ptr<Room> room, std::shared_ptr<Participant> participant,
                                          ResultCallback callback) = 0;
    virtual std::string removeParticipants(std::shared_ptr<Room> room,
                                           const std::vector<std::shared_ptr<Participant>>& participants,
                                           ResultCallback callback) = 0;
    virtual std::string removeTeam(std::shared_ptr<Room> room, std::shared_ptr<Team> team,
                                   ResultCallback callback) = 0;
    // admin: nonzero grants admin rights, zero revokes them
    virtual std::string setAdmin(std::shared_ptr<Room> room, std::shared_ptr<Participant> participant,
                                 std::int32_t admin, ResultCallback callback) = 0;
    virtual std::string setSubject(std::shared_ptr<Room> room, const std::string& subject,
                                   ResultCallback callback) = 0;
    virtual std::string sendMessage(std::shared_ptr<Room> room, std::shared_ptr<MessageNormal> message,
                                    ResultCallback callback) = 0;
    virtual std::string getMessages(std::shared_ptr<MessageQuery> query, std::uint32_t offset,
                                    std::uint32_t count, ResultCallback callback) = 0;
    virtual std::string getAttachments(std::shared_ptr<Room> room, bool includeLocations,
                                       ResultCallback callback) = 0;
    virtual std::string markRoomAsRead(std::shared_ptr<Room> room, ResultCallback callback) = 0;
    virtual std::string deleteRoom(std::shared_ptr<Room> room, ForceDeleteRoom force, ResultCallback callback) = 0;
    virtual std::string setDraft(std::shared_ptr<Room> room, std::shared_ptr<MessageNormal> draft,
                                 ResultCallback callback) = 0;
    virtual std::string getDraft(std::shared_ptr<Room> room, ResultCallback callback) = 0;
    virtual std::string deleteDraft(std::shared_ptr<Room> room, ResultCallback callback) = 0;
    // Tells the members that the user is typing; no answer.
    virtual void sendComposing(std::shared_ptr<Room> room) = 0;

    // Whether this client declared the capability.
    virtual bool hasCapability(Capability capability) = 0;
    // The stored normal message with this local id, or empty (also for the other kinds);
    // throws std::runtime_error while the main database is not open.
    virtual std::shared_ptr<MessageNormal> getMessage(const std::string& messageId) = 0;
    virtual std::string getStorageDirectory() = 0;
    // The largest attachment the account may send, in MB; throws std::runtime_error while the
    // main database is not open.
    virtual std::int32_t getAttachmentSizeLimitMB() = 0;
    // Ask the core thread to edit, delete or toggle the own emoji reaction on the message;
    // each returns the request id at once and answers through the callback.
    virtual std::string editMessage(std::shared_ptr<MessageNormal> message, const std::string& text,
                                    ResultCallback callback) = 0;
    virtual std::string deleteMessage(std::shared_ptr<MessageNormal> message, ResultCallback callback) = 0;
    virtual std::string toggleEmojiReaction(std::shared_ptr<MessageNormal> message, const std::string& emoji,
                                            ResultCallback callback) = 0;
    // Has the chat handling recompute its expiry timers.
    virtual void setExpiryTimes() = 0;
    // Announces that the message's reading time has started; returns at once.
    virtual void notifyMessageTimerStarted(std::shared_ptr<MessageNormal> message) = 0;
    // Has the attachment write its cipher parameters into the chat database, on the caller's
    // thread; does nothing before the chat handling runs.
    virtual void storeAttachmentCryptoParams(std::shared_ptr<Attachment> attachment) = 0;

    // ---- Participant, team and call operations ----
    // The folder that holds the users' logo files, without a trailing "/".
    virtual std::string getLogoDirectory() = 0;
    // Asks for the person's logo file, downloading it when it is not stored yet; returns the
    // request id at once and answers through the callback. Throws std::runtime_error while
    // the main database is not open.
    virtual std::string getLogoPathAsync(std::shared_ptr<Participant> participant, ResultCallback callback) = 0;
    // Tells the application that the favourite people changed; returns at once.
    virtual void notifyFavoriteListUpdated() = 0;
    // Asks for the team's members; returns the request id at once and answers through the
    // callback. Throws std::runtime_error while the main database is not open.
    virtual std::string getTeamMembers(std::shared_ptr<Team> team, ResultCallback callback) = 0;
    // Call actions: each posts its request to the core thread and returns at once. Those
    // naming a participant pass an empty list when the participant is empty. Throw
    // std::runtime_error while the main database is not open.
    virtual void addParticipants(std::shared_ptr<Call> call,
                                 const std::vector<std::shared_ptr<Participant>>& participants, bool video) = 0;
    virtual void doCall(std::shared_ptr<Call> call, const std::vector<std::shared_ptr<Participant>>& participants,
                        bool video) = 0;
    virtual void doAnswer(std::shared_ptr<Call> call, bool video) = 0;
    virtual void doReject(std::shared_ptr<Call> call, _CallRejectReason reason) = 0;
    virtual void doHangup(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant) = 0;
    virtual void doPause(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant) = 0;
    virtual void doResume(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant) = 0;
    virtual void doMerge(std::shared_ptr<Call> call) = 0;
    // ---- End of participant, team and call operations ----
};

} // namespace vantorel
