/*
 * Checks the messages around connecting, provisioning, uploading and migrating, again by
 * construction and getters alone. A table of states covers the provisioning texts, and the other
 * tests look at the defaults of optional arguments, at the order of arguments of the same type and
 * at how passwords and database keys are handed out. No server is contacted: the addresses and
 * paths are plain values that the messages carry.
 */
#include "communication-sdk/ConnectionEvents.h"

#include "Handles.h"
#include "SecureText.h"
#include "communication-sdk/AccountInfo.h"
#include "messenger/requests/MigrationRequests.h"

#include <climits>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace vantorel {
namespace {

using test::handle;

// One row of the table: a state number and the exact text it must yield.
struct StateTextCase {
    int32_t state;
    const char* text;
};

// Holds no state of its own; it exists so that the parameterised test has a fixture to attach to.
class ProvisioningStateText : public testing::TestWithParam<StateTextCase> {};

TEST_P(ProvisioningStateText, NamesTheProgress) {
    const auto request = std::make_shared<ProvisioningReq>("https://p.example/a");
    EXPECT_EQ(ProvisioningResp(request, GetParam().state).getStateText(), GetParam().text);
}

// States 0 to 11 have a text each; 12 is the first number past them, and -1 and both int limits
// must also fall back to the unknown text instead of reading outside a table. GoogleTest numbers
// the cases by position, so a failure in Steps/13 is about state -1, not 13.
INSTANTIATE_TEST_SUITE_P(
    Steps, ProvisioningStateText,
    testing::Values(
        StateTextCase{0, "Already provisioned"}, StateTextCase{1, "Provisioning start"},
        StateTextCase{2, "Private key start"}, StateTextCase{3, "Private key done"},
        StateTextCase{4, "CSR start"}, StateTextCase{5, "CSR done"}, StateTextCase{6, "Certificate done"},
        StateTextCase{7, "Phonebook downloaded"}, StateTextCase{8, "Settings downloaded"},
        StateTextCase{9, "Upload of DB key done"}, StateTextCase{10, "Provisioning all done"},
        StateTextCase{11, "Error during provisioning"}, StateTextCase{12, "Unknown provisioning state"},
        StateTextCase{-1, "Unknown provisioning state"}, StateTextCase{INT_MIN, "Unknown provisioning state"},
        StateTextCase{INT_MAX, "Unknown provisioning state"}));

// An empty device list alone is ambiguous: it comes with a failure as well as with a success that
// found nothing. Receivers have to look at getSuccess first.
TEST(GetMigrationDevicesResp, WithoutAListIsAFailureAndAnEmptyListASuccess) {
    const auto request = std::make_shared<GetMigrationDevicesReq>();

    // Leaving out the list is what marks the failure; there is no separate flag to pass.
    const auto failed = std::make_shared<GetMigrationDevicesResp>(request);
    EXPECT_FALSE(failed->getSuccess());
    EXPECT_TRUE(failed->getDevices().empty());

    // The same empty result as above, but given explicitly, so it counts as a success.
    const auto none = std::make_shared<GetMigrationDevicesResp>(request, GetMigrationDevicesResp::Devices{});
    EXPECT_TRUE(none->getSuccess());
    EXPECT_TRUE(none->getDevices().empty());

    const auto laptop = handle<MigrationDevice>();
    const auto some =
        std::make_shared<GetMigrationDevicesResp>(request, GetMigrationDevicesResp::Devices{laptop});
    EXPECT_TRUE(some->getSuccess());
    EXPECT_EQ(some->getDevices(), GetMigrationDevicesResp::Devices{laptop});
}

TEST(UploadItemResp, ReportIsEmptyUnlessGiven) {
    const auto request = std::make_shared<UploadItemReq>("attachmentUpload", "", UploadItemReq::FormValues{});
    // The report argument is left out here, and its default must be an empty text.
    const auto failed = std::make_shared<UploadItemResp>(request, false);
    EXPECT_FALSE(failed->getSuccess());
    EXPECT_EQ(failed->getReport(), "");

    const auto done = std::make_shared<UploadItemResp>(request, true, R"({"Call id":"c","Log file":"f"})");
    EXPECT_TRUE(done->getSuccess());
    EXPECT_EQ(done->getReport(), R"({"Call id":"c","Log file":"f"})");
}

TEST(TryDownloadProvisioningResp, TextIsEmptyUntilSet) {
    const auto request = std::make_shared<TryDownloadProvisioningReq>("vantorel-connect:abc");
    const auto response = std::make_shared<TryDownloadProvisioningResp>(request, 2);
    EXPECT_EQ(response->getState(), 2);
    EXPECT_EQ(response->getText(), "");
    // The text is set after construction, so it has to be in place before the response is handed
    // on to anyone who reads it.
    response->setText("downloaded");
    EXPECT_EQ(response->getText(), "downloaded");
}

// SIP id and user name are both text, so exchanging them would still compile; only the comparison
// of values notices it.
TEST(ConnectReq, KeepsSipIdPasswordAndUserNameInOrder) {
    const AccountInfo account("sip:alice@example.org", SecureString("s3cret"), "Alice");
    const auto request =
        std::make_shared<ConnectReq>(account.getSipId(), account.getPassword(), account.getUserName());
    EXPECT_EQ(request->getSipId(), "sip:alice@example.org");
    EXPECT_EQ(test::plain(request->getPassword()), "s3cret");
    EXPECT_EQ(request->getUserName(), "Alice");
    EXPECT_EQ(ConnectReq::targetThread, RequestThread::Core);
}

TEST(DownloadUpdate, CarriesTheProvisioningRequestItServes) {
    const auto provisioning = std::make_shared<ProvisioningReq>("https://p.example/a");
    const DownloadUpdate update(provisioning, 2);
    // Compares pointers: the update refers to the very request it serves, not to an equal one.
    EXPECT_EQ(update.getRequest(), provisioning);
    EXPECT_EQ(update.getKind(), 2);
    EXPECT_EQ(DownloadUpdate::targetThread, RequestThread::Sdk);
}

TEST(MergeImportedChatDbReq, KeepsBothKeysAndThePath) {
    // Both keys contain zero bytes, so handling them as zero-terminated text would cut mainKey to
    // nothing and downloadedKey to one byte. They also differ in length, 4 and 3, so exchanged
    // keys are noticed.
    const SecureBytes mainKey = {0x00, 0x01, 0xfe, 0xff};
    const SecureBytes downloadedKey = {0x10, 0x00, 0x20};
    const MergeImportedChatDbReq request(mainKey, "/tmp/import/chats.db", downloadedKey);
    EXPECT_EQ(request.getDatabaseKey(), mainKey);
    EXPECT_EQ(request.getDownloadedDatabasePath(), "/tmp/import/chats.db");
    EXPECT_EQ(request.getDownloadedDatabaseKey(), downloadedKey);
}

// Every read of a copied secret would leave one more buffer to wipe; other fields are
// handed out as copies.
TEST(GeneratedMessageGetters, LendSecretsAndCopyEverythingElse) {
    const ConnectReq connect("sip:alice@example.org", SecureString("s3cret"), "Alice");
    // decltype does not run the getter but only inspects its return type. The extra parentheses
    // keep the comma inside is_same_v from splitting the macro argument.
    EXPECT_TRUE((std::is_same_v<decltype(connect.getPassword()), const SecureString&>));
    EXPECT_TRUE((std::is_same_v<decltype(connect.getSipId()), std::string>));

    const MergeImportedChatDbReq merge(SecureBytes{1}, "/tmp/import/chats.db", SecureBytes{2});
    EXPECT_TRUE((std::is_same_v<decltype(merge.getDatabaseKey()), const SecureBytes&>));
    // A caller gets a reference into the request, so it must not use the key after the request is
    // gone.
    EXPECT_TRUE((std::is_same_v<decltype(merge.getDownloadedDatabaseKey()), const SecureBytes&>));
}

TEST(MigrationResponses, CarryStateSessionAndCode) {
    const auto import = std::make_shared<MigrationImportReq>();
    import->setSessionId("session-1");
    // The session id is read back from the request, so "session-1" travels from setSessionId
    // through the request into the response.
    const auto importError =
        std::make_shared<MigrationImportResp>(import, MigrationImportStateError, import->getSessionId(), 17);
    EXPECT_EQ(importError->getState(), MigrationImportStateError);
    EXPECT_EQ(importError->getSessionId(), "session-1");
    EXPECT_EQ(importError->getCode(), 17);
    EXPECT_EQ(importError->getRequestId(), import->getRequestId());

    // The finished export uses an empty session id and code 0, which the constructor must accept.
    const auto exportDone = std::make_shared<MigrationExportResp>(std::make_shared<MigrationExportReq>(),
                                                                  MigrationExportStateDone, "", 0);
    EXPECT_EQ(exportDone->getState(), MigrationExportStateDone);
    EXPECT_EQ(exportDone->getType(), CommonHeaderType::MIGRATION_EXPORT);
}

// One response class serves two requests, so it cannot have a fixed type: it takes the type from
// whichever request it is given.
TEST(SetLinphonePauseStateResp, AnswersBothThePauseAndTheTlsDataRequest) {
    const RequestPtr pause = std::make_shared<SetLinphonePauseStateReq>(true);
    const RequestPtr tls = std::make_shared<SetLinphoneTlsDataReq>();
    // Both pointers are declared as RequestPtr, which gives the braced list a single element type.
    for (const auto& request : {pause, tls}) {
        const auto response = std::make_shared<SetLinphonePauseStateResp>(request);
        EXPECT_EQ(response->getType(), request->getType());
        EXPECT_EQ(response->getRequestId(), request->getRequestId());
    }
}

} // namespace
} // namespace vantorel
