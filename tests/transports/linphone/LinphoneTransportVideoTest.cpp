// Cameras, capture sizes, rotation and video windows on a real core, which offers the
// static-picture camera (and whatever cameras the machine has).

#include "LogLines.h"
#include "SipCore.h"
#include "SipRegistrar.h"
#include "communication-sdk/VideoDevice.h"
#include "communication-sdk/VideoSize.h"
#include "transports/linphone/LinphoneTransport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vantorel {
namespace {

using test::SipCore;

// The transport is built but never started, so there is no core to ask. Lists come back empty,
// pointers null, flags false and the orientation 0; a caller can tell this from a real answer only
// by the log.
TEST(LinphoneTransportVideoWithoutCore, WarnsAndAnswersEmpty) {
    test::LogLines log;
    LinphoneTransport transport(CoreTypeLegacy, "", "", nullptr);
    EXPECT_TRUE(transport.getVideoDeviceList().empty());
    EXPECT_FALSE(transport.getActiveVideoDevice());
    EXPECT_TRUE(transport.getVideoSizes().empty());
    EXPECT_FALSE(transport.setVideoSize(std::make_shared<VideoSize>()));
    EXPECT_FALSE(transport.getVideoSize());
    EXPECT_FALSE(transport.getActiveVideoCamera());
    EXPECT_EQ(transport.getVideoOrientation(), 0);
    transport.setStaticPicture("/tmp/none.jpg");
    // Each message carries the name of its own operation, so one warning cannot satisfy the check
    // for another call.
    for (const char* operation : {"getVideoDeviceList", "getActiveVideoDevice", "getVideoSizes", "setVideoSize",
                                  "getVideoSize", "getActiveVideoCamera", "getVideoOrientation"}) {
        SCOPED_TRACE(operation);
        EXPECT_TRUE(log.mentionsAtLevel(1, std::string(operation) + " called before Linphone is started"));
    }
    // setStaticPicture is the exception: without a core it returns without logging its name.
    EXPECT_FALSE(log.mentions("setStaticPicture"));
}

class LinphoneTransportVideoTest : public test::AliceCoreTest {
protected:
    // Asks liblinphone directly, so that the tests compare what the transport did with the core's
    // own state. A null id is replaced because a std::string must not be built from a null
    // pointer.
    std::string currentDevice() const {
        const char* id = linphone_core_get_video_device(core);
        return id != nullptr ? id : "<none>";
    }
};

TEST_F(LinphoneTransportVideoTest, SetUpTurnsVideoOnWithoutPreview) {
    EXPECT_TRUE(linphone_core_video_capture_enabled(core));
    EXPECT_TRUE(linphone_core_video_display_enabled(core));
    EXPECT_FALSE(linphone_core_video_preview_enabled(core));
    // liblinphone takes a bandwidth of 0 as no limit.
    EXPECT_EQ(linphone_core_get_upload_bandwidth(core), 0);
    EXPECT_EQ(linphone_core_get_download_bandwidth(core), 0);
    EXPECT_TRUE(log.has("Supported video codecs"));
}

TEST_F(LinphoneTransportVideoTest, CamerasAreListedAndChosenByPosition) {
    const auto devices = alice.transport->getVideoDeviceList();
    ASSERT_FALSE(devices.empty()) << "the static-picture camera is always there";
    for (const auto& device : devices) {
        EXPECT_FALSE(device->flag);
    }

    // getActiveVideoCamera answers with a bool: false for the device at position 0, true for the
    // one at position 1 further down.
    alice.transport->setActiveVideoCamera(0);
    EXPECT_EQ(currentDevice(), devices[0]->id);
    EXPECT_FALSE(alice.transport->getActiveVideoCamera());
    ASSERT_TRUE(alice.transport->getActiveVideoDevice());
    EXPECT_EQ(alice.transport->getActiveVideoDevice()->id, devices[0]->id);

    // Both ends of the range are tried: the size is one past the last valid position, and -1 lies
    // before the first. Neither may change the device chosen above.
    alice.transport->setActiveVideoCamera(static_cast<int32_t>(devices.size()));
    alice.transport->setActiveVideoCamera(-1);
    EXPECT_EQ(currentDevice(), devices[0]->id);

    // A machine without cameras may offer the static picture alone, and then there is no second
    // device to choose.
    if (devices.size() > 1) {
        alice.transport->setActiveVideoDevice(devices[1]);
        EXPECT_TRUE(alice.transport->getActiveVideoCamera());
    }
}

TEST_F(LinphoneTransportVideoTest, VideoWindowsSwitchSelfViewAndReleaseTheCamera) {
    alice.transport->setActiveVideoCamera(0);
    const std::string camera = currentDevice();
    // The address of a plain int serves as a window handle; the test only needs a pointer that is
    // not null.
    int window = 0;
    alice.transport->startVideoViews(&window, nullptr);
    EXPECT_TRUE(linphone_core_self_view_enabled(core));
    EXPECT_EQ(currentDevice(), camera);
    EXPECT_TRUE(log.has("Video streaming enabled"));

    // Two null windows mean stop: self view goes off and the stop is logged. With the first window
    // alone, as above, streaming counts as enabled.
    alice.transport->startVideoViews(nullptr, nullptr);
    EXPECT_FALSE(linphone_core_self_view_enabled(core));
    // Releasing the camera cannot be seen here: for the empty id liblinphone falls back to
    // its default camera, which is the static picture on this machine.
    EXPECT_TRUE(log.has("Video streaming stopped"));
}

TEST_F(LinphoneTransportVideoTest, SizesMarkThePreferredOneAndUnknownNamesAreRefused) {
    const auto sizes = alice.transport->getVideoSizes();
    // At least two sizes are needed because sizes[1] is read next.
    ASSERT_GT(sizes.size(), 1u);
    const auto chosen = sizes[1];
    EXPECT_TRUE(alice.transport->setVideoSize(chosen));
    const auto preferred = alice.transport->getVideoSize();
    ASSERT_TRUE(preferred);
    EXPECT_EQ(preferred->name, chosen->name);
    EXPECT_EQ(preferred->width, chosen->width);
    EXPECT_TRUE(preferred->active);
    size_t active = 0;
    // The list is fetched again because the one in sizes was made before the choice. Adding up the
    // flags shows that the new preference replaced the old one instead of joining it.
    for (const auto& size : alice.transport->getVideoSizes()) {
        active += size->active ? 1 : 0;
    }
    EXPECT_EQ(active, 1u);

    auto unknown = std::make_shared<VideoSize>();
    unknown->name = "no such size";
    unknown->width = 1;
    unknown->height = 1;
    EXPECT_FALSE(alice.transport->setVideoSize(unknown));
}

TEST_F(LinphoneTransportVideoTest, OnlyRightAngleRotationsAreReported) {
    // Only the first entry spells out std::pair; the element type is deduced from it. The order
    // matters too: 45 comes right after 270 and must give 0, so a refused angle resets the
    // rotation rather than keeping the last one. 360 is not folded to a full turn but refused in
    // the same way, with the same result.
    for (const auto& [degrees, expected] : {std::pair{0, 0}, {90, 90}, {180, 180}, {270, 270}, {45, 0}, {360, 0}}) {
        SCOPED_TRACE(degrees);
        alice.transport->setVideoOrientation(degrees);
        EXPECT_EQ(alice.transport->getVideoOrientation(), expected);
    }
}

TEST_F(LinphoneTransportVideoTest, TheStaticPictureReachesTheCore) {
    alice.transport->setStaticPicture("/usr/share/linphone/icons/hicolor/scalable/apps/linphone.svg");
    const char* picture = linphone_core_get_static_picture(core);
    ASSERT_NE(picture, nullptr);
    EXPECT_STREQ(picture, "/usr/share/linphone/icons/hicolor/scalable/apps/linphone.svg");
}

} // namespace
} // namespace vantorel
