// The provisioning handler's credentials, TLS settings, lifecycle and request plumbing.

#include "ProvisioningFixture.h"
#include "communication-sdk/AccountInfo.h"
#include "communication-sdk/ConnectionEvents.h"
#include "crypto/X509Certificates.h"
#include "misc/FileUtils.h"

#include <gtest/gtest.h>

namespace vantorel::test {
namespace {

using orgserver::KeyEndpoints;

// The two helpers look at the handler from its two sides: one asks the server over the shared
// client and so sees the TLS settings in effect there, the other reads the FatalError events
// collected in output. A test puts the device into its state first, with enrol() or unenrol(), and
// starts the handler after that, because start already loads the credentials and cleans up keys.
class ProvisioningHandlerTest : public ProvisioningFixture {
protected:
    // The status of a key download sent on the shared client with the device's credentials;
    // -1 when the exchange failed below HTTP.
    int keyDownloadStatus() {
        auto request = provider->createRequest("remoteKeyDownload");
        std::promise<int> status;
        client->addRequest(
            request,
            [&status](std::shared_ptr<HttpResponse> response) { status.set_value(response->getStatus()); },
            [&status](HttpError) { status.set_value(-1); });
        auto answer = status.get_future();
        // A status of -2 means that nothing came back within patience, which keeps a hanging
        // request apart from a failed exchange (-1) and from a real HTTP status.
        return answer.wait_for(patience) == std::future_status::ready ? answer.get() : -2;
    }

    // The codes keep the order and the repeats of the events, so two loads that fail alike give
    // {1, 1} and not {1}.
    std::vector<int> fatalErrors() const {
        std::vector<int> codes;
        for (const auto& event : output->of<FatalError>()) {
            codes.push_back(event->getCode());
        }
        return codes;
    }
};

TEST_F(ProvisioningHandlerTest, CredentialsOfTheLoginDatabaseAndTheCaFileMakeTheClientsTls) {
    enrol();
    startHandler();
    EXPECT_EQ(keys->getUserId(), kUserId);
    EXPECT_EQ(keys->getDeviceKey(), kDeviceKey);
    // The 404 expected below is the good outcome: this test puts no key on the server, and an HTTP
    // status of whatever value shows that the handshake went through. A failed handshake would
    // give -1.
    EXPECT_EQ(handler->getClientCertificate(), orgserver::TestPki::instance().read("client.pem"));
    EXPECT_EQ(std::string(handler->getTlsPrivateKey().c_str()),
              orgserver::TestPki::instance().read("client.key"));
    // Mutual TLS with the stand-in works only with the CA, the certificate and its key.
    EXPECT_EQ(keyDownloadStatus(), 404);
    EXPECT_TRUE(fatalErrors().empty());
}

TEST_F(ProvisioningHandlerTest, AProvisionedDeviceWithoutItsTlsKeyRaisesFatalErrorOnEveryLoad) {
    enrol();
    // Only the key goes. The login database keeps its credentials, so the device still counts as
    // provisioned, and that combination is what raises the error.
    ASSERT_TRUE(keyStore->deleteTlsPrivateKey());
    startHandler();
    EXPECT_EQ(fatalErrors(), std::vector<int>{1});
    // The main database opening loads the credentials once more.
    handler->setDatabase(openMainDatabase(storage.file("main.db")));
    // The state change itself triggers the load, and the second code is expected right after it,
    // without waiting. The database is handed over first, so the handler has it by then.
    states->setState(SystemState::MainDbOpen, true);
    EXPECT_EQ(fatalErrors(), (std::vector<int>{1, 1}));
    EXPECT_TRUE(states->getState(SystemState::Provisioned)) << "the login database holds the credentials";
}

TEST_F(ProvisioningHandlerTest, AnUnprovisionedDeviceWithoutTlsKeyIsNoFatalError) {
    // The counterpart of the test above: the error depends on the credentials being there, not on
    // the missing key alone.
    unenrol();
    startHandler();
    EXPECT_TRUE(fatalErrors().empty());
    EXPECT_FALSE(handler->isProvisioned(false, false));
}

TEST_F(ProvisioningHandlerTest, AnUnreadableCaFileLeavesTheRootsEmpty) {
    enrol();
    makeHandler();
    // The path has to be set between construction and start, since start is what reads the file.
    handler->setRootCaFilePath(storage.file("missing.pem"));
    handler->start();
    EXPECT_TRUE(log.mentions("missing.pem: does not exist"));
    EXPECT_EQ(keyDownloadStatus(), -1) << "no server can be trusted";
}

TEST_F(ProvisioningHandlerTest, StartOnAProvisionedDeviceDeletesThePushedCertificateAndKey) {
    enrol();
    const orgserver::TestPki& pki = orgserver::TestPki::instance();
    // The pushed pair is stored in two places, the certificate as a file and its key in the key
    // store. The cleanup must reach both and leave the device's own key, which has its own slot.
    ASSERT_TRUE(storePushedQpvClientCertAndKey(SecureString(pki.read("revoked.key")), pki.read("revoked.pem"),
                                               storage.path(), keyStore.get()));
    startHandler();
    EXPECT_FALSE(FileUtils::fileExists(storage.file(kQpvClientCertificateFileName)));
    EXPECT_TRUE(keyStore->fetchQpvTlsPrivateKey().empty());
    EXPECT_FALSE(keyStore->fetchTlsPrivateKey().empty()) << "the device's own key stays";
}

TEST_F(ProvisioningHandlerTest, StartOnAnUnprovisionedDeviceDeletesTheKeyOfAnUnfinishedEnrolment) {
    enrol();
    const orgserver::TestPki& pki = orgserver::TestPki::instance();
    ASSERT_TRUE(storePushedQpvClientCertAndKey(SecureString(pki.read("revoked.key")), pki.read("revoked.pem"),
                                               storage.path(), keyStore.get()));
    // The same pushed pair meets the opposite treatment once the login credentials are gone: now
    // the TLS key is removed and the pushed certificate stays.
    unenrol();
    startHandler();
    EXPECT_TRUE(keyStore->fetchTlsPrivateKey().empty());
    EXPECT_TRUE(FileUtils::fileExists(storage.file(kQpvClientCertificateFileName)))
        << "kept for the enrolment";
}

TEST_F(ProvisioningHandlerTest, ProvisionedNeedsCredentialsAndOptionallyTheLocalShare) {
    enrol();
    startHandler();
    EXPECT_TRUE(handler->isProvisioned(false, false));
    EXPECT_FALSE(handler->isProvisioned(true, false)) << "no local share of the database key yet";
    // Filler bytes are enough here: the check asks for a stored share, and the answer changes from
    // false to true.
    ASSERT_TRUE(keyStore->storeValueForKeyType(SecureBytes(80, 7), KeyTypeLocalDbKey));
    EXPECT_TRUE(handler->isProvisioned(true, true));
    // The local share is still stored and a main database is open, so only the missing login
    // credentials can turn the answer to false.
    unenrol();
    handler->setDatabase(openMainDatabase(storage.file("main.db")));
    EXPECT_FALSE(handler->isProvisioned(false, false)) << "an open main database does not count";
}

TEST_F(ProvisioningHandlerTest, AccountInfoComesFromTheMainDatabasesSystemsRow) {
    enrol();
    startHandler();
    // Before a main database is set the account is an object with an empty SIP ID, not null, so
    // callers can read it without a check.
    EXPECT_EQ(handler->getAccountInfo()->getSipId(), "");
    const auto main = openMainDatabase(storage.file("main.db"));
    main->executeQuery("INSERT INTO systems (domain, sipid, password, username) VALUES ('example.org', "
                       "'sip:alice@vrmq.example.org', 'sip-secret', 'Alice');");
    handler->setDatabase(main);
    const auto account = handler->getAccountInfo();
    EXPECT_EQ(account->getSipId(), "sip:alice@vrmq.example.org");
    EXPECT_EQ(std::string(account->getPassword().c_str()), "sip-secret");
    EXPECT_EQ(account->getUserName(), "Alice");
}

TEST_F(ProvisioningHandlerTest, DeletingKeysAndCertificatesForgetsEveryKeyType) {
    enrol();
    startHandler();
    // The keys are stored after the start, so the cleanup done by start cannot be what removes
    // them. The TLS key is missing from this list because enrol() has already left one. A new key
    // type belongs in the second list too, or its deletion goes unchecked.
    for (const KeyType type : {KeyTypeTempLocalDbKey, KeyTypeLocalDbKey, KeyTypeServerDbKey,
                               KeyTypePushMessageKey, KeyTypePreviousTlsPrivateKey, KeyTypeTempServerDbKey}) {
        ASSERT_TRUE(keyStore->storeValueForKeyType(SecureBytes(80, 1), type));
    }
    handler->deleteKeysAndCertificates();
    for (const KeyType type : {KeyTypeTempLocalDbKey, KeyTypeLocalDbKey, KeyTypeServerDbKey,
                               KeyTypeTlsPrivateKey, KeyTypePushMessageKey, KeyTypeQpvTlsPrivateKey,
                               KeyTypePreviousTlsPrivateKey, KeyTypeTempServerDbKey}) {
        SCOPED_TRACE(type);
        EXPECT_TRUE(keyStore->fetchValueForKeyType(type).empty());
    }
}

TEST_F(ProvisioningHandlerTest, AFunctionWithoutEndpointAnswers1000AtOnce) {
    enrol();
    endpoints.database()->executeQuery("DELETE FROM server_endpoints WHERE functionality = 'phonebook';");
    startHandler();
    Outcome outcome;
    handler->downloadPhonebook(outcome.completion(), outcome.error());
    // The outcome is looked at without waiting, so this fails if the error callback is ever moved
    // to another thread.
    ASSERT_TRUE(outcome.settled()) << "answered before the call returned";
    EXPECT_EQ(outcome.get(), "error 1000");
    EXPECT_EQ(primary.requests().size(), 0u) << "nothing is sent";
}

TEST_F(ProvisioningHandlerTest, WithoutAnHttpClientRequestsFailAtOnceInsteadOfWaitingForEver) {
    enrol();
    startHandler(false);
    Outcome outcome;
    handler->downloadSettings(outcome.completion(), outcome.error());
    ASSERT_TRUE(outcome.settled());
    EXPECT_EQ(outcome.get(), "error 1000");
    // The key download clears its running flag, so the periodic check tries again later.
    setKeyOnServer(true);
    // The state is raised by hand so that the check below can see provideDbKey(false) take it
    // back.
    states->setState(SystemState::DbKeyAvailable, true);
    handler->provideDbKey(false);
    EXPECT_FALSE(states->getState(SystemState::DbKeyAvailable));
    clock.advance(std::chrono::milliseconds(5001));
    handler->periodicCheck();
    // One start comes from provideDbKey and one from the periodic check, 5001 ms later on the test
    // clock. A running flag left set would hold the count at one.
    EXPECT_EQ(log.count("Start download of DB key"), 2u);
}

TEST_F(ProvisioningHandlerTest, PeriodicCheckWorksOnlyBetweenStartAndStop) {
    enrol();
    setKeyOnServer(true);
    // The server has the key but does not hand it out, so the handler stays without one and the
    // periodic check has a reason to speak up.
    keyService->setMaintenance(true);
    makeHandler();
    handler->provideDbKey(false);
    // The first download has to be over, or the silence below could come from a request still
    // running.
    ASSERT_TRUE(clientIdle());
    clock.advance(std::chrono::seconds(6));
    handler->periodicCheck();
    EXPECT_FALSE(log.has("We are connected, but have not downloaded DB key")) << "before start";
    handler->start();
    // The clock has not moved since the silent check, so start() is the only thing that can have
    // made the difference.
    handler->periodicCheck();
    EXPECT_TRUE(log.has("We are connected, but have not downloaded DB key"));
    ASSERT_TRUE(clientIdle());
    handler->stop();
    // The message logged while the handler was running would otherwise still be found after the
    // stop.
    log.clear();
    clock.advance(std::chrono::seconds(6));
    handler->periodicCheck();
    EXPECT_FALSE(log.has("We are connected, but have not downloaded DB key")) << "after stop";
    EXPECT_TRUE(handler->isIdle());
}

} // namespace
} // namespace vantorel::test
