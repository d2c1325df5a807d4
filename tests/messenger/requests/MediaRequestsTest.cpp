/*
 * Checks the two constructor forms of SetVideoCameraReq and that StartVideoViewsReq keeps its two
 * view pointers apart.
 */
#include "communication-sdk/MediaRequests.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

TEST(SetVideoCameraReq, WithoutArgumentsSwitchesCameras) {
    SetVideoCameraReq request;
    EXPECT_EQ(request.getCamera(), 0);
    EXPECT_TRUE(request.getSwitch());
}

TEST(SetVideoCameraReq, CameraNumberSelectsThatCamera) {
    SetVideoCameraReq request(2);
    EXPECT_EQ(request.getCamera(), 2);
    EXPECT_FALSE(request.getSwitch());
}

TEST(StartVideoViewsReq, KeepsBothHandlesInOrder) {
    // Just the addresses of these ints matter: being distinct, they make the checks fail if the
    // two getters were swapped.
    int remote = 0;
    int preview = 0;
    StartVideoViewsReq views(&remote, &preview);
    EXPECT_EQ(views.getFirstView(), &remote);
    EXPECT_EQ(views.getSecondView(), &preview);

    // Null is accepted for both views and comes back as null.
    StartVideoViewsReq stop(nullptr, nullptr);
    EXPECT_EQ(stop.getFirstView(), nullptr);
    EXPECT_EQ(stop.getSecondView(), nullptr);
}

} // namespace
} // namespace vantorel
