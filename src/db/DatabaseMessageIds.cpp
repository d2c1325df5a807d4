#include "db/Database.h"

#include "db/LikePattern.h"
#include "db/ListedMessages.h"
#include "db/MessageIdQuery.h"
#include "misc/log.h"

#include <string>
#include <vector>

namespace vantorel {

namespace {

// Whether a normal message shows now: one without a window unless its content was overwritten
// (lock 2), or one with only times (no reading time left to start) that lie around now. This
// is MessageNormal::getExpiryState asked with force, giving Normal or Visible; both now
// parameters take the same time.
constexpr const char* visibleNow =
    " AND ((IFNULL(visible_duration, 0) = 0 AND IFNULL(visible_not_after, 0) = 0 AND IFNULL(visible_not_before, "
    "0) = 0 AND IFNULL(visible_duration_locked, 0) != 2) OR (IFNULL(visible_duration, 0) = 0 AND "
    "(IFNULL(visible_not_after, 0) != 0 OR IFNULL(visible_not_before, 0) != 0) AND NOT (IFNULL(visible_not_before, "
    "0) != 0 AND ? < visible_not_before) AND NOT (IFNULL(visible_not_after, 0) != 0 AND visible_not_after < ?)))";

} // namespace

// The inner statement takes the newest messages of the filter (below the anchor when there is
// one) and the outer one puts them in time order. Messages sent in the same millisecond are
// ordered by id, so that pages neither overlap nor skip one. Every value is bound.
DatabaseResult Database::queryMessageIds(const MessageIdQuery& query) {
    std::string sql =
        std::string("SELECT m.id as messageid, m.sent as sent FROM (SELECT id, sent FROM messages WHERE ") +
        listedMessageKinds;
    std::vector<DatabaseValue> values;
    if (query.status == -1) {
        sql += listedMessageStatuses;
    } else {
        sql += " AND status = ?";
        values.emplace_back(static_cast<std::int64_t>(query.status));
    }
    if (!query.roomId.empty()) {
        sql += " AND roomid = ?";
        values.emplace_back(query.roomId);
    }
    if (!query.userId.empty()) {
        sql += " AND userid = ?";
        values.emplace_back(query.userId);
    }
    if (!query.searchText.empty()) {
        sql += " AND type = 0 AND (content LIKE ? ESCAPE '\\' AND status != 9)";
        values.emplace_back(containsLikePattern(query.searchText));
        sql += visibleNow;
        values.emplace_back(query.now);
        values.emplace_back(query.now);
    }
    if (query.unreadOnly) {
        sql += " AND read IS NULL";
    }
    if (query.withoutDeleted) {
        sql += withoutDeletedMessages;
    }
    if (query.olderThan) {
        // The first comparison alone reaches the index on (roomid, sent).
        sql += " AND sent <= ? AND (sent < ? OR id < ?)";
        values.emplace_back(query.olderThan->sent);
        values.emplace_back(query.olderThan->sent);
        values.emplace_back(query.olderThan->messageId);
    }
    sql += newestMessagesFirst;
    sql += " LIMIT ?, ?) m ORDER BY ";
    sql += query.descending ? "m.sent DESC, m.id DESC;" : "m.sent ASC, m.id ASC;";
    values.emplace_back(query.offset);
    values.emplace_back(query.count);
    return queryRows(sql, values);
}

} // namespace vantorel
