// A move of the account between two devices stopped at each step of either side: the
// side's request waits at the stand-in's endpoint of that step while the test cancels the
// migration or restarts the device's program, then the endpoint serves again. A cancel
// leaves the side cleaned up; a restart resumes where the side stood.

#include "MigrationTwoDevices.h"

#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace vantorel::test {
namespace {

// A step of one side, by the endpoint its request waits at.
struct MigrationStepRow {
    const char* name;
    const char* endpoint;
    // The side's step persisted once the cancel has acted, or the step it resumes at.
    int step;
    // The main part was over when the side stopped (start-up state 1 by then).
    bool afterMainPart;
};

std::ostream& operator<<(std::ostream& out, const MigrationStepRow& row) {
    return out << row.name;
}

// Each ctest entry runs one suite, and every row starts two engines: a table runs as
// suites of two rows.
std::vector<MigrationStepRow> migrationRowPair(const std::vector<MigrationStepRow>& table, std::size_t pair) {
    const auto first = table.begin() + static_cast<std::ptrdiff_t>(2 * pair);
    return {first, table.end() - first > 2 ? first + 2 : table.end()};
}

std::string migrationStepRowName(const ::testing::TestParamInfo<MigrationStepRow>& info) {
    return info.param.name;
}

class MigrationAtEachStep : public MigrationTwoDevices,
                            public ::testing::WithParamInterface<MigrationStepRow> {
protected:
    const MigrationStepRow& row() const { return GetParam(); }

    std::string sessionId;

    // Starts both sides with the row's endpoint held and the other downloads gated; waits
    // until the side's request waits at the row's endpoint and, for a download, what it
    // fetches is on the server.
    bool heldBeforeTheExport() const { return std::string(row().endpoint) == "certificate-upload"; }
    void runUntilHeld() {
        migration->hold(row().endpoint, true);
        std::vector<std::string> gated;
        for (const char* download : {"dbkey-download", "attachment-download"}) {
            if (std::string(download) != row().endpoint) {
                gated.push_back(download);
            }
        }
        gateDownloads(gated);
        sessionId = startImport();
        // The old device needs the new device's certificate first.
        if (!heldBeforeTheExport()) {
            startExport(sessionId);
        }
        EXPECT_TRUE(eventuallyOpening([this] {
            return migration->waiting(row().endpoint) > 0 && uploadedFor(row().endpoint);
        })) << "nothing reached "
            << row().endpoint;
    }
    void release() { migration->hold(row().endpoint, false); }
    // Stops the device's program while its request waits, lets the endpoint go (the
    // request's connection is gone) and starts the program again.
    void restartWhileHeld(UserDevice& device) {
        device.stop();
        release();
        ASSERT_TRUE(device.restart());
    }
    template <class Update>
    static std::vector<int> notifiedStates(const std::vector<std::shared_ptr<Update>>& updates) {
        std::vector<int> states;
        for (const auto& update : updates) {
            states.push_back(update->getState());
        }
        return states;
    }
    // The old device's rooms on the new device.
    bool newDeviceHasOldRooms() const {
        for (const MadeRoom& room : rooms) {
            if (!newDevice.engine().getRoomFromRoomId(room.id)) {
                return false;
            }
        }
        return true;
    }
};

// ---- Cancel on the old device ----

using MigrationCancelExport = MigrationAtEachStep;

TEST_P(MigrationCancelExport, TheExportEndsCancelledAndTheOldDeviceIsInNormalUseWithNothingToResume) {
    ASSERT_NO_FATAL_FAILURE(fillOldDevice());
    runUntilHeld();
    const int before = migration->requestCount(row().endpoint);
    oldDevice.engine().cancelMigration();
    ASSERT_TRUE(log.waitForMention("Migration - Cancel!"));
    release();

    const auto cancelled = exportUpdates.waitFor(MigrationExportStateCancelled);
    ASSERT_NE(cancelled, nullptr);
    EXPECT_EQ(cancelled->getCode(), 0);
    const std::vector<int> expected =
        row().afterMainPart ? std::vector<int>{MigrationExportStateStarted, MigrationExportStateDone,
                                               MigrationExportStateCancelled}
                            : std::vector<int>{MigrationExportStateStarted, MigrationExportStateCancelled};
    EXPECT_EQ(exportUpdates.states(), expected);
    EXPECT_EQ(oldDevice.store().loadExportState(), row().step);
    EXPECT_EQ(oldDevice.engine().getMigrationSessionId(), "");
    EXPECT_FALSE(oldDevice.engine().isMigrationRunning());
    // The SIP core runs again and the device is in normal use, whether the main part was over
    // or not.
    EXPECT_TRUE(eventually([this] { return oldDevice.transport->callsOf("resumeLinphone").size() == 1; }));
    EXPECT_EQ(oldDevice.startupState(), StartupStateHandler::kNormal);
    // Nothing more went out for the export: the request in the way was the last.
    EXPECT_EQ(migration->requestCount(row().endpoint), before + 1);

    // Nothing is resumed at the next start.
    ASSERT_TRUE(oldDevice.restart());
    EXPECT_TRUE(oldDevice.events().of<MigrationExportResp>().empty());
    EXPECT_EQ(oldDevice.startupState(), StartupStateHandler::kNormal);
    EXPECT_FALSE(log.mentions("Resuming migration from startup"));
}

const std::vector<MigrationStepRow> kCancelExportRows = {
    MigrationStepRow{"FetchingTheCertificate", "certificate-download",
                     MigrationExportStateInternalUploadChatsdb, false},
    MigrationStepRow{"UploadingTheChatDatabase", "chatdb-upload",
                     MigrationExportStateInternalUploadEncDbKeyPack, false},
    MigrationStepRow{"UploadingTheKeyPackage", "dbkey-upload", MigrationExportStateInternalMarkAttachments,
                     false},
    MigrationStepRow{"UploadingAnAttachment", "attachment-upload",
                     MigrationExportStateInternalAttachmentUpload, true}};
INSTANTIATE_TEST_SUITE_P(First, MigrationCancelExport,
                         ::testing::ValuesIn(migrationRowPair(kCancelExportRows, 0)), migrationStepRowName);
INSTANTIATE_TEST_SUITE_P(Second, MigrationCancelExport,
                         ::testing::ValuesIn(migrationRowPair(kCancelExportRows, 1)), migrationStepRowName);

// ---- Cancel on the new device ----

using MigrationCancelImport = MigrationAtEachStep;

TEST_P(MigrationCancelImport, TheImportEndsCancelledAndTheNewDeviceGoesBackToTheChoiceOrKeepsWhatArrived) {
    ASSERT_NO_FATAL_FAILURE(fillOldDevice());
    runUntilHeld();
    newDevice.engine().cancelMigration();
    ASSERT_TRUE(log.waitForMention("Migration - Cancel!"));
    release();

    const auto cancelled = importUpdates.waitFor(MigrationImportStateCancelled);
    ASSERT_NE(cancelled, nullptr);
    EXPECT_EQ(cancelled->getCode(), 0);
    EXPECT_EQ(importUpdates.states().back(), MigrationImportStateCancelled);
    EXPECT_EQ(newDevice.store().loadImportState(), row().step);
    EXPECT_EQ(newDevice.engine().getMigrationSessionId(), "");
    EXPECT_FALSE(newDevice.engine().isMigrationRunning());
    EXPECT_FALSE(migration->sessionEnded()) << "a cancelled import does not end the session";
    if (row().afterMainPart) {
        // In normal use already: what was merged stays, the files not fetched stay to fetch.
        EXPECT_EQ(newDevice.startupState(), StartupStateHandler::kNormal);
        EXPECT_TRUE(newDeviceHasOldRooms());
        int waitingFiles = 0;
        for (const std::string& id : attachmentIds()) {
            waitingFiles += newDevice.migrationStatusOf(id) == 2 ? 1 : 0;
        }
        EXPECT_GT(waitingFiles, 0);
    } else {
        // Back to the choice, with the device's own database as it was.
        EXPECT_TRUE(eventually(
            [this] { return newDevice.startupState() == StartupStateHandler::kWaitingForMigrationChoice; }));
        EXPECT_FALSE(newDeviceHasOldRooms());
    }

    // Nothing is resumed at the next start.
    ASSERT_TRUE(newDevice.restart());
    EXPECT_TRUE(newDevice.events().of<MigrationImportResp>().empty());
    EXPECT_FALSE(log.mentions("Resuming migration from startup"));
}

const std::vector<MigrationStepRow> kCancelImportRows = {
    MigrationStepRow{"UploadingTheCertificate", "certificate-upload",
                     MigrationImportStateInternalFetchEncDbKey, false},
    MigrationStepRow{"FetchingTheKeyPackage", "dbkey-download", MigrationImportStateInternalFetchChatsDb,
                     false},
    MigrationStepRow{"FetchingTheChatDatabase", "chatdb-download", MigrationImportStateInternalMergeDb,
                     false},
    MigrationStepRow{"FetchingAnAttachment", "attachment-download",
                     MigrationImportStateInternalAttachmentDownload, true}};
INSTANTIATE_TEST_SUITE_P(First, MigrationCancelImport,
                         ::testing::ValuesIn(migrationRowPair(kCancelImportRows, 0)), migrationStepRowName);
INSTANTIATE_TEST_SUITE_P(Second, MigrationCancelImport,
                         ::testing::ValuesIn(migrationRowPair(kCancelImportRows, 1)), migrationStepRowName);

// A cancel while the import closes the session comes at its last step: the import ends as
// if there had been none.
using MigrationCancelAtTheEnd = MigrationTwoDevices;

TEST_F(MigrationCancelAtTheEnd, ACancelWhileTheSessionEndsChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(fillOldDevice());
    migration->hold("end-session", true);
    startBothSides();
    ASSERT_TRUE(eventuallyOpening([this] { return migration->waiting("end-session") > 0; }));
    newDevice.engine().cancelMigration();
    ASSERT_TRUE(log.waitForMention("Migration - Cancel!"));
    migration->hold("end-session", false);

    ASSERT_TRUE(eventuallyOpening([this] { return importDone(); }));
    EXPECT_TRUE(migration->sessionEnded());
    EXPECT_EQ(importUpdates.states(),
              (std::vector<int>{MigrationImportStateStarted, MigrationImportStateWaitingForExport,
                                MigrationImportStateDone}));
    ASSERT_NO_FATAL_FAILURE(expectOldContentOn(newDevice));
}

// ---- Restart of the old device ----

using MigrationResumeExport = MigrationAtEachStep;

TEST_P(MigrationResumeExport, TheRestartedExportRedoesItsStepWithoutStartingAgainAndTheMoveCompletes) {
    ASSERT_NO_FATAL_FAILURE(fillOldDevice());
    runUntilHeld();
    const int before = migration->requestCount(row().endpoint);
    ASSERT_NO_FATAL_FAILURE(restartWhileHeld(oldDevice));

    ASSERT_TRUE(eventuallyOpening([this] { return importDone() && exportDone(); }))
        << "import step " << newDevice.store().loadImportState() << ", export step "
        << oldDevice.store().loadExportState();
    EXPECT_TRUE(log.mentions("Resuming migration from startup"));
    // The step's request went out again; no second Started and no second pause.
    EXPECT_GE(migration->requestCount(row().endpoint), before + 2);
    EXPECT_TRUE(oldDevice.transport->callsOf("pauseLinphone").empty());
    const std::vector<int> resumed =
        row().afterMainPart ? std::vector<int>{} : std::vector<int>{MigrationExportStateDone};
    EXPECT_TRUE(eventually([&] {
        return notifiedStates(oldDevice.events().of<MigrationExportResp>()) == resumed;
    })) << ::testing::PrintToString(notifiedStates(oldDevice.events().of<MigrationExportResp>()));
    EXPECT_EQ(oldDevice.startupState(), StartupStateHandler::kNormal);
    EXPECT_EQ(oldDevice.engine().getMigrationSessionId(), "");
    ASSERT_NO_FATAL_FAILURE(expectOldContentOn(newDevice));
}

const std::vector<MigrationStepRow> kResumeExportRows = {
    MigrationStepRow{"FetchingTheCertificate", "certificate-download",
                     MigrationExportStateInternalFetchMigCert, false},
    MigrationStepRow{"UploadingTheChatDatabase", "chatdb-upload", MigrationExportStateInternalUploadChatsdb,
                     false},
    MigrationStepRow{"UploadingTheKeyPackage", "dbkey-upload", MigrationExportStateInternalUploadEncDbKeyPack,
                     false},
    MigrationStepRow{"UploadingAnAttachment", "attachment-upload",
                     MigrationExportStateInternalAttachmentUpload, true}};
INSTANTIATE_TEST_SUITE_P(First, MigrationResumeExport,
                         ::testing::ValuesIn(migrationRowPair(kResumeExportRows, 0)), migrationStepRowName);
INSTANTIATE_TEST_SUITE_P(Second, MigrationResumeExport,
                         ::testing::ValuesIn(migrationRowPair(kResumeExportRows, 1)), migrationStepRowName);

// ---- Restart of the new device ----

using MigrationResumeImport = MigrationAtEachStep;

TEST_P(MigrationResumeImport, TheRestartedImportResumesAtItsStepAsTheResumeDecisionSays) {
    ASSERT_NO_FATAL_FAILURE(fillOldDevice());
    runUntilHeld();
    ASSERT_NO_FATAL_FAILURE(restartWhileHeld(newDevice));
    if (heldBeforeTheExport()) {
        startExport(sessionId);
    }
    EXPECT_TRUE(log.waitForMention("Resuming migration from startup"));

    if (row().step == MigrationImportStateInternalFetchChatsDb) {
        // The key package lived only in the interrupted run: the merge has none, the import
        // fails and the device goes back to the choice.
        const auto states = [this] { return notifiedStates(newDevice.events().of<MigrationImportResp>()); };
        ASSERT_TRUE(eventuallyOpening([&] {
            return states() == std::vector<int>{MigrationImportStateError};
        })) << ::testing::PrintToString(states());
        EXPECT_EQ(newDevice.events().of<MigrationImportResp>().front()->getCode(), 1);
        EXPECT_TRUE(eventually(
            [this] { return newDevice.startupState() == StartupStateHandler::kWaitingForMigrationChoice; }));
        EXPECT_EQ(newDevice.engine().getMigrationSessionId(), "");
        EXPECT_FALSE(newDeviceHasOldRooms());
        return;
    }
    ASSERT_TRUE(eventuallyOpening([this] { return importDone() && exportDone(); }))
        << "import step " << newDevice.store().loadImportState();
    // Before the main part the resumed import reports the wait for the old device again.
    const std::vector<int> resumed =
        row().afterMainPart
            ? std::vector<int>{}
            : std::vector<int>{MigrationImportStateWaitingForExport, MigrationImportStateDone};
    EXPECT_EQ(notifiedStates(newDevice.events().of<MigrationImportResp>()), resumed);
    EXPECT_EQ(newDevice.startupState(), StartupStateHandler::kNormal);
    EXPECT_EQ(newDevice.engine().getMigrationSessionId(), "");
    EXPECT_TRUE(migration->sessionEnded());
    ASSERT_NO_FATAL_FAILURE(expectOldContentOn(newDevice));
}

const std::vector<MigrationStepRow> kResumeImportRows = {
    MigrationStepRow{"UploadingTheCertificate", "certificate-upload",
                     MigrationImportStateInternalUploadMigCert, false},
    MigrationStepRow{"FetchingTheKeyPackage", "dbkey-download", MigrationImportStateInternalFetchEncDbKey,
                     false},
    MigrationStepRow{"FetchingTheChatDatabase", "chatdb-download", MigrationImportStateInternalFetchChatsDb,
                     false},
    MigrationStepRow{"FetchingAnAttachment", "attachment-download",
                     MigrationImportStateInternalAttachmentDownload, true},
    MigrationStepRow{"EndingTheSession", "end-session", MigrationImportStateInternalEndSession, true}};
INSTANTIATE_TEST_SUITE_P(First, MigrationResumeImport,
                         ::testing::ValuesIn(migrationRowPair(kResumeImportRows, 0)), migrationStepRowName);
INSTANTIATE_TEST_SUITE_P(Second, MigrationResumeImport,
                         ::testing::ValuesIn(migrationRowPair(kResumeImportRows, 1)), migrationStepRowName);
INSTANTIATE_TEST_SUITE_P(Third, MigrationResumeImport,
                         ::testing::ValuesIn(migrationRowPair(kResumeImportRows, 2)), migrationStepRowName);

} // namespace
} // namespace vantorel::test
