#pragma once

// The unread count as it was first written: every room's members, teams and messages grouped
// and concatenated to learn whether the room has a normal message with a latest send time
// that is not 0. Tests compare the current statement's answers with it; the benchmark
// measures it beside the current one.

#include <string>

namespace vantorel::test {

inline const std::string kUnreadCountByGrouping =
    "SELECT COUNT(*) as unread FROM messages WHERE read IS NULL AND type != 4 AND type != 6 AND "
    "type != 8 AND type != 9 AND type != 10 AND roomid IN (SELECT r.id FROM rooms as r LEFT JOIN ( \t"
    "SELECT DISTINCT u.id, ur.roomid, GROUP_CONCAT(u.id, ',') as participants_id \tFROM ( \t\tSELECT "
    "ur.userid AS id \t\tFROM users_rooms ur \t\tLEFT JOIN users u ON u.id = ur.userid \t\tGROUP BY "
    "ur.userid \t) u \tLEFT JOIN users_rooms ur ON ur.userid=u.id \tGROUP BY ur.roomid ) as ur ON "
    "ur.roomid=r.id LEFT JOIN ( \tSELECT DISTINCT l.id, rl.roomid, GROUP_CONCAT(l.id, ',') as "
    "team_ids \tFROM ( \t\tSELECT rl.listid AS id \t\tFROM rooms_lists rl \t\tLEFT JOIN lists l ON "
    "l.id = rl.listid \t\tGROUP BY rl.listid \t) l \tLEFT JOIN rooms_lists rl ON rl.listid=l.id \t"
    "GROUP BY rl.roomid ) as rl ON rl.roomid=r.id LEFT JOIN (SELECT *, count(id) as amount, "
    "GROUP_CONCAT(content) as all_content FROM messages WHERE type = 0 GROUP BY roomid HAVING "
    "MAX(sent)) m ON m.roomid=r.id WHERE m.amount > 0 GROUP BY r.id);";

} // namespace vantorel::test
