#include "db/Database.h"

#include <string>

namespace vantorel {

namespace {

// One entry per call of the chosen streams, newest first and paged: a call of several streams
// is a conference without a single person.
std::string callHistory(const char* streamCondition) {
    return std::string(
               "SELECT cs.callid, CASE WHEN COUNT(cs.userid) > 1 THEN 1 ELSE 0 END AS conference_call, "
               "CASE WHEN COUNT(cs.userid) > 1 THEN NULL ELSE cs.userid END AS userid, "
               "MIN(cs.starttime) AS starttime, MAX(cs.endtime) AS endtime, cs.outgoing, cs.status FROM "
               "call_streams cs ") +
           streamCondition + "GROUP BY cs.callid ORDER BY cs.starttime DESC LIMIT ?, ?;";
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

DatabaseResult Database::getCallHistory(int offset, int count) {
    static const std::string sql = callHistory("");
    return queryRows(sql, {DatabaseValue(offset), DatabaseValue(count)});
}

DatabaseResult Database::getCallHistoryWithUser(const std::string& userId, int offset, int count) {
    static const std::string sql =
        callHistory("WHERE cs.callid IN (SELECT cs.callid FROM call_streams cs WHERE cs.userid = ?) ");
    return queryRows(sql, {DatabaseValue(userId), DatabaseValue(offset), DatabaseValue(count)});
}

DatabaseResult Database::getCallCountsPerUser(int offset, int count) {
    return queryRows(
        "SELECT COUNT(cs.callid) AS count, cs.userid, MIN(cs.starttime) AS starttime, "
        "MAX(cs.endtime) AS endtime FROM call_streams cs GROUP BY cs.userid ORDER BY count DESC LIMIT ?, ?;",
        {DatabaseValue(offset), DatabaseValue(count)});
}

int Database::getMissedCallCount(std::int64_t time) {
    const DatabaseResult rows = queryRows(
        "SELECT COUNT(cs.callid) as missed FROM call_streams cs WHERE cs.status = 2 AND cs.outgoing "
        "= 0 AND cs.endtime > ?;",
        {DatabaseValue(time)});
    return static_cast<int>(getFirstRowInt(rows, "missed"));
}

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
