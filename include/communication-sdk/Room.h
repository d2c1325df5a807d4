#pragma once

#include "communication-sdk/BaseParticipantList.h"
#include "communication-sdk/Capability.h"
#include "communication-sdk/CapabilitySupport.h"
#include "communication-sdk/CommonHeader.h"
#include "communication-sdk/Feature.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vantorel {

class Database;
class DatabaseResultRow;
class Message;
class MessageNormal;
class MessageQuery;
class MessengerImpl;
class Participant;
class RoomMessageStatus;
class Team;
class Time;

// 0 no force
enum ForceDeleteRoom : int32_t;

// One conversation: a direct room with one other person, a group room with a subject, or a
// team room. A snapshot of the room's rows and of a few counts over its messages, taken when
// it was built; a newer state is had by loading the room again. The engine and the database
// are held weakly. Always owned through std::shared_ptr. No lock of its own: the in-place
// setters are meant for the thread that has just made or loaded the object.
class Room : public std::enable_shared_from_this<Room> {
public:
    // A new room that exists only in memory until the engine stores it and calls setDatabase:
    // a fresh id, not created, no members.
    Room(bool ownAdmin, std::weak_ptr<MessengerImpl> engine);
    Room(std::string subject, bool ownAdmin, std::weak_ptr<MessengerImpl> engine);
    // Reads the stored room with its members and message counts. Throws std::runtime_error
    // "Invalid roomid" for an id that is not stored and "Provided implWeak is not valid" when
    // the engine is gone; errors of the database and the engine pass to the caller.
    Room(std::string roomId, const std::shared_ptr<Database>& database, std::weak_ptr<MessengerImpl> engine);
    // As above, from the rows that a room list read for the room (Database::getRoomList): its
    // row, its member rows and its team rows. Throws as above.
    Room(const DatabaseResultRow& listed, std::span<const DatabaseResultRow> members,
         std::span<const DatabaseResultRow> teams, const std::shared_ptr<Database>& database,
         std::weak_ptr<MessengerImpl> engine);

    std::string getRoomId() const { return roomId_; }
    // Empty while the room does not exist on the server.
    std::string getServerRoomId() const { return serverRoomId_; }
    // The stored subject when there is one or storedOnly is set; otherwise the names of the
    // members (teams by their name, persons first name first; deleted persons and persons
    // without a server user id left out), joined by ", ".
    std::string getSubject(bool storedOnly) const;
    // A RoomStatus.
    int getStatus() const { return status_; }
    int getMessageCount() const { return messageCount_; }
    int getUnreadCount() const { return unreadCount_; }
    std::shared_ptr<Message> getLastMessage() const { return lastMessage_; }
    bool isFavorite() const { return favorite_; }
    bool isHidden() const { return hidden_; }
    bool hasUnsentMessages() const { return hasUnsent_; }
    bool hasOpenAttachments() const { return hasOpenAttachments_; }
    bool hasDraft() const { return hasDraft_; }
    bool isOwnUserAdmin() const { return ownAdmin_; }

    void setLastMessage(std::shared_ptr<Message> message) { lastMessage_ = std::move(message); }
    void setHasDraft(bool hasDraft) { hasDraft_ = hasDraft; }
    // The count after a message was stored, without loading the room again.
    void setMessageCount(int count) { messageCount_ = count; }
    // The object only; nothing is stored.
    void setHidden(bool hidden) { hidden_ = hidden; }
    void setDatabase(const std::shared_ptr<Database>& database);

    // The admins (persons, then teams) followed by the other members, as stored.
    BaseParticipantList getBaseParticipants() const;
    // The admins and the other members that can take part: every team, and every person
    // that is not deleted and either can be messaged or is not registered.
    BaseParticipantList getAdmins() const;
    BaseParticipantList getNonAdmins() const;
    // The persons of getAdmins and getNonAdmins with the teams expanded, without the own
    // user, ascending by SIP id, each once.
    std::vector<std::shared_ptr<Participant>> getParticipants() const;
    bool hasTeams() const;
    // In a room with a team anyone counts as an admin.
    bool isAdmin(const std::shared_ptr<Participant>& participant) const;

    // A direct room has no stored subject and fewer than two member entries (teams and
    // members that are left out of the usable lists count).
    bool isDirectMessage() const;
    bool isMember() const;
    bool canLeave() const;
    // Only a direct or team room that exists on the server cannot be deleted by a member.
    bool canBeDeleted() const;
    bool isMemberListEditable() const;
    bool isSubjectEditable() const;
    // Asks the engine whether the own device and every participant support room
    // administration; false when the engine is gone.
    bool isAdminSupported() const;
    bool isAdminListEditable() const;
    // Whether the own user may delete (edit) messages here: a member, the feature on, and
    // the capability on every device of the own user and of every participant.
    bool canDeleteMessages() const;
    bool canEditMessages() const;
    // 0: someone here can be messaged; 1: nobody can; 2: the own user is not a member.
    int getSendState() const;

    // Stores the flag and tells the application; without a database nothing changes.
    void setFavorite(bool favorite);
    // Stores the end of the mute (see mutedUntil_); without a database nothing changes.
    void setMutedUntil(std::uint64_t mutedUntil);
    void muteFor(std::uint32_t seconds);
    void muteForever();
    void unmute();
    bool isMuted() const;
    // The end of a mute that ends; empty when not muted or muted for ever.
    std::optional<std::uint64_t> getMutedUntil() const;

    // Who has read the message, in the order of the stored receipts; empty without the
    // database or the engine, or for a message without global id.
    std::vector<std::shared_ptr<Participant>> getMessageReadBy(const std::shared_ptr<Message>& message) const;
    // The same with the time of each receipt.
    std::vector<std::pair<std::shared_ptr<Participant>, std::shared_ptr<Time>>>
    getMessageReadTimes(const std::shared_ptr<Message>& message) const;
    // The members who have read the message and those who have not; a normal message's sender
    // is in neither list, and the own user only among the readers.
    std::pair<std::vector<std::shared_ptr<Participant>>, std::vector<std::shared_ptr<Participant>>>
    getMessageReadStatus(const std::shared_ptr<Message>& message) const;
    std::vector<std::shared_ptr<Participant>> getMessageNotReadBy(const std::shared_ptr<Message>& message) const;
    std::shared_ptr<RoomMessageStatus> getMessageStatus(const std::shared_ptr<Message>& message) const;

    // Requests, answered later through the callback on the output thread. Each hands this
    // room to the engine and returns the request id, or an empty one (with a warning) when the
    // engine is gone. Errors of the engine (main database not open) pass to the caller.
    // Lists without roles leave the roles to the chat handling; nonAdmin places the given
    // members among the plain members, else among the admins.
    std::string setParticipants(const BaseParticipantList& participants, ResultCallback callback);
    std::string setParticipants(const BaseParticipantList& admins, const BaseParticipantList& members,
                                ResultCallback callback);
    std::string addParticipant(std::shared_ptr<Participant> participant, ResultCallback callback);
    // A person or a team.
    std::string addParticipant(std::shared_ptr<BaseParticipant> participant, bool nonAdmin,
                               ResultCallback callback);
    std::string addParticipants(const std::vector<std::shared_ptr<Participant>>& participants,
                                ResultCallback callback);
    std::string addParticipants(const std::vector<std::shared_ptr<Participant>>& participants, bool nonAdmin,
                                ResultCallback callback);
    std::string addParticipants(const std::vector<std::shared_ptr<Participant>>& admins,
                                const std::vector<std::shared_ptr<Participant>>& members,
                                ResultCallback callback);
    std::string removeParticipant(std::shared_ptr<Participant> participant, ResultCallback callback);
    std::string removeParticipants(const std::vector<std::shared_ptr<Participant>>& participants,
                                   ResultCallback callback);
    std::string addTeam(std::shared_ptr<Team> team, ResultCallback callback);
    std::string removeTeam(std::shared_ptr<Team> team, ResultCallback callback);
    std::string setAdmin(std::shared_ptr<Participant> participant, bool admin, ResultCallback callback);
    // On the core thread only this object's subject changes, and the id is empty.
    std::string setSubject(const std::string& subject, ResultCallback callback);
    std::string sendMessage(std::shared_ptr<MessageNormal> message, ResultCallback callback);
    // A page of this room's messages: the query's room becomes this room (with a warning when
    // it named another). The query must not be empty.
    std::string getMessages(std::shared_ptr<MessageQuery> query, std::uint32_t count, std::uint32_t offset,
                            ResultCallback callback);
    std::string getMessages(std::uint32_t count, std::uint32_t offset, ResultCallback callback);
    std::string getAttachments(bool includeLocations, ResultCallback callback);
    // Locations included.
    std::string getAttachments(ResultCallback callback);
    std::string markAsRead(ResultCallback callback);
    std::string deleteRoom(ForceDeleteRoom force, ResultCallback callback);
    // Without force.
    std::string deleteRoom(ResultCallback callback);
    std::string setDraft(std::shared_ptr<MessageNormal> draft, ResultCallback callback);
    std::string getDraft(ResultCallback callback);
    std::string deleteDraft(ResultCallback callback);
    // Tells the members that the user is typing.
    void compose();

    // Two objects of the same room are equal, whatever state each was built from.
    bool operator==(const Room& other) const { return roomId_ == other.roomId_; }

private:
    void updateSubject(const std::string& subject) { subject_ = subject; }
    // Calls request with the engine and this room; without an engine logs a warning and
    // gives the empty result.
    template <typename Request> auto withEngine(Request request);
    [[noreturn]] void throwInvalidRoomId() const;
    // The engine, which every stored room needs; throws when it is gone.
    std::shared_ptr<MessengerImpl> requireEngine() const;
    // The room's own columns, as Database::getRoomById names them.
    void readRoomRow(const DatabaseResultRow& row);
    // The columns of Database::getRoomMessageCounts.
    void readCounts(const DatabaseResultRow& row);
    void loadCounts(Database& database, bool keepDeletedMessages);
    // Member rows (user id, admin flag) and team rows (team id first).
    void addMembers(std::span<const DatabaseResultRow> members, std::span<const DatabaseResultRow> teams,
                    const std::shared_ptr<Database>& database, MessengerImpl& engine);
    bool canChangeMessages(Feature feature, Capability capability) const;
    bool allMembersHaveCapability(MessengerImpl& engine, Capability capability,
                                  CapabilitySupport support) const;
    // Calls read with the user id, the read time and the engine for each receipt of the
    // message that holds a read time.
    template <typename Read>
    void forEachReadReceipt(const std::shared_ptr<Message>& message, Read read) const;

    BaseParticipantList admins_;
    BaseParticipantList nonAdmins_;
    std::string roomId_;
    std::string serverRoomId_;
    std::weak_ptr<MessengerImpl> engine_;
    int messageCount_ = 0;
    std::string subject_;
    std::weak_ptr<Database> database_;
    int status_ = 0;
    int unreadCount_ = 0;
    std::shared_ptr<Message> lastMessage_;
    bool favorite_ = false;
    bool hidden_ = false;
    // 0: not muted; INT64_MAX, and all bits set as well: for ever; otherwise the end in
    // milliseconds since the Unix epoch.
    std::uint64_t mutedUntil_ = 0;
    bool hasUnsent_ = false;
    bool hasOpenAttachments_ = false;
    bool hasDraft_ = false;
    bool ownAdmin_ = false;
    bool ownMember_ = true;
};

} // namespace vantorel
