// What a device migration keeps across restarts, and the answers made from it: the side to
// resume, the attachment progress and whether the server offers migration.

#include "handlers/migration/MigrationStateHandler.h"

#include "EndpointTable.h"
#include "LogLines.h"
#include "TempDir.h"
#include "TestDatabases.h"
#include "communication-sdk/MigrationAttachmentProgress.h"
#include "crypto/KeysAndCertificatesHandler.h"
#include "handlers/state/ServiceLocator.h"
#include "http/WebRequestProvider.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

// Members are built in the order they are declared, so the order carries meaning: the database
// lies in dir, and store is built from the database and from a locator whose provider reads
// endpoints. Moving store above either would hand it something not yet constructed. Destruction
// runs the other way, so dir outlives the database kept in it.
class MigrationStateStoreTest : public testing::Test {
protected:
    // The store takes the provider when it is made.
    std::shared_ptr<ServiceLocator> locatorWithProvider() {
        auto made = std::make_shared<ServiceLocator>();
        made->add(std::make_shared<WebRequestProvider>(endpoints.loader(),
                                                       std::make_shared<KeysAndCertificatesHandler>(nullptr)));
        return made;
    }

    // One message per attachment, each attachment in the migration status.
    void attachments(const std::vector<int>& statuses) {
        // The index makes the ids and the position in the list picks the status: {1, 4} creates
        // attachment a0 with status 1 on message ma0, and a1 with status 4 on message ma1.
        for (std::size_t i = 0; i < statuses.size(); ++i) {
            const std::string id = "a" + std::to_string(i);
            database->insertOrReplaceMessage("m" + id, "r1", "peer@example.org", "text", 3, 0, 1000, 1);
            database->insertAttachment(id, 3, 1, "/files/" + id, id, "", "");
            database->linkAttachmentToMessage("m" + id, id);
            database->setAttachmentMigrationStatus(statuses[i], id);
        }
    }

    using Progress = std::tuple<std::string, int, int, bool>;
    // Flattens the object into a tuple so that one EXPECT_EQ compares all four fields and prints
    // them together on a mismatch.
    static Progress progress(const std::shared_ptr<MigrationAttachmentProgress>& got) {
        return {got->getSessionId(), got->getDone(), got->getTotal(), got->isImport()};
    }

    test::TempDir dir;
    std::shared_ptr<Database> database = test::openMainDatabase(dir.file("main.db"));
    test::EndpointTable endpoints;
    MigrationStateHandler store{database, locatorWithProvider()};
    test::LogLines log;
};

TEST_F(MigrationStateStoreTest, AFreshDatabaseHasNothingToResumeOrCount) {
    EXPECT_EQ(store.loadImportState(), 0);
    EXPECT_EQ(store.loadExportState(), 0);
    EXPECT_EQ(store.loadSessionId(), "");
    // With neither steps nor a session id stored, missing entries read as 0 and as the empty
    // string, and no side counts as interrupted.
    EXPECT_EQ(store.getMigrationTypeToResume(), MigrationStateHandler::kResumeNothing);
    EXPECT_EQ(progress(store.getAttachmentProgress()), Progress("", 0, 0, false));
    EXPECT_TRUE(log.has("Load migration state: 'MigrationImportStateInternalIdle'"));
    EXPECT_TRUE(log.has("Load session-id: ''"));
}

TEST_F(MigrationStateStoreTest, StepsAndSessionIdSurviveAsKeyValueEntries) {
    store.storeImportState(MigrationImportStateInternalMergeDb);
    store.storeExportState(MigrationExportStateInternalAllDone);
    store.storeSessionId("s-1");
    EXPECT_TRUE(log.has("Store migration import state 'MigrationImportStateInternalMergeDb'"));
    EXPECT_TRUE(log.has("Store migration export state 'MigrationExportStateInternalAllDone'"));
    // A session id that is set is masked in the log, whereas the empty one of a fresh database is
    // logged as ''.
    EXPECT_TRUE(log.has("Store session-id: '***'"));
    EXPECT_FALSE(log.mentions("s-1"));
    // The enum steps are kept as decimal text, so renumbering MergeDb (4) or AllDone (7) would
    // change what an already stored entry means.
    EXPECT_EQ(getFirstRowText(database->getKeyValue("migrationImportState"), "value"), "4");
    EXPECT_EQ(getFirstRowText(database->getKeyValue("migrationExportState"), "value"), "7");
    EXPECT_EQ(getFirstRowText(database->getKeyValue("session-id"), "value"), "s-1");

    // A second store over the same database stands for the next start: its values can only come
    // from the key-value entries. Loading them needs no service locator, hence the null.
    MigrationStateHandler later(database, nullptr);
    EXPECT_EQ(later.loadImportState(), 4);
    EXPECT_EQ(later.loadExportState(), 7);
    EXPECT_EQ(later.loadSessionId(), "s-1");
    // Only the store writes these entries; leading blanks are skipped, other text reads as 0.
    database->setKeyValue("migrationImportState", "  6xyz");
    EXPECT_EQ(later.loadImportState(), 6);
    database->setKeyValue("migrationImportState", "six");
    EXPECT_EQ(later.loadImportState(), 0);
}

TEST_F(MigrationStateStoreTest, TheImportIsResumedOnlyWhileItsAttachmentsMove) {
    struct Case {
        std::string sessionId;
        int importState;
        int expected;
    };
    // The session id decides first: without one, even import state 6 resumes nothing. With one, 6
    // and 7 give the import and the other states tried, 0 among them, give the export. The export
    // state is never stored here, so export is the fallback rather than something read from its
    // own step.
    const Case cases[] = {
        {"s", 6, MigrationStateHandler::kResumeImport}, {"s", 7, MigrationStateHandler::kResumeImport},
        {"s", 4, MigrationStateHandler::kResumeExport}, {"s", 8, MigrationStateHandler::kResumeExport},
        {"s", 0, MigrationStateHandler::kResumeExport}, {"", 6, MigrationStateHandler::kResumeNothing},
        {"", 0, MigrationStateHandler::kResumeNothing},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.sessionId + " " + std::to_string(test.importState));
        store.storeSessionId(test.sessionId);
        store.storeImportState(test.importState);
        EXPECT_EQ(store.getMigrationTypeToResume(), test.expected);
    }
}

TEST_F(MigrationStateStoreTest, ProgressCountsTheTransferOfTheSideUnderWay) {
    // 10 taking part: 3 still to upload, 2 to download, 4 done, 1 failed; and one that is not.
    attachments({1, 1, 1, 2, 2, 3, 3, 3, 3, 4, 0});
    store.storeSessionId("s-9");

    // Side 1 is the export and side 2 the import. Only the attachments still waiting on the asked
    // side count as remaining, so failed ones and those of the other side count as done: 10 - 3 =
    // 7 for the export, 10 - 2 = 8 for the import. Status 0 stays out of the total.
    const auto exported = store.computeAttachmentProgress("s-9", 1);
    EXPECT_EQ(progress(exported), Progress("s-9", 7, 10, false));
    EXPECT_EQ(exported->getRemaining(), 3);
    EXPECT_EQ(progress(store.computeAttachmentProgress("s-9", 2)), Progress("s-9", 8, 10, true));

    struct Case {
        int importState;
        int exportState;
        Progress expected;
    };
    // Import states 6 to 8 and export states 6 and 7 select a side, and the export wins when both
    // apply, as {6, 6} shows. Outside these ranges the counts are 0 of 0, but the session id is
    // still reported. Import state 8 still has progress here although it no longer resumes the
    // import.
    const Case cases[] = {
        {6, 0, {"s-9", 8, 10, true}},  {7, 0, {"s-9", 8, 10, true}}, {8, 0, {"s-9", 8, 10, true}},
        {5, 0, {"s-9", 0, 0, false}},  {0, 6, {"s-9", 7, 10, false}}, {0, 7, {"s-9", 7, 10, false}},
        {0, 5, {"s-9", 0, 0, false}},  {6, 6, {"s-9", 7, 10, false}}, {9, 8, {"s-9", 0, 0, false}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.importState) + " " + std::to_string(test.exportState));
        // Both states are written in every round, so no case inherits a step from the one before
        // it.
        store.storeImportState(test.importState);
        store.storeExportState(test.exportState);
        EXPECT_EQ(progress(store.getAttachmentProgress()), test.expected);
    }
}

TEST_F(MigrationStateStoreTest, TheServerOffersMigrationWhenItNamesTheSessionStart) {
    EXPECT_FALSE(store.isMigrationSupportedByServer());
    for (const char* other : {"migration-devices", "migration-end-session", "migration-chatdb-upload"}) {
        endpoints.add(other, "POST", "https://127.0.0.1:1/x");
    }
    // Other migration functions alone are not enough; the answer turns on the session start entry.
    EXPECT_FALSE(store.isMigrationSupportedByServer());
    endpoints.add("migration-start-session", "POST", "https://127.0.0.1:1/start");
    EXPECT_TRUE(store.isMigrationSupportedByServer());
    // The endpoint is listed by now, but a store made without a locator has no provider to ask and
    // answers false.
    EXPECT_FALSE(MigrationStateHandler(database, nullptr).isMigrationSupportedByServer());
}

} // namespace
} // namespace vantorel
