// The services of an enrolled device: its registration for push, the check of a call peer's
// certificate, the renewal of its client certificate and the reports of its calls.

#include "CallLogEndpoints.h"
#include "CertificateSigner.h"
#include "EnrolmentFixture.h"
#include "MultipartForm.h"
#include "communication-sdk/Call.h"
#include "communication-sdk/CallEvents.h"
#include "communication-sdk/CallRequests.h"
#include "communication-sdk/Capability.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/PushToken.h"
#include "crypto/KeyHandling.h"
#include "crypto/X509Certificates.h"
#include "handlers/provisioning/LogUploadRequests.h"
#include "http/HttpHandler.h"
#include "misc/FileUtils.h"

#include <gtest/gtest.h>

namespace vantorel::test {
namespace {

using orgserver::Answer;
using orgserver::DeviceEndpoints;

// A device enrolled at the stand-in, with its push message key.
class ProvisioningServicesTest : public EnrolmentFixture {
protected:
    // Each test begins after a complete enrolment, whose last reported value has to be 10. The
    // event recorder is replaced only then, so that enrolment events do not count in tests that
    // expect an exact number of events or none. The recorder of the core thread is left as it is.
    void SetUp() override {
        EnrolmentFixture::SetUp();
        offerAccount();
        startNewDevice();
        ASSERT_EQ(runEnrolment().back(), 10);
        output = std::make_shared<RecordingEvents>();
        handler->setOutputThread(output);
    }

    // These are the requests as the server logged them, so each retry counts again: one refused
    // registration shows up eleven times.
    std::vector<orgserver::LoggedRequest> sent(const std::string& path) {
        return primary.requests().forPath(path);
    }

    // The parts of a logged multipart form, in the order of the body.
    static std::vector<std::pair<std::string, std::string>> parts(const orgserver::LoggedRequest& logged) {
        // The form parser takes an httplib request, so one is rebuilt from the log. The
        // Content-Type header must come along because it holds the boundary. A body that cannot be
        // parsed gives an empty list, which matches none of the expected forms.
        httplib::Request request;
        request.headers.emplace("Content-Type", logged.header("Content-Type"));
        request.body = logged.body;
        return orgserver::formParts(request).value_or(std::vector<std::pair<std::string, std::string>>{});
    }

    // The key is read from the key store at each call and encoded the way the registration form
    // carries it.
    std::string pushKeyText() { return std::string(base64Encode(keyStore->fetchPushMessageKey()).c_str()); }
};

// ---- Registration ----

std::shared_ptr<RegisterDeviceReq> registration(std::vector<std::shared_ptr<PushToken>> tokens) {
    // Eight capabilities go in and five reach the form: NOT_DECRYPTABLE, MARKDOWN and MIGRATION
    // are left out there. The client ID matters as well, since the tokens made up for an empty
    // list are built from it.
    return std::make_shared<RegisterDeviceReq>(
        "Desk", "client-9", "Tavimo", "1.2", "Maker", "Model X", "Linux", "12", true, std::move(tokens),
        std::vector<Capability>{Capability::VOIP, Capability::MESSAGE, Capability::VIDEO,
                                Capability::NOT_DECRYPTABLE, Capability::DELETEMESSAGES, Capability::MARKDOWN,
                                Capability::EDITMESSAGES, Capability::MIGRATION});
}

TEST_F(ProvisioningServicesTest, RegistrationSendsTheTabledFormAndForwardsTheAcceptedRequest) {
    const auto request = registration({});
    handler->handleRegisterDeviceRequest(request);
    // The request is handed on only after the server's answer, which arrives on another thread, so
    // the test has to wait for it.
    ASSERT_TRUE(eventually([this] { return !coreThread->all().empty(); }));
    // Shared pointers are compared, so the core thread must get the very same object, and with it
    // the tokens the handler added.
    EXPECT_EQ(coreThread->of<RegisterDeviceReq>().front(), request);
    EXPECT_TRUE(output->of<RegisterDeviceResp>().empty())
        << "the core thread answers an accepted registration";

    const auto requests = sent(DeviceEndpoints::kRegistrationPath);
    ASSERT_EQ(requests.size(), 1u);
    const std::string key = pushKeyText();
    // Builds the JSON of one made-up token, with its fields in alphabetical order. For "dev" and
    // "development" the text ends in "token":"devclient-9". Both tokens carry the same push
    // message key.
    const auto token = [&key](const char* kind, const char* certType) {
        return std::string(
                   R"({"appid":"org.vantorel.communication-sdk","capability":"apple-message","certType":")") +
               certType + R"(","encryptionKey":")" + key + R"(","issuer":"apple","token":")" + kind +
               R"(client-9"})";
    };
    // The comparison is sensitive to order: the parts are expected sorted by name, with pushTokens
    // last. The request came without tokens, so the two in the last part, development before
    // production, are the handler's own.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"app", "Tavimo"},
        {"appVersion", "1.2"},
        {"capabilities", R"(["VOIP","MESSAGE","VIDEO","DELETEMESSAGES","EDITMESSAGES"])"},
        {"clientid", "client-9"},
        {"deviceName", "Desk"},
        {"manufacturer", "Maker"},
        {"model", "Model X"},
        {"os", "Linux"},
        {"osVersion", "12"},
        {"pushTokens", "[" + token("dev", "development") + "," + token("rel", "production") + "]"},
    };
    EXPECT_EQ(parts(requests.front()), expected);
    // Every part is a plain form value: its name and its bytes.
    const std::string type = requests.front().header("Content-Type");
    // The 9 is the length of "boundary=", so the rest of the header value is the boundary itself.
    const std::string boundary = type.substr(type.find("boundary=") + 9);
    std::string body;
    for (const auto& [name, value] : expected) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
                value + "\r\n";
    }
    // The whole body is compared byte for byte, so a file name or a content type added to a part
    // would fail here even though the parsed parts stay equal. The last boundary is closed with
    // two more dashes.
    EXPECT_EQ(requests.front().body, body + "--" + boundary + "--\r\n");
    EXPECT_EQ(requests.front().header("userid"), "alice");
    // The synthetic tokens stay in the request for the core thread.
    ASSERT_EQ(request->getPushTokens().size(), 2u);
    // The tokens keep the order they have in the form, so index 1 is the production one.
    EXPECT_EQ(request->getPushTokens()[1]->getToken(), "relclient-9");
}

TEST_F(ProvisioningServicesTest, ARefusedRegistrationIsRetriedTenTimesThenAnsweredZero) {
    device->answerRegistrationsWith(500);
    // A request that brings its own token gets none made up: the form below holds this single
    // entry, completed with the device's push message key.
    const auto request = registration({std::make_shared<PushToken>("t", "app", 1, 1, 7, SecureString())});
    handler->handleRegisterDeviceRequest(request);
    ASSERT_TRUE(eventually([this] { return !output->of<RegisterDeviceResp>().empty(); }));
    EXPECT_FALSE(output->of<RegisterDeviceResp>().front()->getSuccess());
    // The first attempt and ten retries make eleven. The answer is sent only after the last of
    // them, so the count is final here.
    EXPECT_EQ(sent(DeviceEndpoints::kRegistrationPath).size(), 11u);
    // A refused request never reaches the core thread. The failure is answered directly on the
    // output, unlike an accepted registration.
    EXPECT_TRUE(coreThread->all().empty());
    EXPECT_TRUE(log.mentions("Registration failed with status code 500"));
    const auto form = parts(sent(DeviceEndpoints::kRegistrationPath).front());
    // The last part is pushTokens because the parts are sorted by name.
    EXPECT_EQ(form.back().second,
              R"([{"appid":"app","capability":"","certType":"production","encryptionKey":")" + pushKeyText() +
                  R"(","issuer":"google","token":"t"}])");
}

TEST_F(ProvisioningServicesTest, CapabilitiesTheServerDoesNotKnowAreLeftOut) {
    struct Case {
        std::vector<Capability> capabilities;
        std::string text;
    };
    // With nothing left to send the text is still a valid empty array. In the last case the
    // dropped entry comes first, which must not leave a comma before "VIDEO".
    for (const Case& c : {Case{{}, "[]"}, Case{{Capability::MARKDOWN}, "[]"},
                          Case{{Capability::MARKDOWN, Capability::VIDEO}, R"(["VIDEO"])"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ProvisioningHandler::capabilitiesToJson(c.capabilities), c.text);
    }
}

// ---- Peer certificate check ----

// The check of bob's certificate in a call with him whose media are encrypted.
class PeerCertificateTest : public ProvisioningServicesTest {
protected:
    void SetUp() override {
        ProvisioningServicesTest::SetUp();
        // The token makes bob's leg count as encrypted. That alone does not authenticate him: the
        // accepted certificate has to come on top, and a test sees only the effect of the check.
        call->setAuthenticationToken(bob, "ab12");
    }
    void check(const std::string& certificate) {
        handler->handleDtlsCertCheckRequest(
            std::make_shared<DtlsCertCheckReq>("sip:bob@vrmq.example.org", certificate, call, bob));
        // Waits until the shared client has nothing left to do, so the tests can look at the call
        // and the recorders directly, including for things that must not have happened.
        EXPECT_TRUE(clientIdle());
    }

    // bob has to be declared before call: members are initialised in the order of their
    // declaration, and the initialiser of call uses bob. Both get an empty weak pointer, so no
    // messenger stands behind them.
    std::shared_ptr<Participant> bob = std::make_shared<Participant>(
        "sip:bob@vrmq.example.org", "Bob", "B", TavimoUser, std::weak_ptr<MessengerImpl>());
    std::shared_ptr<Call> call = std::make_shared<Call>(Call::Participants{bob}, std::weak_ptr<MessengerImpl>());
};

TEST_F(PeerCertificateTest, AnAcceptedCertificateAuthenticatesTheLeg) {
    // The server compares plain text here, so "BOB" can stand for a certificate as long as both
    // sides use the same string and SIP address.
    device->knowCertificate("sip:bob@vrmq.example.org", "BOB");
    EXPECT_FALSE(call->isAuthenticated(bob)) << "encrypted, but not checked yet";
    check("BOB");
    EXPECT_TRUE(log.has("Peer DTLS certificate check response: OK"));
    EXPECT_TRUE(call->isAuthenticated(bob));
    EXPECT_TRUE(coreThread->all().empty());
    ASSERT_EQ(output->of<CallAuthenticated>().size(), 1u);
    EXPECT_EQ(output->of<CallAuthenticated>().front()->getCall(), call);
    // One event in total, and it is the CallAuthenticated found above, so no security issue was
    // raised beside it.
    EXPECT_EQ(output->all().size(), 1u);
    const auto form = parts(sent(DeviceEndpoints::kCertificateVerificationPath).front());
    EXPECT_EQ(form, (std::vector<std::pair<std::string, std::string>>{
                        {"certificate", "BOB"}, {"sipid", "sip:bob@vrmq.example.org"}}));
}

TEST_F(PeerCertificateTest, ARefusalHangsUpAndRaisesASecurityIssueUnlessTheServerIsOld) {
    struct Case {
        const char* version;
        bool hangUp;
    };
    // Only the version "1-0" softens a refusal. An answer without a version is treated like a
    // current server's and ends the call.
    for (const Case& c : {Case{"1-1", true}, Case{"1-0", false}, Case{"", true}}) {
        SCOPED_TRACE(c.version);
        // Each case gets fresh recorders, and the handler must be told of them, because the counts
        // below are meant for one case only.
        coreThread = std::make_shared<RecordingRequests>();
        handler->setCoreThread(coreThread);
        output = std::make_shared<RecordingEvents>();
        handler->setOutputThread(output);
        // The refusal is in the body while the status is 200, so the status alone does not tell
        // whether a certificate was accepted. The case without a version sends no Version header
        // at all instead of an empty one.
        primary.scripted().script(DeviceEndpoints::kCertificateVerificationPath,
                                  *c.version ? Answer(200, "revoked", {{"Version", c.version}})
                                             : Answer(200, "revoked"));
        check("MALLORY");
        EXPECT_FALSE(call->isAuthenticated(bob));
        if (c.hangUp) {
            ASSERT_EQ(coreThread->of<CallActionReq>().size(), 1u);
            EXPECT_EQ(static_cast<int>(coreThread->of<CallActionReq>().front()->getAction()), 2);
            ASSERT_EQ(output->of<SecurityIssue>().size(), 1u);
            EXPECT_EQ(output->of<SecurityIssue>().front()->getCode(), 0);
        } else {
            EXPECT_TRUE(coreThread->all().empty());
            EXPECT_TRUE(output->all().empty());
        }
    }
}

TEST_F(PeerCertificateTest, WithoutThePeersCertificateNothingIsAskedAndTheCallGoesOn) {
    // This is no refusal: without a certificate there is nothing to ask the server, so the peer is
    // only left unauthenticated and the log line is the trace of it.
    check("");
    EXPECT_FALSE(call->isAuthenticated(bob));
    EXPECT_TRUE(sent(DeviceEndpoints::kCertificateVerificationPath).empty());
    EXPECT_TRUE(coreThread->all().empty());
    EXPECT_TRUE(output->all().empty());
    EXPECT_TRUE(log.mentions("peer stays unverified"));
}

// A check that fails or is never answered leaves the call up, and its peer unauthenticated.
TEST_F(PeerCertificateTest, AFailedCheckLeavesTheCallAloneAndThePeerUnauthenticated) {
    // The server would accept this certificate, so what goes wrong below comes from the scripted
    // answer alone.
    device->knowCertificate("sip:bob@vrmq.example.org", "BOB");
    struct Case {
        const char* what;
        Answer answer;
        const char* logged;
    };
    // One case fails with an HTTP status, the other below HTTP. Neither says anything about the
    // certificate, so neither may hang up as a refusal does.
    for (const Case& c : {Case{"refused by the server", Answer(503), "HTTPS error 503 for DTLS certificate check"},
                          Case{"no answer", Answer::resetting(), "for DTLS certificate check - skip check!"}}) {
        SCOPED_TRACE(c.what);
        // The two expected texts share most of their words, so a line of the first case must not
        // be left to satisfy the second.
        log.clear();
        primary.scripted().script(DeviceEndpoints::kCertificateVerificationPath, c.answer);
        check("BOB");
        EXPECT_TRUE(log.mentions(c.logged));
        EXPECT_FALSE(call->isAuthenticated(bob));
        EXPECT_TRUE(coreThread->all().empty());
        EXPECT_TRUE(output->all().empty());
    }
}

// ---- Client-certificate renewal ----

class RenewalTest : public ProvisioningServicesTest {
protected:
    // The device's certificate is replaced by one of its key that expires in the days and
    // became valid the days back.
    void holdCertificateFor(int days, int daysBack = 1) {
        // The request is signed with the key already in the key store, so key and certificate stay
        // a matching pair. The whole lifetime is days plus daysBack: 330 and 403 give 733 days, of
        // which 403 have passed.
        const std::string certificate = orgserver::CertificateSigner::testCa().sign(
            createCertificateSigningRequest(keyStore->fetchTlsPrivateKey()), days, "", daysBack);
        mainDatabase->setSystemsClientCert(certificate);
        endpoints.database()->setCredentialsClientCert(certificate);
        // The state is lowered first so that raising it is a real change. Writing the rows alone
        // would leave the old certificate in the handler's memory.
        states->setState(SystemState::MainDbOpen, false);
        states->setState(SystemState::MainDbOpen, true); // the credentials are loaded again
        // A failed ASSERT leaves only this helper, not the test that called it, so the test would
        // go on with the wrong certificate and report more failures.
        ASSERT_EQ(handler->getClientCertificate(), certificate);
    }

    // With true the validity of the certificate decides whether a renewal follows; with false it
    // starts regardless. The wait covers the exchange, so the result can be read right after the
    // call.
    void renew(bool checkOnly) {
        handler->checkClientCertificateRenewal(std::make_shared<CheckRenewClientCertReq>(checkOnly));
        EXPECT_TRUE(clientIdle());
    }

    // A certificate is of use only with its own key, so all the places that hold one of the two
    // are checked together: the key store, both database rows and the handler's memory. The absent
    // SetLinphoneTlsDataReq shows that the core thread was not told of a new pair either.
    void expectUnchanged(const SecureString& key, const std::string& certificate) {
        EXPECT_EQ(std::string(keyStore->fetchTlsPrivateKey().c_str()), std::string(key.c_str()));
        EXPECT_EQ(getFirstRowText(mainDatabase->getSystems(), "client_cert"), certificate);
        EXPECT_EQ(getFirstRowText(endpoints.database()->getCredentials(), "client_cert"), certificate);
        EXPECT_EQ(handler->getClientCertificate(), certificate);
        EXPECT_TRUE(coreThread->of<SetLinphoneTlsDataReq>().empty());
    }
};

TEST_F(RenewalTest, ACertificateValidForThirteenMonthsIsKept) {
    // 13 * 31 is 403 days, which lies outside the renewal window, while the 330 days of the next
    // test lie inside it.
    holdCertificateFor(13 * 31);
    const SecureString key = keyStore->fetchTlsPrivateKey();
    const std::string certificate = handler->getClientCertificate();
    renew(true);
    EXPECT_TRUE(log.mentions("Renew client certificate check: No need to renew."));
    EXPECT_TRUE(sent(DeviceEndpoints::kCertificateRenewPath).empty());
    expectUnchanged(key, certificate);
}

TEST_F(RenewalTest, ACertificateExpiringInElevenMonthsIsRenewedWithANewKeyEverywhere) {
    // 330 days are left and 403 have passed, so the certificate is in the second half of its 733
    // days. With the default of one day back it would be in its first half and would be kept.
    holdCertificateFor(11 * 30, 13 * 31);
    const SecureString oldKey = keyStore->fetchTlsPrivateKey();
    renew(true);
    const std::string renewed = device->renewedCertificate();
    ASSERT_FALSE(renewed.empty());
    const SecureString newKey = keyStore->fetchTlsPrivateKey();
    EXPECT_NE(std::string(newKey.c_str()), std::string(oldKey.c_str()));
    // The new certificate must belong to the key now in the key store, not merely differ from the
    // old one.
    EXPECT_TRUE(isMatchingKeyPair(renewed, newKey));
    EXPECT_EQ(getFirstRowText(mainDatabase->getSystems(), "client_cert"), renewed);
    EXPECT_EQ(getFirstRowText(endpoints.database()->getCredentials(), "client_cert"), renewed);
    EXPECT_EQ(handler->getClientCertificate(), renewed);
    EXPECT_EQ(coreThread->of<SetLinphoneTlsDataReq>().size(), 1u);
    // The shared client reaches the server with the new pair.
    handler->handleSendCallReportReq(std::make_shared<SendCallReportReq>("after-renewal", "{}"));
    EXPECT_TRUE(clientIdle());
    // The report arrives only if the shared client presents a pair the server accepts, so this
    // covers the client's settings and not just the stored data.
    EXPECT_EQ(device->callReports().size(), 1u);
}

// A server that issues certificates for a year or less would otherwise be asked again at
// every start, each answer expiring within the window again.
TEST_F(RenewalTest, AnExpiringCertificateInTheFirstHalfOfItsLifetimeIsKeptWithOneWarning) {
    // 300 days left would call for a renewal, but only one of the 301 days has passed.
    holdCertificateFor(300);
    const SecureString key = keyStore->fetchTlsPrivateKey();
    const std::string certificate = handler->getClientCertificate();
    renew(true);
    // The second check repeats the decision but not the warning, which is why the count below is
    // one.
    renew(true);
    EXPECT_TRUE(sent(DeviceEndpoints::kCertificateRenewPath).empty());
    expectUnchanged(key, certificate);
    EXPECT_EQ(log.countMentions("in the first half of its lifetime: it is kept"), 1u);

    // Now 265 of 365 days have passed, more than the half of 182.5, so the same handler renews.
    // The earlier decision to keep a certificate must not stick.
    holdCertificateFor(100, 265);
    renew(true);
    EXPECT_FALSE(device->renewedCertificate().empty());
    EXPECT_EQ(handler->getClientCertificate(), device->renewedCertificate());
}

TEST_F(RenewalTest, WithoutTheCheckTheRenewalStartsAtOnce) {
    // About ten years are left, so a check of the validity would find no reason to renew.
    holdCertificateFor(3650);
    renew(false);
    EXPECT_FALSE(device->renewedCertificate().empty());
    EXPECT_EQ(handler->getClientCertificate(), device->renewedCertificate());
}

TEST_F(RenewalTest, ARefusedOrUnusableAnswerKeepsTheCurrentKeyAndCertificate) {
    // The starting pair is valid for long, so nothing but the server's answer can change it.
    holdCertificateFor(3650);
    const SecureString key = keyStore->fetchTlsPrivateKey();
    const std::string certificate = handler->getClientCertificate();
    const orgserver::TestPki& pki = orgserver::TestPki::instance();
    struct Case {
        const char* name;
        Answer answer;
    };
    // Only the first case fails by its status. The others come with 200 and need a look at the
    // content: no certificate in it, one that cannot be parsed, and a sound one that does not
    // belong to the key of this renewal.
    const Case cases[] = {
        {"refused", Answer(400, "bad request")},
        {"no certificate", Answer(200, "all fine")},
        {"broken certificate", Answer(200, "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n")},
        {"certificate of another key", Answer(200, pki.read("client.pem"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        primary.scripted().script(DeviceEndpoints::kCertificateRenewPath, c.answer);
        renew(false);
        // Checked after each case, because the next one relies on starting from the same pair.
        expectUnchanged(key, certificate);
    }
}

// A quit inside a renewal leaves the previous key in its own slot. The next load of the
// credentials undoes a renewal whose certificate reached no row, and completes one whose
// certificate reached the login row: either way the key matches the certificate in use.
TEST_F(RenewalTest, ARenewalCutOffBetweenItsKeyAndItsRowsIsSettledOnTheNextLoad) {
    holdCertificateFor(3650);
    const SecureString oldKey = keyStore->fetchTlsPrivateKey();
    const std::string oldCertificate = handler->getClientCertificate();
    // The order matters: the first round ends with the old pair restored everywhere, and the
    // second round starts from exactly that. The other way round, the old key and certificate
    // would no longer be the ones in use.
    for (const bool loginRowRenewed : {false, true}) {
        SCOPED_TRACE(loginRowRenewed ? "the login row holds the new certificate" : "no row holds it");
        const SecureString newKey = generateRsaPrivateKey();
        const std::string newCertificate =
            orgserver::CertificateSigner::testCa().sign(createCertificateSigningRequest(newKey), 3650);
        // The old key goes into its own slot before the new one takes its place, so there is no
        // moment at which the old key is lost.
        ASSERT_TRUE(keyStore->storeValueForKeyType(oldKey.toBytes(), KeyTypePreviousTlsPrivateKey));
        ASSERT_TRUE(keyStore->storeTlsPrivateKey(newKey));
        if (loginRowRenewed) {
            // Only the login row is written. The main row still holds the old certificate, and the
            // load has to bring it up to date.
            endpoints.database()->setCredentialsClientCert(newCertificate);
        }
        states->setState(SystemState::MainDbOpen, false);
        states->setState(SystemState::MainDbOpen, true); // the next start loads the credentials

        // The login row decides: if it has the new certificate the new key stays, otherwise the
        // old key comes back.
        const SecureString expectedKey = loginRowRenewed ? newKey : oldKey;
        const std::string expectedCertificate = loginRowRenewed ? newCertificate : oldCertificate;
        EXPECT_EQ(std::string(keyStore->fetchTlsPrivateKey().c_str()), std::string(expectedKey.c_str()));
        // The slot of the previous key must be empty after the load, as a key left there marks a
        // renewal that is still to be settled.
        EXPECT_TRUE(keyStore->fetchValueForKeyType(KeyTypePreviousTlsPrivateKey).empty());
        EXPECT_EQ(getFirstRowText(mainDatabase->getSystems(), "client_cert"), expectedCertificate);
        EXPECT_EQ(getFirstRowText(endpoints.database()->getCredentials(), "client_cert"),
                  expectedCertificate);
        // The reports pile up over both rounds, so the number is taken anew and one more is
        // expected.
        const std::size_t reports = device->callReports().size();
        handler->handleSendCallReportReq(std::make_shared<SendCallReportReq>("after-restart", "{}"));
        EXPECT_TRUE(clientIdle());
        EXPECT_EQ(device->callReports().size(), reports + 1) << "the servers are reached with the pair";
    }
}

TEST_F(RenewalTest, BeforeTheMainDatabaseOpensNothingIsRenewed) {
    // The renewal is asked for without the check, so the missing database is the only thing left
    // that can stop it.
    handler->setDatabase(nullptr);
    renew(false);
    EXPECT_TRUE(sent(DeviceEndpoints::kCertificateRenewPath).empty());
}

// ---- Call reports ----

TEST_F(ProvisioningServicesTest, ACallReportAlwaysSendsStatusOne) {
    handler->handleSendCallReportReq(
        std::make_shared<SendCallReportReq>("call-3", R"({"Call id":"call-3"})"));
    EXPECT_TRUE(clientIdle());
    ASSERT_EQ(device->callReports().size(), 1u);
    EXPECT_EQ(device->callReports().front().callId, "call-3");
    EXPECT_EQ(device->callReports().front().status, "1");
    // The message reaches the server as the same JSON text that was put into the request, with
    // nothing added or rearranged.
    EXPECT_EQ(device->callReports().front().message, R"({"Call id":"call-3"})");
}

// Hands each answer to its request's callback, as the output thread does.
class CallbackDelivery : public EventSender {
public:
    // The callback runs on the calling thread, inside sendEvent, and an event without one is
    // dropped.
    void sendEvent(const EventPtr& event) override {
        if (const auto callback = event->getCallback()) {
            callback(event);
        }
    }
};

TEST_F(ProvisioningServicesTest, ARecordedCallLogIsUploadedAndItsReportNamesTheUploadedFile) {
    // The upload endpoints belong to the same server and must know the enrolled user's
    // credentials, since the upload runs over the same client and provider as the handler's
    // requests.
    orgserver::CallLogEndpoints::install(primary, {"alice", kPassword, kDeviceKey});
    HttpHandler httpHandler(client, provider, std::make_shared<CallbackDelivery>());
    // The SDK thread's part: uploads to the HTTP handler, reports to the provisioning handler.
    auto sdkPart = std::make_shared<LogUploadRequests::RequestPoster>([&](const RequestPtr& request) {
        // The type of the request picks the handler, and other requests are ignored. The lambda
        // refers to httpHandler, a local of this test, so the upload and the report have to be
        // finished before the test returns.
        if (const auto upload = std::dynamic_pointer_cast<UploadItemReq>(request)) {
            httpHandler.handleUploadItemRequest(upload);
        } else if (const auto report = std::dynamic_pointer_cast<SendCallReportReq>(request)) {
            handler->handleSendCallReportReq(report);
        }
    });
    auto recordings = LogUploadRequests::makeHandler(storage.path(), sdkPart);
    recordings->startRecording("call-5");
    // Something has to be logged between start and stop so that the recording has content to
    // upload.
    VLOG_INFO("during call 5");
    recordings->stopRecording("call-5", true);
    // The report is the last request of the chain, because it can name the file only after the
    // upload has been answered. Waiting for it therefore covers the upload too.
    ASSERT_TRUE(eventually([this] { return !device->callReports().empty(); }));
    const DeviceEndpoints::CallReport report = device->callReports().front();
    EXPECT_EQ(report.callId, "call-5");
    EXPECT_EQ(report.status, "1");
    // The report carries the name under which the server stored the upload, not the local name,
    // which is the call ID.
    EXPECT_EQ(report.message, R"({"Call id":"call-5","Log file":"00000001"})");
    // The local recording is removed once it is no longer needed, possibly a little after the
    // report has arrived, hence the wait.
    EXPECT_TRUE(eventually([this] { return !FileUtils::fileExists(storage.file("call-5")); }));
}

} // namespace
} // namespace vantorel::test
