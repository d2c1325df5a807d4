#pragma once

// Content of an old device's account for moving it to a new device, written straight into
// its main database (faster than sending each message through the engine): messages, and
// messages with one attachment each whose file lies in the device's storage folder.

#include "db/Database.h"
#include "misc/FileUtils.h"

#include <cstdint>
#include <string>

namespace vantorel::test {

// The room every stored message belongs to.
inline const std::string kMigrationRoom = "room-1";

// A message of bob sent at the time, with one attachment whose file under the folder holds
// the content; no file when the content is empty (as after the user deleted it).
inline void storeAttachedMessage(Database& db, const std::string& folder, const std::string& id,
                                 std::int64_t sent, const std::string& content) {
    const std::string path = folder + "/files/" + id;
    if (!content.empty()) {
        FileUtils::createParentDirectories(path);
        FileUtils::writeFile(path, content);
    }
    db.executeQuery("INSERT INTO messages (id, roomid, userid, content, status, type, sent) VALUES "
                    "(?, ?, 'bob@example.org', 'see attached', 3, 0, ?);",
                    {"m-" + id, kMigrationRoom, sent}, false);
    db.executeQuery(
        "INSERT INTO attachments (id, status, contentType, filepath, filename) VALUES (?, 2, 1, ?, ?);",
        {id, path, id + ".bin"}, false);
    db.executeQuery("INSERT INTO messages_attachments (messageid, attachmentid) VALUES (?, ?);",
                    {"m-" + id, id}, false);
}

// The room and `count` text messages in it ("text-0" …), alternately of alice and bob, one a
// second from the time on.
inline void storeTextMessages(Database& db, int count, std::int64_t firstSent) {
    db.executeQuery(
        "INSERT OR IGNORE INTO rooms (domain, id, server_roomid, password, cleared, subject, created) "
        "VALUES ('example.org', ?, 'server-room-1', '', 0, 'Moving house', 1);",
        {kMigrationRoom}, false);
    db.executeQuery(
        "INSERT INTO messages (id, roomid, userid, content, status, type, sent, read, format) "
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
        "SELECT 'text-' || i, ?, CASE i % 2 WHEN 0 THEN 'alice@example.org' ELSE 'bob@example.org' END, "
        "'A message body of ordinary length, say sixty bytes.', 3, 0, ? + i * 1000, ? + i * 1000, 1 "
        "FROM n;",
        {count, kMigrationRoom, firstSent, firstSent}, false);
}

} // namespace vantorel::test
