/*
 * Keeps the attachment rows, their links to messages and the state of their migration. An
 * attachment is inserted on its own and then linked to a message; until both the link and the
 * message exist, the selects built by attachmentRowsWhere pass over it. Later updates address the
 * row by its id or move all rows from one state to another. The migration marks every row, fetches
 * one attachment at a time, and relies on its caller to store a new state before asking for the
 * next.
 */
#include "db/Database.h"

#include "communication-sdk/AttachmentMigrationStatus.h"

#include <string>

namespace vantorel {

namespace {

// Every select of attachment rows: the same fourteen columns, reached from the messages
// through their links, so that an attachment without a link or without its message never
// shows. The condition continues the WHERE clause and ends the statement.
std::string attachmentRowsWhere(const char* condition) {
    // The left joins act as inner joins here, because the test on a.id discards the rows they
    // would pad with NULL. An attachment linked to two messages comes back twice, once with each
    // messageid. The condition has to start with a space, as it is appended directly to the word
    // NULL.
    return std::string(
               "SELECT a.id as attachmentid, m.id as messageid, a.status, a.contentType, a.filepath, "
               "a.filename, a.thumbnailpath, a.transportMsgId, a.transportAttachmentId, a.algo, a.iv, "
               "a.auth, a.thekey, a.migration_status FROM messages m LEFT JOIN messages_attachments ma ON "
               "ma.messageid=m.id LEFT JOIN attachments a ON a.id=ma.attachmentid WHERE a.id IS NOT NULL") +
           condition;
}

} // namespace

// The columns not named here, among them the thumbnail path, the encryption values and the
// migration status, start with the defaults of the schema and are filled by their own setters.
void Database::insertAttachment(const std::string& attachmentId, int status, int contentType,
                                const std::string& filePath, const std::string& fileName,
                                const std::string& transportMessageId,
                                const std::string& transportAttachmentId) {
    runStatement("INSERT INTO attachments (id, status, contentType, filepath, filename, transportMsgId, "
                 "transportAttachmentId) VALUES (?, ?, ?, ?, ?, ?, ?);",
                 {DatabaseValue(attachmentId), DatabaseValue(status), DatabaseValue(contentType),
                  DatabaseValue(filePath), DatabaseValue(fileName), DatabaseValue(transportMessageId),
                  DatabaseValue(transportAttachmentId)});
}

void Database::linkAttachmentToMessage(const std::string& messageId, const std::string& attachmentId) {
    runStatement("INSERT OR REPLACE INTO messages_attachments(messageid, attachmentid) VALUES (?, ?);",
                 {DatabaseValue(messageId), DatabaseValue(attachmentId)});
}

DatabaseResult Database::getAttachment(const std::string& attachmentId) {
    // The text is built on the first call and kept for later ones, so it may hold only fixed SQL;
    // whatever varies between calls has to be bound as a value.
    static const std::string sql = attachmentRowsWhere(" AND a.id = ? ORDER BY a.rowid;");
    return queryRows(sql, {DatabaseValue(attachmentId)});
}

DatabaseResult Database::getAttachmentByTransportId(const std::string& transportAttachmentId,
                                                    const std::string& messageId) {
    static const std::string sql =
        attachmentRowsWhere(" AND a.transportAttachmentId = ? AND m.id = ? ORDER BY a.rowid;");
    return queryRows(sql, {DatabaseValue(transportAttachmentId), DatabaseValue(messageId)});
}

DatabaseResult Database::getMessageAttachments(const std::string& messageId) {
    static const std::string sql = attachmentRowsWhere(" AND m.id = ? ORDER BY a.rowid;");
    return queryRows(sql, {DatabaseValue(messageId)});
}

DatabaseResult Database::getRoomAttachments(const std::string& roomId) {
    static const std::string sql = attachmentRowsWhere(" AND m.roomid = ? ORDER BY a.rowid;");
    return queryRows(sql, {DatabaseValue(roomId)});
}

DatabaseResult Database::getRoomAttachmentsExceptLocations(const std::string& roomId) {
    static const std::string sql =
        attachmentRowsWhere(" AND m.roomid = ? AND a.contentType != 700 ORDER BY a.rowid;");
    return queryRows(sql, {DatabaseValue(roomId)});
}

DatabaseResult Database::getAllAttachments() {
    static const std::string sql = attachmentRowsWhere("  ORDER BY a.rowid;");
    return queryRows(sql);
}

DatabaseResult Database::getAllAttachmentsExceptLocations() {
    static const std::string sql = attachmentRowsWhere(" AND a.contentType != 700 ORDER BY a.rowid;");
    return queryRows(sql);
}

// From the attachment links to their messages: the chat handling asks this before its first
// request is served, and starting from the messages would visit every message of the account.
DatabaseResult Database::getMessagesWithAttachmentStatus(int status) {
    // In SQLite a CROSS JOIN keeps the tables in the order written, which stops the planner from
    // starting at messages. DISTINCT returns a message once even if three of its attachments have
    // the status. Messages with status 9 are left out.
    return queryRows(
        "SELECT DISTINCT(m.id) as messageid FROM messages_attachments ma CROSS JOIN attachments a CROSS "
        "JOIN messages m WHERE a.id=ma.attachmentid AND a.status = ? AND m.id=ma.messageid AND m.status != 9 "
        "ORDER BY m.sent DESC;",
        {DatabaseValue(status)});
}

void Database::setAttachmentStatus(int status, const std::string& attachmentId) {
    runStatement("UPDATE attachments SET status = ? WHERE id = ?;",
                 {DatabaseValue(status), DatabaseValue(attachmentId)});
}

// Moves every attachment in one state to another, with the new state as the first argument: (5, 2)
// turns each 2 into 5 and leaves all other rows alone.
void Database::replaceAttachmentStatus(int newStatus, int oldStatus) {
    runStatement("UPDATE attachments SET status = ? WHERE status = ?;",
                 {DatabaseValue(newStatus), DatabaseValue(oldStatus)});
}

void Database::setAttachmentContentType(int contentType, const std::string& attachmentId) {
    runStatement("UPDATE attachments SET contentType = ? WHERE id = ?;",
                 {DatabaseValue(contentType), DatabaseValue(attachmentId)});
}

void Database::setAttachmentFilePath(const std::string& filePath, const std::string& attachmentId) {
    runStatement("UPDATE attachments SET filepath = ? WHERE id = ?;",
                 {DatabaseValue(filePath), DatabaseValue(attachmentId)});
}

void Database::setAttachmentThumbnailPath(const std::string& thumbnailPath, const std::string& attachmentId) {
    runStatement("UPDATE attachments SET thumbnailpath = ? WHERE id = ?;",
                 {DatabaseValue(thumbnailPath), DatabaseValue(attachmentId)});
}

// All four values change in a single statement, so no reader finds a new key beside an old iv.
void Database::setAttachmentCryptoParams(int algorithm, const std::string& iv, const std::string& tag,
                                         const std::string& fileKey, const std::string& attachmentId) {
    runStatement("UPDATE attachments SET algo = ?, iv = ?, auth = ?, thekey = ? WHERE id = ?;",
                 {DatabaseValue(algorithm), DatabaseValue(iv), DatabaseValue(tag), DatabaseValue(fileKey),
                  DatabaseValue(attachmentId)});
}

// Marks all rows, also those that had already reached another migration status and those without a
// link. The latter are neither returned by getNextMigrationAttachment nor counted by
// getMigrationAttachmentCounts.
void Database::markAllAttachmentsForMigration() {
    runStatement("UPDATE attachments SET migration_status = 1;");
}

void Database::setAttachmentMigrationStatus(int migrationStatus, const std::string& attachmentId) {
    runStatement("UPDATE attachments SET migration_status = ? WHERE id = ?;",
                 {DatabaseValue(migrationStatus), DatabaseValue(attachmentId)});
}

void Database::replaceAttachmentMigrationStatus(int newMigrationStatus, int oldMigrationStatus) {
    runStatement("UPDATE attachments SET migration_status = ? WHERE migration_status = ?;",
                 {DatabaseValue(newMigrationStatus), DatabaseValue(oldMigrationStatus)});
}

// Rows with the given status compete with those at 4, and the lower number wins. Asked for 1, an
// old message's attachment at 1 comes before a recent one at 4; within one status the latest sent
// message goes first. The same row returns until its status changes, and an empty result means
// nothing is left.
DatabaseResult Database::getNextMigrationAttachment(int migrationStatus) {
    static const std::string sql = attachmentRowsWhere(
        " AND a.migration_status IN (?,4) ORDER BY a.migration_status ASC, m.sent DESC, a.rowid LIMIT 1;");
    return queryRows(sql, {DatabaseValue(migrationStatus)});
}

// COUNT skips NULL, so each CASE counts just its matching rows. With statuses 0, 1, 1 and 4 and an
// argument of 1, total is 3, because 0 is filtered out, and remaining is 2. Without GROUP BY there
// is one result row even when nothing matches.
DatabaseResult Database::getMigrationAttachmentCounts(int migrationStatus) {
    return queryRows(
        "SELECT COUNT(*) as total, COUNT(CASE WHEN a.migration_status is ? then 1 ELSE NULL "
        "END) as remaining, COUNT(CASE WHEN a.migration_status = ? THEN 1 ELSE NULL END) as missing "
        "FROM messages m LEFT JOIN messages_attachments ma ON ma.messageid=m.id LEFT "
        "JOIN attachments a ON a.id=ma.attachmentid WHERE a.id IS NOT NULL AND a.migration_status != 0;",
        {DatabaseValue(migrationStatus), DatabaseValue(static_cast<int>(AttachmentMigrationMissing))});
}

DatabaseResult Database::getAttachmentMaxSize(const std::string& domain) {
    // The alias drops the mb suffix but the number is passed on unconverted.
    return queryRows("SELECT attachment_max_size_mb as attachment_max_size FROM systems WHERE domain = ?;",
                     {DatabaseValue(domain)});
}

void Database::deleteMessageAttachments(const std::string& messageId) {
    // The order matters: the first statement finds the attachments through the links that the
    // second removes. Reversed, it would find none and leave the attachment rows behind.
    runWithIdInTransaction(
        {"DELETE FROM attachments WHERE id IN (SELECT attachmentid FROM messages_attachments WHERE "
         "messageid = ?);",
         "DELETE FROM messages_attachments WHERE messageid = ?;"},
        messageId);
}

} // namespace vantorel
