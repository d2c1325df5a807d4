/*
 * Reads and writes users, favourites, lists and conference domains. The person queries are
 * assembled from shared text, so their rows have the same columns whichever method fetched them.
 * The column lastupdate doubles as request state: 0 means no request is pending, 1 means one was
 * made, and a larger value is the time of the last update in milliseconds. The mark and reset
 * methods move users between these states.
 */
#include "db/Database.h"

#include <string>

namespace vantorel {

namespace {

// Person rows: the same seventeen columns for every select of persons, with the favourite
// flag given by the caller; the own user is the account's user id of the person's domain.
std::string personRows(const char* favorite, const char* fromAndRest) {
    // A NULL registered_vantorel reads as 0. Without a matching systems row sys.userid is NULL,
    // the comparison is not true and isMe is 0.
    return std::string("SELECT u.id, u.server_userid, u.sipid, u.firstname, u.lastname, u.title, u.company, "
                       "u.department, u.fromPhonebook, u.lastupdate, CASE WHEN u.registered_vantorel IS NOT "
                       "NULL THEN u.registered_vantorel ELSE 0 END as registered_vantorel, u.logoType, "
                       "u.logoChecksum, ") +
           favorite + ", CASE WHEN u.id == sys.userid THEN 1 ELSE 0 END as isMe, u.type, u.deleted FROM " +
           fromAndRest;
}

// The condition must also finish the statement. The left joins keep users that have no favourite
// or system; the callers' GROUP BY u.id leaves one row per user when several systems rows share
// the domain.
std::string knownPersonRowsWhere(const char* condition) {
    return personRows(
               "CASE WHEN f.userid IS NULL THEN 0 ELSE 1 END as favorite",
               "users u LEFT JOIN favorites f ON f.userid = u.id LEFT JOIN systems sys ON sys.domain = "
               "u.domain WHERE ") +
           condition;
}

// Favourites that are known phone book persons.
std::string favoritePersonRowsOrderedBy(const char* order) {
    // A user written by insertUser has fromPhonebook 0 and so does not appear here, even as a
    // favourite.
    return personRows("1 as favorite",
                      "favorites f LEFT JOIN users u ON u.id = f.userid LEFT JOIN systems sys ON "
                      "sys.domain = u.domain WHERE u.id IS NOT NULL AND u.fromPhonebook = 1 "
                      "ORDER BY ") +
           order;
}

} // namespace

void Database::insertUser(const std::string& userId, const std::string& domain, const std::string& firstName,
                          const std::string& lastName, const std::string& sipId, int type) {
    // A row that conflicts on a unique key is deleted and written anew, so columns not named here,
    // such as lastupdate and deleted, return to their defaults.
    runStatement(
        "INSERT OR REPLACE INTO users (id, domain, fromPhonebook, firstname, lastname, sipid, "
        "server_userid, registered_talk, registered_messages, registered_vantorel, type) VALUES (?, ?, 0, "
        "?, ?, ?, '', 0, 0, 0, ?);",
        {DatabaseValue(userId), DatabaseValue(domain), DatabaseValue(firstName), DatabaseValue(lastName),
         DatabaseValue(sipId), DatabaseValue(type)});
}

DatabaseResult Database::getUser(const std::string& userId) {
    static const std::string sql = knownPersonRowsWhere("u.id = ? GROUP BY u.id;");
    return queryRows(sql, {DatabaseValue(userId)});
}

DatabaseResult Database::getUserBySipId(const std::string& sipId) {
    static const std::string sql = knownPersonRowsWhere("u.sipid = ? GROUP BY u.id;");
    return queryRows(sql, {DatabaseValue(sipId)});
}

DatabaseResult Database::getUserCapabilities(const std::string& userId) {
    // Compares the user's devices that have the flag with all of the user's devices: of 3 devices,
    // a flag on 2 gives ANY and on 3 gives ALL. Both placeholders take the same id.
    return queryRows(
        "SELECT c.flag as capability_flag, CASE WHEN count(d.id)=(SELECT count(d.id) FROM "
        "devices d WHERE d.userid = ?) THEN 'ALL' ELSE 'ANY' END as support  FROM capabilities c  LEFT "
        "JOIN devices d ON c.deviceid = d.id WHERE d.userid = ? GROUP BY c.flag;",
        {DatabaseValue(userId), DatabaseValue(userId)});
}

DatabaseResult Database::getUserLogoUrl(const std::string& userId) {
    // Inside the string literal, :userid is text to replace in the stored URL, not a parameter. A
    // known user whose domain has no image endpoint gives a row with a NULL logoUrl.
    return queryRows(
        "SELECT REPLACE(ep.url, ':userid', u.id) as logoUrl FROM users u LEFT JOIN (SELECT "
        "domain, url FROM server_endpoints WHERE functionality = 'image') ep ON ep.domain = u.domain WHERE "
        "u.id = ?;",
        {DatabaseValue(userId)});
}

DatabaseResult Database::getLimitedUsers(int limit) {
    // Users already marked as requested are returned too, and without an ORDER BY it is open which
    // ones the limit keeps.
    return queryRows("SELECT u.id, u.lastupdate FROM users u WHERE u.fromPhonebook=0 AND u.lastupdate<=1 "
                     "LIMIT ?;",
                     {DatabaseValue(limit)});
}

void Database::markUserDataRequested(const std::string& userId) {
    runStatement("UPDATE users SET lastupdate = 1 WHERE id = ?;", {DatabaseValue(userId)});
}

void Database::markUserDataUpdated(const std::string& userId) {
    // Appends the milliseconds to the epoch seconds: if '%f' gives 20.123, its characters 4 to 6
    // are 123, and 1700000000 becomes 1700000000123.
    runStatement("UPDATE users SET lastupdate = CAST(strftime('%s','now') ||  "
                 "substr(strftime('%f','now'),4,3) AS INT) WHERE id = ?;",
                 {DatabaseValue(userId)});
}

void Database::markUserDeleted(const std::string& userId) {
    runStatement("UPDATE users SET deleted = 1 WHERE id = ?;", {DatabaseValue(userId)});
}

void Database::resetUserDataRequest(const std::string& userId) {
    // The test for 1 keeps the time of a finished update from being overwritten with 0.
    runStatement("UPDATE users SET lastupdate = 0 WHERE id = ? AND lastupdate = 1;", {DatabaseValue(userId)});
}

void Database::resetUserDataRequests() {
    runStatement("UPDATE users SET lastupdate = 0 WHERE lastupdate = 1;");
}

void Database::addFavorite(const std::string& userId) {
    runStatement("INSERT OR IGNORE INTO favorites(userid) VALUES (?);", {DatabaseValue(userId)});
}

void Database::removeFavorite(const std::string& userId) {
    runStatement("DELETE FROM favorites WHERE userid = ?;", {DatabaseValue(userId)});
}

int Database::isFavorite(const std::string& userId) {
    const DatabaseResult rows =
        queryRows("SELECT CASE WHEN f.userid IS NULL THEN 0 ELSE 1 END as favorite FROM users u LEFT JOIN "
                  "favorites f ON f.userid = u.id WHERE u.id = ?;",
                  {DatabaseValue(userId)});
    return static_cast<int>(getFirstRowInt(rows, "favorite"));
}

DatabaseResult Database::getFavoritesByFirstName() {
    static const std::string sql =
        favoritePersonRowsOrderedBy("u.firstname COLLATE NOCASE ASC, u.lastname COLLATE NOCASE ASC;");
    return queryRows(sql);
}

DatabaseResult Database::getFavoritesByLastName() {
    static const std::string sql =
        favoritePersonRowsOrderedBy("u.lastname COLLATE NOCASE ASC, u.firstname COLLATE NOCASE ASC;");
    return queryRows(sql);
}

DatabaseResult Database::getTeam(const std::string& teamId) {
    return queryRows("SELECT l.id as listid, l.name as listname FROM lists l WHERE l.type = 'team' AND "
                     "l.id = ?;",
                     {DatabaseValue(teamId)});
}

DatabaseResult Database::getTeams() {
    return queryRows("SELECT l.id as listid, l.name as listname FROM lists l WHERE l.type = 'team' ;");
}

DatabaseResult Database::getTeamMembers(const std::string& listId) {
    // The left join keeps a member without a users row, with NULL for id and sipid.
    return queryRows("SELECT u.id, u.sipid FROM users_lists ul LEFT JOIN users u ON u.id = ul.userid WHERE "
                     "ul.listid = ?;",
                     {DatabaseValue(listId)});
}

DatabaseResult Database::getEmergencyLists() {
    return queryRows("SELECT l.id as listid, l.name as listname FROM lists l WHERE l.type = 'emergency';");
}

DatabaseResult Database::getConferenceDomains() {
    return queryRows("SELECT cd.id, cd.domain FROM conference_domains cd ORDER BY cd.rowid;");
}

} // namespace vantorel
