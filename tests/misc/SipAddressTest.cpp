#include "LogLines.h"

#include "misc/SipAddress.h"
#include "misc/linphoneMutex.h"
#include "misc/sipUserIdConversion.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vantorel {
namespace {

struct TextCase {
    std::string input;
    std::string expected;
};

using SipAddressTest = test::LoggedTest;

const std::string kFullAddress = "\"Alice Smith\" <sip:alice@vrmq.example.com;transport=tls>;tag=abc";

TEST_F(SipAddressTest, UserIdToSipId) {
    const std::vector<TextCase> cases{
        {"alice@example.com", "sip:alice@vrmq.example.com"},
        {"first.last@sub.example.org", "sip:first.last@vrmq.sub.example.org"},
        // Parameters and headers are cleaned away.
        {"alice@example.com;transport=tls", "sip:alice@vrmq.example.com"},
        {"alice@example.com?subject=x", "sip:alice@vrmq.example.com"},
        // A SIP id that would not read back as the same user id is no SIP id of it:
        // ports and passwords would be dropped, escapes decoded, an IPv6 host cannot
        // take the prefix, and the text after a NUL would be ignored.
        {"alice@example.com:5061", ""},
        {"alice:secret@example.com", ""},
        {"a%40b@example.com", ""},
        {"al%69ce@example.com", ""},
        {"alice@[::1]", ""},
        {std::string("alice@example.com\0evil", 22), ""},
        {std::string("alice\0@example.com", 18), ""},
        // No user part: the library reads the text as a domain only.
        {"alice", ""},
        {"", ""},
        {"@example.com", ""},
        // Not parsable as an address.
        {"bad user@example.com", ""},
        {"alice@example.com@other", ""},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(userIdToSipId(input), expected) << "user id '" << input << "'";
    }
}

TEST_F(SipAddressTest, SipIdToUserId) {
    const std::vector<TextCase> cases{
        {"sip:alice@vrmq.example.com", "alice@example.com"},
        {"sips:alice@vrmq.example.com", "alice@example.com"},
        {kFullAddress, "alice@example.com"},
        {"<sip:alice@vrmq.example.com>", "alice@example.com"},
        // A domain without the prefix stays whole.
        {"sip:alice@example.com", "alice@example.com"},
        // The prefix is only removed at the start.
        {"sip:alice@example.vrmq.com", "alice@example.vrmq.com"},
        {"sip:vrmq.example.com", ""},
        {"tel:+4912345", ""},
        {"alice@vrmq.example.com", ""},
        {"garbage <<>>", ""},
        {"sip:", ""},
        {"", ""},
        // Escapes name the same user as their decoded form...
        {"sip:al%69ce@vrmq.example.com", "alice@example.com"},
        // ...but a user id that does not read back as that user is none.
        {"sip:a%40b@vrmq.example.com", ""},
        {"sip:a%3Ab@vrmq.example.com", ""},
        {"sip:alice@vrmq.", ""},
        {"sip:alice@[::1]", ""},
        {std::string("sip:alice@vrmq.example.com\0.evil", 32), ""},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(sipIdToUserId(input), expected) << "SIP id '" << input << "'";
    }
}

TEST_F(SipAddressTest, SipIdToUserIdWarnsOncePerCallAboutADomainWithoutPrefix) {
    const std::string warning = "| Domain did not start with 'vrmq'! Using full domain for userid.";
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"sip:alice@example.com", {warning}},
        {"sip:alice@vrmq.example.com", {}},
        {"sip:example.com", {}},
        {"garbage <<>>", {}},
    };
    for (const auto& [sipId, lines] : cases) {
        log.clear();
        sipIdToUserId(sipId);
        EXPECT_EQ(log.all(), lines) << "SIP id '" << sipId << "'";
    }
    log.clear();
    sipIdToUserId("sip:alice@example.com");
    ASSERT_EQ(log.captured().size(), 1u);
    EXPECT_EQ(log.captured()[0].level, 1) << "a warning";
}

TEST_F(SipAddressTest, UserIdSurvivesTheRoundTrip) {
    for (const std::string userId : {"alice@example.com", "bob.builder@sub.example.org", "x@vrmq.example.com"}) {
        EXPECT_EQ(sipIdToUserId(userIdToSipId(userId)), userId);
    }
}

TEST_F(SipAddressTest, GetSipUriKeepsOnlyTheUri) {
    const std::vector<TextCase> cases{
        {kFullAddress, "sip:alice@vrmq.example.com"},
        {"<sip:alice@example.com?Subject=hi>", "sip:alice@example.com"},
        {"sips:bob@example.org", "sips:bob@example.org"},
        {"sip:example.org", "sip:example.org"},
        {"tel:+4912345", ""},
        {"alice@example.com", ""},
        {"garbage <<>>", ""},
        // The library accepts the empty text as an empty address; that is no SIP address.
        {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(util::getSipUri(input), expected) << "address '" << input << "'";
    }
}

TEST_F(SipAddressTest, AddressParts) {
    struct PartsCase {
        std::string input;
        std::string username;
        std::string displayName;
        std::string domain;
    };
    const std::vector<PartsCase> cases{
        {kFullAddress, "alice", "Alice Smith", "vrmq.example.com"},
        {"sip:bob@example.org", "bob", "", "example.org"},
        {"sip:example.org", "", "", "example.org"},
        {"\"Carol\" <tel:+4912345>", "", "Carol", ""},
        {"garbage <<>>", "", "", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("address '" + c.input + "'");
        EXPECT_EQ(util::getSipUsername(c.input), c.username);
        EXPECT_EQ(util::getSipDisplayName(c.input), c.displayName);
        EXPECT_EQ(util::getSipDomain(c.input), c.domain);
    }
}

TEST_F(SipAddressTest, ConversionWorksWhileTheCallingThreadHoldsTheSipLibraryLock) {
    // As a handler running inside the transport's iteration does.
    std::lock_guard<std::recursive_mutex> lock(linphoneMutex);
    EXPECT_EQ(userIdToSipId("alice@example.com"), "sip:alice@vrmq.example.com");
    EXPECT_EQ(sipIdToUserId("sip:alice@vrmq.example.com"), "alice@example.com");
}

TEST_F(SipAddressTest, ThreadsConvertConcurrently) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            const std::string userId = "user" + std::to_string(t) + "@example.com";
            for (int i = 0; i < kRounds; ++i) {
                if (sipIdToUserId(userIdToSipId(userId)) != userId ||
                    util::getSipUsername(kFullAddress) != "alice") {
                    ++failures[t];
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    }
}

} // namespace
} // namespace vantorel
