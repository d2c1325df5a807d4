// The running engine of an enrolled device: what the main database's opening hands out, a
// client certificate that the server revokes and that is later accepted again, the client
// certificate's renewal check on reconnection, and deep sleep.

#include "EngineFixture.h"
#include "LogLines.h"
#include "TestPki.h"
#include "communication-sdk/DirectoryMessages.h"
#include "crypto/KeysAndCertificatesHandler.h"
#include "db/Database.h"
#include "handlers/chat/AttachmentLoader.h"
#include "handlers/state/AddOnHandler.h"
#include "handlers/state/StartupStateHandler.h"
#include "handlers/state/SystemStateHandler.h"
#include "http/HttpClient.h"
#include "http/HttpTlsConfig.h"
#include "misc/FileUtils.h"
#include "objects/MessageLoader.h"
#include "objects/RoomLoader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace vantorel::test {
namespace {

// The phone book check over the periodic interval can take a few of them on a loaded machine.
constexpr auto kPollPatience = std::chrono::seconds(90);
constexpr const char* kRevokedLine = "Client certificate revoked";
// One of the two lines that end each renewal check.
constexpr const char* kNoRenewalLine = "Renew client certificate check: No need to renew.";
constexpr const char* kRenewalLine = "Renew Client certificate is about to expire! Renew certificate!";

class MessengerImplRunTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        offerAccount(false);
        startMessenger();
        ASSERT_EQ(enrol().back(), 10);
        // A phone book whose time stamp is always known: every check that gets through succeeds.
        primary.scripted().script(
            orgserver::DataEndpoints::path(orgserver::DataEndpoints::Item::PhonebookTimestamp), orgserver::Answer(200, "1"));
    }

    template <class T> std::shared_ptr<T> component() const { return engine().getServiceLocator()->get<T>(); }
    int startupState() { return StartupStateHandler::getStartupState(engine().getMainDatabase()); }
    std::size_t revocations() const {
        std::size_t count = 0;
        for (const auto& issue : events().of<SecurityIssue>()) {
            count += issue->getCode() == 2 ? 1 : 0;
        }
        return count;
    }
    // The engine's HTTP requests present this certificate from now on.
    void presentCertificate(const std::string& certificate, const SecureString& key) {
        const auto& pki = orgserver::TestPki::instance();
        component<HttpClient>()->setTlsConfig(HttpTlsConfig{pki.read("ca.pem"), certificate, key});
    }
    // Everything the SDK thread was given before has been handled once this returns.
    void drainSdkThread() {
        const std::size_t before = events().of<GetFavoritesResp>().size();
        component<SdkThread>()->sendRequest(std::make_shared<GetFavoritesReq>(PhonebookSortOrder{}));
        ASSERT_TRUE(waitForEvent<GetFavoritesResp>(before + 1));
    }
    bool waitForLine(const std::string& line) { return log.waitFor(line, kPollPatience); }
    // As `eventually`, with room for the periodic interval.
    template <class Predicate> static bool within(std::chrono::seconds limit, Predicate predicate) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!predicate()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
};

TEST_F(MessengerImplRunTest, TheOpenDatabaseReachesTheLoadersAndTheAddOnsUntilStop) {
    const auto database = engine().getMainDatabase();
    ASSERT_TRUE(database);
    const auto rooms = component<RoomLoader>();
    EXPECT_TRUE(rooms);
    EXPECT_TRUE(component<MessageLoader>());
    EXPECT_TRUE(component<AttachmentLoader>());
    const auto addOns = component<AddOnHandler>();
    ASSERT_TRUE(addOns);
    EXPECT_EQ(addOns->getDatabase(), database);
    // The room loader holds the engine: the stop must let both go.
    const std::weak_ptr<RoomLoader> released = rooms;
    const auto locator = engine().getServiceLocator();
    stopMessenger();
    EXPECT_EQ(locator->get<MessageLoader>(), nullptr);
    EXPECT_EQ(addOns->getDatabase(), nullptr);
    EXPECT_EQ(released.use_count(), 1) << "only the test's copy is left";
}

// With the periodic checks off, the revocation itself turns them on every 10 s, which is how
// the device notices that the server accepts it again; the interval then returns to off.
TEST_F(MessengerImplRunTest, ARevokedCertificateIsReportedOnceAndPollingEndsWithTheRevocation) {
    const auto& pki = orgserver::TestPki::instance();
    const auto credentials = component<KeysAndCertificatesHandler>();
    const std::string certificate = credentials->getClientCertificate();
    const SecureString key = credentials->getTlsPrivateKey();
    ASSERT_FALSE(certificate.empty());
    engine().setPhonebookAndSettingsSeconds(0);
    presentCertificate(pki.read("revoked.pem"), SecureString(pki.read("revoked.key").c_str()));

    engine().refreshPhonebook();
    ASSERT_TRUE(eventually([this] { return revocations() == 1; }));
    EXPECT_EQ(startupState(), 2);
    EXPECT_EQ(engine().getPhonebookAndSettingsSeconds(), 10u);
    EXPECT_FALSE(engine().isProvisioned(false, true));
    // The periodic check meets the revocation again: no second report.
    ASSERT_TRUE(within(kPollPatience, [this] { return log.countMentions(kRevokedLine) >= 2; }))
        << "no second check while revoked";

    presentCertificate(certificate, key);
    ASSERT_TRUE(waitForLine("Restoring mPhonebookAndSettingsSeconds to 0"));
    drainSdkThread();
    EXPECT_EQ(revocations(), 1u);
    EXPECT_EQ(startupState(), 1);
    EXPECT_EQ(engine().getPhonebookAndSettingsSeconds(), 0u);
    EXPECT_TRUE(engine().isProvisioned(false, true));
}

TEST_F(MessengerImplRunTest, ReconnectingChecksTheCertificatesRenewalOnlyOnceInTenMinutes) {
    const auto states = component<SystemStateHandler>();
    states->setState(SystemState::Connected, false);
    states->setState(SystemState::Connected, true);
    const auto checks = [this] { return log.count(kNoRenewalLine) + log.count(kRenewalLine); };
    ASSERT_TRUE(within(kPollPatience, [&] { return checks() > 0; }));
    for (int i = 0; i < 3; ++i) {
        states->setState(SystemState::Connected, false);
        states->setState(SystemState::Connected, true);
    }
    drainSdkThread();
    EXPECT_EQ(checks(), 1u);
}

TEST_F(MessengerImplRunTest, DeepSleepClosesTheDatabasesAndTheirNextUseReopensThem) {
    const auto main = engine().getMainDatabase();
    const auto login = engine().getLoginDatabase();
    ASSERT_TRUE(main && login);
    ASSERT_EQ(engine().getDatabaseState(), 1);
    engine().enterBackgroundMode();
    ASSERT_TRUE(waitForEvent<EnterDeepSleep>());
    EXPECT_TRUE(log.has("Everyone is sleeping, close the databases"));
    EXPECT_FALSE(main->isOpen());
    EXPECT_FALSE(login->isOpen());
    EXPECT_EQ(engine().getDatabaseState(), 2) << "open for the application, its connection closed";
    EXPECT_FALSE(component<SystemStateHandler>()->getState(SystemState::IdleMode));

    engine().enterForegroundMode();
    // A deep sleep already on its way may still close the databases, until the SDK thread has
    // left background mode: after that the threads can no longer all sleep deeply.
    drainSdkThread();
    // A count of unread messages always reads the database (a participant could come from
    // the in-memory cache and leave it closed).
    EXPECT_NO_THROW(engine().getNofUnreadMessages());
    EXPECT_TRUE(main->isOpen());
    EXPECT_EQ(engine().getDatabaseState(), 1);
    EXPECT_GT(login->getCredentials().size(), 0u) << "the login database reopens as well";
}

// The transport learns of the wipe before the stop shuts it down.
class MessengerImplSelfDestructTest : public EngineFixture {};

TEST_F(MessengerImplSelfDestructTest, TheRequestMarksTheTransportForTheWipe) {
    startMessenger();
    EXPECT_FALSE(transport->isSelfDestructSet());
    engine().requestSelfDestruct();
    EXPECT_TRUE(transport->isSelfDestructSet());
}

TEST_F(MessengerImplSelfDestructTest, TheWipeDeletesTheFilesOfEveryAttachmentAndNothingElse) {
    startMessenger();
    const auto database = engine().getMainDatabase();
    const std::string file = storage.file("attachment.bin");
    // A thumbnail's path is kept relative to the storage folder.
    const std::string thumbnail = storage.file("thumbnail.jpg");
    const std::string unrelated = storage.file("unrelated.txt");
    for (const std::string& path : {file, thumbnail, unrelated}) {
        std::ofstream(path) << "content";
    }
    database->executeScript(
        "INSERT INTO rooms (domain, id, server_roomid, password, cleared, subject, created) VALUES "
        "('example.org', 'room-1', NULL, '', 0, '', 1);"
        "INSERT INTO messages (id, roomid, userid, content, status, type, sent, read, format) VALUES "
        "('message-1', 'room-1', 'me@example.org', '', 3, 0, 1, 1, 1);"
        "INSERT INTO messages_attachments (messageid, attachmentid) VALUES ('message-1', 'attachment-1');",
        true);
    database->executeQuery("INSERT INTO attachments (id, status, contentType, filepath, filename, thumbnailpath) "
                           "VALUES ('attachment-1', 3, 1, ?, 'attachment.bin', 'thumbnail.jpg');",
                           {DatabaseValue(file)});

    engine().requestSelfDestruct();
    stopMessenger();
    EXPECT_FALSE(FileUtils::fileExists(file));
    EXPECT_FALSE(FileUtils::fileExists(thumbnail));
    EXPECT_TRUE(FileUtils::fileExists(unrelated));
    EXPECT_TRUE(log.has("Deleting all attachments..."));
}

} // namespace
} // namespace vantorel::test
