// The test servers' child processes: a child that leads its own group does so as soon as it
// is made, so that a stop right away reaches it.

#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using sipregistrar::ChildProcess;

TEST(ChildProcessTest, AGroupLeaderLeadsItsGroupOnceMadeAndAnEarlyStopEndsIt) {
    vantorel::test::TempDir folder;
    for (int attempt = 0; attempt < 20; ++attempt) {
        ChildProcess child({.arguments = {"/bin/sleep", "30"}, .logPath = folder.file("child.log"), .ownGroup = true});
        ASSERT_EQ(getpgid(child.pid()), child.pid());
        child.stop();
        EXPECT_TRUE(child.hasExited());
    }
}

} // namespace
