/*
 * Holds the expected schema of the main and the login database as plain data, to be compared with
 * what a real file contains. Tables are pairs of a name and column lines, indexes are single text
 * lines, and each function returns a reference to a list that is built on its first call. Column
 * lists that both databases share stand once at the top and are copied into the tables. The
 * entries are compared as text and by position, so spelling, spacing and order all count, and a
 * change to a database's schema needs the matching change here.
 */
#include "ExpectedLayout.h"

namespace vantorel::test {

namespace {

// Used for the features table of both databases, so an edit here changes what is expected of each.
// If the two ever differ, give one of them its own list. These lists are set up when the program
// starts and are copied on the first call of the functions below, so those must not be called from
// another file's static initialiser, which may run earlier.
const std::vector<std::string> featuresColumns{"feature_id TEXT", "domain TEXT", "name TEXT", "version TEXT",
                                               "enabled INT"};
// The type spelling matters: in SQLite an INTEGER primary key is an alias of the rowid and is
// filled in when an insert leaves it out, while an INT primary key, as in devices, is not.
const std::vector<std::string> serverEndpointsColumns{"id INTEGER PK1", "domain TEXT", "functionality TEXT",
                                                      "method TEXT", "url TEXT"};
// The version is text and the table has no primary key, so the layout itself does not limit it to
// one row.
const std::vector<std::string> metaColumns{"version TEXT NOT NULL"};

} // namespace

// The number after PK is the column's place in the primary key, not in the table: last_seen lists
// roomid as PK2 before userid as PK1, so its key is (userid, roomid). A column with DEFAULT NULL
// is a different line from one with no default, although both yield NULL. NOCASE belongs to the
// single column: userid has it in users_rooms but not in users_lists or favorites, so ids that
// differ only in case count as equal in the first and as different in the others.
const std::vector<TableLayout>& mainDatabaseTables() {
    static const std::vector<TableLayout> tables{
        {"meta", metaColumns},
        {"systems",
         {"domain TEXT PK1",
          "name TEXT",
          "realm TEXT NOCASE",
          "userid TEXT NOCASE",
          "server_userid TEXT NOCASE",
          "sipid TEXT NOCASE DEFAULT NULL",
          "password TEXT",
          "devicekey TEXT",
          "username TEXT",
          "root_cert TEXT",
          "im_cert TEXT",
          "client_cert TEXT",
          "last_provisioned INT",
          "phonebook_last_updated INT",
          "settings_last_updated INT",
          "attachment_max_size_mb INT DEFAULT NULL",
          "server_version_major INT DEFAULT NULL",
          "server_version_minor INT DEFAULT NULL",
          "server_version_patch INT DEFAULT NULL",
          "server_version_build INT DEFAULT NULL",
          "phonebook_version_major INT DEFAULT 0",
          "phonebook_version_minor INT DEFAULT 0",
          "settings_version_major INT DEFAULT 0",
          "settings_version_minor INT DEFAULT 0"}},
        {"users",
         {"id TEXT NOT NULL NOCASE PK1", "domain TEXT", "fromPhonebook INT", "firstname TEXT",
          "lastname TEXT", "title TEXT", "sipid TEXT NOT NULL NOCASE", "server_userid TEXT NOT NULL NOCASE",
          "company TEXT", "department TEXT", "registered_talk INT DEFAULT 0",
          "registered_messages INT DEFAULT 0", "registered_vantorel INT DEFAULT 0", "logoType TEXT",
          "logoChecksum TEXT", "directContact INT DEFAULT 1", "lastupdate INT DEFAULT 0",
          "type INT NOT NULL DEFAULT 1", "deleted INT NOT NULL DEFAULT 0"}},
        {"lists",
         {"id TEXT NOT NULL PK1", "domain TEXT", "type TEXT NOT NULL", "name TEXT",
          "server_defined INT NOT NULL"}},
        {"users_lists", {"userid TEXT NOT NULL PK1", "listid TEXT NOT NULL PK2"}},
        {"messages",
         {"id TEXT PK1", "roomid TEXT NOT NULL NOCASE", "userid TEXT NOT NULL NOCASE",
          "content TEXT NOT NULL", "status INT NOT NULL", "type INT NOT NULL", "sent INT NOT NULL",
          "read INT", "visible_duration INT NOT NULL DEFAULT 0",
          "visible_duration_locked INT NOT NULL DEFAULT 0", "visible_not_after INT NOT NULL DEFAULT 0",
          "visible_not_before INT NOT NULL DEFAULT 0", "globalid TEXT DEFAULT NULL",
          "replyid TEXT DEFAULT NULL", "forwardfrom TEXT DEFAULT NULL", "format INT NOT NULL DEFAULT 1",
          "edited INT NOT NULL DEFAULT 0", "retries INT NOT NULL DEFAULT 0",
          "last_failure_time INT DEFAULT 0"}},
        {"features", featuresColumns},
        {"server_endpoints", serverEndpointsColumns},
        {"voip_tunnels",
         {"id INTEGER PK1", "domain TEXT", "mode TEXT", "dns TEXT", "port TEXT", "dual_mode INT",
          "dual_mode_dns TEXT", "dual_mode_port TEXT", "sip INT", "verify_cert INT", "mirror_port TEXT",
          "delay INT"}},
        {"locations", {"id TEXT PK1", "longitude REAL", "latitude REAL", "altitude REAL"}},
        {"messages_attachments", {"messageid TEXT NOT NULL PK1", "attachmentid TEXT NOT NULL PK2"}},
        {"messages_locations", {"messageid TEXT NOT NULL PK1", "locationid TEXT NOT NULL PK2"}},
        {"rooms",
         {"id TEXT NOT NULL NOCASE PK1", "domain TEXT", "server_roomid TEXT", "password TEXT", "cleared INT",
          "subject TEXT", "created INT NOT NULL", "favorite INT DEFAULT 0", "hidden INT DEFAULT NULL",
          "muted INT DEFAULT NULL", "admin INT NOT NULL DEFAULT 1"}},
        {"users_rooms",
         {"userid TEXT NOT NULL NOCASE PK1", "roomid TEXT NOT NULL NOCASE PK2",
          "admin INT NOT NULL DEFAULT 1"}},
        {"last_seen",
         {"roomid TEXT NOT NULL NOCASE PK2", "userid TEXT NOT NULL NOCASE PK1", "last_seen INT NOT NULL"}},
        {"messages_delivered", {"messageid TEXT NOT NULL NOCASE PK1", "userid TEXT NOT NULL NOCASE PK2"}},
        {"calls",
         {"id TEXT NOT NULL NOCASE PK1", "userid TEXT NOT NULL NOCASE", "timestamp TEXT NOT NULL NOCASE",
          "duration INT NOT NULL", "received INT NOT NULL"}},
        {"call_streams",
         {"id TEXT NOT NULL NOCASE PK1", "callid TEXT NOT NULL NOCASE", "userid TEXT NOT NULL NOCASE",
          "starttime INT NOT NULL", "endtime INT", "outgoing INT NOT NULL", "status INT NOT NULL"}},
        {"standard_messages",
         {"id TEXT NOT NULL PK1", "domain TEXT", "message TEXT", "client_weight INT DEFAULT NULL",
          "server_weight INT DEFAULT NULL", "server_defined INT NOT NULL"}},
        {"favorites", {"userid TEXT PK1"}},
        {"attachments",
         {"id TEXT PK1", "status INT NOT NULL", "transportMsgId TEXT", "transportAttachmentId TEXT",
          "contentType INT NOT NULL", "filepath TEXT", "filename TEXT", "thumbnailpath TEXT",
          "algo INT DEFAULT 0", "iv TEXT DEFAULT 0", "auth TEXT DEFAULT 0", "thekey TEXT DEFAULT 0",
          "migration_status INT NOT NULL DEFAULT 0"}},
        {"local_settings",
         {"id TEXT NOT NULL NOCASE PK1", "value TEXT NOT NULL", "version INT NOT NULL DEFAULT 1"}},
        {"rooms_lists", {"roomid TEXT NOT NULL PK1", "listid TEXT NOT NULL PK2"}},
        {"devices", {"id INT PK1", "userid INT"}},
        {"capabilities", {"deviceid INT", "flag TEXT"}},
        {"list_favorites", {"listid TEXT PK1"}},
        {"messages_status", {"globalid TEXT", "userid TEXT", "delivered INT", "read INT"}},
        {"conference_domains", {"id TEXT", "domain TEXT"}},
        {"conference_domain_capabilities", {"conference_domain_id TEXT", "flag TEXT"}},
        {"edited_message_content",
         {"messageid TEXT NOT NULL", "ver INT NOT NULL", "content TEXT NOT NULL", "timestamp INT NOT NULL"}},
        {"message_ids", {"globalid TEXT NOT NULL PK1"}},
        {"keyvalue", {"keyword TEXT PK1", "value TEXT"}},
        {"server_settings", {"key TEXT PK1", "value TEXT"}},
    };
    // Each call returns the same list, which lives until the program ends, so callers may keep the
    // reference. Position is part of the expectation: tables[0] is meta, tables[1] systems and
    // tables[2] users, and a new table goes where its creation puts it.
    return tables;
}

// A line reads as name, table and columns, then UNIQUE or the WHERE condition if there is one. The
// condition is kept letter for letter, so status=1 without spaces is not the same as status = 1. A
// name does not always tell the table: messages_status_roomid is on messages, not on
// messages_status. Indexes that SQLite may make itself for a primary key, such as that of users,
// have no line here.
const std::vector<std::string>& mainDatabaseIndexes() {
    static const std::vector<std::string> indexes{
        "attachments_status ON attachments (status)",
        "call_streams_callid ON call_streams (callid)",
        "call_streams_userid ON call_streams (userid)",
        "capabilities_deviceid ON capabilities (deviceid)",
        "capabilities_flag ON capabilities (flag)",
        "devices_userid ON devices (userid)",
        "edited_message_content_index ON edited_message_content (messageid, ver)",
        "features_domain ON features (domain)",
        "last_seen_last_seen ON last_seen (last_seen)",
        "messages_globalid ON messages (globalid)",
        "messages_replyid ON messages (replyid) WHERE replyid IS NOT NULL",
        "messages_roomid_sent ON messages (roomid, sent DESC)",
        "messages_roomid_type ON messages (roomid, type DESC)",
        "messages_status_delivered ON messages_status (delivered) WHERE delivered IS NOT NULL",
        "messages_status_globalid_userid ON messages_status (globalid, userid) UNIQUE",
        "messages_status_roomid ON messages (status, roomid DESC) WHERE status=1 OR status=4 OR status=8",
        "messages_unread_roomid ON messages (roomid, type) WHERE read IS NULL",
        "messages_userid ON messages (userid)",
        "rooms_domain ON rooms (domain)",
        "rooms_server_roomid ON rooms (server_roomid)",
        "server_endpoints_domain ON server_endpoints (domain)",
        "standard_messages_client_weight ON standard_messages (client_weight)",
        "standard_messages_domain ON standard_messages (domain)",
        "standard_messages_server_weight ON standard_messages (server_weight)",
        "users_domain ON users (domain)",
        "users_lists_listid ON users_lists (listid)",
        "users_lists_userid ON users_lists (userid)",
        "users_rooms_roomid ON users_rooms (roomid)",
        "voip_tunnels_domain ON voip_tunnels (domain)",
    };
    // A new line must go to its sorted place: rooms_created would come after messages_userid and
    // before rooms_domain. The one UNIQUE index allows a single messages_status row for each pair
    // of globalid and userid; SQLite treats NULLs as distinct there, so rows with a NULL in either
    // column do not collide.
    return indexes;
}

// credentials has domain as its whole primary key, so a domain has at most one row, and as the
// other columns default to NULL, a row can be inserted with the domain alone. Unlike systems in
// the main database, it has a remote_key_url.
const std::vector<TableLayout>& loginDatabaseTables() {
    static const std::vector<TableLayout> tables{
        {"meta", metaColumns},
        {"credentials",
         {"domain TEXT PK1", "userid TEXT NOCASE DEFAULT NULL", "password TEXT DEFAULT NULL",
          "devicekey TEXT DEFAULT NULL", "root_cert TEXT DEFAULT NULL", "im_cert TEXT DEFAULT NULL",
          "client_cert TEXT DEFAULT NULL", "remote_key_url TEXT DEFAULT NULL"}},
        {"features", featuresColumns},
        {"server_endpoints", serverEndpointsColumns},
    };
    return tables;
}

// The main database has this same index, but its features_domain index has no counterpart here,
// although both databases have a features table.
const std::vector<std::string>& loginDatabaseIndexes() {
    static const std::vector<std::string> indexes{"server_endpoints_domain ON server_endpoints (domain)"};
    return indexes;
}

} // namespace vantorel::test
