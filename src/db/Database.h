#pragma once

#include "db/CallPageAnchor.h"
#include "db/GenericDatabase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vantorel {

struct MessageIdQuery;
struct RoomIdQuery;
struct RoomListRows;
struct SchemaUpgradeChain;

// The SDK's database: the keyed connection plus one operation per SQL statement. The same class
// serves the main database, the login database, an imported chat database, the migration copy
// and the export file; which tables an object has depends on its file.
//
// The query operations are grouped by the tables they concern, each family in its own
// Database*.cpp file; every operation is exactly one call of the connection, or one
// Transaction for several statements, and leaves errors to its caller.
class Database : public GenericDatabase {
public:
    // Opens (and for a new file creates, running creationScript) the keyed file, then switches
    // the journal to write-ahead logging. A non-empty key opens the file with its raw form
    // (RawDatabaseKey), moving a file keyed with it as passphrase there first. Throws what the
    // connection throws.
    Database(const std::string& databasePath, const std::string& creationScript,
             std::span<const unsigned char> databaseKey, bool lowMemoryMode);

    // ---- Whole-database operations (Database.cpp) ----

    bool tableExists(const std::string& name);
    bool hasSystemsTable();     // true for a main database
    bool hasCredentialsTable(); // true for a login database
    // The account's domain from `systems`, else from `credentials`, else "".
    std::string getDomain();
    // The local_settings row of id; no rows (and no query) on a database without `systems`.
    DatabaseResult findLocalSetting(const std::string& id);

    // Ids (column `id`) of the rooms not yet created on the server.
    DatabaseResult getNotCreatedRooms();
    // Rooms left in "creation pending" by an interrupted run go back to "not created".
    void resetPendingRoomCreations();
    // Rooms left in the second deletion step go back to "delete pending".
    void resetPendingRoomDeletions();

    // Brings the main database's indexes to the current set and refreshes the planner's
    // statistics (skipped in low-memory mode).
    void ensureIndexes();

    // major.minor.patch-build, or "Unknown (pre 5.3.1)" when the server never reported one.
    std::string getServerVersion();
    // (major, minor) of the last imported "phonebook" or "settings"; 0 where nothing is stored.
    // Throws "Unknown version key" for any other kind.
    std::pair<std::int32_t, std::int32_t> getStoredDataVersion(const std::string& kind);
    std::pair<std::int32_t, std::int32_t> getPhonebookVersion();
    bool isPhonebookVersion23OrNewer();

    // Replaces the migration copy with a byte-for-byte copy of the database file, made while
    // the file holds the whole database: the write-ahead log is checkpointed into it and
    // emptied first, and no connection can write while the file is copied. The copy is
    // checked (integrity and page count, opened with this database's key) before the call
    // returns. Throws a DatabaseError when the log cannot be emptied or the copy is not whole;
    // no copy is left behind then. The connection stays open throughout.
    void createMigrationCopy();
    const std::string& getMigrationCopyPath() const { return migrationCopyPath; }

    // ---- Schema upgrades (DatabaseUpgrade.cpp) ----

    // Bring the database to the current main ("4.1") or login ("2.0") schema version, one step
    // at a time; each step is all-or-nothing, and a step that fails (its commit included) ends
    // the upgrade with the connection's error. Throw "Wrong database version" for a version
    // outside the chain.
    void upgradeMainDatabase();
    void upgradeLoginDatabase();

    // ---- Account, settings and key-value queries (DatabaseAccount.cpp) ----

    DatabaseResult getSystems();
    DatabaseResult getServerVersionFields(const std::string& domain);
    void setSystemsClientCert(const std::string& clientCert);
    DatabaseResult getCredentials();                              // login database
    bool isProvisioned();                                         // login database
    void setCredentialsClientCert(const std::string& clientCert); // login database
    DatabaseResult getServerEndpoints(const std::string& domain, const std::string& functionality);
    DatabaseResult getFeature(const std::string& featureId);
    DatabaseResult getKeyValue(const std::string& keyword);
    void setKeyValue(const std::string& keyword, const std::string& value);
    DatabaseResult getLocalSetting(const std::string& id);
    void setLocalSetting(const std::string& id, const std::string& value, int version);
    DatabaseResult getServerSetting(const std::string& settingKey);
    DatabaseResult getVoipTunnels(const std::string& domain);
    DatabaseResult getStandardMessages();
    void insertStandardMessage(const std::string& id, const std::string& text);
    void renameStandardMessage(const std::string& text, const std::string& id);
    void deleteStandardMessage(const std::string& id);
    void resetStandardMessageOrder();
    void moveStandardMessageToEnd(const std::string& id);
    DatabaseResult getSchemaVersion();
    void resetSchemaVersion();
    DatabaseResult getExceptions(); // only an export file has the table

    // ---- Room queries used by the whole-database operations (Database.cpp) ----

    DatabaseResult getRoomsByStatus(int status);
    void setRoomStatus(int status, const std::string& roomId);

    // ---- Message queries (DatabaseMessages.cpp) ----
    // Times are milliseconds since the epoch; statements that stamp "now" take it from SQLite.

    void insertMessage(const std::string& messageId, const std::string& roomId, const std::string& userId,
                       const std::string& content, int status, int type, int format);
    void insertOrReplaceMessage(const std::string& messageId, const std::string& roomId, const std::string& userId,
                                const std::string& content, int status, int type, std::int64_t sent, int format);
    void insertVisibleCopyOfMessage(const std::string& newMessageId, const std::string& messageId);
    void archiveMessageContent(const std::string& messageId);
    DatabaseResult getMessage(const std::string& messageId);
    DatabaseResult getMessageByGlobalId(const std::string& globalId);
    DatabaseResult getRoomIdByGlobalId(const std::string& globalId);
    DatabaseResult getMessagesByStatus(int status);
    DatabaseResult getRoomMessagesByStatus(int status, const std::string& roomId);
    DatabaseResult getRoomMessagesByType(int type, const std::string& roomId);
    DatabaseResult getSentTimesSince(const std::string& roomId, std::int64_t time);
    DatabaseResult getEmojiReactions(const std::string& messageId);
    DatabaseResult getEditedMessageContents(const std::string& messageId);
    DatabaseResult getMessagesBecomingVisible();
    DatabaseResult getExpiredMessages();
    DatabaseResult getExpiredMessagesIncludingKept();
    DatabaseResult getNextExpiry();
    DatabaseResult getNextExpiryIncludingKept();
    DatabaseResult getNextVisibleTime();
    DatabaseResult getMessagesForResend(int retryLimit);
    int getNofUnreadMessages();
    DatabaseResult getMessageStatuses(const std::string& globalId);
    DatabaseResult getMessageStatus(const std::string& globalId, const std::string& userId);
    bool isMessageReceived(const std::string& globalId);
    void addReceivedGlobalId(const std::string& globalId);
    void markMessageRead(const std::string& messageId);
    void markMessageReadByGlobalId(const std::string& globalId);
    void markRoomRead(const std::string& roomId);
    void registerSendFailure(const std::string& messageId);
    // The message's registered send failures: one row (retries, last_failure_time), none when not stored.
    DatabaseResult getMessageSendFailures(const std::string& messageId);
    void clearMessageFailureTime(const std::string& messageId);
    void clearMessageGlobalId(const std::string& messageId);
    void setMessageContent(const std::string& content, const std::string& messageId);
    void setMessageEdited(const std::string& messageId);
    void setMessageGlobalId(const std::string& globalId, const std::string& messageId);
    void setMessageReplyId(const std::string& replyId, const std::string& messageId);
    void setMessageSent(std::int64_t sent, const std::string& messageId);
    void setMessageStatus(int status, const std::string& messageId);
    void setMessageType(int type, const std::string& messageId);
    void setMessageVisibleDuration(int duration, const std::string& messageId);
    void setMessageVisibleDurationLocked(int lockValue, const std::string& messageId);
    void setMessageVisibleNotAfter(std::int64_t time, const std::string& messageId);
    void setMessageVisibleNotBefore(std::int64_t time, const std::string& messageId);
    void setMessageDeliveredTo(const std::string& globalId, const std::string& userId, std::int64_t time);
    void setMessageReadBy(const std::string& globalId, const std::string& userId, std::int64_t time);
    void moveMessageAttachments(const std::string& newMessageId, const std::string& oldMessageId);
    // The message with its attachments, their links, its edit history and its recipients'
    // delivery and read rows, as one transaction.
    void deleteMessage(const std::string& messageId);
    // The own edit rows that carry new texts of the message.
    void deleteMessageEdits(const std::string& messageId);
    void deleteParticipantInfoMessages(const std::string& roomId);

    // ---- Pages of messages and lists of rooms for the loaders ----

    // The ids (column `messageid`) and send times (`sent`) of a page of listed messages
    // (DatabaseMessageIds.cpp).
    DatabaseResult queryMessageIds(const MessageIdQuery& query);
    // The ids (column `id`) of the rooms the query asks for, favourites first, then by title
    // or by the last normal message. The people or teams asked for are bound, never written
    // into the statement; runs as one transaction (DatabaseGetRooms.cpp).
    DatabaseResult getRooms(const RoomIdQuery& query);
    // The rooms of getRooms in the same order, each with what the room list shows of it, read
    // list-wide in one read transaction (DatabaseRoomList.cpp).
    RoomListRows getRoomList(const RoomIdQuery& query, bool keepDeletedMessages);

    // ---- Room and membership queries (DatabaseRooms.cpp) ----

    void insertRoom(const std::string& domain, const std::string& roomId, const std::string& password);
    // The room's member and team rows and the room, as one transaction.
    void deleteRoom(const std::string& roomId);
    // The room's messages with their last-seen rows, attachments (rows and links), edit
    // histories, delivery, read and location rows, as one transaction. An attachment that a
    // message of another room links to as well stays. Returns the deleted attachments
    // (columns `attachmentid`, `filepath`, `thumbnailpath`), whose encrypted files are left
    // for the caller to remove.
    DatabaseResult deleteRoomMessages(const std::string& roomId);
    void addUserToRoom(const std::string& userId, const std::string& roomId, std::int64_t admin);
    void addTeamToRoom(const std::string& teamId, const std::string& roomId);
    void removeUserFromRoom(const std::string& roomId, const std::string& userId);
    void removeTeamFromRoom(const std::string& roomId, const std::string& teamId);
    DatabaseResult getRoomById(const std::string& roomId);
    DatabaseResult getRoomParticipants(const std::string& roomId);
    DatabaseResult getRoomTeams(const std::string& roomId);
    DatabaseResult getRoomMessageCounts(const std::string& roomId);
    DatabaseResult getRoomMessageCountsWithoutDeleted(const std::string& roomId);
    DatabaseResult getRoomOpenAttachmentCount(const std::string& roomId);
    DatabaseResult getRoomStatus(const std::string& roomId);
    int getRoomCleared(const std::string& roomId);
    // The room whose server room id is exactly the text.
    DatabaseResult getRoomIdByServerRoomId(const std::string& serverRoomId);
    // The room whose server room id contains the text (such as the conference address that the
    // transport knows, or a part of the id): the room with exactly that id when there is one,
    // else the one room whose id contains it, letters compared by case like the exact match.
    // The text is data, never a pattern. No room when several contain it, or for an empty
    // text.
    DatabaseResult findRoomIdByServerRoomId(const std::string& serverRoomId);
    DatabaseResult findDirectRoom(const std::string& userId);
    DatabaseResult findTeamRoom(const std::string& teamId);
    DatabaseResult getRoomsWithoutMessages();
    DatabaseResult getRoomOverview();
    DatabaseResult getRoomServerIds();
    void setRoomAdmin(std::int64_t admin, const std::string& roomId);
    void setRoomParticipantAdmin(std::int64_t admin, const std::string& userId, const std::string& roomId);
    void setRoomCleared(int count, const std::string& roomId);
    void setRoomFavorite(int favorite, const std::string& roomId);
    void setRoomHidden(int hidden, const std::string& roomId);
    void setRoomMuted(std::int64_t mutedUntil, const std::string& roomId);
    void setRoomSubject(const std::string& subject, const std::string& roomId);
    void setRoomServerId(const std::string& serverRoomId, const std::string& roomId);
    void clearRoomServerId(const std::string& roomId);

    // ---- Attachment queries (DatabaseAttachments.cpp) ----
    // Every attachment select returns the same fourteen columns, reached through the links
    // from the messages.

    void insertAttachment(const std::string& attachmentId, int status, int contentType, const std::string& filePath,
                          const std::string& fileName, const std::string& transportMessageId,
                          const std::string& transportAttachmentId);
    void linkAttachmentToMessage(const std::string& messageId, const std::string& attachmentId);
    // The attachments linked to the message and the links, as one transaction.
    void deleteMessageAttachments(const std::string& messageId);
    DatabaseResult getAttachment(const std::string& attachmentId);
    DatabaseResult getAttachmentByTransportId(const std::string& transportAttachmentId, const std::string& messageId);
    DatabaseResult getMessageAttachments(const std::string& messageId);
    DatabaseResult getRoomAttachments(const std::string& roomId);
    DatabaseResult getRoomAttachmentsExceptLocations(const std::string& roomId);
    DatabaseResult getAllAttachments();
    DatabaseResult getAllAttachmentsExceptLocations();
    DatabaseResult getMessagesWithAttachmentStatus(int status);
    void setAttachmentStatus(int status, const std::string& attachmentId);
    void replaceAttachmentStatus(int newStatus, int oldStatus);
    void setAttachmentContentType(int contentType, const std::string& attachmentId);
    void setAttachmentFilePath(const std::string& filePath, const std::string& attachmentId);
    void setAttachmentThumbnailPath(const std::string& thumbnailPath, const std::string& attachmentId);
    void setAttachmentCryptoParams(int algorithm, const std::string& iv, const std::string& tag,
                                   const std::string& fileKey, const std::string& attachmentId);
    void markAllAttachmentsForMigration();
    void setAttachmentMigrationStatus(int migrationStatus, const std::string& attachmentId);
    void replaceAttachmentMigrationStatus(int newMigrationStatus, int oldMigrationStatus);
    DatabaseResult getNextMigrationAttachment(int migrationStatus);
    DatabaseResult getMigrationAttachmentCounts(int migrationStatus);
    DatabaseResult getAttachmentMaxSize(const std::string& domain);

    // ---- User, team, favourite and capability queries (DatabaseUsers.cpp) ----

    void insertUser(const std::string& userId, const std::string& domain, const std::string& firstName,
                    const std::string& lastName, const std::string& sipId, int type);
    DatabaseResult getUser(const std::string& userId);
    DatabaseResult getUserBySipId(const std::string& sipId);
    DatabaseResult getUserCapabilities(const std::string& userId);
    DatabaseResult getUserLogoUrl(const std::string& userId);
    DatabaseResult getLimitedUsers(int limit);
    void markUserDataRequested(const std::string& userId);
    void markUserDataUpdated(const std::string& userId);
    // Back to never loaded (0) when the user was asked for (1) and the download failed.
    void resetUserDataRequest(const std::string& userId);
    void markUserDeleted(const std::string& userId);
    void resetUserDataRequests();
    void addFavorite(const std::string& userId);
    void removeFavorite(const std::string& userId);
    int isFavorite(const std::string& userId);
    DatabaseResult getFavoritesByFirstName();
    DatabaseResult getFavoritesByLastName();
    DatabaseResult getTeam(const std::string& teamId);
    DatabaseResult getTeams();
    DatabaseResult getTeamMembers(const std::string& listId);
    DatabaseResult getEmergencyLists();
    DatabaseResult getConferenceDomains();

    // ---- Downloaded images (DatabaseImages.cpp) ----

    // Attaches a downloaded database image (a plain SQLite file held in memory) as the schema
    // "DL", its journal in memory. The image must stay alive and unchanged until
    // detachDatabase. Throws what the connection throws; a failed attach leaves nothing attached.
    void attachDownloadedImage(std::span<const unsigned char> image);
    // Attaches another keyed database file (the chat database of another device) as "DL",
    // with the path and key bound to the statement, never written into SQL text or logs.
    // Throws what the connection throws; a failed attach leaves nothing attached.
    void attachKeyedDatabase(const std::string& filePath, const SecureBytes& fileKey);
    // Detaches "DL" (an image or a keyed file).
    void detachDatabase();
    // Before an import reads the attached image: every one of the named tables that the image
    // has must be a plain table, without triggers, generated columns or BLOB values (views,
    // virtual tables and such could make a read run without end; the readers of the merged
    // rows take no BLOB). Names the image lacks pass; reading them
    // fails later with the connection's error. Throws std::runtime_error naming the first
    // table that is not plain.
    void checkImageTables(const std::vector<std::string>& tableNames);

    // ---- Merge statements for attached databases (DatabaseMerges.cpp) ----
    // Each runs with the image or chat database it reads attached as "DL" (deleteAllContent
    // reads none). A script runs as one transaction: a statement that fails rolls the whole
    // script back and throws the connection's error.

    // Rows with the columns majorVersion and minorVersion of the attached image's meta table.
    DatabaseResult getPhonebookMetaVersion();
    DatabaseResult getSettingsMetaVersion();
    DatabaseResult getProvisioningMetaVersion();
    DatabaseResult getUserDataMetaVersion();
    // Main database: the phone book, settings and person data of an image of that version.
    void mergePhonebookV20();
    void mergePhonebookV21();
    void mergePhonebookV22();
    void mergePhonebookV23();
    void mergeSettingsV20();
    void mergeSettingsV21();
    void mergeSettingsV22();
    void mergeSettingsV23();
    void mergeSettingsV24();
    void mergeUserDataV20();
    void mergeUserDataV21();
    void mergeUserDataV22();
    // Main database: creates the account row of a provisioning image; fails when it exists.
    void importProvisionedSystem();
    // Login database: the credentials of a provisioning image, and the key download endpoint
    // and features of a settings image.
    void importLoginCredentials();
    void mergeLoginSettings();
    // Migration copy, with the chat database of the old device attached: its chat history is
    // added, its rooms with their members and team links replace the copy's.
    void mergeMigratedChatDatabase();
    // Main database: every chat, room and person row; the phone book is loaded again next time.
    void deleteAllContent();

    // ---- Import of downloaded data images (DatabaseImports.cpp) ----
    // Each attaches the image as "DL", checks the tables it reads, reads the image's format
    // version and runs the merge of that version. True when the merge ran; false, with the
    // database unchanged, for a version without a merge and for any failure after the attach
    // (an unreadable or refused image, a merge that failed). The image is detached on every
    // path after the attach. A failing attach throws the connection's error.
    bool importPhonebook(std::span<const unsigned char> image);
    bool importUserData(std::span<const unsigned char> image);
    // The same with the given users marked deleted in the import's transaction: a user the
    // image leaves out ends up deleted, and a failed import leaves every user as it was.
    bool importUserData(std::span<const unsigned char> image, const std::vector<std::string>& replacedUserIds);
    bool importSettings(std::span<const unsigned char> image);
    bool importProvisioning(std::span<const unsigned char> image);
    bool importLoginSettings(std::span<const unsigned char> image);     // login database
    bool importLoginProvisioning(std::span<const unsigned char> image); // login database

    // (major, minor) from the first row of a version read.
    static std::pair<std::int32_t, std::int32_t> readMetaVersion(const DatabaseResult& rows);
    // The column of the first row as a 32-bit number: an INT by its low 32 bits, a TEXT as a
    // decimal number (leading white space and a sign allowed, read up to the first other
    // character), anything else 0. Throws std::invalid_argument for a text without digits and
    // std::out_of_range for one beyond 32 bits.
    static std::int32_t getFirstRowNumber(const DatabaseResult& rows, const std::string& column);

    // ---- Chat database of another device (DatabaseMigration.cpp) ----

    // Called on the migration copy: merges the chat history of the database file at the path,
    // opened with its key and brought to the current schema first. False, with the copy
    // unchanged, when the file is missing, cannot be opened or upgraded, or the merge fails.
    // A failing attach throws the connection's error.
    bool mergeImportedChatDb(const std::string& importedPath, const SecureBytes& importedKey);
    // Called on the main database: closes it, keeps its file as the backup (path + ".old",
    // replacing the backup of an earlier migration), moves the merged file (the migration
    // copy when the path is empty) into its place and opens it. True when the merged database
    // is in place and open. False when it is not, also while another connection has either
    // file open: the old database stays in place and is open again. A whole database is at
    // the main path at every instant. No other thread's statement reaches the object while
    // the files are swapped.
    bool deployMergedDb(const std::string& mergedPath);

    // ---- Export (DatabaseExport.cpp) ----

    // Writes every table of this database with its rows into a new, unkeyed database file at
    // the path (which must not hold a database yet). Credentials and keys stay behind: their
    // columns are exported as NULL. A row that cannot be written is recorded in the file's
    // table `exceptions`. Other failures throw; this connection's settings are restored on
    // every path.
    void exportDatabase(const std::string& exportPath);

    // ---- Call history queries (DatabaseCallHistory.cpp) ----

    void insertCallStream(const std::string& streamId, const std::string& callId, const std::string& userId,
                          std::int64_t startTime, int outgoing, int status);
    void setCallStreamEnded(std::int64_t endTime, int status, const std::string& streamId);
    void setCallStreamOutgoing(int outgoing, const std::string& streamId);
    DatabaseResult getCallStreams(const std::string& callId);
    // One row per call, newest start first (calls of the same start by id, highest first), at
    // most count of them after the anchor; without one, from the newest.
    DatabaseResult getCallHistory(const std::optional<CallPageAnchor>& after, int count);
    DatabaseResult getCallHistoryWithUser(const std::string& userId, const std::optional<CallPageAnchor>& after,
                                          int count);
    // One row per person, most calls first (the same count by user id, lowest first), at most
    // count of them after the anchor; without one, from the first.
    DatabaseResult getCallCountsPerUser(const std::optional<CallPageAnchor>& after, int count);
    int getMissedCallCount(std::int64_t time);
    void resetMissedCallCount(const std::string& userId);
    void deleteCallStreams(const std::string& callId);
    void deleteAllCallStreams();

private:
    // The shapes every query operation takes: one statement run once, without a transaction,
    // its rows returned or dropped; or a script of several statements run as one transaction.
    DatabaseResult queryRows(const std::string& sql, const std::vector<DatabaseValue>& values = {});
    void runStatement(const std::string& sql, const std::vector<DatabaseValue>& values = {});
    void runScriptInTransaction(const std::string& script);

    std::string readSchemaVersion();
    // Why the attached image's table of that name must not be read, or "" (DatabaseImages.cpp).
    std::string imageTableProblem(const std::string& name);
    // Throws when the attached image's schema holds more objects than any download needs.
    void checkImageSchemaSize();
    // Throws when one of the named tables that the attached image has does not hold exactly
    // one row: the merges join such a table to every row of the others.
    void checkImageSingleRows(const std::vector<std::string>& tableNames);
    void upgrade(const SchemaUpgradeChain& chain);
    void resetRoomStatus(int from, int to);
    // The rows of getRooms; runs inside the caller's transaction, which holds its temporary
    // table of people (DatabaseGetRooms.cpp).
    DatabaseResult queryRoomIds(const RoomIdQuery& query);
    // Fills the temporary table of listed rooms with the ids in their order (DatabaseRoomList.cpp).
    void storeListedRooms(const DatabaseResult& ids);
    void logJournalSettings();
    void copyWholeDatabase();
    void checkMigrationCopy(std::int64_t pages);

    struct ImageImport;
    static const ImageImport& userDataImport();
    // beforeMerge, when given, runs with the merge in one transaction.
    bool importImage(std::span<const unsigned char> image, const ImageImport& import,
                     const std::function<void()>& beforeMerge = {});
    bool mergeImageOfVersion(const ImageImport& import);
    void openImportedChatDb(const std::string& importedPath, const SecureBytes& importedKey);
    bool mergeAttachedChatDb();
    static bool isOpenElsewhere(const std::string& databasePath);
    // True when the merged file took the main path; false when the old one stays there.
    bool swapInMergedFile(const std::string& mergedPath);
    bool linkBackup(const std::string& backupPath);
    // Restores a missing database file from the backup of a deploy.
    static void restoreFromBackup(const std::string& databasePath);
    // The key the connection opens the file with (see RawDatabaseKey), once a missing file was
    // restored from its backup.
    static SecureBytes openingKey(const std::string& databasePath, std::span<const unsigned char> databaseKey);
    void exportTables(Database& target);
    void exportTable(Database& target, const std::string& name, const std::string& createStatement);
    void forEachStoredRow(const std::string& table, const std::function<void(const DatabaseResultRow&)>& visit);

    std::string migrationCopyPath;

    // Runs each statement once with the id bound to its parameter (which it may use more
    // than once, as ?1), all in one Transaction: no outside value becomes SQL text, and a
    // failure leaves nothing half-done. Returns the rows of all statements in order
    // (DatabaseTransactions.cpp).
    DatabaseResult runWithIdInTransaction(std::initializer_list<const char*> statements,
                                          const std::string& id);
};

} // namespace vantorel
