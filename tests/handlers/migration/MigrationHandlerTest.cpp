// The base of both migration sides, driven through a small side of its own on a real SDK
// thread and output thread, against the stand-in's migration endpoints: the gate of every
// step, the step transition, retries, cancel, stop and the device list.

#include "handlers/migration/MigrationHandler.h"

#include "EndpointTable.h"
#include "LogLines.h"
#include "MigrationEndpoints.h"
#include "MockEngine.h"
#include "QueueTicker.h"
#include "StandInTest.h"
#include "TempDir.h"
#include "TestDatabases.h"
#include "ThreadTestDoubles.h"
#include "communication-sdk/ConnectionEvents.h"
#include "communication-sdk/MigrationDevice.h"
#include "crypto/KeysAndCertificatesHandler.h"
#include "handlers/migration/MigrationStateHandler.h"
#include "handlers/state/ServiceLocator.h"
#include "handlers/state/StartupStateHandler.h"
#include "handlers/state/SystemStateHandler.h"
#include "http/HttpClient.h"
#include "http/WebRequestProvider.h"
#include "messenger/requests/MigrationRequests.h"
#include "misc/enumNames.h"
#include "objects/MigrationDeviceEntry.h"
#include "threads/OutputThread.h"
#include "threads/SdkThread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <future>
#include <thread>

namespace vantorel {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// An export-like side: Idle starts a session at the stand-in, FetchMigCert waits for one
// retry, UploadChatsdb ends in AllDone. Every step it runs goes to the journal with the
// step persisted at that moment and the thread it ran on.
class ProbeSide : public MigrationHandler {
public:
    ProbeSide(std::shared_ptr<MessengerImpl> engine, std::shared_ptr<Database> database,
              std::shared_ptr<ServiceLocator> locator, test::Journal& journal)
        : MigrationHandler(std::move(engine), std::move(database), std::move(locator)), journal_(journal) {}

    // Lets the base tell the last step from the rest. A cancel that is pending when this returns
    // true stays pending, as the final-step cancel test shows.
    bool isAllDone(const std::shared_ptr<MigrationBaseReq>& request) override {
        return typed(request)->getState() == MigrationExportStateInternalAllDone;
    }
    void onCancelled(const std::shared_ptr<MigrationBaseReq>& request) override {
        journal_.add("cancelled " + request->getSessionId());
    }
    // Gives a resume request the step it was left at. The stored number is cast straight to the
    // enum, so the numeric values of the steps are part of what is persisted: 2 comes back as
    // UploadChatsdb, 7 as AllDone.
    void restoreState(const std::shared_ptr<MigrationBaseReq>& request) override {
        typed(request)->setState(static_cast<MigrationExportStateInternal>(stateStore()->loadExportState()));
    }
    // Sends the waiting request through goToState() again with the step it already has. The step
    // is therefore stored and queued like any other, which is why FetchMigCert appears twice in
    // the journal of a full run.
    void retryStep() override {
        const auto request = retryRequest();
        goToState(typed(request)->getState(), request);
    }
    void onError(const std::shared_ptr<MigrationBaseReq>& request, std::int32_t code,
                 const std::string& text) override {
        // The order matters to the tests: the text is journaled before the Error step is queued,
        // so it stands right before the Error entry, and the code is set before anyone waiting for
        // that entry reads getErrorCode().
        journal_.add("error " + std::to_string(code) + " " + text);
        setErrorCode(code);
        goToState(MigrationExportStateInternalError, request);
    }
    void handleMigrationReq(const std::shared_ptr<MigrationBaseReq>& request) override {
        const auto step = typed(request)->getState();
        // Error is let through without asking start(). It must stay reachable when migration is
        // disabled, a case in which start() would not let a step run. For the other steps a false
        // result means that this step must not run.
        if (step != MigrationExportStateInternalError && !start(request)) {
            return;
        }
        const auto store = stateStore();
        // The state is read from the request again instead of using the local copy, because a
        // resume request gets its real step only through restoreState(). The -1 stands for a state
        // store that is no longer there, so it cannot be confused with a stored step.
        journal_.add(std::string(migrationExportStateInternalToString(typed(request)->getState())) + " stored " +
                     std::to_string(store ? store->loadExportState() : -1) + " on " + getThreadName());
        switch (typed(request)->getState()) {
        case MigrationExportStateInternalIdle:
            // Each new session waits for one retry again. Without this reset, the second export of
            // a test would run straight through FetchMigCert and never journal "retry scheduled".
            retried_ = false;
            setRunning();
            startSession(request);
            break;
        case MigrationExportStateInternalFetchMigCert:
            // exchange() returns the old value and sets the flag in one go. The first visit gets
            // false, schedules the retry and returns without a transition, so the request rests
            // until a tick picks it up; the second visit gets true and moves on to UploadChatsdb.
            if (!retried_.exchange(true)) {
                scheduleRetry(request);
                journal_.add("retry scheduled");
                return;
            }
            goToState(MigrationExportStateInternalUploadChatsdb, request);
            break;
        case MigrationExportStateInternalUploadChatsdb:
            goToState(MigrationExportStateInternalAllDone, request);
            break;
        default:
            break;
        }
    }
    using MigrationHandler::setRetryClock;

private:
    // Yields null for a request of another type, and the callers use the result unchecked, so only
    // MigrationExportReq objects may be given to this side.
    static std::shared_ptr<MigrationExportReq> typed(const std::shared_ptr<MigrationBaseReq>& request) {
        return std::dynamic_pointer_cast<MigrationExportReq>(request);
    }

    void startSession(const std::shared_ptr<MigrationBaseReq>& request) {
        // The callbacks hold this pointer, which keeps the side alive until the answer has
        // arrived. shared_from_this() needs an owning shared_ptr, so a ProbeSide has to be created
        // with make_shared, as SetUp() does.
        auto self = std::static_pointer_cast<ProbeSide>(shared_from_this());
        sendJsonRequest(
            request, "migration-start-session", {{"user_id", getUserId()}},
            [self, request](std::shared_ptr<HttpResponse> response) {
                // Error codes raised here are 3 for an answer with another status and 1 for no
                // answer at all. Codes 4 and 5, which the failure test also expects, are not
                // raised by this class but reach it through onError().
                if (response->getStatus() != 200) {
                    self->onError(request, 3, "status " + std::to_string(response->getStatus()));
                    return;
                }
                const std::string session = json::parse(response->getBodyAsString()).at("session_id");
                // The id goes into the request and the store before the transition, so that
                // FetchMigCert, which may run as soon as it is queued, and a cancel during that
                // step both find it.
                request->setSessionId(session);
                self->storeSessionId(session);
                self->goToState(MigrationExportStateInternalFetchMigCert, request);
            },
            [self, request](HttpError error) { self->onError(request, 1, "failure " + std::to_string(error)); });
    }

    test::Journal& journal_;
    std::atomic<bool> retried_{false};
};

// The engine's dispatch of the migration requests, as the SDK thread hands them over.
class DispatchingEngine : public test::TestEngine {
public:
    using TestEngine::TestEngine;
    // Plays the part of the engine between the SDK thread and the side. Step requests are
    // recognised by their common base class, a cancel by its type value. Without a side, requests
    // are dropped.
    void handleEngineRequest(const RequestPtr& request) override {
        const auto handler = side;
        if (!handler) {
            return;
        }
        if (const auto migration = std::dynamic_pointer_cast<MigrationBaseReq>(request)) {
            handler->runStep(migration);
        } else if (request->getType() == CommonHeaderType::MIGRATION_CANCEL) {
            // This only registers the wish to cancel. The migration ends later, either at the next
            // tick while a retry is waiting or when start() is called for the next step that is
            // not the final one.
            handler->cancel();
        } else if (const auto devices = std::dynamic_pointer_cast<GetMigrationDevicesReq>(request)) {
            handler->handleGetMigrationDevicesReq(devices);
        }
    }
    // Set before the SDK thread starts.
    std::shared_ptr<MigrationHandler> side;
};

class MigrationHandlerTest : public test::StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        migration = orgserver::MigrationEndpoints::install(primary, "alice");
        for (const auto& row : orgserver::MigrationEndpoints::endpointRows(primary, leftOut)) {
            endpoints.add(row.functionality, row.method, row.url);
        }
        keys->setCredentials("alice@example.org", "secret", "device-1");
        locator->add(keys);
        locator->add(std::make_shared<WebRequestProvider>(endpoints.loader(), keys));
        locator->add(client);
        locator->add(systemState);
        locator->add(output);
        sdk->setServiceLocator(locator);
        sdk->setMessengerImpl(dispatcher);
        locator->add(sdk);
        // The flag is read on every query rather than once, so a test can switch migration off and
        // on while the threads are running.
        ON_CALL(*engine, isFeatureEnabled(FeatureEnableMigration)).WillByDefault([this](Feature) {
            return migrationEnabled.load();
        });
        side = std::make_shared<ProbeSide>(engine, database, locator, journal);
        dispatcher->side = side;
        sdk->setMigrationHandler(side);
        sdk->start();
    }

    // The SDK thread stops first, so no step or tick is running while the client, the output
    // thread and the side go down. Some tests have already stopped the SDK thread or the side
    // themselves, so both stop() calls must bear being repeated.
    void TearDown() override {
        sdk->stop();
        client->stop();
        output->stop();
        side->stop();
        StandInTest::TearDown();
    }

    // Returns the very object that travels through the steps, so a test can read the session id
    // from it later. Naming the Idle step makes this a fresh start; a request built without a step
    // is a resume.
    std::shared_ptr<MigrationExportReq> startExport() {
        auto request = std::make_shared<MigrationExportReq>(MigrationExportStateInternalIdle);
        sdk->sendRequest(request);
        return request;
    }

    std::vector<std::string> leftOut;
    std::shared_ptr<orgserver::MigrationEndpoints> migration;
    test::TempDir dir;
    std::shared_ptr<Database> database = test::openMainDatabase(dir.file("main.db"));
    test::EndpointTable endpoints;
    std::shared_ptr<KeysAndCertificatesHandler> keys = std::make_shared<KeysAndCertificatesHandler>(nullptr);
    std::shared_ptr<HttpClient> client = std::make_shared<HttpClient>(test::clientTls());
    test::QueueTicker ticker{*client};
    std::shared_ptr<SystemStateHandler> systemState = std::make_shared<SystemStateHandler>();
    // Declared ahead of the dispatcher and the side, which use it by reference. Members are
    // destroyed in reverse order, so the journal outlives them.
    test::Journal journal;
    std::shared_ptr<DispatchingEngine> dispatcher = std::make_shared<DispatchingEngine>(journal);
    // Receives a raw pointer, so the dispatcher has to be declared earlier and live longer. The
    // "-m" given to the SDK thread below is the ending that the journal shows in "Sdk-m".
    std::shared_ptr<OutputThread> output = std::make_shared<OutputThread>(dispatcher.get(), "-m");
    std::shared_ptr<SdkThread> sdk = std::make_shared<SdkThread>(output, "-m");
    std::shared_ptr<ServiceLocator> locator = std::make_shared<ServiceLocator>();
    // Separate from the dispatcher: the side asks this mock about features, while the dispatcher
    // receives the requests from the SDK thread.
    std::shared_ptr<testing::NiceMock<test::MockEngine>> engine =
        std::make_shared<testing::NiceMock<test::MockEngine>>();
    std::atomic<bool> migrationEnabled{true};
    std::shared_ptr<ProbeSide> side;
    // A second view of the same database, through which the tests read and prepare the persisted
    // step and session without going through the side.
    MigrationStateHandler store{database, nullptr};
};

// The number after "stored" is what the database held when the step ran. It equals the step's own
// value throughout, 0, 1, 1, 2 and 7, which shows that goToState() writes before it queues.
TEST_F(MigrationHandlerTest, EveryStepRunsOnTheSdkThreadAfterItWasPersisted) {
    EXPECT_EQ(side->getUserId(), "alice");
    EXPECT_TRUE(side->isIdle());
    const auto request = startExport();
    // FetchMigCert waits for its retry: more than ten seconds, so a cancel-free tick waits too.
    ASSERT_TRUE(journal.waitFor("retry scheduled"));
    EXPECT_TRUE(side->isRunning());
    EXPECT_FALSE(sdk->isBusy() && side->isIdle());
    EXPECT_EQ(request->getSessionId(), migration->sessionId());
    EXPECT_EQ(store.loadSessionId(), migration->sessionId());
    EXPECT_FALSE(request->isResume());

    // Let the retry come due at once.
    side->setRetryClock([] { return std::chrono::steady_clock::now() + 11s; });
    ASSERT_TRUE(journal.waitFor("MigrationExportStateInternalAllDone stored 7 on Sdk-m"));
    const std::vector<std::string> steps = {"MigrationExportStateInternalIdle stored 0 on Sdk-m",
                                            "MigrationExportStateInternalFetchMigCert stored 1 on Sdk-m",
                                            "retry scheduled",
                                            "MigrationExportStateInternalFetchMigCert stored 1 on Sdk-m",
                                            "MigrationExportStateInternalUploadChatsdb stored 2 on Sdk-m",
                                            "MigrationExportStateInternalAllDone stored 7 on Sdk-m"};
    EXPECT_EQ(journal.entries(), steps);
    EXPECT_TRUE(log.has("Migration: Import-retry file download"));
    // The running flag clears at the final step, so the engine's periodic work comes back.
    EXPECT_TRUE(test::eventually([&] { return side->isIdle(); }));
    EXPECT_EQ(side->getErrorCode(), 0);
    const auto sent = primary.requests().all();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().body, R"({"user_id":"alice"})");
}

TEST_F(MigrationHandlerTest, ARetryFiresOnTheFirstTickAfterTenSecondsNotAtTen) {
    // Shared with the clock function, which stays in the side after the test body has ended.
    auto now = std::make_shared<std::atomic<std::chrono::steady_clock::time_point>>(std::chrono::steady_clock::now());
    // With the SDK thread stopped, nothing but the test calls checkImportRetry(), so each tick
    // happens exactly at the chosen time.
    sdk->stop();
    side->setRetryClock([now] { return now->load(); });
    const auto request = std::make_shared<MigrationExportReq>(MigrationExportStateInternalFetchMigCert);
    side->scheduleRetry(request);
    const auto scheduled = now->load();
    // The wait must be strictly longer than ten seconds: 10000 ms is still too early and 10001 ms
    // fires.
    for (const auto waited : {0ms, 9999ms, 10000ms}) {
        *now = scheduled + waited;
        side->checkImportRetry();
        EXPECT_FALSE(log.has("Migration: Import-retry file download")) << waited.count();
    }
    *now = scheduled + 10001ms;
    side->checkImportRetry();
    EXPECT_TRUE(log.has("Migration: Import-retry file download"));
    // The clock stays at 10001 ms, so the retry would fire a second time here if the first one had
    // not used up the schedule.
    log.clear();
    side->checkImportRetry();
    EXPECT_FALSE(log.has("Migration: Import-retry file download")) << "one retry per schedule";
}

TEST_F(MigrationHandlerTest, FailuresEndInTheErrorStepWithTheirCode) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string error;
        bool idleRuns;
    };
    // The order of the cases counts. The third switches migration off and the fourth switches it
    // on again; the fourth also deletes an endpoint row that is not put back, so it has to stay
    // last.
    const Case cases[] = {
        {"a status other than 200", [&] { migration->interrupt("start-session", {orgserver::Answer(500)}); },
         "error 3 status 500", true},
        {"no answer", [&] { migration->interrupt("start-session", {orgserver::Answer::resetting()}); },
         "error 1 failure", true},
        {"migration disabled", [&] { migrationEnabled = false; }, "error 5 Migration is disabled on the server",
         false},
        {"no endpoint",
         [&] {
             migrationEnabled = true;
             endpoints.database()->executeQuery("DELETE FROM server_endpoints WHERE functionality = ?;",
                                                {DatabaseValue("migration-start-session")});
         },
         "error 4 Post request for migration-start-session fails!", true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        journal.clear();
        test.arrange();
        startExport();
        ASSERT_TRUE(journal.waitFor("MigrationExportStateInternalError stored 8 on Sdk-m"));
        const auto entries = journal.entries();
        ASSERT_GE(entries.size(), 2U);
        // rfind() with position 0 tests for a prefix. That leaves the number after "error 1
        // failure" open, as it depends on how the connection broke.
        EXPECT_EQ(entries[entries.size() - 2].rfind(test.error, 0), 0U) << entries[entries.size() - 2];
        // The start form's Idle is not persisted: the step stored is the previous case's Error.
        EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                                [](const std::string& entry) {
                                    return entry.rfind("MigrationExportStateInternalIdle stored", 0) == 0;
                                }) == 1,
                  test.idleRuns);
        // "error " has six characters, so for "error 3 status 500" the rest is "3 status 500",
        // from which stoi() reads 3 and stops at the space.
        EXPECT_EQ(side->getErrorCode(), std::stoi(test.error.substr(6)));
        EXPECT_TRUE(test::eventually([&] { return side->isIdle(); })) << "the running flag clears at Error";
    }
}

TEST_F(MigrationHandlerTest, ACancelWaitingForARetryIsSeenAtTheNextTickAndEndsTheMigration) {
    systemState->registerCallback(SystemState::MigrationDone, "test",
                                  [this](bool value) { journal.add("migration done " + std::to_string(value)); });
    // Only a migration that the start-up states still wait for is told that it ended.
    for (const int startupState : {5, 1}) {
        // With start-up state 5 the callback must report "migration done 0", the 0 being false;
        // with state 1 it must stay silent.
        SCOPED_TRACE(startupState);
        StartupStateHandler::setStartupState(database, startupState);
        journal.clear();
        const auto request = startExport();
        // From here on no step is queued, so only a tick can notice the cancel.
        ASSERT_TRUE(journal.waitFor("retry scheduled"));
        const std::string session = request->getSessionId();
        sdk->sendRequest(std::make_shared<MigrationCancelReq>());
        ASSERT_TRUE(journal.waitFor("cancelled " + session));
        EXPECT_TRUE(log.has("Migration - Cancel!"));
        // These checks do not poll, so they rely on the base clearing the running flag and the
        // session and reporting the end before it calls onCancelled(), whose journal entry the
        // test waited for.
        EXPECT_TRUE(side->isIdle());
        EXPECT_EQ(store.loadSessionId(), "");
        EXPECT_EQ(journal.has("migration done 0"), startupState != 1);
        const auto entries = journal.entries();
        // One entry comes from the visit that scheduled the retry. A second would mean that the
        // retry had fired in spite of the cancel.
        EXPECT_EQ(std::count(entries.begin(), entries.end(), "MigrationExportStateInternalFetchMigCert stored 1 on Sdk-m"),
                  1)
            << "the cancelled step does not run";
    }
}

TEST_F(MigrationHandlerTest, ACancelAtTheFinalStepWaitsForTheNextStep) {
    // The test calls start() itself, so the SDK thread must not take up the cancel first.
    sdk->stop();
    side->cancel();
    const auto done = std::make_shared<MigrationExportReq>(MigrationExportStateInternalAllDone);
    // The final step passes although a cancel is pending, and the cancel is kept: the next start()
    // below consumes it.
    EXPECT_TRUE(side->start(done));
    EXPECT_FALSE(journal.has("cancelled "));
    const auto next = std::make_shared<MigrationExportReq>(MigrationExportStateInternalUploadChatsdb);
    store.storeSessionId("s-3");
    EXPECT_FALSE(side->start(next));
    EXPECT_TRUE(journal.has("cancelled s-3"));
    EXPECT_EQ(next->getSessionId(), "s-3") << "the persisted session id fills the request";
    EXPECT_TRUE(side->start(next)) << "a cancel is consumed once";
}

TEST_F(MigrationHandlerTest, AResumeGoesOnFromThePersistedStep) {
    // Step and session must be stored before the request is sent, because a resume request brings
    // neither. Idle is missing from the expected entries, so no new session is started.
    store.storeExportState(MigrationExportStateInternalUploadChatsdb);
    store.storeSessionId("s-7");
    const auto resume = std::make_shared<MigrationExportReq>();
    ASSERT_TRUE(resume->isResume());
    sdk->sendRequest(resume);
    ASSERT_TRUE(journal.waitFor("MigrationExportStateInternalAllDone stored 7 on Sdk-m"));
    const std::vector<std::string> steps = {"MigrationExportStateInternalUploadChatsdb stored 2 on Sdk-m",
                                            "MigrationExportStateInternalAllDone stored 7 on Sdk-m"};
    EXPECT_EQ(journal.entries(), steps);
    EXPECT_TRUE(log.has("Resuming migration from startup"));
    EXPECT_EQ(resume->getSessionId(), "s-7");
    // The same object is sent on to the following steps, so the mark has to be gone once the step
    // is restored; otherwise a later step would count as a resume too.
    EXPECT_FALSE(resume->isResume());
    EXPECT_TRUE(test::eventually([&] { return side->isIdle(); }));
}

TEST_F(MigrationHandlerTest, AfterStopStepTransitionsAndRetriesAreDropped) {
    sdk->stop();
    const auto request = std::make_shared<MigrationExportReq>(MigrationExportStateInternalFetchMigCert);
    side->scheduleRetry(request);
    side->cancel();
    side->stop();
    EXPECT_TRUE(log.has("MigrationHandler::stop"));
    EXPECT_TRUE(log.has("MigrationHandler::stop DONE"));
    side->checkImportRetry();
    EXPECT_FALSE(log.has("Migration: Import-retry file download"));
    // A refused transition must leave nothing behind: the store still reads 0, as no step was
    // written, and the request keeps FetchMigCert.
    side->goToState(MigrationExportStateInternalUploadChatsdb, request);
    EXPECT_TRUE(log.has("Ignoring goToState(MigrationExportStateInternalUploadChatsdb) as it comes after shutdown"));
    EXPECT_EQ(store.loadExportState(), 0);
    EXPECT_EQ(request->getState(), MigrationExportStateInternalFetchMigCert);
}

TEST_F(MigrationHandlerTest, TheDeviceListHoldsOnlyRegisteredActiveDevicesWithACertificate) {
    const json device = {{"deviceid", 17},          {"name", "Desk"},          {"app", "Tavimo"},
                         {"appVersion", "1.2"},     {"manufacturer", "Acme"},  {"model", "T1"},
                         {"os", "Debian 12"},       {"last_registration", 1700000000},
                         {"registered", true},      {"deactivated", false},   {"unexpired_cert", 2}};
    // Makes a copy of the valid device with one field altered. A discarded value means "remove the
    // key", which leaves null free to be tested as a value of its own.
    const auto changed = [&](const char* key, const json& value) {
        json copy = device;
        if (value.is_discarded()) {
            copy.erase(key);
        } else {
            copy[key] = value;
        }
        return copy;
    };
    // Each entry misses one condition, and types count as well: 1 is not true, null is not false
    // and "3" is not a number of certificates. The last entry is not even an object.
    const json skipped = json::array({changed("registered", 1), changed("registered", false),
                                      changed("deactivated", true), changed("deactivated", nullptr),
                                      changed("unexpired_cert", 0), changed("unexpired_cert", json::value_t::discarded),
                                      changed("unexpired_cert", "3"), 5});
    // Two kinds of bad entry are kept apart. One that does not qualify is skipped and the answer
    // still succeeds, whereas one that qualifies but has an unusable field fails the whole answer,
    // so even the valid device beside it is not delivered.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        bool success;
        std::size_t devices;
    };
    const Case cases[] = {
        {"valid and invalid entries",
         [&] {
             json list = skipped;
             // The valid devices enclose the eight skipped entries, so reading must go on past
             // each of them: ten entries give two devices.
             list.insert(list.begin(), device);
             list.push_back(changed("deviceid", 18));
             migration->setDevices(list.dump());
         },
         true, 2},
        {"an empty list", [&] { migration->setDevices("[]"); }, true, 0},
        {"null", [&] { migration->setDevices("null"); }, true, 0},
        {"not JSON", [&] { migration->setDevices("<html>"); }, false, 0},
        {"a valid entry without its registration time",
         [&] { migration->setDevices(json::array({device, changed("last_registration", json::value_t::discarded)}).dump()); },
         false, 0},
        {"a valid entry whose id is text", [&] { migration->setDevices(json::array({changed("deviceid", "17")}).dump()); },
         false, 0},
        {"a status other than 200", [&] { migration->interrupt("devices", {orgserver::Answer(500, "[]")}); }, false,
         0},
        {"no answer", [&] { migration->interrupt("devices", {orgserver::Answer::resetting()}); }, false, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        test.arrange();
        // Shared with the callback, so the promise still exists if the answer comes after a failed
        // assertion has left the loop.
        auto answer = std::make_shared<std::promise<GetMigrationDevicesRespPtr>>();
        auto request = std::make_shared<GetMigrationDevicesReq>();
        request->setCallback([answer](EventPtr event) {
            answer->set_value(std::dynamic_pointer_cast<GetMigrationDevicesResp>(event));
        });
        sdk->sendRequest(request);
        // An answer that arrives before this line is not lost, because a promise holds its result
        // from construction on.
        auto future = answer->get_future();
        ASSERT_EQ(future.wait_for(test::patience), std::future_status::ready);
        const auto response = future.get();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->getSuccess(), test.success);
        EXPECT_EQ(response->getDevices().size(), test.devices);
    }
    // The JSON library writes object keys in sorted order, so the logged entry begins with "app".
    EXPECT_TRUE(log.mentions("Invalid device: '{\"app\":\"Tavimo\""));
    EXPECT_TRUE(log.mentions("Json parsing threw exception: "));
    EXPECT_TRUE(log.has("Get devices for user alice"));
    EXPECT_EQ(primary.requests().all().back().body, "null");
}

TEST(MigrationDeviceTest, AnEntryBecomesADeviceDescribedInTheLog) {
    test::LogLines log;
    // The entry has no registered, deactivated or unexpired_cert field and is still converted:
    // toDevice() only translates, and the choice of devices is made when the list is read.
    const auto device = MigrationDeviceEntry::toDevice(json{{"deviceid", 17}, {"name", "Desk"}, {"app", "Tavimo"},
                                                       {"appVersion", "1.2"}, {"manufacturer", "Acme"},
                                                       {"model", "T1"}, {"os", "Debian 12"},
                                                       {"last_registration", 1700000000}});
    EXPECT_EQ(device->getDeviceId(), "17");
    EXPECT_EQ(device->getLastRegistration(), 1700000000000LL) << "seconds become milliseconds in 64 bits";
    EXPECT_EQ(device->getManufacturer(), "Acme");
    EXPECT_TRUE(log.mentions("Migration device: 17\nName: Desk\nApp: Tavimo 1.2\nModel: Acme T1\nOS: Debian 12\n"
                             "Last registered: 2023-11-14T22:13:20"));
}

// The list comes from outside: a number that does not fit the device's fields is refused,
// never converted.
TEST(MigrationDeviceTest, AListWithNumbersBeyondThirtyTwoBitsIsRefused) {
    const json entry{{"registered", true}, {"deactivated", false}, {"unexpired_cert", 1}, {"name", "Desk"},
                     {"app", "Tavimo"}, {"appVersion", "1.2"}, {"manufacturer", "Acme"}, {"model", "T1"},
                     {"os", "Debian 12"}, {"deviceid", 17}, {"last_registration", 1700000000}};
    // The unchanged entry is accepted, so the refusals below are due to the replaced number alone.
    EXPECT_EQ(MigrationDeviceEntry::readList(json::array({entry}).dump()).size(), 1u);
    // Cut to 32 bits, the integers would look harmless: 4294967296 becomes 0, -2147483649 becomes
    // 2147483647 and 18446744073709551615 becomes -1. The two floating-point values are far
    // outside every integer range.
    for (const json& number : {json(1e300), json(-1e300), json(4294967296LL), json(-2147483649LL),
                               json(18446744073709551615ULL)}) {
        for (const char* key : {"deviceid", "last_registration"}) {
            SCOPED_TRACE(std::string(key) + " " + number.dump());
            json changed = entry;
            changed[key] = number;
            EXPECT_THROW(MigrationDeviceEntry::readList(json::array({changed}).dump()), std::out_of_range);
        }
    }
    // Broken JSON leaves readList() as an exception too; in the device list test above, text that
    // is not JSON reaches the caller as an unsuccessful response.
    EXPECT_THROW(MigrationDeviceEntry::readList("[{"), nlohmann::json::parse_error);
}

TEST_F(MigrationHandlerTest, FlagsAndTheRetryStaySoundAcrossTheHttpSdkAndStoppingThreads) {
    const auto request = std::make_shared<MigrationExportReq>(MigrationExportStateInternalUploadChatsdb);
    std::atomic<bool> done{false};
    std::vector<std::thread> answers;
    for (int i = 0; i < 3; ++i) {
        // The threads stand in for HTTP answers that schedule and cancel while the SDK thread
        // ticks. They capture locals by reference, so they must be joined before the test returns.
        answers.emplace_back([&] {
            while (!done) {
                side->scheduleRetry(request);
                side->cancel();
                (void)side->isRunning();
                (void)side->getErrorCode();
            }
        });
    }
    // The SDK thread's tick fires the retries meanwhile; then the engine stops.
    EXPECT_TRUE(test::eventually([&] { return log.mentions("Migration: Import-retry file download"); }));
    // Both stops happen while the threads are still scheduling and cancelling; setting done
    // earlier would remove the overlap this test is about. The check before it must not leave the
    // test early, since destroying threads that were not joined ends the process.
    sdk->stop();
    side->stop();
    done = true;
    for (auto& thread : answers) {
        thread.join();
    }
    side->goToState(MigrationExportStateInternalAllDone, request);
    EXPECT_TRUE(log.has("Ignoring goToState(MigrationExportStateInternalAllDone) as it comes after shutdown"));
}

} // namespace
} // namespace vantorel
