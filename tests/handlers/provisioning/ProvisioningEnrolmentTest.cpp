// Enrolment of a device at the stand-in: the activation link's invitation, the provisioning
// with a new TLS key and the three parts that follow it, and resuming an enrolment that
// stopped after its provisioning was imported.

#include "EnrolmentFixture.h"
#include "crypto/KeyHandling.h"
#include "http/CurlTransfer.h"
#include "misc/FileUtils.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vantorel::test {
namespace {

using orgserver::Answer;
using orgserver::EnrolmentEndpoints;
using orgserver::KeyEndpoints;

// The states in the order they are reported, with 8 before 7. The tests below show which ones
// depend on the situation: 2 and 3 drop out when a TLS key is already stored, 9 when the database
// key's share stays on the device, and 2, 3 and 4 when an enrolment resumes. 10 is the successful
// end and 11 the failed one.
const std::vector<int> kFullEnrolment{1, 2, 3, 4, 6, 8, 7, 9, 10};

class ProvisioningEnrolmentTest : public EnrolmentFixture {};

TEST_F(ProvisioningEnrolmentTest, AFullEnrolmentReportsEveryStepAndEndsProvisioned) {
    offerAccount();
    startNewDevice();
    EXPECT_FALSE(handler->isProvisioned(false, false));
    EXPECT_EQ(runEnrolment(), kFullEnrolment);
    EXPECT_TRUE(states->getState(SystemState::Provisioned));
    EXPECT_TRUE(handler->isProvisioned(true, false));
    expectWorkingKeys();
    EXPECT_EQ(keyStore->fetchPushMessageKey().size(), 32u);
    // The DTLS certificate may lie under either of two file names, and one of them is enough.
    EXPECT_TRUE(FileUtils::fileExists(storage.file("vantorel-dtls-srtp-cert.pem")) ||
                FileUtils::fileExists(storage.file("vantorel-dtls-srtp-cert")));
    const auto posts = enrolmentServer.requests().forPath(EnrolmentEndpoints::kProvisioningPath);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts.front().header("Content-Type"), "application/binary");
    // rfind with position 0 can match only at the start, so this is a prefix check: the body has
    // to begin with the PEM header of a certificate request.
    EXPECT_EQ(posts.front().body.rfind("-----BEGIN CERTIFICATE REQUEST-----", 0), 0u);
    EXPECT_FALSE(posts.front().hasHeader("password"));
    // The invitation admits to the account until it is used: its id never reaches the log.
    EXPECT_TRUE(log.has("Do post: " + enrolmentServer.url(EnrolmentEndpoints::kProvisioningPath) + "?invite=***"));
    EXPECT_FALSE(log.mentions("inv-42"));

    // Once provisioned, a further request is only told so.
    EXPECT_EQ(runEnrolment(), std::vector<int>{0});
}

TEST_F(ProvisioningEnrolmentTest, AStoredTlsKeyIsUsedWithoutTheKeySteps) {
    offerAccount();
    const SecureString key = generateRsaPrivateKey();
    startNewDevice();
    // The key has to be in the store before the enrolment starts, for its presence is what removes
    // states 2 and 3. That the issued certificate matches this very key shows that no new one was
    // generated in its place.
    ASSERT_TRUE(keyStore->storeTlsPrivateKey(key));
    EXPECT_EQ(runEnrolment(), (std::vector<int>{1, 4, 6, 8, 7, 9, 10}));
    EXPECT_TRUE(isMatchingKeyPair(enrolment->issuedCertificate(), key));
    expectWorkingKeys();
}

TEST_F(ProvisioningEnrolmentTest, WithoutTheKeyOnTheServerTheShareStaysOnTheDevice) {
    offerAccount(false);
    startNewDevice();
    EXPECT_EQ(runEnrolment(), (std::vector<int>{1, 2, 3, 4, 6, 8, 7, 10}));
    // No upload request may reach the key service at all. The missing state 9 alone would show
    // only that none was reported. With false, expectWorkingKeys looks for the server share in the
    // device's key store instead.
    EXPECT_TRUE(primary.requests().forPath(KeyEndpoints::kUploadPath).empty());
    expectWorkingKeys(false);
}

TEST_F(ProvisioningEnrolmentTest, ARefusedProvisioningEndsInErrorAndLeavesTheDeviceUnprovisioned) {
    offerAccount();
    startNewDevice();
    // The extra letter turns the invitation id into inv-42x, which the server did not issue. The
    // run therefore gets as far as state 4 and ends in 11 without reaching 6, where the parts
    // after the import begin.
    EXPECT_EQ(runEnrolment(provisioningUrl() + "x"), (std::vector<int>{1, 2, 3, 4, 11}));
    EXPECT_TRUE(log.mentions("Error from web interface"));
    EXPECT_FALSE(handler->isProvisioned(false, false));
    // The refusal is heard while the client still finishes the request that brought it.
    EXPECT_TRUE(eventually([this] { return handler->isIdle(); }));
}

TEST_F(ProvisioningEnrolmentTest, AnEnrolmentThatFailedAfterItsImportResumesAndEndsProvisioned) {
    offerAccount();
    startNewDevice();
    // Only the share's upload fails, so the provisioning itself is imported and the enrolment
    // breaks off in one of the parts that follow it.
    keyService->failUploadsWith(500);
    const std::vector<int> failed = runEnrolment();
    ASSERT_FALSE(failed.empty());
    EXPECT_EQ(failed.back(), 11);
    EXPECT_FALSE(handler->isProvisioned(false, false)) << "provisioned only once the key share is uploaded";
    EXPECT_FALSE(states->getState(SystemState::Provisioned));

    // Zero switches the failure off again, and the same handler carries on without a restart.
    keyService->failUploadsWith(0);
    EXPECT_EQ(runEnrolment(), (std::vector<int>{1, 6, 8, 7, 9, 10}));
    EXPECT_TRUE(states->getState(SystemState::Provisioned));
    // One provisioning post over both runs: the resumed enrolment works with the certificate it
    // already imported and does not use the invitation a second time.
    EXPECT_EQ(enrolmentServer.requests().forPath(EnrolmentEndpoints::kProvisioningPath).size(), 1u);
    expectWorkingKeys();
}

TEST_F(ProvisioningEnrolmentTest, AnEnrolmentInterruptedByAQuitAfterItsImportResumesInTheNextRun) {
    // With no settings served, one of the parts after the import has to fail, while the
    // provisioning before it succeeds.
    offerAccount(true, false);
    startNewDevice();
    const std::vector<int> failed = runEnrolment();
    ASSERT_GE(failed.size(), 5u);
    // The first five states come one after the other and are compared exactly. What follows 6 is
    // left open, and the test only asks that 11 appears somewhere.
    EXPECT_EQ(std::vector<int>(failed.begin(), failed.begin() + 5), (std::vector<int>{1, 2, 3, 4, 6}));
    EXPECT_NE(std::find(failed.begin(), failed.end(), 11), failed.end());
    // The ticker goes first: its thread locks the handler every millisecond, and would otherwise
    // run periodic checks on it and briefly share its ownership while it is being stopped.
    periodic.reset();
    stopHandler();

    // The next run of the program: a new handler over the same files, no new key shares.
    serveSettings();
    startDevice();
    EXPECT_FALSE(handler->isProvisioned(false, false));
    EXPECT_EQ(runEnrolment(), (std::vector<int>{1, 6, 8, 7, 9, 10}));
    EXPECT_TRUE(handler->isProvisioned(true, false));
    expectWorkingKeys();
}

// The SDK thread of a run that ends before it counts the database key's part.
class QuitBeforeTheKeyPartSdkThread : public RequestSender {
public:
    explicit QuitBeforeTheKeyPartSdkThread(std::weak_ptr<ProvisioningHandler> handler)
        : RequestSender("SdkThread"), forward_(std::move(handler)) {}
    void sendRequest(const RequestPtr& request) override {
        const auto update = std::dynamic_pointer_cast<DownloadUpdate>(request);
        // Everything but the update for part 2 is passed on. The handler thus never hears that the
        // database key's part is complete, and the enrolment stays open although the server
        // already has the share.
        if (!update || update->getKind() != kDbKeyPart) {
            forward_.sendRequest(request);
        }
    }

private:
    static constexpr int kDbKeyPart = 2;
    EnrolmentSdkThread forward_;
};

// The first run ends after the server confirmed the share's upload but before the
// enrolment counted it: the next run uploads the same share again, not an empty one.
TEST_F(ProvisioningEnrolmentTest, AQuitAfterTheKeyUploadBeforeItIsCountedResumesWithTheSameShare) {
    offerAccount();
    startNewDevice();
    // Replaces the SDK thread that startDevice set. The second run calls startDevice again and so
    // gets the ordinary one, which counts every part.
    handler->setSdkThread(std::make_shared<QuitBeforeTheKeyPartSdkThread>(handler));
    // The request is sent directly because runEnrolment waits for an end state, and with the key
    // part withheld this run does not get to 10.
    handler->handleProvisioningRequest(std::make_shared<ProvisioningReq>(provisioningUrl()));
    ASSERT_TRUE(eventually([this] {
        const std::vector<int> reported = reportedStates();
        return std::find(reported.begin(), reported.end(), 9) != reported.end();
    }));
    // State 9 is reported while the key part is still under way. Waiting for the idle client makes
    // sure the upload is over before the server's share is compared and the run is cut off.
    ASSERT_TRUE(clientIdle());
    EXPECT_EQ(keyService->share(), std::string(base64Encode(serverShare).c_str()));
    periodic.reset();
    stopHandler();

    startDevice();
    const std::size_t before = output->of<ProvisioningResp>().size();
    EXPECT_EQ(runEnrolment(), (std::vector<int>{1, 6, 8, 7, 9, 10}));
    EXPECT_GT(output->of<ProvisioningResp>().size(), before);
    expectWorkingKeys();
    EXPECT_TRUE(keyStore->fetchServerDbKey().empty()) << "the server holds it, the enrolment is done";
}

// The first run ends once the account's credentials are imported but before the enrolment
// saw its import through: the server share made at the first start is on the device already.
TEST_F(ProvisioningEnrolmentTest, AQuitDuringTheImportResumesWithTheShareOfTheFirstStart) {
    offerAccount();
    startNewDevice();
    // Both shares begin under temporary key types. After the resumed enrolment the local one is
    // expected under KeyTypeLocalDbKey, the permanent type.
    EXPECT_EQ(keyStore->fetchValueForKeyType(KeyTypeTempServerDbKey), serverShare)
        << "stored before the key is handed out";
    EXPECT_EQ(keyStore->fetchValueForKeyType(KeyTypeTempLocalDbKey), localShare);
    periodic.reset();
    stopHandler();
    // What the cut-off import left: the account in both databases, its certificate and key,
    // and the server functions' rows in the main database.
    endpoints.database()->executeQuery("INSERT INTO credentials (domain) VALUES ('example.org');");
    enrol();
    // Each endpoint row leads to the primary server, so the resumed run finds its services from
    // the database without a new provisioning.
    for (const auto& [functionality, method, path] : endpointRows()) {
        mainDatabase->executeQuery(
            "INSERT INTO server_endpoints (domain, functionality, method, url) "
            "VALUES ('example.org', ?, ?, ?);",
            {DatabaseValue(functionality), DatabaseValue(method), DatabaseValue(primary.url(path))});
    }
    mainDatabase->executeQuery("INSERT INTO systems (domain, userid, password, devicekey, client_cert) "
                               "VALUES ('example.org', ?, ?, ?, ?);",
                               {DatabaseValue(kUserId), DatabaseValue(kPassword), DatabaseValue(kDeviceKey),
                                DatabaseValue(orgserver::TestPki::instance().read("client.pem"))});

    // startDevice sets no shares, unlike startNewDevice. The share uploaded below can therefore
    // only be the one the first start left in the key store.
    startDevice();
    EXPECT_EQ(runEnrolment(), (std::vector<int>{1, 6, 8, 7, 9, 10}));
    EXPECT_TRUE(handler->isProvisioned(true, false));
    EXPECT_EQ(keyService->share(), std::string(base64Encode(serverShare).c_str()));
    EXPECT_EQ(keyStore->fetchValueForKeyType(KeyTypeLocalDbKey), localShare);
}

// A resumed enrolment that finds no share on the device takes the one an earlier run
// uploaded, when it fits the local share.
TEST_F(ProvisioningEnrolmentTest, AResumeWithoutTheShareOnTheDeviceDownloadsIt) {
    offerAccount();
    startNewDevice();
    handler->setSdkThread(std::make_shared<QuitBeforeTheKeyPartSdkThread>(handler));
    handler->handleProvisioningRequest(std::make_shared<ProvisioningReq>(provisioningUrl()));
    // The share is an optional value that is empty until an upload has arrived, so this waits for
    // the first run's upload itself and not for a reported state.
    ASSERT_TRUE(eventually([this] { return keyService->share().has_value(); }));
    ASSERT_TRUE(clientIdle());
    periodic.reset();
    stopHandler();
    // Removes the device's copy of the server share while the local share stays, which leaves the
    // server as the only source.
    ASSERT_TRUE(keyStore->deleteServerDbKey());

    startDevice();
    // The phone book's and the share's downloads run side by side: their states come in
    // either order, the last one is the end.
    std::vector<int> states = runEnrolment();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), 10);
    std::sort(states.begin(), states.end());
    // Sorting drops the order but keeps duplicates and gaps visible: each of the six states has to
    // come exactly once. State 9 is reported for the download as it is for an upload.
    EXPECT_EQ(states, (std::vector<int>{1, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(handler->isProvisioned(true, false));
    // The single upload is the first run's; a second one would mean the resumed run had sent a
    // share instead of fetching it.
    EXPECT_EQ(primary.requests().forPath(KeyEndpoints::kUploadPath).size(), 1u);
    EXPECT_EQ(keyStore->fetchValueForKeyType(KeyTypeLocalDbKey), localShare);
}

// ---- Activation ----

class ActivationTest : public EnrolmentFixture {
protected:
    // offerAccount comes first because it creates the enrolment endpoints whose links the tests
    // use. The device is started but not enrolled, since an already provisioned one answers every
    // activation with 0.
    void SetUp() override {
        EnrolmentFixture::SetUp();
        offerAccount();
        startNewDevice();
    }

    // Sends the activation request and waits for its answer: (result, text).
    std::pair<int, std::string> activate(const std::string& link) {
        // Output keeps the answers of earlier activations, so the count taken before sending is
        // also the index of the answer to this request. If none arrives in time, the failed EXPECT
        // does not end the function, and the pair (-1, empty) avoids reading past the end.
        const std::size_t before = output->of<TryDownloadProvisioningResp>().size();
        handler->handleTryDownloadProvisioning(std::make_shared<TryDownloadProvisioningReq>(link));
        EXPECT_TRUE(eventually([&] { return output->of<TryDownloadProvisioningResp>().size() > before; }));
        const auto answers = output->of<TryDownloadProvisioningResp>();
        return answers.size() > before ? std::pair{answers[before]->getState(), answers[before]->getText()}
                                       : std::pair{-1, std::string()};
    }

    std::string invitationPath() const { return EnrolmentEndpoints::kInvitationPath; }
    // The invitation id travels as the URL's fragment, which an HTTP client does not send to the
    // server. The device has to put it into the answer itself.
    std::string link(const std::string& fragment) const {
        return enrolmentServer.url(invitationPath()) + fragment;
    }
};

TEST_F(ActivationTest, TheInvitationIdFromTheLinkReplacesThePlaceholderInTheUrl) {
    const auto [result, text] = activate(enrolment->activationLink());
    // Result 2 means the invitation was accepted and its text passed on; a refusal gives 0 and an
    // empty text.
    EXPECT_EQ(result, 2);
    const nlohmann::json invitation = nlohmann::json::parse(text);
    EXPECT_EQ(invitation["url"], provisioningUrl());
    EXPECT_EQ(invitation["version"], "1");
    const auto fetched = enrolmentServer.requests().forPath(invitationPath());
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(fetched.front().query, "format=invitestring");
    EXPECT_FALSE(fetched.front().hasHeader("password"));

    // The invitation leads to a working enrolment.
    EXPECT_EQ(runEnrolment(invitation["url"]), kFullEnrolment);
}

TEST_F(ActivationTest, InvitationAnswersAreCheckedBeforeTheyArePassedOn) {
    const std::string padding = R"({"version":"1","url":"https://p/%invite_id%","pad":")";
    // Builds a valid invitation of exactly the given size: the prefix is 52 bytes and the closing
    // quote and brace take 2, so 2047 needs 1993 fillers.
    const auto padded = [&padding](std::size_t size) {
        return padding + std::string(size - padding.size() - 2, 'x') + "\"}";
    };
    struct Case {
        const char* name;
        std::string fragment;
        Answer answer;
        int result;
        std::string text;
    };
    // With an id, the body has to be strict JSON with the version as the string "1" and a url
    // containing the placeholder; the members are then written back in sorted order. Without an id
    // the body is passed on as it came. The last two rows fix the size limit: 2047 bytes pass and
    // 2048 do not, counted before the id is filled in.
    const Case cases[] = {
        {"placeholder in the middle", "#id7",
         Answer(200, R"({"url":"https://p/?i=%invite_id%&x=1","version":"1"})"), 2,
         R"({"url":"https://p/?i=id7","version":"1"})"},
        {"other members pass through, keys sorted", "#id7",
         Answer(200, R"({"version":"1","zeta":"\u00e9","url":"u%invite_id%","alpha":[1,2]})"), 2,
         "{\"alpha\":[1,2],\"url\":\"uid7\",\"version\":\"1\",\"zeta\":\"\xc3\xa9\"}"},
        {"version as a number", "#id7", Answer(200, R"({"version":1,"url":"u%invite_id%"})"), 0, ""},
        {"no version", "#id7", Answer(200, R"({"url":"u%invite_id%"})"), 0, ""},
        {"no placeholder", "#id7", Answer(200, R"({"version":"1","url":"u"})"), 0, ""},
        {"url not a text", "#id7", Answer(200, R"({"version":"1","url":5})"), 0, ""},
        {"not JSON", "#id7", Answer(200, "<html>"), 0, ""},
        {"comments are no JSON", "#id7", Answer(200, "{/*c*/\"version\":\"1\",\"url\":\"%invite_id%\"}"), 0,
         ""},
        {"without an id the body passes unparsed", "", Answer(200, "any text"), 2, "any text"},
        {"not 200", "#id7", Answer(404, R"({"version":"1","url":"u%invite_id%"})"), 0, ""},
        {"2047 bytes", "#id7", Answer(200, padded(2047)), 2, ""},
        {"2048 bytes", "#id7", Answer(200, padded(2048)), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enrolmentServer.scripted().script(invitationPath(), c.answer);
        const auto [result, text] = activate(link(c.fragment));
        EXPECT_EQ(result, c.result);
        // An accepted case with an empty expected text leaves the text unchecked, as the 2047-byte
        // row does. A refused one has to come with an empty text.
        if (!c.text.empty() || c.result == 0) {
            EXPECT_EQ(text, c.text);
        }
    }
}

TEST_F(ActivationTest, ASecondActivationWhileTheFirstRunsIsAnsweredZeroAtOnce) {
    enrolmentServer.scripted().script(
        invitationPath(), Answer::delayed(std::chrono::milliseconds(500),
                                          Answer(200, R"({"version":"1","url":"u%invite_id%"})")));
    handler->handleTryDownloadProvisioning(std::make_shared<TryDownloadProvisioningReq>(link("#first")));
    handler->handleTryDownloadProvisioning(std::make_shared<TryDownloadProvisioningReq>(link("#second")));
    ASSERT_TRUE(eventually([this] { return output->of<TryDownloadProvisioningResp>().size() == 2; }));
    const auto answers = output->of<TryDownloadProvisioningResp>();
    // Answers are in order of arrival, not of request. The second activation is refused at once
    // while the first still waits out the server's 500 ms, so index 0 belongs to "#second" and
    // index 1, with "ufirst" in its url, to "#first".
    EXPECT_EQ(answers[0]->getState(), 0);
    EXPECT_EQ(answers[1]->getState(), 2);
    EXPECT_EQ(answers[1]->getText(), R"({"url":"ufirst","version":"1"})");
    EXPECT_TRUE(eventually([this] { return handler->isIdle(); }));
}

// Stop ends the hanging invitation download at once; no answer follows it.
TEST_F(ActivationTest, StopEndsAHangingActivationAtOnce) {
    enrolmentServer.scripted().script(invitationPath(), Answer::hanging());
    // The timeouts are longer than the 10 seconds allowed below, so a stop that merely waited for
    // the transfer to time out would fail the test.
    CurlTransfer::setTimeouts({std::chrono::seconds(30), std::chrono::seconds(30)});
    handler->handleTryDownloadProvisioning(std::make_shared<TryDownloadProvisioningReq>(link("#id")));
    // Stop has to meet a download that is really running, so the test waits until the server has
    // seen the request.
    ASSERT_TRUE(enrolmentServer.requests().waitForSize(1, std::chrono::seconds(10)));
    const auto started = std::chrono::steady_clock::now();
    handler->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_TRUE(output->of<TryDownloadProvisioningResp>().empty());
    EXPECT_EQ(enrolmentServer.requests().size(), 1u) << "no retry after stop";
}

TEST_F(ActivationTest, AnActivationOfAProvisionedDeviceOrAFailedDownloadAnswersZero) {
    const auto [unreachable, text] = activate("https://127.0.0.1:1/invite#id");
    EXPECT_EQ(unreachable, 0);
    EXPECT_EQ(text, "");
    // After a full enrolment even the genuine link is answered with 0, although the same link is
    // accepted before it.
    ASSERT_EQ(runEnrolment(), kFullEnrolment);
    EXPECT_EQ(activate(enrolment->activationLink()).first, 0);
}

} // namespace
} // namespace vantorel::test
