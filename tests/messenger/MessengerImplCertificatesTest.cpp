// An enrolled engine's client certificates — renewed at the stand-in, their expiry and the
// pushed provisioning certificate's common name read from the real files — and the settings
// the engine passes on: the phone book format version, the feature handler and the server
// endpoint loader.

#include "EngineRequests.h"
#include "LogLines.h"
#include "TestPki.h"
#include "communication-sdk/DirectoryMessages.h"
#include "communication-sdk/FeatureHandler.h"
#include "communication-sdk/ServerEndpointLoader.h"
#include "crypto/KeysAndCertificatesHandler.h"
#include "crypto/X509Certificates.h"
#include "handlers/migration/MigrationHandler.h"
#include "handlers/provisioning/ProvisioningHandler.h"
#include "handlers/state/SystemStateHandler.h"
#include "messenger/requests/MigrationRequests.h"
#include "misc/FileUtils.h"
#include "threads/SdkThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <set>

namespace vantorel::test {
namespace {

constexpr const char* kCertRenewedNotNeeded = "Renew client certificate check: No need to renew.";
constexpr const char* kCertRenewalSkipped =
    "Client certificate renewal skipped because chat migration is ongoing or main DB is closed!";
constexpr std::time_t kCertSecondsPerDay = 24 * 60 * 60;

// Seconds since the epoch of an expiry text "YYYY-MM-DD hh:mm" (UTC); -1 for any other text.
std::time_t certExpirySeconds(const std::string& text) {
    std::smatch parts;
    if (!std::regex_match(text, parts, std::regex("(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2})"))) {
        return -1;
    }
    std::tm time{};
    time.tm_year = std::stoi(parts[1]) - 1900;
    time.tm_mon = std::stoi(parts[2]) - 1;
    time.tm_mday = std::stoi(parts[3]);
    time.tm_hour = std::stoi(parts[4]);
    time.tm_min = std::stoi(parts[5]);
    return timegm(&time);
}

// Whether the expiry lies the days from now, give or take the few minutes a test takes.
bool certExpiresInDays(const std::string& expiry, int days) {
    const std::time_t expected = std::time(nullptr) + days * kCertSecondsPerDay;
    const std::time_t shown = certExpirySeconds(expiry);
    return shown >= 0 && std::llabs(static_cast<long long>(shown - expected)) < 10 * 60;
}

// A migration side that counts as running once it has a request.
class RunningSide : public MigrationHandler {
public:
    using MigrationHandler::MigrationHandler;

    bool isAllDone(const std::shared_ptr<MigrationBaseReq>&) override { return false; }
    void onCancelled(const std::shared_ptr<MigrationBaseReq>&) override {}
    void restoreState(const std::shared_ptr<MigrationBaseReq>&) override {}
    void retryStep() override {}
    void onError(const std::shared_ptr<MigrationBaseReq>&, std::int32_t, const std::string&) override {}
    void handleMigrationReq(const std::shared_ptr<MigrationBaseReq>&) override { setRunning(); }
};

// Answers from its own list of enabled features.
class ListedFeatures : public FeatureHandler {
public:
    explicit ListedFeatures(std::set<Feature> enabled)
        : FeatureHandler(nullptr), enabled_(std::move(enabled)) {}
    bool isFeatureEnabled(Feature feature) override { return enabled_.count(feature) > 0; }

private:
    std::set<Feature> enabled_;
};

// The engine's own table, with every functionality asked for noted.
class NotingLoader : public ServerEndpointLoader {
public:
    std::vector<std::string> getUrls(const std::string& functionality) override {
        journal.add(functionality);
        return ServerEndpointLoader::getUrls(functionality);
    }
    Journal journal;
};

class EngineCertificates : public EnrolledEngine {
protected:
    template <class T> std::shared_ptr<T> component() const { return engine().getServiceLocator()->get<T>(); }

    // The SDK thread logs the current certificate as it begins a renewal.
    std::size_t renewalsBegun() const { return log.countMentions("Renew client certificate: current:"); }
    std::vector<orgserver::LoggedRequest> phonebookDownloads() {
        return primary.requests().forPath(
            orgserver::DataEndpoints::path(orgserver::DataEndpoints::Item::Phonebook));
    }
    // Everything the SDK thread was given before has been handled once this returns.
    void drainSdkThread() {
        const std::size_t before = events().of<GetFavoritesResp>().size();
        component<SdkThread>()->sendRequest(std::make_shared<GetFavoritesReq>(PhonebookSortOrder{}));
        ASSERT_TRUE(waitForEvent<GetFavoritesResp>(before + 1));
    }
    void setMainDatabaseOpen(bool open) {
        component<SystemStateHandler>()->setState(SystemState::MainDbOpen, open);
    }
};

// Renewing fetches a certificate from the server, which the expiry then shows; a check only
// renews a certificate that expires within the year.
TEST_F(EngineCertificates, RenewalFetchesANewCertificateAndACheckRenewsOnlyOneAboutToExpire) {
    const std::string enrolled = engine().getClientCertificateExpiry();
    EXPECT_GE(certExpirySeconds(enrolled), std::time(nullptr)) << enrolled;

    // Issued two years ago: past the first half of its lifetime.
    device->setCertificateDays(30, 2 * 365);
    engine().renewClientCertificate(false);
    ASSERT_TRUE(eventually([&] { return certExpiresInDays(engine().getClientCertificateExpiry(), 30); }))
        << engine().getClientCertificateExpiry();
    EXPECT_EQ(component<KeysAndCertificatesHandler>()->getClientCertificate(), device->renewedCertificate());

    device->setCertificateDays(3650);
    engine().renewClientCertificate(true);
    ASSERT_TRUE(eventually([&] { return certExpiresInDays(engine().getClientCertificateExpiry(), 3650); }))
        << "a certificate valid for 30 more days is renewed";

    const std::size_t renewed = renewalsBegun();
    const std::size_t kept = log.count(kCertRenewedNotNeeded);
    engine().renewClientCertificate(true);
    ASSERT_TRUE(eventually([&] { return log.count(kCertRenewedNotNeeded) > kept; }));
    EXPECT_EQ(renewalsBegun(), renewed) << "a certificate valid for ten years is kept";
}

// The database must stay as it is while a migration copies it: no renewal, whether the main
// database is open or not. Without a migration a closed database refuses the call.
TEST_F(EngineCertificates, RenewalWaitsForARunningMigrationAndNeedsTheOpenDatabase) {
    setMainDatabaseOpen(false);
    expectGuarded(engine(), {{"void MessengerImpl::renewClientCertificate(bool)",
                              [](MessengerImpl& e) { e.renewClientCertificate(false); }}});
    setMainDatabaseOpen(true);

    engine().setMigrationHandlerFactory([](MigrationType, std::shared_ptr<MessengerImpl> owner,
                                           std::shared_ptr<Database> database,
                                           std::shared_ptr<ServiceLocator> locator) {
        return std::make_shared<RunningSide>(std::move(owner), std::move(database), std::move(locator));
    });
    engine().startMigrationImport(answers.callback());
    ASSERT_TRUE(eventually([this] { return engine().isMigrationRunning(); }));

    const std::size_t renewed = renewalsBegun();
    engine().renewClientCertificate(false);
    EXPECT_EQ(log.countMentions(kCertRenewalSkipped), 1u);
    setMainDatabaseOpen(false);
    EXPECT_NO_THROW(engine().renewClientCertificate(false));
    EXPECT_EQ(log.countMentions(kCertRenewalSkipped), 2u);
    setMainDatabaseOpen(true);
    drainSdkThread();
    EXPECT_EQ(renewalsBegun(), renewed);
}

TEST_F(EngineCertificates, TheExpiryIsEmptyWithoutAReadableCertificate) {
    const auto credentials = component<KeysAndCertificatesHandler>();
    for (const std::string certificate :
         {"", "-----BEGIN CERTIFICATE-----\nnot one\n-----END CERTIFICATE-----\n"}) {
        credentials->setClientCertificate(certificate);
        EXPECT_EQ(engine().getClientCertificateExpiry(), "") << certificate;
    }
}

TEST_F(EngineCertificates, ThePushedCertificatesCommonNameIsReadFromTheStorageFolder) {
    const std::string path = storage.file(kQpvClientCertificateFileName);
    const struct {
        const char* name;
        std::string content;
        const char* commonName;
    } cases[] = {
        {"client certificate of the test CA", orgserver::TestPki::instance().read("client.pem"),
         "tavimo-test-client"},
        {"no certificate in the file", "no certificate", ""},
    };
    EXPECT_EQ(engine().getQpvClientCertificateCommonName(), "") << "none pushed";
    for (const auto& item : cases) {
        ASSERT_TRUE(FileUtils::writeFile(path, item.content));
        EXPECT_EQ(engine().getQpvClientCertificateCommonName(), item.commonName) << item.name;
    }
}

TEST_F(EngineCertificates, EveryPhonebookDownloadAsksForTheVersionLastSet) {
    const struct {
        std::int32_t major;
        std::int32_t minor;
        const char* query;
    } versions[] = {{0, 0, "majorVersion=2&minorVersion=3"}, {4, 1, "majorVersion=4&minorVersion=1"}};
    for (const auto& version : versions) {
        if (version.major != 0) {
            engine().setPhonebookVersion(version.major, version.minor);
        }
        const std::size_t before = phonebookDownloads().size();
        engine().refreshPhonebook();
        ASSERT_TRUE(eventually([&] { return phonebookDownloads().size() > before; }));
        EXPECT_EQ(phonebookDownloads().back().query, version.query);
    }
}

TEST_F(EngineCertificates, AFeatureHandlerGivenAnswersForTheEngineAndTheProvisioning) {
    const auto provisioning = component<ProvisioningHandler>();
    ASSERT_TRUE(provisioning->isDbKeyOnServer()) << "the stand-in's account keeps the key share";
    ASSERT_TRUE(engine().isFeatureEnabled(FeatureEnableMigration));

    engine().setFeatureHandler(
        std::make_shared<ListedFeatures>(std::set<Feature>{FeatureAllowDatabaseExport}));
    EXPECT_FALSE(provisioning->isDbKeyOnServer());
    EXPECT_FALSE(engine().isFeatureEnabled(FeatureEnableMigration));
    EXPECT_TRUE(engine().isFeatureEnabled(FeatureAllowDatabaseExport));
}

// A loader given while the engine runs serves the requests from then on and reads the
// engine's database; none given: a default one does.
TEST_F(EngineCertificates, ALoaderGivenWhileRunningServesTheRequestsWithTheEnginesTable) {
    const auto loader = std::make_shared<NotingLoader>();
    const auto askedForPhonebook = [&] {
        const auto entries = loader->journal.entries();
        return std::count(entries.begin(), entries.end(), "phonebook");
    };
    engine().setServerEndpointLoader(loader);
    std::size_t downloads = phonebookDownloads().size();
    engine().refreshPhonebook();
    ASSERT_TRUE(loader->journal.waitFor("phonebook"));
    ASSERT_TRUE(eventually([&] { return phonebookDownloads().size() > downloads; }));

    engine().setServerEndpointLoader(nullptr);
    downloads = phonebookDownloads().size();
    engine().refreshPhonebook();
    ASSERT_TRUE(eventually([&] { return phonebookDownloads().size() > downloads; }));
    EXPECT_EQ(askedForPhonebook(), 1) << "the replaced loader is asked no more";
}

} // namespace
} // namespace vantorel::test
