#pragma once

#include "handlers/directory/FuzzyAdapter.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace vantorel {

// One indexed text of a fuzzy search: its code points as written, and the code points that
// occur in it, as written and lower-cased, each set folded into 64 bits so that a search
// skips a field that cannot match.
//
// A phone book holds seven short texts for each of up to 100,000 users, most of them shared
// by many users (first names, departments, companies, titles). A field is therefore a view:
// the code points live in a FuzzyTextStore, which keeps each distinct text once, and the
// field's number there lets a search work out each distinct text only once.
template <typename Text, typename Adapter = FuzzyAdapter<Text>>
class FuzzyField {
public:
    using CodePoint = typename Adapter::CodePoint;

    // Only the text's first code points are indexed: no name, title or company is longer,
    // and a search's work grows with the length of a field.
    static constexpr std::size_t kLongestIndexedText = 256;

    // The code points must stay where they are as long as the field is used.
    FuzzyField(std::span<const CodePoint> codePoints, std::uint32_t number)
        : codePoints_(codePoints.data()), size_(static_cast<std::uint32_t>(codePoints.size())),
          number_(number) {
        for (const CodePoint codePoint : codePoints) {
            exactPresence_ |= presenceBit(codePoint);
            lowerPresence_ |= presenceBit(Adapter::toLower(codePoint));
        }
    }

    static std::uint64_t presenceBit(CodePoint codePoint) { return std::uint64_t{1} << (codePoint % 64); }
    static bool isSpace(CodePoint codePoint) { return Adapter::isSpace(codePoint); }

    // The number of code points of the text.
    std::size_t size() const { return size_; }
    std::span<const CodePoint> codePoints() const { return {codePoints_, size_}; }
    // The code point at a position, case unchanged.
    CodePoint codePointAt(std::size_t position) const { return codePoints_[position]; }
    // The code point at a position as a search compares it: as written when caseSensitive,
    // else lower-cased.
    CodePoint searchedAt(std::size_t position, bool caseSensitive) const {
        return caseSensitive ? codePoints_[position] : Adapter::toLower(codePoints_[position]);
    }

    // The presence bits of the code points of the text as written, or lower-cased.
    std::uint64_t presence(bool caseSensitive) const {
        return caseSensitive ? exactPresence_ : lowerPresence_;
    }

    // The text's number in its store: distinct texts of one store have distinct numbers,
    // counted from 0.
    std::uint32_t number() const { return number_; }

private:
    const CodePoint* codePoints_;
    std::uint32_t size_;
    std::uint32_t number_;
    std::uint64_t exactPresence_ = 0;
    std::uint64_t lowerPresence_ = 0;
};

} // namespace vantorel
