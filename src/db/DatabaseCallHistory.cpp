/*
 * Stores one row per call stream and derives the call lists from them by grouping. A stream is
 * inserted without an end time, gets it when it ends, and takes part in the lists from the start.
 * The paged lists come in two texts, for the first page and for a page after an anchor, and
 * pageValues supplies the values in the order in which either text expects them. An anchor
 * therefore fits only the kind of list it was taken from.
 */
#include "db/Database.h"

#include <optional>
#include <string>
#include <vector>

namespace vantorel {

namespace {

// One entry per call of the chosen streams, newest first and paged: a call of several streams
// is a conference without a single person. A page after an anchor keeps to the calls below it.
std::string callHistory(const char* streamCondition, bool anchored) {
    // The anchor is tested in HAVING because the start of a call is known only after grouping.
    // After an anchor of 1000 and "c5" come calls begun before 1000, and those begun at 1000 with
    // a callid below "c5"; without the second part, calls sharing a start time could be lost
    // between pages. MAX ignores NULL, so endtime is NULL only while no stream has ended. The
    // condition must end with a space.
    return std::string(
               "SELECT cs.callid, CASE WHEN COUNT(cs.userid) > 1 THEN 1 ELSE 0 END AS conference_call, "
               "CASE WHEN COUNT(cs.userid) > 1 THEN NULL ELSE cs.userid END AS userid, "
               "MIN(cs.starttime) AS starttime, MAX(cs.endtime) AS endtime, cs.outgoing, cs.status FROM "
               "call_streams cs ") +
           streamCondition + "GROUP BY cs.callid " +
           (anchored ? "HAVING MIN(cs.starttime) < ? OR (MIN(cs.starttime) = ? AND cs.callid < ?) " : "") +
           "ORDER BY MIN(cs.starttime) DESC, cs.callid DESC LIMIT ?;";
}

std::string callCountsPerUser(bool anchored) {
    // Counts streams, so a user with two streams in one call scores 2. Users with equal counts are
    // sorted by ascending userid, hence the opposite comparison: after 5 and "bob" come users with
    // fewer than 5 and those with 5 whose userid is above "bob".
    return std::string("SELECT COUNT(cs.callid) AS count, cs.userid, MIN(cs.starttime) AS starttime, "
                       "MAX(cs.endtime) AS endtime FROM call_streams cs GROUP BY cs.userid ") +
           (anchored ? "HAVING COUNT(cs.callid) < ? OR (COUNT(cs.callid) = ? AND cs.userid > ?) " : "") +
           "ORDER BY COUNT(cs.callid) DESC, cs.userid ASC LIMIT ?;";
}

// The statement's values: those of its condition, the anchor's when there is one, the count.
std::vector<DatabaseValue> pageValues(std::vector<DatabaseValue> values, const std::optional<CallPageAnchor>& after,
                                      int count) {
    // The order is added twice because the HAVING clause has two placeholders for it. A user's
    // history after an anchor of 1000 and "c5", 20 per page, binds userId, 1000, 1000, "c5", 20;
    // the first page binds userId, 20.
    if (after) {
        values.emplace_back(after->order);
        values.emplace_back(after->order);
        values.emplace_back(after->id);
    }
    values.emplace_back(count);
    return values;
}

} // namespace

void Database::insertCallStream(const std::string& streamId, const std::string& callId,
                                const std::string& userId, std::int64_t startTime, int outgoing, int status) {
    runStatement("INSERT INTO call_streams (id, callid, userid, starttime, endtime, outgoing, status) "
                 "VALUES (?, ?, ?, ?, NULL, ?, ?);",
                 {DatabaseValue(streamId), DatabaseValue(callId), DatabaseValue(userId),
                  DatabaseValue(startTime), DatabaseValue(outgoing), DatabaseValue(status)});
}

void Database::setCallStreamEnded(std::int64_t endTime, int status, const std::string& streamId) {
    runStatement("UPDATE call_streams SET endtime = ?, status = ? WHERE id = ?;",
                 {DatabaseValue(endTime), DatabaseValue(status), DatabaseValue(streamId)});
}

void Database::setCallStreamOutgoing(int outgoing, const std::string& streamId) {
    runStatement("UPDATE call_streams SET outgoing = ? WHERE id = ?;",
                 {DatabaseValue(outgoing), DatabaseValue(streamId)});
}

DatabaseResult Database::getCallStreams(const std::string& callId) {
    return queryRows("SELECT cs.id as callstreamid, cs.userid, cs.starttime, cs.endtime, cs.outgoing, "
                     "cs.status FROM call_streams cs WHERE callid = ? ORDER BY cs.starttime ASC;",
                     {DatabaseValue(callId)});
}

DatabaseResult Database::getCallHistory(const std::optional<CallPageAnchor>& after, int count) {
    static const std::string first = callHistory("", false);
    static const std::string next = callHistory("", true);
    return queryRows(after ? next : first, pageValues({}, after, count));
}

DatabaseResult Database::getCallHistoryWithUser(const std::string& userId, const std::optional<CallPageAnchor>& after,
                                                int count) {
    // Selects whole calls and not just the user's streams. Filtering the streams directly would
    // leave one stream of a call between two users, and the conference would look like a call with
    // a single person.
    static const char* const withUser = "WHERE cs.callid IN (SELECT cs.callid FROM call_streams cs WHERE cs.userid = ?) ";
    static const std::string first = callHistory(withUser, false);
    static const std::string next = callHistory(withUser, true);
    return queryRows(after ? next : first, pageValues({DatabaseValue(userId)}, after, count));
}

DatabaseResult Database::getCallCountsPerUser(const std::optional<CallPageAnchor>& after, int count) {
    static const std::string first = callCountsPerUser(false);
    static const std::string next = callCountsPerUser(true);
    return queryRows(after ? next : first, pageValues({}, after, count));
}

// Only streams that ended strictly after the given time count: an end at 500 is not included for
// 500. A stream without an end time fails the comparison and is left out.
int Database::getMissedCallCount(std::int64_t time) {
    const DatabaseResult rows = queryRows(
        "SELECT COUNT(cs.callid) as missed FROM call_streams cs WHERE cs.status = 2 AND cs.outgoing "
        "= 0 AND cs.endtime > ?;",
        {DatabaseValue(time)});
    return static_cast<int>(getFirstRowInt(rows, "missed"));
}

// The streams stay in the history; their status moves from 2 to 10, which getMissedCallCount does
// not look for.
void Database::resetMissedCallCount(const std::string& userId) {
    runStatement("UPDATE call_streams SET status = 10 WHERE status = 2 AND userid = ?;",
                 {DatabaseValue(userId)});
}

void Database::deleteCallStreams(const std::string& callId) {
    runStatement("DELETE FROM call_streams WHERE callid = ?;", {DatabaseValue(callId)});
}

void Database::deleteAllCallStreams() {
    runStatement("DELETE FROM call_streams ;");
}

} // namespace vantorel
