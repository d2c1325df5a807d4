// An account moved from an old device to a new device of the same user through the
// stand-in organisation server, each engine driven only through its own migration
// operations and listener: what the new device opens afterwards, and where both devices'
// start-up states and persisted migration state end.

#include "MigrationTwoDevices.h"
#include "communication-sdk/MigrationDevice.h"

#include <gtest/gtest.h>

namespace vantorel::test {
namespace {

using MigrationMove = MigrationTwoDevices;

TEST_F(MigrationMove, RoomsMessagesAndAttachmentsMoveToTheNewDeviceAndOpenThere) {
    ASSERT_NO_FATAL_FAILURE(fillOldDevice());

    migration->setDevices(R"([{"deviceid": 7, "registered": true, "deactivated": false, "unexpired_cert": 1,
        "last_registration": 1700000000, "name": "Old laptop", "app": "Tavimo", "appVersion": "1.0",
        "manufacturer": "Acme", "model": "T1", "os": "Debian"}])");
    AnswerCatcher answers;
    const auto listed =
        answers.waitFor<GetMigrationDevicesResp>(newDevice.engine().getMigrationDevices(answers.callback()));
    ASSERT_NE(listed, nullptr);
    ASSERT_TRUE(listed->getSuccess());
    ASSERT_EQ(listed->getDevices().size(), 1u);
    EXPECT_EQ(listed->getDevices().front()->getName(), "Old laptop");

    // The old device's export begins only once the new device waits for its key package, so
    // the import meets the server's 404 at least once, as it does between real devices.
    // The attachments are fetched once all are uploaded (no retry waits for them).
    gateDownloads({"attachment-download"});
    const std::string sessionId = startImport();
    ASSERT_EQ(sessionId, migration->sessionId());
    ASSERT_NE(importUpdates.waitFor(MigrationImportStateWaitingForExport), nullptr);
    // The device that imports is asked to export as well: the export is answered with the
    // reason, and the import goes on.
    const std::string refusedId = newDevice.engine().startMigrationExport("another", answers.callback());
    const auto refused = answers.waitFor<MigrationExportResp>(refusedId);
    ASSERT_NE(refused, nullptr) << "the export went unanswered";
    EXPECT_EQ(refused->getState(), MigrationExportStateError);
    EXPECT_EQ(refused->getCode(), 6) << "a migration of the other side is under way";
    startExport(sessionId);

    ASSERT_TRUE(eventuallyOpening([this] { return importDone() && exportDone(); }))
        << "import step " << newDevice.store().loadImportState() << ", export step "
        << oldDevice.store().loadExportState();
    EXPECT_EQ(importUpdates.states(),
              (std::vector<int>{MigrationImportStateStarted, MigrationImportStateWaitingForExport,
                                MigrationImportStateDone}));
    EXPECT_EQ(exportUpdates.states(),
              (std::vector<int>{MigrationExportStateStarted, MigrationExportStateDone}));
    for (const auto& update : importUpdates.all()) {
        EXPECT_EQ(update->getSessionId(), sessionId);
    }
    EXPECT_TRUE(migration->sessionEnded());

    ASSERT_NO_FATAL_FAILURE(expectOldContentOn(newDevice));

    // Both devices are in normal use again and keep no session to resume.
    EXPECT_EQ(newDevice.startupState(), StartupStateHandler::kNormal);
    EXPECT_EQ(oldDevice.startupState(), StartupStateHandler::kNormal);
    EXPECT_EQ(newDevice.engine().getMigrationSessionId(), "");
    EXPECT_EQ(oldDevice.engine().getMigrationSessionId(), "");
    EXPECT_EQ(oldDevice.transport->callsOf("pauseLinphone").size(), 1u);
    EXPECT_EQ(oldDevice.transport->callsOf("resumeLinphone").size(), 1u);
    for (const std::string& id : attachmentIds()) {
        EXPECT_EQ(oldDevice.migrationStatusOf(id), 3) << id;
        EXPECT_EQ(newDevice.migrationStatusOf(id), 3) << id;
    }
    const auto progress = newDevice.engine().getMigrationStatus();
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isImport());
    EXPECT_EQ(progress->getTotal(), 3);
    EXPECT_EQ(progress->getRemaining(), 0);
    // The last attachment event tells the application that nothing is left.
    EXPECT_TRUE(eventually([this] {
        const auto updates = newDevice.events().of<MigrationAttachmentUpdate>();
        return updates.size() == 3 && updates.back()->getProgress()->getRemaining() == 0;
    }));
    EXPECT_FALSE(newDevice.engine().isMigrationRunning());
    EXPECT_FALSE(oldDevice.engine().isMigrationRunning());

    // A restart of the new device resumes nothing and still opens everything.
    ASSERT_TRUE(newDevice.restart());
    ASSERT_NO_FATAL_FAILURE(expectOldContentOn(newDevice));
    EXPECT_EQ(newDevice.startupState(), StartupStateHandler::kNormal);
    EXPECT_TRUE(newDevice.events().of<MigrationImportResp>().empty());
}

} // namespace
} // namespace vantorel::test
