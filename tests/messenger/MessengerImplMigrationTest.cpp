// The engine's migration and start-up state operations on an enrolled engine: the one
// migration handler, the requests it is handed, the choice after provisioning and the
// listener on the end of a migration.

#include "EngineRequests.h"
#include "NotingMigrationSide.h"
#include "communication-sdk/ConnectionEvents.h"
#include "communication-sdk/MigrationAttachmentProgress.h"
#include "communication-sdk/RequestNotHandledResp.h"
#include "handlers/migration/MigrationHandler.h"
#include "handlers/migration/MigrationType.h"
#include "handlers/state/ServiceLocator.h"
#include "handlers/state/SystemStateHandler.h"
#include "messenger/requests/MigrationRequests.h"

#include <gtest/gtest.h>

namespace vantorel::test {
namespace {


// Drives an enrolled engine through its public calls and checks the outcome in the journal, in the
// answers caught by callback and in the engine's log. The journal holds the changes of the ready
// state and whatever the noting sides write. SetUp fetches the state handler that the engine
// itself uses, so setting a state on it makes the engine react. Tests that call useNotingSides do
// so before their first migration request; the others leave the engine's own sides in place.
class EngineMigration : public EnrolledEngine {
protected:
    void SetUp() override {
        EnrolledEngine::SetUp();
        systemState = engine().getServiceLocator()->get<SystemStateHandler>();
        // std::to_string turns the bool into a number, so the entries read "ready 1" or "ready 0".
        systemState->registerCallback(SystemState::ReadyToStart, "test",
                                      [this](bool value) { journal.add("ready " + std::to_string(value)); });
    }

    // Adds the session id to each noted request. The quotes keep an empty id visible: an import
    // without one ends in "session ''".
    void useNotingSides() {
        useNotingMigrationSides(engine(), journal, [](const MigrationBaseReq& request) {
            return " session '" + request.getSessionId() + "'";
        });
    }

    std::shared_ptr<SystemStateHandler> systemState;
    Journal journal;
    AnswerCatcher answers;
};

TEST_F(EngineMigration, TheStartupStateIsReadWrittenAndTheMigrationChoiceSkippedOnlyWhileWaiting) {
    EXPECT_EQ(engine().getStartupState(), 1) << "migration is off for the stand-in's account";
    // In state 1 there is no choice to skip: the state stays and readiness isn't announced again.
    engine().skipMigration();
    EXPECT_EQ(engine().getStartupState(), 1);
    EXPECT_FALSE(journal.has("ready 1"));

    // State 4 waits for the migration choice; skipping it there moves on to 1 and announces "ready
    // 1".
    engine().setStartupState(4);
    engine().skipMigration();
    EXPECT_EQ(engine().getStartupState(), 1);
    EXPECT_TRUE(journal.has("ready 1"));

    engine().setStartupState(0);
    engine().initStartupState();
    EXPECT_EQ(engine().getStartupState(), 1) << "a provisioned device";
    // A pending choice survives initStartupState: 0 becomes 1, but 4 stays 4.
    engine().setStartupState(4);
    engine().initStartupState();
    EXPECT_EQ(engine().getStartupState(), 4);
}

TEST_F(EngineMigration, MigrationIsOfferedWhenTheFeatureIsOnAndTheServerNamesTheSessionStart) {
    ASSERT_TRUE(engine().isFeatureEnabled(FeatureEnableMigration));
    EXPECT_FALSE(engine().isMigrationAvailable()) << "the stand-in's account has no migration endpoints";
    // The inserted row alone turns the answer to true, so the endpoints are looked up again after
    // the first call.
    db->executeQuery("INSERT INTO server_endpoints (domain, functionality, method, url) VALUES "
                     "('example.org', 'migration-start-session', 'POST', 'https://127.0.0.1:1/start');",
                     {}, false);
    EXPECT_TRUE(engine().isMigrationAvailable());
    // The endpoint row is still there, so both conditions have to hold: feature on and endpoint
    // known.
    engine().setFeatureOverrides({{FeatureEnableMigration, false}});
    EXPECT_FALSE(engine().isMigrationAvailable());

    EXPECT_EQ(engine().getMigrationSessionId(), "");
    // Without a migration the status is still an object, with a total of 0, not null.
    const auto progress = engine().getMigrationStatus();
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->getTotal(), 0);
    EXPECT_FALSE(progress->isImport());
}

TEST_F(EngineMigration, AnIdleHandlerOfTheOtherSideGivesWayAndTheHeldOneListsTheDevices) {
    engine().cancelMigration();
    EXPECT_FALSE(log.mentions("MIGRATION_CANCEL")) << "nothing to cancel without a handler";

    useNotingSides();
    engine().startMigrationImport(answers.callback());
    // Waits until the import has reached its handler, so that the export request finds one of the
    // other side already held.
    ASSERT_TRUE(journal.waitFor("import 0 session ''"));
    engine().startMigrationExport("abc", answers.callback());
    ASSERT_TRUE(journal.waitFor("export 0 session 'abc'"));
    engine().getMigrationDevices(answers.callback());
    engine().cancelMigration();
    // The checks below read the journal and the log without waiting, so they rely on the requests
    // being handled in the order they were sent.
    EXPECT_TRUE(log.waitForMention("Migration - Cancel!"));
    const auto entries = journal.entries();
    // Counted, not just looked up, so a handler made a second time fails the test too.
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "made 0"), 1);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "made 1"), 1) << "the idle import handler gave way";
    EXPECT_TRUE(log.mentions("Get devices for user alice"));
}

TEST_F(EngineMigration, AfterTheDeviceListEitherSideStartsAndIsAnswered) {
    const auto devices = answers.waitFor<GetMigrationDevicesResp>(engine().getMigrationDevices(answers.callback()));
    ASSERT_NE(devices, nullptr);

    // The stand-in's account offers no migration: the export's answer is its Error update.
    const std::string exportId = engine().startMigrationExport("abc", answers.callback());
    const auto exported = answers.waitFor<MigrationExportResp>(exportId);
    ASSERT_NE(exported, nullptr) << "the export request went unanswered";
    EXPECT_EQ(exported->getState(), MigrationExportStateError);
    EXPECT_EQ(exported->getSessionId(), "abc");

    // The export has just ended in an error; that must not keep the other side from starting and
    // answering.
    const std::string importId = engine().startMigrationImport(answers.callback());
    const auto imported = answers.waitFor<MigrationImportResp>(importId);
    ASSERT_NE(imported, nullptr) << "the import request went unanswered";
    EXPECT_EQ(imported->getState(), MigrationImportStateError);
    // After SetUp the startup state is 1, not the 4 of the migration choice, and the import
    // answers that with code 2.
    EXPECT_EQ(imported->getCode(), 2) << "not at the migration choice";
}

TEST_F(EngineMigration, WithoutTheSidesARequestIsAnsweredAsNotHandled) {
    // With no factory the request still gets an answer under its own id, so a caller isn't left
    // waiting.
    engine().setMigrationHandlerFactory(nullptr);
    const std::string id = engine().startMigrationImport(answers.callback());
    EXPECT_TRUE(answers.waitFor<RequestNotHandledResp>(id));
    EXPECT_TRUE(log.mentions("No migration handler can be made"));
}

TEST_F(EngineMigration, TheEndOfAMigrationMovesTheStartupStateOn) {
    // The tap has to be in place before the states change, because the resume request read at the
    // end results from them.
    tapCore({CommonHeaderType::PAUSE_LINPHONE_CORE});
    useNotingSides();
    // The device list itself isn't checked; the request is there to have a handler made before
    // MigrationDone is set.
    engine().getMigrationDevices(answers.callback());
    ASSERT_TRUE(journal.waitFor("made 0"));

    engine().setStartupState(6);
    // The startup state is read straight after setState, so the listener has to run within that
    // call.
    systemState->setState(SystemState::MigrationDone, false);
    EXPECT_EQ(engine().getStartupState(), 4) << "a failed import goes back to the choice";
    // Emptied so that the "ready 1" checked below can only come from the successful end.
    journal.clear();
    engine().setStartupState(6);
    systemState->setState(SystemState::MigrationDone, true);
    EXPECT_EQ(engine().getStartupState(), 1);
    EXPECT_TRUE(journal.has("ready 1"));

    engine().setStartupState(5);
    // MigrationDone is already true here; setting it again must still reach the listener, as 5 has
    // to become 1.
    systemState->setState(SystemState::MigrationDone, true);
    EXPECT_EQ(engine().getStartupState(), 1);
    std::size_t seen = 0;
    // The engine sends this request by itself, so there is no id to wait for; the search starts at
    // the first tapped request.
    const auto resume = tap->waitForNext<SetLinphonePauseStateReq>(seen);
    ASSERT_TRUE(resume);
    EXPECT_FALSE(resume->getPause());
}

} // namespace
} // namespace vantorel::test
