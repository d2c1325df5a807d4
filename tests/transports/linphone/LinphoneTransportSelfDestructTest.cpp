// A transport told that the account is to be wiped deletes the SIP stack's databases (the
// message history and the chat keys) when it shuts down; otherwise they stay for the next run.

#include "LogLines.h"
#include "SipCore.h"
#include "SipRegistrar.h"
#include "misc/FileUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace vantorel {
namespace {

using test::SipCore;

class LinphoneTransportSelfDestructTest : public test::LoggedTest {
protected:
    sipregistrar::SipRegistrar registrar{{{"alice", test::kAlicePassword}}};
};

TEST_F(LinphoneTransportSelfDestructTest, TheShutdownDeletesTheStacksDatabasesOnlyWhenTheAccountIsWiped) {
    for (const bool wiped : {false, true}) {
        SCOPED_TRACE(wiped ? "wiped" : "kept");
        SipCore::Options options;
        options.limeServerUrl = test::kLimeServerUrl;
        SipCore alice(registrar, "alice", options);
        ASSERT_TRUE(alice.setUp());
        alice.connect();
        ASSERT_TRUE(alice.iterateUntil([&] { return alice.isOnline(); }));
        const std::string history = alice.transport->getLinphoneDbPath();
        const std::string keys = alice.transport->getLimeDbPath();
        ASSERT_TRUE(FileUtils::fileExists(history));
        // The key database comes with the account's first turns.
        ASSERT_TRUE(alice.iterateUntil([&] { return FileUtils::fileExists(keys); }));
        // liblime leaks the core when a request of it is still open as the core goes.
        alice.iterateFor(std::chrono::seconds(2));

        alice.transport->setSelfDestruct(wiped);
        alice.transport->shutdown();
        EXPECT_EQ(FileUtils::fileExists(history), !wiped);
        EXPECT_EQ(FileUtils::fileExists(keys), !wiped);
        EXPECT_FALSE(log.has("Self destruct could not delete " + history));
    }
}

} // namespace
} // namespace vantorel
