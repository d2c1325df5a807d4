/*
 * Checks the text and byte containers for secrets: a text keeps one terminator behind its
 * characters through construction, appending, resizing and moving, and the allocator zeroes memory
 * before giving it back. Most text tests compare through characters, which verifies the terminator
 * as well. The wipe test depends on an order: the free hook is installed, the size and then the
 * address of a block are stored in watchedBlock, the block is freed, and the hook's verdict is
 * read from there.
 */
#include "communication-sdk/SecureString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// The sanitizers' allocator calls a free hook with each block just before it takes the
// block back, while its bytes can still be read. Absent in a build without sanitizer.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                                        void (*freeHook)(const volatile void*))
    __attribute__((weak));

namespace vantorel {
namespace {

// The characters as a plain string (NULs inside included), and the check that exactly
// one terminator follows them.
std::string characters(const SecureString& text) {
    EXPECT_EQ(text.c_str()[text.size()], '\0');
    EXPECT_EQ(text.end(), text.begin() + text.size());
    // Built from the iterators, since a string made from c_str() would end at the first NUL inside
    // the text.
    return std::string(text.begin(), text.end());
}

TEST(SecureStringTest, ConstructorsApplyTheTerminatorRule) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        SecureString text;
        std::string expected;
    };
    const unsigned char raw[] = {'k', 'e', 'y', 0};
    // One NUL at the end of the input counts as the terminator, a further one as a character:
    // "abc\0" with length 4 gives 3 characters, "abc\0\0" with length 5 gives 4. Filling by count
    // strips nothing, so two NULs stay two.
    const Case cases[] = {
        {"default", SecureString(), ""},
        {"C string", SecureString("abc"), "abc"},
        {"empty C string", SecureString(""), ""},
        {"pointer and length", SecureString("abc", 3), "abc"},
        {"bytes ending in NUL", SecureString("abc\0", 4), "abc"},
        {"bytes ending in two NULs", SecureString("abc\0\0", 5), "abc\0"s},
        {"NUL inside", SecureString("a\0b", 3), "a\0b"s},
        {"unsigned bytes ending in NUL", SecureString(raw, sizeof raw), "key"},
        {"standard string", SecureString("pem\0"s), "pem"},
        {"count and byte", SecureString(3, 'x'), "xxx"},
        {"count of NULs keeps them all", SecureString(2, '\0'), "\0\0"s},
        {"zero count", SecureString(std::size_t{0}, 'x'), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(characters(c.text), c.expected) << c.name;
        EXPECT_EQ(c.text.size(), c.expected.size()) << c.name;
        EXPECT_EQ(c.text.empty(), c.expected.empty()) << c.name;
    }
}

TEST(SecureStringTest, DefaultTextIsAnEmptyCString) {
    SecureString text;
    EXPECT_STREQ(text.c_str(), "");
    EXPECT_EQ(text.size(), 0u);
    EXPECT_TRUE(text.toBytes().empty());
}

TEST(SecureStringTest, AppendKeepsOneTerminator) {
    using namespace std::string_literals;
    SecureString text("abc");
    text.append(SecureString("def"));
    EXPECT_EQ(characters(text), "abcdef");
    EXPECT_EQ(text.size(), 6u);

    text.append(SecureString());
    EXPECT_EQ(characters(text), "abcdef");

    // Appended characters that end in NUL supply the terminator themselves.
    SecureString withNul(1, '\0');
    // Filling by count kept the NUL as a real character, so withNul has size 1, yet text must
    // still have 6 characters afterwards.
    text.append(withNul);
    EXPECT_EQ(characters(text), "abcdef");

    SecureString self("xy");
    // Source and destination are the same buffer here, and growing it may move the characters
    // while they are still to be read.
    self.append(self);
    EXPECT_EQ(characters(self), "xyxy");
}

// Exact-byte values are built with resize and may end in NUL characters of their own.
TEST(SecureStringTest, AppendingNothingKeepsTrailingNulCharacters) {
    using namespace std::string_literals;
    SecureString text("abc");
    text.resize(5);
    // An append that treated the last NUL as a terminator to be replaced would lose one of the 5
    // characters, even with nothing to add.
    text.append(SecureString());
    EXPECT_EQ(characters(text), "abc\0\0"s);
    text.append(SecureString(""));
    EXPECT_EQ(text.size(), 5u);
}

TEST(SecureStringTest, ANullCStringIsTheEmptyText) {
    // The variable gives the null pointer the type of a C string, which selects the constructor
    // under test.
    const char* none = nullptr;
    SecureString text(none);
    EXPECT_EQ(characters(text), "");
    EXPECT_TRUE(text.empty());
}

TEST(SecureStringTest, ResizeFillsAndAlwaysTerminates) {
    using namespace std::string_literals;
    SecureString text("abc");
    text.resize(5);
    EXPECT_EQ(characters(text), "abc\0\0"s);
    EXPECT_EQ(text.size(), 5u);
    // The fill character goes only into the added places: growing from 5 to 7 keeps the two NULs
    // and adds two dashes.
    text.resize(7, '-');
    EXPECT_EQ(characters(text), "abc\0\0--"s);
    // Shrinking has to put a new terminator at offset 2, where the "c" was; characters checks
    // that.
    text.resize(2);
    EXPECT_EQ(characters(text), "ab");
    text.resize(0);
    EXPECT_TRUE(text.empty());
}

TEST(SecureStringTest, FindReturnsTheFirstOffsetOrNpos) {
    struct Case {
        const char* haystack;
        const char* needle;
        std::size_t expected;
    };
    // In "aab" the match begun at offset 0 breaks at the second character, and the search must
    // resume at 1 to find "ab". A needle longer than the text must give npos without reading past
    // the end.
    const Case cases[] = {
        {"xxab", "ab", 2},
        {"ab", "abc", SecureString::npos},
        {"abab", "ab", 0},
        {"-----BEGIN KEY-----", "-----BEGIN", 0},
        {"abc", "abc", 0},
        {"abc", "d", SecureString::npos},
        {"aab", "ab", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SecureString(c.haystack).find(SecureString(c.needle)), c.expected) << c.haystack << " / " << c.needle;
    }
    EXPECT_EQ(SecureString::npos, std::numeric_limits<std::size_t>::max());
}

TEST(SecureStringTest, ToBytesCopiesTheCharactersWithoutTerminator) {
    SecureString text("a\0b", 3);
    SecureBytes bytes = text.toBytes();
    EXPECT_EQ(bytes, (SecureBytes{'a', 0, 'b'}));
}

TEST(SecureStringTest, CopiesAreIndependentAndMovedFromTextsStayValid) {
    SecureString original("secret");
    SecureString copy(original);
    // Changing the copy would also change the original if the two shared a buffer.
    copy.append(SecureString("!"));
    EXPECT_EQ(characters(original), "secret");
    EXPECT_EQ(characters(copy), "secret!");

    SecureString moved(std::move(copy));
    EXPECT_EQ(characters(moved), "secret!");
    EXPECT_STREQ(copy.c_str(), ""); // NOLINT(bugprone-use-after-move): the source stays usable
    EXPECT_EQ(copy.size(), 0u);

    SecureString target("old");
    target = std::move(moved);
    EXPECT_EQ(characters(target), "secret!");
    EXPECT_TRUE(moved.empty()); // NOLINT(bugprone-use-after-move)
}

TEST(SecureStringTest, MovedFromTextsAreEmptyAndUsable) {
    // Reading, copying, appending, resizing and writing are each tried on a moved-from text,
    // because its buffer has gone to the target and it must still act as an empty text.
    SecureString source("secret");
    SecureString target(std::move(source));
    // NOLINTBEGIN(bugprone-use-after-move): the source stays usable
    EXPECT_EQ(characters(source), "");
    EXPECT_TRUE(source.toBytes().empty());
    EXPECT_EQ(source.find(SecureString("s")), SecureString::npos);
    SecureString copy(source);
    EXPECT_EQ(characters(copy), "");
    source.append(SecureString("new"));
    EXPECT_EQ(characters(source), "new");

    SecureString emptied("x");
    SecureString other(std::move(emptied));
    emptied.resize(2, 'y');
    EXPECT_EQ(characters(emptied), "yy");

    // Even after the move, data() must point at a writable byte. For an empty text that is the
    // terminator at offset 0, so writing a NUL there changes nothing.
    SecureString written("z");
    SecureString taken(std::move(written));
    *written.data() = '\0';
    EXPECT_EQ(characters(written), "");
    // NOLINTEND(bugprone-use-after-move)
}

// Containers move elements that cannot throw while moving; copying would leave one more
// copy of every secret behind until its wipe.
TEST(SecureStringTest, ContainersMoveSecretsInsteadOfCopyingThem) {
    EXPECT_TRUE(std::is_nothrow_move_constructible_v<SecureString>);
    EXPECT_TRUE(std::is_nothrow_move_assignable_v<SecureString>);

    std::vector<SecureString> secrets;
    // Room for one element is reserved so that the second emplace_back makes the vector grow and
    // relocate the first.
    secrets.reserve(1);
    secrets.emplace_back("first secret");
    const char* buffer = secrets[0].data();
    secrets.emplace_back("second secret");
    ASSERT_GT(secrets.capacity(), 1u);
    // The same address after the growth shows a move, since a copy would have needed a buffer of
    // its own.
    EXPECT_EQ(secrets[0].data(), buffer);
    EXPECT_EQ(characters(secrets[0]), "first secret");
}

// What the free hook saw of the one block it watches.
struct WatchedBlock {
    // Null means that no block is watched. Atomic because the hook runs on whichever thread frees
    // memory.
    std::atomic<const volatile void*> address{nullptr};
    // Has to be set before address, whose store makes it visible to the hook.
    std::size_t size = 0;
    std::atomic<bool> freed{false};
    std::atomic<bool> wiped{false};
};
// Global because the hook is a plain function pointer and gets no context argument.
WatchedBlock watchedBlock;

// The hooks are installed as a pair, but only frees matter here.
void ignoreMalloc(const volatile void* /*address*/, std::size_t /*size*/) {}

// Runs for each free in the process once installed, so it leaves early for other blocks. It must
// not allocate or free memory itself, as that could enter the hooks again.
void inspectFree(const volatile void* address) {
    if (address == nullptr || address != watchedBlock.address.load()) {
        return;
    }
    const volatile unsigned char* bytes = static_cast<const volatile unsigned char*>(address);
    bool wiped = true;
    for (std::size_t i = 0; i < watchedBlock.size; ++i) {
        wiped = wiped && bytes[i] == 0;
    }
    // Stored before freed, so whoever sees freed set also sees the final verdict.
    watchedBlock.wiped = wiped;
    watchedBlock.freed = true;
}

bool freeHookInstalled() {
    // The weak symbol is null without a sanitizer and must be tested before the call. The static
    // variable limits the installation to one attempt, however many tests ask; a result of 0 means
    // that it failed.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                                  __sanitizer_install_malloc_and_free_hooks(ignoreMalloc, inspectFree) != 0;
    return installed;
}

TEST(SanitizingAllocatorTest, DestroyingAWipingVectorWipesItsWholeCapacity) {
    if (!freeHookInstalled()) {
        GTEST_SKIP() << "needs the sanitizers' free hook";
    }
    {
        // After shrinking, the secret's tail lies beyond the size but inside the capacity.
        SecureBytes secret(64, 0xA5);
        secret.resize(3);
        // The block must still be the original one of 64 bytes. If resize had moved the 3
        // remaining bytes elsewhere, the old tail would lie in a block that is not watched.
        ASSERT_EQ(secret.capacity(), 64u);
        watchedBlock.size = secret.capacity();
        watchedBlock.address = secret.data();
    }
    // Ends the watching, since a later block may get the same address and its release would
    // overwrite the verdict.
    watchedBlock.address = nullptr;
    EXPECT_TRUE(watchedBlock.freed.load());
    EXPECT_TRUE(watchedBlock.wiped.load());
}

TEST(SanitizingAllocatorTest, RefusesImpossibleCounts) {
    SanitizingAllocator<std::uint64_t> words;
    // A quarter of the size_t range times 8 bytes is about twice what size_t can hold, so an
    // unchecked multiplication would wrap around.
    EXPECT_THROW((void)words.allocate(std::numeric_limits<std::size_t>::max() / 4), std::bad_array_new_length);
    // Equal allocators may free each other's memory, and this has to hold across element types
    // too.
    EXPECT_TRUE(words == SanitizingAllocator<char>());
}

} // namespace
} // namespace vantorel
