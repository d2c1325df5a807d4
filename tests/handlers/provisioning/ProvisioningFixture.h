#pragma once

// A provisioning handler wired as the engine wires it, against the stand-in organisation
// server: a real key store over files, a login database with the account's credentials and
// endpoint rows, the shared HTTP client ticked as the SDK thread ticks it, and recording
// stand-ins for the threads it posts to.

#include "DataEndpoints.h"
#include "EndpointTable.h"
#include "FakeClock.h"
#include "KeyEndpoints.h"
#include "QueueTicker.h"
#include "RecordingSenders.h"
#include "StandInTest.h"
#include "TempDir.h"
#include "TestDatabases.h"
#include "ThreadTestDoubles.h"
#include "crypto/KeysAndCertificatesHandler.h"
#include "crypto/LocalKeyHandler.h"
#include "crypto/SecureStorageHandlerLinux.h"
#include "handlers/provisioning/ProvisioningHandler.h"
#include "handlers/state/ServiceLocator.h"
#include "handlers/state/SystemStateHandler.h"
#include "http/HttpClient.h"
#include "http/WebRequestProvider.h"
#include "platform/KeyFileStore.h"

#include <future>
#include <memory>
#include <optional>
#include <string>

namespace vantorel::test {

// What one download's callbacks were called with; waits for the first call. The callbacks
// share the state, so that the answer's thread may finish with it after the test has moved on.
class Outcome {
public:
    ProvisioningHandler::CompletionCallback completion() {
        return [state = state_](bool downloaded) {
            state->settle("completion " + std::string(downloaded ? "true" : "false"));
        };
    }
    ProvisioningHandler::ErrorCallback error() {
        return [state = state_](int code) { state->settle("error " + std::to_string(code)); };
    }
    // "completion true", "completion false", "error <code>", or "none" when nothing came.
    std::string get() {
        return future_.wait_for(patience) == std::future_status::ready ? future_.get() : "none";
    }
    bool settled() const { return future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

private:
    struct State {
        void settle(const std::string& text) {
            std::lock_guard lock(mutex);
            if (!done) {
                done = true;
                promise.set_value(text);
            }
        }
        std::mutex mutex;
        bool done = false;
        std::promise<std::string> promise;
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::shared_future<std::string> future_ = state_->promise.get_future().share();
};

class ProvisioningFixture : public StandInTest {
protected:
    static constexpr const char* kUserId = "alice@example.org";
    static constexpr const char* kPassword = "secret";
    static constexpr const char* kDeviceKey = "device-1";

    void SetUp() override {
        StandInTest::SetUp();
        keyService = orgserver::KeyEndpoints::install(primary, {"alice", kPassword, kDeviceKey});
        data = orgserver::DataEndpoints::install(primary, {"alice", kPassword, kDeviceKey});
        addEndpointRows();
    }

    // The endpoint rows of the stand-in's functions, in place of any others (a settings
    // import leaves only the key download's row in the login database).
    void addEndpointRows() {
        endpoints.database()->executeQuery("DELETE FROM server_endpoints;");
        for (const auto& [functionality, method, path] : endpointRows()) {
            endpoints.add(functionality, method, primary.url(path));
        }
    }

    void TearDown() override {
        stopHandler();
        StandInTest::TearDown();
    }

    struct EndpointRow {
        std::string functionality;
        std::string method;
        std::string path;
    };
    static std::vector<EndpointRow> endpointRows() {
        using Item = orgserver::DataEndpoints::Item;
        const auto dataPath = [](Item item) { return std::string(orgserver::DataEndpoints::path(item)); };
        return {{"remoteKeyDownload", "GET", orgserver::KeyEndpoints::kDownloadPath},
                {"remoteKeyUpload", "POST", orgserver::KeyEndpoints::kUploadPath},
                {"settingsTimestamp", "GET", dataPath(Item::SettingsTimestamp)},
                {"settings", "GET", dataPath(Item::Settings)},
                {"phonebookTimestamp", "GET", dataPath(Item::PhonebookTimestamp)},
                {"phonebook", "GET", dataPath(Item::Phonebook)},
                {"phonebookUserData", "GET", dataPath(Item::UserData)}};
    }

    // The account's credentials in the login database, as an enrolment leaves them, with the
    // client certificate of the file and its key in the key store.
    void enrol(const std::string& certificate = "client") {
        const orgserver::TestPki& pki = orgserver::TestPki::instance();
        endpoints.database()->executeQuery(
            "UPDATE credentials SET userid = ?, password = ?, devicekey = ?, client_cert = ?;",
            {DatabaseValue(kUserId), DatabaseValue(kPassword), DatabaseValue(kDeviceKey),
             DatabaseValue(pki.read(certificate + ".pem"))});
        ASSERT_TRUE(keyStore->storeTlsPrivateKey(SecureString(pki.read(certificate + ".key"))));
    }
    // Server feature 2: the server keeps its share of the database key.
    void setKeyOnServer(bool on) {
        const DatabaseValue guid("AC08C3EB-50CB-4BED-86C1-8E333fD73193");
        endpoints.database()->executeQuery("DELETE FROM features WHERE feature_id = ?;", {guid});
        endpoints.database()->executeQuery(
            "INSERT INTO features (feature_id, domain, name, version, enabled) VALUES (?, 'example.org', "
            "'featureDbKeyOnServer', '1', ?);",
            {guid, DatabaseValue(on ? 1 : 0)});
    }
    // An account without credentials: the login database has no credentials row.
    void unenrol() { endpoints.database()->executeQuery("DELETE FROM credentials;"); }

    // A fresh handler, as a new start of the program makes it, over the same files.
    void makeHandler(bool withHttpClient = true) {
        stopHandler();
        locator = std::make_shared<ServiceLocator>();
        client = withHttpClient ? std::make_shared<HttpClient>() : nullptr;
        keys = std::make_shared<KeysAndCertificatesHandler>(keyStore);
        states = std::make_shared<SystemStateHandler>();
        provider = std::make_shared<WebRequestProvider>(endpoints.loader(), keys);
        if (client) {
            locator->add(client);
        }
        locator->add(keyStore);
        locator->add(keys);
        locator->add(states);
        locator->add(provider);
        handler = std::make_shared<ProvisioningHandler>(locator, storage.file("tmp"), storage.path(),
                                                        clock.source());
        handler->setRootCaFilePath(orgserver::TestPki::instance().file("ca.pem"));
        handler->setLoginDatabase(endpoints.database());
        output = std::make_shared<RecordingEvents>();
        sdkThread = std::make_shared<RecordingRequests>();
        handler->setOutputThread(output);
        handler->setSdkThread(sdkThread);
        if (client) {
            ticker = std::make_unique<QueueTicker>(*client);
        }
    }

    void startHandler(bool withHttpClient = true) {
        makeHandler(withHttpClient);
        handler->start();
    }

    void stopHandler() {
        ticker.reset();
        if (handler) {
            handler->stop();
        }
        if (client) {
            client->stop();
        }
        handler.reset();
        client.reset();
    }

    // Waits until the shared client has nothing left to do.
    bool clientIdle() {
        return eventually([this] { return client->isIdle(); });
    }

    TempDir storage;
    // The key store survives the handlers, as the files of a device do.
    std::shared_ptr<LocalKeyHandler> keyStore =
        std::make_shared<LocalKeyHandler>(storage.path(),
                                          std::make_shared<SecureStorageHandlerLinux>(
                                              storage.path(), std::make_shared<KeyFileStore>(storage.path())),
                                          "");
    EndpointTable endpoints;
    FakeClock clock;
    std::shared_ptr<orgserver::KeyEndpoints> keyService;
    std::shared_ptr<orgserver::DataEndpoints> data;

    std::shared_ptr<ServiceLocator> locator;
    std::shared_ptr<HttpClient> client;
    std::shared_ptr<KeysAndCertificatesHandler> keys;
    std::shared_ptr<SystemStateHandler> states;
    std::shared_ptr<WebRequestProvider> provider;
    std::shared_ptr<RecordingEvents> output;
    std::shared_ptr<RecordingRequests> sdkThread;
    std::shared_ptr<ProvisioningHandler> handler;
    std::unique_ptr<QueueTicker> ticker;
};

} // namespace vantorel::test
