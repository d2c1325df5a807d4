// The audio and video devices as the call handler shows them: the audio device filter and
// the active output, the updates of the active devices, the cameras without duplicates, the
// capture size and the camera toggle.

#include "CallHandlerFixture.h"
#include "communication-sdk/AudioDevice.h"
#include "communication-sdk/VideoDevice.h"
#include "communication-sdk/VideoSize.h"
#include "communication-sdk/VideoStatus.h"
#include "misc/Settings.h"

namespace vantorel::test {
namespace {

// Builds a new object on each call, so two devices with the same id are equal by id yet unequal as
// pointers, and the tests below rely on both comparisons. The full name gets a prefix so that it
// does not begin like the id, which matters for the rows that look at how an id begins.
std::shared_ptr<AudioDevice> audio(const std::string& id, AudioDeviceType type, bool canPlay = true,
                                   bool canRecord = true) {
    auto device = std::make_shared<AudioDevice>();
    device->id = id;
    device->name = id;
    device->fullName = "card " + id;
    device->type = type;
    device->canPlay = canPlay;
    device->canRecord = canRecord;
    return device;
}

// Fills in only the id, so the grouping and the order expected of the cameras come from the text
// of the id.
std::shared_ptr<VideoDevice> camera(const std::string& id) {
    auto device = std::make_shared<VideoDevice>();
    device->id = id;
    return device;
}

std::shared_ptr<VideoSize> size(const std::string& name, int32_t width, int32_t height) {
    auto videoSize = std::make_shared<VideoSize>();
    videoSize->name = name;
    videoSize->width = width;
    videoSize->height = height;
    return videoSize;
}

// Keeps order and duplicates, so comparing the result with a list checks the order of the devices
// too. The pointers are dereferenced unchecked and must not be null.
template <class Device> std::vector<std::string> idsOf(const std::vector<std::shared_ptr<Device>>& devices) {
    std::vector<std::string> ids;
    for (const auto& device : devices) {
        ids.push_back(device->id);
    }
    return ids;
}

using CallHandlerDevices = CallHandlerFixture;

TEST_F(CallHandlerDevices, ThePolicyDecidesWhichAudioDevicesAreShownAndWhereThePhonesGo) {
    struct Case {
        const char* name;
        std::int32_t policy;
        std::vector<std::shared_ptr<AudioDevice>> devices;
        std::vector<std::string> shown;
    };
    // Has the same id as phoneB below and differs from it only in being active, which lets two
    // otherwise equal rows show what that flag changes.
    auto activeB = audio("B", AudioDeviceTypePhone);
    activeB->isActive = true;
    const auto phoneA = audio("A", AudioDeviceTypePhone);
    const auto speaker = audio("S", AudioDeviceTypeSpeaker);
    const auto phoneB = audio("B", AudioDeviceTypePhone);
    const auto headset = audio("H", AudioDeviceTypeWiredHeadset);
    const auto bluetooth = audio("BT", AudioDeviceTypeBluetooth);
    const auto unknown = audio("U", AudioDeviceTypeUnknown);
    // The two flags after the type are canPlay and canRecord: this device only records, and the
    // next one does neither and is dropped under policies 0 and 2.
    const auto microphone = audio("M", AudioDeviceTypeSpeaker, false, true);
    const auto mute = audio("X", AudioDeviceTypeSpeaker, false, false);
    // With A, S, B, H as input, phone A moves to the place where the next phone B stood, and B,
    // the last phone, is left out because a headset is there. If B is active or there is no
    // headset, it is put at the very end instead. Under policy 1 the id has to begin with
    // "AAudio:", so "x AAudio:2" and "AAudio2" are dropped, while the record-only "AAudio:3"
    // stays.
    const std::vector<Case> cases = {
        {"the last phone hides behind a headset", 2, {phoneA, speaker, phoneB, headset}, {"S", "A", "H"}},
        {"unless it is the active one", 2, {phoneA, speaker, activeB, headset}, {"S", "A", "H", "B"}},
        {"without a headset the last phone goes last", 2, {phoneA, speaker, phoneB}, {"S", "A", "B"}},
        {"policy 0 orders phones the same", 0, {phoneA, speaker, phoneB, headset}, {"S", "A", "H"}},
        {"unknown and record-only devices under policy 2",
         2,
         {unknown, microphone, bluetooth, mute},
         {"U", "M", "BT"}},
        {"only playing, known devices under policy 0", 0, {unknown, microphone, bluetooth, mute}, {"BT"}},
        {"policy 1 keeps the AAudio devices alone",
         1,
         {audio("AAudio:1", AudioDeviceTypePhone), audio("x AAudio:2", AudioDeviceTypeSpeaker),
          audio("AAudio2", AudioDeviceTypeSpeaker), audio("AAudio:3", AudioDeviceTypeSpeaker, false, true)},
         {"AAudio:1", "AAudio:3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The filter is called on the class with plain arguments, so these rows need no transport
        // state and no dispatch.
        EXPECT_EQ(idsOf(CallHandler::filterAudioDevices(c.devices, c.policy)), c.shown);
    }
}

TEST_F(CallHandlerDevices, TheActiveOutputIsTheLastShownActiveDeviceThatPlays) {
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<AudioDevice>> devices;
        std::shared_ptr<AudioDevice> playback;
        std::shared_ptr<AudioDevice> recording;
        const char* output;
    };
    const auto headset = audio("H", AudioDeviceTypeWiredHeadset);
    const auto speaker = audio("S", AudioDeviceTypeSpeaker);
    const auto microphone = audio("M", AudioDeviceTypeSpeaker, false, true);
    // Both the playback and the recording device count as active, and the order of the list
    // decides between them: with speaker then headset the output is H, although the transport
    // names S as its playback device. A record-only device that is the sole active one is still
    // given as the output.
    const std::vector<Case> cases = {
        {"a recording headset and a later speaker", {headset, speaker}, speaker, headset, "S"},
        {"a speaker before the recording headset", {speaker, headset}, speaker, headset, "H"},
        {"a record-only device and no playback device", {microphone}, nullptr, microphone, "M"},
        {"nothing active", {speaker}, nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& device : c.devices) {
            // The rows share the same device objects. A flag left on the speaker by an earlier row
            // would make it look active in the last row, where no output is expected.
            device->isActive = false;
        }
        transport->audioDevices = c.devices;
        transport->playbackDevice = c.playback;
        transport->recordingDevice = c.recording;
        dispatch(std::make_shared<GetAudioStatusReq>());
        // Responses pile up over the rows, so the last one is the answer to the request just
        // dispatched.
        const auto status = events->of<GetAudioStatusResp>().back()->getStatus();
        ASSERT_TRUE(status);
        EXPECT_EQ(idsOf(status->getDevices()).size(), c.devices.size());
        const auto output = status->getPlaybackDevice();
        // A missing output is turned into an empty string on both sides, so the row with nothing
        // active goes through the same comparison without dereferencing null.
        EXPECT_EQ(output ? output->id : std::string(), c.output ? c.output : "");
        EXPECT_EQ(status->getRecordingDevice(), c.recording);
    }
}

TEST_F(CallHandlerDevices, TheApplicationIsToldOfTheActiveAudioDevicesOnlyWhenTheyChange) {
    const auto speaker = audio("S", AudioDeviceTypeSpeaker);
    const auto microphone = audio("M", AudioDeviceTypeSpeaker, false, true);
    const auto headset = audio("H", AudioDeviceTypeWiredHeadset);
    transport->audioDevices = {speaker, microphone, headset};
    // Counts the updates since the start of the test, so each expected number below is a running
    // total and depends on the steps before it.
    const auto updates = [this] { return events->of<AudioStatusUpdated>().size(); };

    handler->onActiveDeviceUpdated();
    EXPECT_EQ(updates(), 0u) << "nothing is active yet";
    transport->playbackDevice = speaker;
    transport->recordingDevice = microphone;
    handler->onActiveDeviceUpdated();
    EXPECT_EQ(updates(), 1u) << "the first devices";
    handler->onActiveDeviceUpdated();
    EXPECT_EQ(updates(), 1u) << "the same devices";
    transport->recordingDevice = nullptr;
    handler->onActiveDeviceUpdated();
    EXPECT_EQ(updates(), 1u) << "no recording device and the same playback device";
    // A different object with the id of the speaker already told, so a comparison by pointer would
    // count one update too many here.
    transport->playbackDevice = audio("S", AudioDeviceTypeSpeaker);
    handler->onActiveDeviceUpdated();
    EXPECT_EQ(updates(), 1u) << "devices are told apart by their ids";
    handler->onDeviceListUpdated();
    EXPECT_EQ(updates(), 2u) << "a new device list is always told";

    // The transport has to report the new device before the request is dispatched, since the
    // handler looks at the active devices while it handles the request.
    transport->recordingDevice = headset;
    dispatch(std::make_shared<SetActiveAudioDevicesReq>(speaker, headset));
    EXPECT_EQ(transport->callsOf("setActiveAudioDevices"),
              std::vector<std::string>{"setActiveAudioDevices(set, set)"});
    EXPECT_EQ(updates(), 3u) << "with no call the choice is looked at at once";
    EXPECT_EQ(events->of<SetActiveAudioDevicesResp>().size(), 1u);

    // During a call the call's states look at the devices: Incoming and Ended do.
    transport->recordingDevice = microphone;
    const auto call = incomingCall(bob);
    EXPECT_EQ(updates(), 4u) << "the incoming call";
    // Changes the device again so that there is something new to tell. The request that follows
    // leaves the total at 4, and the look taken when the call ends finds the headset and brings it
    // to 5.
    transport->recordingDevice = headset;
    dispatch(std::make_shared<SetActiveAudioDevicesReq>(speaker, headset));
    EXPECT_EQ(updates(), 4u) << "a choice during a call waits for the call's states";
    report(call, bob, CallStateCallEnded);
    EXPECT_EQ(updates(), 5u) << "the end of the call";
}

TEST_F(CallHandlerDevices, EachCameraIsListedOnceUnderItsPreferredEntry) {
    const auto directShow = camera("Directshow capture: Office Cam");
    const auto foundation = camera("MSMFoundationCamera: Office Cam");
    const auto v4l2 = camera("V4L2: /dev/video0");
    const auto picture = camera("StaticImage: Static picture");
    // The Directshow entry comes before the MSMFoundationCamera entry of the same "Office Cam", so
    // keeping the first one found would give the wrong entry. Four cameras go in and three come
    // out.
    transport->videoDevices = {directShow, v4l2, foundation, picture};

    transport->activeVideoDevice = foundation;
    dispatch(std::make_shared<GetVideoStatusReq>());
    auto status = events->of<GetVideoStatusResp>().back()->getStatus();
    // In the order of the readable names: "Office Cam", "Static picture", then the id itself.
    EXPECT_EQ(idsOf(status->getDevices()),
              (std::vector<std::string>{"MSMFoundationCamera: Office Cam", "StaticImage: Static picture",
                                        "V4L2: /dev/video0"}));
    EXPECT_EQ(status->getActiveDevice(), foundation);
    EXPECT_TRUE(foundation->flag);

    // The handler set this flag on the shared object during the first request. It is cleared so
    // that the loop below sees only what the second request sets.
    foundation->flag = false;
    transport->activeVideoDevice = directShow;
    dispatch(std::make_shared<GetVideoStatusReq>());
    status = events->of<GetVideoStatusResp>().back()->getStatus();
    EXPECT_EQ(status->getDevices().size(), 3u);
    EXPECT_EQ(status->getActiveDevice(), directShow) << "reported, though its entry was dropped";
    EXPECT_FALSE(directShow->flag);
    for (const auto& device : status->getDevices()) {
        EXPECT_FALSE(device->flag) << device->id;
    }

    transport->activeVideoDevice = nullptr;
    dispatch(std::make_shared<GetVideoStatusReq>());
    EXPECT_EQ(events->of<GetVideoStatusResp>().back()->getStatus()->getActiveDevice(), nullptr);
}

TEST_F(CallHandlerDevices, TheStoredCaptureSizeIsRestoredOrReplacedByTheFirstOffered) {
    struct Case {
        const char* name;
        std::string stored;
        std::vector<std::string> accepted;
        std::vector<std::string> set;
        std::string storedAfter;
    };
    // A stored size that is still offered is the only one tried: when "vga" is refused there is no
    // second call for "qvga". A stored "hd" is not offered, so the first offered size, "qvga", is
    // tried, and it replaces the stored value only if the transport accepts it.
    const std::vector<Case> cases = {
        {"a stored size still offered", "vga", {"vga"}, {"setVideoSize(vga)"}, "vga"},
        {"one the transport refuses stays stored", "vga", {}, {"setVideoSize(vga)"}, "vga"},
        {"a size no longer offered", "hd", {"qvga"}, {"setVideoSize(qvga)"}, "qvga"},
        {"its replacement refused", "hd", {}, {"setVideoSize(qvga)"}, "hd"},
        {"nothing stored", "", {"qvga"}, {"setVideoSize(qvga)"}, "qvga"},
    };
    // The sizes set since the given count of them.
    const auto setSince = [this](std::size_t before) {
        // The calls are held in a local because both iterators must come from the same vector.
        const auto calls = transport->callsOf("setVideoSize");
        return std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end());
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The transport's record of calls grows from row to row, so each row remembers where its
        // own calls begin.
        const std::size_t before = transport->callsOf("setVideoSize").size();
        Settings::setValue(db, UserSettingVideoSize, c.stored);
        transport->videoSizes = {size("qvga", 320, 240), size("vga", 640, 480)};
        transport->acceptedVideoSizes = c.accepted;
        handler->setStoredVideoSize();
        EXPECT_EQ(setSince(before), c.set);
        EXPECT_EQ(Settings::getValue(db, UserSettingVideoSize, std::string()), c.storedAfter);
    }

    const std::size_t before = transport->callsOf("setVideoSize").size();
    transport->videoSizes.clear();
    handler->setStoredVideoSize();
    EXPECT_TRUE(setSince(before).empty()) << "nothing offered";

    // The stored size is still "qvga" from the last row, which is what the refused "hd" must leave
    // in place. The offered list is empty by now, so the answers to these requests depend on the
    // sizes the transport accepts.
    transport->acceptedVideoSizes = {"vga"};
    dispatch(std::make_shared<SetVideoSizeReq>(size("hd", 1280, 720)));
    EXPECT_FALSE(events->of<SetVideoSizeResp>().back()->getAccepted());
    EXPECT_EQ(Settings::getValue(db, UserSettingVideoSize, std::string()), "qvga")
        << "a refused size is not stored";
    dispatch(std::make_shared<SetVideoSizeReq>(size("vga", 640, 480)));
    EXPECT_TRUE(events->of<SetVideoSizeResp>().back()->getAccepted());
    EXPECT_EQ(Settings::getValue(db, UserSettingVideoSize, std::string()), "vga");
    dispatch(std::make_shared<GetVideoSizeReq>());
    EXPECT_EQ(events->of<GetVideoSizeResp>().back()->getSize()->name, "vga");
}

TEST_F(CallHandlerDevices, TogglingTheCameraTwiceReturnsToTheFirst) {
    // A request without a number switches to the other camera: the first one gives 1, the second
    // goes back to 0. A request with a number names the camera itself.
    dispatch(std::make_shared<SetVideoCameraReq>());
    EXPECT_EQ(events->of<SetVideoCameraResp>().back()->getCamera(), 1);
    dispatch(std::make_shared<SetVideoCameraReq>());
    EXPECT_EQ(events->of<SetVideoCameraResp>().back()->getCamera(), 0);
    dispatch(std::make_shared<SetVideoCameraReq>(1));
    EXPECT_EQ(events->of<SetVideoCameraResp>().back()->getCamera(), 1);
    dispatch(std::make_shared<GetVideoCameraReq>());
    EXPECT_EQ(events->of<GetVideoCameraResp>().back()->getCamera(), 1);
}

TEST_F(CallHandlerDevices, MicrophoneAndSpeakerAnswerTheRequestedState) {
    dispatch(std::make_shared<SetMicrophoneReq>(static_cast<MicrophoneState>(1)));
    // The recorded text must match exactly: the microphone state 1 reaches the transport as true,
    // while the speaker state is recorded as a number.
    EXPECT_EQ(transport->callsOf("setMicrophoneMuted"), std::vector<std::string>{"setMicrophoneMuted(true)"});
    EXPECT_EQ(events->of<SetMicrophoneResp>().back()->getValue(), 1);
    dispatch(std::make_shared<SetSpeakerReq>(static_cast<SpeakerState>(0)));
    EXPECT_EQ(transport->callsOf("setSpeakerMuted"), std::vector<std::string>{"setSpeakerMuted(0)"});
    EXPECT_EQ(events->of<SetSpeakerResp>().back()->getValue(), 0);
    // State 1 was requested above and 0 is expected here, so the answer does not echo the last
    // request.
    dispatch(std::make_shared<GetMicrophoneReq>());
    EXPECT_EQ(events->of<GetMicrophoneResp>().back()->getMuted(), 0) << "as the transport reads it";
}

} // namespace
} // namespace vantorel::test
