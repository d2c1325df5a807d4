#pragma once

// An unprovisioned device that enrols at the stand-in: the invitation and the provisioning on
// a server that asks for no client certificate, every other service of the account on the
// fixture's primary server, where the provisioned endpoint rows lead. The SDK thread's part
// (counting the downloaded parts) runs on the thread that posts it.

#include "DeviceEndpoints.h"
#include "EnrolmentEndpoints.h"
#include "ProvisioningFixture.h"
#include "communication-sdk/AccountMessages.h"
#include "communication-sdk/ConnectionEvents.h"
#include "crypto/Base64.h"
#include "crypto/KeyType.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vantorel::test {

inline constexpr const char* kFeatureDbKeyOnServer = "AC08C3EB-50CB-4BED-86C1-8E333fD73193";

// The SDK thread as far as the provisioning handler uses it.
class EnrolmentSdkThread : public RequestSender {
public:
    explicit EnrolmentSdkThread(std::weak_ptr<ProvisioningHandler> handler)
        : RequestSender("SdkThread"), handler_(std::move(handler)) {}
    void sendRequest(const RequestPtr& request) override {
        const auto handler = handler_.lock();
        if (const auto update = std::dynamic_pointer_cast<DownloadUpdate>(request); update && handler) {
            handler->handleDownloadedContent(update);
        }
    }

private:
    std::weak_ptr<ProvisioningHandler> handler_;
};

// Runs the handler's periodic check every millisecond, as the SDK thread's tick does,
// while the handler and this object live.
class PeriodicTicker {
public:
    explicit PeriodicTicker(std::weak_ptr<ProvisioningHandler> handler)
        : thread_([this, handler = std::move(handler)] {
              setThreadName("Sdk");
              while (!done_) {
                  if (const auto alive = handler.lock()) {
                      alive->periodicCheck();
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~PeriodicTicker() {
        done_ = true;
        thread_.join();
    }
    PeriodicTicker(const PeriodicTicker&) = delete;
    PeriodicTicker& operator=(const PeriodicTicker&) = delete;

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

class EnrolmentFixture : public ProvisioningFixture {
protected:
    void SetUp() override {
        ProvisioningFixture::SetUp();
        enrolmentServer.start();
        unenrol();
        data->serve(orgserver::DataEndpoints::Item::Phonebook,
                    bytesText(dataimages::DataImageBuilder().phonebook({2, 3}, "example.org", 5).bytes()));
        device = orgserver::DeviceEndpoints::install(primary, {"alice", kPassword, kDeviceKey});
    }

    void TearDown() override {
        periodic.reset();
        ProvisioningFixture::TearDown();
        enrolmentServer.stop();
    }

    static std::string bytesText(const std::vector<unsigned char>& bytes) {
        return std::string(bytes.begin(), bytes.end());
    }

    // The organisation's account; the server keeps the database key's share when asked to,
    // and serves the account's settings unless told not to yet.
    void offerAccount(bool keyOnServer = true, bool withSettings = true) {
        orgserver::EnrolmentAccount account;
        account.provision = {"example.org", "alice", kPassword, kDeviceKey, "Alice", "", "", ""};
        account.systemName = "Example";
        account.features = {{kFeatureDbKeyOnServer, "featureDbKeyOnServer", "1", keyOnServer ? 1 : 0}};
        enrolment = orgserver::EnrolmentEndpoints::install(enrolmentServer, primary, account, "inv-42");
        if (withSettings) {
            serveSettings();
        }
    }
    void serveSettings() {
        data->serve(orgserver::DataEndpoints::Item::Settings, bytesText(enrolment->settingsImage()));
    }

    // A handler as a start of the program makes it: the main database open, the endpoint
    // rows read from it, the threads in place.
    void startDevice() {
        makeHandler();
        mainDatabase = mainDatabase ? mainDatabase : openMainDatabase(storage.file("main.db"));
        endpoints.loader()->setDatabase(mainDatabase);
        handler->setDatabase(mainDatabase);
        handler->setSdkThread(std::make_shared<EnrolmentSdkThread>(handler));
        coreThread = std::make_shared<RecordingRequests>();
        handler->setCoreThread(coreThread);
        handler->start();
        periodic = std::make_unique<PeriodicTicker>(handler);
    }
    // The first start of a device: the two shares of a new database key.
    void startNewDevice() {
        startDevice();
        handler->setDbKeyFromShares(localShare, serverShare);
    }

    // Runs an enrolment to its end (state 10 or 11); the states it reported.
    std::vector<int> runEnrolment(const std::string& url) {
        const std::size_t before = output->of<ProvisioningResp>().size();
        handler->handleProvisioningRequest(std::make_shared<ProvisioningReq>(url));
        EXPECT_TRUE(eventually([&] {
            const std::vector<int> all = reportedStates(before);
            return !all.empty() && (all.back() == 0 || all.back() == 10 || all.back() == 11);
        }));
        EXPECT_TRUE(clientIdle());
        return reportedStates(before);
    }
    std::vector<int> runEnrolment() { return runEnrolment(provisioningUrl()); }
    std::string provisioningUrl() const {
        return enrolmentServer.url(orgserver::EnrolmentEndpoints::kProvisioningPath) + "?invite=inv-42";
    }

    std::vector<int> reportedStates(std::size_t from = 0) const {
        std::vector<int> found;
        const auto responses = output->of<ProvisioningResp>();
        for (std::size_t i = from; i < responses.size(); ++i) {
            found.push_back(responses[i]->getState());
        }
        return found;
    }

    // The device reaches its servers and its data: the TLS key is the imported certificate's,
    // the local share is permanent and the server holds the share the data was keyed with.
    void expectWorkingKeys(bool keyOnServer = true) {
        const std::string certificate = getFirstRowText(mainDatabase->getSystems(), "client_cert");
        EXPECT_FALSE(certificate.empty());
        EXPECT_TRUE(isMatchingKeyPair(certificate, keyStore->fetchTlsPrivateKey()));
        EXPECT_EQ(certificate, getFirstRowText(endpoints.database()->getCredentials(), "client_cert"));
        EXPECT_EQ(keyStore->fetchValueForKeyType(KeyTypeLocalDbKey), localShare);
        if (keyOnServer) {
            const SecureString uploaded = base64Encode(serverShare);
            EXPECT_EQ(keyService->share(), std::string(uploaded.c_str()));
        } else {
            EXPECT_EQ(keyStore->fetchServerDbKey(), serverShare);
        }
    }

    orgserver::OrgServer enrolmentServer{"127.0.0.1", orgserver::TestPki::instance().serverOnlyTls()};
    std::shared_ptr<orgserver::EnrolmentEndpoints> enrolment;
    std::shared_ptr<orgserver::DeviceEndpoints> device;
    std::shared_ptr<Database> mainDatabase;
    std::shared_ptr<RecordingRequests> coreThread;
    std::unique_ptr<PeriodicTicker> periodic;
    const SecureBytes localShare = SecureBytes(80, 0x11);
    const SecureBytes serverShare = SecureBytes(80, 0x22);
};

} // namespace vantorel::test
