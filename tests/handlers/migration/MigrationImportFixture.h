#pragma once

// A newly enrolled engine (fake transport) that imports the account of an old device from
// the stand-in's migration endpoints, with the import handler set on its SDK thread. The old
// device is played by the test: it scripts the server's answers, or has the server hold what
// the old device uploads, and makes the old device's chat database and key pack.

#include "EngineFixture.h"
#include "MigrationEndpoints.h"
#include "TestDatabases.h"
#include "communication-sdk/AttachmentMigrationStatus.h"
#include "communication-sdk/ConnectionEvents.h"
#include "communication-sdk/MigrationAttachmentProgress.h"
#include "crypto/KeysAndCertificatesHandler.h"
#include "db/Database.h"
#include "handlers/migration/MigrationFuncs.h"
#include "handlers/migration/MigrationImportHandler.h"
#include "handlers/migration/MigrationStateHandler.h"
#include "handlers/state/ServiceLocator.h"
#include "handlers/state/StartupStateHandler.h"
#include "handlers/state/SystemStateHandler.h"
#include "messenger/requests/MigrationRequests.h"
#include "misc/FileUtils.h"
#include "threads/SdkThread.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantorel::test {

// The import handler with the answer of the merge reachable, so that a test can hand in an
// answer the core thread never gives, and the clock of its retry wait.
class ReachableImportHandler : public MigrationImportHandler {
public:
    using MigrationImportHandler::MigrationImportHandler;
    using MigrationImportHandler::onMergeAnswer;
    using MigrationHandler::setRetryClock;
};

class MigrationImportFixture : public EngineFixture {
protected:
    static constexpr const char* kUser = "alice";
    static constexpr int kMigrationChoice = 4;
    static constexpr int kImportRunning = 6;
    static constexpr int kNormalStart = 1;

    void SetUp() override {
        EngineFixture::SetUp();
        enrolmentServer.start();
        migration = orgserver::MigrationEndpoints::install(primary, kUser);
        StandInAccount account = StandInAccount::install(
            enrolmentServer, primary,
            {.password = kPassword,
             .deviceKey = kDeviceKey,
             .inviteId = kInviteId,
             .certificateCommonName = kUser,
             .moreEndpoints = orgserver::MigrationEndpoints::endpointRows(primary, leftOutEndpoints())});
        enrolment = std::move(account.enrolment);
        keyService = std::move(account.keyService);
        data = std::move(account.data);
        device = std::move(account.device);
        startMessenger();
        ASSERT_EQ(enrol().back(), 10);
        ASSERT_TRUE(eventually([this] { return engine().isDatabaseOpen(); }));
        db = engine().getMainDatabase();
        locator = engine().getServiceLocator();
        StartupStateHandler::setStartupState(db, kMigrationChoice);
        handler = std::make_shared<ReachableImportHandler>(engine().shared_from_this(), db, locator);
        // Shared: the handler may outlive the fixture's members by a moment.
        handler->setRetryClock([clock = retryClock] { return clock->now(); });
        locator->get<SdkThread>()->setMigrationHandler(handler);
    }

    void TearDown() override {
        EngineFixture::TearDown();
        if (handler) {
            handler->stop();
        }
    }

    // Endpoints the device is not told of.
    virtual std::vector<std::string> leftOutEndpoints() const { return {}; }

    // ---- Running the import ----

    // Posts the start form, as the application's call does (at Idle); its updates come to
    // `updates`.
    MigrationImportReqPtr startImport(MigrationImportStateInternal step = MigrationImportStateInternalIdle) {
        auto request = std::make_shared<MigrationImportReq>(step);
        request->setCallback([this](EventPtr event) {
            std::lock_guard lock(mutex_);
            answers_.push_back(std::move(event));
        });
        locator->get<SdkThread>()->sendRequest(request);
        return request;
    }
    // Posts the resume form for the persisted step and session id, as the engine's start does.
    MigrationImportReqPtr resumeImport(MigrationImportStateInternal step, const std::string& sessionId) {
        MigrationStateHandler store(db, locator);
        store.storeImportState(step);
        store.storeSessionId(sessionId);
        auto request = std::make_shared<MigrationImportReq>();
        locator->get<SdkThread>()->sendRequest(request);
        return request;
    }
    // Polls until the predicate holds, with every retry the import schedules meanwhile due at
    // the SDK thread's next tick.
    template <class Predicate> bool eventuallyWithRetriesDue(Predicate predicate) {
        return eventuallyMovingClock(*retryClock, std::chrono::seconds(MigrationHandler::kRetryIntervalSeconds + 1),
                                     predicate);
    }
    void cancelImport() { locator->get<SdkThread>()->sendRequest(std::make_shared<MigrationCancelReq>()); }

    // The updates of the run, to its callback or (resumed) to the application, in order.
    std::vector<MigrationImportRespPtr> updates(const MigrationImportReqPtr& request) const {
        std::vector<MigrationImportRespPtr> found;
        {
            std::lock_guard lock(mutex_);
            for (const auto& answer : answers_) {
                if (auto update = std::dynamic_pointer_cast<MigrationImportResp>(answer);
                    update && update->getRequestId() == request->getRequestId()) {
                    found.push_back(std::move(update));
                }
            }
        }
        for (auto& update : events().of<MigrationImportResp>()) {
            if (update->getRequestId() == request->getRequestId()) {
                found.push_back(std::move(update));
            }
        }
        return found;
    }
    std::vector<int> states(const MigrationImportReqPtr& request) const {
        std::vector<int> found;
        for (const auto& update : updates(request)) {
            found.push_back(update->getState());
        }
        return found;
    }
    // The run's first update with the public state; empty when none came yet.
    MigrationImportRespPtr updateOf(const MigrationImportReqPtr& request, MigrationImportState state) const {
        for (auto& update : updates(request)) {
            if (update->getState() == state) {
                return std::move(update);
            }
        }
        return nullptr;
    }
    // Waits for the update with the public state; empty when it did not come.
    MigrationImportRespPtr waitForUpdate(const MigrationImportReqPtr& request, MigrationImportState state) const {
        eventually([&] { return updateOf(request, state) != nullptr; });
        return updateOf(request, state);
    }

    // ---- What the import keeps ----

    int persistedStep() { return MigrationStateHandler(db, locator).loadImportState(); }
    std::string persistedSessionId() { return MigrationStateHandler(db, locator).loadSessionId(); }
    int startupState() { return StartupStateHandler::getStartupState(db); }
    bool migrationDone() { return locator->get<SystemStateHandler>()->getState(SystemState::MigrationDone); }
    int migrationStatusOf(const std::string& attachmentId) {
        return getFirstRowInt(db->executeQuery("SELECT migration_status FROM attachments WHERE id = ?;",
                                               {DatabaseValue(attachmentId)}, false),
                              "migration_status");
    }
    std::string rows(const std::string& query) {
        return getFirstRowText(db->executeQuery("SELECT group_concat(v, ' ') AS v FROM (" + query + ");"), "v");
    }

    // ---- The old device ----

    // The old device's database key; the prefix is the key scheme's.
    static SecureBytes oldKey() {
        const std::string text = "vox640:0123456789abcdef0123456789abcdef";
        return SecureBytes(text.begin(), text.end());
    }

    // The key pack that the old device makes for this device's certificate and the session,
    // unsigned as only the server could make it.
    std::string serverKeyPack(const std::string& sessionId, const SecureBytes& key = oldKey()) const {
        const auto credentials = locator->get<KeysAndCertificatesHandler>();
        return packageDbKey(credentials->getClientCertificate(), key, migrationDbKeyFingerprint(key), sessionId,
                            kUser);
    }
    // The same signed over the chat database by a device of the user (this device's own
    // certificate and key stand for the old device's, of the same user and organisation).
    std::string keyPack(const std::string& sessionId, const std::string& chatDb,
                        const SecureBytes& key = oldKey()) const {
        const auto credentials = locator->get<KeysAndCertificatesHandler>();
        const std::string uploaded = folders.temp.file("uploaded-chat-db.sqlite");
        EXPECT_TRUE(FileUtils::writeFile(uploaded, chatDb));
        return signDbKeyPackage(serverKeyPack(sessionId, key), migrationFileSha256(uploaded),
                                credentials->getClientCertificate(), credentials->getTlsPrivateKey());
    }

    // The old device's chat database file: a room with two messages of three attachments,
    // whose files lie in the storage folder.
    std::string oldChatDb() {
        const std::string path = folders.temp.file("old-device.sqlite");
        {
            auto old = createMainDatabaseAt(path, "4.2", oldKey());
            old->executeScript(
                "INSERT INTO rooms (id, domain, server_roomid, password, cleared, subject, created) VALUES "
                "('r-old', 'example.org', 'conf-1', '', 0, 'Kept', 1);"
                "INSERT INTO messages (id, roomid, userid, content, status, type, sent) VALUES "
                "('m-early', 'r-old', 'grace', 'first', 3, 0, 1000), "
                "('m-late', 'r-old', 'grace', 'second', 3, 0, 2000);"
                "INSERT INTO attachments (id, status, contentType, filepath, filename) VALUES "
                "('a-early', 3, 1, '${StorageDir}/attachments/a-early', 'one.jpg'), "
                "('a-late', 3, 1, '${StorageDir}/attachments/a-late', 'two.jpg'), "
                "('a-missing', 3, 1, '${StorageDir}/attachments/a-missing', 'three.jpg');"
                "INSERT INTO messages_attachments (messageid, attachmentid) VALUES "
                "('m-early', 'a-early'), ('m-late', 'a-late'), ('m-late', 'a-missing');",
                true);
        }
        return FileUtils::readFile(path);
    }
    // Where the import keeps a moved attachment (content type 1 has no extension).
    std::string attachmentPath(const std::string& id) const {
        return storage.path() + "/attachments/encrypted/fullsize/" + id;
    }

    // Scripted answers of the server, one per request, endpoint by endpoint.
    void script(const std::string& name, std::vector<orgserver::Answer> answers) {
        migration->interrupt(name, std::move(answers));
    }
    // The answers of an import of session "s-1" up to the merge, step by step up to the last
    // one named; the answers given replace the ones of those steps. Scripted answers that no
    // request takes would stay for the next import.
    using Step = std::pair<std::string, std::vector<orgserver::Answer>>;
    void scriptMainPart(const std::string& chatDb, const std::vector<Step>& replaced = {},
                        const std::string& lastStep = "chatdb-download") {
        std::vector<Step> steps{
            {"start-session", {orgserver::Answer(200, R"({"session_id":"s-1"})")}},
            {"certificate-upload", {orgserver::Answer(200)}},
            {"dbkey-download", {orgserver::Answer(200, keyPack("s-1", chatDb))}},
            {"chatdb-download", {orgserver::Answer(200, chatDb)}},
        };
        for (Step& step : steps) {
            for (const Step& replacement : replaced) {
                if (replacement.first == step.first) {
                    step.second = replacement.second;
                }
            }
        }
        for (const Step& step : steps) {
            script(step.first, step.second);
            if (step.first == lastStep) {
                break;
            }
        }
    }
    // Requests that reached any migration endpoint.
    int migrationRequests() const {
        int count = 0;
        for (const std::string& name : orgserver::MigrationEndpoints::names()) {
            count += migration->requestCount(name);
        }
        return count;
    }
    std::vector<orgserver::LoggedRequest> requestsTo(const std::string& name) {
        return primary.requests().forPath(std::string(orgserver::MigrationEndpoints::kPathPrefix) + name);
    }

    std::shared_ptr<orgserver::MigrationEndpoints> migration;
    std::shared_ptr<Database> db;
    std::shared_ptr<ServiceLocator> locator;
    std::shared_ptr<ReachableImportHandler> handler;
    // The retry wait's clock: a retry comes due only when a test moves it.
    std::shared_ptr<FakeClock> retryClock = std::make_shared<FakeClock>();

private:
    mutable std::mutex mutex_;
    std::vector<EventPtr> answers_;
};

} // namespace vantorel::test
