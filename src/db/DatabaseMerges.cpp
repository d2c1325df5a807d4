/*
 * Brings rows from a second database, attached under the schema name DL, into the main one, one
 * SQL script per kind of image. Each table of statements below is a single ordered list for all
 * minor versions of its kind; scriptOf picks the statements of one minor and joins them, and the
 * merge methods hand the result to runScriptInTransaction or runStatement. DL must be attached
 * before a merge or import method runs, because nothing here attaches or detaches it. The meta
 * version queries only read, and the merge methods check no version themselves, so the caller has
 * to match the version to the method.
 */
#include "db/Database.h"

#include <span>
#include <string>

namespace vantorel {

namespace {

// A phone book speaks for its own domain only: its user statements never replace a user of
// another domain.
//
// One statement of the merge scripts of an image kind, with the minor versions (of major
// version 2) whose script holds it. The statements stand in script order for every version.
struct ScriptStatement {
    // Holds no closing semicolon, since scriptOf adds it, and no ? placeholder, since the merge
    // methods pass the script text without any values.
    const char* text;
    // Bit n is set when the script of version 2.n holds the statement: inMinors(1, 2, 3) gives 2 +
    // 4 + 8 = 14, which has bit 0 clear and so stays out of 2.0.
    unsigned minors;
};

// Folds the minors into one mask with the bitwise or, so their order does not matter and
// inMinors(0, 1) is 1 | 2 = 3. At least one minor is required, because a fold over | does not
// compile for an empty pack.
template <typename... Minor>
constexpr unsigned inMinors(Minor... minor) {
    // Each minor has to be from 0 to below the bit width of unsigned; a shift beyond that is no
    // constant expression and stops the build of these tables.
    return ((1u << minor) | ...);
}

// Order matters: devices and capabilities are found through users still flagged fromPhonebook = 1,
// so they go before the UPDATE that clears the flag. The INSERT then writes the flag again from
// the image, while users the image no longer holds keep 0. From 2.2 on, such users are deleted
// near the end unless messages, rooms, lists, call streams or statuses still refer to them. The
// joins with phonebook_meta have no condition, so that table needs exactly one row: none would
// give a NULL domain, two would double every row. contactType 4 becomes type 2, and an unlisted
// value such as 9 becomes 0.
constexpr ScriptStatement phonebookStatements[] = {
    {"DELETE FROM capabilities WHERE deviceid IN ( SELECT id FROM devices WHERE userid IN ( SELECT id FROM users "
     "WHERE domain = (SELECT domain FROM DL.phonebook_meta) AND fromPhonebook = 1 ) )",
     inMinors(1, 2, 3)},
    {"DELETE FROM devices WHERE userid IN ( SELECT id FROM users WHERE domain = (SELECT domain FROM "
     "DL.phonebook_meta) AND fromPhonebook = 1 )",
     inMinors(1, 2, 3)},
    {"DELETE FROM users_lists WHERE listid IN (SELECT l.id FROM lists l LEFT JOIN DL.phonebook_meta meta WHERE "
     "l.domain = meta.domain AND l.server_defined = 1)",
     inMinors(0, 1, 2, 3)},
    {"DELETE FROM lists WHERE domain = (SELECT domain FROM DL.phonebook_meta)", inMinors(0, 1, 2, 3)},
    {"UPDATE users set lastupdate = 0 WHERE domain = (SELECT domain FROM DL.phonebook_meta) AND fromPhonebook = 0",
     inMinors(2, 3)},
    {"UPDATE users set fromPhonebook = 0, registered_talk = 0, registered_messages = 0, registered_vantorel = 0, "
     "lastupdate = 0 WHERE domain = (SELECT domain FROM DL.phonebook_meta) AND fromPhonebook = 1",
     inMinors(0, 1, 2, 3)},
    {"INSERT OR REPLACE INTO users (id, domain, fromPhonebook, firstname, lastname, title, sipid, server_userid, "
     "company, department, registered_talk, registered_messages, registered_vantorel, logoType, logoChecksum) "
     "SELECT u.id, meta.domain, u.fromPhonebook, u.firstname, u.lastname, u.title, u.sipUri, u.server_userid, "
     "u.company, u.department, u.registered_talk, u.registered_messages, u.registered_vantorel, u.logoType, "
     "u.logoChecksum FROM DL.users u LEFT JOIN DL.phonebook_meta meta WHERE NOT "
     "EXISTS (SELECT 1 FROM users other WHERE other.id = u.id AND other.domain != meta.domain)",
     inMinors(0, 1)},
    {"INSERT OR REPLACE INTO users (id, domain, fromPhonebook, firstname, lastname, title, sipid, server_userid, "
     "company, department, registered_talk, registered_messages, registered_vantorel, logoType, logoChecksum, "
     "type) SELECT u.id, meta.domain, u.fromPhonebook, u.firstname, u.lastname, u.title, u.sipUri, "
     "u.server_userid, u.company, u.department, u.registered_talk, u.registered_messages, u.registered_vantorel, "
     "u.logoType, u.logoChecksum, CASE u.contactType WHEN 1 THEN 1 WHEN 2 THEN 3 WHEN 3 THEN 1 WHEN 4 THEN 2 WHEN "
     "5 THEN 3 WHEN 6 THEN 3 ELSE 0 END FROM DL.users u LEFT JOIN DL.phonebook_meta meta WHERE NOT "
     "EXISTS (SELECT 1 FROM users other WHERE other.id = u.id AND other.domain != meta.domain)",
     inMinors(2, 3)},
    {"INSERT OR REPLACE INTO lists (id, domain, type, name, server_defined) SELECT l.id, meta.domain, l.type, "
     "l.name, 1 FROM DL.lists l LEFT JOIN DL.phonebook_meta meta",
     inMinors(0, 1, 2, 3)},
    {"INSERT OR REPLACE INTO users_lists (userid, listid) SELECT ul.userid, ul.listid FROM DL.users_lists ul",
     inMinors(0, 1, 2, 3)},
    {"INSERT OR REPLACE INTO devices (id, userid) SELECT d.id, d.userid FROM DL.devices d", inMinors(1, 2, 3)},
    {"INSERT OR REPLACE INTO capabilities (deviceid, flag) SELECT DISTINCT c.deviceid, c.flag FROM "
     "DL.capabilities c",
     inMinors(1, 2, 3)},
    {"UPDATE systems SET phonebook_last_updated = (SELECT timestamp FROM DL.phonebook_meta)",
     inMinors(0, 1, 2, 3)},
    {"UPDATE systems SET username = (SELECT (firstname || ' ' || lastname) FROM DL.users WHERE id = (SELECT "
     "userid FROM systems WHERE domain = (SELECT domain FROM DL.phonebook_meta))) WHERE domain = (SELECT domain "
     "FROM DL.phonebook_meta)",
     inMinors(0, 1, 2, 3)},
    {"DELETE FROM conference_domains", inMinors(3)},
    {"INSERT INTO conference_domains SELECT * FROM DL.conference_domains", inMinors(3)},
    {"DELETE FROM conference_domain_capabilities", inMinors(3)},
    {"INSERT INTO conference_domain_capabilities SELECT * FROM DL.conference_domain_capabilities", inMinors(3)},
    {"DELETE from users WHERE fromPhonebook=0 AND lastupdate=0 AND id NOT IN ( \tSELECT userid from messages "
     "\tUNION \tSELECT userid from users_rooms \tUNION \tSELECT userid from users_lists \tUNION \tSELECT userid "
     "from call_streams \tUNION \tSELECT userid from messages_status )",
     inMinors(2, 3)},
    {"DELETE FROM favorites WHERE userid NOT IN (SELECT id from users where domain = (SELECT domain FROM "
     "DL.phonebook_meta) AND fromPhonebook = 1)",
     inMinors(2, 3)},
    {"UPDATE systems SET phonebook_version_major = 2, phonebook_version_minor = 0", inMinors(0)},
    {"UPDATE systems SET phonebook_version_major = 2, phonebook_version_minor = 1", inMinors(1)},
    {"UPDATE systems SET phonebook_version_major = 2, phonebook_version_minor = 2", inMinors(2)},
    {"UPDATE systems SET phonebook_version_major = 2, phonebook_version_minor = 3", inMinors(3)},
};

// Endpoints, features and tunnels are deleted for the image's domain and inserted afresh. Standard
// messages are merged instead, to keep client_weight: server_weight is first set to NULL for the
// domain, the image's messages are written with their new weight and the client_weight of the old
// row, and server-defined rows still at NULL are deleted. With A and B stored and only A in the
// image with weight 5, A ends with 5 and B goes. Messages with another server_defined value stay.
// These three steps must keep their order.
constexpr ScriptStatement settingsStatements[] = {
    {"UPDATE systems SET name = (SELECT name FROM DL.systems), settings_last_updated = (SELECT timestamp FROM "
     "DL.systems)  WHERE domain = (SELECT domain FROM DL.systems)",
     inMinors(0)},
    {"UPDATE systems SET name = (SELECT name FROM DL.systems), settings_last_updated = (SELECT timestamp FROM "
     "DL.systems) ,attachment_max_size_mb = (SELECT attachment_max_size_mb FROM DL.systems) WHERE domain = "
     "(SELECT domain FROM DL.systems)",
     inMinors(1)},
    {"UPDATE systems SET name = (SELECT name FROM DL.systems), settings_last_updated = (SELECT timestamp FROM "
     "DL.systems) ,attachment_max_size_mb = (SELECT attachment_max_size_mb FROM DL.systems),server_version_major "
     "= (SELECT major FROM DL.server_version),server_version_minor = (SELECT minor FROM "
     "DL.server_version),server_version_patch = (SELECT patch FROM DL.server_version),server_version_build = "
     "(SELECT build FROM DL.server_version) WHERE domain = (SELECT domain FROM DL.systems)",
     inMinors(2, 3, 4)},
    {"DELETE FROM server_endpoints WHERE domain = (SELECT domain FROM DL.systems)", inMinors(0, 1, 2, 3, 4)},
    {"INSERT INTO server_endpoints (domain, functionality, method, url) SELECT sys.domain, ep.functionality, "
     "ep.method, ep.url FROM DL.endpoints ep LEFT JOIN DL.systems sys",
     inMinors(0, 1, 2, 3, 4)},
    {"DELETE FROM features WHERE domain = (SELECT domain FROM DL.systems)", inMinors(0, 1, 2, 3, 4)},
    {"INSERT INTO features (feature_id, domain, name, version, enabled) SELECT f.feature_id, sys.domain, f.name, "
     "f.version, f.enabled FROM DL.features f LEFT JOIN DL.systems sys",
     inMinors(0, 1, 2, 3, 4)},
    {"DELETE FROM voip_tunnels WHERE domain = (SELECT domain FROM DL.systems)", inMinors(0, 1, 2, 3, 4)},
    {"INSERT INTO voip_tunnels (domain, mode, dns, port, dual_mode, dual_mode_dns, dual_mode_port, sip, "
     "verify_cert, mirror_port, delay) SELECT sys.domain, t.mode, t.dns, t.port, t.dual_mode, t.dual_mode_dns, "
     "t.dual_mode_port, t.sip, t.verify_cert, t.mirror_port, t.delay FROM DL.voip_tunnels t LEFT JOIN DL.systems "
     "sys",
     inMinors(0, 1, 2, 3, 4)},
    {"UPDATE standard_messages SET server_weight = NULL WHERE domain = (SELECT domain FROM DL.systems)",
     inMinors(0, 1, 2, 3, 4)},
    {"INSERT OR REPLACE INTO standard_messages (id, domain, message, client_weight, server_weight, "
     "server_defined) SELECT new_sm.messageid, sys.domain, new_sm.message, sm.client_weight, new_sm.serverWeight, "
     "1 FROM DL.standard_messages new_sm LEFT JOIN standard_messages sm ON new_sm.messageid = sm.id LEFT JOIN "
     "DL.systems sys",
     inMinors(0, 1, 2, 3, 4)},
    {"DELETE FROM standard_messages WHERE domain = (SELECT domain FROM DL.systems) AND server_weight IS NULL AND "
     "server_defined = 1",
     inMinors(0, 1, 2, 3, 4)},
    {"DELETE FROM server_settings", inMinors(0, 1, 2, 3, 4)},
    {"INSERT INTO server_settings (key, value) SELECT ss.key, ss.value FROM DL.server_settings ss", inMinors(4)},
    {"UPDATE systems SET settings_version_major = 2, settings_version_minor = 0", inMinors(0)},
    {"UPDATE systems SET settings_version_major = 2, settings_version_minor = 1", inMinors(1)},
    {"UPDATE systems SET settings_version_major = 2, settings_version_minor = 2", inMinors(2)},
    {"UPDATE systems SET settings_version_major = 2, settings_version_minor = 3", inMinors(3)},
    {"UPDATE systems SET settings_version_major = 2, settings_version_minor = 4", inMinors(4)},
};

// The script of 2.0 is its first statement alone, run as a single query.
constexpr ScriptStatement userDataStatements[] = {
    {"INSERT OR REPLACE INTO users (id, domain, fromPhonebook, firstname, lastname, title, sipid, server_userid, "
     "company, department, registered_talk, registered_messages, registered_vantorel, logoType, logoChecksum, "
     "deleted) SELECT u.id, meta.domain, u.fromPhonebook, u.firstname, u.lastname, u.title, u.sipUri, "
     "u.server_userid, u.company, u.department, u.registered_talk, u.registered_messages, u.registered_vantorel, "
     "u.logoType, u.logoChecksum, 0 FROM DL.users u LEFT JOIN DL.user_data_meta meta",
     inMinors(0, 1)},
    {"INSERT OR REPLACE INTO users (id, domain, fromPhonebook, firstname, lastname, title, sipid, server_userid, "
     "company, department, registered_talk, registered_messages, registered_vantorel, logoType, logoChecksum, "
     "type, deleted) SELECT u.id, meta.domain, u.fromPhonebook, u.firstname, u.lastname, u.title, u.sipUri, "
     "u.server_userid, u.company, u.department, u.registered_talk, u.registered_messages, u.registered_vantorel, "
     "u.logoType, u.logoChecksum, CASE u.contactType WHEN 1 THEN 1 WHEN 2 THEN 3 WHEN 3 THEN 1 WHEN 4 THEN 2 WHEN "
     "5 THEN 3 WHEN 6 THEN 3 ELSE 0 END, 0 FROM DL.users u LEFT JOIN DL.user_data_meta meta",
     inMinors(2)},
    {"INSERT OR REPLACE INTO devices (id, userid) SELECT d.id, d.userid FROM DL.devices d", inMinors(1, 2)},
    {"INSERT OR REPLACE INTO capabilities (deviceid, flag) SELECT c.deviceid, c.flag FROM DL.capabilities c",
     inMinors(1, 2)},
};

// Of the image's endpoints only remoteKeyDownload is taken over, both into server_endpoints and as
// remote_key_url of the credentials. When the image has no such endpoint, the subquery yields NULL
// and the stored URL is cleared. The other endpoints stored for this domain are deleted and not
// replaced.
constexpr ScriptStatement loginSettingsStatements[] = {
    {"UPDATE credentials SET remote_key_url = (SELECT ep.url FROM DL.endpoints ep WHERE ep.functionality = "
     "'remoteKeyDownload') WHERE domain = (SELECT domain FROM DL.systems)",
     inMinors(0)},
    {"DELETE FROM features WHERE domain = (SELECT domain FROM DL.systems)", inMinors(0)},
    {"INSERT INTO features (feature_id, domain, name, version, enabled) SELECT f.feature_id, sys.domain, f.name, "
     "f.version, f.enabled FROM DL.features f LEFT JOIN DL.systems sys",
     inMinors(0)},
    {"DELETE FROM server_endpoints WHERE domain = (SELECT domain FROM DL.systems)", inMinors(0)},
    {"INSERT INTO server_endpoints (domain, functionality, method, url) SELECT sys.domain, ep.functionality, "
     "ep.method, ep.url FROM DL.endpoints ep  LEFT JOIN DL.systems sys WHERE ep.functionality = "
     "'remoteKeyDownload'",
     inMinors(0)},
};

// Rows are copied by column position: both sides are at the same schema version.
constexpr ScriptStatement migrationStatements[] = {
    {"INSERT OR IGNORE INTO attachments SELECT * FROM DL.attachments", inMinors(0)},
    {"UPDATE attachments SET migration_status = 2", inMinors(0)},
    // The old device's file and thumbnail paths name its files, not this device's: until the
    // import fetches a file into this device's own folder, a moved attachment has none, so that
    // opening or deleting it never reaches a path another device chose.
    {"UPDATE attachments SET filepath = NULL, thumbnailpath = NULL WHERE id IN (SELECT id FROM DL.attachments)",
     inMinors(0)},
    {"INSERT OR IGNORE INTO calls SELECT * FROM DL.calls", inMinors(0)},
    {"INSERT OR IGNORE INTO call_streams SELECT * FROM DL.call_streams", inMinors(0)},
    {"INSERT OR IGNORE INTO favorites SELECT * FROM DL.favorites", inMinors(0)},
    {"INSERT OR IGNORE INTO last_seen SELECT * FROM DL.last_seen", inMinors(0)},
    {"INSERT OR IGNORE INTO local_settings SELECT * FROM DL.local_settings", inMinors(0)},
    {"INSERT OR IGNORE INTO locations SELECT * FROM DL.locations", inMinors(0)},
    {"INSERT OR IGNORE INTO messages SELECT * FROM DL.messages", inMinors(0)},
    {"INSERT OR IGNORE INTO messages_attachments SELECT * FROM DL.messages_attachments", inMinors(0)},
    {"INSERT OR IGNORE INTO messages_delivered SELECT * FROM DL.messages_delivered", inMinors(0)},
    {"INSERT OR IGNORE INTO messages_locations SELECT * FROM DL.messages_locations", inMinors(0)},
    {"DELETE FROM rooms", inMinors(0)},
    {"INSERT OR IGNORE INTO rooms SELECT * FROM DL.rooms", inMinors(0)},
    {"UPDATE rooms SET created = 7 where created = 1", inMinors(0)},
    {"INSERT OR IGNORE INTO standard_messages SELECT * FROM DL.standard_messages D WHERE (D.server_defined = 0)",
     inMinors(0)},
    {"DELETE FROM users_rooms", inMinors(0)},
    {"INSERT OR IGNORE INTO users_rooms SELECT * FROM DL.users_rooms", inMinors(0)},
    // A room's team links go with the room: links of the replaced rooms would point nowhere,
    // and the old device's rooms would lose their teams.
    {"DELETE FROM rooms_lists", inMinors(0)},
    {"INSERT OR IGNORE INTO rooms_lists SELECT * FROM DL.rooms_lists", inMinors(0)},
};

// Link rows go before the rows they join, messages before rooms and rooms before users, so no step
// leaves a link to a row already gone. The rows of systems stay and only get a new phonebook time.
// Tables not listed, such as favorites or calls, are not named by any statement here.
constexpr ScriptStatement contentDeletionStatements[] = {
    {"DELETE FROM messages_locations", inMinors(0)},
    {"DELETE FROM messages_attachments", inMinors(0)},
    {"DELETE FROM users_rooms", inMinors(0)},
    {"DELETE FROM locations", inMinors(0)},
    {"DELETE FROM attachments", inMinors(0)},
    {"DELETE FROM messages", inMinors(0)},
    {"DELETE FROM rooms", inMinors(0)},
    {"DELETE FROM users", inMinors(0)},
    {"UPDATE systems SET phonebook_last_updated = '1'", inMinors(0)},
};

// The statements of that minor version, each ended by a semicolon, separated by blanks.
std::string scriptOf(std::span<const ScriptStatement> statements, int minor = 0) {
    // Stays empty when no statement carries the minor, for example with minor 5 and the settings
    // table.
    std::string script;
    for (const ScriptStatement& statement : statements) {
        // For minor 3 the tested bit is 8: a mask of 12 from inMinors(2, 3) keeps the statement, a
        // mask of 3 from inMinors(0, 1) drops it. The minor is not checked here, so it must be a
        // valid shift count.
        if ((statement.minors & (1u << minor)) == 0) {
            continue;
        }
        // Puts the blank between statements only, so a script of one statement is exactly its text
        // and a semicolon.
        if (!script.empty()) {
            script += ' ';
        }
        script += statement.text;
        script += ';';
    }
    return script;
}

} // namespace

// The table is named without the DL prefix that the scripts use, so SQLite looks for it in the
// main database before any attached one. The row holds the version under majorVersion and
// minorVersion.
DatabaseResult Database::getPhonebookMetaVersion() {
    return queryRows("SELECT majorVersion, minorVersion FROM phonebook_meta;");
}

DatabaseResult Database::getSettingsMetaVersion() {
    return queryRows("SELECT majorVersion, minorVersion FROM settings_meta;");
}

// The two import methods below have no variants by version, so a caller that cares about the
// provisioning version has to compare this row itself.
DatabaseResult Database::getProvisioningMetaVersion() {
    return queryRows("SELECT majorVersion, minorVersion FROM provisioning_meta;");
}

DatabaseResult Database::getUserDataMetaVersion() {
    return queryRows("SELECT majorVersion, minorVersion FROM user_data_meta;");
}

// The script of 2.0 touches no devices or capabilities, and it leaves users that dropped out of
// the phone book in the table with their flag cleared.
void Database::mergePhonebookV20() { runScriptInTransaction(scriptOf(phonebookStatements, 0)); }
// Adds devices and capabilities to the 2.0 script: those of the domain's phone book users are
// deleted first, then the image's rows are written.
void Database::mergePhonebookV21() { runScriptInTransaction(scriptOf(phonebookStatements, 1)); }
// Adds the contact type of users and the closing clean-up. It also sets lastupdate to 0 for the
// domain's users outside the phone book, which makes them candidates for that clean-up, and it
// drops favorites whose user is not in this domain's phone book after the merge.
void Database::mergePhonebookV22() { runScriptInTransaction(scriptOf(phonebookStatements, 2)); }
// Adds the two conference domain tables, which are emptied and refilled whole. They are copied
// with SELECT *, so both sides need the same columns in the same order.
void Database::mergePhonebookV23() { runScriptInTransaction(scriptOf(phonebookStatements, 3)); }

// Takes only the name and the settings time into systems, besides the tables that the settings
// scripts of all minors refill.
void Database::mergeSettingsV20() { runScriptInTransaction(scriptOf(settingsStatements, 0)); }
void Database::mergeSettingsV21() { runScriptInTransaction(scriptOf(settingsStatements, 1)); }
// Adds the four parts of the server version to the attachment size limit that 2.1 brought in.
void Database::mergeSettingsV22() { runScriptInTransaction(scriptOf(settingsStatements, 2)); }
// Does the same work as 2.2 and differs only in the minor version it records.
void Database::mergeSettingsV23() { runScriptInTransaction(scriptOf(settingsStatements, 3)); }
// The only settings script that refills server_settings; the older ones leave that table empty, so
// values from a 2.4 image do not outlive a later merge of an older one.
void Database::mergeSettingsV24() { runScriptInTransaction(scriptOf(settingsStatements, 4)); }

// Only one statement carries minor 0, and SQLite runs a single statement atomically by itself. A
// second entry with minor 0 would call for runScriptInTransaction, as in the two methods below.
void Database::mergeUserDataV20() { runStatement(scriptOf(userDataStatements, 0)); }
// User data merges only add or replace rows and delete nothing by a statement of their own.
// Writing deleted = 0 brings back a user that was marked as deleted.
void Database::mergeUserDataV21() { runScriptInTransaction(scriptOf(userDataStatements, 1)); }
// Uses the second users statement, which maps contactType to type in the same way as the phone
// book script of 2.2.
void Database::mergeUserDataV22() { runScriptInTransaction(scriptOf(userDataStatements, 2)); }

void Database::importProvisionedSystem() {
    runStatement("INSERT INTO systems (domain, name, realm, userid, server_userid, sipid, password, devicekey, "
                 "username, root_cert, im_cert, client_cert, last_provisioned, phonebook_last_updated, "
                 "settings_last_updated) SELECT p.domain, p.domain, ('vrmq.' || p.domain), (p.userid || '@' || "
                 "p.domain), p.userid, ('sip:' || p.userid || '@vrmq.' || p.domain), p.password, p.devicekey, "
                 "p.username, p.root_cert, p.im_cert, p.client_cert, 0, 0, 0 FROM DL.provision p;");
}

// Has to run before mergeLoginSettings, which only updates credentials and so changes none when
// the domain has no row yet. remote_key_url is not in the column list, so a replaced row loses its
// old URL until that merge sets it again.
void Database::importLoginCredentials() {
    runStatement("INSERT OR REPLACE INTO credentials (domain, userid, password, devicekey, root_cert, im_cert, "
                 "client_cert) SELECT p.domain, (p.userid || '@' || p.domain), p.password, p.devicekey, "
                 "p.root_cert, p.im_cert, p.client_cert FROM DL.provision p;");
}

void Database::mergeLoginSettings() { runScriptInTransaction(scriptOf(loginSettingsStatements)); }

// INSERT OR IGNORE lets this device's row win when a key exists on both sides. Rooms, their
// members and their team links are cleared first, so there the old device's rows win. Of the
// standard messages only those with server_defined = 0 are taken over.
void Database::mergeMigratedChatDatabase() { runScriptInTransaction(scriptOf(migrationStatements)); }

// Needs no attached database, as its statements name no DL table.
void Database::deleteAllContent() { runScriptInTransaction(scriptOf(contentDeletionStatements)); }

} // namespace vantorel
