// The export of the account to a new device, run through the enrolled engine's own
// operations (`startMigrationExport`, `cancelMigration`) against the stand-in's migration
// endpoints: what went over the wire and what the stand-in holds, the updates the caller and
// the application hear, and the SIP core (fake transport) paused for the main part. The test
// plays the new device: it starts the session and uploads its certificate.

#include "EngineFixture.h"
#include "HoldPoint.h"
#include "MigrationContent.h"
#include "MigrationEndpoints.h"
#include "MigrationExportUpdates.h"
#include "communication-sdk/ConnectionEvents.h"
#include "communication-sdk/MigrationAttachmentProgress.h"
#include "communication-sdk/MigrationExportState.h"
#include "crypto/KeysAndCertificatesHandler.h"
#include "handlers/migration/MigrationFuncs.h"
#include "handlers/migration/MigrationStateHandler.h"
#include "handlers/state/ServiceLocator.h"
#include "handlers/state/StartupStateHandler.h"
#include "handlers/state/SystemStateHandler.h"
#include "http/HttpRequest.h"
#include "http/HttpResponse.h"
#include "messenger/requests/MigrationRequests.h"
#include "misc/FileUtils.h"
#include "threads/RequestRouter.h"

#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vantorel::test {
namespace {

constexpr const char* kExportUser = "alice";

using ExportUpdates = MigrationExportUpdates;


class EngineMigrationExport : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        enrolmentServer.start();
        migration = orgserver::MigrationEndpoints::install(primary, kExportUser);
        StandInAccount account =
            StandInAccount::install(enrolmentServer, primary,
                                    {.password = kPassword,
                                     .deviceKey = kDeviceKey,
                                     .inviteId = kInviteId,
                                     .moreEndpoints = orgserver::MigrationEndpoints::endpointRows(primary)});
        enrolment = std::move(account.enrolment);
        keyService = std::move(account.keyService);
        data = std::move(account.data);
        device = std::move(account.device);
        startMessenger();
        ASSERT_EQ(enrol().back(), 10);
        ASSERT_TRUE(eventually([this] { return engine().isDatabaseOpen(); }));
        db = engine().getMainDatabase();
        // The pause and resume requests reach the transport through the core thread; a
        // test may hold the pause there.
        engine().getServiceLocator()->get<RequestRouter>()->registerHandler(
            CommonHeaderType::PAUSE_LINPHONE_CORE, [this](const RequestPtr&) { pauseHold.pass(); });
    }
    void TearDown() override {
        pauseHold.release();
        db.reset();
        EngineFixture::TearDown();
    }

    // ---- The new device's part ----

    // A new session with the certificate uploaded, as the new device leaves it before the
    // user starts the export on the old one; its id.
    std::string newDeviceSession() {
        const auto started = postAsNewDevice("start-session", {{"user_id", kExportUser}});
        EXPECT_EQ(started->getStatus(), 200);
        const std::string sessionId = started->getBodyAsJson().at("session_id").get<std::string>();
        const auto uploaded =
            postAsNewDevice("certificate-upload",
                            {{"migration_certificate", orgserver::TestPki::instance().read("sip-alice.pem")},
                             {"session_id", sessionId},
                             {"user_id", kExportUser}});
        EXPECT_EQ(uploaded->getStatus(), 200);
        primary.requests().clear();
        return sessionId;
    }
    std::shared_ptr<HttpResponse> postAsNewDevice(const std::string& name, const nlohmann::json& body) {
        const std::string text = body.dump();
        auto request = std::make_shared<HttpRequest>(
            primary.url(std::string(orgserver::MigrationEndpoints::kPathPrefix) + name),
            SecureBytes(text.begin(), text.end()), "application/json");
        request->addHeader("userid", SecureString(kExportUser));
        request->addHeader("password", SecureString("new-device-password"));
        request->addHeader("devicekey", SecureString("device-2"));
        return run(request);
    }

    // ---- What the old device and the stand-in show ----

    // The migration endpoints the engine called, in order (names without the prefix).
    std::vector<std::string> wire() {
        const std::string prefix = orgserver::MigrationEndpoints::kPathPrefix;
        std::vector<std::string> names;
        for (const auto& request : primary.requests().all()) {
            if (request.path.rfind(prefix, 0) == 0) {
                names.push_back(request.path.substr(prefix.size()));
            }
        }
        return names;
    }
    std::vector<std::string> storedSteps() const {
        std::vector<std::string> steps;
        const std::string prefix = "Store migration export state '";
        for (const std::string& line : log.all()) {
            if (const auto at = line.find(prefix); at != std::string::npos) {
                steps.push_back(line.substr(at + prefix.size(), line.size() - at - prefix.size() - 1));
            }
        }
        return steps;
    }
    MigrationExportStateInternal storedStep() const {
        return static_cast<MigrationExportStateInternal>(
            MigrationStateHandler(db, engine().getServiceLocator()).loadExportState());
    }
    bool waitForStoredStep(MigrationExportStateInternal step) const {
        return eventually([&] { return storedStep() == step; });
    }
    std::size_t transportCalls(const char* name) const { return transport->callsOf(name).size(); }
    int attachmentMigrationStatus(const std::string& id) const {
        const DatabaseResult rows =
            db->executeQuery("SELECT migration_status FROM attachments WHERE id = ?;", {id}, true);
        return rows.empty() ? -1 : static_cast<int>(rows.front().getInt("migration_status"));
    }

    std::shared_ptr<orgserver::MigrationEndpoints> migration;
    std::shared_ptr<Database> db;
    ExportUpdates updates;
    HoldPoint pauseHold;
};

TEST_F(EngineMigrationExport, MovesTheChatDatabaseKeyAndAttachmentsToTheStandInAroundAPausedSipCore) {
    storeAttachedMessage(*db, storage.path(), "a-old", 1000, "oldest content");
    storeAttachedMessage(*db, storage.path(), "a-new", 3000, "newest content");
    storeAttachedMessage(*db, storage.path(), "a-gone", 2000, ""); // its file was deleted
    const std::string sessionId = newDeviceSession();

    engine().startMigrationExport(sessionId, updates.callback());

    ASSERT_TRUE(waitForStoredStep(MigrationExportStateInternalAllDone));
    EXPECT_EQ(updates.all(), (std::vector<std::pair<int, int>>{{MigrationExportStateStarted, 0},
                                                               {MigrationExportStateDone, 0}}));
    EXPECT_EQ(
        storedSteps(),
        (std::vector<std::string>{
            "MigrationExportStateInternalFetchMigCert", "MigrationExportStateInternalUploadChatsdb",
            "MigrationExportStateInternalUploadEncDbKeyPack", "MigrationExportStateInternalMarkAttachments",
            "MigrationExportStateInternalMainPartDone", "MigrationExportStateInternalAttachmentUpload",
            "MigrationExportStateInternalAttachmentUpload", "MigrationExportStateInternalAttachmentUpload",
            "MigrationExportStateInternalAttachmentUpload", "MigrationExportStateInternalAllDone"}));
    EXPECT_EQ(wire(),
              (std::vector<std::string>{"certificate-download", "chatdb-upload", "dbkey-upload",
                                        "attachment-upload", "attachment-upload", "attachment-upload"}));

    // The SIP core paused once for the main part and runs again; the device starts normally.
    EXPECT_TRUE(eventually([&] { return transportCalls("resumeLinphone") == 1; }));
    EXPECT_EQ(transportCalls("pauseLinphone"), 1u);
    EXPECT_EQ(engine().getStartupState(), StartupStateHandler::kNormal);

    // The stand-in holds the migration copy, and a key package that opens with the new
    // device's key to this device's database key.
    EXPECT_EQ(migration->chatDb(), FileUtils::readFile(db->getMigrationCopyPath()));
    const SecureBytes key =
        engine().getServiceLocator()->get<KeysAndCertificatesHandler>()->getPrefixedDbKey();
    EXPECT_EQ(extractDbKey(migration->keyPackage(),
                           SecureString(orgserver::TestPki::instance().read("sip-alice.key")), sessionId),
              key);

    // Every attachment, the one without a file as the empty file.
    EXPECT_EQ(migration->attachments(),
              (std::map<std::string, std::string>{
                  {"a-new", "newest content"}, {"a-gone", ""}, {"a-old", "oldest content"}}));
    EXPECT_TRUE(log.has("Attachment file does not exist for attachment a-gone, upload empty file instead"));
    EXPECT_TRUE(FileUtils::fileExists(engine().getTempDirectory() + "/empty.bin"));
    for (const std::string id : {"a-new", "a-gone", "a-old"}) {
        EXPECT_EQ(attachmentMigrationStatus(id), 3) << id;
    }
    // The application heard the progress after each upload, newest message first.
    ASSERT_TRUE(eventually([&] { return events().of<MigrationAttachmentUpdate>().size() == 3; }));
    const auto progress = events().of<MigrationAttachmentUpdate>();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(progress[i]->getProgress()->getDone(), i + 1);
        EXPECT_EQ(progress[i]->getProgress()->getTotal(), 3);
    }

    // Over: nothing left to resume, and the engine's periodic work comes back.
    EXPECT_TRUE(eventually([&] { return engine().getMigrationSessionId().empty(); }));
    EXPECT_TRUE(eventually([&] { return !engine().isMigrationRunning(); }));
}

// Each row puts one failure in the export's way at the stand-in or in the device's view of
// it. The export ends in Error with the row's code; nothing goes over the wire after the
// failure; the session is forgotten and the SIP core, paused once the export began, runs again.
TEST_F(EngineMigrationExport, EachFailureEndsTheExportWithItsCodeAndTheSipCoreRunningAgain) {
    const std::string big(8500, ' ');
    storeAttachedMessage(*db, storage.path(), "a-1", 1000, "content");
    struct Case {
        std::string name;
        std::function<void()> putInTheWay;
        int code;
        std::vector<std::string> wire;
        std::string logged;
        // Refused before it began: no Started update, the SIP core never paused.
        bool refusedAtOnce = false;
    };
    // The device's endpoint table lacks the endpoint.
    const auto withoutEndpoint = [this](const std::string& name) {
        return [this, name] {
            db->executeQuery("DELETE FROM server_endpoints WHERE functionality = ?;", {"migration-" + name},
                             false);
        };
    };
    // The stand-in answers the endpoint's next request so instead of serving it.
    const auto interrupted = [this](const std::string& name, const orgserver::Answer& answer) {
        return [this, name, answer] { migration->interrupt(name, {answer}); };
    };
    // The stand-in hands out this certificate instead of the new device's.
    const auto certificate = [this](const std::string& file) {
        return [this, file] { migration->replaceCertificate(orgserver::TestPki::instance().read(file)); };
    };
    const std::vector<std::string> cert = {"certificate-download"};
    const std::vector<std::string> certAndChatDb = {"certificate-download", "chatdb-upload"};
    const std::vector<std::string> mainPart = {"certificate-download", "chatdb-upload", "dbkey-upload"};
    const std::vector<Case> cases = {
        {"the server offers no migration",
         withoutEndpoint("start-session"),
         4,
         {},
         "Server does not have migration support",
         true},
        {"migration switched off",
         [this] {
             engine().setFeatureOverrides({{FeatureEnableMigration, false}});
         },
         5,
         {},
         "Migration is disabled on the server",
         true},
        {"no certificate endpoint",
         withoutEndpoint("certificate-download"),
         4,
         {},
         "Post request for migration-certificate-download fails!"},
        {"certificate answer 500", interrupted("certificate-download", orgserver::Answer(500)), 3, cert,
         "MigCerts fetch failed: HTTPS failure: 500"},
        {"certificate answer too long", interrupted("certificate-download", orgserver::Answer(200, big)), 3,
         cert, "MigCerts fetch failed: HTTPS failure: 200"},
        {"certificate of another user", certificate("sip-bob.pem"), 1, cert,
         "No packs with encrypted DB key"},
        {"certificate of another CA", certificate("other-server.pem"), 1, cert,
         "No packs with encrypted DB key"},
        {"expired certificate", certificate("expired.pem"), 1, cert, "No packs with encrypted DB key"},
        {"no chat database endpoint", withoutEndpoint("chatdb-upload"), 1, cert,
         "Chat DB upload failed with error -2"},
        {"chat database answer 500", interrupted("chatdb-upload", orgserver::Answer(500)), 1, certAndChatDb,
         "Chat DB upload failed with error 500"},
        {"no key pack endpoint", withoutEndpoint("dbkey-upload"), 4, certAndChatDb,
         "Post request for migration-dbkey-upload fails!"},
        {"key pack answer 403", interrupted("dbkey-upload", orgserver::Answer(403)), 1, mainPart,
         "DBKey packs upload failed: HTTPS failure: 403"},
    };
    const auto allEndpoints = orgserver::MigrationEndpoints::endpointRows(primary);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // As the account stands without a failure in the way.
        db->executeQuery("DELETE FROM server_endpoints WHERE functionality LIKE 'migration-%';", {}, false);
        for (const auto& row : allEndpoints) {
            db->executeQuery("INSERT INTO server_endpoints (domain, functionality, method, url) "
                             "VALUES (?, ?, ?, ?);",
                             {db->getDomain(), row.functionality, row.method, row.url}, false);
        }
        engine().setFeatureOverrides({});
        migration->replaceCertificate("");
        db->executeQuery("UPDATE attachments SET migration_status = 0;", {}, false);
        const std::string sessionId = newDeviceSession();
        log.clear();
        updates.clear();
        const std::size_t pausedBefore = transportCalls("pauseLinphone");
        const std::size_t resumedBefore = transportCalls("resumeLinphone");

        c.putInTheWay();
        engine().startMigrationExport(sessionId, updates.callback());

        const auto code = updates.waitFor(MigrationExportStateError);
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(*code, c.code);
        EXPECT_TRUE(log.waitForMention("Migration export error: " + c.logged)) << c.logged;
        EXPECT_TRUE(waitForStoredStep(MigrationExportStateInternalError));
        EXPECT_TRUE(eventually([&] { return !engine().isMigrationRunning(); }));
        EXPECT_EQ(wire(), c.wire);
        EXPECT_TRUE(migration->keyPackage().empty());
        EXPECT_TRUE(migration->attachments().empty());
        EXPECT_EQ(engine().getMigrationSessionId(), "");
        EXPECT_EQ(engine().getStartupState(), StartupStateHandler::kNormal);
        if (c.refusedAtOnce) {
            EXPECT_EQ(updates.all().size(), 1u);
            EXPECT_EQ(transportCalls("pauseLinphone"), pausedBefore);
            EXPECT_EQ(transportCalls("resumeLinphone"), resumedBefore);
        } else {
            EXPECT_EQ(updates.all().front().first, MigrationExportStateStarted);
            EXPECT_EQ(transportCalls("pauseLinphone"), pausedBefore + 1);
            EXPECT_TRUE(eventually([&] { return transportCalls("resumeLinphone") == resumedBefore + 1; }));
        }
    }
}

// A cancel takes effect at the export's next step: the export ends as Cancelled and the
// session is forgotten. A cancel during the main part resumes the SIP core; after it the core
// already runs again.
TEST_F(EngineMigrationExport, ACancelEndsTheExportAtItsNextStepWithTheSipCoreRunningAgain) {
    storeAttachedMessage(*db, storage.path(), "a-new", 2000, "new");
    storeAttachedMessage(*db, storage.path(), "a-old", 1000, "old");
    struct Case {
        std::string name;
        // Puts the export on hold at its point; true once it waits there.
        std::function<bool()> holdThere;
        std::vector<std::string> wire;
        // Resumes of the SIP core before the cancel: the main part over, it runs again.
        std::size_t resumedWhileHeld;
    };
    const std::vector<Case> cases = {
        {"while the SIP core pauses",
         [this] {
             pauseHold.hold();
             return pauseHold.waitUntilReached();
         },
         {},
         0},
        {"while a failed attachment waits for its retry",
         [this] {
             migration->interrupt("attachment-upload", {orgserver::Answer(503)});
             return eventually([&] { return attachmentMigrationStatus("a-new") == 4; });
         },
         {"certificate-download", "chatdb-upload", "dbkey-upload", "attachment-upload"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db->executeQuery("UPDATE attachments SET migration_status = 0;", {}, false);
        const std::string sessionId = newDeviceSession();
        log.clear();
        updates.clear();
        const std::size_t pausedBefore = transportCalls("pauseLinphone");
        const std::size_t resumedBefore = transportCalls("resumeLinphone");

        engine().startMigrationExport(sessionId, updates.callback());
        ASSERT_TRUE(c.holdThere());
        EXPECT_TRUE(eventually(
            [&] { return transportCalls("resumeLinphone") == resumedBefore + c.resumedWhileHeld; }));
        engine().cancelMigration();
        ASSERT_TRUE(log.waitFor("Migration - Cancel!"));
        pauseHold.release();

        const auto code = updates.waitFor(MigrationExportStateCancelled);
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(*code, 0);
        EXPECT_EQ(updates.all().front().first, MigrationExportStateStarted);
        EXPECT_EQ(wire(), c.wire);
        EXPECT_TRUE(migration->attachments().empty());
        EXPECT_TRUE(eventually([&] { return !engine().isMigrationRunning(); }));
        EXPECT_EQ(engine().getMigrationSessionId(), "");
        // Paused once and running again, whenever the cancel came.
        EXPECT_EQ(transportCalls("pauseLinphone"), pausedBefore + 1);
        EXPECT_TRUE(eventually([&] { return transportCalls("resumeLinphone") == resumedBefore + 1; }));
        EXPECT_EQ(engine().getStartupState(), StartupStateHandler::kNormal);
    }
}

// The server switches migration off while the attachments go up: the next step fails
// through the gate with code 5. What went up before keeps its status 3; nothing more is sent.
TEST_F(EngineMigrationExport, MigrationSwitchedOffDuringTheAttachmentsEndsTheExportWithCode5) {
    storeAttachedMessage(*db, storage.path(), "a-new", 3000, "newest content");
    storeAttachedMessage(*db, storage.path(), "a-mid", 2000, "middle content");
    storeAttachedMessage(*db, storage.path(), "a-old", 1000, "oldest content");
    const std::string sessionId = newDeviceSession();
    migration->hold("attachment-upload", true);

    engine().startMigrationExport(sessionId, updates.callback());
    ASSERT_TRUE(eventually([&] { return migration->waiting("attachment-upload") > 0; }));
    engine().setFeatureOverrides({{FeatureEnableMigration, false}});
    migration->hold("attachment-upload", false);

    const auto code = updates.waitFor(MigrationExportStateError);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 5);
    EXPECT_EQ(updates.all(), (std::vector<std::pair<int, int>>{{MigrationExportStateStarted, 0},
                                                               {MigrationExportStateDone, 0},
                                                               {MigrationExportStateError, 5}}));
    EXPECT_TRUE(log.waitForMention("Migration export error: Migration is disabled on the server"));
    EXPECT_TRUE(waitForStoredStep(MigrationExportStateInternalError));
    EXPECT_EQ(wire(), (std::vector<std::string>{"certificate-download", "chatdb-upload", "dbkey-upload",
                                                "attachment-upload"}));
    // The newest went up before the switch; the others were never sent and stay to upload.
    EXPECT_EQ(migration->attachments(), (std::map<std::string, std::string>{{"a-new", "newest content"}}));
    EXPECT_EQ(attachmentMigrationStatus("a-new"), 3);
    EXPECT_EQ(attachmentMigrationStatus("a-mid"), 1);
    EXPECT_EQ(attachmentMigrationStatus("a-old"), 1);
    EXPECT_EQ(engine().getMigrationSessionId(), "");
    EXPECT_TRUE(eventually([&] { return !engine().isMigrationRunning(); }));
    // In normal use since the main part: the SIP core, paused once, runs on.
    EXPECT_EQ(engine().getStartupState(), StartupStateHandler::kNormal);
    EXPECT_EQ(transportCalls("pauseLinphone"), 1u);
    EXPECT_TRUE(eventually([&] { return transportCalls("resumeLinphone") == 1; }));
}

} // namespace
} // namespace vantorel::test
