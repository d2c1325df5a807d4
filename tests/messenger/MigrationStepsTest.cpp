// A move of the account between two devices stopped at each step of either side: the
// side's request waits at the stand-in's endpoint of that step while the test cancels the
// migration or restarts the device's program, then the endpoint serves again. A step that
// makes no server request is stopped instead right after the side stored it (the thread that
// stored it waits until the cancel is queued or the program's stop is under way). Work of the
// core thread is stopped with the side's output thread held in an update, so that the work's
// answer never arrives. A cancel leaves the side cleaned up; a restart resumes where the side
// stood.

#include "MigrationTwoDevices.h"
#include "misc/enumNames.h"

#include <algorithm>
#include <condition_variable>
#include <gtest/gtest.h>
#include <initializer_list>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

namespace vantorel::test {
namespace {

// A step of one side, by the endpoint its request waits at, or by the entry of the migration
// state that the side stores on entering it.
struct MigrationStepRow {
    const char* name;
    // None for a step that makes no server request.
    const char* endpoint;
    // The side's step persisted once the cancel has acted, or the step it resumes at.
    int step;
    // The main part was over when the side stopped (start-up state 1 by then).
    bool afterMainPart;
    // For a step without a server request: the entry whose storing stops the side (the
    // step's own, or at the export's start the session id).
    const char* storedKey;
    // For work of the side's core thread: a log line that shows the core thread has taken it,
    // and the side's last update before it, whose delivery holds the side's output thread so
    // that the work's answer is not delivered before the program stops.
    const char* coreWork = nullptr;
    int heldUpdate = 0;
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

// Holds a thread that passes one point with one value (an entry of the migration state just
// stored, an update being delivered) until the test lets it go.
class MigrationThreadHold {
public:
    ~MigrationThreadHold() { release(); }
    void arm(const std::string& key, const std::string& value) {
        std::lock_guard lock(mutex_);
        key_ = key;
        value_ = value;
        holding_ = true;
        reached_ = false;
    }
    bool reached() const {
        std::lock_guard lock(mutex_);
        return reached_;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            holding_ = false;
        }
        changed_.notify_all();
    }

    void pass(const std::string& key, const std::string& value) {
        std::unique_lock lock(mutex_);
        if (!holding_ || key != key_ || value != value_) {
            return;
        }
        reached_ = true;
        // Bounded, so that a failing test still ends.
        changed_.wait_for(lock, std::chrono::minutes(2), [this] { return !holding_; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string key_;
    std::string value_;
    bool holding_ = false;
    bool reached_ = false;
};

class MigrationAtEachStep : public MigrationTwoDevices,
                            public ::testing::WithParamInterface<MigrationStepRow> {
protected:
    void SetUp() override {
        MigrationTwoDevices::SetUp();
        MigrationStateHandler::setStoredEntryObserver(
            [this](const std::string& key, const std::string& value) { storedHold.pass(key, value); });
    }
    void TearDown() override {
        storedHold.release();
        deliveryHold.release();
        MigrationTwoDevices::TearDown();
        MigrationStateHandler::setStoredEntryObserver(nullptr);
    }

    const MigrationStepRow& row() const { return GetParam(); }

    std::string sessionId;
    MigrationThreadHold storedHold;
    MigrationThreadHold deliveryHold;
    static constexpr const char* kDeliveredUpdate = "delivered update";

    // Starts both sides with the row's endpoint held and the other downloads gated; waits
    // until the side's request waits at the row's endpoint and, for a download, what it
    // fetches is on the server; or, for a step without a server request, until the side has
    // stored the row's entry; or, for work of the core thread, until the core thread has taken
    // it with the side's output thread held in the row's update.
    bool heldAt(const char* endpoint) const { return row().endpoint && std::string(row().endpoint) == endpoint; }
    bool heldBeforeTheExport() const { return heldAt("start-session") || heldAt("certificate-upload"); }
    template <class Update> void runUntilHeld(MigrationUpdates<Update>& side) {
        if (row().heldUpdate != 0) {
            deliveryHold.arm(kDeliveredUpdate, std::to_string(row().heldUpdate));
            side.onDelivery([this](int state) { deliveryHold.pass(kDeliveredUpdate, std::to_string(state)); });
        }
        if (row().endpoint) {
            migration->hold(row().endpoint, true);
        }
        std::vector<std::string> gated;
        for (const char* download : {"dbkey-download", "attachment-download"}) {
            if (!row().endpoint || std::string(download) != row().endpoint) {
                gated.push_back(download);
            }
        }
        gateDownloads(gated);
        if (heldAt("start-session")) {
            // The session's id comes with the answer held.
            newDevice.engine().startMigrationImport(importUpdates.callback());
        } else {
            sessionId = startImport();
        }
        if (row().storedKey) {
            // Armed once the new device has stored the session id itself.
            const std::string key = row().storedKey;
            storedHold.arm(key, key == MigrationStateHandler::kSessionIdKey ? sessionId : std::to_string(row().step));
        }
        // The old device needs the new device's certificate first.
        if (!heldBeforeTheExport()) {
            startExport(sessionId);
        }
        EXPECT_TRUE(eventuallyOpening([this] {
            if (row().coreWork) {
                return deliveryHold.reached() && log.mentions(row().coreWork);
            }
            return row().endpoint ? migration->waiting(row().endpoint) > 0 && uploadedFor(row().endpoint)
                                  : storedHold.reached();
        })) << "the side did not reach "
            << row().name;
    }
    void release() {
        if (row().endpoint) {
            migration->hold(row().endpoint, false);
        } else {
            storedHold.release();
            deliveryHold.release();
        }
    }
    // Cancels the side's migration where it is held. The cancel goes into the SDK thread's
    // queue at once, ahead of the request of the step that comes next, whichever thread is
    // held (for a stored step that may be the SDK thread itself): the cancel acts there.
    void cancelWhileHeld(UserDevice& device) {
        device.engine().cancelMigration();
        release();
        ASSERT_TRUE(log.waitForMention("Migration - Cancel!"));
    }
    // What one side has asked of its endpoints so far.
    int requestsTo(std::initializer_list<const char*> endpoints) const {
        int count = 0;
        for (const char* endpoint : endpoints) {
            count += migration->requestCount(endpoint);
        }
        return count;
    }
    int exportRequests() const {
        return requestsTo({"certificate-download", "chatdb-upload", "dbkey-upload", "attachment-upload"});
    }
    int importRequests() const {
        return requestsTo({"start-session", "certificate-upload", "dbkey-download", "chatdb-download",
                           "attachment-download", "end-session"});
    }
    // Stops the device's program at the held point and starts it again. A request waiting at
    // the stand-in is let go once the program has stopped (its connection is gone). A thread
    // held after storing a step goes on once the SDK thread has begun to stop, so that the
    // step it posts is never run, as when the user quits the program just then. An output
    // thread held in an update goes on once it has been told to stop, so that the answer of
    // the core thread's work queued behind the update is never delivered: the program
    // stopped while that work ran.
    void restartWhileHeld(UserDevice& device) {
        if (row().endpoint) {
            device.stop();
            release();
        } else {
            const char* stopping = row().heldUpdate != 0 ? "OutputThread::stop 1" : "SdkThread::stop 1";
            const std::size_t before = log.count(stopping);
            std::thread stopper([&device] { device.stop(); });
            EXPECT_TRUE(eventually([&] { return log.count(stopping) > before; }));
            release();
            stopper.join();
        }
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
    runUntilHeld(exportUpdates);
    const int before = exportRequests();
    ASSERT_NO_FATAL_FAILURE(cancelWhileHeld(oldDevice));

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
    // Nothing more went out for the export: the request in the way, if any, was the last.
    EXPECT_EQ(exportRequests(), before + (row().endpoint ? 1 : 0));

    // Nothing is resumed at the next start.
    ASSERT_TRUE(oldDevice.restart());
    EXPECT_TRUE(oldDevice.events().of<MigrationExportResp>().empty());
    EXPECT_EQ(oldDevice.startupState(), StartupStateHandler::kNormal);
    EXPECT_FALSE(log.mentions("Resuming migration from startup"));
}

const std::vector<MigrationStepRow> kCancelExportRows = {
    MigrationStepRow{"FetchingTheCertificate", "certificate-download",
                     MigrationExportStateInternalUploadChatsdb, false, nullptr},
    MigrationStepRow{"UploadingTheChatDatabase", "chatdb-upload",
                     MigrationExportStateInternalUploadEncDbKeyPack, false, nullptr},
    MigrationStepRow{"UploadingTheKeyPackage", "dbkey-upload", MigrationExportStateInternalMarkAttachments,
                     false, nullptr},
    MigrationStepRow{"UploadingAnAttachment", "attachment-upload",
                     MigrationExportStateInternalAttachmentUpload, true, nullptr},
    // Cancelled at the start, with the session stored: the pause goes on and the cancel acts
    // when the pause's answer enters the certificate step, before its request.
    MigrationStepRow{"PausingTheSipCore", nullptr, MigrationExportStateInternalFetchMigCert, false,
                     MigrationStateHandler::kSessionIdKey},
    MigrationStepRow{"MarkingTheAttachments", nullptr, MigrationExportStateInternalMarkAttachments, false,
                     MigrationStateHandler::kExportStateKey},
    MigrationStepRow{"ReportingTheMainPart", nullptr, MigrationExportStateInternalMainPartDone, false,
                     MigrationStateHandler::kExportStateKey}};
INSTANTIATE_TEST_SUITE_P(First, MigrationCancelExport,
                         ::testing::ValuesIn(migrationRowPair(kCancelExportRows, 0)), migrationStepRowName);
INSTANTIATE_TEST_SUITE_P(Second, MigrationCancelExport,
                         ::testing::ValuesIn(migrationRowPair(kCancelExportRows, 1)), migrationStepRowName);
INSTANTIATE_TEST_SUITE_P(Third, MigrationCancelExport,
                         ::testing::ValuesIn(migrationRowPair(kCancelExportRows, 2)), migrationStepRowName);
INSTANTIATE_TEST_SUITE_P(Fourth, MigrationCancelExport,
                         ::testing::ValuesIn(migrationRowPair(kCancelExportRows, 3)), migrationStepRowName);

// ---- Cancel on the new device ----

using MigrationCancelImport = MigrationAtEachStep;

TEST_P(MigrationCancelImport, TheImportEndsCancelledAndTheNewDeviceGoesBackToTheChoiceOrKeepsWhatArrived) {
    ASSERT_NO_FATAL_FAILURE(fillOldDevice());
    runUntilHeld(importUpdates);
    const int before = importRequests();
    ASSERT_NO_FATAL_FAILURE(cancelWhileHeld(newDevice));

    const auto cancelled = importUpdates.waitFor(MigrationImportStateCancelled);
    ASSERT_NE(cancelled, nullptr);
    EXPECT_EQ(cancelled->getCode(), 0);
    const std::vector<int> states = importUpdates.states();
    EXPECT_EQ(states.back(), MigrationImportStateCancelled);
    EXPECT_EQ(std::count(states.begin(), states.end(), MigrationImportStateDone), row().afterMainPart ? 1 : 0);
    // The fetched chat database is merged once the side has passed the merge, never after
    // the cancel.
    const bool merged = row().step > MigrationImportStateInternalMergeDb;
    EXPECT_EQ(log.countMentions("MergeImportedChatDbReq") > 0, merged);
    EXPECT_EQ(newDevice.store().loadImportState(), row().step);
    EXPECT_EQ(newDevice.engine().getMigrationSessionId(), "");
    EXPECT_FALSE(newDevice.engine().isMigrationRunning());
    EXPECT_FALSE(migration->sessionEnded()) << "a cancelled import does not end the session";
    // Nothing more went out for the import: the request in the way, if any, was the last.
    EXPECT_EQ(importRequests(), before + (row().endpoint ? 1 : 0));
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
        // Back to the choice; what was merged before the main part was reported stays merged,
        // otherwise the device's own database is as it was.
        EXPECT_TRUE(eventually(
            [this] { return newDevice.startupState() == StartupStateHandler::kWaitingForMigrationChoice; }));
        EXPECT_EQ(newDeviceHasOldRooms(), merged);
    }

    // Nothing is resumed at the next start.
    ASSERT_TRUE(newDevice.restart());
    EXPECT_TRUE(newDevice.events().of<MigrationImportResp>().empty());
    EXPECT_FALSE(log.mentions("Resuming migration from startup"));
}

const std::vector<MigrationStepRow> kCancelImportRows = {
    MigrationStepRow{"OpeningTheSession", "start-session", MigrationImportStateInternalUploadMigCert, false,
                     nullptr},
    MigrationStepRow{"UploadingTheCertificate", "certificate-upload",
                     MigrationImportStateInternalFetchEncDbKey, false, nullptr},
    MigrationStepRow{"FetchingTheKeyPackage", "dbkey-download", MigrationImportStateInternalFetchChatsDb,
                     false, nullptr},
    MigrationStepRow{"FetchingTheChatDatabase", "chatdb-download", MigrationImportStateInternalMergeDb,
                     false, nullptr},
    MigrationStepRow{"FetchingAnAttachment", "attachment-download",
                     MigrationImportStateInternalAttachmentDownload, true, nullptr},
    // The chat database fetched, the cancel acts before the merge request goes out.
    MigrationStepRow{"MergingTheChatDatabase", nullptr, MigrationImportStateInternalMergeDb, false,
                     MigrationStateHandler::kImportStateKey},
    // Merged and deployed, the cancel acts before the main part is reported.
    MigrationStepRow{"ReportingTheMainPart", nullptr, MigrationImportStateInternalMainPartDone, false,
                     MigrationStateHandler::kImportStateKey}};
INSTANTIATE_TEST_SUITE_P(First, MigrationCancelImport,
                         ::testing::ValuesIn(migrationRowPair(kCancelImportRows, 0)), migrationStepRowName);
INSTANTIATE_TEST_SUITE_P(Second, MigrationCancelImport,
                         ::testing::ValuesIn(migrationRowPair(kCancelImportRows, 1)), migrationStepRowName);
INSTANTIATE_TEST_SUITE_P(Third, MigrationCancelImport,
                         ::testing::ValuesIn(migrationRowPair(kCancelImportRows, 2)), migrationStepRowName);
INSTANTIATE_TEST_SUITE_P(Fourth, MigrationCancelImport,
                         ::testing::ValuesIn(migrationRowPair(kCancelImportRows, 3)), migrationStepRowName);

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
    runUntilHeld(exportUpdates);
    const int before = row().endpoint ? migration->requestCount(row().endpoint) : 0;
    const std::string loaded =
        std::string("Load migration state: '") + migrationExportStateInternalToString(row().step) + "'";
    const std::size_t loadedBefore = log.countMentions(loaded);
    ASSERT_NO_FATAL_FAILURE(restartWhileHeld(oldDevice));

    ASSERT_TRUE(eventuallyOpening([this] { return importDone() && exportDone(); }))
        << "import step " << newDevice.store().loadImportState() << ", export step "
        << oldDevice.store().loadExportState();
    EXPECT_TRUE(log.mentions("Resuming migration from startup"));
    EXPECT_TRUE(eventually([&] { return log.countMentions(loaded) > loadedBefore; }))
        << "not resumed at the stored step";
    if (row().endpoint) {
        // The step's request went out again.
        EXPECT_GE(migration->requestCount(row().endpoint), before + 2);
    }
    // Only an export stopped before its first stored step starts again: it reports Started
    // once more and pauses the restarted SIP core; any later step pauses nothing. Before the
    // main part was over the resumed export reports its end.
    const bool fromTheStart = row().step == MigrationExportStateInternalIdle;
    EXPECT_EQ(oldDevice.transport->callsOf("pauseLinphone").size(), fromTheStart ? 1u : 0u);
    std::vector<int> resumed;
    if (fromTheStart) {
        resumed.push_back(MigrationExportStateStarted);
    }
    if (row().step < MigrationExportStateInternalAttachmentUpload) {
        resumed.push_back(MigrationExportStateDone);
        EXPECT_TRUE(eventually([this] { return oldDevice.transport->callsOf("resumeLinphone").size() == 1; }));
    }
    EXPECT_TRUE(eventually([&] {
        return notifiedStates(oldDevice.events().of<MigrationExportResp>()) == resumed;
    })) << ::testing::PrintToString(notifiedStates(oldDevice.events().of<MigrationExportResp>()));
    EXPECT_EQ(oldDevice.startupState(), StartupStateHandler::kNormal);
    EXPECT_EQ(oldDevice.engine().getMigrationSessionId(), "");
    for (const std::string& id : attachmentIds()) {
        EXPECT_EQ(oldDevice.migrationStatusOf(id), 3) << id;
    }
    ASSERT_NO_FATAL_FAILURE(expectOldContentOn(newDevice));
}

const std::vector<MigrationStepRow> kResumeExportRows = {
    MigrationStepRow{"FetchingTheCertificate", "certificate-download",
                     MigrationExportStateInternalFetchMigCert, false, nullptr},
    MigrationStepRow{"UploadingTheChatDatabase", "chatdb-upload", MigrationExportStateInternalUploadChatsdb,
                     false, nullptr},
    MigrationStepRow{"UploadingTheKeyPackage", "dbkey-upload", MigrationExportStateInternalUploadEncDbKeyPack,
                     false, nullptr},
    MigrationStepRow{"UploadingAnAttachment", "attachment-upload",
                     MigrationExportStateInternalAttachmentUpload, true, nullptr},
    // Stopped at the start, with the session stored and the SIP core's pause not yet done.
    MigrationStepRow{"PausingTheSipCore", nullptr, MigrationExportStateInternalIdle, false,
                     MigrationStateHandler::kSessionIdKey},
    MigrationStepRow{"MarkingTheAttachments", nullptr, MigrationExportStateInternalMarkAttachments, false,
                     MigrationStateHandler::kExportStateKey},
    MigrationStepRow{"ReportingTheMainPart", nullptr, MigrationExportStateInternalMainPartDone, false,
                     MigrationStateHandler::kExportStateKey},
    // Stopped while the SIP core's pause ran: the pause's answer never came back, so the
    // export had stored no step and starts again as above.
    MigrationStepRow{"PausingTheSipCoreOnItsThread", nullptr, MigrationExportStateInternalIdle, false, nullptr,
                     "received request: EnterMigrationModeReq", MigrationExportStateStarted}};
INSTANTIATE_TEST_SUITE_P(First, MigrationResumeExport,
                         ::testing::ValuesIn(migrationRowPair(kResumeExportRows, 0)), migrationStepRowName);
INSTANTIATE_TEST_SUITE_P(Second, MigrationResumeExport,
                         ::testing::ValuesIn(migrationRowPair(kResumeExportRows, 1)), migrationStepRowName);
INSTANTIATE_TEST_SUITE_P(Third, MigrationResumeExport,
                         ::testing::ValuesIn(migrationRowPair(kResumeExportRows, 2)), migrationStepRowName);
INSTANTIATE_TEST_SUITE_P(Fourth, MigrationResumeExport,
                         ::testing::ValuesIn(migrationRowPair(kResumeExportRows, 3)), migrationStepRowName);

// ---- Restart of the new device ----

using MigrationResumeImport = MigrationAtEachStep;

TEST_P(MigrationResumeImport, TheRestartedImportResumesAtItsStepAsTheResumeDecisionSays) {
    ASSERT_NO_FATAL_FAILURE(fillOldDevice());
    runUntilHeld(importUpdates);
    // The core thread's note that a merge took long comes later: only its start counts.
    const char* mergeTaken = "received request: MergeImportedChatDbReq";
    const std::size_t mergesBefore = log.countMentions(mergeTaken);
    const std::string loaded =
        std::string("Load migration state: '") + migrationImportStateInternalToString(row().step) + "'";
    const std::size_t loadedBefore = log.countMentions(loaded);
    ASSERT_NO_FATAL_FAILURE(restartWhileHeld(newDevice));
    if (heldAt("certificate-upload")) {
        startExport(sessionId);
    }
    EXPECT_TRUE(log.waitForMention("Resuming migration from startup"));
    EXPECT_TRUE(eventually([&] { return log.countMentions(loaded) > loadedBefore; }))
        << "not resumed at the stored step";

    // Resumed before the session had started, the import enters its start again, which runs
    // only at the migration choice (code 2): it fails and the device goes back to the choice.
    if (heldAt("start-session")) {
        const auto states = [this] { return notifiedStates(newDevice.events().of<MigrationImportResp>()); };
        ASSERT_TRUE(eventuallyOpening([&] {
            return states() == std::vector<int>{MigrationImportStateError};
        })) << ::testing::PrintToString(states());
        EXPECT_EQ(newDevice.events().of<MigrationImportResp>().front()->getCode(), 2);
        EXPECT_TRUE(eventually(
            [this] { return newDevice.startupState() == StartupStateHandler::kWaitingForMigrationChoice; }));
        EXPECT_EQ(newDevice.engine().getMigrationSessionId(), "");
        EXPECT_FALSE(newDeviceHasOldRooms());
        return;
    }
    ASSERT_TRUE(eventuallyOpening([this] { return importDone() && exportDone(); }))
        << "import step " << newDevice.store().loadImportState();
    // Before the merge the resumed import reports the wait for the old device again (the key
    // package lived only in the interrupted run, and the chat database and the merge need
    // it, so it is fetched again); until the main part was reported, its end.
    std::vector<int> resumed;
    if (row().step <= MigrationImportStateInternalMergeDb) {
        resumed.push_back(MigrationImportStateWaitingForExport);
    }
    if (row().step <= MigrationImportStateInternalMainPartDone) {
        resumed.push_back(MigrationImportStateDone);
    }
    EXPECT_EQ(notifiedStates(newDevice.events().of<MigrationImportResp>()), resumed);
    if (row().step > MigrationImportStateInternalMergeDb) {
        EXPECT_EQ(log.countMentions(mergeTaken), mergesBefore) << "merged a second time";
    }
    EXPECT_EQ(newDevice.startupState(), StartupStateHandler::kNormal);
    EXPECT_EQ(newDevice.engine().getMigrationSessionId(), "");
    EXPECT_TRUE(migration->sessionEnded());
    ASSERT_NO_FATAL_FAILURE(expectOldContentOn(newDevice));
}

const std::vector<MigrationStepRow> kResumeImportRows = {
    MigrationStepRow{"OpeningTheSession", "start-session", MigrationImportStateInternalIdle, false, nullptr},
    MigrationStepRow{"UploadingTheCertificate", "certificate-upload",
                     MigrationImportStateInternalUploadMigCert, false, nullptr},
    MigrationStepRow{"FetchingTheKeyPackage", "dbkey-download", MigrationImportStateInternalFetchEncDbKey,
                     false, nullptr},
    MigrationStepRow{"FetchingTheChatDatabase", "chatdb-download", MigrationImportStateInternalFetchChatsDb,
                     false, nullptr},
    MigrationStepRow{"FetchingAnAttachment", "attachment-download",
                     MigrationImportStateInternalAttachmentDownload, true, nullptr},
    MigrationStepRow{"EndingTheSession", "end-session", MigrationImportStateInternalEndSession, true, nullptr},
    // Stopped before the merge request reached the core thread.
    MigrationStepRow{"MergingTheChatDatabase", nullptr, MigrationImportStateInternalMergeDb, false,
                     MigrationStateHandler::kImportStateKey},
    // Stopped after the merge, before the main part was reported.
    MigrationStepRow{"ReportingTheMainPart", nullptr, MigrationImportStateInternalMainPartDone, false,
                     MigrationStateHandler::kImportStateKey},
    // Stopped while the merge ran on the core thread: the merge is deployed, but its answer
    // never came back. The step after the merge was deployed with it: the import goes on with
    // the attachments and never merges again.
    MigrationStepRow{"MergingTheChatDatabaseOnTheCoreThread", nullptr, MigrationImportStateInternalMainPartDone,
                     false, nullptr, "received request: MergeImportedChatDbReq", MigrationImportStateWaitingForExport}};
INSTANTIATE_TEST_SUITE_P(First, MigrationResumeImport,
                         ::testing::ValuesIn(migrationRowPair(kResumeImportRows, 0)), migrationStepRowName);
INSTANTIATE_TEST_SUITE_P(Second, MigrationResumeImport,
                         ::testing::ValuesIn(migrationRowPair(kResumeImportRows, 1)), migrationStepRowName);
INSTANTIATE_TEST_SUITE_P(Third, MigrationResumeImport,
                         ::testing::ValuesIn(migrationRowPair(kResumeImportRows, 2)), migrationStepRowName);
INSTANTIATE_TEST_SUITE_P(Fourth, MigrationResumeImport,
                         ::testing::ValuesIn(migrationRowPair(kResumeImportRows, 3)), migrationStepRowName);
INSTANTIATE_TEST_SUITE_P(Fifth, MigrationResumeImport,
                         ::testing::ValuesIn(migrationRowPair(kResumeImportRows, 4)), migrationStepRowName);

} // namespace
} // namespace vantorel::test
