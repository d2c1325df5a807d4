// The files of the attachments an import moves go where this device keeps its own
// attachments, named by the attachment's id: a path that the old device's database names,
// absolute or climbing out with "..", does not decide where this device writes.

#include "MigrationImportFixture.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vantorel::test {
namespace {

using orgserver::Answer;

class MigrationImportAttachmentPath : public MigrationImportFixture {};

TEST_F(MigrationImportAttachmentPath,
       EachMovedFileIsWrittenInThisDevicesAttachmentFolderWhateverPathTheOldDeviceStored) {
    struct Row {
        std::string id;
        std::string storedPath;
        // Where the stored path points; nothing may be written there.
        std::string pointsAt;
        // The file name in this device's attachment folder.
        std::string ownName;
    };
    const std::string outside = folders.temp.file("outside");
    const std::vector<Row> table = {
        {"a-absolute", outside + "/absolute", outside + "/absolute", "a-absolute"},
        {"a-climbing", "${StorageDir}/../moved-climbing", storage.path() + "/../moved-climbing",
         "a-climbing"},
        {"a-deep", "${StorageDir}/attachments/../../moved-deep", storage.path() + "/../moved-deep", "a-deep"},
        // An id that would climb out itself, with a control character in it.
        {"../../a-\x01id", "${StorageDir}/attachments/a-id", storage.path() + "/attachments/a-id", "a-id"},
    };
    // One message per attachment, the first row newest: the import fetches them in this order.
    std::string sql =
        "INSERT INTO rooms (id, domain, server_roomid, password, cleared, subject, created) VALUES "
        "('r-old', 'example.org', 'conf-1', '', 0, 'Kept', 1);";
    std::vector<Answer> answers;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::string message = "m-" + std::to_string(i);
        sql += "INSERT INTO messages (id, roomid, userid, content, status, type, sent) VALUES ('" + message +
               "', 'r-old', 'grace', 'text', 3, 0, " + std::to_string(9000 - i) + ");";
        sql += "INSERT INTO attachments (id, status, contentType, filepath, filename) VALUES ('" +
               table[i].id + "', 3, 1, '" + table[i].storedPath + "', 'f.bin');";
        sql += "INSERT INTO messages_attachments (messageid, attachmentid) VALUES ('" + message + "', '" +
               table[i].id + "');";
        answers.push_back(Answer(200, "bytes of " + table[i].ownName));
    }
    const std::string path = folders.temp.file("hostile-device.sqlite");
    {
        auto old = createMainDatabaseAt(path, "4.2", oldKey());
        old->executeScript(sql, true);
    }
    scriptMainPart(FileUtils::readFile(path));
    script("attachment-download", answers);
    script("end-session", {Answer(200)});

    startImport();
    ASSERT_TRUE(eventually([this] { return persistedStep() == MigrationImportStateInternalAllDone; }));

    for (const Row& row : table) {
        SCOPED_TRACE(row.storedPath);
        const std::string own = attachmentPath(row.ownName);
        EXPECT_EQ(FileUtils::readFile(own), "bytes of " + row.ownName);
        EXPECT_FALSE(std::filesystem::exists(row.pointsAt));
        // The row names the file this device wrote, and it opens from there.
        EXPECT_EQ(rows("SELECT filepath AS v FROM attachments WHERE id = '" + row.id + "'"), own);
        EXPECT_EQ(migrationStatusOf(row.id), AttachmentMigrationDone);
    }
}

} // namespace
} // namespace vantorel::test
