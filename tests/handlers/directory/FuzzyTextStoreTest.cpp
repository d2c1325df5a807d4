// The shared store of indexed texts: each distinct text is kept once under one number, and a
// number finds its field again however many texts came after it.

#include "handlers/directory/FuzzyTextStore.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vantorel::test {
namespace {

using TextStore = FuzzyTextStore<std::string>;

// Each code point is narrowed to a char, so the text comes back right only for code points below
// 128; callers pass ASCII fields.
std::string asciiText(const TextStore::Field& field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        text += static_cast<char>(field.codePointAt(i));
    }
    return text;
}

TEST(FuzzyTextStoreTest, EveryNumberFindsItsTextAcrossManyTexts) {
    // Enough distinct texts to fill several of the store's growing chunks.
    constexpr std::uint32_t kTexts = 5000;
    TextStore store;
    // These pointers are kept while thousands of further texts are interned, so the comparison
    // below holds only if a field never moves when the store grows.
    std::vector<const TextStore::Field*> interned;
    for (std::uint32_t i = 0; i < kTexts; ++i) {
        interned.push_back(&store.intern("text " + std::to_string(i)));
        // Numbers count up from 0 without gaps. An assertion, because the second loop uses the
        // number as an index into the kept pointers.
        ASSERT_EQ(interned.back()->number(), i);
    }
    for (std::uint32_t number = 0; number < kTexts; ++number) {
        const TextStore::Field& field = store.field(number);
        EXPECT_EQ(&field, interned[number]) << number;
        EXPECT_EQ(asciiText(field), "text " + std::to_string(number));
    }
}

TEST(FuzzyTextStoreTest, ARepeatedTextKeepsItsFieldAndNumber) {
    TextStore store;
    const TextStore::Field& sales = store.intern("Sales");
    const TextStore::Field& legal = store.intern("Legal");
    EXPECT_EQ(&store.intern("Sales"), &sales);
    EXPECT_EQ(store.intern("Legal").number(), legal.number());
    EXPECT_NE(sales.number(), legal.number());
    // Case makes another text.
    EXPECT_NE(&store.intern("sales"), &sales);
    EXPECT_EQ(asciiText(store.field(sales.number())), "Sales");
}

TEST(FuzzyTextStoreTest, TextsAreToldApartByTheCodePointsTheirFieldsKeep) {
    TextStore store;
    // Exactly as long as a field can be: a suffix such as "one" or "two" falls behind the limit,
    // and one letter less makes a different text.
    const std::string longest(TextStore::Field::kLongestIndexedText, 'x');
    struct Case {
        const char* what;
        std::string text;
        std::string other;
        bool shared;
    };
    const std::vector<Case> cases{
        {"two malformed bytes, both U+FFFD", "a\xFF", "a\xFE", true},
        {"a tail beyond the indexed length", longest + "one", longest + "two", true},
        {"one code point more", longest.substr(1), longest, false},
        {"a letter decoded and one malformed byte", "a\xC3\xA4", "a\xFF", false},
        {"an empty text and a blank", "", " ", false},
    };
    // One store serves all rows, so a row also meets the texts of earlier ones: "a\xFF" in the
    // fourth row already has its field from the first.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const TextStore::Field& field = store.intern(test.text);
        EXPECT_EQ(&store.intern(test.other) == &field, test.shared);
        // Asked again after the other text came in, which must not have displaced the first one.
        EXPECT_EQ(&store.intern(test.text), &field);
    }
}

} // namespace
} // namespace vantorel::test
