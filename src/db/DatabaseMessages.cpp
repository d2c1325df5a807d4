/*
 * Runs the SQL for stored messages: inserting, finding, marking as read, expiring, resending and
 * deleting them. Nearly all methods pass one statement with bound values to queryRows or
 * runStatement and keep no state of their own; what links them is the columns of the rows. A
 * message has a local id and a globalid, and the delivery and reading times of its recipients hang
 * on the globalid in messages_status. Times are milliseconds since the Unix epoch. The setters
 * return nothing, so an unknown id goes unnoticed.
 */
#include "db/Database.h"

#include "db/MessageRow.h"

#include <string>

namespace vantorel {

// Stores a message as sent and read at the same moment, so it never counts as unread.
// insertOrReplaceMessage is the counterpart for a given send time and an unread message.
void Database::insertMessage(const std::string& messageId, const std::string& roomId,
                             const std::string& userId, const std::string& content, int status, int type,
                             int format) {
    // The time is built as text: %s gives the seconds, and characters 4 to 6 of %f, which looks
    // like 07.045, give the milliseconds. So 1700000000 and 045 join to 1700000000045 before the
    // cast. Joining text keeps the leading zero of 045, which adding no zeros to a number would
    // lose.
    runStatement(
        "INSERT INTO messages (id, roomid, userid, content, status, type, sent, read, format) "
        "VALUES (?, ?, ?, ?, ?, ?, CAST(strftime('%s','now') ||  substr(strftime('%f','now'),4,3) AS INT), "
        "CAST(strftime('%s','now') ||  substr(strftime('%f','now'),4,3) AS INT), ?);",
        {DatabaseValue(messageId), DatabaseValue(roomId), DatabaseValue(userId), DatabaseValue(content),
         DatabaseValue(status), DatabaseValue(type), DatabaseValue(format)});
}

// Replacing writes a whole new row: columns not listed here, such as globalid, replyid, retries
// and the visibility times, fall back to their defaults, and a reading time is lost. Callers have
// to set those columns after this call, not before.
void Database::insertOrReplaceMessage(const std::string& messageId, const std::string& roomId,
                                      const std::string& userId, const std::string& content, int status,
                                      int type, std::int64_t sent, int format) {
    runStatement("INSERT OR REPLACE INTO messages (id, roomid, userid, content, status, type, sent, read, "
                 "format) VALUES (?, ?, ?, ?, ?, ?, ?, NULL, ?);",
                 {DatabaseValue(messageId), DatabaseValue(roomId), DatabaseValue(userId),
                  DatabaseValue(content), DatabaseValue(status), DatabaseValue(type), DatabaseValue(sent),
                  DatabaseValue(format)});
}

// Makes an unread normal message (type 0) whose send time is the original's visible_not_before, so
// it sorts at the moment it became visible. Both rows carry the same globalid until
// clearMessageGlobalId is called for one of them. An unknown id inserts nothing.
void Database::insertVisibleCopyOfMessage(const std::string& newMessageId, const std::string& messageId) {
    // The INSERT names no columns, so the SELECT list must follow the column order of the messages
    // table exactly; a column added to the table has to be added here too.
    runStatement(
        "INSERT INTO messages SELECT ?, roomid, userid, content, status, 0, visible_not_before, "
        "NULL, visible_duration, visible_duration_locked, visible_not_after, visible_not_before, globalid, "
        "replyid, forwardfrom, format as messageformat, edited, retries, last_failure_time FROM messages "
        "WHERE id = ?;",
        {DatabaseValue(newMessageId), DatabaseValue(messageId)});
}

// Saves the current content as the next version: 1 when none is stored, 4 when the highest is 3.
// The timestamp is the time of the last edit, or the send time if edited is 0 or NULL. It must run
// before setMessageContent and setMessageEdited, or it would store the new text and time instead
// of the old.
void Database::archiveMessageContent(const std::string& messageId) {
    // Grouped by message so that an unknown id selects no row: without it the aggregate
    // yields one row of NULLs, which the NOT NULL columns refuse with an error.
    runStatement(
        "INSERT INTO edited_message_content (messageid, ver, content, timestamp) \tSELECT "
        "m.id,  \tCASE WHEN MAX(v.ver) IS NULL THEN 1 ELSE MAX(v.ver)+1 END,  \tm.content,  \tCASE WHEN "
        "m.edited != 0 THEN m.edited ELSE m.sent END \tfrom messages m LEFT JOIN edited_message_content as "
        "v ON v.messageid = m.id WHERE m.id=? GROUP BY m.id;",
        {DatabaseValue(messageId)});
}

DatabaseResult Database::getMessage(const std::string& messageId) {
    // Static, so the text is joined once, on the first call. The column list is the shared one
    // from db/MessageRow.h.
    static const std::string sql = std::string("SELECT ") + messageRowColumns + " FROM messages WHERE id = ?;";
    return queryRows(sql, {DatabaseValue(messageId)});
}

// Can return two rows while a visible copy and its original share the globalid; no order is set
// between them.
DatabaseResult Database::getMessageByGlobalId(const std::string& globalId) {
    return queryRows("SELECT id as messageid, type FROM messages WHERE globalid = ?;",
                     {DatabaseValue(globalId)});
}

DatabaseResult Database::getRoomIdByGlobalId(const std::string& globalId) {
    return queryRows("SELECT roomid FROM messages WHERE globalid = ?;", {DatabaseValue(globalId)});
}

DatabaseResult Database::getMessagesByStatus(int status) {
    return queryRows("SELECT m.id, m.type as messagetype FROM messages m WHERE m.status = ?  ORDER BY "
                     "m.sent ASC;",
                     {DatabaseValue(status)});
}

DatabaseResult Database::getRoomMessagesByStatus(int status, const std::string& roomId) {
    return queryRows("SELECT m.id, m.type as messagetype FROM messages m WHERE m.status = ? AND m.roomid = "
                     "? ORDER BY m.sent ASC;",
                     {DatabaseValue(status), DatabaseValue(roomId)});
}

// The condition on r.id drops rows without a matching room, so messages whose room is missing from
// rooms are not returned, unlike in getRoomMessagesByStatus.
DatabaseResult Database::getRoomMessagesByType(int type, const std::string& roomId) {
    return queryRows("SELECT m.id, m.status, m.content FROM messages m LEFT JOIN rooms r ON m.roomid = "
                     "r.id WHERE m.type = ? AND r.id = ? ORDER BY m.sent ASC;",
                     {DatabaseValue(type), DatabaseValue(roomId)});
}

// The bound is inclusive: a message sent exactly at the given time is in the result.
DatabaseResult Database::getSentTimesSince(const std::string& roomId, std::int64_t time) {
    return queryRows("SELECT sent FROM messages WHERE roomid = ? AND sent >= ? ORDER BY sent ASC;",
                     {DatabaseValue(roomId), DatabaseValue(time)});
}

// Reactions are message rows themselves, of type 6 or 8, tied to their target by replyid. They
// come oldest first, so a later row of the same user is the newer one.
DatabaseResult Database::getEmojiReactions(const std::string& messageId) {
    return queryRows("SELECT userid, content, type FROM messages WHERE (type = 6 OR type = 8) AND replyid "
                     "= ? ORDER BY sent ASC;",
                     {DatabaseValue(messageId)});
}

// Returns the versions saved by archiveMessageContent, oldest first. The current content is not
// among them; it stands in messages.
DatabaseResult Database::getEditedMessageContents(const std::string& messageId) {
    return queryRows("SELECT content, timestamp FROM edited_message_content WHERE messageid = ? ORDER BY "
                     "ver ASC;",
                     {DatabaseValue(messageId)});
}

// Here the time is computed as a number, seconds * 1000 plus the milliseconds, because SQLite
// would sort a joined text above every integer. A row is returned again on each call until its
// status, lock or visible_not_before changes. NULL in one of the compared columns leaves the row
// out.
DatabaseResult Database::getMessagesBecomingVisible() {
    return queryRows(
        "SELECT id as messageid, status FROM messages WHERE visible_not_before != 0 AND "
        "visible_duration_locked == 0 AND strftime('%s','now')*1000+substr(strftime('%f','now'),4,3) > "
        "visible_not_before AND status != 8 AND status != 9;");
}

// Takes locks below 2, whereas the next method takes every lock except 2: a message with lock 3 is
// found only there. Both skip status 8 and 9.
DatabaseResult Database::getExpiredMessages() {
    return queryRows(
        "SELECT id as messageid, status FROM messages WHERE visible_not_after != 0 AND "
        "strftime('%s','now')*1000+substr(strftime('%f','now'),4,3) > visible_not_after AND status != 8 "
        "AND status != 9 AND visible_duration_locked < 2;");
}

DatabaseResult Database::getExpiredMessagesIncludingKept() {
    return queryRows(
        "SELECT id as messageid, status FROM messages WHERE visible_not_after != 0 AND "
        "strftime('%s','now')*1000+substr(strftime('%f','now'),4,3) > visible_not_after AND status != 8 "
        "AND status != 9 AND visible_duration_locked != 2;");
}

// Uses the filter of getExpiredMessages without the comparison to now, so the time can already lie
// in the past. MIN always yields one row, holding NULL when no message qualifies. The two filters
// have to change together, and likewise those of the pair including kept messages.
DatabaseResult Database::getNextExpiry() {
    return queryRows("SELECT min(visible_not_after) as next_expiry FROM messages WHERE visible_not_after "
                     "!= 0 AND status != 8 AND status != 9 AND visible_duration_locked < 2;");
}

DatabaseResult Database::getNextExpiryIncludingKept() {
    return queryRows("SELECT min(visible_not_after) as next_expiry FROM messages WHERE visible_not_after "
                     "!= 0 AND status != 8 AND status != 9 AND visible_duration_locked != 2;");
}

// The counterpart of getMessagesBecomingVisible, with the same lock and status filter; it too
// yields one row with NULL when nothing is waiting.
DatabaseResult Database::getNextVisibleTime() {
    return queryRows(
        "SELECT min(visible_not_before) as next_visible FROM messages WHERE "
        "visible_not_before != 0 AND visible_duration_locked == 0 AND status != 8 AND status != 9;");
}

// Relies on registerSendFailure, which sets the time and counts up retries. With a limit of 3, a
// message is returned after its first and second failure but not after the third.
DatabaseResult Database::getMessagesForResend(int retryLimit) {
    return queryRows("SELECT id, retries, last_failure_time FROM messages WHERE retries < ? AND "
                     "last_failure_time != 0;",
                     {DatabaseValue(retryLimit)});
}

// Types 4, 6, 8, 9 and 10 never count as unread, and neither do messages whose roomid has no row
// in rooms.
int Database::getNofUnreadMessages() {
    // A room counts once it has a normal message whose latest send time is set and not 0 (a
    // negative time counts). The newest normal message comes from the room's index on send
    // times (NULLs sort last, as MAX skips them), and the unread rows from the partial index
    // on unread messages, so neither walks a room's whole history.
    const DatabaseResult rows = queryRows(
        "SELECT COUNT(*) as unread FROM messages WHERE read IS NULL AND type != 4 AND type != 6 AND "
        "type != 8 AND type != 9 AND type != 10 AND roomid IN (SELECT r.id FROM rooms as r WHERE (SELECT "
        "m.sent FROM messages m WHERE m.roomid = r.id AND m.type = 0 ORDER BY m.sent DESC LIMIT 1));");
    return static_cast<int>(getFirstRowInt(rows, "unread"));
}

DatabaseResult Database::getMessageStatuses(const std::string& globalId) {
    return queryRows("SELECT userid, delivered, read FROM messages_status  WHERE globalid = ?;",
                     {DatabaseValue(globalId)});
}

DatabaseResult Database::getMessageStatus(const std::string& globalId, const std::string& userId) {
    return queryRows("SELECT userid, delivered, read FROM messages_status  WHERE globalid = ? AND userid = "
                     "?;",
                     {DatabaseValue(globalId), DatabaseValue(userId)});
}

// COUNT yields a row even when nothing matches, so there is always a value to read. The lookup
// uses message_ids, which deleteMessage does not touch, so a message still counts as received
// after it was deleted.
bool Database::isMessageReceived(const std::string& globalId) {
    const DatabaseResult rows =
        queryRows("SELECT CASE WHEN COUNT(*) IS 0 THEN 0 ELSE 1 END AS received FROM message_ids WHERE "
                  "globalid = ?;",
                  {DatabaseValue(globalId)});
    return getFirstRowInt(rows, "received") != 0;
}

// OR IGNORE makes adding the same id again harmless.
void Database::addReceivedGlobalId(const std::string& globalId) {
    runStatement("INSERT OR IGNORE INTO message_ids (globalid) VALUES (?);", {DatabaseValue(globalId)});
}

// The test for NULL keeps the first reading time when a message is marked again.
void Database::markMessageRead(const std::string& messageId) {
    runStatement("UPDATE messages SET read = CAST(strftime('%s','now') ||  "
                 "substr(strftime('%f','now'),4,3) AS INT) WHERE read IS NULL AND id = ?;",
                 {DatabaseValue(messageId)});
}

// Marks all rows with this globalid, so a visible copy and its original are marked together while
// they share it.
void Database::markMessageReadByGlobalId(const std::string& globalId) {
    runStatement("UPDATE messages SET read = CAST(strftime('%s','now') ||  "
                 "substr(strftime('%f','now'),4,3) AS INT) WHERE read IS NULL AND globalid = ?;",
                 {DatabaseValue(globalId)});
}

void Database::markRoomRead(const std::string& roomId) {
    runStatement("UPDATE messages SET read = CAST(strftime('%s','now') ||  "
                 "substr(strftime('%f','now'),4,3) AS INT) WHERE read IS NULL AND roomid = ?;",
                 {DatabaseValue(roomId)});
}

// Both columns change in one statement, so the failure time and the count always belong together.
void Database::registerSendFailure(const std::string& messageId) {
    runStatement("UPDATE messages SET  last_failure_time = CAST(strftime('%s','now') ||  "
                 "substr(strftime('%f','now'),4,3) AS INT), retries = retries + 1 where id = ?;",
                 {DatabaseValue(messageId)});
}

DatabaseResult Database::getMessageSendFailures(const std::string& messageId) {
    return queryRows("SELECT retries, last_failure_time FROM messages WHERE id = ?;", {DatabaseValue(messageId)});
}

// Takes the message out of getMessagesForResend but keeps its retries, so later failures go on
// counting from there.
void Database::clearMessageFailureTime(const std::string& messageId) {
    runStatement("UPDATE messages SET  last_failure_time = 0 where id = ?;", {DatabaseValue(messageId)});
}

// Lets a visible copy be the only holder of the shared globalid. After that, deleting this message
// leaves the recipients' rows alone, as a NULL globalid matches none.
void Database::clearMessageGlobalId(const std::string& messageId) {
    runStatement("UPDATE messages SET globalid = NULL WHERE id = ?;", {DatabaseValue(messageId)});
}

// Overwrites the text without keeping the old one or touching the edited time;
// archiveMessageContent and setMessageEdited do those parts.
void Database::setMessageContent(const std::string& content, const std::string& messageId) {
    runStatement("UPDATE messages SET content = ? where id = ?;",
                 {DatabaseValue(content), DatabaseValue(messageId)});
}

void Database::setMessageEdited(const std::string& messageId) {
    runStatement("UPDATE messages SET edited = CAST(strftime('%s','now') ||  "
                 "substr(strftime('%f','now'),4,3) AS INT) where id = ?;",
                 {DatabaseValue(messageId)});
}

void Database::setMessageGlobalId(const std::string& globalId, const std::string& messageId) {
    runStatement("UPDATE messages SET globalid = ? WHERE id = ?;",
                 {DatabaseValue(globalId), DatabaseValue(messageId)});
}

void Database::setMessageReplyId(const std::string& replyId, const std::string& messageId) {
    runStatement("UPDATE messages SET replyid = ? WHERE id = ?;",
                 {DatabaseValue(replyId), DatabaseValue(messageId)});
}

void Database::setMessageSent(std::int64_t sent, const std::string& messageId) {
    runStatement("UPDATE messages SET sent = ? WHERE id = ?;",
                 {DatabaseValue(sent), DatabaseValue(messageId)});
}

void Database::setMessageStatus(int status, const std::string& messageId) {
    runStatement("UPDATE messages SET status = ? WHERE id = ?;",
                 {DatabaseValue(status), DatabaseValue(messageId)});
}

void Database::setMessageType(int type, const std::string& messageId) {
    runStatement("UPDATE messages SET type = ? where id = ?;",
                 {DatabaseValue(type), DatabaseValue(messageId)});
}

void Database::setMessageVisibleDuration(int duration, const std::string& messageId) {
    runStatement("UPDATE messages SET visible_duration = ? WHERE id = ?;",
                 {DatabaseValue(duration), DatabaseValue(messageId)});
}

// Lock 0 is needed for getMessagesBecomingVisible to find a message, and lock 2 keeps it out of
// all expiry queries.
void Database::setMessageVisibleDurationLocked(int lockValue, const std::string& messageId) {
    runStatement("UPDATE messages SET visible_duration_locked = ? WHERE id = ?;",
                 {DatabaseValue(lockValue), DatabaseValue(messageId)});
}

// A time of 0 means no end: the expiry queries skip such rows.
void Database::setMessageVisibleNotAfter(std::int64_t time, const std::string& messageId) {
    runStatement("UPDATE messages SET visible_not_after = ? WHERE id = ?;",
                 {DatabaseValue(time), DatabaseValue(messageId)});
}

// A time of 0 means no start: such a message is never reported as becoming visible.
void Database::setMessageVisibleNotBefore(std::int64_t time, const std::string& messageId) {
    runStatement("UPDATE messages SET visible_not_before = ? WHERE id = ?;",
                 {DatabaseValue(time), DatabaseValue(messageId)});
}

// Inserts the recipient's row or, if it exists, changes only delivered, so a reading time already
// stored survives. A repeated call overwrites the earlier delivery time.
void Database::setMessageDeliveredTo(const std::string& globalId, const std::string& userId,
                                     std::int64_t time) {
    // The time and both ids are bound twice, first for the insert and then for the update, in the
    // order of the placeholders.
    runStatement("INSERT INTO messages_status (globalid, userid, delivered) VALUES (?,?,?) ON CONFLICT "
                 "(globalid,userid) DO UPDATE SET delivered = ? WHERE globalid = ? AND userid = ?;",
                 {DatabaseValue(globalId), DatabaseValue(userId), DatabaseValue(time), DatabaseValue(time),
                  DatabaseValue(globalId), DatabaseValue(userId)});
}

// Mirrors setMessageDeliveredTo for the read column, so the two can arrive in either order; a row
// created here has no delivery time yet.
void Database::setMessageReadBy(const std::string& globalId, const std::string& userId, std::int64_t time) {
    runStatement("INSERT INTO messages_status (globalid, userid, read) VALUES (?,?,?) ON CONFLICT "
                 "(globalid,userid) DO UPDATE SET read = ? WHERE globalid = ? AND userid = ?;",
                 {DatabaseValue(globalId), DatabaseValue(userId), DatabaseValue(time), DatabaseValue(time),
                  DatabaseValue(globalId), DatabaseValue(userId)});
}

// Moves only the links, not the attachments. It has to run before deleteMessage is called for the
// old id, which deletes the attachments still linked to that message.
void Database::moveMessageAttachments(const std::string& newMessageId, const std::string& oldMessageId) {
    runStatement("UPDATE messages_attachments SET messageid = ? WHERE messageid = ?;",
                 {DatabaseValue(newMessageId), DatabaseValue(oldMessageId)});
}

void Database::deleteParticipantInfoMessages(const std::string& roomId) {
    runStatement("DELETE FROM messages WHERE type = 4 AND roomid = ?;", {DatabaseValue(roomId)});
}

// Edits are rows of type 10 that point to their message by replyid. deleteMessage does not remove
// them, so they need this call of their own.
void Database::deleteMessageEdits(const std::string& messageId) {
    runStatement("DELETE FROM messages WHERE type = 10 AND replyid = ?;", {DatabaseValue(messageId)});
}

// The order is needed: attachments are found through their links, so the links go second, and the
// recipients' rows are found through the message, so it goes after them. Each statement has
// exactly one placeholder, for the same id, and a new one must keep to that.
void Database::deleteMessage(const std::string& messageId) {
    // The recipients' rows are kept while another message still carries the same global id
    // (a visible copy before its original gave the id up).
    runWithIdInTransaction(
        {"DELETE FROM attachments WHERE id IN (SELECT attachmentid FROM messages_attachments WHERE "
         "messageid = ?);",
         "DELETE FROM messages_attachments WHERE messageid = ?;",
         "DELETE FROM messages_status WHERE globalid IN (SELECT m.globalid FROM messages m WHERE "
         "m.id = ? AND NOT EXISTS (SELECT 1 FROM messages o WHERE o.globalid = m.globalid AND "
         "o.id != m.id));",
         "DELETE FROM messages WHERE id = ?;",
         "DELETE FROM edited_message_content WHERE messageid = ?;"},
        messageId);
}

} // namespace vantorel
