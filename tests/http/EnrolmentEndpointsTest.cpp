#include "EnrolmentEndpoints.h"

#include "DeviceEndpoints.h"
#include "KeyEndpoints.h"
#include "StandInTest.h"
#include "TempDir.h"
#include "TestDatabases.h"
#include "crypto/KeyHandling.h"
#include "crypto/X509Certificates.h"
#include "db/DatabaseResult.h"
#include "http/HttpMethod.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vantorel::test {
namespace {

using orgserver::DeviceEndpoints;
using orgserver::EnrolmentEndpoints;

// Holds the same user, password and device key as account(), so the device service accepts the
// headers that postForm() sends.
const orgserver::DeviceCredentials kDevice{"alice", "secret", "device-1"};

orgserver::EnrolmentAccount account() {
    orgserver::EnrolmentAccount account;
    account.provision = {"example.org", "alice", "secret", "device-1", "Alice", "", "", ""};
    account.systemName = "Example";
    // The provisioning test looks this feature up again after the import by exactly this spelling,
    // including the single lower-case letter, so change both together.
    account.features = {{"AC08C3EB-50CB-4BED-86C1-8E333fD73193", "dbKeyOnServer", "1", 1}};
    account.serverSettings = {{"someSetting", "on"}};
    return account;
}

// A device's key and its certificate request, made once: RSA keys take their time.
const SecureString& deviceKey() {
    // A function-local static is made on the first call and then kept, so a request and the later
    // key check in a test refer to the same key.
    static const SecureString key = generateRsaPrivateKey();
    return key;
}

// The stand-in's enrolment and device services, as a device reaches them over TLS.
class EnrolmentEndpointsTest : public StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        enrolmentServer.start();
        // The enrolment endpoints also get the primary server, because the image they answer
        // points there: the provisioning test finds the remoteKeyUpload URL at the primary's
        // address.
        enrolment = EnrolmentEndpoints::install(enrolmentServer, primary, account(), "inv-42");
        device = DeviceEndpoints::install(primary, kDevice);
    }

    // Undoes SetUp in reverse order: the fixture's own server stops before the base class cleans
    // up.
    void TearDown() override {
        enrolmentServer.stop();
        StandInTest::TearDown();
    }

    // The query is appended as it is, so it must bring its own "?" or be empty. The body goes out
    // as raw bytes, not as a form.
    std::shared_ptr<HttpResponse> provision(const std::string& query, const std::string& body) {
        auto request =
            std::make_shared<HttpRequest>(enrolmentServer.url(EnrolmentEndpoints::kProvisioningPath) + query,
                                          SecureBytes(body.begin(), body.end()), "application/binary");
        return run(request, serverOnlyClient());
    }

    // Passing false for credentials leaves out all three headers, which is how the registration
    // test provokes a 401 with an otherwise complete form.
    std::shared_ptr<HttpResponse> postForm(const std::string& path, const HttpRequest::FormValues& form,
                                           bool credentials = true) {
        auto request = std::make_shared<HttpRequest>(primary.url(path), form);
        if (credentials) {
            request->addHeader("userid", SecureString(kDevice.userId));
            request->addHeader("password", SecureString(kDevice.password));
            request->addHeader("devicekey", SecureString(kDevice.deviceKey));
        }
        return run(request);
    }

    // Before its enrolment a device has no client certificate.
    static HttpTlsConfig serverOnlyClient() { return {clientTls().rootCertificates, "", SecureString()}; }

    // Declared before the two endpoint pointers, so the fixture lets go of those before the server
    // is destroyed.
    orgserver::OrgServer enrolmentServer{"127.0.0.1", orgserver::TestPki::instance().serverOnlyTls()};
    std::shared_ptr<EnrolmentEndpoints> enrolment;
    std::shared_ptr<DeviceEndpoints> device;
};

TEST_F(EnrolmentEndpointsTest, TheInvitationAnswersItsTextOnlyWhenAskedForIt) {
    const std::string link = enrolment->activationLink();
    ASSERT_EQ(link, enrolmentServer.url(EnrolmentEndpoints::kInvitationPath) + "#inv-42");
    // The link ends in "#inv-42". The fragment has to be cut off first, since a query appended
    // behind it would become part of the fragment and not reach the server.
    const std::string address = link.substr(0, link.find('#'));
    const auto answer =
        run(std::make_shared<HttpRequest>(address + "?format=invitestring"), serverOnlyClient());
    ASSERT_EQ(answer->getStatus(), 200);
    const nlohmann::json invitation = nlohmann::json::parse(answer->getBodyAsString());
    EXPECT_EQ(invitation["version"], "1");
    // The answer carries the placeholder %invite_id% literally. The provisioning tests put the
    // real id in its place, as in "?invite=inv-42".
    EXPECT_EQ(invitation["url"],
              enrolmentServer.url(EnrolmentEndpoints::kProvisioningPath) + "?invite=%invite_id%");
    EXPECT_EQ(run(std::make_shared<HttpRequest>(address), serverOnlyClient())->getStatus(), 404);
}

TEST_F(EnrolmentEndpointsTest, ProvisioningIssuesTheCertificateAndAnswersAnImageOfTheAccount) {
    const auto answer = provision("?invite=inv-42", createCertificateSigningRequest(deviceKey()));
    ASSERT_EQ(answer->getStatus(), 200);
    const std::string certificate = enrolment->issuedCertificate();
    // The device sends only a request made from its key, so a matching pair shows that the
    // certificate was issued for that key.
    EXPECT_TRUE(isMatchingKeyPair(certificate, deviceKey()));
    EXPECT_EQ(getCertificateInfo(certificate).find("Tavimo Test Root CA") != std::string::npos, true);

    TempDir dir;
    const auto login = openLoginDatabase(dir.file("login.db"));
    const auto main = openMainDatabase(dir.file("main.db"));
    // The span only refers to the bytes; the answer owns them and stays in scope until the last
    // import is done.
    const std::span<const unsigned char> image(*answer->getBody());
    // The same image feeds four imports, two for each database. They are assertions because the
    // lookups below mean nothing once an import has failed.
    ASSERT_TRUE(main->importProvisioning(image));
    ASSERT_TRUE(login->importLoginProvisioning(image));
    ASSERT_TRUE(main->importSettings(image));
    ASSERT_TRUE(login->importLoginSettings(image));
    EXPECT_TRUE(login->isProvisioned());
    EXPECT_EQ(getFirstRowText(main->getSystems(), "client_cert"), certificate);
    EXPECT_EQ(getFirstRowText(main->getSystems(), "sipid"), "sip:alice@vrmq.example.org");
    EXPECT_EQ(getFirstRowText(main->getServerEndpoints("example.org", "remoteKeyUpload"), "url"),
              primary.url(orgserver::KeyEndpoints::kUploadPath));
    EXPECT_EQ(getFirstRowInt(main->getFeature("AC08C3EB-50CB-4BED-86C1-8E333fD73193"), "enabled"), 1);
}

TEST_F(EnrolmentEndpointsTest, ProvisioningRefusesUnknownInvitationsAndUnreadableRequests) {
    // The first two calls carry a valid certificate request, so the 403 can only come from the
    // invitation. The third uses the known invitation, so its 400 comes from the body. None of
    // them may leave an issued certificate behind.
    EXPECT_EQ(provision("?invite=other", createCertificateSigningRequest(deviceKey()))->getStatus(), 403);
    EXPECT_EQ(provision("", createCertificateSigningRequest(deviceKey()))->getStatus(), 403);
    EXPECT_EQ(provision("?invite=inv-42", "-----BEGIN CERTIFICATE REQUEST-----\nAAAA\n")->getStatus(), 400);
    EXPECT_EQ(enrolment->issuedCertificate(), "");
}

TEST_F(EnrolmentEndpointsTest, RegistrationTakesTheTenValuesInTheOrderOfTheirNames) {
    HttpRequest::FormValues form;
    // The names are listed in ascending byte order, the order this test is about.
    for (const char* name : {"app", "appVersion", "capabilities", "clientid", "deviceName", "manufacturer",
                             "model", "os", "osVersion", "pushTokens"}) {
        form.emplace(name, PostFormValue(std::string("value of ") + name));
    }
    EXPECT_EQ(postForm(DeviceEndpoints::kRegistrationPath, form)->getStatus(), 200);
    EXPECT_EQ(postForm(DeviceEndpoints::kRegistrationPath, form, false)->getStatus(), 401);
    device->answerRegistrationsWith(500);
    EXPECT_EQ(postForm(DeviceEndpoints::kRegistrationPath, form)->getStatus(), 500);
    // Goes back to 200 before a value is removed, so that the 400 below is caused by the missing
    // "model" and not by the forced status.
    device->answerRegistrationsWith(200);
    form.erase("model");
    EXPECT_EQ(postForm(DeviceEndpoints::kRegistrationPath, form)->getStatus(), 400);
}

TEST_F(EnrolmentEndpointsTest, VerificationAnswersOkOnlyForTheKnownCertificateWithItsVersion) {
    device->knowCertificate("sip:bob@vrmq.example.org", "BOB CERT");
    // Keeps the SIP id fixed and varies only the certificate, so a different answer is due to the
    // certificate alone.
    const auto check = [this](const std::string& certificate) {
        return postForm(DeviceEndpoints::kCertificateVerificationPath,
                        {{"sipid", PostFormValue("sip:bob@vrmq.example.org")},
                         {"certificate", PostFormValue(certificate)}});
    };
    auto answer = check("BOB CERT");
    EXPECT_EQ(answer->getBodyAsString(), "OK");
    EXPECT_EQ(answer->getHeaders().at("version"), "1-1");
    // Changed between the two checks to show that the version header follows the current setting:
    // "1-1" before, "1-0" after.
    device->setVerificationVersion("1-0");
    answer = check("MALLORY CERT");
    // A refused certificate is also answered with 200. Only the body tells it from an accepted
    // one, so a caller must not go by the status.
    EXPECT_EQ(answer->getStatus(), 200);
    EXPECT_EQ(answer->getBodyAsString(), DeviceEndpoints::kRefusedCertificate);
    EXPECT_EQ(answer->getHeaders().at("version"), "1-0");
}

TEST_F(EnrolmentEndpointsTest, RenewalSignsThePostedRequest) {
    const auto answer = postForm(DeviceEndpoints::kCertificateRenewPath,
                                 {{"csr", PostFormValue(createCertificateSigningRequest(deviceKey()))}});
    ASSERT_EQ(answer->getStatus(), 200);
    // The service keeps the certificate it handed out. Comparing it with the body and then with
    // the key shows that the posted request was really signed.
    EXPECT_EQ(answer->getBodyAsString(), device->renewedCertificate());
    EXPECT_TRUE(isMatchingKeyPair(answer->getBodyAsString(), deviceKey()));
    EXPECT_EQ(postForm(DeviceEndpoints::kCertificateRenewPath, {{"csr", PostFormValue("junk")}})->getStatus(),
              400);
}

TEST_F(EnrolmentEndpointsTest, CallReportsAreKept) {
    EXPECT_EQ(postForm(DeviceEndpoints::kCallReportPath, {{"call-id", PostFormValue("c-1")},
                                                          {"status", PostFormValue("1")},
                                                          {"message", PostFormValue("{}")}})
                  ->getStatus(),
              200);
    // An assertion, because front() must not be called on an empty list.
    ASSERT_EQ(device->callReports().size(), 1u);
    EXPECT_EQ(device->callReports().front().callId, "c-1");
    EXPECT_EQ(device->callReports().front().status, "1");
    EXPECT_EQ(device->callReports().front().message, "{}");
}

} // namespace
} // namespace vantorel::test
