#include "db/Database.h"

#include "db/LikePattern.h"
#include "db/RoomIdQuery.h"
#include "db/Transaction.h"
#include "misc/log.h"

#include <string>
#include <vector>

namespace vantorel {

namespace {

// The rooms linked to at least one of the ids as a team.
constexpr const char* teamRoomsHead =
    "SELECT id FROM ( SELECT roomid AS id FROM rooms_lists WHERE listid IN ( SELECT id FROM participant_ids ) ) ";

// The rooms of teams that hold every one of the people, and the rooms whose member rows hold
// every one of them; with exactMembers such a team or room has no other member.
std::string peopleRoomsHead(bool exactMembers) {
    std::string head = "SELECT id FROM ( SELECT roomid AS id FROM rooms_lists WHERE listid IN ( SELECT listid FROM "
                       "users_lists WHERE userid IN ( SELECT id FROM participant_ids ) GROUP BY listid HAVING "
                       "COUNT(listid) = ( SELECT COUNT(id) FROM participant_ids ) ";
    if (exactMembers) {
        head += " AND COUNT(*) = (SELECT COUNT(*) FROM users_lists ul WHERE ul.listid = users_lists.listid) ";
    }
    head += ") UNION ALL SELECT roomid FROM users_rooms WHERE userid IN ( SELECT id FROM participant_ids ) GROUP BY "
            "roomid HAVING COUNT(roomid) = ( SELECT COUNT(id) FROM participant_ids ) ";
    if (exactMembers) {
        head += " AND COUNT(*) = (SELECT COUNT(*) FROM users_rooms r WHERE r.roomid = users_rooms.roomid) ";
    }
    return head + ") ";
}

// Every room with the time of its newest normal message that is not deleted, looked up per
// room through (roomid, sent): grouping all messages by room would read every message's row.
constexpr const char* allRoomsHead =
    "SELECT id, favorite FROM ( SELECT id, favorite, (SELECT max(sent) FROM messages WHERE roomid = "
    "rooms.id AND type = 0 AND status != 9) AS maxsent FROM rooms ) ";

// The time of the room's newest normal message that is not deleted, for rooms found by their
// links.
constexpr const char* lastMessageJoin = "LEFT JOIN ( SELECT roomid AS id, max(sent) as maxsent FROM messages WHERE "
                                        "type = 0 AND status != 9 GROUP BY roomid ) USING (id) ";

// The title: the subject, else one member's first and last name, else a linked team's name.
constexpr const char* titleJoin =
    "LEFT JOIN ( SELECT id, COALESCE(NULLIF(r.subject, ''), NULLIF(u.firstname || ' ' || u.lastname, ' '), "
    "l.name) as title FROM rooms as r LEFT JOIN ( SELECT roomid as id, listid FROM rooms_lists ) as rl USING (id) "
    "LEFT JOIN ( SELECT name, id as listid FROM lists ) as l USING (listid) LEFT JOIN ( SELECT userid, roomid as "
    "id FROM users_rooms GROUP BY roomid ) as ur USING (id) LEFT JOIN ( SELECT id AS userid, firstname, lastname "
    "FROM users ) as u USING (userid) ) as s USING (id) ";

std::string roomsStatement(const RoomIdQuery& query) {
    const bool withMembers = !query.participantIds.empty();
    const bool titleFilter = !query.titleFilter.empty();
    std::string sql;
    if (query.teams) {
        sql = teamRoomsHead + std::string(lastMessageJoin);
    } else if (withMembers) {
        sql = peopleRoomsHead(query.exactMembers) + lastMessageJoin;
    } else {
        sql = allRoomsHead;
    }
    if (titleFilter) {
        sql += titleJoin;
    }
    if (withMembers) {
        sql += "LEFT JOIN ( SELECT id, favorite FROM rooms) USING (id) ";
    }
    if (query.withoutEmpty || titleFilter) {
        sql += " WHERE ";
        if (query.withoutEmpty) {
            sql += "maxsent NOT NULL ";
        }
        if (query.withoutEmpty && titleFilter) {
            sql += "AND ";
        }
        if (titleFilter) {
            sql += query.titleContains ? "title LIKE ? ESCAPE '\\' " : "title LIKE ? ";
        }
    }
    sql += "ORDER BY favorite DESC, ";
    sql += query.sortByTitle && titleFilter ? "LOWER(title) " : "maxsent ";
    sql += query.descending ? "DESC;" : "ASC;";
    return sql;
}

} // namespace

// The ids go into the connection's temporary table one bound row each, and the table is filled
// and read in one transaction, which also keeps another thread's room query out of it. Nothing
// of the database file is written: a read transaction does.
DatabaseResult Database::getRooms(const RoomIdQuery& query) {
    Transaction transaction(*this, Transaction::Mode::Read);
    DatabaseResult rows = queryRoomIds(query);
    transaction.commit();
    return rows;
}

DatabaseResult Database::queryRoomIds(const RoomIdQuery& query) {
    if (!query.participantIds.empty()) {
        queryRows("DROP TABLE IF EXISTS temp.participant_ids;");
        queryRows("CREATE TEMP TABLE participant_ids(id TEXT);");
        for (const std::string& id : query.participantIds) {
            queryRows("INSERT INTO participant_ids (id) VALUES (?);", {DatabaseValue(id)});
        }
    }
    const std::string sql = roomsStatement(query);
    VLOG(1, "%s", sql.c_str());
    std::vector<DatabaseValue> values;
    if (!query.titleFilter.empty()) {
        values.emplace_back(query.titleContains ? containsLikePattern(query.titleFilter) : query.titleFilter);
    }
    return queryRows(sql, values);
}

} // namespace vantorel
