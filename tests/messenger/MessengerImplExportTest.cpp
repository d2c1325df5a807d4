// The database export of an enrolled device: it waits for the access code of this run,
// leaves no plaintext work copy and the periodic checks as they were, and an export that
// lacks attachments does not end as a success.

#include "EngineFixture.h"
#include "LogLines.h"
#include "communication-sdk/AccountMessages.h"
#include "communication-sdk/ConnectionEvents.h"
#include "communication-sdk/FeatureHandler.h"
#include "db/Database.h"
#include "misc/FileUtils.h"
#include "threads/CoreThread.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vantorel::test {
namespace {

// The client id and the access code derived from it.
constexpr const char* kClientId = "sip:device-0001@example.org";
// The engine accepts the code that belongs to its client id, so a change to the id above needs a
// new code here.
constexpr const char* kAccessCode = "z5t!FhG2ko56";

// Starts each test with an enrolled engine, its database open and its client id known. The
// interval of 37 seconds is a marker: a test that still reads 37 after an export knows the
// periodic checks were left as they were.
class MessengerImplExportTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // Set before the engine starts, because the transport's set-up is what hands the id to the
        // engine.
        transport->uuid = kClientId;
        offerAccount(false);
        startMessenger();
        ASSERT_EQ(enrol().back(), 10);
        ASSERT_TRUE(eventually([this] { return engine().isDatabaseOpen(); }));
        // The code derives from the client id that the transport's set-up records.
        ASSERT_TRUE(eventually([this] { return engine().getClientId() == kClientId; }));
        engine().setPhonebookAndSettingsSeconds(37);
    }

    // The override is written through a short-lived handler on the engine's main database. The
    // running engine follows it without a restart, so a test can switch the permission between two
    // calls.
    void allowExport(bool allowed) {
        FeatureHandler(engine().getMainDatabase()).setFeatureOverrides({{FeatureAllowDatabaseExport, allowed}});
    }

    // Posts an export and returns its answers once the last one came (progress 100 or a failure).
    std::vector<ExportDatabaseRespPtr> exportTo(const std::string& folder) {
        // Events pile up over a test, so answers to earlier exports are skipped by count. In the
        // second case of the refusal test one answer is already there, and only those after it are
        // returned.
        const std::size_t before = events().of<ExportDatabaseResp>().size();
        engine().getServiceLocator()->get<CoreThread>()->sendRequest(std::make_shared<ExportDatabaseReq>(folder));
        std::vector<ExportDatabaseRespPtr> answers;
        const bool ended = eventually([&] {
            const auto all = events().of<ExportDatabaseResp>();
            // Each poll rebuilds the list from the full record, so answers seen in an earlier
            // round are not added twice.
            answers.assign(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
            if (answers.empty()) {
                return false;
            }
            // Refusals are recognised by their text because they do not end with progress 100. Any
            // other failure, such as that of a single attachment, does not stop the wait, as a
            // closing answer still follows.
            const std::string text = answers.back()->getText();
            return answers.back()->getProgress() == 100 || text == "Feature not available" ||
                   text == "Access code not verified";
        });
        // An ASSERT would not compile in a function that returns a value, so a timeout is recorded
        // and the answers received so far are returned.
        EXPECT_TRUE(ended) << "the export did not end";
        return answers;
    }

    std::string workCopy() const { return folders.temp.file("export/database.sqlite"); }

    // The test framework builds a new fixture object for each test, so every test begins with its
    // own destination folder.
    TempDir destination;
};

TEST_F(MessengerImplExportTest, TheCodeIsCheckedOnlyWhileExportsAreAllowed) {
    allowExport(false);
    // The correct code is refused here, so the permission alone decides; the same code passes once
    // exports are allowed.
    EXPECT_FALSE(engine().verifyDatabaseExportCode(kAccessCode));
    allowExport(true);
    // Differs from the right code in the last character only, so a comparison of just the
    // beginning would be caught.
    EXPECT_FALSE(engine().verifyDatabaseExportCode("z5t!FhG2ko57"));
    EXPECT_FALSE(engine().verifyDatabaseExportCode(""));
    EXPECT_TRUE(engine().verifyDatabaseExportCode(kAccessCode));
}

TEST_F(MessengerImplExportTest, AnExportIsRefusedUntilTheCodeWasVerifiedInThisRun) {
    struct Case {
        bool allowed;
        bool verify;
        std::string text;
    };
    // In the first case both the permission and the verification are lacking, and the answer names
    // the permission, so that is checked first. The second case grants it and reaches the check of
    // the code.
    for (const Case& c : {Case{false, false, "Feature not available"}, Case{true, false, "Access code not verified"}}) {
        allowExport(c.allowed);
        const auto answers = exportTo(destination.path());
        ASSERT_EQ(answers.size(), 1u) << c.text;
        EXPECT_EQ(answers[0]->getText(), c.text);
        EXPECT_FALSE(answers[0]->getSuccess());
        EXPECT_TRUE(std::filesystem::is_empty(destination.path())) << c.text;
        EXPECT_EQ(engine().getPhonebookAndSettingsSeconds(), 37u);
    }
}

TEST_F(MessengerImplExportTest, AVerifiedExportWritesTheDatabaseAndLeavesNoWorkCopy) {
    allowExport(true);
    ASSERT_TRUE(engine().verifyDatabaseExportCode(kAccessCode));
    const auto answers = exportTo(destination.path());
    // With no attachment failing there is a single answer, the closing one, and its text is the
    // folder written to.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0]->getSuccess());
    const std::string folder = answers[0]->getText();
    // rfind with start position 0 can only match at the beginning, so this is a prefix test. The
    // rest of the folder name after the bracket varies and is left open.
    EXPECT_EQ(folder.rfind(destination.path() + "/alice@example.org_(", 0), 0u) << folder;
    EXPECT_TRUE(FileUtils::fileExists(folder + "database.sqlite"));
    EXPECT_FALSE(FileUtils::fileExists(workCopy()));
    EXPECT_EQ(engine().getPhonebookAndSettingsSeconds(), 37u);
}

TEST_F(MessengerImplExportTest, AnExportThatLacksAnAttachmentEndsAsAFailure) {
    const auto db = engine().getMainDatabase();
    db->insertOrReplaceMessage("m1", "r1", "alice@example.org", "see file", 3, 0, 1000, 1);
    // The row points to a file that is never created in the storage folder, so exporting this
    // attachment has to fail.
    db->insertAttachment("a1", 3, 1, folders.storage.file("missing.bin"), "missing.bin", "t1", "ta1");
    db->linkAttachmentToMessage("m1", "a1");
    allowExport(true);
    ASSERT_TRUE(engine().verifyDatabaseExportCode(kAccessCode));
    const auto answers = exportTo(destination.path());
    // The first answer reports the attachment, the second closes the export. Progress 100
    // therefore means finished, not successful, and callers must read the success flag as well.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[0]->getSuccess()) << "the attachment's own failure";
    EXPECT_EQ(answers[1]->getProgress(), 100);
    EXPECT_FALSE(answers[1]->getSuccess()) << "a partial export is no success";
    // The database is still written when an attachment is missing, and the work copy is removed on
    // this path too.
    EXPECT_TRUE(FileUtils::fileExists(answers[1]->getText() + "database.sqlite"));
    EXPECT_TRUE(log.mentions("1 of 1 attachments could not be exported"));
    EXPECT_FALSE(FileUtils::fileExists(workCopy()));
    EXPECT_EQ(engine().getPhonebookAndSettingsSeconds(), 37u);
}

} // namespace
} // namespace vantorel::test
