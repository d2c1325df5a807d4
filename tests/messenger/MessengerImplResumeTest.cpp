// An engine stopped while a migration ran and started again over the same folders: the
// start-up state and the migration's stored steps decide which side the new run resumes, and
// whether the SIP core is set up at once or only when the migration ends.

#include "EngineFixture.h"
#include "NotingMigrationSide.h"
#include "handlers/migration/MigrationHandler.h"
#include "handlers/migration/MigrationStateHandler.h"
#include "handlers/migration/MigrationType.h"
#include "handlers/state/ServiceLocator.h"
#include "handlers/state/SystemStateHandler.h"
#include "messenger/requests/MigrationRequests.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vantorel::test {
namespace {


// What the stopped run left in the main database.
struct Interrupted {
    const char* name;
    std::int32_t startupState;
    std::string sessionId;
    std::int32_t importStep;
    std::int32_t exportStep;
    // The side made and the request it is handed; nothing when no migration is resumed.
    std::optional<std::string> made;
    std::optional<std::string> request;
    // Whether the SIP core is set up at once.
    bool ready;
};

std::ostream& operator<<(std::ostream& out, const Interrupted& row) { return out << row.name; }

class MessengerImplResumeTest : public EngineFixture, public testing::WithParamInterface<Interrupted> {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The key stays on the device: the next start opens the database before it returns.
        offerAccount(false);
        startMessenger();
        ASSERT_EQ(enrol().back(), 10);
    }

    // Leaves the row's traces, stops, and starts a new engine over the same folders with
    // noting sides.
    void interruptAndRestart(const Interrupted& row) {
        MigrationStateHandler store(engine().getMainDatabase(), engine().getServiceLocator());
        store.storeImportState(row.importStep);
        store.storeExportState(row.exportStep);
        store.storeSessionId(row.sessionId);
        engine().setStartupState(row.startupState);
        stopMessenger();

        transport = std::make_shared<FakeTransport>();
        makeMessenger();
        useNotingMigrationSides(engine(), journal, [](const MigrationBaseReq& request) {
            return std::string(request.getCallback() ? " with callback" : "");
        });
        engine().getServiceLocator()->get<SystemStateHandler>()->registerCallback(
            SystemState::ReadyToStart, "test", [this](bool value) { journal.add("ready " + std::to_string(value)); });
        startMessenger();
    }

    Journal journal;
};

TEST_P(MessengerImplResumeTest, TheNextStartResumesTheSideTheStoredStateNames) {
    const Interrupted& row = GetParam();
    interruptAndRestart(row);
    // The database opened within start, and with it the start-up decision was taken.
    ASSERT_TRUE(engine().isDatabaseOpen());
    EXPECT_EQ(journal.has("ready 1"), row.ready);
    if (row.made) {
        EXPECT_TRUE(journal.has(*row.made)) << testing::PrintToString(journal.entries());
        ASSERT_TRUE(journal.waitFor(*row.request)) << testing::PrintToString(journal.entries());
    }
    // Only the resumed side is made, and it is handed the resume form once.
    std::size_t made = 0;
    std::size_t requests = 0;
    for (const std::string& entry : journal.entries()) {
        made += entry.starts_with("made ") ? 1 : 0;
        requests += entry.starts_with("import ") || entry.starts_with("export ") ? 1 : 0;
    }
    EXPECT_EQ(made, row.made ? 1u : 0u);
    EXPECT_EQ(requests, row.request ? 1u : 0u) << testing::PrintToString(journal.entries());
    EXPECT_EQ(engine().getStartupState(), row.startupState) << "only the migration's end moves the state on";
}

// Steps: import 4 merges the database, 6 downloads attachments, 7 ends the session; export 6
// uploads attachments. The resume form's step is 10 for an import, 9 for an export.
INSTANTIATE_TEST_SUITE_P(
    StoppedDuringAMigration, MessengerImplResumeTest,
    testing::Values(
        Interrupted{"ExportRunning", 5, "session-1", 0, 3, "made 1", "export 9 resume", false},
        Interrupted{"ImportRunning", 6, "session-1", 4, 0, "made 0", "import 10 resume", false},
        Interrupted{"ImportRunningWithoutSession", 6, "", 2, 0, "made 0", "import 10 resume", false},
        Interrupted{"NormalWithAttachmentsToDownload", 1, "session-1", 6, 0, "made 0", "import 10 resume", true},
        Interrupted{"NormalWhileTheSessionEnds", 1, "session-1", 7, 0, "made 0", "import 10 resume", true},
        Interrupted{"NormalWithAttachmentsToUpload", 1, "session-1", 0, 6, "made 1", "export 9 resume", true},
        Interrupted{"NormalAfterTheMergeWithASession", 1, "session-1", 4, 0, "made 1", "export 9 resume", true},
        Interrupted{"NormalWithoutSession", 1, "", 6, 6, std::nullopt, std::nullopt, true}),
    [](const testing::TestParamInfo<Interrupted>& info) { return std::string(info.param.name); });

} // namespace
} // namespace vantorel::test
