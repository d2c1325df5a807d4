// The engine's request operations for settings, devices, calls and media: each posts one
// request with the caller's values to the core thread, where the handlers receive it; and
// the call history, read and cleared on the caller's thread.

#include "EngineRequests.h"
#include "communication-sdk/AccountMessages.h"
#include "communication-sdk/AudioDevice.h"
#include "communication-sdk/AudioResources.h"
#include "communication-sdk/Call.h"
#include "communication-sdk/CallHistory.h"
#include "communication-sdk/CallHistoryEntry.h"
#include "communication-sdk/CallRequests.h"
#include "communication-sdk/MediaRequests.h"
#include "communication-sdk/NetworkSimulatorParams.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomMessages.h"
#include "communication-sdk/VideoDevice.h"
#include "communication-sdk/VideoSize.h"
#include "messenger/requests/MigrationRequests.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <typeindex>

namespace vantorel::test {
namespace {

using Participants = std::vector<std::shared_ptr<Participant>>;

// Each test calls an engine operation and then inspects the request it posted. An operation whose
// returned id is used is looked up with tap->waitFor<T>(id); one whose result is ignored is
// matched by class and order through next<T>(). The tests that look at requests name the message
// types with tapCore before they post anything. Requests are compared with the same bob, carol and
// call objects that were passed in, so the checks are for identity and not for equal content.
class EngineRequests : public EnrolledEngine {
protected:
    void SetUp() override {
        EnrolledEngine::SetUp();
        // A fatal assertion inside the base SetUp only leaves that function. Without this check
        // the lines below would go on with an engine that may not be set up.
        if (HasFatalFailure()) {
            return;
        }
        person("bob");
        person("carol");
        bob = engine().getParticipantFromUserId("bob@example.org");
        carol = engine().getParticipantFromUserId("carol@example.org");
        // A null here must end the test: an expectation such as Participants{bob} would otherwise
        // compare one null pointer with another and pass.
        ASSERT_TRUE(bob && carol);
        // The constructor is handed a weak pointer, so this argument does not itself keep the
        // engine alive.
        call = std::make_shared<Call>(engine().weak_from_this());
    }

    // The next request of the class that reached the core thread.
    template <class T> std::shared_ptr<T> next() {
        // A reference into the map, so that the position outlives this call. A class starts at 0
        // on first use and moves on with each request taken, which is why the second
        // next<CallReq>() in a test yields the second CallReq and not the first again.
        std::size_t& seen = seen_[std::type_index(typeid(T))];
        auto request = tap->waitForNext<T>(seen);
        // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // and the null pointer still goes back to the caller.
        EXPECT_NE(request, nullptr) << "no further " << typeid(T).name();
        return request;
    }

    std::shared_ptr<Participant> bob;
    std::shared_ptr<Participant> carol;
    std::shared_ptr<Call> call;

private:
    // One position for each request class. Requests of different classes do not disturb each
    // other's count, but their order relative to one another is not checked either.
    std::map<std::type_index, std::size_t> seen_;
};

TEST_F(EngineRequests, CallOperationsPostTheirRequestsAndAnEmptyParticipantMakesAnEmptyList) {
    using T = CommonHeaderType;
    tapCore({T::CALL, T::CONFERENCE, T::ANSWER, T::REJECT, T::CALL_ACTION, T::MERGE_CALLS, T::CORE_CALL_STATUS,
             T::CORE_GET_NOF_CALLS, T::CALL_STATISTICS, T::PARTICIPANT_CALL_STATUS});

    engine().doCall(bob, true);
    auto placed = next<CallReq>();
    // The form without a call argument leaves the request's call null; the single person becomes a
    // list of one.
    EXPECT_EQ(placed->getCall(), nullptr);
    EXPECT_EQ(placed->getParticipants(), Participants{bob});
    EXPECT_TRUE(placed->getWithVideo());

    // The typed empty pointer selects the form for one participant. The request must then hold an
    // empty list, not a list with one null entry. The video flag stays true here, unlike the empty
    // list given to addParticipants further down, where it turns false.
    engine().doCall(call, std::shared_ptr<Participant>(), true);
    auto intoCall = next<CallReq>();
    EXPECT_EQ(intoCall->getCall(), call);
    EXPECT_TRUE(intoCall->getParticipants().empty());
    EXPECT_TRUE(intoCall->getWithVideo());

    engine().doCall(call, Participants{bob, carol}, false);
    // The vectors are compared element by element, so the order bob, carol matters too. The extra
    // parentheses keep the preprocessor from splitting the macro argument at the comma inside the
    // braces.
    EXPECT_EQ(next<CallReq>()->getParticipants(), (Participants{bob, carol}));

    engine().doCall(Participants{bob, carol});
    // A list without a call is posted as a ConferenceReq, while the same list together with a call
    // was a CallReq above.
    EXPECT_EQ(next<ConferenceReq>()->getParticipants(), (Participants{bob, carol}));

    engine().doAnswer(call, true);
    auto answered = next<AnswerReq>();
    EXPECT_EQ(answered->getCall(), call);
    EXPECT_TRUE(answered->getWithVideo());

    engine().doReject(call, static_cast<_CallRejectReason>(1));
    // Only the transport of the value is checked: whatever reason goes in must come out, so a
    // plain number is cast to the enumeration.
    EXPECT_EQ(next<RejectReq>()->getReason(), static_cast<_CallRejectReason>(1));

    // The actions: (what the operation does, action, participants, video flag).
    struct Action {
        // Kept as a function so that building the table posts nothing; each operation runs when
        // the loop reaches its row.
        std::function<void()> post;
        // The numeric value of the action in the request. The rows pin these numbers down: 0 for
        // pause, 1 for resume, 2 for hang-up, 3 for adding people and 4 for merge.
        int action;
        // A null participant is expected as an empty list, as in the first doHangup row, which
        // tells an operation on the whole call from one on a single person.
        Participants participants;
        bool video;
    };
    const std::vector<Action> actions = {
        {[&] { engine().doHangup(call, nullptr); }, 2, {}, false},
        {[&] { engine().doHangup(call, bob); }, 2, {bob}, false},
        {[&] { engine().doPause(call, nullptr); }, 0, {}, false},
        {[&] { engine().doResume(call, carol); }, 1, {carol}, false},
        {[&] { engine().doMerge(call); }, 4, {}, false},
        {[&] { engine().addParticipant(call, bob, true); }, 3, {bob}, true},
        {[&] { engine().addParticipants(call, {bob, carol}, true); }, 3, {bob, carol}, true},
        // An empty list never carries video.
        {[&] { engine().addParticipants(call, {}, true); }, 3, {}, false},
    };
    // Each row posts and waits before the next one starts, so the request taken belongs to that
    // row.
    for (std::size_t i = 0; i < actions.size(); ++i) {
        actions[i].post();
        const auto request = next<CallActionReq>();
        // The lines below dereference the request, so a missing one has to end the test here.
        ASSERT_NE(request, nullptr) << "action " << i;
        EXPECT_EQ(static_cast<int>(request->getAction()), actions[i].action) << "action " << i;
        EXPECT_EQ(request->getCall(), call) << "action " << i;
        EXPECT_EQ(request->getParticipants(), actions[i].participants) << "action " << i;
        EXPECT_EQ(request->getWithVideo(), actions[i].video) << "action " << i;
    }

    // A separate object, so that a request with its first and second call swapped would be
    // noticed.
    const auto second = std::make_shared<Call>(engine().weak_from_this());
    // Unlike doMerge, which posts an action on one call, this form names both calls and travels as
    // a request class of its own. It takes no callback.
    const std::string mergeId = engine().mergeCalls(call, second);
    const auto merge = tap->waitFor<MergeCallsReq>(mergeId);
    ASSERT_NE(merge, nullptr);
    EXPECT_EQ(merge->getFirstCall(), call);
    EXPECT_EQ(merge->getSecondCall(), second);
    EXPECT_FALSE(merge->getCallback()) << "its answer goes to the listener";

    // The operation runs first, as the inner argument, and the id it returns picks out its own
    // request. This needs no position and works whatever else was posted in between.
    EXPECT_NE(tap->waitFor<CoreCallStatusReq>(engine().getCoreCallStatus(answers.callback())), nullptr);
    EXPECT_NE(tap->waitFor<CoreNumberOfCallsReq>(engine().getNumberOfCalls(answers.callback())), nullptr);
    const auto statistics = tap->waitFor<CallStatisticsReq>(engine().getCallStatistics(call, 5, answers.callback()));
    ASSERT_NE(statistics, nullptr);
    EXPECT_EQ(statistics->getCall(), call);
    EXPECT_EQ(statistics->getInterval(), 5);
    const auto status = tap->waitFor<ParticipantCallStatusReq>(
        engine().getParticipantCallStatus(bob, answers.callback()));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->getParticipant(), bob);
}

TEST_F(EngineRequests, MediaOperationsPostTheirValuesAndTheCameraSwitchIgnoresTheNumber) {
    using T = CommonHeaderType;
    tapCore({T::SET_MICROPHONE, T::SET_SPEAKER, T::SET_VIDEO_CAMERA, T::START_VIDEO_VIEWS,
             T::SET_VIDEO_ORIENTATION, T::SET_VIDEO_STREAM_ENABLED, T::GET_VIDEO_STREAM_ENABLED,
             T::SET_VIDEO_STATIC_IMAGE, T::SET_NETWORK_SIMULATOR_PARAMS, T::SET_RECORD_FILE_PATH});

    // Without a number the request carries camera 0 and the switch flag. Camera 0 alone therefore
    // does not mean that the first camera was chosen: the flag has to be read with it. The form
    // with the number 2 carries camera 2 and no flag.
    const auto switched = tap->waitFor<SetVideoCameraReq>(engine().setVideoCamera(answers.callback()));
    ASSERT_NE(switched, nullptr);
    EXPECT_EQ(switched->getCamera(), 0);
    EXPECT_TRUE(switched->getSwitch());
    const auto chosen = tap->waitFor<SetVideoCameraReq>(engine().setVideoCamera(2, answers.callback()));
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->getCamera(), 2);
    EXPECT_FALSE(chosen->getSwitch());

    engine().setMicrophone(static_cast<MicrophoneState>(1));
    EXPECT_EQ(next<SetMicrophoneReq>()->getState(), static_cast<MicrophoneState>(1));
    engine().setSpeaker(static_cast<SpeakerState>(1));
    EXPECT_EQ(next<SetSpeakerReq>()->getState(), static_cast<SpeakerState>(1));

    // Only the address is compared and the int is never read through it. As the first view is null
    // and the second is not, a request that swapped the two would fail.
    int window = 0;
    const auto views = tap->waitFor<StartVideoViewsReq>(engine().startVideoViews(nullptr, &window, nullptr));
    ASSERT_NE(views, nullptr);
    EXPECT_EQ(views->getFirstView(), nullptr) << "an empty first view is posted like any other";
    EXPECT_EQ(views->getSecondView(), &window);

    EXPECT_EQ(tap->waitFor<SetVideoOrientationReq>(engine().setVideoOrientation(90, nullptr))->getOrientation(), 90);
    // A null callback changes nothing about the posting: the operation still returns an id by
    // which the request can be found.
    const auto enabled =
        tap->waitFor<SetVideoStreamEnabledReq>(engine().setVideoStreamEnabled(call, bob, true, nullptr));
    ASSERT_NE(enabled, nullptr);
    EXPECT_EQ(enabled->getCall(), call);
    EXPECT_EQ(enabled->getParticipant(), bob);
    EXPECT_TRUE(enabled->getEnabled());
    EXPECT_NE(tap->waitFor<GetVideoStreamEnabledReq>(engine().getVideoStreamEnabled(call, bob, nullptr)), nullptr);
    EXPECT_EQ(tap->waitFor<SetVideoStaticImageReq>(engine().setVideoStaticImage("/tmp/still.jpg", nullptr))
                  ->getImagePath(),
              "/tmp/still.jpg");

    const auto parameters = std::make_shared<NetworkSimulatorParams>();
    engine().setNetworkSimulatorParams(parameters);
    // Pointer equality: the request carries the very object the caller passed, not a copy of it.
    EXPECT_EQ(next<SetNetworkSimulatorParamsReq>()->getParameters(), parameters);
    engine().setRecordFilePath("/tmp/record.wav");
    EXPECT_EQ(next<SetRecordFilePathReq>()->getPath(), "/tmp/record.wav");
}

TEST_F(EngineRequests, SettingsDevicesAndRoomMembershipPostTheirValues) {
    using T = CommonHeaderType;
    tapCore({T::SET_TUNNEL_SETTINGS, T::SET_AUDIO_SETTINGS, T::SET_ACTIVE_VIDEO_DEVICE, T::SET_VIDEO_SIZE,
             T::SET_ACTIVE_AUDIO_DEVICES, T::SET_AUDIO_RESOURCES, T::REGISTER_DEVICE, T::PAUSE_LINPHONE_CORE,
             T::ROOM_ADD_PARTICIPANTS, T::ROOM_REMOVE_PARTICIPANTS, T::GET_TUNNEL_SETTINGS, T::GET_ICE_SETTING});

    const auto tunnel = tap->waitFor<SetTunnelSettingsReq>(engine().setTunnelSettings(
        static_cast<TunnelModeOverride>(1), static_cast<TunnelSipOverride>(2), answers.callback()));
    ASSERT_NE(tunnel, nullptr);
    EXPECT_EQ(tunnel->getModeOverride(), static_cast<TunnelModeOverride>(1));
    EXPECT_EQ(tunnel->getSipOverride(), static_cast<TunnelSipOverride>(2));
    EXPECT_NE(tap->waitFor<GetTunnelSettingsReq>(engine().getTunnelSettings(answers.callback())), nullptr);
    EXPECT_NE(tap->waitFor<GetIceSettingReq>(engine().getIceSetting(answers.callback())), nullptr);
    EXPECT_EQ(tap->waitFor<SetAudioSettingsReq>(
                     engine().setAudioSettings(static_cast<AudioSettings>(2), answers.callback()))
                  ->getSettings(),
              static_cast<AudioSettings>(2));

    const auto camera = std::make_shared<VideoDevice>();
    // Set before the call, because the log line checked below is built from the id.
    camera->id = "cam-1";
    EXPECT_EQ(tap->waitFor<SetActiveVideoDeviceReq>(engine().setActiveVideoDevice(camera, nullptr))->getDevice(),
              camera);
    EXPECT_TRUE(log.has("MessengerImpl::setActiveVideoDevice(cam-1)"));
    const auto size = std::make_shared<VideoSize>(VideoSize{"vga", 640, 480, false});
    EXPECT_EQ(tap->waitFor<SetVideoSizeReq>(engine().setVideoSize(size, nullptr))->getSize(), size);
    // The size is logged as its name followed by width and height, here 640 x 480.
    EXPECT_TRUE(log.has("MessengerImpl::setVideoSize: vga (640 x 480)"));

    const auto headset = std::make_shared<AudioDevice>();
    headset->name = "Headset";
    // The form for one device fills the playback side only and leaves the recording device null.
    const auto one = tap->waitFor<SetActiveAudioDevicesReq>(engine().setActiveAudioDevice(headset, nullptr));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->getPlaybackDevice(), headset);
    EXPECT_EQ(one->getRecordingDevice(), nullptr);
    EXPECT_TRUE(log.has("MessengerImpl::setActiveAudioDevice(Headset)"));

    // No id is used here, so the request is found by class and order.
    engine().setAudioResources(std::make_shared<AudioResources>());
    EXPECT_FALSE(next<SetAudioResourcesReq>()->getCallback()) << "posted without a callback";

    // The capabilities are not an argument of registerDevice. They are set on the engine
    // beforehand, and the registration request must pick them up from there.
    engine().setClientCapabilities({MESSAGE});
    const auto registration = tap->waitFor<RegisterDeviceReq>(engine().registerDevice(
        "Desk", "Tavimo", "1.0", "Maker", "Model", "Debian", "12", true, {}, answers.callback()));
    ASSERT_NE(registration, nullptr);
    EXPECT_EQ(registration->getDeviceName(), "Desk");
    EXPECT_EQ(registration->getOsVersion(), "12");
    EXPECT_TRUE(registration->getPushTimeout());
    EXPECT_EQ(registration->getCapabilities(), std::vector<Capability>{MESSAGE});

    // Entering and leaving migration mode post the same request class; only the pause flag, true
    // and then false, tells them apart.
    EXPECT_TRUE(tap->waitFor<SetLinphonePauseStateReq>(engine().enterMigrationMode(nullptr))->getPause());
    EXPECT_FALSE(tap->waitFor<SetLinphonePauseStateReq>(engine().exitMigrationMode(nullptr))->getPause());

    // The Room below is built from an id and the database, so its row is written first.
    db->executeQuery("INSERT INTO rooms (id, domain, cleared, subject, created, favorite, hidden, muted, admin) "
                     "VALUES ('r1', 'example.org', 0, '', 0, 0, 0, 0, 0);",
                     {}, false);
    const auto room = std::make_shared<Room>("r1", db, engine().shared_from_this());
    // Different people in the two lists, so that admins and members cannot be mixed up unnoticed.
    const BaseParticipantList admins({bob});
    const BaseParticipantList members({carol});
    const auto added =
        tap->waitFor<RoomAddParticipantsReq>(engine().addBaseParticipants(room, admins, members, nullptr));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->getRoom(), room);
    EXPECT_EQ(added->getAdmins(), admins);
    EXPECT_EQ(added->getMembers(), members);
    const auto removed =
        tap->waitFor<RoomRemoveParticipantsReq>(engine().removeBaseParticipants(room, members, nullptr));
    ASSERT_NE(removed, nullptr);
    // Removal needs no roles: the request has one list for everybody who goes.
    EXPECT_EQ(removed->getParticipants(), members);
}

TEST_F(EngineRequests, CallHistoryPagesAndClearsOneCallOrAll) {
    // A start time in milliseconds. The three calls start one second apart, c0 at base, c1 at base
    // + 1000 and c2 at base + 2000, and each ends 500 ms after its start, so newest first means
    // c2, c1, c0.
    const std::int64_t base = 1'700'000'000'000;
    for (int i = 0; i < 3; ++i) {
        const std::string callId = "c" + std::to_string(i);
        db->insertCallStream(callId + "/bob", callId, "bob@example.org", base + i * 1000, 1, 0);
        // The end is recorded under the stream's id, such as c1/bob, not under the call's id c1.
        db->setCallStreamEnded(base + i * 1000 + 500, 0, callId + "/bob");
    }
    // Collects the ids in the order of the entries, so that one comparison covers both the order
    // and the number of calls.
    const auto callIds = [](const std::shared_ptr<CallHistory>& history) {
        std::vector<std::string> ids;
        for (const auto& entry : history->getEntries()) {
            ids.push_back(entry->getCallId());
        }
        return ids;
    };
    const auto history = engine().getCallHistory(2);
    EXPECT_EQ(callIds(history), (std::vector<std::string>{"c2", "c1"})) << "newest first, one page";
    // Asks for two more although only c0 is left. The same history object grows and keeps the
    // entries it already had.
    history->loadMore(2);
    EXPECT_EQ(callIds(history), (std::vector<std::string>{"c2", "c1", "c0"}));
    EXPECT_EQ(engine().getCallHistory(bob, 10)->getEntries().size(), 3u);
    // The form with a participant filters by that person: all three calls were with bob, so carol
    // has an empty history and not a null one.
    EXPECT_TRUE(engine().getCallHistory(carol, 10)->getEntries().empty());

    engine().clearCallHistory("c1");
    EXPECT_EQ(callIds(engine().getCallHistory(10)), (std::vector<std::string>{"c2", "c0"}));
    EXPECT_EQ(callIds(history).size(), 3u) << "a history made earlier keeps what it loaded";
    engine().clearCallHistory("");
    EXPECT_TRUE(engine().getCallHistory(10)->getEntries().empty());
}

TEST_F(EngineRequests, EveryPeerThatPresentsACertificateIsCheckedWhateverItsType) {
    // A peer of type SipPhone, the kind for which the log line at the end of this test would be
    // the tempting shortcut.
    const auto phone = engine().getParticipantFromSipCreate("sip:desk@example.org", SipPhone, "Desk", "Phone");
    ASSERT_NE(phone, nullptr);
    // No certificate to hand over: the check on the SDK thread says the peer stays unverified.
    engine().checkDtlsCertificate(phone->getSipId(), "", call, phone);
    // The check runs on another thread, so the test waits for its line. Only after that does the
    // absence of the skip line below mean anything; asked earlier, it could be missing merely
    // because the check had not run yet.
    EXPECT_TRUE(log.waitFor("Peer DTLS certificate of sip:desk@example.org not available - peer stays unverified"));
    EXPECT_FALSE(log.has("DTLS certificate check: Skip check because peer is non-Tavimo user."));
}

} // namespace
} // namespace vantorel::test
