// The import side of a device migration on an enrolled engine: its steps, what it sends to
// the stand-in's migration endpoints, what it keeps, and how it fails, is cancelled and
// resumes.

#include "EngineRequests.h"
#include "MigrationImportFixture.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vantorel::test {
namespace {

using orgserver::Answer;

class MigrationImport : public MigrationImportFixture {};

nlohmann::json bodyOf(const orgserver::LoggedRequest& request) { return nlohmann::json::parse(request.body); }

TEST_F(MigrationImport, TheOldDevicesChatsAndAttachmentsArriveAndTheSessionEnds) {
    const std::string chatDb = oldChatDb();
    // The old device uploads its pack only after the first fetch.
    scriptMainPart(chatDb, {{"dbkey-download", {Answer(404), Answer(200, keyPack("s-1", chatDb))}}});
    script("attachment-download", {Answer(200, "late bytes"), Answer(200, ""), Answer(200, "early bytes")});
    script("end-session", {Answer(200)});

    const auto request = startImport();
    ASSERT_TRUE(eventuallyWithRetriesDue([this] { return persistedStep() == MigrationImportStateInternalAllDone; }));
    // Updates reach the application through the output thread, after the step that sent them.
    ASSERT_TRUE(waitForUpdate(request, MigrationImportStateDone));

    // Started with the session, WaitingForExport once over the wait, Done; nothing at the end.
    EXPECT_EQ(states(request), (std::vector<int>{MigrationImportStateStarted, MigrationImportStateWaitingForExport,
                                                 MigrationImportStateDone}));
    EXPECT_EQ(updates(request).front()->getSessionId(), "s-1");
    EXPECT_EQ(migration->requestCount("dbkey-download"), 2);
    EXPECT_EQ(persistedSessionId(), "");
    EXPECT_EQ(startupState(), kImportRunning);
    EXPECT_TRUE(migrationDone());

    // The old device's history is in the main database, and every attachment is here.
    EXPECT_EQ(rows("SELECT id AS v FROM messages WHERE roomid = 'r-old' ORDER BY id"), "m-early m-late");
    EXPECT_EQ(rows("SELECT id || ':' || migration_status AS v FROM attachments ORDER BY id"),
              "a-early:3 a-late:3 a-missing:3");
    EXPECT_EQ(FileUtils::readFile(attachmentPath("a-late")), "late bytes");
    EXPECT_EQ(FileUtils::readFile(attachmentPath("a-early")), "early bytes");
    EXPECT_FALSE(std::filesystem::exists(attachmentPath("a-missing")));
    // The fetched file stays in the temporary folder, byte for byte.
    EXPECT_EQ(FileUtils::readFile(folders.temp.file("fetchedChatDb.sqlite")), chatDb);

    // What went to the server: the user, this device's certificate, the session, and the
    // attachments newest message first.
    EXPECT_EQ(bodyOf(requestsTo("start-session").at(0)), (nlohmann::json{{"user_id", kUser}}));
    const auto certificate = bodyOf(requestsTo("certificate-upload").at(0));
    EXPECT_EQ(certificate["migration_certificate"], locator->get<KeysAndCertificatesHandler>()->getClientCertificate());
    EXPECT_EQ(certificate["session_id"], "s-1");
    std::vector<std::string> asked;
    for (const auto& sent : requestsTo("attachment-download")) {
        asked.push_back(bodyOf(sent)["attachment_id"]);
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"a-late", "a-missing", "a-early"}));
    EXPECT_EQ(bodyOf(requestsTo("end-session").at(0)), (nlohmann::json{{"session_id", "s-1"}, {"user_id", kUser}}));

    // One progress event per attachment, counting down.
    std::vector<int> remaining;
    for (const auto& update : events().of<MigrationAttachmentUpdate>()) {
        remaining.push_back(update->getProgress()->getRemaining());
        EXPECT_EQ(update->getProgress()->getTotal(), 3);
    }
    EXPECT_EQ(remaining, (std::vector<int>{2, 1, 0}));
}

TEST_F(MigrationImport, StartsOnlyAtTheMigrationChoiceAndOtherwiseSendsNothing) {
    StartupStateHandler::setStartupState(db, kNormalStart);
    const auto request = startImport();
    const auto error = waitForUpdate(request, MigrationImportStateError);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->getCode(), MigrationErrorNotProvisioned);
    EXPECT_TRUE(log.has("Migration import error: Migration can only be started when startup state is Provisioned"));
    EXPECT_EQ(states(request), (std::vector<int>{MigrationImportStateError}));
    EXPECT_EQ(migration->requestCount("start-session"), 0);
    EXPECT_EQ(startupState(), kNormalStart);
}

// Every failure before the main part is done ends in Error, with code 1 for a failed transfer
// and its own code for a key pack or chat database that the user's device did not make; the
// device goes back to the migration choice, keeps its own database and forgets the session.
TEST_F(MigrationImport, AFailureBeforeTheMergeEndsInErrorAndGoesBackToTheMigrationChoice) {
    const std::string chatDb = oldChatDb();
    std::string damaged = chatDb;
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x5a);
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string logged;
        MigrationErrorCode code = MigrationErrorTransfer;
    };
    // Each case scripts the answers up to the step that fails.
    const std::vector<Case> cases{
        {"session refused", [&] { scriptMainPart(chatDb, {{"start-session", {Answer(500)}}}, "start-session"); },
         "handleStartSession() Failed: HTTPS failure: 500"},
        {"session id that is a number",
         [&] { scriptMainPart(chatDb, {{"start-session", {Answer(200, R"({"session_id":5})")}}}, "start-session"); },
         "handleStartSession() Failed: JSON failure: "},
        {"certificate refused",
         [&] { scriptMainPart(chatDb, {{"certificate-upload", {Answer(403)}}}, "certificate-upload"); },
         "MigCert upload failed: HTTPS failure: 403"},
        {"key pack too large",
         [&] {
             scriptMainPart(chatDb, {{"dbkey-download", {Answer(200, std::string(8500, 'k'))}}}, "dbkey-download");
         },
         "DbKey fetch: Failed: HTTPS failure: 200"},
        {"key pack of another session",
         [&] { scriptMainPart(chatDb, {{"dbkey-download", {Answer(200, keyPack("s-2", chatDb))}}}, "dbkey-download"); },
         "DbKey fetch: Fetched DB key could not be decrypted"},
        {"key pack made by the server alone",
         [&] { scriptMainPart(chatDb, {{"dbkey-download", {Answer(200, serverKeyPack("s-1"))}}}, "dbkey-download"); },
         "DbKey fetch: the DB key pack does not come from the user's device: the package is not signed",
         MigrationErrorNotFromOwnDevice},
        {"key pack signed over another chat database",
         [&] { scriptMainPart(chatDb, {{"dbkey-download", {Answer(200, keyPack("s-1", "another database"))}}}); },
         "startMergingChatDbs: the chat database is not the one the user's device signed for",
         MigrationErrorNotFromOwnDevice},
        {"chat database not there", [&] { scriptMainPart(chatDb, {{"chatdb-download", {Answer(404)}}}); },
         "handleDownloadChatDb() Failed: HTTPS failure: 404"},
        {"no answer for the chat database",
         [&] { scriptMainPart(chatDb, {{"chatdb-download", {Answer::resetting()}}}); },
         "handleDownloadChatDb: Failure: "},
        // Signed as they are, so that the merge itself meets them.
        {"chat database cut short",
         [&] {
             const std::string cut = chatDb.substr(0, chatDb.size() / 2);
             scriptMainPart(chatDb, {{"dbkey-download", {Answer(200, keyPack("s-1", cut))}},
                                     {"chatdb-download", {Answer(200, cut)}}});
         },
         "Imported database merge failed"},
        {"chat database changed on the way",
         [&] {
             scriptMainPart(chatDb, {{"dbkey-download", {Answer(200, keyPack("s-1", damaged))}},
                                     {"chatdb-download", {Answer(200, damaged)}}});
         },
         "Imported database merge failed"},
    };
    const std::string ownRooms = rows("SELECT id AS v FROM rooms ORDER BY id");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartupStateHandler::setStartupState(db, kMigrationChoice);
        c.prepare();
        log.clear();
        const auto request = startImport();
        const auto error = waitForUpdate(request, MigrationImportStateError);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->getCode(), c.code);
        EXPECT_TRUE(log.mentionsAtLevel(0, "Migration import error: " + c.logged));
        EXPECT_EQ(persistedStep(), MigrationImportStateInternalError);
        EXPECT_EQ(persistedSessionId(), "");
        EXPECT_EQ(startupState(), kMigrationChoice);
        EXPECT_FALSE(migrationDone());
        EXPECT_EQ(rows("SELECT id AS v FROM rooms ORDER BY id"), ownRooms);
    }
}

TEST_F(MigrationImport, AnAnswerToTheMergeOfAnotherKindFailsTheImport) {
    StartupStateHandler::setStartupState(db, kImportRunning);
    auto request = std::make_shared<MigrationImportReq>(MigrationImportStateInternalMergeDb);
    request->setSessionId("s-1");
    handler->onMergeAnswer(request, std::make_shared<MigrationImportResp>(request, MigrationImportStateDone, "", 0));
    const auto error = waitForUpdate(request, MigrationImportStateError);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->getCode(), MigrationErrorTransfer);
    EXPECT_TRUE(log.mentions("Migration: Not expected MsgType && MsgName: MIGRATION_IMPORT && MigrationImportResp"));
    EXPECT_EQ(startupState(), kMigrationChoice);
}

// An attachment whose file cannot be written is not on this device: it waits for a retry
// and the import does not go on as if it were there.
TEST_F(MigrationImport, AnAttachmentThatCannotBeStoredIsMarkedForRetryNotDone) {
    scriptMainPart(oldChatDb());
    script("attachment-download", {Answer(200, "late bytes")});
    // Its folder cannot be made: a file stands where it would be.
    ASSERT_TRUE(FileUtils::writeFile(storage.path() + "/attachments", std::string("in the way")));

    const auto request = startImport();
    ASSERT_TRUE(waitForUpdate(request, MigrationImportStateDone));
    ASSERT_TRUE(eventually([this] { return migrationStatusOf("a-late") == AttachmentMigrationRetry; }));
    EXPECT_EQ(migrationStatusOf("a-missing"), AttachmentMigrationToDownload);
    EXPECT_TRUE(events().of<MigrationAttachmentUpdate>().empty());

    // The cancel does not wait for the rest of the retry wait.
    cancelImport();
    ASSERT_TRUE(waitForUpdate(request, MigrationImportStateCancelled));
    EXPECT_EQ(migration->requestCount("attachment-download"), 1);
    EXPECT_EQ(persistedSessionId(), "");
}

// A cancel acts at the next step entered: the step sends nothing and Cancelled is reported.
// Only AllDone and Error are not stopped by it.
TEST_F(MigrationImport, ACancelStopsTheImportAtWhicheverStepComesNext) {
    struct Case {
        MigrationImportStateInternal step;
        const char* endpoint;
    };
    const std::vector<Case> cases{
        {MigrationImportStateInternalUploadMigCert, "certificate-upload"},
        {MigrationImportStateInternalFetchEncDbKey, "dbkey-download"},
        {MigrationImportStateInternalFetchChatsDb, "chatdb-download"},
        {MigrationImportStateInternalMergeDb, nullptr},
        {MigrationImportStateInternalMainPartDone, nullptr},
        {MigrationImportStateInternalAttachmentDownload, "attachment-download"},
        {MigrationImportStateInternalEndSession, "end-session"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        StartupStateHandler::setStartupState(db, kImportRunning);
        cancelImport();
        const auto request = resumeImport(c.step, "s-1");
        ASSERT_TRUE(waitForUpdate(request, MigrationImportStateCancelled));
        EXPECT_EQ(states(request), (std::vector<int>{MigrationImportStateCancelled}));
        EXPECT_EQ(persistedSessionId(), "");
        EXPECT_FALSE(migrationDone());
        if (c.endpoint != nullptr) {
            EXPECT_EQ(migration->requestCount(c.endpoint), 0);
        }
    }
    EXPECT_EQ(rows("SELECT id AS v FROM rooms WHERE id = 'r-old'"), "");
}

TEST_F(MigrationImport, ACancelAfterTheEndChangesNothingAndTheErrorStepStillReports) {
    MigrationStateHandler(db, locator).storeSessionId("s-1");
    cancelImport();
    const auto done = startImport(MigrationImportStateInternalAllDone);
    ASSERT_TRUE(eventually([this] { return persistedSessionId().empty(); }));
    // The Error step passes no gate: it reports even with the cancel still waiting.
    const auto failed = startImport(MigrationImportStateInternalError);
    const auto error = waitForUpdate(failed, MigrationImportStateError);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->getCode(), 0);
    EXPECT_TRUE(updates(done).empty());
    EXPECT_EQ(migrationRequests(), 0);
}

// An interrupted import goes on at its persisted step; what only the request held (the key
// pack) is fetched again from the server.
TEST_F(MigrationImport, AResumedImportGoesOnAtItsStep) {
    const std::string chatDb = oldChatDb();

    // The certificate is uploaded again and the wait for the pack reported again.
    StartupStateHandler::setStartupState(db, kImportRunning);
    script("certificate-upload", {Answer(200)});
    script("dbkey-download", {Answer(500)});
    auto request = resumeImport(MigrationImportStateInternalUploadMigCert, "s-1");
    ASSERT_TRUE(waitForUpdate(request, MigrationImportStateError));
    EXPECT_EQ(states(request), (std::vector<int>{MigrationImportStateWaitingForExport, MigrationImportStateError}));
    EXPECT_EQ(bodyOf(requestsTo("certificate-upload").at(0))["session_id"], "s-1");
    EXPECT_EQ(startupState(), kMigrationChoice);

    // Stopped at the merge before it was deployed: the pack is fetched again (the server still
    // holds it), then the chat database, and the merge is done.
    StartupStateHandler::setStartupState(db, kImportRunning);
    script("dbkey-download", {Answer(200, keyPack("s-1", chatDb))});
    script("chatdb-download", {Answer(200, chatDb)});
    request = resumeImport(MigrationImportStateInternalMergeDb, "s-1");
    ASSERT_TRUE(waitForUpdate(request, MigrationImportStateDone));
    // The handler reported the wait for the old device in this run already.
    EXPECT_EQ(states(request), (std::vector<int>{MigrationImportStateDone}));
    EXPECT_EQ(migration->requestCount("dbkey-download"), 2);
    EXPECT_EQ(rows("SELECT id AS v FROM messages WHERE roomid = 'r-old' ORDER BY id"), "m-early m-late");
    EXPECT_EQ(migration->requestCount("chatdb-download"), 1);
    // The attachments are asked for next (the stand-in has none).
    ASSERT_TRUE(log.waitForMention("Attachment download failed with error 404"));
    EXPECT_EQ(persistedStep(), MigrationImportStateInternalAttachmentDownload);

    // After a restart, a failed import persisted as such reports its error once more, with
    // the new handler's code 0, and sends nothing.
    handler->stop();
    handler = std::make_shared<ReachableImportHandler>(engine().shared_from_this(), db, locator);
    locator->get<SdkThread>()->setMigrationHandler(handler);
    const int sent = migrationRequests();
    request = resumeImport(MigrationImportStateInternalError, "");
    const auto error = waitForUpdate(request, MigrationImportStateError);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->getCode(), 0);
    EXPECT_EQ(migrationRequests(), sent);
}

TEST_F(MigrationImport, AResumedAttachmentPhaseTakesTheAttachmentsStillMarked) {
    StartupStateHandler::setStartupState(db, kNormalStart);
    // The chats are here already; one attachment came before the interruption.
    db->executeScript("INSERT INTO messages (id, roomid, userid, content, status, type, sent) VALUES "
                      "('m-1', 'r-own', 'ada', 'x', 3, 0, 10), ('m-2', 'r-own', 'ada', 'y', 3, 0, 20);"
                      "INSERT INTO attachments (id, status, contentType, filepath, migration_status) VALUES "
                      "('a-1', 3, 1, '${StorageDir}/attachments/a-1', 3), "
                      "('a-2', 3, 1, '${StorageDir}/attachments/a-2', 2);"
                      "INSERT INTO messages_attachments (messageid, attachmentid) VALUES ('m-1', 'a-1'), "
                      "('m-2', 'a-2');",
                      true);
    script("attachment-download", {Answer(200, "second")});
    script("end-session", {Answer(200)});
    const auto request = resumeImport(MigrationImportStateInternalAttachmentDownload, "s-1");
    ASSERT_TRUE(eventually([this] { return persistedStep() == MigrationImportStateInternalAllDone; }));
    EXPECT_TRUE(updates(request).empty());
    EXPECT_EQ(rows("SELECT id || ':' || migration_status AS v FROM attachments ORDER BY id"), "a-1:3 a-2:3");
    EXPECT_EQ(FileUtils::readFile(attachmentPath("a-2")), "second");
    EXPECT_EQ(migration->requestCount("attachment-download"), 1);
    EXPECT_EQ(bodyOf(requestsTo("end-session").at(0))["session_id"], "s-1");
}

TEST_F(MigrationImport, MigrationSwitchedOffBetweenTwoStepsEndsInErrorWithCode5) {
    script("start-session", {Answer(200, R"({"session_id":"s-1"})")});
    script("certificate-upload", {Answer(200)});
    script("dbkey-download", {Answer(404)});
    const auto request = startImport();
    ASSERT_TRUE(waitForUpdate(request, MigrationImportStateWaitingForExport));
    engine().setFeatureOverrides({{FeatureEnableMigration, false}});
    // The next step is the retry of the pack; it does not run.
    ASSERT_TRUE(eventuallyWithRetriesDue([&] { return updateOf(request, MigrationImportStateError) != nullptr; }));
    const auto error = updateOf(request, MigrationImportStateError);
    EXPECT_EQ(error->getCode(), MigrationErrorDisabled);
    EXPECT_EQ(migration->requestCount("dbkey-download"), 1);
    EXPECT_EQ(startupState(), kMigrationChoice);
}

TEST_F(MigrationImport, AnExportAskedForWhileTheImportRunsIsAnsweredWithTheReason) {
    const auto request = startImport();
    ASSERT_TRUE(waitForUpdate(request, MigrationImportStateWaitingForExport));

    AnswerCatcher answers;
    auto exportRequest = std::make_shared<MigrationExportReq>(MigrationExportStateInternalIdle);
    exportRequest->setSessionId("s-9");
    exportRequest->setCallback(answers.callback());
    locator->get<SdkThread>()->sendRequest(exportRequest);
    const auto refused = answers.waitFor<MigrationExportResp>(exportRequest->getRequestId());
    ASSERT_NE(refused, nullptr) << "the export went unanswered";
    EXPECT_EQ(refused->getState(), MigrationExportStateError);
    EXPECT_EQ(refused->getCode(), MigrationErrorOtherSideRunning);
    EXPECT_EQ(refused->getSessionId(), "s-9");
    EXPECT_EQ(MigrationStateHandler(db, locator).loadExportState(), 0) << "nothing is kept of the export";
    EXPECT_TRUE(handler->isRunning());
}

// The old device usually uploads its pack seconds after the new device's certificate: the
// pack is asked for about every second, and after two minutes of waiting every ten seconds.
// Each retry's line is logged once its wait has begun: only then does the test move the clock.
TEST_F(MigrationImport, TheKeyPackIsAskedForAboutEverySecondAtFirstAndLessOftenLater) {
    using namespace std::chrono_literals;
    const auto retriesIn = [this](const std::string& delay) {
        return log.countMentions("File not found yet... retry in " + delay);
    };
    const auto request = startImport();
    ASSERT_TRUE(eventually([&] { return retriesIn("1000 ms") == 1; })) << "the first retry, in a second";
    for (std::size_t asked = 2; asked <= 3; ++asked) {
        retryClock->advance(1100ms);
        ASSERT_TRUE(eventually([&] { return retriesIn("1000 ms") == asked; }))
            << "retry " << asked << " in a second, 1.1 s after the one before; " << retriesIn("1000 ms")
            << " were scheduled";
    }
    retryClock->advance(2min);
    ASSERT_TRUE(eventually([&] { return retriesIn("10000 ms") == 1; })) << "a retry in ten seconds after two minutes";
    retryClock->advance(10100ms);
    ASSERT_TRUE(eventually([&] { return retriesIn("10000 ms") == 2; }))
        << "the second retry in ten seconds, 10.1 s after the first";
    EXPECT_EQ(migration->requestCount("dbkey-download"), 5);
    EXPECT_EQ(states(request), (std::vector<int>{MigrationImportStateStarted, MigrationImportStateWaitingForExport}));
}

// Files that never come do not keep the device migrating for ever: after a long run of
// failed downloads with none arriving, the ones still failing count as missing, the import
// ends, and the last progress names how many are missing.
TEST_F(MigrationImport, AttachmentsThatNeverArriveCountAsMissingAndTheImportEnds) {
    scriptMainPart(oldChatDb());
    // Only the newest arrives; the server has none of the other two.
    script("attachment-download", {Answer(200, "late bytes")});
    script("end-session", {Answer(200)});

    const auto request = startImport();
    ASSERT_TRUE(eventuallyWithRetriesDue([this] { return persistedStep() == MigrationImportStateInternalAllDone; }))
        << "step " << persistedStep();
    EXPECT_EQ(rows("SELECT id || ':' || migration_status AS v FROM attachments ORDER BY id"),
              "a-early:5 a-late:3 a-missing:5");
    EXPECT_EQ(FileUtils::readFile(attachmentPath("a-late")), "late bytes");
    EXPECT_GT(migration->requestCount("attachment-download"), MigrationImportHandler::kMaxFailuresWithoutProgress);
    ASSERT_TRUE(eventually([this] { return events().of<MigrationAttachmentUpdate>().size() == 3; }));
    const auto last = events().of<MigrationAttachmentUpdate>().back()->getProgress();
    EXPECT_EQ(last->getTotal(), 3);
    EXPECT_EQ(last->getRemaining(), 0);
    EXPECT_EQ(last->getMissing(), 2);
    EXPECT_EQ(engine().getMigrationStatus()->getMissing(), 2);
    EXPECT_TRUE(eventually([this] { return !handler->isRunning(); })) << "still migrating";
    EXPECT_EQ(states(request), (std::vector<int>{MigrationImportStateStarted, MigrationImportStateWaitingForExport,
                                                 MigrationImportStateDone}));
}

// A device that is not told of an endpoint fails at that step without sending anything.
class MigrationImportWithoutChatDb : public MigrationImportFixture {
protected:
    std::vector<std::string> leftOutEndpoints() const override { return {"chatdb-download"}; }
};

TEST_F(MigrationImportWithoutChatDb, AMissingEndpointEndsInErrorWithCode4) {
    scriptMainPart(oldChatDb());
    const auto request = startImport();
    const auto error = waitForUpdate(request, MigrationImportStateError);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->getCode(), MigrationErrorNotOffered);
    EXPECT_TRUE(log.mentions("Migration import error: Post request for migration-chatdb-download fails!"));
    EXPECT_EQ(migration->requestCount("chatdb-download"), 0);
}

} // namespace
} // namespace vantorel::test
