// The stand-in's migration endpoints: one account moved through them from an old device to a
// new one, and the failures tests put in their way.

#include "MigrationEndpoints.h"

#include "OrgServer.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

namespace orgserver {
namespace {

using nlohmann::json;

// Complete credentials for the user the endpoints are installed for; tests that expect a refusal
// pass their own headers instead.
const httplib::Headers kHeaders = {{"userid", "alice"}, {"password", "p"}, {"devicekey", "k"}};

class MigrationEndpointsTest : public testing::Test {
protected:
    void SetUp() override {
        server.start();
        http = std::make_unique<httplib::Client>(server.url(""));
        migration = MigrationEndpoints::install(server, "alice");
    }

    httplib::Result post(const std::string& name, const json& body, const httplib::Headers& headers = kHeaders) {
        return http->Post(std::string(MigrationEndpoints::kPathPrefix) + name, headers, body.dump(), "application/json");
    }

    // Sends a multipart form of two parts: the JSON data as "request_data" and the file under the
    // field name that the endpoint expects.
    httplib::Result upload(const std::string& name, const json& data, const char* fileField, const std::string& file) {
        const httplib::MultipartFormDataItems items = {{"request_data", data.dump(), "", "application/json"},
                                                       {fileField, file, "file", "application/octet-stream"}};
        return http->Post(std::string(MigrationEndpoints::kPathPrefix) + name, kHeaders, items);
    }

    // Opens a new session on each call, after which the id of the previous one is no longer
    // accepted.
    std::string startSession() {
        const auto answer = post("start-session", {{"user_id", "alice"}});
        EXPECT_EQ(answer->status, 200);
        return json::parse(answer->body).at("session_id").get<std::string>();
    }

    // The fields that identify a request's session and user; tests add what the particular
    // endpoint needs.
    json session(const std::string& id) const { return {{"session_id", id}, {"user_id", "alice"}}; }

    // Declared first and so destroyed last, after the client and this fixture's handle on the
    // endpoints.
    OrgServer server{"127.0.0.1"};
    std::unique_ptr<httplib::Client> http;
    std::shared_ptr<MigrationEndpoints> migration;
};

TEST_F(MigrationEndpointsTest, CarriesCertificateKeyPackageChatDatabaseAndAttachmentsFromOneDeviceToTheOther) {
    migration->setDevices(R"([{"deviceid":7}])");
    // nullptr turns into JSON null, so the body sent is the text "null". The device list needs no
    // session and comes back exactly as it was set.
    EXPECT_EQ(post("devices", nullptr)->body, R"([{"deviceid":7}])");

    const std::string id = startSession();
    EXPECT_EQ(migration->sessionId(), id);
    // The old device asks before the new one has sent anything.
    EXPECT_EQ(post("certificate-download", session(id))->status, 404);
    EXPECT_EQ(post("dbkey-download", session(id))->status, 404);
    EXPECT_EQ(post("chatdb-download", session(id))->status, 404);

    json certificate = session(id);
    certificate["migration_certificate"] = "PEM";
    EXPECT_EQ(post("certificate-upload", certificate)->status, 200);
    const auto fetched = post("certificate-download", session(id));
    ASSERT_EQ(fetched->status, 200);
    // The answer is put together anew from the certificate and the session id; the user_id of the
    // upload is not in it.
    EXPECT_EQ(json::parse(fetched->body), json({{"migration_certificate", "PEM"}, {"session_id", id}}));

    json package = session(id);
    package["encrypted_dbkey"] = "xyz";
    EXPECT_EQ(post("dbkey-upload", package)->status, 200);
    // The key package, in contrast, comes back with all the fields it was uploaded with.
    EXPECT_EQ(json::parse(post("dbkey-download", session(id))->body), package);

    json chatDb = session(id);
    // Sizes travel as strings and must equal the length of the file part. The six bytes include a
    // zero, so the string is built with an explicit length, without which it would end after "db".
    chatDb["chatdb_filesize"] = "6";
    chatDb["dbkey_fingerprint"] = "F00";
    EXPECT_EQ(upload("chatdb-upload", chatDb, "chatdb_file", std::string("db\0\xff\x01z", 6))->status, 200);
    EXPECT_EQ(post("chatdb-download", session(id))->body, std::string("db\0\xff\x01z", 6));

    // The second attachment is empty, with size "0". It must come back as 200 with an empty body,
    // which sets it apart from the unknown attachment below with its 404.
    for (const auto& [attachment, bytes] : {std::pair{"a1", "one"}, std::pair{"a2", ""}}) {
        json data = session(id);
        data["attachment_id"] = attachment;
        data["attachment_filesize"] = std::to_string(std::string(bytes).size());
        EXPECT_EQ(upload("attachment-upload", data, "attachment_file", bytes)->status, 200);
        // The upload's data also serves as the download request; the size it still contains does
        // no harm.
        const auto downloaded = post("attachment-download", data);
        EXPECT_EQ(downloaded->status, 200);
        EXPECT_EQ(downloaded->body, bytes);
    }
    json unknown = session(id);
    unknown["attachment_id"] = "a3";
    EXPECT_EQ(post("attachment-download", unknown)->status, 404);

    EXPECT_EQ(post("end-session", session(id))->status, 200);
    EXPECT_TRUE(migration->sessionEnded());
    // Ending the session makes its data unavailable, though the request to end it may be repeated.
    EXPECT_EQ(post("chatdb-download", session(id))->status, 404);
    EXPECT_EQ(post("end-session", session(id))->status, 200) << "ending it again";
    // A new session starts empty.
    const std::string next = startSession();
    EXPECT_NE(next, id);
    // Nothing uploaded earlier shows up under the new id.
    EXPECT_EQ(post("chatdb-download", session(next))->status, 404);
}

TEST_F(MigrationEndpointsTest, RefusesOtherUsersOtherSessionsAndMalformedBodies) {
    const std::string id = startSession();
    // Another user in the headers or missing credentials give 401. Valid headers with another user
    // in the body give 403.
    EXPECT_EQ(post("start-session", {{"user_id", "alice"}}, {{"userid", "bob"}, {"password", "p"}, {"devicekey", "k"}})
                  ->status,
              401);
    EXPECT_EQ(post("start-session", {{"user_id", "alice"}}, {{"userid", "alice"}})->status, 401);
    EXPECT_EQ(post("chatdb-download", {{"session_id", id}, {"user_id", "bob"}})->status, 403);
    // Starting again makes the first id invalid, so requests that should get past the session
    // check use this one from here on.
    const std::string current = startSession();
    EXPECT_EQ(post("chatdb-download", session(id))->status, 404) << "an earlier session";
    EXPECT_EQ(post("chatdb-download", {{"session_id", 5}, {"user_id", "alice"}})->status, 400);
    // Posted without the helper, which takes parsed JSON and so could not send broken text.
    EXPECT_EQ(http->Post(std::string(MigrationEndpoints::kPathPrefix) + "end-session", kHeaders, "{", "application/json")
                  ->status,
              400);
    json chatDb = session(current);
    // Announces 99 bytes for a file of 5.
    chatDb["chatdb_filesize"] = "99";
    chatDb["dbkey_fingerprint"] = "F00";
    EXPECT_EQ(upload("chatdb-upload", chatDb, "chatdb_file", "short")->status, 400) << "size differs";
    EXPECT_EQ(post("chatdb-upload", chatDb)->status, 400) << "not a form";
}

TEST_F(MigrationEndpointsTest, SwitchesPutFailuresInTheWayOfTheExchanges) {
    const std::string id = startSession();
    // The answers are used up in order, one per request, before the endpoint itself is reached
    // again.
    migration->interrupt("end-session", {Answer(500), Answer(200, std::string(8500, ' '))});
    EXPECT_EQ(post("end-session", session(id))->status, 500);
    const auto padded = post("end-session", session(id));
    EXPECT_EQ(padded->status, 200);
    EXPECT_EQ(padded->body.size(), 8500U);
    EXPECT_FALSE(migration->sessionEnded()) << "interrupted requests are not served";
    // Interrupted requests are counted, although they did not end the session and one of them was
    // even answered with 200.
    EXPECT_EQ(migration->requestCount("end-session"), 2);
    // Refused when the switch is set, not when a request arrives.
    EXPECT_THROW(migration->interrupt("devices", {Answer::hanging()}), std::invalid_argument);

    json package = session(id);
    // Accepted without a key field, which is enough here because the test is about whether a
    // stored package is delivered.
    EXPECT_EQ(post("dbkey-upload", package)->status, 200);
    migration->holdKeyPackage(true);
    // Looks to the new device as if nothing had been uploaded, yet the package is kept and is
    // delivered once released.
    EXPECT_EQ(post("dbkey-download", session(id))->status, 404);
    migration->holdKeyPackage(false);
    EXPECT_EQ(post("dbkey-download", session(id))->status, 200);

    json certificate = session(id);
    certificate["migration_certificate"] = "NEW DEVICE";
    post("certificate-upload", certificate);
    migration->replaceCertificate("OTHER");
    // The swap affects what a download returns, while certificate() still gives what the device
    // uploaded.
    EXPECT_EQ(json::parse(post("certificate-download", session(id))->body).at("migration_certificate"), "OTHER");
    EXPECT_EQ(migration->certificate(), "NEW DEVICE");

    json chatDb = session(id);
    chatDb["chatdb_filesize"] = "8";
    chatDb["dbkey_fingerprint"] = "F00";
    upload("chatdb-upload", chatDb, "chatdb_file", "abcdefgh");
    migration->damageChatDb(MigrationEndpoints::ChatDbDamage::Truncated);
    // Half of the 8 bytes are left.
    EXPECT_EQ(post("chatdb-download", session(id))->body, "abcd");
    // Takes the place of the truncation, since the full length is back. The damage is applied to
    // what is sent, so the stored database stays intact.
    migration->damageChatDb(MigrationEndpoints::ChatDbDamage::Tampered);
    const std::string tampered = post("chatdb-download", session(id))->body;
    EXPECT_EQ(tampered.size(), 8U);
    EXPECT_NE(tampered, "abcdefgh");
    EXPECT_EQ(migration->chatDb(), "abcdefgh");
}

TEST_F(MigrationEndpointsTest, EndpointRowsNameEveryFunctionButThoseLeftOut) {
    const auto all = MigrationEndpoints::endpointRows(server);
    // One row for each function: devices, start-session and end-session, plus upload and download
    // of certificate, dbkey, chatdb and attachment, 3 + 4 * 2 = 11.
    ASSERT_EQ(all.size(), 11U);
    EXPECT_EQ(all.front().functionality, "migration-devices");
    EXPECT_EQ(all.front().method, "POST");
    EXPECT_EQ(all.front().url, server.url("/vrmq/migration/devices"));
    // Functions to leave out are named without the "migration-" prefix that the rows carry; two of
    // them leave 11 - 2 = 9.
    const auto some = MigrationEndpoints::endpointRows(server, {"start-session", "chatdb-upload"});
    ASSERT_EQ(some.size(), 9U);
    for (const auto& row : some) {
        EXPECT_NE(row.functionality, "migration-start-session");
        EXPECT_NE(row.functionality, "migration-chatdb-upload");
    }
}

} // namespace
} // namespace orgserver
