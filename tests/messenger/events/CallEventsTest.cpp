/*
 * Builds call, audio, video and tunnel messages directly and reads them back through their
 * getters, with no engine or SIP connection behind them. The tests share no state, so they may run
 * in any order. Calls, participants and audio devices come from handle and serve as identities: a
 * test compares the pointers and asks nothing of the objects themselves. Two relations run through
 * the tests: a response takes its request id from the request it is made from, and a class derived
 * from a more general response must still be found by a cast to that general class.
 */
#include "communication-sdk/CallEvents.h"

#include "Handles.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vantorel {
namespace {

using test::handle;

// Request and update share the type CALL, so the type alone cannot tell an answer from a
// notification. What separates them is the request id and the callback.
TEST(CallResp, IsANotificationWithTheCallIdButNoRequestsId) {
    const auto call = handle<Call>();
    const auto alice = handle<Participant>();
    const auto request = std::make_shared<CallReq>(alice, false);
    // Without a callback on the request, finding none on the update would prove nothing.
    request->setCallback([](EventPtr) {});

    const auto update = std::make_shared<CallResp>(call, alice);
    EXPECT_EQ(update->getType(), CommonHeaderType::CALL);
    EXPECT_EQ(update->getType(), request->getType());
    EXPECT_NE(update->getRequestId(), request->getRequestId());
    EXPECT_FALSE(update->getCallback());
    EXPECT_EQ(update->getCall(), call);
    EXPECT_EQ(update->getParticipant(), alice);
}

// A null participant is the valid form for a change that concerns the whole call, so receivers
// have to test for it.
TEST(CallResp, WholeCallChangeHasNoParticipant) {
    const auto update = std::make_shared<CallResp>(handle<Call>(), nullptr);
    EXPECT_EQ(update->getParticipant(), nullptr);
    // Held through the base pointer so that the cast below is decided at run time. From a CallResp
    // pointer it would be a plain conversion to its base.
    EventPtr asEvent = update;
    EXPECT_NE(std::dynamic_pointer_cast<CommonCallResp>(asEvent), nullptr);
}

TEST(CallStatisticsResp, AnswersItsRequestAsACallResponse) {
    const auto call = handle<Call>();
    const auto request = std::make_shared<CallStatisticsReq>(call, 5);
    // Both values are tried, since a response that ignored its argument would still pass with one
    // of them.
    for (const bool periodic : {true, false}) {
        EventPtr response = std::make_shared<CallStatisticsResp>(request, call, periodic);
        const auto common = std::dynamic_pointer_cast<CommonCallResp>(response);
        // Has to stop the test here: the next lines dereference the result, and EXPECT would carry
        // on with a null pointer.
        ASSERT_NE(common, nullptr);
        EXPECT_EQ(common->getCall(), call);
        EXPECT_EQ(common->getType(), CommonHeaderType::CALL_STATISTICS);
        EXPECT_EQ(std::static_pointer_cast<CallStatisticsResp>(response)->getPeriodic(), periodic);
    }
}

// The "Get" answers carry what the "Set" answers carry and are "Set" answers when down-cast.
struct GetResponseCase {
    // Serves twice: as the label in failure output and as the text that getName must return.
    const char* name;
    // Kept in the case because the response's request id is compared with it afterwards.
    RequestPtr request;
    std::function<EventPtr(const RequestPtr&)> make;
    CommonHeaderType type;
    // Answers false both for a failed cast and for a wrong value, so one expectation covers the
    // class and its content.
    std::function<bool(const EventPtr&)> isSetResponseWithValue;
};

// The three values, 1, 270 and true, all differ from a zeroed field, so a value lost on the way
// from the derived constructor to the "Set" base shows up.
TEST(GetResponses, AreTheirSetCounterpartsUnderTheirOwnName) {
    const auto call = handle<Call>();
    const auto alice = handle<Participant>();
    const std::vector<GetResponseCase> cases = {
        {"GetVideoCameraResp", std::make_shared<GetVideoCameraReq>(),
         [](const RequestPtr& r) { return std::make_shared<GetVideoCameraResp>(r, 1); },
         CommonHeaderType::GET_VIDEO_CAMERA,
         [](const EventPtr& e) {
             // A failed cast leaves set null, and the && below then yields false instead of
             // dereferencing it.
             const auto set = std::dynamic_pointer_cast<SetVideoCameraResp>(e);
             return set && set->getCamera() == 1;
         }},
        {"GetVideoOrientationResp", std::make_shared<GetVideoOrientationReq>(),
         [](const RequestPtr& r) { return std::make_shared<GetVideoOrientationResp>(r, 270); },
         CommonHeaderType::GET_VIDEO_ORIENTATION,
         [](const EventPtr& e) {
             const auto set = std::dynamic_pointer_cast<SetVideoOrientationResp>(e);
             return set && set->getOrientation() == 270;
         }},
        {"GetVideoStreamEnabledResp", std::make_shared<GetVideoStreamEnabledReq>(call, alice),
         [](const RequestPtr& r) { return std::make_shared<GetVideoStreamEnabledResp>(r, true); },
         CommonHeaderType::GET_VIDEO_STREAM_ENABLED,
         [](const EventPtr& e) {
             const auto set = std::dynamic_pointer_cast<SetVideoStreamEnabledResp>(e);
             return set && set->getEnabled();
         }},
    };
    // For the orientation case, make builds a response with 270 from the stored request. It must
    // report GET_VIDEO_ORIENTATION and its own name, although the cast finds a
    // SetVideoOrientationResp holding 270.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto response = c.make(c.request);
        EXPECT_EQ(response->getType(), c.type);
        EXPECT_EQ(response->getName(), c.name);
        EXPECT_EQ(response->getRequestId(), c.request->getRequestId());
        EXPECT_TRUE(c.isSetResponseWithValue(response));
    }
}

// The 1 passes through MicrophoneState, the request's getState and the response's getValue, and
// must still compare equal to 1.
TEST(SetMicrophoneResp, EchoesTheRequestsValue) {
    const auto request = std::make_shared<SetMicrophoneReq>(static_cast<MicrophoneState>(1));
    const auto response = std::make_shared<SetMicrophoneResp>(request, request->getState());
    EXPECT_EQ(response->getValue(), 1);
    EXPECT_EQ(response->getType(), CommonHeaderType::SET_MICROPHONE);
}

TEST(NonFatalError, AlwaysCarriesTheSdkDomain) {
    const NonFatalError::Parameters parameters = {{"file", "a.txt"}, {"reason", "busy"}};
    // Zero, a positive and a negative code: the domain must not depend on the code, and the sign
    // must survive.
    for (const int32_t code : {0, 7, -1}) {
        const auto error = std::make_shared<NonFatalError>(code, "Could not do it", parameters);
        EXPECT_EQ(error->getDomain(), ErrorDomainSDK);
        // Pins the number as well as the enumerator, so renumbering the enum is noticed.
        EXPECT_EQ(static_cast<int32_t>(error->getDomain()), 200);
        EXPECT_EQ(error->getCode(), code);
        EXPECT_EQ(error->getText(), "Could not do it");
        EXPECT_EQ(error->getParameters(), parameters);
    }
}

// The two override fields need defaults of their own: "no override" is 3 for the mode and 2 for
// SIP, so merely zeroing the structure would select some other value.
TEST(TunnelSettings, WithoutATunnelRowEverythingIsOffAndNotOverridden) {
    const TunnelSettings settings;
    EXPECT_TRUE(settings.host.empty());
    EXPECT_TRUE(settings.host2.empty());
    EXPECT_EQ(settings.port, 0);
    EXPECT_EQ(settings.port2, 0);
    EXPECT_EQ(settings.mirrorPort, 0);
    EXPECT_EQ(settings.delay, 0);
    EXPECT_FALSE(settings.dualMode);
    EXPECT_FALSE(settings.sip);
    EXPECT_FALSE(settings.verifyCertificate);
    EXPECT_EQ(settings.mode, TunnelDisabled);
    EXPECT_EQ(settings.modeOverride, TunnelModeNoOverride);
    EXPECT_EQ(static_cast<int32_t>(settings.modeOverride), 3);
    EXPECT_EQ(settings.sipOverride, TunnelSipNoOverride);
    EXPECT_EQ(static_cast<int32_t>(settings.sipOverride), 2);
}

TEST(GetTunnelSettingsResp, KeepsItsOwnCopyOfTheSettings) {
    TunnelSettings settings;
    settings.host = "tunnel.example";
    settings.port = 443;
    settings.mode = TunnelAuto;
    const auto response =
        std::make_shared<GetTunnelSettingsResp>(std::make_shared<GetTunnelSettingsReq>(), settings);
    // Changed after the response was made: had it kept a reference, it would now report "changed"
    // and port 1.
    settings.host = "changed";
    settings.port = 1;

    const auto carried = response->getSettings();
    EXPECT_EQ(carried.host, "tunnel.example");
    EXPECT_EQ(carried.port, 443);
    EXPECT_EQ(carried.mode, TunnelAuto);
}

// The playback device is the second in the list and the recording device is null, so neither may
// be filled in from the list, though a microphone is in it.
TEST(AudioStatus, KeepsDevicesInOrderAndTheTwoInUse) {
    const auto speaker = handle<AudioDevice>();
    const auto headset = handle<AudioDevice>();
    const auto microphone = handle<AudioDevice>();
    std::vector<std::shared_ptr<AudioDevice>> devices = {speaker, headset, microphone};
    const auto status = std::make_shared<AudioStatus>(devices, headset, nullptr);
    // The status must hold its own list, as the caller's is emptied here.
    devices.clear();

    EXPECT_EQ(status->getDevices(),
              (std::vector<std::shared_ptr<AudioDevice>>{speaker, headset, microphone}));
    EXPECT_EQ(status->getPlaybackDevice(), headset);
    EXPECT_EQ(status->getRecordingDevice(), nullptr);

    // The notification passes on the same status object; the comparison is between pointers, not
    // contents.
    const auto update = std::make_shared<AudioStatusUpdated>(status);
    EXPECT_EQ(update->getStatus(), status);
}

// Flag and call go together: 1 comes with the call, 0 with a null pointer.
TEST(ParticipantCallStatusResp, CarriesTheFoundCallOrNone) {
    const auto call = handle<Call>();
    const auto request = std::make_shared<ParticipantCallStatusReq>(handle<Participant>());
    const auto inCall = std::make_shared<ParticipantCallStatusResp>(request, 1, call);
    const auto idle = std::make_shared<ParticipantCallStatusResp>(request, 0, nullptr);
    EXPECT_EQ(inCall->getInCall(), 1);
    EXPECT_EQ(inCall->getCall(), call);
    EXPECT_EQ(idle->getInCall(), 0);
    EXPECT_EQ(idle->getCall(), nullptr);
}

TEST(DtmfReceived, KeepsTheDigit) {
    // The signs and the letter show that the digit stays a character and is not turned into a
    // number.
    for (const char digit : {'0', '9', '*', '#', 'A'}) {
        EXPECT_EQ(std::make_shared<DtmfReceived>(digit)->getDigit(), digit);
    }
}

// The report is compared as text, so it has to come back character for character, not as
// equivalent JSON.
TEST(SendCallReportReq, GoesToTheSdkThreadWithIdAndReport) {
    const SendCallReportReq request("call-7", R"({"Call id":"call-7"})");
    EXPECT_EQ(SendCallReportReq::targetThread, RequestThread::Sdk);
    EXPECT_EQ(request.getCallId(), "call-7");
    EXPECT_EQ(request.getReport(), R"({"Call id":"call-7"})");
}

} // namespace
} // namespace vantorel
