// The server's share of the database key: where the handler takes it from, how it retries,
// and that a share is never lost on the way to the key service.

#include "ProvisioningFixture.h"
#include "communication-sdk/ConnectionEvents.h"
#include "crypto/Base64.h"
#include "crypto/CryptKey.h"
#include "db/SchemaUpgradeChain.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace vantorel::test {
namespace {

using orgserver::KeyEndpoints;

class ProvisioningHandlerKeyEscrowTest : public ProvisioningFixture {
protected:
    static SecureBytes share(unsigned char seed) {
        SecureBytes bytes(80);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<unsigned char>(seed + i * 7);
        }
        return bytes;
    }
    static std::string base64(const SecureBytes& bytes) { return base64Encode(bytes).c_str(); }

    // A main database keyed with the database key (its first 32 bytes as a raw SQLCipher key,
    // which spares the tests the slow key derivation of the real key text); throws when the
    // file exists under another key.
    std::shared_ptr<Database> openMain(const SecureBytes& key) {
        std::string text = "x'";
        for (std::size_t i = 0; i < 32 && i < key.size(); ++i) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", key[i]);
            text += hex;
        }
        text += "'";
        auto database = std::make_shared<Database>(storage.file("main.db"), schemaCreationScript,
                                                   SecureBytes(text.begin(), text.end()), false);
        database->upgradeMainDatabase();
        return database;
    }

    std::size_t downloads() { return primary.requests().forPath(KeyEndpoints::kDownloadPath).size(); }
    bool keyAvailable() { return states->getState(SystemState::DbKeyAvailable); }
    std::size_t securityIssues() const { return output->of<SecurityIssue>().size(); }

    // Waits until the download has been answered and its steps have run.
    bool downloadSettled() {
        return eventually([this] { return client->isIdle(); });
    }
    void nextPeriodicAttempt() {
        clock.advance(std::chrono::milliseconds(5001));
        handler->periodicCheck();
        ASSERT_TRUE(downloadSettled());
    }

    const SecureBytes local = share(1);
    const SecureBytes server = share(100);
    const SecureBytes combined = xorKeyShares(local, server, 0);
};

TEST_F(ProvisioningHandlerKeyEscrowTest, WithTheShareKeptLocallyTheKeyIsAvailableWithoutARequest) {
    enrol();
    startHandler();
    ASSERT_TRUE(keyStore->storeValueForKeyType(local, KeyTypeLocalDbKey));
    ASSERT_TRUE(keyStore->storeServerDbKey(server));
    handler->provideDbKey(false);
    EXPECT_TRUE(keyAvailable()) << "before provideDbKey returns";
    EXPECT_EQ(keys->getDbKey(), combined);
    EXPECT_TRUE(log.has("We are not storing DB key on server, so just open the DB with local key."));
    EXPECT_EQ(primary.requests().size(), 0u);
}

TEST_F(ProvisioningHandlerKeyEscrowTest, WithTheShareOnTheServerItIsDownloadedOnceAndCombined) {
    enrol();
    setKeyOnServer(true);
    keyService->setShare(base64(server));
    startHandler();
    ASSERT_TRUE(keyStore->storeValueForKeyType(local, KeyTypeLocalDbKey));
    handler->provideDbKey(false);
    ASSERT_TRUE(eventually([this] { return keyAvailable(); }));
    EXPECT_EQ(keys->getDbKey(), combined);
    EXPECT_EQ(sdkThread->of<PollReq>().size(), 1u) << "the SDK thread starts the download at once";
    EXPECT_EQ(primary.requests().forPath(KeyEndpoints::kDownloadPath).front().header("devicekey"),
              kDeviceKey);
    nextPeriodicAttempt();
    EXPECT_EQ(downloads(), 1u) << "no download after one succeeded";
    EXPECT_FALSE(log.has("We are connected, but have not downloaded DB key"));
}

// A share that cannot be the local share's partner gives no key: the key is not
// available, and no empty or shortened key is handed out.
TEST_F(ProvisioningHandlerKeyEscrowTest, ADownloadedShareOfTheWrongLengthIsAnErrorNotAKey) {
    enrol();
    setKeyOnServer(true);
    for (const std::string& body :
         {base64(SecureBytes(40, 0x33)), base64(SecureBytes(81, 0x33)), std::string("!!")}) {
        SCOPED_TRACE(body);
        keyService->setShare(body);
        log.clear();
        startHandler();
        // Stored once the handler has named the device's account: keys are kept under it.
        ASSERT_TRUE(keyStore->storeValueForKeyType(local, KeyTypeLocalDbKey));
        handler->provideDbKey(false);
        ASSERT_TRUE(downloadSettled());
        EXPECT_FALSE(keyAvailable());
        EXPECT_TRUE(keys->getDbKey().empty());
        EXPECT_TRUE(log.mentionsAtLevel(0, "The downloaded share of the DB key is unusable"));
    }
    // The server mends its share: the next periodic attempt takes it.
    keyService->setShare(base64(server));
    nextPeriodicAttempt();
    EXPECT_TRUE(keyAvailable());
    EXPECT_EQ(keys->getDbKey(), combined);
}

// Both shares are kept before the database is keyed with them.
TEST_F(ProvisioningHandlerKeyEscrowTest, TheFirstStartsSharesAreStoredBeforeTheKeyIsHandedOut) {
    unenrol();
    startHandler();
    handler->setDbKeyFromShares(local, server);
    EXPECT_EQ(keys->getDbKey(), combined);
    EXPECT_EQ(keyStore->fetchValueForKeyType(KeyTypeTempServerDbKey), server);
    EXPECT_EQ(keyStore->fetchValueForKeyType(KeyTypeTempLocalDbKey), local);
}

TEST_F(ProvisioningHandlerKeyEscrowTest, MaintenanceIsReportedAndRetriedEveryFiveSeconds) {
    enrol();
    setKeyOnServer(true);
    keyService->setShare(base64(server));
    keyService->setMaintenance(true);
    startHandler();
    ASSERT_TRUE(keyStore->storeValueForKeyType(local, KeyTypeLocalDbKey));
    handler->provideDbKey(false);
    ASSERT_TRUE(downloadSettled());
    EXPECT_TRUE(states->getState(SystemState::MaintenanceMode));
    EXPECT_FALSE(keyAvailable());

    clock.advance(std::chrono::milliseconds(5000));
    handler->periodicCheck();
    EXPECT_TRUE(log.has("Too soon to try DB key download")) << "5000 ms are not more than 5000 ms";
    EXPECT_EQ(downloads(), 1u);

    keyService->setMaintenance(false);
    nextPeriodicAttempt();
    EXPECT_EQ(downloads(), 2u);
    EXPECT_FALSE(states->getState(SystemState::MaintenanceMode));
    EXPECT_TRUE(keyAvailable());
    EXPECT_EQ(keys->getDbKey(), combined);
}

TEST_F(ProvisioningHandlerKeyEscrowTest, NoSecondDownloadStartsWhileOneIsUnderway) {
    enrol();
    setKeyOnServer(true);
    keyService->setShare(base64(server));
    startHandler();
    ASSERT_TRUE(keyStore->storeValueForKeyType(local, KeyTypeLocalDbKey));
    ticker.reset(); // the download stays queued
    handler->provideDbKey(false);
    EXPECT_FALSE(handler->isIdle());
    clock.advance(std::chrono::seconds(6));
    handler->periodicCheck();
    EXPECT_EQ(log.count("Start download of DB key"), 1u);
    ticker = std::make_unique<QueueTicker>(*client);
    ASSERT_TRUE(eventually([this] { return keyAvailable(); }));
    EXPECT_EQ(downloads(), 1u);
}

TEST_F(ProvisioningHandlerKeyEscrowTest, TheRetryIntervalCanBeSet) {
    enrol();
    setKeyOnServer(true);
    startHandler();
    handler->setKeyRetryInterval(std::chrono::milliseconds(100));
    handler->provideDbKey(false);
    ASSERT_TRUE(downloadSettled());
    clock.advance(std::chrono::milliseconds(101));
    handler->periodicCheck();
    ASSERT_TRUE(downloadSettled());
    EXPECT_EQ(downloads(), 2u);
}

TEST_F(ProvisioningHandlerKeyEscrowTest, ARevokedCertificateIsReportedOncePerRevocation) {
    enrol("revoked");
    setKeyOnServer(true);
    keyService->setShare(base64(server));
    startHandler();
    ASSERT_TRUE(keyStore->storeValueForKeyType(local, KeyTypeLocalDbKey));
    states->setState(SystemState::DbKeyAvailable, true);
    handler->provideDbKey(false);
    ASSERT_TRUE(downloadSettled());
    EXPECT_EQ(securityIssues(), 1u);
    EXPECT_EQ(output->of<SecurityIssue>().front()->getCode(), 2);
    EXPECT_TRUE(keyAvailable()) << "left as it was";
    EXPECT_FALSE(handler->isProvisioned(false, true));

    nextPeriodicAttempt();
    EXPECT_EQ(securityIssues(), 1u);
    EXPECT_FALSE(keyAvailable());

    // A new certificate: the download succeeds and the revocation is forgotten.
    enrol("client");
    states->setState(SystemState::MainDbOpen, true);
    nextPeriodicAttempt();
    EXPECT_TRUE(keyAvailable());
    EXPECT_TRUE(handler->isProvisioned(false, true));

    enrol("revoked");
    states->setState(SystemState::MainDbOpen, true);
    handler->provideDbKey(false);
    ASSERT_TRUE(downloadSettled());
    EXPECT_EQ(securityIssues(), 2u);
}

TEST_F(ProvisioningHandlerKeyEscrowTest, AnUnprovisionedDeviceRequestsNoKey) {
    unenrol();
    setKeyOnServer(true);
    startHandler();
    handler->provideDbKey(false);
    clock.advance(std::chrono::seconds(6));
    handler->periodicCheck();
    EXPECT_EQ(log.count("Start download of DB key"), 2u);
    EXPECT_EQ(primary.requests().size(), 0u);
}

// The server switched feature 2 off: the first look goes to the local copy, which is not
// there; the toggled look downloads the share, which is then kept locally.
TEST_F(ProvisioningHandlerKeyEscrowTest, TheToggledLookTakesTheOtherPlaceAndTheShareMovesThere) {
    enrol();
    keyService->setShare(base64(server));
    startHandler();
    ASSERT_TRUE(keyStore->storeValueForKeyType(local, KeyTypeLocalDbKey));
    handler->provideDbKey(false);
    EXPECT_TRUE(keys->getDbKey().empty()) << "no local copy of the server's share";
    EXPECT_EQ(downloads(), 0u);

    handler->provideDbKey(true);
    ASSERT_TRUE(downloadSettled());
    EXPECT_EQ(keys->getDbKey(), combined);
    handler->storePendingServerDbKey();
    EXPECT_EQ(keyStore->fetchServerDbKey(), server);

    // The next start finds both shares here.
    startHandler();
    handler->provideDbKey(false);
    EXPECT_EQ(keys->getDbKey(), combined);
    EXPECT_EQ(downloads(), 1u);
}

// The server switched feature 2 on: the toggled look uses the local copy, the share moves to
// the server, and the copy goes once the server has confirmed it.
TEST_F(ProvisioningHandlerKeyEscrowTest, MovingTheShareToTheServerKeepsTheCopyUntilTheServerHasIt) {
    enrol();
    setKeyOnServer(true);
    startHandler();
    ASSERT_TRUE(keyStore->storeValueForKeyType(local, KeyTypeLocalDbKey));
    ASSERT_TRUE(keyStore->storeServerDbKey(server));
    handler->provideDbKey(true);
    EXPECT_EQ(keys->getDbKey(), combined);

    keyService->failUploadsWith(500);
    handler->moveDatabaseKeyToServer();
    ASSERT_TRUE(downloadSettled());
    EXPECT_FALSE(keyService->share().has_value());
    EXPECT_EQ(keyStore->fetchServerDbKey(), server) << "kept after a failed upload";

    keyService->failUploadsWith(0);
    handler->moveDatabaseKeyToServer();
    ASSERT_TRUE(downloadSettled());
    EXPECT_EQ(keyService->share(), base64(server)) << "the form value is the Base64 text";
    EXPECT_TRUE(keyStore->fetchServerDbKey().empty()) << "the server has confirmed it";
}

TEST_F(ProvisioningHandlerKeyEscrowTest, TheLocalCopyIsDeletedOnlyOnceTheServerIsSeenToHoldTheShare) {
    enrol();
    setKeyOnServer(true);
    startHandler();
    ASSERT_TRUE(keyStore->storeValueForKeyType(local, KeyTypeLocalDbKey));
    ASSERT_TRUE(keyStore->storeServerDbKey(server));
    handler->deleteServerDbKey();
    EXPECT_EQ(keyStore->fetchServerDbKey(), server) << "nothing downloaded yet";

    keyService->setShare(base64(server));
    handler->provideDbKey(false);
    ASSERT_TRUE(downloadSettled());
    handler->deleteServerDbKey();
    EXPECT_TRUE(keyStore->fetchServerDbKey().empty());
}

// An enrolment whose upload fails: the share stays on the device, the next start finds the
// server without it, opens the database with the kept copy and uploads the share again.
TEST_F(ProvisioningHandlerKeyEscrowTest, AFailedUploadLeavesAKeyThatOpensTheDatabaseOnTheNextStart) {
    setKeyOnServer(true);
    unenrol();
    startHandler();
    handler->setDbKeyFromShares(local, server);
    ASSERT_EQ(keys->getDbKey(), combined);
    openMain(keys->getDbKey())->executeQuery("INSERT INTO systems (domain) VALUES ('example.org');");

    // The enrolment: credentials arrive, the key share goes to the server and fails there.
    endpoints.database()->executeQuery("INSERT INTO credentials (domain) VALUES ('example.org');");
    enrol();
    states->setState(SystemState::MainDbOpen, true);
    ASSERT_TRUE(keyStore->promoteTempLocalDbKey());
    keyService->failUploadsWith(500);
    Outcome upload;
    handler->uploadPendingServerDbKey([&upload] { upload.completion()(true); }, upload.error());
    EXPECT_EQ(upload.get(), "error 500");
    keyService->failUploadsWith(0);

    startHandler();
    handler->provideDbKey(false);
    ASSERT_TRUE(eventually([this] { return keyAvailable(); }));
    EXPECT_EQ(keys->getDbKey(), combined);
    EXPECT_NO_THROW(openMain(keys->getDbKey())->getSystems());
    ASSERT_TRUE(eventually([this] { return keyService->share() == base64(server); }));
    ASSERT_TRUE(downloadSettled());
    EXPECT_TRUE(keyStore->fetchServerDbKey().empty()) << "the server has it now";
    nextPeriodicAttempt();
    EXPECT_EQ(downloads(), 1u) << "the key is no longer expected from the server";
}

TEST_F(ProvisioningHandlerKeyEscrowTest, AConfirmedUploadLeavesTheShareOnlyOnTheServer) {
    setKeyOnServer(true);
    enrol();
    startHandler();
    handler->setDbKeyFromShares(local, server);
    ASSERT_TRUE(keyStore->promoteTempLocalDbKey());
    Outcome upload;
    handler->uploadPendingServerDbKey([&upload] { upload.completion()(true); }, upload.error());
    EXPECT_EQ(upload.get(), "completion true");
    EXPECT_EQ(keyService->share(), base64(server));
    EXPECT_TRUE(keyStore->fetchServerDbKey().empty());

    startHandler();
    handler->provideDbKey(false);
    ASSERT_TRUE(eventually([this] { return keyAvailable(); }));
    EXPECT_EQ(keys->getDbKey(), combined);
}

TEST_F(ProvisioningHandlerKeyEscrowTest, WithoutShareOnTheServerOrDeviceTheKeyIsNotAvailable) {
    enrol();
    setKeyOnServer(true);
    startHandler();
    ASSERT_TRUE(keyStore->storeValueForKeyType(local, KeyTypeLocalDbKey));
    states->setState(SystemState::DbKeyAvailable, true);
    handler->provideDbKey(false);
    ASSERT_TRUE(downloadSettled());
    EXPECT_FALSE(keyAvailable());
    EXPECT_FALSE(states->getState(SystemState::MaintenanceMode));
}

// With feature 2 off the toggled look has already tried the local copy: a 404 does not fall
// back to it, and nothing is uploaded.
TEST_F(ProvisioningHandlerKeyEscrowTest, ThereIsNoFallbackWhereTheShareBelongsOnTheDevice) {
    enrol();
    startHandler();
    ASSERT_TRUE(keyStore->storeValueForKeyType(local, KeyTypeLocalDbKey));
    ASSERT_TRUE(keyStore->storeServerDbKey(server));
    states->setState(SystemState::DbKeyAvailable, true);
    handler->provideDbKey(true);
    ASSERT_TRUE(downloadSettled());
    EXPECT_FALSE(keyAvailable());
    EXPECT_FALSE(keyService->share().has_value());
}

TEST_F(ProvisioningHandlerKeyEscrowTest, MissingKeyEndpointsAnswer1000) {
    enrol();
    endpoints.database()->executeQuery("DELETE FROM server_endpoints;");
    startHandler();
    handler->setDbKeyFromShares(local, server);
    // A finished enrolment: until the local share is permanent the device is not provisioned.
    ASSERT_TRUE(keyStore->promoteTempLocalDbKey());
    Outcome upload;
    handler->uploadPendingServerDbKey([&upload] { upload.completion()(true); }, upload.error());
    EXPECT_EQ(upload.get(), "error 1000");
    EXPECT_EQ(keyStore->fetchServerDbKey(), server) << "kept for a later upload";
    setKeyOnServer(true);
    states->setState(SystemState::DbKeyAvailable, true);
    handler->provideDbKey(false);
    EXPECT_FALSE(keyAvailable());
}

} // namespace
} // namespace vantorel::test
