// The export side of a device migration, run by a real enrolled engine (fake SIP transport)
// against the stand-in organisation server over HTTPS on loopback: what goes over the wire,
// the updates the application hears, what is persisted, and the pause and resume of the SIP
// core around the main part.

#include "CertificateSigner.h"
#include "EngineRequests.h"
#include "HoldPoint.h"
#include "MigrationExportUpdates.h"
#include "ReceivedForm.h"
#include "communication-sdk/ConnectionEvents.h"
#include "communication-sdk/MigrationAttachmentProgress.h"
#include "communication-sdk/MigrationExportState.h"
#include "crypto/KeyHandling.h"
#include "crypto/KeysAndCertificatesHandler.h"
#include "handlers/migration/MigrationExportHandler.h"
#include "handlers/migration/MigrationFuncs.h"
#include "handlers/migration/MigrationStateHandler.h"
#include "handlers/provisioning/ProvisioningHandler.h"
#include "handlers/state/StartupStateHandler.h"
#include "handlers/state/SystemStateHandler.h"
#include "http/HttpClient.h"
#include "http/HttpHandler.h"
#include "http/WebRequestProvider.h"
#include "messenger/requests/MigrationRequests.h"
#include "misc/FileUtils.h"
#include "threads/CoreThread.h"
#include "threads/DeepSleepTracker.h"
#include "threads/OutputThread.h"
#include "threads/SdkThread.h"
#include "threads/ThreadOwner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vantorel::test {
namespace {

constexpr const char* kSessionId = "session-7";
// More than the wait before a failed attachment is tried again.
constexpr auto kPastRetryDelay = std::chrono::seconds(MigrationHandler::kRetryIntervalSeconds + 1);

// The migration endpoints the export calls, with the one that tells that the server offers
// migration at all.
const std::vector<std::string> kEndpoints = {"migration-start-session", "migration-certificate-download",
                                             "migration-chatdb-upload", "migration-dbkey-upload",
                                             "migration-attachment-upload"};

using Door = HoldPoint;

// The stand-in's side of the export for one test: one route per migration endpoint, each
// answering as the test sets it, optionally after waiting at its door.
class MigrationServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
    };

    explicit MigrationServer(orgserver::OrgServer& server) : server_(server) {
        for (const std::string& endpoint : kEndpoints) {
            server_.route("POST", path(endpoint), [this, endpoint](const httplib::Request&, httplib::Response& response) {
                doors_[endpoint].pass();
                const Reply reply = replyFor(endpoint);
                response.status = reply.status;
                response.set_content(reply.body, "application/json");
            });
        }
    }

    static std::string path(const std::string& endpoint) { return "/export-test/" + endpoint; }
    std::string url(const std::string& endpoint) const { return server_.url(path(endpoint)); }

    void reply(const std::string& endpoint, Reply reply) {
        std::lock_guard lock(mutex_);
        replies_[endpoint] = std::move(reply);
    }
    Door& door(const std::string& endpoint) { return doors_[endpoint]; }

    std::vector<orgserver::LoggedRequest> received(const std::string& endpoint) const {
        return server_.requests().forPath(path(endpoint));
    }
    // The endpoints of the migration requests received, in order.
    std::vector<std::string> order() const {
        std::vector<std::string> names;
        for (const auto& request : server_.requests().all()) {
            for (const std::string& endpoint : kEndpoints) {
                if (request.path == path(endpoint)) {
                    names.push_back(endpoint);
                }
            }
        }
        return names;
    }

private:
    Reply replyFor(const std::string& endpoint) {
        std::lock_guard lock(mutex_);
        const auto found = replies_.find(endpoint);
        return found == replies_.end() ? Reply{} : found->second;
    }

    orgserver::OrgServer& server_;
    std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::map<std::string, Door> doors_;
};

// The parts of a multipart upload the server received.
orgserver::ReceivedForm formOf(const orgserver::LoggedRequest& request) {
    auto form = orgserver::ReceivedForm::parse(request.header("Content-Type"), request.body);
    EXPECT_TRUE(form.has_value()) << "not a multipart form";
    return form.value_or(orgserver::ReceivedForm{});
}
nlohmann::json requestData(const orgserver::LoggedRequest& request) {
    const auto form = formOf(request);
    const auto* part = form.part("request_data");
    return part ? nlohmann::json::parse(part->data) : nlohmann::json();
}

// ---- Certificates for the new device ----

std::string pkiFile(const std::string& name) {
    return orgserver::TestPki::instance().read(name);
}

// The public key of the certificate as a bare PEM public-key block.
std::string certificateKey(const std::string& certificatePem) {
    BIO* in = BIO_new_mem_buf(certificatePem.data(), static_cast<int>(certificatePem.size()));
    X509* certificate = PEM_read_bio_X509(in, nullptr, nullptr, nullptr);
    BIO* out = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(out, X509_get0_pubkey(certificate));
    char* data = nullptr;
    const long size = BIO_get_mem_data(out, &data);
    std::string pem(data, static_cast<std::size_t>(size));
    BIO_free(out);
    X509_free(certificate);
    BIO_free(in);
    return pem;
}

std::string certificateAnswer(const std::string& certificatePem, const std::string& sessionId = kSessionId) {
    return nlohmann::json{{"session_id", sessionId}, {"migration_certificate", certificatePem}}.dump();
}

// The engine as the SDK thread that runs the export sees it: the migration requests go to
// the handler, and after every turn the engine's HTTP queue is checked as the engine's own
// periodic check does, so that a request the handler queued starts at once; everything else
// is left alone.
class MigrationOwner : public ThreadOwner {
public:
    MigrationOwner(std::shared_ptr<MigrationHandler> handler, std::shared_ptr<HttpClient> httpClient)
        : handler_(std::move(handler)), httpClient_(std::move(httpClient)) {}

    bool isExtensionCore() const override { return false; }
    bool isDatabaseOpen() override { return true; }
    void handleAddOnRequest(const RequestPtr&) override {}
    void notifyCoreTick() override {}
    void notifyCoreThreadTaskExpired() override {}
    void notifySdkThreadTaskExpired() override {}
    bool queryAllForSdkThread() override { return true; }
    bool queryAllForCoreThread() override { return true; }
    void periodicCheck() override { httpClient_->checkQueue(); }
    void handleEngineRequest(const RequestPtr& request) override {
        if (request->getType() == CommonHeaderType::MIGRATION_EXPORT) {
            handler_->runStep(std::static_pointer_cast<MigrationBaseReq>(request));
        } else if (request->getType() == CommonHeaderType::MIGRATION_CANCEL) {
            handler_->cancel();
        }
    }
    void forwardToSdkThread(const RequestPtr&) override {}
    std::int32_t getBackgroundPolicyMode() const override { return 2; }
    void notify() override {}

private:
    std::shared_ptr<MigrationHandler> handler_;
    std::shared_ptr<HttpClient> httpClient_;
};

// The export handler with the clock of its retry wait reachable.
class ClockedExportHandler : public MigrationExportHandler {
public:
    using MigrationExportHandler::MigrationExportHandler;
    using MigrationHandler::setRetryClock;
};

using Updates = MigrationExportUpdates;

class MigrationExport : public EnrolledEngine {
protected:
    void SetUp() override {
        EnrolledEngine::SetUp();
        for (const std::string& endpoint : kEndpoints) {
            offer(endpoint);
        }
        server.reply("migration-certificate-download", {200, certificateAnswer(pkiFile("sip-alice.pem"))});
        tapCore({CommonHeaderType::PAUSE_LINPHONE_CORE});
        startHandler();
    }
    void TearDown() override {
        stopHandler();
        EnrolledEngine::TearDown();
    }

    // The export handler of the enrolled engine on an SDK thread of its own, with the
    // engine's collaborators, and the engine's answer to "Migration done": while an export
    // pauses the SIP core (start-up state 5) it resumes the core and goes back to normal
    // operation.
    void startHandler() {
        const auto engineLocator = engine().getServiceLocator();
        locator = std::make_shared<ServiceLocator>();
        locator->add(engineLocator->get<KeysAndCertificatesHandler>());
        locator->add(engineLocator->get<WebRequestProvider>());
        locator->add(engineLocator->get<HttpClient>());
        locator->add(engineLocator->get<HttpHandler>());
        locator->add(engineLocator->get<ProvisioningHandler>());
        locator->add(engineLocator->get<SystemStateHandler>());
        locator->add(engineLocator->get<OutputThread>());
        locator->add(engineLocator->get<CoreThread>());
        auto tracker = std::make_shared<DeepSleepTracker>();
        tracker->setCallback([](SleepState) {});
        locator->add(tracker);
        sdk = std::make_shared<SdkThread>(engineLocator->get<OutputThread>(), "-x");
        locator->add(sdk);
        sdk->setServiceLocator(locator);
        handler = std::make_shared<ClockedExportHandler>(engine().shared_from_this(), db, locator);
        // Shared: the handler may outlive the fixture's members by a moment.
        handler->setRetryClock([clock = retryClock] { return clock->now(); });
        sdk->setMessengerImpl(std::make_shared<MigrationOwner>(handler, engineLocator->get<HttpClient>()));
        sdk->setMigrationHandler(handler);
        // Weak: the engine's flags outlive neither its core thread nor its database.
        std::weak_ptr<CoreThread> core = engineLocator->get<CoreThread>();
        std::weak_ptr<Database> database = db;
        engineLocator->get<SystemStateHandler>()->registerCallback(
            SystemState::MigrationDone, "MessengerImpl", [database, core](bool) {
                const auto mainDatabase = database.lock();
                const auto coreThread = core.lock();
                if (mainDatabase && coreThread && StartupStateHandler::getStartupState(mainDatabase) == 5) {
                    coreThread->sendRequest(std::make_shared<SetLinphonePauseStateReq>(false));
                    StartupStateHandler::setStartupState(mainDatabase, 1);
                }
            });
        sdk->start();
    }
    void stopHandler() {
        if (sdk) {
            sdk->stop();
            handler->stop();
            // The thread and the locator hold each other.
            locator->stop();
            sdk.reset();
            handler.reset();
            locator.reset();
        }
    }

    void offer(const std::string& endpoint) {
        db->executeQuery("INSERT INTO server_endpoints (domain, functionality, method, url) VALUES (?, ?, 'POST', ?);",
                         {db->getDomain(), endpoint, server.url(endpoint)}, false);
    }
    void withdraw(const std::string& endpoint) {
        db->executeQuery("DELETE FROM server_endpoints WHERE functionality = ?;", {endpoint}, false);
    }
    void enableMigration(bool enabled) {
        db->executeQuery("DELETE FROM features WHERE feature_id = '69F62EAC-2C15-492F-A232-67CCB7439911';", {}, false);
        db->executeQuery("INSERT INTO features (feature_id, domain, name, version, enabled) VALUES "
                         "('69F62EAC-2C15-492F-A232-67CCB7439911', ?, 'EnableMigration', '1', ?);",
                         {db->getDomain(), enabled ? 1 : 0}, false);
    }

    // A message sent at the time with one attachment whose file holds the content; no file
    // when the content is empty.
    void attachment(const std::string& id, std::int64_t sent, const std::string& content) {
        const std::string path = storage.file("files/" + id);
        if (!content.empty()) {
            FileUtils::createParentDirectories(path);
            FileUtils::writeFile(path, content);
        }
        db->executeQuery("INSERT INTO messages (id, roomid, userid, content, status, type, sent) VALUES "
                         "(?, 'room-1', 'bob@example.org', 'see attached', 3, 0, ?);",
                         {"m-" + id, sent}, false);
        db->executeQuery("INSERT INTO attachments (id, status, contentType, filepath, filename) VALUES "
                         "(?, 2, 1, ?, ?);",
                         {id, path, id + ".bin"}, false);
        db->executeQuery("INSERT INTO messages_attachments (messageid, attachmentid) VALUES (?, ?);",
                         {"m-" + id, id}, false);
    }
    int migrationStatus(const std::string& id) {
        const DatabaseResult rows =
            db->executeQuery("SELECT migration_status FROM attachments WHERE id = ?;", {id}, true);
        return rows.empty() ? -1 : static_cast<int>(rows.front().getInt("migration_status"));
    }

    // As the application starts an export with the session id it was given.
    void startExport() {
        auto request = std::make_shared<MigrationExportReq>(MigrationExportStateInternalIdle);
        request->setSessionId(kSessionId);
        request->setCallback(updates.callback());
        sdk->sendRequest(request);
    }
    void cancelExport() { sdk->sendRequest(std::make_shared<MigrationCancelReq>()); }
    bool running() const { return handler->isRunning(); }

    MigrationStateHandler store() { return MigrationStateHandler(db, engine().getServiceLocator()); }
    int startupState() { return StartupStateHandler::getStartupState(db); }
    // The pause requests that reached the core thread (true: pause), in order.
    std::vector<bool> pauses() {
        std::vector<bool> seen;
        std::size_t index = 0;
        while (index < tap->size()) {
            const auto pause = tap->waitForNext<SetLinphonePauseStateReq>(index);
            if (!pause) {
                break;
            }
            seen.push_back(pause->getPause());
        }
        return seen;
    }
    std::vector<std::string> storedSteps() {
        std::vector<std::string> steps;
        const std::string prefix = "Store migration export state '";
        for (const std::string& line : log.all()) {
            if (const auto at = line.find(prefix); at != std::string::npos) {
                steps.push_back(line.substr(at + prefix.size(), line.size() - at - prefix.size() - 1));
            }
        }
        return steps;
    }
    bool waitForStoredStep(MigrationExportStateInternal step) {
        return eventually([&] { return store().loadExportState() == step; });
    }
    // The export's end as the application sees it: its last step stored and its "done"
    // update delivered, which the output thread hands on after the step that sent it.
    bool waitForDone() {
        return waitForStoredStep(MigrationExportStateInternalAllDone) &&
               updates.waitFor(MigrationExportStateDone).has_value();
    }

    MigrationServer server{primary};
    Updates updates;
    std::shared_ptr<ServiceLocator> locator;
    std::shared_ptr<SdkThread> sdk;
    std::shared_ptr<ClockedExportHandler> handler;
    // The retry wait's clock: a failed attachment's retry comes due only when a test moves it.
    std::shared_ptr<FakeClock> retryClock = std::make_shared<FakeClock>();
};

// ---- The whole run ----

TEST_F(MigrationExport, RunsItsStepsInOrderUploadsEverythingAndResumesTheSipCoreAfterTheMainPart) {
    attachment("a-old", 1000, "oldest content");
    attachment("a-new", 3000, "newest content");
    attachment("a-gone", 2000, ""); // its file was deleted

    startExport();

    ASSERT_TRUE(waitForDone());
    EXPECT_EQ(updates.all(), (std::vector<std::pair<int, int>>{{MigrationExportStateStarted, 0},
                                                               {MigrationExportStateDone, 0}}));
    EXPECT_EQ(storedSteps(),
              (std::vector<std::string>{
                  "MigrationExportStateInternalFetchMigCert", "MigrationExportStateInternalUploadChatsdb",
                  "MigrationExportStateInternalUploadEncDbKeyPack", "MigrationExportStateInternalMarkAttachments",
                  "MigrationExportStateInternalMainPartDone", "MigrationExportStateInternalAttachmentUpload",
                  "MigrationExportStateInternalAttachmentUpload", "MigrationExportStateInternalAttachmentUpload",
                  "MigrationExportStateInternalAttachmentUpload", "MigrationExportStateInternalAllDone"}));
    EXPECT_EQ(server.order(),
              (std::vector<std::string>{"migration-certificate-download", "migration-chatdb-upload",
                                        "migration-dbkey-upload", "migration-attachment-upload",
                                        "migration-attachment-upload", "migration-attachment-upload"}));

    // Paused once at the start, resumed once the main part was done.
    EXPECT_TRUE(eventually([&] { return pauses() == std::vector<bool>{true, false}; }));
    EXPECT_EQ(transport->callsOf("pauseLinphone").size(), 1u);
    EXPECT_EQ(transport->callsOf("resumeLinphone").size(), 1u);
    EXPECT_EQ(startupState(), 1);

    // The certificate request names the session and the user.
    const auto certificateRequest = server.received("migration-certificate-download").at(0);
    EXPECT_EQ(nlohmann::json::parse(certificateRequest.body),
              (nlohmann::json{{"session_id", kSessionId}, {"user_id", "alice"}}));
    EXPECT_EQ(certificateRequest.body, R"({"session_id":"session-7","user_id":"alice"})");

    // The chat database is the migration copy, described by its size and the key's fingerprint.
    const auto chatDbUpload = server.received("migration-chatdb-upload").at(0);
    const auto chatDbForm = formOf(chatDbUpload);
    ASSERT_NE(chatDbForm.part("chatdb_file"), nullptr);
    const std::string copy = FileUtils::readFile(db->getMigrationCopyPath());
    EXPECT_EQ(chatDbForm.part("chatdb_file")->data, copy);
    const SecureBytes key = engine().getServiceLocator()->get<KeysAndCertificatesHandler>()->getPrefixedDbKey();
    const std::string fingerprint = migrationDbKeyFingerprint(key);
    EXPECT_EQ(fingerprint.size(), 40u);
    EXPECT_EQ(chatDbForm.part("request_data")->data,
              nlohmann::json({{"chatdb_filesize", std::to_string(copy.size())},
                              {"dbkey_fingerprint", fingerprint},
                              {"session_id", kSessionId},
                              {"user_id", "alice"}})
                  .dump());

    // The key pack is the package itself, made for the new device's certificate.
    const auto package = nlohmann::json::parse(server.received("migration-dbkey-upload").at(0).body);
    EXPECT_EQ(package.at("session_id"), kSessionId);
    EXPECT_EQ(package.at("dbkey_fingerprint"), fingerprint);
    EXPECT_EQ(package.at("sqlite_cipherid"), "vox640:");
    EXPECT_FALSE(package.contains("encDbKeyPack"));

    // Attachments go newest message first; the one without a file goes as the empty file.
    const auto uploads = server.received("migration-attachment-upload");
    ASSERT_EQ(uploads.size(), 3u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"a-new", "newest content"}, {"a-gone", ""}, {"a-old", "oldest content"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        const auto form = formOf(uploads[i]);
        ASSERT_NE(form.part("attachment_file"), nullptr);
        EXPECT_EQ(form.part("attachment_file")->data, expected[i].second);
        EXPECT_EQ(requestData(uploads[i]),
                  (nlohmann::json{{"attachment_filesize", std::to_string(expected[i].second.size())},
                                  {"attachment_id", expected[i].first},
                                  {"session_id", kSessionId},
                                  {"user_id", "alice"}}));
        EXPECT_EQ(migrationStatus(expected[i].first), 3);
    }
    EXPECT_TRUE(log.has("Attachment file does not exist for attachment a-gone, upload empty file instead"));
    EXPECT_TRUE(FileUtils::fileExists(engine().getTempDirectory() + "/empty.bin"));

    // Progress after each upload: 1, 2 and 3 of 3 done.
    ASSERT_TRUE(eventually([&] { return events().of<MigrationAttachmentUpdate>().size() == 3; }));
    const auto progress = events().of<MigrationAttachmentUpdate>();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(progress[i]->getProgress()->getDone(), i + 1);
        EXPECT_EQ(progress[i]->getProgress()->getTotal(), 3);
    }

    // Over: nothing to resume, and the engine's periodic work comes back.
    EXPECT_TRUE(eventually([&] { return store().loadSessionId().empty(); }));
    EXPECT_TRUE(eventually([&] { return !running(); }));
}

TEST_F(MigrationExport, WithoutAttachmentsEndsRightAfterTheMainPart) {
    startExport();
    ASSERT_TRUE(waitForDone());
    EXPECT_TRUE(server.received("migration-attachment-upload").empty());
    EXPECT_EQ(updates.all().size(), 2u);
    EXPECT_TRUE(eventually([&] { return store().loadSessionId().empty(); }));
}

// ---- Failures of the main part ----

// Each failure ends the export in Error with its code: nothing is uploaded after it, the
// session is forgotten, the SIP core runs again and the engine's periodic work comes back.
TEST_F(MigrationExport, EachFailureOfTheMainPartEndsWithItsCodeAndUploadsNothingAfterIt) {
    const std::string big(8500, ' ');
    const std::string goodAnswer = certificateAnswer(pkiFile("sip-alice.pem"));
    // The organisation's CA vouches for a user of the same name in another domain.
    const std::string elsewhere = orgserver::CertificateSigner::testCa().sign(
        createCertificateSigningRequest(generateRsaPrivateKey()), 30, "alice@elsewhere.example");
    struct Case {
        std::string name;
        std::string withdrawn;                     // an endpoint not offered
        std::map<std::string, MigrationServer::Reply> replies;
        bool migrationEnabled;
        int code;
        std::vector<std::string> reached; // the migration requests that reached the server
        std::string logged;
        // A folder stands where the migration copy of the main database goes.
        bool copyBlocked = false;
    };
    const std::string cert = "migration-certificate-download";
    const std::string chatDb = "migration-chatdb-upload";
    const std::string dbKey = "migration-dbkey-upload";
    const std::vector<Case> cases = {
        {"no migration on the server", "migration-start-session", {}, true, 4, {},
         "Server does not have migration support"},
        {"migration switched off", "", {}, false, 5, {}, "Migration is disabled on the server"},
        {"no certificate endpoint", cert, {}, true, 4, {}, "Post request for migration-certificate-download fails!"},
        {"certificate answer 500", "", {{cert, {500, ""}}}, true, 3, {cert},
         "MigCerts fetch failed: HTTPS failure: 500"},
        {"certificate answer too long", "", {{cert, {200, goodAnswer + big}}}, true, 3, {cert},
         "MigCerts fetch failed: HTTPS failure: 200"},
        {"certificate for another session", "", {{cert, {200, certificateAnswer(pkiFile("sip-alice.pem"), "other")}}},
         true, 1, {cert}, "No packs with encrypted DB key"},
        {"bare public key", "", {{cert, {200, certificateAnswer(certificateKey(pkiFile("sip-alice.pem")))}}}, true, 1,
         {cert}, "No packs with encrypted DB key"},
        {"certificate of another user", "", {{cert, {200, certificateAnswer(pkiFile("sip-bob.pem"))}}}, true, 1,
         {cert}, "No packs with encrypted DB key"},
        {"certificate of the user's name in another domain", "", {{cert, {200, certificateAnswer(elsewhere)}}}, true,
         1, {cert}, "No packs with encrypted DB key"},
        {"certificate of another CA", "", {{cert, {200, certificateAnswer(pkiFile("other-server.pem"))}}}, true, 1,
         {cert}, "No packs with encrypted DB key"},
        {"expired certificate", "", {{cert, {200, certificateAnswer(pkiFile("expired.pem"))}}}, true, 1, {cert},
         "No packs with encrypted DB key"},
        {"no migration copy can be made", "", {}, true, 1, {cert}, "Migration copy of the chat DB failed: ", true},
        {"no chat database endpoint", chatDb, {}, true, 1, {cert},
         "Chat DB upload failed with error -2"},
        {"chat database answer 500", "", {{chatDb, {500, ""}}}, true, 1, {cert, chatDb},
         "Chat DB upload failed with error 500"},
        {"no key pack endpoint", dbKey, {}, true, 4, {cert, chatDb}, "Post request for migration-dbkey-upload fails!"},
        {"key pack answer 403", "", {{dbKey, {403, ""}}}, true, 1, {cert, chatDb, dbKey},
         "DBKey packs upload failed: HTTPS failure: 403"},
        {"key pack answer too long", "", {{dbKey, {200, big}}}, true, 1, {cert, chatDb, dbKey},
         "DBKey packs upload failed: HTTPS failure: 200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        primary.requests().clear();
        log.clear();
        updates.clear();
        const std::size_t pausesBefore = pauses().size();
        server.reply(cert, {200, goodAnswer});
        server.reply(chatDb, {});
        server.reply(dbKey, {});
        for (const auto& [endpoint, reply] : c.replies) {
            server.reply(endpoint, reply);
        }
        if (!c.withdrawn.empty()) {
            withdraw(c.withdrawn);
        }
        enableMigration(c.migrationEnabled);
        StartupStateHandler::setStartupState(db, 1);
        if (c.copyBlocked) {
            FileUtils::createDirectories(db->getMigrationCopyPath());
            FileUtils::writeFile(db->getMigrationCopyPath() + "/occupied", "x");
        }

        startExport();
        const auto code = updates.waitFor(MigrationExportStateError);
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(*code, c.code);
        EXPECT_EQ(server.order(), c.reached);
        EXPECT_TRUE(log.waitForMention("Migration export error: " + c.logged)) << c.logged;
        EXPECT_TRUE(waitForStoredStep(MigrationExportStateInternalError));
        EXPECT_EQ(store().loadSessionId(), "");
        EXPECT_EQ(startupState(), 1);
        EXPECT_TRUE(eventually([&] { return !running(); }));
        if (c.withdrawn == "migration-start-session" || !c.migrationEnabled) {
            // Refused before anything began: no Started update, the SIP core never paused.
            EXPECT_EQ(pauses().size(), pausesBefore);
            EXPECT_EQ(updates.all().size(), 1u);
        } else {
            // Paused at the start and running again after the failure.
            EXPECT_TRUE(eventually([&] { return pauses().size() == pausesBefore + 2; }));
            EXPECT_EQ(pauses().back(), false);
            EXPECT_EQ(updates.all().front().first, MigrationExportStateStarted);
        }

        if (!c.withdrawn.empty()) {
            offer(c.withdrawn);
        }
        std::filesystem::remove_all(db->getMigrationCopyPath());
    }
}

// ---- Attachment failures ----

TEST_F(MigrationExport, AFailedAttachmentWaitsAndIsTriedAgainAfterTheNextSuccessInItsPlace) {
    attachment("a-newest", 3000, "A");
    attachment("a-middle", 2000, "B");
    attachment("a-oldest", 1000, "C");
    // The first upload fails; every later one succeeds.
    server.reply("migration-attachment-upload", {500, ""});
    startExport();
    ASSERT_TRUE(eventually([&] { return migrationStatus("a-newest") == 4; }));
    server.reply("migration-attachment-upload", {});

    // After the retry delay the next one goes; its success brings the failed one back before
    // the oldest, because its message is newer.
    EXPECT_EQ(server.received("migration-attachment-upload").size(), 1u);
    ASSERT_TRUE(eventuallyMovingClock(*retryClock, kPastRetryDelay, [&] {
        return store().loadExportState() == MigrationExportStateInternalAllDone;
    }));
    std::vector<std::string> order;
    for (const auto& upload : server.received("migration-attachment-upload")) {
        order.push_back(requestData(upload).at("attachment_id"));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"a-newest", "a-middle", "a-newest", "a-oldest"}));
    for (const std::string id : {"a-newest", "a-middle", "a-oldest"}) {
        EXPECT_EQ(migrationStatus(id), 3) << id;
    }
    // A failure is not a failure of the export, and only successes are reported.
    ASSERT_TRUE(updates.waitFor(MigrationExportStateDone).has_value());
    EXPECT_EQ(updates.all().size(), 2u);
    EXPECT_EQ(events().of<MigrationAttachmentUpdate>().size(), 3u);
}

// ---- Cancel ----

// A cancel takes effect at the next step: the step that was running finishes, the next one
// ends the export as Cancelled. The session is forgotten, the SIP core runs again, and the
// last step entered stays persisted.
TEST_F(MigrationExport, ACancelAtEachStepEndsTheExportAtTheNextStep) {
    Door pauseDoor;
    engine().getServiceLocator()->get<RequestRouter>()->registerHandler(
        CommonHeaderType::PAUSE_LINPHONE_CORE, [&pauseDoor](const RequestPtr&) { pauseDoor.pass(); });
    Door mainPartDoor;
    engine().getServiceLocator()->get<SystemStateHandler>()->registerCallback(
        SystemState::MigrationDone, "test", [&mainPartDoor](bool done) {
            if (done) {
                mainPartDoor.pass();
            }
        });
    attachment("a-new", 2000, "new");
    attachment("a-old", 1000, "old");

    const std::string cert = "migration-certificate-download";
    const std::string chatDb = "migration-chatdb-upload";
    const std::string dbKey = "migration-dbkey-upload";
    const std::string files = "migration-attachment-upload";
    struct Case {
        std::string name;
        Door* door;
        MigrationExportStateInternal persisted;
        std::vector<std::string> reached;
        int uploadedAttachments;
        // The door holds the SDK thread itself: the cancel waits in its queue.
        bool sdkThreadHeld = false;
    };
    const std::vector<Case> cases = {
        {"while the SIP core pauses", &pauseDoor, MigrationExportStateInternalFetchMigCert, {}, 0},
        {"while the certificate is fetched", &server.door(cert), MigrationExportStateInternalUploadChatsdb, {cert},
         0},
        {"while the chat database goes up", &server.door(chatDb), MigrationExportStateInternalUploadEncDbKeyPack,
         {cert, chatDb}, 0},
        {"while the key pack goes up", &server.door(dbKey), MigrationExportStateInternalMarkAttachments,
         {cert, chatDb, dbKey}, 0},
        {"while the main part is reported done", &mainPartDoor, MigrationExportStateInternalAttachmentUpload,
         {cert, chatDb, dbKey}, 0, true},
        {"while an attachment goes up", &server.door(files), MigrationExportStateInternalAttachmentUpload,
         {cert, chatDb, dbKey, files}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        primary.requests().clear();
        log.clear();
        updates.clear();
        db->executeQuery("UPDATE attachments SET migration_status = 0;", {}, false);
        StartupStateHandler::setStartupState(db, 1);
        const std::size_t pausesBefore = pauses().size();

        c.door->hold();
        startExport();
        ASSERT_TRUE(c.door->waitUntilReached());
        cancelExport();
        if (!c.sdkThreadHeld) {
            ASSERT_TRUE(log.waitFor("Migration - Cancel!"));
        }
        c.door->release();

        const auto code = updates.waitFor(MigrationExportStateCancelled);
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(*code, 0);
        EXPECT_EQ(updates.all().front().first, MigrationExportStateStarted);
        EXPECT_EQ(store().loadExportState(), c.persisted);
        EXPECT_EQ(store().loadSessionId(), "");
        EXPECT_EQ(server.order(), c.reached);
        int uploaded = 0;
        for (const std::string id : {"a-new", "a-old"}) {
            uploaded += migrationStatus(id) == 3 ? 1 : 0;
        }
        EXPECT_EQ(uploaded, c.uploadedAttachments);
        EXPECT_TRUE(eventually([&] { return !running(); }));
        // Paused once and running again, and back to normal operation at the next start.
        EXPECT_TRUE(eventually([&] { return pauses().size() == pausesBefore + 2; }));
        EXPECT_EQ(pauses().back(), false);
        EXPECT_EQ(startupState(), 1);
    }
}

TEST_F(MigrationExport, ACancelWhileAnAttachmentWaitsForItsRetryEndsTheExportWithoutWaiting) {
    attachment("a-1", 1000, "content");
    server.reply("migration-attachment-upload", {503, ""});
    startExport();
    ASSERT_TRUE(eventually([&] { return migrationStatus("a-1") == 4; }));

    const auto cancelled = std::chrono::steady_clock::now();
    cancelExport();
    ASSERT_TRUE(updates.waitFor(MigrationExportStateCancelled).has_value());
    // The retry wait's clock stands still: only the cancel ends the wait, and at once.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(9));
    EXPECT_EQ(server.received("migration-attachment-upload").size(), 1u);
    EXPECT_EQ(store().loadSessionId(), "");
    EXPECT_FALSE(running());
}

TEST_F(MigrationExport, ACancelAfterTheEndChangesNothing) {
    startExport();
    ASSERT_TRUE(waitForDone());
    ASSERT_TRUE(eventually([&] { return !running(); }));
    cancelExport();
    ASSERT_TRUE(log.waitFor("Migration - Cancel!"));
    EXPECT_EQ(updates.all().size(), 2u);
    EXPECT_EQ(store().loadExportState(), MigrationExportStateInternalAllDone);
}

// ---- Resume after a restart ----

// A restart of the program in the middle of an export: the persisted step is what an
// interruption at that step leaves behind (every step is stored before it runs).
class MigrationExportRestart : public MigrationExport {
protected:
    // Stops the engine, leaves the export's persisted state as an interruption at the step
    // does, and starts the program again over the same folders.
    void restartAt(MigrationExportStateInternal step, int startupStateLeft, const std::string& sessionId = kSessionId) {
        db->setKeyValue("migrationExportState", std::to_string(step));
        db->setKeyValue("session-id", sessionId);
        StartupStateHandler::setStartupState(db, startupStateLeft);
        stopHandler();
        db.reset();
        stopMessenger();
        primary.requests().clear();
        log.clear();
        transport = std::make_shared<FakeTransport>();
        // This harness plays the engine's resume itself (below), so the engine makes no side.
        makeMessenger();
        engine().setMigrationHandlerFactory(nullptr);
        startMessenger();
        ASSERT_TRUE(eventually([this] { return engine().isDatabaseOpen(); }));
        db = engine().getMainDatabase();
        tapCore({CommonHeaderType::PAUSE_LINPHONE_CORE});
        startHandler();
        // The engine's decision at start-up: an export is resumed while the main part was not
        // over (start-up state 5) or while a session is stored for the attachment phase.
        if (startupStateLeft == 5 || !sessionId.empty()) {
            sdk->sendRequest(std::make_shared<MigrationExportReq>());
        }
    }
    // The export's updates after the restart: there is no request callback, so they reach
    // the application's listener.
    std::vector<int> notified() {
        std::vector<int> states;
        for (const auto& update : events().of<MigrationExportResp>()) {
            states.push_back(update->getState());
        }
        return states;
    }
};

TEST_F(MigrationExportRestart, AnExportInterruptedAtEachStepResumesThereAndRedoesThatStepsWork) {
    const std::string cert = "migration-certificate-download";
    const std::string chatDb = "migration-chatdb-upload";
    const std::string dbKey = "migration-dbkey-upload";
    const std::string files = "migration-attachment-upload";
    struct Case {
        std::string name;
        MigrationExportStateInternal step;
        int startupStateLeft;
        std::vector<std::string> reached;
        std::vector<int> updates;
    };
    // The key pack lived only in the interrupted run: from the chat database upload on it is
    // made again from a fresh certificate first.
    const std::vector<Case> cases = {
        {"fetching the certificate", MigrationExportStateInternalFetchMigCert, 5, {cert, chatDb, dbKey, files},
         {MigrationExportStateDone}},
        {"uploading the chat database", MigrationExportStateInternalUploadChatsdb, 5, {cert, chatDb, dbKey, files},
         {MigrationExportStateDone}},
        {"uploading the key pack", MigrationExportStateInternalUploadEncDbKeyPack, 5, {cert, chatDb, dbKey, files},
         {MigrationExportStateDone}},
        {"marking the attachments", MigrationExportStateInternalMarkAttachments, 5, {files},
         {MigrationExportStateDone}},
        {"reporting the main part", MigrationExportStateInternalMainPartDone, 5, {files}, {MigrationExportStateDone}},
        {"uploading the attachments", MigrationExportStateInternalAttachmentUpload, 1, {files}, {}},
    };
    attachment("a-1", 1000, "content");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Marked for upload once the run had passed MarkAttachments.
        db->executeQuery("UPDATE attachments SET migration_status = ?;",
                         {c.step > MigrationExportStateInternalMarkAttachments ? 1 : 0}, false);
        restartAt(c.step, c.startupStateLeft);

        ASSERT_TRUE(waitForStoredStep(MigrationExportStateInternalAllDone));
        EXPECT_TRUE(log.has("Resuming migration from startup"));
        EXPECT_EQ(server.order(), c.reached);
        EXPECT_EQ(migrationStatus("a-1"), 3);
        EXPECT_TRUE(eventually([&] { return notified() == c.updates; }));
        // Never paused again.
        EXPECT_EQ(transport->callsOf("pauseLinphone").size(), 0u);
        EXPECT_TRUE(eventually([&] { return store().loadSessionId().empty(); }));
        EXPECT_EQ(startupState(), 1);
    }
}

// Left in its Error step with the session still stored: the error is reported again, with
// no code of this run, and the session forgotten.
TEST_F(MigrationExportRestart, AnExportResumedInItsErrorStepReportsTheErrorAgainAndForgetsTheSession) {
    restartAt(MigrationExportStateInternalError, 5);
    ASSERT_TRUE(eventually([&] { return notified() == std::vector<int>{MigrationExportStateError}; }));
    EXPECT_EQ(events().of<MigrationExportResp>().front()->getCode(), 0);
    EXPECT_EQ(store().loadSessionId(), "");
    EXPECT_TRUE(eventually([&] { return startupState() == 1 && !running(); }));
    EXPECT_TRUE(server.order().empty());
}

} // namespace
} // namespace vantorel::test
