// The application's values kept by the engine, the client id the core thread records when it
// sets the transport up, the export access code derived from it, and the guard of the
// attachment, participant and value operations.

#include "EngineRequests.h"
#include "communication-sdk/AccountMessages.h"
#include "communication-sdk/FeatureHandler.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Time.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

namespace vantorel::test {
namespace {

// A client id and the access code derived from it.
constexpr const char* kDeviceClientId = "sip:device-0001@example.org";
// Both values are fixed literals instead of being computed here, so a change in how the engine
// derives the code from the id fails the tests below.
constexpr const char* kDeviceAccessCode = "z5t!FhG2ko56";

using EngineValues = EnrolledEngine;

// The pairs "app"/"x" and "ap"/"px" both read "appx" when joined without a separator. The second
// must still give its fallback 0 after the first was set to 5, and setting it to 6 must leave the
// 5 alone.
TEST_F(EngineValues, EachDomainAndKeyPairHoldsItsOwnValue) {
    engine().setValue("app", "x", std::uint64_t{5});
    EXPECT_EQ(engine().getValue("ap", "px", std::uint64_t{0}), 0u);
    engine().setValue("ap", "px", std::uint64_t{6});
    EXPECT_EQ(engine().getValue("app", "x", std::uint64_t{0}), 5u);
    EXPECT_EQ(engine().getValue("ap", "px", std::uint64_t{0}), 6u);

    engine().setValue("app", "colour", std::string("blue"));
    EXPECT_EQ(engine().getValue("app", "colour", std::string("none")), "blue");
    EXPECT_EQ(engine().getValue("appc", "olour", std::string("none")), "none");
    EXPECT_EQ(engine().getValue("app", "never", std::string("none")), "none");
    EXPECT_EQ(engine().getValue("app", "never", std::uint64_t{9}), 9u);
    // Reading a value as another type does not throw: text that is no number gives the caller's
    // fallback, here 9, just as a key that was never set does.
    EXPECT_EQ(engine().getValue("app", "colour", std::uint64_t{9}), 9u) << "blue is no number";

    // 18446744073709551615 does not fit a signed 64-bit integer and is not exact as a double, so
    // it comes back unchanged only if no step on the way narrows it.
    const std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    engine().setValue("app", "big", largest);
    EXPECT_EQ(engine().getValue("app", "big", std::uint64_t{0}), largest);
}

// Domain "UserSetting" and key "MissedCallResetTimestamp" join to the name of the local setting
// read below. The test goes both ways: the application cannot read that setting through getValue,
// and its own 0 under the same names does not overwrite it.
TEST_F(EngineValues, ApplicationValuesNeverReachTheSdkSettings) {
    engine().resetMissedCallCount(nullptr);
    const std::string resetAt =
        engine().getValue("UserSetting", "MissedCallResetTimestamp", std::string("none"));
    EXPECT_EQ(resetAt, "none");
    engine().setValue("UserSetting", "MissedCallResetTimestamp", std::uint64_t{0});
    EXPECT_NE(
        getFirstRowText(db->getLocalSetting("UserSettingMissedCallResetTimestamp"), "local_setting_value"),
        "0");
}

// The column holds whole seconds, so 1700000123 must come back as 1700000123 * 1000 =
// 1700000123000. With no row in the table the answer is a null pointer, not a time of zero, and
// callers have to check for it.
TEST_F(EngineValues, ThePhonebookTimeIsTheStoredSecondsInMilliseconds) {
    db->executeQuery("UPDATE systems SET phonebook_last_updated = 1700000123;", {}, false);
    const auto time = engine().getTimestampOfPhonebook();
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->getMilliseconds(), 1700000123000);
    db->executeQuery("DELETE FROM systems;", {}, false);
    EXPECT_EQ(engine().getTimestampOfPhonebook(), nullptr);
}

TEST_F(EngineValues, SettingsAndPostingsReachTheirThreads) {
    EXPECT_EQ(engine().getBackgroundPolicyMode(), 2);
    engine().setBackgroundPolicyMode(1);
    EXPECT_EQ(engine().getBackgroundPolicyMode(), 1);

    // The tap has to be in place before the request is posted. The check then compares pointers:
    // the core thread's side must see the very object that was posted, not an equal one.
    tapCore({CommonHeaderType::CONNECTIVITY_UPDATE});
    const auto update = std::make_shared<NetworkConnectivityUpdateReq>(true, false);
    engine().postToCoreThread(update);
    EXPECT_EQ(tap->waitFor<NetworkConnectivityUpdateReq>(update->getRequestId()), update);

    // Valid JSON that carries no push payload gives an empty string and no exception.
    EXPECT_EQ(engine().decryptPushMessage("{\"not\": \"a push payload\"}"), "");
}

// The fixture's engine is already running here. The refusal comes neither as an exception nor as a
// return value, so the log line is the only thing to check.
TEST_F(EngineValues, TheSecureStorageChoiceIsRefusedOnceStarted) {
    engine().setSecureStorageEncryption(false);
    EXPECT_TRUE(log.mentions("Assertion failed: mStarted == false"));
}

// The client id and the access code of a device whose transport reports kDeviceClientId.
class EngineClientId : public EngineFixture {
protected:
    // The transport's id and its setup result must be set before startMessenger, because the
    // engine consults the transport only while it runs. The database is polled for after the last
    // enrolment answer instead of being expected at once. The ASSERT macros need a function
    // returning void, so this helper cannot hand back a result.
    void enrolWith(bool transportSetUp) {
        transport->uuid = kDeviceClientId;
        transport->setupSucceeds = transportSetUp;
        offerAccount(false);
        startMessenger();
        ASSERT_EQ(enrol().back(), 10);
        ASSERT_TRUE(eventually([this] { return engine().isDatabaseOpen(); }));
    }
    // The override is written through the main database, so call this only after enrolWith has
    // seen it open.
    void allowExport(bool allowed) {
        FeatureHandler(engine().getMainDatabase())
            .setFeatureOverrides({{FeatureAllowDatabaseExport, allowed}});
    }
};

// The transport knows its id from the first line on, yet the engine answers with an empty string
// until it has been started and the transport set up. An empty id therefore means "not yet known".
TEST_F(EngineClientId, TheClientIdIsEmptyUntilTheTransportIsSetUp) {
    transport->uuid = kDeviceClientId;
    makeMessenger();
    EXPECT_EQ(engine().getClientId(), "");
    enrolWith(true);
    EXPECT_TRUE(eventually([this] { return engine().getClientId() == kDeviceClientId; })) << engine().getClientId();
}

TEST_F(EngineClientId, TheAccessCodeMustMatchExactlyWhileExportsAreAllowed) {
    enrolWith(true);
    // The access code depends on the recorded client id, so verifying before the id has arrived
    // would refuse even the right code.
    ASSERT_TRUE(eventually([this] { return engine().getClientId() == kDeviceClientId; }));
    allowExport(true);
    struct Case {
        std::string code;
        bool accepted;
    };
    // Each wrong entry is a near miss of the 12 characters: all upper case, all lower case, the
    // last one missing, one too many, the first one missing, and nothing at all. A comparison that
    // ignored case or looked only at a prefix would accept at least one of them.
    const std::vector<Case> cases{
        {kDeviceAccessCode, true},
        {"Z5T!FHG2KO56", false},
        {"z5t!fhg2ko56", false},
        {"z5t!FhG2ko5", false},
        {"z5t!FhG2ko56x", false},
        {"5t!FhG2ko56", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine().verifyDatabaseExportCode(c.code), c.accepted) << c.code;
    }
    // The permission counts at the moment of the check: the code accepted in the loop above is
    // refused as soon as the feature is switched off.
    allowExport(false);
    EXPECT_FALSE(engine().verifyDatabaseExportCode(kDeviceAccessCode)) << "exports are not allowed";
}

// The transport still has its id, but its setup fails, so the engine records none. Exports are
// allowed on purpose: the refusal can then come only from the missing id and not from the feature
// switch.
TEST_F(EngineClientId, WithoutATransportSetUpNoCodeIsAccepted) {
    enrolWith(false);
    allowExport(true);
    EXPECT_EQ(engine().getClientId(), "");
    EXPECT_FALSE(engine().verifyDatabaseExportCode(kDeviceAccessCode));
}

TEST_F(EngineClientId, TheExportRequestGoesToTheCoreThreadWithItsFolder) {
    enrolWith(true);
    const auto router = engine().getServiceLocator()->get<RequestRouter>();
    // This tap is created before exportDatabase is called so that it cannot miss the request.
    CoreRequestTap tap(*router, {CommonHeaderType::START_DATABASE_EXPORT});
    AnswerCatcher answers;
    // The returned id links both halves of the test: the request seen on the core thread and the
    // answer given to the callback carry it.
    const std::string id = engine().exportDatabase("/some/folder", answers.callback());
    const auto request = tap.waitFor<ExportDatabaseReq>(id);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->getDestination(), "/some/folder");
    // Without a verified code the export is refused, to this caller.
    const auto answer = answers.waitFor<ExportDatabaseResp>(id);
    ASSERT_NE(answer, nullptr);
    EXPECT_FALSE(answer->getSuccess());
}

// Before the main database opens, the guarded operations refuse with their signature.
using EngineOwnGuard = EngineFixture;

TEST_F(EngineOwnGuard, GuardedOperationsRefuseWithTheirSignatureFileAndLine) {
    makeMessenger();
    // Each row pairs the expected signature text with a call that should provoke it. The typed
    // arguments std::uint64_t{1} and std::string("1") choose between the overloads of setValue and
    // getValue, so each overload is checked for its own signature. The last two texts stop at the
    // opening parenthesis and pin only the return type and the name.
    const std::vector<GuardedOperation> guarded = {
        {"std::string MessengerImpl::deleteAttachmentFile(std::shared_ptr<Attachment>, ResultCallback)",
         [](MessengerImpl& e) { e.deleteAttachmentFile(nullptr, nullptr); }},
        {"std::shared_ptr<Attachment> MessengerImpl::getAttachment(const std::string&)",
         [](MessengerImpl& e) { e.getAttachment("a1"); }},
        {"std::int32_t MessengerImpl::getAttachmentSizeLimitMB()",
         [](MessengerImpl& e) { e.getAttachmentSizeLimitMB(); }},
        {"void MessengerImpl::setValue(const std::string&, const std::string&, uint64_t)",
         [](MessengerImpl& e) { e.setValue("app", "x", std::uint64_t{1}); }},
        {"void MessengerImpl::setValue(const std::string&, const std::string&, const std::string&)",
         [](MessengerImpl& e) { e.setValue("app", "x", std::string("1")); }},
        {"uint64_t MessengerImpl::getValue(const std::string&, const std::string&, uint64_t)",
         [](MessengerImpl& e) { e.getValue("app", "x", std::uint64_t{1}); }},
        {"std::string MessengerImpl::getValue(const std::string&, const std::string&, const std::string&)",
         [](MessengerImpl& e) { e.getValue("app", "x", std::string()); }},
        {"uint16_t MessengerImpl::getMissedCallCount()", [](MessengerImpl& e) { e.getMissedCallCount(); }},
        {"void MessengerImpl::resetMissedCallCount(std::shared_ptr<Participant>)",
         [](MessengerImpl& e) { e.resetMissedCallCount(nullptr); }},
        {"std::shared_ptr<Participant> MessengerImpl::getConferenceEndpointParticipant(",
         [](MessengerImpl& e) { e.getConferenceEndpointParticipant("sip:x@example.org", "", ""); }},
        {"std::shared_ptr<Participant> MessengerImpl::getSipPhoneParticipant(",
         [](MessengerImpl& e) { e.getSipPhoneParticipant("sip:x@example.org", "", ""); }},
    };
    expectGuarded(engine(), guarded);
    // The unguarded ones post whatever the state.
    EXPECT_FALSE(engine().getAttachments(false, nullptr).empty());
    // A non-empty request id shows that the call was posted and not refused, even with no callback
    // and no open database.
    EXPECT_FALSE(engine().getConferenceDomains(nullptr).empty());
}

} // namespace
} // namespace vantorel::test
