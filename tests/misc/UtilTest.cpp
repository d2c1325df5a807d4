/*
 * Checks small helpers: formatted allocation, hex conversion and dumps, avatar colours, and the
 * names of capabilities and call states. The helpers are mostly tested one by one with fixed
 * inputs and outputs; toHex and getOctets are also run against each other. Tests that look at log
 * lines use the logged fixture, and the hex dump is read from captured standard output. Several
 * tables pin numbers as well as names, so reordering an enumeration or the colour table makes them
 * fail.
 */
#include "misc/util.h"

#include "LogLines.h"
#include "SecureText.h"
#include "communication-sdk/CallState.h"
#include "communication-sdk/Capability.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace vantorel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(UtilTest, SafeString) {
    EXPECT_EQ(util::safeString(nullptr), "");
    EXPECT_EQ(util::safeString("abc"), "abc");
}

TEST(UtilTest, AsprintfAllocatesExactlyTheFormattedText) {
    char* buffer = nullptr;
    // The result is the length without the terminating NUL.
    EXPECT_EQ(util::asprintf(&buffer, "DELETE FROM t WHERE id = '%s' OR parent = '%s';", "x1", "x1"), 47);
    ASSERT_NE(buffer, nullptr);
    EXPECT_STREQ(buffer, "DELETE FROM t WHERE id = 'x1' OR parent = 'x1';");
    // The buffer belongs to the caller and is released with free, not delete.
    std::free(buffer);

    // Long enough to show that the text is not cut to some small fixed buffer.
    std::string large(10000, 'q');
    EXPECT_EQ(util::asprintf(&buffer, "%s", large.c_str()), 10000);
    EXPECT_EQ(std::string(buffer), large);
    std::free(buffer);

    // Starts from a non-null pointer, so that the null below must come from the call. An empty
    // result counts as a failure: it returns -1 and leaves nothing to free.
    buffer = reinterpret_cast<char*>(&buffer); // must be reset
    EXPECT_EQ(util::asprintf(&buffer, "%s", ""), -1);
    EXPECT_EQ(buffer, nullptr);
}

TEST(UtilTest, ToHexInBothCases) {
    // 0x00 and 0x0A show that leading zeros are kept, so each byte gives two digits.
    const unsigned char bytes[] = {0x00, 0x0A, 0xFF, 0x5c};
    EXPECT_EQ(test::plain(util::toHex(bytes, sizeof bytes, true)), "000AFF5C");
    EXPECT_EQ(test::plain(util::toHex(bytes, sizeof bytes, false)), "000aff5c");
    EXPECT_EQ(util::toHex(bytes, 0, true).size(), 0u);
    // A null pointer gives an empty text even though the length is 4.
    EXPECT_EQ(util::toHex(nullptr, 4, true).size(), 0u);
    // The overload for SecureBytes writes upper case when no case is given.
    EXPECT_EQ(test::plain(util::toHex(SecureBytes{0xab, 0x01})), "AB01");
    EXPECT_EQ(test::plain(util::toHex(SecureBytes{})), "");
}

using UtilLogTest = test::LoggedTest;

TEST_F(UtilLogTest, GetOctetsDecodesPairsAndRejectsOthers) {
    EXPECT_EQ(util::getOctets(SecureString("0aFf")), (SecureBytes{0x0A, 0xFF}));
    EXPECT_THAT(log.captured(), IsEmpty());
    // An empty text or an odd number of digits gives no bytes and, unlike a wrong character, no
    // log line.
    for (const char* odd : {"", "abc", "0"}) {
        EXPECT_TRUE(util::getOctets(SecureString(odd)).empty()) << odd;
    }
    EXPECT_THAT(log.captured(), IsEmpty());
    for (const char* bad : {"0g", "zz00", "00 1"}) {
        // The check below wants exactly one line, so the one from the previous text has to go.
        log.clear();
        EXPECT_TRUE(util::getOctets(SecureString(bad)).empty()) << bad;
        EXPECT_THAT(log.all(), ElementsAre("| getOctets: Invalid input string because non-hex value detected!"));
        EXPECT_EQ(log.captured().at(0).level, 0);
    }
}

TEST(UtilTest, HexAndOctetsRoundTrip) {
    // Covers all 256 byte values, in upper case and then in lower case.
    SecureBytes all;
    for (int i = 0; i < 256; ++i) {
        all.push_back(static_cast<unsigned char>(i));
    }
    EXPECT_EQ(util::getOctets(util::toHex(all)), all);
    EXPECT_EQ(util::getOctets(util::toHex(all.data(), all.size(), false)), all);
}

TEST(UtilTest, HexDumpLayout) {
    struct Case {
        std::string bytes;
        std::string dump;
    };
    // A row holds 16 bytes, each as two digits and a blank, with one more blank after the eighth
    // byte and one before the bar. Short rows are padded so that the bar stays in column 50,
    // counted from 0: for "ABC" that is 10 characters plus 13 * 3 + 1 blanks. Line breaks and
    // other control characters appear as dots.
    const Case cases[] = {
        {"ABC", "41 42 43  " + std::string(13 * 3 + 1, ' ') + "|  ABC \n"},
        {"0123456\n", "30 31 32 33 34 35 36 0A  " + std::string(8 * 3 + 1, ' ') + "|  0123456. \n"},
        {"0123456789abcdef", "30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66  |  0123456789abcdef \n"},
        {"0123456789abcdef\x01", "30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66  |  0123456789abcdef \n"
                                 "01  " + std::string(15 * 3 + 1, ' ') + "|  . \n"},
        {"012345678", "30 31 32 33 34 35 36 37  38  " + std::string(7 * 3, ' ') + "|  012345678 \n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // hexDump prints to standard output, so its text has to be captured there.
        testing::internal::CaptureStdout();
        std::size_t length = util::hexDump(c.bytes.data(), c.bytes.size());
        std::string output = testing::internal::GetCapturedStdout();
        // The result counts the bytes dumped, not the characters printed.
        EXPECT_EQ(length, c.bytes.size());
        EXPECT_EQ(output, c.dump) << c.bytes;
    }
}

TEST(UtilTest, AvatarColourFollowsTheIdHash) {
    // With no bytes to mix in, the hash stays at its starting value, which is 17 modulo 30; row 17
    // of the table below is {115, 108, 53}.
    auto empty = util::getColorForId("");
    EXPECT_EQ(empty->r, 115);
    EXPECT_EQ(empty->g, 108);
    EXPECT_EQ(empty->b, 53);

    auto first = util::getColorForId("sip:anna@example.org");
    auto second = util::getColorForId("sip:anna@example.org");
    // Compares the pointers, not the colours.
    EXPECT_NE(first, second); // a new object each time
    EXPECT_EQ(first->r, second->r);
    EXPECT_EQ(first->g, second->g);
    EXPECT_EQ(first->b, second->b);

    // FNV-1a of "a" is 0xaf63dc4c8601ec8c, which is 16 modulo 30.
    auto a = util::getColorForId("a");
    EXPECT_EQ(a->r, 10);
    EXPECT_EQ(a->g, 119);
    EXPECT_EQ(a->b, 27);
    // Bytes after a NUL do not count.
    auto cut = util::getColorForId(std::string("a\0zzz", 5));
    EXPECT_EQ(cut->r, 10);
    EXPECT_EQ(cut->b, 27);
}

// The FNV-1a hash of the id picks the row (hash modulo 30); the test finds an id for every row.
TEST(UtilTest, AvatarColourTableHasAllThirtyRows) {
    // The order of the rows matters: moving one would give existing ids another colour.
    const Color table[30] = {
        {98, 183, 244},  {23, 125, 166}, {48, 74, 64},  {79, 124, 112}, {146, 108, 99},  {253, 156, 99},
        {100, 98, 114},  {7, 202, 15},   {94, 50, 60},  {122, 149, 66}, {154, 151, 160}, {163, 161, 143},
        {21, 179, 166},  {88, 204, 148}, {224, 66, 61}, {12, 153, 88},  {10, 119, 27},   {115, 108, 53},
        {138, 15, 5},    {164, 58, 66},  {192, 99, 46}, {139, 94, 39},  {94, 55, 6},     {229, 18, 215},
        {235, 117, 198}, {229, 85, 130}, {214, 142, 8}, {171, 147, 1},  {107, 84, 173},  {84, 61, 106},
    };
    // Computes the row separately from getColorForId, so that an id can be found for each row
    // without relying on the code under test.
    const auto row = [](const std::string& id) {
        std::uint64_t hash = 0xcbf29ce484222325ULL;
        for (char character : id) {
            // Where char is signed, a byte above 0x7F would be extended to a negative number and
            // change the upper bits of the hash, hence the cast.
            hash = (hash ^ static_cast<unsigned char>(character)) * 0x100000001b3ULL;
        }
        return static_cast<std::size_t>(hash % 30);
    };
    std::string idForRow[30];
    // Tries numbered ids until each row has one. An empty entry marks a row without an id, and
    // found rises only when such an entry is filled.
    for (int n = 0, found = 0; found < 30; ++n) {
        const std::string id = "sip:user" + std::to_string(n) + "@example.org";
        if (idForRow[row(id)].empty()) {
            idForRow[row(id)] = id;
            ++found;
        }
    }
    for (std::size_t index = 0; index < 30; ++index) {
        SCOPED_TRACE("row " + std::to_string(index) + ", id " + idForRow[index]);
        const auto colour = util::getColorForId(idForRow[index]);
        EXPECT_EQ(colour->r, table[index].r);
        EXPECT_EQ(colour->g, table[index].g);
        EXPECT_EQ(colour->b, table[index].b);
    }
}

TEST(CapabilityTest, NamesWithAndWithoutTheServerOnlyFlag) {
    struct Case {
        int number;
        const char* name;
        const char* serverName;
    };
    // Some capabilities have a name but none for the server, which the flag turns into an empty
    // text. 3 and -1 stand for numbers without a capability and give an empty text either way.
    const Case cases[] = {
        {0, "VOIP", "VOIP"},
        {1, "MESSAGE", "MESSAGE"},
        {2, "VIDEO", "VIDEO"},
        {100, "NOT_DECRYPTABLE", ""},
        {101, "DELETEMESSAGES", "DELETEMESSAGES"},
        {102, "MARKDOWN", ""},
        {103, "EDITMESSAGES", "EDITMESSAGES"},
        {104, "MIGRATION", ""},
        {105, "ROOMADMIN", "ROOMADMIN"},
        {3, "", ""},
        {-1, "", ""},
    };
    for (const Case& c : cases) {
        auto capability = static_cast<Capability>(c.number);
        EXPECT_EQ(capabilityToString(capability, false), c.name) << c.number;
        EXPECT_EQ(capabilityToString(capability, true), c.serverName) << c.number;
        // Only names that the server knows can be read back; the next test shows that the others
        // throw.
        if (*c.serverName != '\0') {
            EXPECT_EQ(capabilityFromString(c.serverName), capability);
        }
    }
}

TEST(CapabilityTest, ReadingAnotherNameThrows) {
    // Names without a server form are refused, and the match is exact: lower case or a trailing
    // blank is enough to fail.
    for (const char* name : {"MARKDOWN", "NOT_DECRYPTABLE", "MIGRATION", "voip", "", "VOIP "}) {
        try {
            capabilityFromString(name);
            // Records the failure and goes on with the remaining names.
            ADD_FAILURE() << "no exception for " << name;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), std::string("Unknown capability: ") + name);
        }
    }
    EXPECT_EQ(capabilityFromString("ROOMADMIN"), Capability::ROOMADMIN);
    // Pins the number as well as the name.
    EXPECT_EQ(capabilityFromString("ROOMADMIN"), 105);
}

TEST(CallStateTest, NamesWithoutPrefix) {
    // The position in this list is the number of the state.
    const char* names[] = {"None",    "PreDialling", "Dialling",       "Incoming", "Connected",
                           "Running", "PausedByMe",  "PausedByRemote", "Ended",    "Failed"};
    for (int state = 0; state < 10; ++state) {
        EXPECT_EQ(callStateToString(state), names[state]);
    }
    EXPECT_EQ(callStateToString(CallStateCallConnected), "Connected");
    // Numbers just past the last state, and negative ones, give a fixed text instead of reading
    // beyond the names.
    EXPECT_EQ(callStateToString(11), "Unknown CallState");
    EXPECT_EQ(callStateToString(10), "Unknown CallState");
    EXPECT_EQ(callStateToString(-1), "Unknown CallState");
}

} // namespace
} // namespace vantorel
