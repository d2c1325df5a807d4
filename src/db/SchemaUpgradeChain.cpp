/*
 * Holds the SQL that brings the main and the login database from a new file, or from an older
 * version, to the current schema. Each step starts at the version the step before it ends at, so a
 * database joins its chain at the step whose `from` equals the version in its meta table and
 * follows it to the target. The scripts are plain data here: whoever takes a chain from one of the
 * two accessors has to run them. Their order matters, since later scripts alter tables and read
 * rows that earlier ones left behind.
 */
#include "db/SchemaUpgradeChain.h"

#include <array>

namespace vantorel {

namespace {

// The main database from a new file to "4.2". The first step creates every table of
// version 2.0; the later ones add to it. Column order is a file format (merges of a chat
// database from another device copy rows by position), so steps only ever append.
constexpr auto mainSteps = std::to_array<SchemaUpgradeStep>({
    {"init", "2.0",
     "DROP TABLE IF EXISTS systems;"
     "CREATE TABLE systems( domain TEXT PRIMARY KEY, name TEXT, realm TEXT COLLATE NOCASE, userid TEXT "
     "COLLATE NOCASE, server_userid TEXT COLLATE NOCASE, sipid TEXT COLLATE NOCASE DEFAULT NULL, password "
     "TEXT, devicekey TEXT, username TEXT, root_cert TEXT, im_cert TEXT, client_cert TEXT, last_provisioned "
     "INT, phonebook_last_updated INT, settings_last_updated INT );"
     "DROP TABLE IF EXISTS users;"
     "CREATE TABLE users( id TEXT NOT NULL COLLATE NOCASE, domain TEXT, fromPhonebook INT, firstname TEXT, "
     "lastname TEXT, title TEXT, sipid TEXT NOT NULL COLLATE NOCASE, server_userid TEXT NOT NULL COLLATE "
     "NOCASE, company TEXT, department TEXT, registered_talk INT DEFAULT 0, registered_messages INT DEFAULT "
     "0, registered_vantorel INT DEFAULT 0, logoType TEXT, logoChecksum TEXT, directContact INT default 1, "
     "PRIMARY KEY (id) );"
     "CREATE INDEX `users_domain` ON `users` (`domain`);"
     "DROP TABLE IF EXISTS lists;"
     "CREATE TABLE lists( id TEXT NOT NULL, domain TEXT, type TEXT NOT NULL, name TEXT, server_defined INT "
     "NOT NULL, PRIMARY KEY (id) );"
     "DROP TABLE IF EXISTS users_lists;"
     "CREATE TABLE users_lists( userid TEXT NOT NULL, listid TEXT NOT NULL, FOREIGN KEY (userid) REFERENCES "
     "users(id), FOREIGN KEY (listid) REFERENCES lists(id), PRIMARY KEY (userid, listid) );"
     "CREATE INDEX `users_lists_userid` ON `users_lists` (`userid`);"
     "CREATE INDEX `users_lists_listid` ON `users_lists` (`listid`);"
     "DROP TABLE IF EXISTS messages;"
     "CREATE TABLE messages( id TEXT PRIMARY KEY, roomid TEXT NOT NULL COLLATE NOCASE, userid TEXT NOT NULL "
     "COLLATE NOCASE, content TEXT NOT NULL, status INT NOT NULL, type INT NOT NULL, sent INT NOT NULL, read "
     "INT, visible_duration INT NOT NULL DEFAULT 0, visible_duration_locked INT NOT NULL DEFAULT 0, "
     "visible_not_after INT NOT NULL DEFAULT 0, visible_not_before INT NOT NULL DEFAULT 0 );"
     "CREATE INDEX `messages_roomid` ON `messages` (`roomid`);"
     "CREATE INDEX `messages_userid` ON `messages` (`userid`);"
     "DROP TABLE IF EXISTS attachments;"
     "CREATE TABLE attachments( id TEXT PRIMARY KEY, status INT NOT NULL, transportMsgId TEXT, "
     "transportAttachmentId TEXT, contentType INT NOT NULL, filepath TEXT, filename TEXT, thumbnailpath TEXT "
     ");"
     "DROP TABLE IF EXISTS features;"
     "CREATE TABLE features( feature_id TEXT, domain TEXT, name TEXT, version TEXT, enabled INT );"
     "CREATE INDEX `features_domain` ON `features` (`domain`);"
     "CREATE TABLE server_endpoints( id INTEGER PRIMARY KEY, domain TEXT, functionality TEXT, method TEXT, "
     "url TEXT );"
     "CREATE INDEX `server_endpoints_domain` ON `server_endpoints` (`domain`);"
     "CREATE TABLE voip_tunnels( id INTEGER PRIMARY KEY, domain TEXT, mode TEXT, dns TEXT, port TEXT, "
     "dual_mode INT, dual_mode_dns TEXT, dual_mode_port TEXT, sip INT, verify_cert INT, mirror_port TEXT, "
     "delay INT );"
     "CREATE INDEX `voip_tunnels_domain` ON `voip_tunnels` (`domain`);"
     "DROP TABLE IF EXISTS locations;"
     "CREATE TABLE locations( id TEXT PRIMARY KEY, longitude REAL, latitude REAL, altitude REAL );"
     "DROP TABLE IF EXISTS messages_attachments;"
     "CREATE TABLE messages_attachments( messageid TEXT NOT NULL, attachmentid TEXT NOT NULL, FOREIGN KEY "
     "(messageid) REFERENCES messages(id), FOREIGN KEY (attachmentid) REFERENCES attachments(id), PRIMARY "
     "KEY (messageid, attachmentid) );"
     "CREATE INDEX `messages_attachments_attachmentid` ON `messages_attachments` (`attachmentid`);"
     "CREATE INDEX `messages_attachments_messageid` ON `messages_attachments` (`messageid`);"
     "DROP TABLE IF EXISTS messages_locations;"
     "CREATE TABLE messages_locations( messageid TEXT NOT NULL, locationid TEXT NOT NULL, FOREIGN KEY "
     "(messageid) REFERENCES messages(id), FOREIGN KEY (locationid) REFERENCES locations(id), PRIMARY KEY "
     "(messageid, locationid) );"
     "DROP TABLE IF EXISTS rooms;"
     "CREATE TABLE rooms( id TEXT PRIMARY KEY NOT NULL COLLATE NOCASE, domain TEXT, server_roomid TEXT "
     "UNIQUE, password TEXT, cleared INT, subject TEXT, created INT NOT NULL );"
     "CREATE INDEX `rooms_domain` ON `rooms` (`domain`);"
     "CREATE INDEX `rooms_server_roomid` ON `rooms` (`server_roomid`);"
     "DROP TABLE IF EXISTS users_rooms;"
     "CREATE TABLE users_rooms( userid TEXT NOT NULL COLLATE NOCASE, roomid TEXT NOT NULL COLLATE NOCASE, "
     "PRIMARY KEY(userid, roomid) );"
     "DROP TABLE IF EXISTS last_seen;"
     "CREATE TABLE last_seen( roomid TEXT NOT NULL COLLATE NOCASE, userid TEXT NOT NULL COLLATE NOCASE, "
     "last_seen INT NOT NULL, PRIMARY KEY(userid, roomid) );"
     "CREATE INDEX `last_seen_last_seen` ON `last_seen` (`last_seen`);"
     "DROP TABLE IF EXISTS messages_delivered;"
     "CREATE TABLE messages_delivered( messageid TEXT NOT NULL COLLATE NOCASE, userid TEXT NOT NULL COLLATE "
     "NOCASE, PRIMARY KEY(messageid, userid) );"
     "DROP TABLE IF EXISTS calls;"
     "CREATE TABLE calls( id TEXT PRIMARY KEY NOT NULL COLLATE NOCASE, userid TEXT NOT NULL COLLATE NOCASE, "
     "timestamp TEXT NOT NULL COLLATE NOCASE, duration INT NOT NULL, received INT NOT NULL );"
     "DROP TABLE IF EXISTS call_streams;"
     "CREATE TABLE call_streams( id TEXT PRIMARY KEY NOT NULL COLLATE NOCASE, callid TEXT NOT NULL COLLATE "
     "NOCASE, userid TEXT NOT NULL COLLATE NOCASE, starttime INT NOT NULL, endtime INT, outgoing INT NOT "
     "NULL, status INT NOT NULL );"
     "CREATE INDEX `call_streams_callid` ON `call_streams` (`callid`);"
     "CREATE INDEX `call_streams_userid` ON `call_streams` (`userid`);"
     "DROP TABLE IF EXISTS standard_messages;"
     "CREATE TABLE standard_messages( id TEXT NOT NULL, domain TEXT, message TEXT, client_weight INT DEFAULT "
     "NULL, server_weight INT DEFAULT NULL, server_defined INT NOT NULL, PRIMARY KEY(id) );"
     "CREATE INDEX `standard_messages_domain` ON `standard_messages` (`domain`);"
     "CREATE INDEX `standard_messages_client_weight` ON `standard_messages` (`client_weight`);"
     "CREATE INDEX `standard_messages_server_weight` ON `standard_messages` (`server_weight`);"
     "DROP TABLE IF EXISTS favorites;"
     "CREATE TABLE favorites( userid TEXT PRIMARY KEY );"
     "UPDATE meta SET version = '2.0';"},
    {"2.0", "2.1",
     "DELETE FROM messages_attachments; DROP TABLE IF EXISTS attachments; CREATE TABLE attachments( id TEXT "
     "PRIMARY KEY, status INT NOT NULL, transportMsgId TEXT, transportAttachmentId TEXT, contentType INT NOT "
     "NULL, filepath TEXT, filename TEXT, thumbnailpath TEXT );  UPDATE meta SET version = '2.1'; "},
    {"2.1", "2.2",
     "ALTER TABLE attachments ADD COLUMN algo INT DEFAULT 0; ALTER TABLE attachments ADD COLUMN iv TEXT "
     "DEFAULT 0; ALTER TABLE attachments ADD COLUMN auth TEXT DEFAULT 0; ALTER TABLE attachments ADD COLUMN "
     "thekey TEXT DEFAULT 0;  UPDATE meta SET version = '2.2'; "},
    {"2.2", "2.3",
     "CREATE TABLE local_settings( id TEXT NOT NULL COLLATE NOCASE, value TEXT NOT NULL, version INT NOT "
     "NULL DEFAULT 1, PRIMARY KEY (id) );  UPDATE meta SET version = '2.3'; "},
    {"2.3", "2.4",
     "ALTER TABLE users ADD COLUMN lastupdate INT DEFAULT 0;  UPDATE meta SET version = '2.4'; "},
    {"2.4", "2.5",
     "CREATE TABLE rooms_lists( roomid TEXT NOT NULL, listid TEXT NOT NULL, PRIMARY KEY (roomid, listid) );  "
     "ALTER TABLE rooms ADD COLUMN favorite INT DEFAULT 0;  UPDATE meta SET version = '2.5'; "},
    {"2.5", "2.6",
     "CREATE TABLE devices( id INT PRIMARY KEY, userid INT ); CREATE INDEX `devices_userid` ON `devices` "
     "(`userid`);  CREATE TABLE capabilities( deviceid INT, flag TEXT ); CREATE INDEX "
     "`capabilities_deviceid` ON `capabilities` (`deviceid`); CREATE INDEX `capabilities_flag` ON "
     "`capabilities` (`flag`);  UPDATE meta SET version = '2.6'; "},
    {"2.6", "2.7",
     "ALTER TABLE systems ADD attachment_max_size_mb INT DEFAULT NULL; ALTER TABLE systems ADD "
     "server_version_major INT DEFAULT NULL; ALTER TABLE systems ADD server_version_minor INT DEFAULT NULL; "
     "ALTER TABLE systems ADD server_version_patch INT DEFAULT NULL; ALTER TABLE systems ADD "
     "server_version_build INT DEFAULT NULL; UPDATE meta SET version = '2.7'; "},
    {"2.7", "2.8",
     "ALTER TABLE messages ADD globalid TEXT DEFAULT NULL; ALTER TABLE messages ADD replyid TEXT DEFAULT "
     "NULL; ALTER TABLE messages ADD forwardfrom TEXT DEFAULT NULL;  CREATE INDEX `messages_globalid` ON "
     "`messages` (`globalid`);  CREATE TABLE list_favorites( listid TEXT PRIMARY KEY );  ALTER TABLE rooms "
     "ADD hidden INT DEFAULT NULL; ALTER TABLE rooms ADD muted INT DEFAULT NULL;  UPDATE meta SET version = "
     "'2.8'; "},
    {"2.8", "2.9", "ALTER TABLE users ADD type INT NOT NULL DEFAULT 1;  UPDATE meta SET version = '2.9'; "},
    {"2.9", "2.10",
     "CREATE TABLE messages_status( globalid TEXT, userid TEXT, delivered INT, read INT );  CREATE UNIQUE "
     "INDEX `messages_status_globalid_userid` ON `messages_status` (`globalid`, `userid`);  UPDATE meta SET "
     "version = '2.10'; "},
    {"2.10", "2.11",
     "INSERT OR IGNORE INTO messages_status (globalid, userid, delivered, read) SELECT m.globalid, "
     "ls.userid, NULL, ls.last_seen as read FROM messages m INNER JOIN last_seen ls ON m.roomid = ls.roomid "
     "AND m.sent <= ls.last_seen WHERE type != 4 AND type != 6 AND status <= 3;  UPDATE meta SET version = "
     "'2.11'; "},
    {"2.11", "2.12",
     "CREATE TABLE conference_domains( id TEXT, domain TEXT );  CREATE TABLE conference_domain_capabilities( "
     "conference_domain_id TEXT, flag TEXT );  UPDATE meta SET version = '2.12';  "},
    {"2.12", "2.13",
     "ALTER TABLE messages ADD format INT NOT NULL DEFAULT 1;  UPDATE meta SET version = '2.13'; "},
    {"2.13", "2.14",
     "ALTER TABLE messages ADD edited INT NOT NULL DEFAULT 0;  CREATE TABLE edited_message_content( "
     "messageid TEXT NOT NULL, ver INT NOT NULL, content TEXT NOT NULL, timestamp INT NOT NULL );  CREATE "
     "INDEX edited_message_content_index ON edited_message_content (messageid, ver);  UPDATE meta SET "
     "version = '2.14'; "},
    {"2.14", "2.15",
     "CREATE TABLE message_ids( globalid TEXT NOT NULL, PRIMARY KEY (globalid) );  INSERT OR IGNORE INTO "
     "message_ids (globalid) SELECT m.globalid FROM messages m WHERE globalid IS NOT NULL;  UPDATE meta SET "
     "version = '2.15'; "},
    {"2.15", "2.16",
     "CREATE TABLE state( keyword TEXT PRIMARY KEY, value INT );  UPDATE meta SET version = '2.16';  "},
    {"2.16", "2.17",
     "CREATE TABLE keyvalue( keyword TEXT PRIMARY KEY, value TEXT );  DROP TABLE state;  UPDATE meta SET "
     "version = '2.17'; "},
    {"2.17", "2.18",
     "ALTER TABLE attachments ADD migration_status INT NOT NULL DEFAULT 0;  UPDATE meta SET version = "
     "'2.18'; "},
    {"2.18", "2.19",
     "ALTER TABLE systems ADD phonebook_version_major INT DEFAULT 0; ALTER TABLE systems ADD "
     "phonebook_version_minor INT DEFAULT 0; ALTER TABLE systems ADD settings_version_major INT DEFAULT 0; "
     "ALTER TABLE systems ADD settings_version_minor INT DEFAULT 0;  UPDATE meta SET version = '2.19'; "},
    {"2.19", "2.20",
     "ALTER TABLE users ADD deleted INT NOT NULL DEFAULT 0;  UPDATE users SET deleted = 1 WHERE company IS "
     "NULL;  UPDATE meta SET version = '2.20'; "},
    {"2.20", "2.21",
     "CREATE TABLE server_settings( key TEXT PRIMARY KEY, value TEXT );  UPDATE meta SET version = '2.21'; "},
    {"2.21", "4.0",
     "ALTER TABLE users_rooms ADD admin INT NOT NULL DEFAULT 1; ALTER TABLE rooms ADD admin INT NOT NULL "
     "DEFAULT 1;  UPDATE meta SET version = '4.0'; "},
    {"4.0", "4.1",
     "ALTER TABLE messages ADD COLUMN retries INT NOT NULL DEFAULT 0; ALTER TABLE messages ADD COLUMN "
     "last_failure_time INT DEFAULT 0;  UPDATE meta SET version = '4.1'; "},
    {"4.1", "4.2",
     "CREATE INDEX IF NOT EXISTS messages_unread_roomid ON messages (roomid, type) WHERE read IS NULL;  "
     "UPDATE meta SET version = '4.2'; "},
});

// The login database: credentials and features, then the endpoint table, seeded from the
// stored key URL (with the second key server as a fail-over when the URL names the first).
constexpr auto loginSteps = std::to_array<SchemaUpgradeStep>({
    {"init", "1.0",
     "CREATE TABLE credentials( domain TEXT PRIMARY KEY, userid TEXT COLLATE NOCASE DEFAULT NULL, password "
     "TEXT  DEFAULT NULL, devicekey TEXT  DEFAULT NULL, root_cert TEXT  DEFAULT NULL, im_cert TEXT  DEFAULT "
     "NULL, client_cert TEXT  DEFAULT NULL, remote_key_url TEXT  DEFAULT NULL );  CREATE TABLE features( "
     "feature_id TEXT, domain TEXT, name TEXT, version TEXT, enabled INT );  UPDATE meta SET version = "
     "'1.0'; "},
    {"1.0", "2.0",
     "CREATE TABLE server_endpoints( id INTEGER PRIMARY KEY, domain TEXT, functionality TEXT, method TEXT, "
     "url TEXT ); CREATE INDEX `server_endpoints_domain` ON `server_endpoints` (`domain`);  INSERT INTO "
     "server_endpoints (domain, functionality, method, url) SELECT domain, 'remoteKeyDownload', 'GET', "
     "remote_key_url FROM credentials; INSERT INTO server_endpoints (domain, functionality, method, url) "
     "SELECT domain, 'remoteKeyDownload', 'GET', replace(remote_key_url, 'vrmq01', 'vrmq02') FROM "
     "credentials where remote_key_url like '%vrmq01%';  UPDATE meta SET version = '2.0'; "},
});

// The target repeats the `to` of the last step, so a step added at the end needs its version
// written here as well. The place in the table gives the order, not the number: a file at "2.9"
// goes on to "2.10", which as a number would be smaller, and "2.21" is followed directly by "4.0".
// A column added as NOT NULL needs a default other than NULL, or SQLite refuses the ALTER TABLE.
// Rows already stored then read that default: messages from before "2.13" have format 1, and room
// members from before "4.0" have admin 1.
constexpr SchemaUpgradeChain mainChain{"4.2", mainSteps};
// A file at "1.0" needs only the second step, which turns stored key URLs into endpoints. Each row
// of credentials gives one remoteKeyDownload endpoint with its remote_key_url, and a row whose URL
// contains vrmq01 gives a second one with vrmq02 in that place, so one such row ends as two
// endpoints. A row with a NULL URL still gives the first endpoint, with a NULL url, but not the
// second, as LIKE does not match NULL. A new file gets no endpoints this way, because the step
// before has just created credentials empty.
constexpr SchemaUpgradeChain loginChain{"2.0", loginSteps};

} // namespace

// Some steps of this chain change or discard rows, so they cannot be reordered or merged freely.
// "2.1" empties messages_attachments and recreates attachments, "2.11" fills messages_status from
// last_seen, "2.15" collects the global ids of stored messages, "2.17" drops state without
// carrying its values into keyvalue, and "2.20" marks users without a company as deleted. The step
// to "2.11" also leans on the unique index made in "2.10": through it, INSERT OR IGNORE skips a
// pair of globalid and userid that is already there instead of storing it twice.
const SchemaUpgradeChain& SchemaUpgradeChain::mainDatabase() {
    // The chain holds only a span, not the steps themselves. The array behind it is a constant at
    // namespace scope, so the reference and the steps reached through it stay valid for the whole
    // run, and callers may keep them without copying. Both are constexpr and therefore ready
    // before any dynamic initialization, even for a database opened from a static object's
    // constructor. The span takes its length from the array, which to_array counts, so a new step
    // needs no size changed.
    return mainChain;
}

// Neither step can run twice on the same file: both begin with a plain CREATE TABLE, which fails
// once the table exists. The schema and the version in meta therefore have to move together; a
// file with the new tables but the old version would fail at that step on each attempt. The
// closing UPDATE has no WHERE and relies on the single row that schemaCreationScript inserts. On
// an empty meta table it would change nothing and still succeed, leaving the file without a
// version.
const SchemaUpgradeChain& SchemaUpgradeChain::loginDatabase() {
    // The chain has to fit the kind of file, because the version text alone does not tell the two
    // apart: "2.0" is the end of this chain but an early version of the main one. With the main
    // chain, a finished login file would be sent into the step to "2.1", whose first statement
    // fails because a login database has no messages_attachments table.
    return loginChain;
}

} // namespace vantorel
