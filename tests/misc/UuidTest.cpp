/*
 * Checks 128-bit identifiers, held as two 64-bit words, in their random generation and their
 * lower-case text form. The generation tests widen step by step: one thread, then eight, then a
 * forked process, because a source of random bytes that is read ahead could repeat itself in each
 * of these settings. The text test needs no randomness and builds its values from fixed words.
 */
#include "misc/Uuid.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vantorel {
namespace {

using ::testing::MatchesRegex;

TEST(UuidTest, GeneratedValuesAreVersion4TextsThatDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        std::string text = Uuid::generate().toString();
        // The third group must begin with the version digit 4 and the fourth with 8, 9, a or b,
        // the digits whose top two bits are 10.
        ASSERT_THAT(text, MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
        EXPECT_TRUE(seen.insert(text).second) << text;
    }
}

TEST(UuidTest, TextPlacesTheWordsAroundTheDashes) {
    struct Case {
        std::uint64_t high;
        std::uint64_t low;
        const char* text;
    };
    // The high word fills the first three groups (8, 4 and 4 digits), the low word the last two (4
    // and 12).
    const Case cases[] = {
        {0, 0, "00000000-0000-0000-0000-000000000000"},
        {0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL, "01234567-89ab-cdef-fedc-ba9876543210"},
        {~0ULL, ~0ULL, "ffffffff-ffff-ffff-ffff-ffffffffffff"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Uuid(c.high, c.low).toString(), c.text);
    }
}

TEST(UuidTest, ThreadsMakeTheirOwnValues) {
    // Sized before the threads start, so each thread writes an element of its own without a lock
    // and nothing is reallocated.
    std::vector<std::string> texts(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        threads.emplace_back([&texts, i] { texts[i] = Uuid::generate().toString(); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()).size(), texts.size());
}

// Random bytes read ahead for later identifiers must not be handed out again by a forked
// child: parent and child would then make the same identifiers.
TEST(UuidTest, ForkedChildMakesOtherValuesThanItsParent) {
    Uuid::generate(); // the parent now holds bytes read ahead
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        const std::string text = Uuid::generate().toString();
        const bool written = write(pipeEnds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        // _exit skips the exit handlers and the buffered output that the child copied from the
        // test process.
        _exit(written ? 0 : 1);
    }
    // With the parent's writing end closed, a child that dies early makes read return 0, which
    // fails the assertion instead of hanging.
    close(pipeEnds[1]);
    std::string childText(36, '\0');
    std::size_t got = 0;
    while (got < childText.size()) {
        const ssize_t n = read(pipeEnds[0], childText.data() + got, childText.size() - got);
        ASSERT_GT(n, 0);
        got += static_cast<std::size_t>(n);
    }
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(childText, Uuid::generate().toString());
}

} // namespace
} // namespace vantorel
