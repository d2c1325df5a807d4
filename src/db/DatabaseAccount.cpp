/*
 * Reads and writes the account side of the database: systems, credentials, settings, standard
 * messages and the schema version. Nearly every method hands one fixed SQL statement to queryRows
 * or runStatement, with its arguments bound to the question marks by position, so the value list
 * has to follow the order of the SQL text and not that of the parameters. The standard messages
 * share one piece of state, client_weight, which the insert, reset and move methods write and the
 * listing sorts by.
 */
#include "db/Database.h"
#include "db/SchemaUpgradeChain.h"

namespace vantorel {

DatabaseResult Database::getSystems() {
    return queryRows(
        "SELECT sys.domain, sys.name, sys.realm, sys.userid, sys.sipid, sys.password, sys.devicekey, "
        "sys.username, sys.root_cert, sys.im_cert, sys.client_cert, sys.last_provisioned, "
        "sys.phonebook_last_updated, sys.settings_last_updated, sys.phonebook_version_major, "
        "sys.phonebook_version_minor, sys.settings_version_major, sys.settings_version_minor FROM "
        "systems sys ;");
}

DatabaseResult Database::getServerVersionFields(const std::string& domain) {
    return queryRows("SELECT server_version_major, server_version_minor, server_version_patch, "
                     "server_version_build FROM systems WHERE domain = ?;",
                     {DatabaseValue(domain)});
}

// Without a WHERE clause the certificate goes into every row of systems. The client_cert column of
// credentials is a separate copy, written by setCredentialsClientCert.
void Database::setSystemsClientCert(const std::string& clientCert) {
    runStatement("UPDATE systems SET client_cert = ?;", {DatabaseValue(clientCert)});
}

DatabaseResult Database::getCredentials() {
    return queryRows(
        "SELECT domain, userid, password, devicekey, root_cert, im_cert, client_cert, remote_key_url "
        "FROM credentials;");
}

// COUNT(*) yields one row even for an empty table, so there is a value to read in either case: no
// credentials give 0 and false, three rows give 1 and true.
bool Database::isProvisioned() {
    return getFirstRowInt(
               queryRows(
                   "SELECT CASE WHEN COUNT(*) IS 0 THEN 0 ELSE 1 END AS is_provisioned FROM credentials;"),
               "is_provisioned") != 0;
}

void Database::setCredentialsClientCert(const std::string& clientCert) {
    runStatement("UPDATE credentials SET client_cert = ?;", {DatabaseValue(clientCert)});
}

DatabaseResult Database::getServerEndpoints(const std::string& domain, const std::string& functionality) {
    return queryRows(
        "SELECT ep.functionality, ep.method, ep.url FROM server_endpoints ep WHERE ep.domain = ? AND "
        "ep.functionality = ?;",
        {DatabaseValue(domain), DatabaseValue(functionality)});
}

DatabaseResult Database::getFeature(const std::string& featureId) {
    return queryRows("SELECT feature_id, domain, name, version, enabled FROM features WHERE feature_id = ?;",
                     {DatabaseValue(featureId)});
}

DatabaseResult Database::getKeyValue(const std::string& keyword) {
    return queryRows("SELECT value FROM keyvalue WHERE keyword = ?;", {DatabaseValue(keyword)});
}

void Database::setKeyValue(const std::string& keyword, const std::string& value) {
    // REPLACE overwrites only where a uniqueness constraint on keyword reports a conflict. The old
    // row is then deleted and a new one inserted, not updated in place.
    runStatement("INSERT OR REPLACE INTO keyvalue (keyword, value) VALUES (?,?);",
                 {DatabaseValue(keyword), DatabaseValue(value)});
}

DatabaseResult Database::getLocalSetting(const std::string& id) {
    return queryRows("SELECT id as local_setting_id, value as local_setting_value, version as "
                     "local_setting_version FROM local_settings WHERE id = ?;",
                     {DatabaseValue(id)});
}

void Database::setLocalSetting(const std::string& id, const std::string& value, int version) {
    runStatement("INSERT OR REPLACE INTO local_settings (id, value, version) VALUES (?, ?, ?);",
                 {DatabaseValue(id), DatabaseValue(value), DatabaseValue(version)});
}

DatabaseResult Database::getServerSetting(const std::string& settingKey) {
    return queryRows("SELECT value FROM server_settings WHERE key = ?;", {DatabaseValue(settingKey)});
}

DatabaseResult Database::getVoipTunnels(const std::string& domain) {
    return queryRows("SELECT id, mode, dns, port, dual_mode, dual_mode_dns, dual_mode_port, sip as is_sip, "
                     "verify_cert, mirror_port, delay as tunnel_delay FROM voip_tunnels WHERE domain = ?;",
                     {DatabaseValue(domain)});
}

// SQLite sorts NULL first in ascending order, so messages without a client_weight lead, ordered
// among themselves by server_weight from high to low. Those with a client_weight follow, lowest
// first.
DatabaseResult Database::getStandardMessages() {
    return queryRows("SELECT id as standard_messageid, message as standard_message, server_defined FROM "
                     "standard_messages ORDER BY client_weight ASC, server_weight DESC;");
}

// The new message goes to the end: MAX skips NULL weights, so weights NULL, 1 and 5 give 6, and a
// table without weights gives 1. The domain comes from one row of systems and is NULL if there is
// none. With server_defined 0 the row stays open to renaming and deleting.
void Database::insertStandardMessage(const std::string& id, const std::string& text) {
    runStatement("INSERT INTO standard_messages (id, domain, message, client_weight, server_weight, "
                 "server_defined) VALUES (?, (SELECT domain FROM systems LIMIT 1), ?, (SELECT CASE WHEN "
                 "MAX(client_weight) IS NULL THEN 1 ELSE MAX(client_weight)+1 END FROM standard_messages), "
                 "NULL, 0);",
                 {DatabaseValue(id), DatabaseValue(text)});
}

// Server-defined messages do not match the condition, so a call with such an id changes nothing,
// just as for an unknown id.
void Database::renameStandardMessage(const std::string& text, const std::string& id) {
    runStatement("UPDATE standard_messages SET message = ? WHERE id = ? AND server_defined = 0;",
                 {DatabaseValue(text), DatabaseValue(id)});
}

void Database::deleteStandardMessage(const std::string& id) {
    runStatement("DELETE FROM standard_messages WHERE id = ? AND server_defined = 0;", {DatabaseValue(id)});
}

// Drops the client's order for all messages, which leaves server_weight to decide. Calling
// moveStandardMessageToEnd for each message in turn then numbers them 1, 2, 3 in the order of the
// calls.
void Database::resetStandardMessageOrder() {
    runStatement("UPDATE standard_messages SET client_weight = NULL;");
}

// Takes one more than the highest weight present, so the others keep theirs and gaps may remain:
// with weights 1, 2 and 3, moving the first leaves 2, 3 and 4.
void Database::moveStandardMessageToEnd(const std::string& id) {
    runStatement("UPDATE standard_messages SET client_weight = (SELECT CASE WHEN MAX(client_weight) IS NULL "
                 "THEN 1 ELSE MAX(client_weight)+1 END FROM standard_messages) WHERE id = ?;",
                 {DatabaseValue(id)});
}

DatabaseResult Database::getSchemaVersion() {
    return queryRows("SELECT version FROM meta;");
}

// Runs the entire creation script, so the effect reaches as far as its statements do, not just to
// the version that getSchemaVersion reads.
void Database::resetSchemaVersion() {
    runScriptInTransaction(schemaCreationScript);
}

DatabaseResult Database::getExceptions() {
    return queryRows("SELECT query, exception FROM exceptions;");
}

} // namespace vantorel
