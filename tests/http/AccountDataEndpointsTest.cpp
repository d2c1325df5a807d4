/*
 * Sends HttpRequest objects to the key and account data endpoints installed on the primary test
 * server and checks the status and body of the answers. SetUp installs both groups for the same
 * user, password and device that addCredentials puts into the headers, so a test gets a 401 by
 * passing another password to get. Between requests the tests change the server's state directly
 * through keys and data. gtest builds a new fixture for each test, so each starts with nothing
 * stored.
 */
#include "DataEndpoints.h"
#include "KeyEndpoints.h"

#include "StandInTest.h"
#include "http/HttpMethod.h"

#include <gtest/gtest.h>

namespace vantorel::test {
namespace {

using orgserver::DataEndpoints;
using orgserver::KeyEndpoints;
using Item = orgserver::DataEndpoints::Item;

// The stand-in's key service and account data, as the devices of the tests see them.
class AccountDataEndpointsTest : public StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        keys = KeyEndpoints::install(primary, {"alice", "secret", "device-1"});
        data = DataEndpoints::install(primary, {"alice", "secret", "device-1"});
    }

    static void addCredentials(HttpRequest& request, const std::string& password = "secret") {
        request.addHeader("userid", "alice");
        request.addHeader("password", password);
        request.addHeader("devicekey", "device-1");
    }

    std::shared_ptr<HttpResponse> get(const std::string& path, const std::string& password = "secret") {
        auto request = std::make_shared<HttpRequest>(primary.url(path));
        addCredentials(*request, password);
        return run(request);
    }

    std::shared_ptr<HttpResponse> uploadKey(const std::map<std::string, SecureString>& form) {
        auto request = std::make_shared<HttpRequest>(primary.url(KeyEndpoints::kUploadPath), form);
        addCredentials(*request);
        return run(request);
    }

    std::shared_ptr<KeyEndpoints> keys;
    std::shared_ptr<DataEndpoints> data;
};

TEST_F(AccountDataEndpointsTest, KeyDownloadAnswersTheShareOr404AndMaintenance503) {
    EXPECT_EQ(get(KeyEndpoints::kDownloadPath)->getStatus(), 404);
    keys->setShare("c2hhcmU=");
    const auto answer = get(KeyEndpoints::kDownloadPath);
    EXPECT_EQ(answer->getStatus(), 200);
    EXPECT_EQ(answer->getBodyAsString(), "c2hhcmU=");
    keys->setMaintenance(true);
    EXPECT_EQ(get(KeyEndpoints::kDownloadPath)->getStatus(), 503);
    // Maintenance is lifted first, so that the 401 below can come from the wrong password alone.
    keys->setMaintenance(false);
    EXPECT_EQ(get(KeyEndpoints::kDownloadPath, "wrong")->getStatus(), 401);
}

TEST_F(AccountDataEndpointsTest, KeyUploadStoresTheFormValueUnlessItFails) {
    EXPECT_EQ(uploadKey({{"key", SecureString("bmV3")}})->getStatus(), 200);
    EXPECT_EQ(keys->share(), "bmV3");
    EXPECT_EQ(uploadKey({{"other", SecureString("eA==")}})->getStatus(), 400);
    keys->failUploadsWith(500);
    EXPECT_EQ(uploadKey({{"key", SecureString("bGF0ZXI=")}})->getStatus(), 500);
    // Zero ends the forced failure, so the 503 below comes from maintenance mode. Both refused
    // uploads carry a new value, and the last check shows that neither replaced the first.
    keys->failUploadsWith(0);
    keys->setMaintenance(true);
    EXPECT_EQ(uploadKey({{"key", SecureString("bGF0ZXI=")}})->getStatus(), 503);
    EXPECT_EQ(keys->share(), "bmV3");
}

TEST_F(AccountDataEndpointsTest, DataItemsServeWhatWasSetAsItWasSet) {
    // The length is given because the text holds a NUL after its 15 visible characters: 15 + 3 =
    // 18 bytes. Without it the string would end at the NUL.
    const std::string image("SQLite format 3\0\x01\x02", 18);
    struct Case {
        Item item;
        std::string body;
    };
    // The timestamps are no valid numbers, which shows that they are passed on unparsed. The empty
    // UserData body must give 200 once served, as opposed to the 404 of an item that was never
    // set.
    for (const Case& c : {Case{Item::SettingsTimestamp, " 42abc"}, Case{Item::PhonebookTimestamp, "letters"},
                          Case{Item::Settings, image}, Case{Item::Phonebook, image}, Case{Item::UserData, ""}}) {
        SCOPED_TRACE(DataEndpoints::path(c.item));
        EXPECT_EQ(get(DataEndpoints::path(c.item))->getStatus(), 404);
        data->serve(c.item, c.body);
        const auto answer = get(DataEndpoints::path(c.item));
        EXPECT_EQ(answer->getStatus(), 200);
        EXPECT_EQ(answer->getBodyAsString(), c.body);
        EXPECT_EQ(get(DataEndpoints::path(c.item), "wrong")->getStatus(), 401);
    }
}

} // namespace
} // namespace vantorel::test
