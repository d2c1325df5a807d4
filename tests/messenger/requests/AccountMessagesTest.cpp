/*
 * Checks that account, upload and add-on messages hand back what they were built with. Several
 * constructors take runs of same-typed arguments that the compiler cannot tell apart, so the tests
 * pass distinct values and read each one through its getter. The others cover fields changed after
 * construction, the two forms of an upload, and how an add-on event takes its header and kind from
 * its request without the request owning the add-on.
 */
#include "communication-sdk/AccountMessages.h"

#include "Handles.h"
#include "communication-sdk/SystemInfo.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vantorel {
namespace {

using test::handle;

// Only the client id varies between callers. The other texts all differ from one another, so two
// swapped arguments cannot go unnoticed.
std::shared_ptr<RegisterDeviceReq> makeRegistration(const std::string& clientId) {
    return std::make_shared<RegisterDeviceReq>(
        "Desk 4", clientId, "Tavimo", "4.6.1", "Lenovo", "T14", "Linux", "6.1", true,
        std::vector<std::shared_ptr<PushToken>>{handle<PushToken>()},
        std::vector<Capability>{Capability::VOIP, Capability::ROOMADMIN});
}

// Eight texts in a row: each getter must read its own.
TEST(RegisterDeviceReq, EveryFieldReadsBackInItsPlace) {
    const auto request = makeRegistration("");
    EXPECT_EQ(request->getDeviceName(), "Desk 4");
    EXPECT_EQ(request->getClientId(), "");
    EXPECT_EQ(request->getApp(), "Tavimo");
    EXPECT_EQ(request->getAppVersion(), "4.6.1");
    EXPECT_EQ(request->getManufacturer(), "Lenovo");
    EXPECT_EQ(request->getModel(), "T14");
    EXPECT_EQ(request->getOs(), "Linux");
    EXPECT_EQ(request->getOsVersion(), "6.1");
    EXPECT_TRUE(request->getPushTimeout());
    EXPECT_EQ(request->getPushTokens().size(), 1u);
    EXPECT_EQ(request->getCapabilities(), (std::vector<Capability>{Capability::VOIP, Capability::ROOMADMIN}));
}

// The core thread fills in the transport's client id before it forwards the request.
TEST(RegisterDeviceReq, ClientIdCanBeFilledInLater) {
    const auto request = makeRegistration("");
    // Remembered before the change, because a response is matched by this id and filling in the
    // client id must not alter it.
    const auto requestId = request->getRequestId();
    request->setClientId("client-42");
    EXPECT_EQ(request->getClientId(), "client-42");
    EXPECT_EQ(request->getDeviceName(), "Desk 4");
    EXPECT_EQ(request->getRequestId(), requestId);
}

// The transport takes the pair as (new reachability, previous reachability).
TEST(NetworkConnectivityUpdateReq, FirstFlagIsTheNewReachability) {
    // The flags differ on purpose: with equal values a swapped pair would still pass.
    const auto goingDown = std::make_shared<NetworkConnectivityUpdateReq>(false, true);
    EXPECT_FALSE(goingDown->getReachable());
    EXPECT_TRUE(goingDown->getPreviouslyReachable());
}

TEST(SystemInfo, KeepsTheTextsInTheirPlaces) {
    const auto own = handle<Participant>();
    // The five texts are all different, so a getter that reads its neighbour's field fails.
    SystemInfo info(own, "jdoe", "u-1", "example.org", "Jane Doe", "sip:jdoe@example.org", false);
    EXPECT_EQ(info.getOwnParticipant(), own);
    EXPECT_EQ(info.getUserName(), "jdoe");
    EXPECT_EQ(info.getUserId(), "u-1");
    EXPECT_EQ(info.getRealm(), "example.org");
    EXPECT_EQ(info.getName(), "Jane Doe");
    EXPECT_EQ(info.getSipId(), "sip:jdoe@example.org");
    EXPECT_FALSE(info.getFlag());
}


TEST(UploadItemReq, BodyFormCarriesIdentifierAndDataWithoutFormValues) {
    // The trailing zero byte is part of the data. All four bytes must come back, so the body
    // cannot be handled as a zero-terminated string.
    const SecureBytes body{'l', 'o', 'g', 0};
    const UploadItemReq request("attachmentUpload", "calls", "call-7", body);
    EXPECT_EQ(request.getEndpoint(), "attachmentUpload");
    EXPECT_EQ(request.getPath(), "calls");
    EXPECT_EQ(request.getIdentifier(), "call-7");
    EXPECT_EQ(request.getData(), body);
    EXPECT_TRUE(request.getFormValues().empty());
}

TEST(UploadItemReq, FormFormHasEmptyIdentifierAndData) {
    // The braced map as third argument selects the other constructor, which takes neither
    // identifier nor data.
    const UploadItemReq request("attachmentUpload", "", {{"File", PostFormValue(PostFormValue::File, "/tmp/x.gz")}});
    EXPECT_TRUE(request.getIdentifier().empty());
    EXPECT_TRUE(request.getData().empty());
    const auto values = request.getFormValues();
    // Asserted before the lookup, since at() throws when the key is missing.
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values.at("File").getFilePath(), "/tmp/x.gz");
}

// Add-ons name their own events; the base only carries the request's header and kind.
class EchoEvent : public AddOnEvent {
public:
    using AddOnEvent::AddOnEvent;
    std::string getName() const override { return "EchoEvent"; }
};

TEST(AddOnMessages, EventAnswersTheRequestWithItsKind) {
    const auto addOn = handle<AddOn>();
    // A negative kind shows that the sign survives both here and in the event built from this
    // request.
    const auto request = std::make_shared<AddOnReq>(-7, addOn);
    EXPECT_EQ(request->getType(), CommonHeaderType::ADD_ON);
    EXPECT_EQ(request->getName(), "Request: ADD_ON");
    // The request holds only a weak reference, so it must be locked before use; this succeeds
    // while the test still owns the add-on.
    EXPECT_EQ(request->getAddOn().lock(), addOn);

    // The event is given nothing but the request, so kind, type and request id must all be taken
    // from it.
    const EchoEvent event(request);
    EXPECT_EQ(event.getKind(), -7);
    EXPECT_EQ(event.getType(), CommonHeaderType::ADD_ON);
    EXPECT_EQ(event.getRequestId(), request->getRequestId());
}

TEST(AddOnMessages, RequestDoesNotKeepItsAddOnAlive) {
    auto addOn = handle<AddOn>();
    const AddOnReq request(1, addOn);
    // Drops the test's own reference. If the request held a shared one, the add-on would live on
    // and expired() would be false.
    addOn.reset();
    EXPECT_TRUE(request.getAddOn().expired());
}

} // namespace
} // namespace vantorel
