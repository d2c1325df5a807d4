/*
 * Reads and changes rooms and their links to users and teams, and deletes a room or its messages.
 * Most methods are one statement with bound values: writes go through runStatement, reads through
 * queryRows, whose rows are mostly handed on as they come. The two deletions pass several
 * statements and a single id to runWithIdInTransaction, and there the order of the statements
 * matters. The message counts are built from SQL text that roomMessageCountColumns puts together
 * for a given room expression.
 */
#include "db/Database.h"

#include "db/RoomMessageCounts.h"
#include "misc/log.h"

#include <string>

namespace vantorel {

namespace {

// The attachments of the room's messages (?1) that no message of another room links to.
constexpr const char* roomOnlyAttachments =
    "id IN (SELECT ma.attachmentid FROM messages_attachments ma JOIN messages m ON m.id = ma.messageid WHERE "
    "m.roomid = ?1) AND NOT EXISTS (SELECT 1 FROM messages_attachments o JOIN messages om ON om.id = "
    "o.messageid WHERE o.attachmentid = attachments.id AND om.roomid != ?1)";

// The counts of one room, bound as ?1.
const std::string& roomMessageCountsStatement(bool keepDeletedMessages) {
    // Both texts are built on the first call and live until the program ends, so the returned
    // reference stays valid.
    static const std::string withDeleted = "SELECT " + roomMessageCountColumns("?1", true) + ";";
    static const std::string withoutDeleted = "SELECT " + roomMessageCountColumns("?1", false) + ";";
    return keepDeletedMessages ? withDeleted : withoutDeleted;
}

} // namespace

// OR IGNORE passes over a row that breaks a uniqueness constraint, so a room already stored under
// such a key keeps its values. The subject starts as '' and not as NULL because findDirectRoom and
// findTeamRoom compare it with ''.
void Database::insertRoom(const std::string& domain, const std::string& roomId, const std::string& password) {
    runStatement("INSERT OR IGNORE INTO rooms (domain, id, server_roomid, password, cleared, subject, "
                 "created) VALUES (?, ?, NULL, ?, 0, '', 0);",
                 {DatabaseValue(domain), DatabaseValue(roomId), DatabaseValue(password)});
}

// Where the insert is ignored, the stored admin value stays as it was; setRoomParticipantAdmin is
// the way to change it.
void Database::addUserToRoom(const std::string& userId, const std::string& roomId, std::int64_t admin) {
    runStatement("INSERT OR IGNORE INTO users_rooms (userid, roomid, admin) VALUES (?, ?, ?);",
                 {DatabaseValue(userId), DatabaseValue(roomId), DatabaseValue(admin)});
}

// A team is stored as a list: its id goes into listid.
void Database::addTeamToRoom(const std::string& teamId, const std::string& roomId) {
    runStatement("INSERT OR IGNORE INTO rooms_lists (listid, roomid) VALUES (?, ?);",
                 {DatabaseValue(teamId), DatabaseValue(roomId)});
}

// The room comes first here, while addUserToRoom takes the user first. Both are strings, so the
// compiler does not notice swapped arguments.
void Database::removeUserFromRoom(const std::string& roomId, const std::string& userId) {
    runStatement("DELETE FROM users_rooms WHERE roomid = ? AND userid = ?;",
                 {DatabaseValue(roomId), DatabaseValue(userId)});
}

void Database::removeTeamFromRoom(const std::string& roomId, const std::string& teamId) {
    runStatement("DELETE FROM rooms_lists WHERE roomid = ? AND listid = ?;",
                 {DatabaseValue(roomId), DatabaseValue(teamId)});
}

// A NULL favorite, hidden or muted reads as 0, but admin is passed on as stored and can be NULL if
// the column is. An unknown id gives no row.
DatabaseResult Database::getRoomById(const std::string& roomId) {
    return queryRows(
        "SELECT r.id, r.server_roomid, r.subject, r.created, CASE WHEN r.favorite IS NOT NULL "
        "THEN r.favorite ELSE 0 END as favorite, CASE WHEN r.hidden IS NOT NULL THEN r.hidden ELSE 0 END "
        "as hidden, CASE WHEN r.muted IS NOT NULL THEN r.muted ELSE 0 END as muted, r.admin FROM rooms r "
        "WHERE r.id = ?;",
        {DatabaseValue(roomId)});
}

DatabaseResult Database::getRoomParticipants(const std::string& roomId) {
    return queryRows("SELECT ur.userid, ur.admin FROM users_rooms as ur WHERE ur.roomid = ?;",
                     {DatabaseValue(roomId)});
}

// The left join keeps a team that has no row in lists; its name is then NULL. DISTINCT applies to
// the pair of id and name, despite the parentheses.
DatabaseResult Database::getRoomTeams(const std::string& roomId) {
    return queryRows("SELECT DISTINCT(rl.listid), l.name FROM rooms_lists as rl LEFT JOIN lists as l ON "
                     "rl.listid=l.id WHERE rl.roomid = ?;",
                     {DatabaseValue(roomId)});
}

DatabaseResult Database::getRoomMessageCounts(const std::string& roomId) {
    return queryRows(roomMessageCountsStatement(true), {DatabaseValue(roomId)});
}

DatabaseResult Database::getRoomMessageCountsWithoutDeleted(const std::string& roomId) {
    return queryRows(roomMessageCountsStatement(false), {DatabaseValue(roomId)});
}

// SQLite does not reorder a CROSS JOIN, so the attachments are the outer loop and the messages the
// innermost. The count is of links: an attachment that two messages of the room link to counts
// twice.
DatabaseResult Database::getRoomOpenAttachmentCount(const std::string& roomId) {
    return queryRows(
        "SELECT COUNT(*) as count FROM attachments a CROSS JOIN messages_attachments ma CROSS "
        "JOIN messages m WHERE m.roomid = ? AND ma.messageid=m.id  AND a.id=ma.attachmentid  AND a.status "
        "< 3;",
        {DatabaseValue(roomId)});
}

DatabaseResult Database::getRoomStatus(const std::string& roomId) {
    return queryRows("SELECT created FROM rooms WHERE id = ?;", {DatabaseValue(roomId)});
}

// An unknown room and a NULL both give 0, so the caller cannot tell them from a stored 0.
int Database::getRoomCleared(const std::string& roomId) {
    const DatabaseResult rows = queryRows("SELECT cleared FROM rooms WHERE id = ?;", {DatabaseValue(roomId)});
    return static_cast<int>(getFirstRowInt(rows, "cleared"));
}

// The comparison with = never matches NULL, so rooms without a server id are not found.
DatabaseResult Database::getRoomIdByServerRoomId(const std::string& serverRoomId) {
    return queryRows("SELECT id FROM rooms WHERE server_roomid = ?;", {DatabaseValue(serverRoomId)});
}

// Tries the whole id first and then any id that contains the text, which counts only if it is
// unique. With the ids "abc-1" and "abc-2", the text "-2" finds the second room, while "abc" is
// contained in both and finds none.
DatabaseResult Database::findRoomIdByServerRoomId(const std::string& serverRoomId) {
    // An empty text is contained in every server id, so the search below would match any room that
    // has one.
    if (serverRoomId.empty()) {
        return {};
    }
    // An exact match has to win before the wider search: with the ids "r1" and "r12", the text
    // "r1" would otherwise count as ambiguous.
    DatabaseResult exact = getRoomIdByServerRoomId(serverRoomId);
    if (!exact.empty()) {
        return exact;
    }
    // Two rows are enough to know that the text does not single out a room.
    // Compared by case, as the exact look-up compares.
    DatabaseResult containing = queryRows("SELECT id FROM rooms WHERE instr(server_roomid, ?) > 0 LIMIT 2;",
                                          {DatabaseValue(serverRoomId)});
    if (containing.size() > 1) {
        VLOG_WARNING("Several rooms have a server room id containing '%s'; none is taken",
                     serverRoomId.c_str());
        return {};
    }
    return containing;
}

// The inner select gives one line per room with the number of its users. For members=1 the group
// has a single user, so the ungrouped userid is that user's. A room with a subject is left out,
// and several rooms can match.
DatabaseResult Database::findDirectRoom(const std::string& userId) {
    return queryRows(
        "SELECT id FROM (SELECT r.id,r .subject, ur.userid, count(ur.userid) as members \t"
        "FROM rooms r \tLEFT JOIN users_rooms AS ur ON r.id = ur.roomid \tGROUP BY r.id) WHERE members=1 "
        "AND userid = ? AND subject = '';",
        {DatabaseValue(userId)});
}

// A room without users still yields a line through the left join, with a NULL userid that count()
// passes over; that is how members becomes 0.
DatabaseResult Database::findTeamRoom(const std::string& teamId) {
    return queryRows(
        "SELECT id FROM (SELECT r.id,r .subject, ur.userid, rl.listid, count(ur.userid) as "
        "members \tFROM rooms r \tLEFT JOIN users_rooms AS ur ON r.id = ur.roomid \tLEFT JOIN rooms_lists "
        "AS rl ON r.id = rl.roomid \tGROUP BY r.id) WHERE members=0 AND listid = ? AND subject = '';",
        {DatabaseValue(teamId)});
}

// Only messages of type 0 count, so a room holding nothing but other types is returned too. The
// type test sits inside the sub-select: placed in the outer WHERE, it would drop the very rows
// whose message columns are NULL.
DatabaseResult Database::getRoomsWithoutMessages() {
    return queryRows("SELECT r.id FROM rooms r LEFT JOIN ( \tSELECT id, roomid  \tFROM messages \tWHERE "
                     "type = 0 ) as m ON m.roomid = r.id WHERE m.id IS NULL;");
}

// Newest message, participants and teams are each reduced to one line per room before they are
// joined, so that they do not multiply each other: three users and two teams would otherwise make
// six lines. A room without users or teams has NULL for that id list. The order uses the stored
// favorite, where NULL sorts after 0 although both are shown as 0. Within equal favorites the
// newest message leads, types 4, 6 and 8 left aside, and rooms without a counted message come
// last.
DatabaseResult Database::getRoomOverview() {
    return queryRows(
        "SELECT r.id, ur.participants_id, rl.team_ids, CASE WHEN r.favorite IS NOT NULL THEN "
        "r.favorite ELSE 0 END as favorite FROM rooms r LEFT JOIN ( \tSELECT roomid, MAX(sent) as "
        "maxsent  \tFROM messages \tWHERE id is NOT NULL AND type != 4 AND type != 6 AND type != 8 \tGROUP "
        "BY roomid ) as m ON m.roomid = r.id LEFT JOIN ( \tSELECT DISTINCT u.id, ur.roomid, "
        "GROUP_CONCAT(u.id, ',') as participants_id \tFROM ( \t\tSELECT ur.userid AS id \t\tFROM "
        "users_rooms ur \t\tLEFT JOIN users u ON u.id = ur.userid \t\tGROUP BY ur.userid \t) u \tLEFT JOIN "
        "users_rooms ur ON ur.userid=u.id \tGROUP BY ur.roomid ) as ur ON ur.roomid=r.id LEFT JOIN ( \t"
        "SELECT DISTINCT l.id, rl.roomid, GROUP_CONCAT(l.id, ',') as team_ids \tFROM ( \t\tSELECT "
        "rl.listid AS id \t\tFROM rooms_lists rl \t\tLEFT JOIN lists l ON l.id = rl.listid \t\tGROUP BY "
        "rl.listid \t) l \tLEFT JOIN rooms_lists rl ON rl.listid=l.id \tGROUP BY rl.roomid ) as rl ON "
        "rl.roomid=r.id GROUP BY r.id ORDER BY r.favorite DESC, m.maxsent DESC;");
}

DatabaseResult Database::getRoomServerIds() {
    return queryRows("SELECT id, server_roomid FROM rooms r;");
}

// An UPDATE with an unknown room id matches no row: it neither fails nor creates the room. This
// holds for the other room setters below as well.
void Database::setRoomAdmin(std::int64_t admin, const std::string& roomId) {
    runStatement("UPDATE rooms SET admin = ? WHERE id = ?;", {DatabaseValue(admin), DatabaseValue(roomId)});
}

void Database::setRoomParticipantAdmin(std::int64_t admin, const std::string& userId,
                                       const std::string& roomId) {
    runStatement("UPDATE users_rooms SET admin = ? WHERE userid = ? and roomid = ?;",
                 {DatabaseValue(admin), DatabaseValue(userId), DatabaseValue(roomId)});
}

void Database::setRoomCleared(int count, const std::string& roomId) {
    runStatement("UPDATE rooms SET cleared = ? WHERE id = ?;", {DatabaseValue(count), DatabaseValue(roomId)});
}

void Database::setRoomFavorite(int favorite, const std::string& roomId) {
    runStatement("UPDATE rooms SET favorite = ? WHERE id = ?;",
                 {DatabaseValue(favorite), DatabaseValue(roomId)});
}

void Database::setRoomHidden(int hidden, const std::string& roomId) {
    runStatement("UPDATE rooms SET hidden = ? WHERE id = ?;", {DatabaseValue(hidden), DatabaseValue(roomId)});
}

void Database::setRoomMuted(std::int64_t mutedUntil, const std::string& roomId) {
    runStatement("UPDATE rooms SET muted = ? WHERE id = ?;",
                 {DatabaseValue(mutedUntil), DatabaseValue(roomId)});
}

// A subject other than '' takes the room out of what findDirectRoom and findTeamRoom can find.
void Database::setRoomSubject(const std::string& subject, const std::string& roomId) {
    runStatement("UPDATE rooms SET subject = ? WHERE id = ?;",
                 {DatabaseValue(subject), DatabaseValue(roomId)});
}

void Database::setRoomServerId(const std::string& serverRoomId, const std::string& roomId) {
    runStatement("UPDATE rooms SET server_roomid = ? WHERE id = ?;",
                 {DatabaseValue(serverRoomId), DatabaseValue(roomId)});
}

// Returns to the NULL that insertRoom starts with, which neither the exact nor the containing
// look-up matches.
void Database::clearRoomServerId(const std::string& roomId) {
    runStatement("UPDATE rooms SET server_roomid = NULL WHERE id = ?;", {DatabaseValue(roomId)});
}

// The links go before the room they refer to. None of these statements names the messages;
// deleteRoomMessages is the method that deletes those.
void Database::deleteRoom(const std::string& roomId) {
    runWithIdInTransaction({"DELETE FROM users_rooms WHERE roomid = ?;",
                            "DELETE FROM rooms_lists WHERE roomid = ?;", "DELETE FROM rooms WHERE id = ?;"},
                           roomId);
}

// An attachment shared by rooms A and B outlives the deletion of A's messages; only A's links to
// it go. When B's messages are deleted later, no other room links to it any more, and it is
// reported and deleted.
DatabaseResult Database::deleteRoomMessages(const std::string& roomId) {
    // Everything keyed by the messages goes before the messages themselves, while the
    // sub-selects can still find them; the attachment rows (which hold the files' keys) go
    // before their links. The first statement reports the attachments that go.
    static const std::string selectAttachments =
        std::string("SELECT id AS attachmentid, filepath, thumbnailpath "
                    "FROM attachments WHERE ") +
        roomOnlyAttachments + " ORDER BY rowid;";
    // This must keep the same condition as the select above, so that the rows reported are the
    // rows deleted.
    static const std::string deleteAttachments =
        std::string("DELETE FROM attachments WHERE ") + roomOnlyAttachments + ";";
    // The numbered ?1 lets one bound id serve every place it appears in a statement. A
    // messages_status row is keyed by globalid, which a message of another room may share; it then
    // stays for that room.
    return runWithIdInTransaction(
        {selectAttachments.c_str(), deleteAttachments.c_str(), "DELETE FROM last_seen WHERE roomid = ?1;",
         "DELETE FROM messages_attachments WHERE messageid IN (SELECT id FROM messages WHERE roomid = ?1);",
         "DELETE FROM messages_delivered WHERE messageid IN (SELECT id FROM messages WHERE roomid = ?1);",
         "DELETE FROM messages_locations WHERE messageid IN (SELECT id FROM messages WHERE roomid = ?1);",
         "DELETE FROM edited_message_content WHERE messageid IN (SELECT id FROM messages WHERE roomid = ?1);",
         "DELETE FROM messages_status WHERE globalid IN (SELECT m.globalid FROM messages m WHERE "
         "m.roomid = ?1 AND NOT EXISTS (SELECT 1 FROM messages o WHERE o.globalid = m.globalid AND "
         "o.roomid != m.roomid));",
         "DELETE FROM messages WHERE roomid = ?1;"},
        roomId);
}

// Gives a select list without the SELECT, for use inside a larger statement. The room is pasted in
// as SQL, so it must be an expression such as ?1 or r.id and not the id itself, which would be
// neither quoted nor bound.
std::string roomMessageCountColumns(const std::string& room, bool keepDeletedMessages) {
    const std::string listed = "roomid = " + room + " AND type IN (0,1,2,3,5,7)";
    // Deleted messages (status 9) are only told apart by their rows.
    const std::string counted = keepDeletedMessages ? " AND status != 8" : " AND status != 8 AND status != 9";
    // With 10 listed messages, 2 of status 8 and 3 of status 9, keeping deleted ones gives 10 - 2
    // = 8, and leaving them out gives 5. The subtraction needs only an equality on status, which
    // can use an index where != cannot.
    const std::string messageCount =
        keepDeletedMessages ? "(SELECT COUNT(*) FROM messages WHERE " + listed +
                                  ") - (SELECT COUNT(*) FROM messages WHERE status = 8 AND " + listed + ")"
                            : "(SELECT COUNT(*) FROM messages WHERE " + listed + counted + ")";
    // A message is unread while its read column is NULL. The test for unsent messages looks at
    // status 1 and 4 alone, so keepDeletedMessages makes no difference to it, and EXISTS can stop
    // at the first match.
    return messageCount + " as message_count, (SELECT COUNT(*) FROM messages WHERE read IS NULL AND " + listed +
           counted + ") as unread_count, EXISTS (SELECT 1 FROM messages WHERE (status = 1 OR status = 4) AND " +
           listed + ") as has_unsent";
}

} // namespace vantorel
