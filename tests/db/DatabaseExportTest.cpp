// The export of the keyed main database into an unkeyed file: tables, rows and their
// values, rows that cannot be written, and what must not leave the device.

#include "ExceptionText.h"
#include "LogLines.h"
#include "QueryFixture.h"
#include "misc/FileUtils.h"

#include <filesystem>
#include <map>
#include <sstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vantorel::test {
namespace {

class DatabaseExport : public QueryTest {
protected:
    std::string exportPath = dir.file("database.sqlite");
    LogLines log;

    // The export file, opened as the user would: without a key.
    std::unique_ptr<Database> exported() { return std::make_unique<Database>(exportPath, "", SecureBytes{}, false); }

    static std::string firstText(Database& database, const std::string& query) {
        return getFirstRowTextAt(database.executeQuery(query), 0);
    }
};

TEST_F(DatabaseExport, EmptyDatabaseExportsEveryTableAndTheMetaRow) {
    db->exportDatabase(exportPath);
    auto file = exported();
    const DatabaseResult tables =
        file->executeQuery("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid;");
    ASSERT_EQ(tables.size(), 34u); // the 33 tables and exceptions
    EXPECT_EQ(tables[0].getText("name"), "exceptions");
    EXPECT_EQ(tables[1].getText("name"), "meta");
    EXPECT_TRUE(file->executeQuery("SELECT name FROM sqlite_master WHERE type = 'index' AND sql NOT NULL;").empty());
    EXPECT_EQ(firstText(*file, "SELECT version FROM meta;"), "4.2");
    for (const DatabaseResultRow& table : tables) {
        const std::string name = table.getText("name");
        const std::int64_t rows = getFirstRowIntAt(file->executeQuery("SELECT COUNT(*) FROM " + name + ";"), 0);
        EXPECT_EQ(rows, name == "meta" ? 1 : 0) << name;
    }
}

TEST_F(DatabaseExport, ValuesArriveAsTheyAreStored) {
    room("room-1");
    const std::string quoted = "She said \"hello\" and \"\"bye\"\";\nthen: 'quoted' — ünïcødé ✓";
    db->insertOrReplaceMessage("m-1", "room-1", "peer@example.org", quoted, 3, 0, 1000, 1);
    db->insertOrReplaceMessage("m-2", "room-1", "peer@example.org", "id", 3, 0, 2000, 1); // a column's name
    db->markMessageRead("m-1"); // m-2 stays unread: its NULL follows a number in the column
    sql("INSERT INTO locations (id, longitude, latitude, altitude) VALUES ('l-1', 12.5, 0.1, 100.0), "
        "('l-2', -1e300, NULL, 3.0);");

    db->exportDatabase(exportPath);
    auto file = exported();
    EXPECT_EQ(firstText(*file, "SELECT content FROM messages WHERE id = 'm-1';"), quoted);
    EXPECT_EQ(firstText(*file, "SELECT content FROM messages WHERE id = 'm-2';"), "id");
    EXPECT_EQ(getFirstRowIntAt(file->executeQuery("SELECT read IS NULL FROM messages WHERE id = 'm-2';"), 0), 1);
    EXPECT_EQ(getFirstRowIntAt(file->executeQuery("SELECT read > 0 FROM messages WHERE id = 'm-1';"), 0), 1);
    EXPECT_EQ(getFirstRowIntAt(file->executeQuery("SELECT sent FROM messages WHERE id = 'm-2';"), 0), 2000);
    const DatabaseResult locations = file->executeQuery(
        "SELECT longitude, latitude, altitude, typeof(altitude) AS t, latitude IS NULL AS n FROM locations "
        "ORDER BY id;");
    ASSERT_EQ(locations.size(), 2u);
    EXPECT_EQ(locations[0].getDouble("longitude"), 12.5);
    EXPECT_EQ(locations[0].getDouble("latitude"), 0.1);
    EXPECT_EQ(locations[0].getText("t"), "real");
    EXPECT_EQ(locations[1].getDouble("longitude"), -1e300);
    EXPECT_EQ(locations[1].getInt("n"), 1);
    EXPECT_EQ(locations[1].getDouble("altitude"), 3.0);
    EXPECT_TRUE(file->getExceptions().empty());
}

// A row the copy refuses (here: it breaks a check its table was given after it was stored)
// is recorded as an INSERT with its values and the error, and the rows around it are still
// written. A text with a zero byte in it is no such row: it arrives whole.
TEST_F(DatabaseExport, RowThatCannotBeWrittenIsRecordedAndTheExportGoesOn) {
    room("room-1");
    const std::string cut("before\0after", 12);
    db->insertOrReplaceMessage("m-1", "room-1", "peer@example.org", cut, 3, 0, 1000, 1);
    db->executeScript("CREATE TABLE checked (id TEXT, n INT CHECK (n > 0)); PRAGMA ignore_check_constraints=ON;"
                      "INSERT INTO checked VALUES ('a', 1), ('b', -1), ('c', 3); PRAGMA ignore_check_constraints=OFF;",
                      false);

    db->exportDatabase(exportPath);
    auto file = exported();
    EXPECT_EQ(file->executeQuery("SELECT content FROM messages WHERE id = 'm-1';")[0].getText("content"), cut);
    EXPECT_EQ(firstText(*file, "SELECT group_concat(id, ',') FROM checked;"), "a,c");
    const DatabaseResult exceptions = file->getExceptions();
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_EQ(exceptions[0].getText("query"), "INSERT INTO checked VALUES (\"b\",-1);");
    EXPECT_EQ(exceptions[0].getText("exception"), "Error finalizing SQL.");
    EXPECT_TRUE(log.mentionsAtLevel(0, "Database export: Exception: "));
}

// Tables are read a page of rows at a time: every row of a table longer than a page arrives,
// in its stored order, and so do the rows of a table without rowids.
TEST_F(DatabaseExport, LongTablesAndTablesWithoutRowidsArriveWhole) {
    db->executeScript("CREATE TABLE long_table (n INT, label TEXT);"
                      "INSERT INTO long_table WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k "
                      "WHERE i < 2501) SELECT CASE WHEN i % 1000 = 0 THEN NULL ELSE i END, 'row ' || i FROM k;"
                      "CREATE TABLE keyed (k TEXT PRIMARY KEY, v INT) WITHOUT ROWID;"
                      "INSERT INTO keyed VALUES ('b', 2), ('a', 1);",
                      false);

    db->exportDatabase(exportPath);
    auto file = exported();
    const std::string rowsInOrder =
        "SELECT COUNT(*) || ':' || SUM(n IS NULL) || ':' || group_concat(label, ',') FROM (SELECT n, label FROM "
        "long_table ORDER BY rowid);";
    EXPECT_EQ(firstText(*file, rowsInOrder), firstText(*db, rowsInOrder));
    EXPECT_EQ(firstText(*file, "SELECT group_concat(k || v, ',') FROM keyed;"), "a1,b2");
    EXPECT_TRUE(file->getExceptions().empty());
}

// The file leaves the device without a key: no password, key, certificate, attachment
// key, IV or tag and nothing of the key-value store may be in it, not even in `exceptions`.
TEST_F(DatabaseExport, ExportFileCarriesNoSecret) {
    const std::vector<std::string> secrets{
        "SIP-PASSWORD-0001",  "DEVICE-KEY-0002", "ROOT-CERT-0003",  "IM-CERT-0004",   "CLIENT-CERT-KEY-0005",
        "ATTACHMENT-IV-0006", "AUTH-TAG-0007",   "FILE-KEY-0008",   "KV-SECRET-0009", "ROOM-PASSWORD-0010",
        "ATTACHMENT-IV-0011", "AUTH-TAG-0012",   "FILE-KEY-0013",
    };
    sql("INSERT INTO systems (domain, name, password, devicekey, root_cert, im_cert, client_cert) VALUES "
        "('example.org', 'Example', ?, ?, ?, ?, ?);",
        {secrets[0], secrets[1], secrets[2], secrets[3], secrets[4]});
    db->insertAttachment("a-1", 1, 1, "attachments/encrypted/fullsize/a-1", "photo.jpg", "t-1", "ta-1");
    db->setAttachmentCryptoParams(8, secrets[5], secrets[6], secrets[7], "a-1");
    db->setKeyValue("migration-key", secrets[8]);
    db->insertRoom("example.org", "room-1", secrets[9]);
    // A text with a zero byte in it is copied whole, and its secrets stay behind as well.
    db->insertAttachment("a-2", 1, 1, "path", std::string("cut\0name", 8), "t-2", "ta-2");
    db->setAttachmentCryptoParams(8, secrets[10], secrets[11], secrets[12], "a-2");

    db->exportDatabase(exportPath);

    const std::string bytes = FileUtils::readFile(exportPath);
    ASSERT_FALSE(bytes.empty());
    for (const std::string& secret : secrets) {
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
    }
    // The rows are there, their secret columns empty.
    auto file = exported();
    EXPECT_EQ(firstText(*file, "SELECT name FROM systems WHERE password IS NULL AND devicekey IS NULL AND "
                               "root_cert IS NULL AND im_cert IS NULL AND client_cert IS NULL;"),
              "Example");
    EXPECT_EQ(firstText(*file, "SELECT group_concat(id, ',') FROM (SELECT id FROM attachments WHERE iv IS NULL "
                               "AND auth IS NULL AND thekey IS NULL ORDER BY id);"),
              "a-1,a-2");
    EXPECT_EQ(firstText(*file, "SELECT keyword FROM keyvalue WHERE value IS NULL;"), "migration-key");
    EXPECT_EQ(firstText(*file, "SELECT id FROM rooms WHERE password IS NULL;"), "room-1");
    EXPECT_TRUE(file->getExceptions().empty());
}

// The file holds the whole history in the clear.
TEST_F(DatabaseExport, ExportFileIsReadableByTheUserAlone) {
    namespace fs = std::filesystem;
    db->exportDatabase(exportPath);
    EXPECT_EQ(fs::status(exportPath).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// Every column of the main database as reviewed for the export: "!" marks one that stays
// behind. A column that is not listed, as a new one would be, fails the test until it has
// been looked at.
const std::map<std::string, std::string> kReviewedColumns{
    {"attachments", "id status transportMsgId transportAttachmentId contentType filepath filename "
                    "thumbnailpath algo !iv !auth !thekey migration_status"},
    {"call_streams", "id callid userid starttime endtime outgoing status"},
    {"calls", "id userid timestamp duration received"},
    {"capabilities", "deviceid flag"},
    {"conference_domain_capabilities", "conference_domain_id flag"},
    {"conference_domains", "id domain"},
    {"devices", "id userid"},
    {"edited_message_content", "messageid ver content timestamp"},
    {"favorites", "userid"},
    {"features", "feature_id domain name version enabled"},
    {"keyvalue", "keyword !value"},
    {"last_seen", "roomid userid last_seen"},
    {"list_favorites", "listid"},
    {"lists", "id domain type name server_defined"},
    {"local_settings", "id value version"},
    {"locations", "id longitude latitude altitude"},
    {"message_ids", "globalid"},
    {"messages", "id roomid userid content status type sent read visible_duration visible_duration_locked "
                 "visible_not_after visible_not_before globalid replyid forwardfrom format edited retries "
                 "last_failure_time"},
    {"messages_attachments", "messageid attachmentid"},
    {"messages_delivered", "messageid userid"},
    {"messages_locations", "messageid locationid"},
    {"messages_status", "globalid userid delivered read"},
    {"meta", "version"},
    {"rooms", "id domain server_roomid !password cleared subject created favorite hidden muted admin"},
    {"rooms_lists", "roomid listid"},
    {"server_endpoints", "id domain functionality method url"},
    {"server_settings", "key value"},
    {"standard_messages", "id domain message client_weight server_weight server_defined"},
    {"systems", "domain name realm userid server_userid sipid !password !devicekey username !root_cert "
                "!im_cert !client_cert last_provisioned phonebook_last_updated settings_last_updated "
                "attachment_max_size_mb server_version_major server_version_minor server_version_patch "
                "server_version_build phonebook_version_major phonebook_version_minor "
                "settings_version_major settings_version_minor"},
    {"users", "id domain fromPhonebook firstname lastname title sipid server_userid company department "
              "registered_talk registered_messages registered_vantorel logoType logoChecksum "
              "directContact lastupdate type deleted"},
    {"users_lists", "userid listid"},
    {"users_rooms", "userid roomid admin"},
    {"voip_tunnels", "id domain mode dns port dual_mode dual_mode_dns dual_mode_port sip verify_cert "
                     "mirror_port delay"},
};

std::string columnsOf(Database& database, const std::string& table) {
    std::string names;
    for (const auto& column : database.executeQuery("SELECT name FROM pragma_table_info(?);", {table})) {
        names += (names.empty() ? "" : " ") + column.getText("name");
    }
    return names;
}

// A value in every column of every table, each its own text; the export file holds those of
// the columns that leave the device and none of the others, not even in `exceptions`.
TEST_F(DatabaseExport, EveryColumnIsReviewedAndOnlyTheWithheldOnesStayBehind) {
    std::string actual;
    std::map<std::string, std::vector<std::string>> markers; // by table, per column; "" for none
    for (const auto& row : sql("SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                               "ORDER BY name;")) {
        const std::string table = row.getText("name");
        actual += "    {\"" + table + "\", \"" + columnsOf(*db, table) + "\"},\n";
        std::string values;
        std::vector<DatabaseValue> bound;
        for (const auto& column : sql("SELECT name, type, pk FROM pragma_table_info(?);", {table})) {
            const bool integerKey = column.getInt("pk") != 0 && column.getText("type") == "INTEGER";
            const std::string marker = integerKey ? "" : "MARK-" + table + "-" + column.getText("name") + "-K";
            markers[table].push_back(marker);
            values += values.empty() ? "?" : ", ?";
            bound.push_back(integerKey ? DatabaseValue(424242) : DatabaseValue(marker));
        }
        sql("INSERT INTO \"" + table + "\" VALUES (" + values + ");", bound);
    }
    std::string reviewed;
    for (const auto& [table, columns] : kReviewedColumns) {
        std::string names = columns;
        std::erase(names, '!');
        reviewed += "    {\"" + table + "\", \"" + names + "\"},\n";
    }
    ASSERT_EQ(reviewed, actual);

    db->exportDatabase(exportPath);
    const std::string bytes = FileUtils::readFile(exportPath);
    for (const auto& [table, columns] : kReviewedColumns) {
        std::istringstream words(columns);
        std::string column;
        for (std::size_t index = 0; words >> column; ++index) {
            const std::string& marker = markers[table][index];
            if (marker.empty()) {
                continue;
            }
            EXPECT_EQ(bytes.find(marker) == std::string::npos, column.starts_with('!')) << table << "." << column;
        }
    }
}

// An export that fails half-way gives the connection back with the settings it had.
TEST_F(DatabaseExport, FailedExportRestoresTheConnectionsSettings) {
    {
        Database existing(exportPath, "", SecureBytes{}, false);
        existing.executeScript("CREATE TABLE exceptions (id INTEGER PRIMARY KEY, query TEXT, exception TEXT);"
                               "CREATE TABLE meta(version TEXT NOT NULL);");
    }
    sql("PRAGMA foreign_keys=ON;");
    EXPECT_EQ(exceptionText([&] { db->exportDatabase(exportPath); }),
              "Error preparing query: table meta already exists");
    EXPECT_TRUE(log.mentionsAtLevel(0, "Database export: Exception creating table: Error preparing query: table "
                                       "exceptions already exists"));
    EXPECT_EQ(getFirstRowIntAt(sql("PRAGMA foreign_keys;"), 0), 1);
    EXPECT_EQ(getFirstRowIntAt(sql("PRAGMA writable_schema;"), 0), 0);

    // A later export on the same connection works and leaves it as it was.
    std::filesystem::remove(exportPath);
    sql("PRAGMA foreign_keys=OFF;");
    db->exportDatabase(exportPath);
    EXPECT_EQ(getFirstRowIntAt(sql("PRAGMA foreign_keys;"), 0), 0);
    EXPECT_EQ(getFirstRowIntAt(sql("PRAGMA writable_schema;"), 0), 0);
}

} // namespace
} // namespace vantorel::test
