/*
 * Runs a real SdkThread against recording doubles and checks what it handles, in what order, when
 * it counts as busy and when it sleeps. Tests post requests from their own thread; the engine,
 * provisioning, migration and task doubles write what reaches them into journals, and the tests
 * wait for those entries or for log lines before they compare. An add-on request serves as a
 * marker: once the engine has journalled it, the requests posted before it have been handled.
 * Handlers and hooks that the first turn must see are set before start(). The last test needs no
 * thread and checks the temp-file answer by itself.
 */
#include "threads/SdkThread.h"

#include "LogLines.h"
#include "RecordingSenders.h"
#include "TempDir.h"
#include "ThreadTestDoubles.h"
#include "communication-sdk/AccountMessages.h"
#include "communication-sdk/Attachment.h"
#include "communication-sdk/CreateUnencryptedTempFileResp.h"
#include "communication-sdk/RoomMessages.h"
#include "crypto/AttachmentCryptoQX640.h"
#include "crypto/Base64.h"
#include "db/DatabaseResultRow.h"
#include "handlers/state/ServiceLocator.h"
#include "misc/FileUtils.h"
#include "misc/log.h"
#include "threads/DeepSleepTracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vantorel {
namespace {

using namespace std::chrono_literals;

// Hands each test a thread that is wired but not started, so that the test can still set flags,
// hooks and further handlers and then call start() itself.
class SdkThreadTest : public test::LoggedTest {
protected:
    void SetUp() override {
        LoggedTest::SetUp();
        test::journalSleepStates(*tracker, sleepStates);
        locator->add(tracker);
        // Add-on requests are the SDK thread's own case that reaches the engine: the
        // tests use them to see what the thread handles.
        engine->onAddOnRequest = [this](const RequestPtr& request) {
            // Written before the hook runs, while the engine's own "engine add-on" line follows
            // after it. A test can therefore wait for this line while its hook still holds the
            // thread.
            journal.add("add-on on " + getThreadName());
            if (onAddOn) {
                onAddOn(request);
            }
        };
        // The suffix becomes part of the thread's name, which is why the journal lines read
        // "Sdk-s".
        sdk = std::make_shared<SdkThread>(std::make_shared<test::NoEvents>(), "-s");
        sdk->setServiceLocator(locator);
        sdk->setProvisioningHandler(provisioning);
        sdk->setMessengerImpl(engine);
    }

    void TearDown() override {
        // Runs before the fixture's members are destroyed, so the journals and doubles outlive the
        // thread that writes to them. Tests that have already stopped the thread also end here, so
        // stop() has to accept a second call.
        sdk->stop();
        sdk.reset();
    }

    // Builds a plain Request that carries the type alone, not the subclass some types come with.
    // That is enough for the types passed on to the engine, and the unknown-type tests depend on
    // the mismatch. The request is returned so that a test can look for its id.
    RequestPtr post(CommonHeaderType type) {
        auto request = std::make_shared<Request>(type);
        sdk->sendRequest(request);
        return request;
    }

    // Waits until every add-on request posted so far has been handled.
    void drain() {
        // Waiting for the marker's own id keeps an earlier add-on from ending the wait. The
        // periodic work of the marker's turn may still be to come when this returns. A failed
        // ASSERT leaves only this helper, and the calling test goes on.
        const RequestPtr marker = post(CommonHeaderType::ADD_ON);
        ASSERT_TRUE(journal.waitFor("engine add-on " + marker->getRequestId()));
    }

    // Posts a background-mode request and waits until the thread has handled it.
    void setBackground(bool background) {
        sdk->sendRequest(std::make_shared<SetBackgroundModeReq>(background));
        drain();
    }

    // True once the periodic work has run twice more: the thread has turned on its own,
    // after a wait with a time-out, so it is not in deep sleep.
    bool keepsTurning() {
        // Two more and not one, because a turn already under way may still add to the count: with
        // 5 read here, that turn gives 6, and only 7 shows that the thread went round again.
        const int before = engine->periodicChecks;
        return test::eventually([&] { return engine->periodicChecks >= before + 2; });
    }

    // Shared by the add-on hook and the engine double, so that the lines of both stand in one
    // order.
    test::Journal journal;
    test::Journal sleepStates;
    // The provisioning double writes here from the start; the engine double joins in only when a
    // test sets its periodicJournal.
    test::Journal periodic;
    test::Journal tasks;
    // Called on the SDK thread from within the engine's add-on handling, so a hook that blocks
    // also holds up the requests behind it.
    std::function<void(const RequestPtr&)> onAddOn;
    // Initialised from the journal, so it has to stay declared below it; the same holds for the
    // provisioning double and its periodic journal.
    std::shared_ptr<test::TestEngine> engine = std::make_shared<test::TestEngine>(journal);
    std::shared_ptr<test::TestProvisioningHandler> provisioning =
        std::make_shared<test::TestProvisioningHandler>(periodic);
    std::shared_ptr<DeepSleepTracker> tracker = std::make_shared<DeepSleepTracker>();
    std::shared_ptr<ServiceLocator> locator = std::make_shared<ServiceLocator>();
    std::shared_ptr<SdkThread> sdk;
};

// A request posted from inside a handler must wait until that handler has returned. Were it
// handled on the spot, the second "add-on on Sdk-s" would stand before "outer ends".
TEST_F(SdkThreadTest, RequestPostedFromTheSdkThreadIsQueuedForALaterTurn) {
    const auto inner = std::make_shared<Request>(CommonHeaderType::ADD_ON);
    onAddOn = [&](const RequestPtr& request) {
        // The inner request passes through this same hook; without the check it would post itself
        // again and again.
        if (request != inner) {
            sdk->sendRequest(inner);
            journal.add("outer ends");
        }
    };
    sdk->start();
    const RequestPtr outer = post(CommonHeaderType::ADD_ON);
    // Three lines belong to the outer request (hook, its end, engine) and two to the inner one.
    ASSERT_TRUE(journal.waitForSize(5));
    const std::vector<std::string> expected = {"add-on on Sdk-s", "outer ends", "engine add-on " + outer->getRequestId(),
                                               "add-on on Sdk-s", "engine add-on " + inner->getRequestId()};
    EXPECT_EQ(journal.entries(), expected);
    EXPECT_TRUE(log.mentions("Sending req to SdkThread: Request: ADD_ON (134). Queue length: 1"));
}

TEST_F(SdkThreadTest, RunsThePeriodicWorkAfterEveryTurnInOrder) {
    // Puts the engine's line into the journal the other two handlers use, as an order can be
    // compared only within one journal.
    engine->periodicJournal = &periodic;
    sdk->setMigrationHandler(std::make_shared<test::TestMigrationHandler>(periodic));
    sdk->start();
    post(CommonHeaderType::POLL);
    post(CommonHeaderType::ACTIVATE);
    // Six entries are two full turns of three handlers.
    ASSERT_TRUE(periodic.waitForSize(6));
    const auto entries = periodic.entries();
    const auto first = std::find(entries.begin(), entries.end(), "engine periodic check");
    // Keeps the reads at first + 1 and first + 2 inside the list.
    ASSERT_GE(entries.end() - first, 3);
    EXPECT_EQ(*(first + 1), "provisioning periodic check");
    EXPECT_EQ(*(first + 2), "migration import retry");
    // The six entries may come from turns the thread took on its own, so the marker is needed
    // before the log can be expected to name both requests.
    drain();
    EXPECT_TRUE(log.mentions("SdkThread received request: Request: POLL"));
    EXPECT_TRUE(log.mentions("SdkThread received request: Request: ACTIVATE"));
    EXPECT_FALSE(log.mentions("Unknown request type"));
}

TEST_F(SdkThreadTest, TurnsOnItsOwnWithoutRequests) {
    sdk->start();
    EXPECT_TRUE(periodic.waitFor("provisioning periodic check"));
    // Needs no wait of its own: the engine's check comes before the provisioning check within a
    // turn, so the count is at least 1 once the entry above is there.
    EXPECT_GT(engine->periodicChecks, 0);
}

TEST_F(SdkThreadTest, UnknownTypeIsLoggedWithoutItsName) {
    sdk->start();
    post(CommonHeaderType::GET_ROOM_LIST);
    drain();
    EXPECT_TRUE(log.mentionsAtLevel(0, "Unknown request type"));
    // A request describes itself as "Request: ...", so this text would appear if the error line
    // went on to print it.
    EXPECT_FALSE(log.mentions("Unknown request type Request"));
}

TEST_F(SdkThreadTest, RequestsQueuedAtStopAndPostedAfterItAreNeverHandled) {
    // Holds the thread inside the first handler, so that the second request is certain to be still
    // queued when stop() is called.
    test::Gate release;
    onAddOn = [&](const RequestPtr&) { release.wait(); };
    sdk->start();
    post(CommonHeaderType::ADD_ON);
    ASSERT_TRUE(journal.waitFor("add-on on Sdk-s"));
    post(CommonHeaderType::ADD_ON);

    // Gets a thread of its own because the handler is released only further down, and a stop()
    // that waits for it here would never return.
    std::thread stopper([this] { sdk->stop(); });
    // The stop flag is set in the same locked step that writes this line.
    EXPECT_TRUE(log.waitForMention("SdkThread::stop 1"));
    // Removes the "Sending req" lines of the two earlier posts, so that the check below speaks
    // only of the one made after the stop.
    log.clear();
    post(CommonHeaderType::ADD_ON);
    release.open();
    stopper.join();

    const auto entries = journal.entries();
    // The single entry is the blocked request; the queued one and the late one would each have
    // added another.
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "add-on on Sdk-s"), 1);
    EXPECT_FALSE(log.mentions("Sending req to SdkThread"));
    EXPECT_TRUE(log.mentions("SdkThread stopped running"));
}

TEST_F(SdkThreadTest, RequestsBeforeStartAreDroppedAndStopBeforeStartDoesNothing) {
    post(CommonHeaderType::ADD_ON);
    sdk->stop();
    EXPECT_FALSE(log.mentions("SdkThread::stop"));
    EXPECT_FALSE(log.mentions("Sending req"));
    // The early stop() must not have used the thread up: it still starts and handles requests.
    sdk->start();
    drain();
    const auto entries = journal.entries();
    // The one entry is the marker from drain(). Had the request posted before start() been kept,
    // there would be two.
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "add-on on Sdk-s"), 1);
}

// The refusal has to come on the calling thread, where the caller can catch it; an exception that
// escapes the new thread would end the process.
TEST_F(SdkThreadTest, StartNeedsTheEngine) {
    auto orphan = std::make_shared<SdkThread>(std::make_shared<test::NoEvents>(), "");
    EXPECT_THROW(orphan->start(), std::logic_error);
}

TEST_F(SdkThreadTest, ReportsBusyWhileAHandlerHasWork) {
    sdk->start();
    ASSERT_TRUE(sleepStates.waitFor("Busy"));
    ASSERT_TRUE(sleepStates.waitFor("Awake"));
    EXPECT_FALSE(sdk->isBusy());

    // The Busy and Awake of the start-up are waited out first and then cleared, so that the Busy
    // awaited next is a new one.
    sleepStates.clear();
    provisioning->idle = false;
    post(CommonHeaderType::POLL);
    EXPECT_TRUE(sleepStates.waitFor("Busy"));
    EXPECT_TRUE(sdk->isBusy());
    // With provisioning idle again, only the migration handler is left to make the thread busy.
    provisioning->idle = true;

    // A migration handler created while the thread runs counts as well.
    auto migration = std::make_shared<test::TestMigrationHandler>(periodic);
    migration->markRunning();
    sdk->setMigrationHandler(migration);
    EXPECT_TRUE(sdk->isBusy());
}

TEST_F(SdkThreadTest, LongRunningTaskBracketsTheThreadsLife) {
    auto provider = std::make_shared<test::TestTaskProvider>(tasks);
    sdk->setLongRunningTaskProvider(provider);
    sdk->start();
    drain();
    provider->expire();
    // Looked up without waiting, so the expiry has to reach the engine within the expire() call.
    EXPECT_TRUE(journal.has("engine sdk task expired"));
    EXPECT_TRUE(log.mentions("Long running task has expired for SdkThread!"));
    sdk->stop();
    // The same number in both lines shows that the task that was started is the one that is
    // stopped. There are exactly two entries, so the expiry neither ends the task nor starts
    // another.
    const std::vector<std::string> expected = {"start SdkThread 100", "stop SdkThread 100"};
    EXPECT_EQ(tasks.entries(), expected);
}

TEST_F(SdkThreadTest, InBackgroundWithNothingToDoItSleepsUntilTheNextRequest) {
    sdk->setLongRunningTaskProvider(std::make_shared<test::TestTaskProvider>(tasks));
    sdk->start();
    // Posted alone: a marker request behind it could wake the thread from a first deep
    // sleep and run one more periodic turn after the test has started counting.
    sdk->sendRequest(std::make_shared<SetBackgroundModeReq>(true));
    ASSERT_TRUE(log.waitForMention("SdkThread enters deep sleep"));
    EXPECT_TRUE(sleepStates.waitFor("DeepSleep"));
    // The long-running task is given back during deep sleep and not held until the thread ends.
    EXPECT_TRUE(tasks.waitFor("stop SdkThread 100"));
    const int asleep = engine->periodicChecks;
    // Longer than the one second between the turns of an awake thread, so such a thread would have
    // raised the count by now.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(engine->periodicChecks, asleep) << "no turn of its own while asleep";
    EXPECT_EQ(log.countMentions("SdkThread enters deep sleep"), 1U);

    sleepStates.clear();
    // Returns only after the marker has been handled, so the checks that follow can look without
    // waiting.
    setBackground(false);
    EXPECT_TRUE(log.mentions("SdkThread is coming out of deep sleep"));
    EXPECT_TRUE(sleepStates.has("Awake"));
    // A new number: waking starts a second task and does not take up the one that was stopped.
    EXPECT_TRUE(tasks.has("start SdkThread 101"));
    EXPECT_TRUE(keepsTurning()) << "back in the foreground it turns once a second again";
}

// One reason to stay awake per row. Sleep needs background mode, the add-ons' consent, idle
// provisioning and no running migration; each row breaks just one of these, so a condition that is
// no longer looked at fails under its own name.
struct SleepBlocker {
    // Becomes the end of the test's name, where GoogleTest takes only letters, digits and
    // underscores.
    const char* what;
    bool background;
    bool addOnsAgree;
    bool provisioningIdle;
    bool migrationRunning;
};

class SdkThreadStaysAwakeTest : public SdkThreadTest, public ::testing::WithParamInterface<SleepBlocker> {};

TEST_P(SdkThreadStaysAwakeTest, KeepsTurningOnceASecond) {
    const SleepBlocker& blocker = GetParam();
    // Set before start(), so that no early turn sees the doubles' defaults and falls asleep.
    engine->addOnsLetSdkThreadSleep = blocker.addOnsAgree;
    provisioning->idle = blocker.provisioningIdle;
    if (blocker.migrationRunning) {
        auto migration = std::make_shared<test::TestMigrationHandler>(periodic);
        migration->markRunning();
        sdk->setMigrationHandler(migration);
    }
    sdk->start();
    setBackground(blocker.background);
    EXPECT_TRUE(keepsTurning());
    // Covers both log lines, the one on entering deep sleep and the one on coming out of it.
    EXPECT_FALSE(log.mentions("deep sleep"));
    EXPECT_FALSE(sleepStates.has("DeepSleep"));
}

INSTANTIATE_TEST_SUITE_P(Blockers, SdkThreadStaysAwakeTest,
                         ::testing::Values(SleepBlocker{"Foreground", false, true, true, false},
                                           SleepBlocker{"AnAddOnNeedsTheThread", true, false, true, false},
                                           SleepBlocker{"ProvisioningRuns", true, true, false, false},
                                           SleepBlocker{"MigrationRuns", true, true, true, true}),
                         [](const ::testing::TestParamInfo<SleepBlocker>& row) {
                             return std::string(row.param.what);
                         });

// The type alone does not say which mode is wanted; only SetBackgroundModeReq carries it. A plain
// request of this type must be reported and not treated as that class.
TEST_F(SdkThreadTest, BackgroundTypeOfAnotherClassIsUnknown) {
    sdk->start();
    post(CommonHeaderType::BACKGROUND_MODE);
    drain();
    EXPECT_TRUE(log.mentionsAtLevel(0, "Unknown request type"));
}

TEST_F(SdkThreadTest, EveryTypeTheEngineAnswersReachesTheEngineOnce) {
    const CommonHeaderType engineTypes[] = {
        CommonHeaderType::PHONEBOOK,          CommonHeaderType::PARTICIPANT_LOGO_REQUEST,
        CommonHeaderType::PARTICIPANT_LOGO_DOWNLOAD, CommonHeaderType::GET_MESSAGES,
        CommonHeaderType::COMPANY_DEPARTMENT, CommonHeaderType::GET_EMERGENCY_LISTS,
        CommonHeaderType::GET_TEAMS,          CommonHeaderType::GET_TEAM_MEMBERS,
        CommonHeaderType::GET_FAVORITES,      CommonHeaderType::CHECK_LIMITED_USERS,
        CommonHeaderType::MIGRATION_IMPORT,   CommonHeaderType::MIGRATION_EXPORT,
        CommonHeaderType::MIGRATION_CANCEL,   CommonHeaderType::GET_CONFERENCE_DOMAINS,
        CommonHeaderType::GET_MIGRATION_DEVICES, CommonHeaderType::REFRESH_PHONEBOOK_CACHE,
    };
    sdk->start();
    std::vector<std::string> expected;
    for (const CommonHeaderType type : engineTypes) {
        expected.push_back("engine request " + post(type)->getName());
    }
    drain();
    std::vector<std::string> handled;
    for (const std::string& entry : journal.entries()) {
        // Matches the prefix only, which drops the lines the marker request leaves in the same
        // journal.
        if (entry.rfind("engine request ", 0) == 0) {
            handled.push_back(entry);
        }
    }
    // Comparing whole lists checks the order too, and a request passed on twice would make the
    // list too long.
    EXPECT_EQ(handled, expected);
    EXPECT_FALSE(log.mentions("Unknown request type"));
}

TEST_F(SdkThreadTest, ARequestOfAnotherClassThanItsTypeIsUnknown) {
    sdk->start();
    for (const CommonHeaderType type : {CommonHeaderType::PROVISIONING, CommonHeaderType::UNENCRYPTED_FILE,
                                        CommonHeaderType::UPLOAD_ITEM}) {
        post(type);
    }
    drain();
    // One line for each of the three posts; the marker adds none.
    EXPECT_EQ(log.countMentions("Unknown request type"), 3u);
}

// An attachment stored encrypted whose content does not match its tag: the bytes of the file are
// not the cipher output under the row's key and IV.
std::shared_ptr<Attachment> undecryptableAttachment(const test::TempDir& folder) {
    const std::string content = folder.file("content");
    // EXPECT and not ASSERT, because ASSERT can be used only in functions that return void.
    EXPECT_TRUE(FileUtils::writeFile(content, "forty-eight bytes that no cipher ever wrote here"));
    DatabaseResultRow row;
    row.addText("attachmentid", "a1");
    row.addText("filepath", content);
    row.add("algo", DatabaseResultValue(std::int64_t{AttachmentCryptoQX640::kAlgorithm}));
    row.add("status", DatabaseResultValue(std::int64_t{AttachmentTransferDone}));
    // The IV, key and tag all have their proper sizes, so it is the content that fails the check
    // and not the length of a value.
    row.addText("iv", base64Encode(SecureBytes(AttachmentCryptoQX640::kIvSize, 0x11)).c_str());
    row.addText("thekey", base64Encode(SecureBytes(AttachmentCryptoQX640::kKeySize, 0x22)).c_str());
    row.addText("auth", base64Encode(SecureBytes(AttachmentCryptoQX640::kTagSize, 0x33)).c_str());
    return Attachment::createFromDatabase(row, std::weak_ptr<MessengerImpl>());
}

// The answer carries whether the plain copy was written; content that fails its check leaves
// no file behind.
TEST(SdkThreadTempFile, TheAnswerSaysWhetherThePlainCopyWasWritten) {
    const test::TempDir folder;
    const struct {
        const char* what;
        std::shared_ptr<Attachment> attachment;
        bool written;
    } cases[] = {
        {"content that fails its tag check", undecryptableAttachment(folder), false},
        {"content held in memory",
         std::make_shared<Attachment>(std::vector<unsigned char>{'h', 'i'}, 0, std::weak_ptr<MessengerImpl>()),
         true},
    };
    const auto output = std::make_shared<test::RecordingEvents>();
    const auto sdk = std::make_shared<SdkThread>(output, "");
    const auto locator = std::make_shared<ServiceLocator>();
    locator->add(std::make_shared<DeepSleepTracker>());
    // No test reads the sleep states here, so the tracker gets a callback that ignores them.
    locator->get<DeepSleepTracker>()->setCallback([](SleepState) {});
    sdk->setServiceLocator(locator);
    test::Journal journal;
    sdk->setMessengerImpl(std::make_shared<test::TestEngine>(journal));
    sdk->start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = folder.file(std::string("copy of ") + c.what);
        const auto request = std::make_shared<CreateUnencryptedTempFileReq>(c.attachment, target);
        // Counted before the request goes out, so that the wait ends on a new answer: the first
        // case waits for more than 0 and the second for more than 1. The last entry then belongs
        // to this request.
        const std::size_t answered = output->of<CreateUnencryptedTempFileResp>().size();
        sdk->sendRequest(request);
        ASSERT_TRUE(test::eventually([&] { return output->of<CreateUnencryptedTempFileResp>().size() > answered; }));
        const auto answer = output->of<CreateUnencryptedTempFileResp>().back();
        EXPECT_EQ(answer->getSuccess(), c.written);
        EXPECT_EQ(answer->getRequestId(), request->getRequestId());
        EXPECT_EQ(FileUtils::fileExists(target), c.written);
    }
    sdk->stop();
}

// The response takes its type and id from the request, which lets the receiver match the two, but
// reports a name of its own.
TEST(CreateUnencryptedTempFileResp, AnswersItsRequest) {
    auto request = std::make_shared<Request>(CommonHeaderType::UNENCRYPTED_FILE);
    auto response = std::make_shared<CreateUnencryptedTempFileResp>(request, true);
    EXPECT_EQ(response->getType(), CommonHeaderType::UNENCRYPTED_FILE);
    EXPECT_EQ(response->getRequestId(), request->getRequestId());
    EXPECT_TRUE(response->getSuccess());
    EXPECT_EQ(response->getName(), "CreateUnencryptedTempFileResp");
}

} // namespace
} // namespace vantorel
