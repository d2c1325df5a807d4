// Packed texts: each text comes back as it went in, whatever its neighbours, bytes or length,
// and two packs are equal only when every text is.

#include "communication-sdk/PackedTexts.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vantorel::test {
namespace {

using ThreeTexts = PackedTexts<3>;

// Copies each slot into an owning string, so a whole pack can be compared with a vector and
// printed when the check fails.
std::vector<std::string> unpacked(const ThreeTexts& packed) {
    return {std::string(packed[0]), std::string(packed[1]), std::string(packed[2])};
}

TEST(PackedTextsTest, EveryTextComesBackAsItWentIn) {
    // The length 3 is given because the literal alone would end at its zero byte and leave just
    // "a".
    const std::string zeroByte("a\0b", 3);
    // 70000 is above 65535, so a length or offset held in 16 bits would wrap and the text behind
    // it would come back wrong.
    const std::string longerThanSixteenBits(70000, 'x');
    const std::vector<std::vector<std::string>> cases = {
        {"", "", ""},
        {"first", "", ""},
        {"", "", "last"},
        {"", "middle", ""},
        {"sip:user@example.org", "J\xC3\xBCrgen", "M\xC3\xBCller"},
        {zeroByte, "", zeroByte},
        {longerThanSixteenBits, "after", longerThanSixteenBits + "y"},
    };
    for (const auto& texts : cases) {
        const ThreeTexts packed({texts[0], texts[1], texts[2]});
        // The prefix of 20 characters keeps the very long texts out of the failure message.
        EXPECT_EQ(unpacked(packed), texts) << texts[0].substr(0, 20) << "|" << texts[1] << "|"
                                           << texts[2].substr(0, 20);
    }
    // A default-built pack must read as three empty texts, not as unset slots.
    EXPECT_EQ(unpacked(ThreeTexts()), (std::vector<std::string>{"", "", ""}));
}

TEST(PackedTextsTest, PacksAreEqualOnlyWhenEveryTextIs) {
    struct Case {
        std::vector<std::string> left;
        std::vector<std::string> right;
        bool equal;
    };
    const std::vector<Case> cases = {
        {{"a", "b", "c"}, {"a", "b", "c"}, true},
        {{"", "", ""}, {"", "", ""}, true},
        // The same bytes, split differently.
        {{"ab", "c", ""}, {"a", "bc", ""}, false},
        {{"", "abc", ""}, {"abc", "", ""}, false},
        {{"a", "b", "c"}, {"a", "b", "C"}, false},
        {{"a", "", ""}, {"", "", ""}, false},
    };
    for (const Case& test : cases) {
        const ThreeTexts left({test.left[0], test.left[1], test.left[2]});
        const ThreeTexts right({test.right[0], test.right[1], test.right[2]});
        EXPECT_EQ(left == right, test.equal) << test.left[0] << "|" << test.left[1] << "|" << test.left[2];
        // Asked in both directions, so a comparison that looks at one side's lengths alone would
        // be noticed.
        EXPECT_EQ(right == left, test.equal);
    }
    EXPECT_TRUE(ThreeTexts() == ThreeTexts({"", "", ""}));
}

} // namespace
} // namespace vantorel::test
