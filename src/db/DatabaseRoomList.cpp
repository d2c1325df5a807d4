#include "db/Database.h"

#include "communication-sdk/ChatMessageStatus.h"
#include "db/ListedMessages.h"
#include "db/MessageRow.h"
#include "db/RoomIdQuery.h"
#include "db/RoomListRows.h"
#include "db/RoomMessageCounts.h"
#include "db/Transaction.h"

#include <string>

namespace vantorel {

namespace {

// Each statement reads the rooms through the temporary table of listed rooms, so that a short
// list costs what its own rooms cost. The ids in that table are the rooms' own ids, and each
// comparison takes the collation of the column it compares, as the statements of one room do.

// The rooms with an attachment that is not yet loaded (status below 3), found once for the
// whole list from the links, in that order: the planner, free to choose, would start from the
// messages and read every one of them.
constexpr const char* roomsWithOpenAttachments =
    "SELECT m.roomid FROM messages_attachments ma CROSS JOIN attachments a CROSS JOIN messages m WHERE a.id = "
    "ma.attachmentid AND a.status < 3 AND m.id = ma.messageid";

std::string roomListStatement(bool keepDeletedMessages) {
    return "SELECT l.id as id, r.id IS NOT NULL as stored, r.server_roomid, r.subject, r.created, CASE WHEN "
           "r.favorite IS NOT NULL THEN r.favorite ELSE 0 END as favorite, CASE WHEN r.hidden IS NOT NULL THEN "
           "r.hidden ELSE 0 END as hidden, CASE WHEN r.muted IS NOT NULL THEN r.muted ELSE 0 END as muted, "
           "r.admin, " +
           roomMessageCountColumns("r.id", keepDeletedMessages) + ", r.id IN (" + roomsWithOpenAttachments +
           ") as has_open_attachments, EXISTS (SELECT 1 FROM messages WHERE status = " +
           std::to_string(ChatMessageStatusDraft) +
           " AND roomid = r.id) as has_draft, l.position as position FROM temp.listed_rooms l LEFT JOIN rooms r ON "
           "r.id = l.id ORDER BY l.position;";
}

// The row of each room's newest listed message, for the rooms that have one.
std::string lastMessagesStatement(bool keepDeletedMessages) {
    std::string newest = std::string("(SELECT id FROM messages WHERE ") + listedMessageKinds + listedMessageStatuses +
                         " AND roomid = l.id";
    if (!keepDeletedMessages) {
        newest += withoutDeletedMessages;
    }
    return std::string("SELECT ") + messageRowColumns + ", position FROM (SELECT l.position as position, " + newest +
           newestMessagesFirst + " LIMIT 1) as newest FROM temp.listed_rooms l) JOIN messages ON messages.id = newest "
           "ORDER BY position;";
}

// The statement that make builds, made once with deleted messages left out and once with them kept.
template <std::string (*make)(bool)> const std::string& madeOnce(bool keepDeletedMessages) {
    static const std::string statements[] = {make(false), make(true)};
    return statements[keepDeletedMessages ? 1 : 0];
}

// As each room's members are stored, which is the order its own statement reads them in.
constexpr const char* listMembersStatement =
    "SELECT ur.userid, ur.admin, l.position as position FROM temp.listed_rooms l JOIN users_rooms ur ON "
    "ur.roomid = l.id ORDER BY l.position, ur.rowid;";

constexpr const char* listTeamsStatement =
    "SELECT DISTINCT rl.listid, l.position as position FROM temp.listed_rooms l JOIN rooms_lists rl ON "
    "rl.roomid = l.id ORDER BY l.position, rl.listid;";

} // namespace

RoomListRows Database::getRoomList(const RoomIdQuery& query, bool keepDeletedMessages) {
    Transaction transaction(*this, Transaction::Mode::Read);
    storeListedRooms(queryRoomIds(query));
    // The message rows are typed value by value, as a row of one message is: a NULL (an unread
    // message's read time, say) stays NULL after a room whose message had a number there.
    RoomListRows rows{.rooms = queryRows(madeOnce<roomListStatement>(keepDeletedMessages)),
                      .members = queryRows(listMembersStatement),
                      .teams = queryRows(listTeamsStatement),
                      .lastMessages = executeOnce(madeOnce<lastMessagesStatement>(keepDeletedMessages))};
    transaction.commit();
    return rows;
}

// The table stays between lists (emptied, not dropped): dropping it would change the schema,
// and every cached statement would be prepared anew.
void Database::storeListedRooms(const DatabaseResult& ids) {
    queryRows("CREATE TEMP TABLE IF NOT EXISTS listed_rooms(position INTEGER PRIMARY KEY, id TEXT);");
    queryRows("DELETE FROM temp.listed_rooms;");
    std::int64_t position = 0;
    for (const DatabaseResultRow& row : ids) {
        queryRows("INSERT INTO temp.listed_rooms (position, id) VALUES (?, ?);",
                  {DatabaseValue(position++), DatabaseValue(row.getText("id"))});
    }
}

} // namespace vantorel
