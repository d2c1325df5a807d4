// The engine as a whole: construction and its failures, the first start of a new device,
// enrolment at the stand-in organisation server, restarts of an enrolled device with the
// database key kept locally or on the server, a wrong key, and stop.

#include "EngineFixture.h"
#include "LogLines.h"
#include "communication-sdk/DirectoryMessages.h"
#include "crypto/Base64.h"
#include "crypto/CryptKey.h"
#include "db/Database.h"
#include "db/SchemaUpgradeChain.h"
#include "handlers/state/StartupStateHandler.h"
#include "handlers/state/SystemStateHandler.h"
#include "misc/FileUtils.h"
#include "misc/log.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vantorel::test {
namespace {

// Drives one engine through construction, start, enrolment, restart and stop over temporary
// folders, and judges it by returned states, delivered events, log lines and the files left
// behind. The helpers build on each other: enrolAndStop leaves an enrolled device's files, and
// restart runs a new engine over them. An account is offered before the engine starts, and
// enrolment follows the start. Tests that look for lines of a second run clear the log first,
// because the first run's lines would otherwise count. Work that finishes on the engine's own
// threads is waited for, while what start guarantees on return is checked at once.
constexpr const char* kGuardText = "Calling interface while DB is not open.";

// Two kinds of number recur in these tests. The start-up state reads 3 on a device without a
// finished enrolment and 1 afterwards. The last value of enrol() is 10 when enrolment completes
// and 11 when the key upload fails.
class MessengerImplTest : public EngineFixture {
protected:
    // The value is read from the main database, so the tests ask for it only after that database
    // has opened.
    int startupState() { return StartupStateHandler::getStartupState(engine().getMainDatabase()); }
    bool state(SystemState flag) {
        return engine().getServiceLocator()->get<SystemStateHandler>()->getState(flag);
    }
    // Enrols the device and ends the run, leaving an enrolled device's files.
    void enrolAndStop(bool keyOnServer) {
        offerAccount(keyOnServer);
        startMessenger();
        // A failed ASSERT leaves only this helper, not the calling test, and skips the stop below.
        ASSERT_EQ(enrol().back(), 10);
        stopMessenger();
    }
    // A fresh run of the program over the same folders.
    TestMessenger& restart() {
        // The new transport starts its call counters afresh, so nothing recorded in the earlier
        // run is counted for this one.
        transport = std::make_shared<FakeTransport>();
        return startMessenger();
    }
    // Passes only when the call throws a runtime_error with the guard's text. A call that returns
    // normally is reported as a failure, and an exception of another type leaves the helper and
    // fails the test.
    void expectGuardFails() {
        try {
            engine().getParticipantFromUserId("alice@example.org");
            ADD_FAILURE() << "the guarded operation ran";
        } catch (const std::runtime_error& error) {
            // Searching backwards from position 0 can match only at the start: the result is 0
            // when the message begins with the text and npos otherwise. Whatever follows the
            // prefix is ignored.
            EXPECT_EQ(std::string(error.what()).rfind(kGuardText, 0), 0u) << error.what();
        }
    }
};

TEST_F(MessengerImplTest, MissingFoldersThrowTheirTextsAndLeaveNoLockOrListener) {
    struct Case {
        const char* name;
        bool storageExists;
        const char* text;
    };
    // Only one folder is broken in each round, so each text is tied to its own folder.
    for (const Case& c : {Case{"storage", false, "Storage directory path must exist and be accessible"},
                          Case{"temporary", true, "Temporary directory path must exist and be accessible"}}) {
        SCOPED_TRACE(c.name);
        // The conditional picks the member itself, not a copy, so the suffix lands in the setup.
        // With storageExists false the storage path is broken; with true the storage path stays
        // valid and the temporary one is broken.
        MessengerSetup broken = setup();
        (c.storageExists ? broken.tempDirectory : broken.storageDirectory) += "/missing";
        try {
            TestMessenger built(broken);
            ADD_FAILURE() << "built";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.text);
        }
        // The log no longer delivers to the messenger that was never built.
        enableLogListener();
        VLOG_INFO("after the failed construction");
        EXPECT_TRUE(log.has("after the failed construction"));
    }
    // The storage lock was given back: an engine on the same folder can be built.
    EXPECT_NO_THROW(makeMessenger());
}

TEST_F(MessengerImplTest, ASecondEngineOnTheSameStorageIsRefused) {
    makeMessenger();
    try {
        // The first engine is still alive here and setup() names the same storage folder, so the
        // constructor has to throw.
        TestMessenger other(setup());
        ADD_FAILURE() << "built";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Multiple instances running");
    }
}

TEST_F(MessengerImplTest, ConstructionWiresTheComponentsAndStartsNothingButTheOutput) {
    makeMessenger();
    const auto locator = engine().getServiceLocator();
    ASSERT_TRUE(locator);
    EXPECT_TRUE(locator->get<SdkThread>());
    EXPECT_TRUE(locator->get<SystemStateHandler>());
    EXPECT_EQ(engine().getTransport(), transport);
    // 10 seconds is the interval of an ordinary engine; an extension engine gets 0, which means no
    // periodic checks.
    EXPECT_EQ(engine().getPhonebookAndSettingsSeconds(), 10u);
    EXPECT_EQ(transport->startups, 0);
    EXPECT_FALSE(engine().isDatabaseOpen());
    EXPECT_EQ(engine().getDatabaseState(), 0);
    expectGuardFails();
}

TEST_F(MessengerImplTest, AnExtensionEngineHasNoPeriodicChecks) {
    MessengerSetup extension = setup();
    extension.coreType = CoreTypeExtension;
    makeMessenger(extension);
    EXPECT_EQ(engine().getPhonebookAndSettingsSeconds(), 0u);
}

TEST_F(MessengerImplTest, TheFirstStartCreatesTheMainDatabaseAndTellsTheApplication) {
    startMessenger();
    // No flag is waited for: the database is open when start returns.
    EXPECT_TRUE(engine().isDatabaseOpen());
    EXPECT_EQ(engine().getDatabaseState(), 1);
    EXPECT_TRUE(FileUtils::fileExists(storage.file("vantorel_main.sqlite")));
    EXPECT_TRUE(FileUtils::fileExists(storage.file("vantorel_login.sqlite")));
    EXPECT_EQ(startupState(), 3);
    EXPECT_TRUE(log.has("Login DB is not valid. Generate encrypted DB."));
    EXPECT_TRUE(waitForEvent<DbOpenEvent>());
    EXPECT_FALSE(state(SystemState::ReadyToStart));
    // An unknown user is no error once the database is open: the call passes the guard and
    // returns.
    EXPECT_NO_THROW(engine().getParticipantFromUserId("nobody@example.org"));
    // The transport is started independently of start's return, so the counter is waited for.
    EXPECT_TRUE(eventually([this] { return transport->startups == 1; }));

    log.clear();
    engine().start();
    EXPECT_TRUE(log.has("Messenger is already started."));
    // The first event was already waited for above, so a count of 1 shows that the second start
    // did not announce the database again.
    EXPECT_EQ(events().of<DbOpenEvent>().size(), 1u);
}

TEST_F(MessengerImplTest, StopEndsEverythingOnceAndLaterCallsFailCleanly) {
    startMessenger();
    // Waiting for the event first makes sure the stop meets an engine that has finished opening.
    ASSERT_TRUE(waitForEvent<DbOpenEvent>());
    engine().stop();
    EXPECT_EQ(transport->shutdowns, 1);
    EXPECT_FALSE(engine().isDatabaseOpen());
    expectGuardFails();
    EXPECT_EQ(engine().getEvent(), nullptr);
    // Taken after the first stop, so the comparison below covers just the second stop and the
    // direct notify call.
    const int notified = messenger->notifications;
    engine().stop();
    engine().notify();
    EXPECT_EQ(messenger->notifications, notified);
    EXPECT_EQ(transport->shutdowns, 1);
}

TEST_F(MessengerImplTest, EnrolmentMakesTheDeviceReadyAndConnects) {
    offerAccount();
    startMessenger();
    ASSERT_EQ(startupState(), 3);
    const std::vector<int> states = enrol();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), 10);
    // The flag and the transport's setup call may come after the final enrolment state, so both
    // are waited for.
    EXPECT_TRUE(eventually([this] { return state(SystemState::ReadyToStart); }));
    EXPECT_EQ(startupState(), 1);
    EXPECT_TRUE(log.has("This client does not support Migration, so we skip any migration automatically"));
    EXPECT_TRUE(eventually([this] { return !transport->callsOf("setup").empty(); }));
    EXPECT_TRUE(engine().isProvisioned(true, true));
}

TEST_F(MessengerImplTest, AnEnrolledDeviceWithALocalKeyOpensItsDatabaseBeforeStartReturns) {
    enrolAndStop(false);
    log.clear();
    restart();
    // Checked without waiting: with the key kept locally, the opening is part of start itself.
    EXPECT_TRUE(engine().isDatabaseOpen());
    EXPECT_TRUE(log.has("Database was opened"));
    EXPECT_EQ(startupState(), 1);
    EXPECT_TRUE(state(SystemState::ReadyToStart));
    EXPECT_TRUE(waitForEvent<DbOpenEvent>());
}

TEST_F(MessengerImplTest, AnEnrolledDeviceWithTheKeyOnTheServerOpensOnceTheShareArrives) {
    enrolAndStop(true);
    // Maintenance has to begin before the restart. Otherwise the share could arrive at once and
    // the database might already be open at the check below.
    keyService->setMaintenance(true);
    restart();
    EXPECT_FALSE(engine().isDatabaseOpen());
    // An early directory query is answered, and answered empty.
    auto query = std::make_shared<GetFavoritesReq>(PhonebookSortOrder{});
    engine().getServiceLocator()->get<SdkThread>()->sendRequest(query);
    ASSERT_TRUE(waitForEvent<GetFavoritesResp>());
    EXPECT_TRUE(events().of<GetFavoritesResp>().front()->getParticipants().empty());
    expectGuardFails();

    // Once the service answers again, the engine fetches the share by itself; no further call from
    // the application is needed.
    keyService->setMaintenance(false);
    EXPECT_TRUE(eventually([this] { return engine().isDatabaseOpen(); }));
    EXPECT_TRUE(waitForEvent<DbOpenEvent>());
    // The line follows the event on the engine's thread: it is waited for, not just looked up.
    EXPECT_TRUE(log.waitFor("We opened database with server key, now make sure local key is deleted"));
}

TEST_F(MessengerImplTest, AKeyThatOpensNothingEitherWayIsOneFatalError) {
    enrolAndStop(true);
    // Replaces the stored share with a freshly generated one in the same base64 form, so the
    // download succeeds but the resulting key does not fit the database.
    keyService->setShare(std::string(base64Encode(generateSymmetricKey(80)).c_str()));
    restart();
    ASSERT_TRUE(waitForEvent<FatalError>());
    // The engine tries the other key location before it gives up, and the fatal error comes only
    // after that attempt.
    EXPECT_TRUE(log.has("Opening database failed. Try to fetch key from toggled setting"));
    EXPECT_EQ(events().of<FatalError>().front()->getCode(), 0);
    EXPECT_FALSE(engine().isDatabaseOpen());
    stopMessenger();
}

TEST_F(MessengerImplTest, ARestartDuringAnUnfinishedEnrolmentResumesItWithTheSameDatabase) {
    offerAccount();
    // The rejected upload ends enrolment with state 11, after the device has already made its
    // database key.
    keyService->failUploadsWith(500);
    startMessenger();
    ASSERT_EQ(enrol().back(), 11);
    stopMessenger();

    keyService->failUploadsWith(0);
    // The first start logged that it generated the login database, so without this the
    // EXPECT_FALSE below would find that old line.
    log.clear();
    restart();
    EXPECT_TRUE(log.has("Resuming an unfinished enrolment with its database key"));
    EXPECT_FALSE(log.has("Login DB is not valid. Generate encrypted DB."));
    EXPECT_TRUE(engine().isDatabaseOpen());
    EXPECT_EQ(enrol().back(), 10);
    EXPECT_TRUE(engine().isProvisioned(true, true));
}

// A run that ends inside the import of the account (its credentials in the login database,
// nothing uploaded yet) leaves the device with an account the first start's shares were
// made without: the next run opens the first start's database with them, not a new one.
TEST_F(MessengerImplTest, ARestartAfterACutOffImportOpensTheFirstStartsDatabase) {
    startMessenger();
    ASSERT_EQ(startupState(), 3);
    stopMessenger();
    {
        // The inner scope closes this connection before the engine opens the same file again.
        Database login(storage.file("vantorel_login.sqlite"), schemaCreationScript, SecureBytes(), false);
        // Only the credentials row is added; the start-up state in the main database stays at 3,
        // as after an import that was cut off.
        login.executeQuery("INSERT INTO credentials (domain, userid, password, devicekey) VALUES "
                           "('example.org', 'alice@example.org', 'secret', 'device-1');");
    }

    log.clear();
    restart();
    EXPECT_TRUE(log.has("Resuming an unfinished enrolment with its database key"));
    // This tells the old database from a new one, since the start-up state would read 3 in either
    // case.
    EXPECT_FALSE(log.has("Login DB is not valid. Generate encrypted DB."));
    EXPECT_TRUE(engine().isDatabaseOpen()) << "the first start's database opens with the restored key";
    EXPECT_EQ(startupState(), 3);
}

TEST_F(MessengerImplTest, AServerInMaintenanceIsNotedUntilThePhonebookCheckSucceeds) {
    offerAccount();
    startMessenger();
    ASSERT_EQ(enrol().back(), 10);
    test::Journal maintenance;
    // Registered before the answers are scripted, so the change to maintenance cannot be missed.
    engine().getServiceLocator()->get<SystemStateHandler>()->registerCallback(
        SystemState::MaintenanceMode, "test", [&](bool on) { maintenance.add(on ? "on" : "off"); });
    using orgserver::Answer;
    // The first check gets 503 and switches maintenance on; the next gets 200 and switches it off
    // again.
    primary.scripted().script(orgserver::DataEndpoints::path(orgserver::DataEndpoints::Item::PhonebookTimestamp),
                              std::vector<Answer>{Answer(503, ""), Answer(200, "1")});
    // One second instead of the default 10 keeps the wait for the two checks short.
    engine().setPhonebookAndSettingsSeconds(1);
    ASSERT_TRUE(maintenance.waitFor("on"));
    ASSERT_TRUE(eventually([&] {
        const auto entries = maintenance.entries();
        // Only the latest entry matters, so repeated notifications before it do no harm.
        return !entries.empty() && entries.back() == "off";
    }));
    EXPECT_TRUE(events().of<SecurityIssue>().empty());
}

TEST_F(MessengerImplTest, BackgroundAndForegroundComeInPairs) {
    startMessenger();
    // A started engine counts as being in the foreground, so this first call has nothing to undo.
    engine().enterForegroundMode();
    EXPECT_TRUE(log.has("We are already in foreground - ignore request"));
    engine().enterBackgroundMode();
    engine().enterBackgroundMode();
    // The second call in a row is ignored before it logs, which leaves a single line.
    EXPECT_EQ(log.count("MessengerImpl::enterBackgroundMode"), 1u);
    EXPECT_TRUE(state(SystemState::BackgroundMode));
    engine().enterForegroundMode();
    EXPECT_FALSE(state(SystemState::BackgroundMode));
}

TEST_F(MessengerImplTest, SelfDestructWipesTheDatabasesAndTheKeys) {
    offerAccount(false);
    startMessenger();
    ASSERT_EQ(enrol().back(), 10);
    const auto keyStore = folders.keyStore();
    // Shows that a key exists before the wipe; without this the empty result at the end would
    // prove nothing.
    ASSERT_FALSE(keyStore->fetchTlsPrivateKey().empty());
    engine().requestSelfDestruct();
    // The files and the key are looked at only after the engine has stopped and let go of them.
    stopMessenger();
    EXPECT_FALSE(FileUtils::fileExists(storage.file("vantorel_main.sqlite")));
    EXPECT_FALSE(FileUtils::fileExists(storage.file("vantorel_login.sqlite")));
    EXPECT_TRUE(keyStore->fetchTlsPrivateKey().empty());
}

// The counterpart to the wipe: the same steps without the request must leave both databases and
// the TLS key in place.
TEST_F(MessengerImplTest, AStopWithoutSelfDestructKeepsTheAccount) {
    offerAccount(false);
    startMessenger();
    ASSERT_EQ(enrol().back(), 10);
    stopMessenger();
    EXPECT_TRUE(FileUtils::fileExists(storage.file("vantorel_main.sqlite")));
    EXPECT_TRUE(FileUtils::fileExists(storage.file("vantorel_login.sqlite")));
    EXPECT_FALSE(folders.keyStore()->fetchTlsPrivateKey().empty());
}

} // namespace
} // namespace vantorel::test
