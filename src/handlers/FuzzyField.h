#pragma once

#include "handlers/FuzzyAdapter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vantorel {

// One indexed text of a fuzzy search: its code points and, for each code point, the
// positions where it occurs, once as written and once lower-cased, so that a search step
// jumps straight to the candidates instead of scanning the text.
//
// A phone book holds seven short texts for each of up to 100,000 users, and a keystroke
// searches them all: the text and both indexes share one block of memory, and a set of
// the code points folded into 64 bits lets a search skip a field that cannot match.
template <typename Text, typename Adapter = FuzzyAdapter<Text>>
class FuzzyField {
public:
    using CodePoint = typename Adapter::CodePoint;
    using Position = std::uint32_t;

    struct Occurrence {
        CodePoint codePoint;
        Position position;
        auto operator<=>(const Occurrence&) const = default;
    };

    // Only the text's first code points are indexed: no name, title or company is longer,
    // and a search's work grows with the length of a field.
    static constexpr std::size_t kLongestIndexedText = 256;

    explicit FuzzyField(const Text& text) {
        std::vector<CodePoint> codePoints = Adapter::toCodePoints(text);
        codePoints.resize(std::min(codePoints.size(), kLongestIndexedText));
        size_ = codePoints.size();
        block_.reserve(3 * size_);
        lowerPresence_ = appendIndex(codePoints, &Adapter::toLower);
        for (std::size_t i = 0; i < size_; ++i) {
            block_.push_back({codePoints[i], static_cast<Position>(i)});
        }
        exactPresence_ = appendIndex(codePoints, [](CodePoint codePoint) { return codePoint; });
    }

    static std::uint64_t presenceBit(CodePoint codePoint) { return std::uint64_t{1} << (codePoint % 64); }
    static bool isSpace(CodePoint codePoint) { return Adapter::isSpace(codePoint); }

    // The number of code points of the text.
    std::size_t size() const { return size_; }
    // The code point at a position, case unchanged.
    CodePoint codePointAt(std::size_t position) const { return block_[size_ + position].codePoint; }

    // Every occurrence of the code point, by ascending position: in the text as written
    // when caseSensitive, else in the lower-cased text.
    std::span<const Occurrence> positionsOf(CodePoint codePoint, bool caseSensitive) const {
        const auto index = std::span(block_).subspan(caseSensitive ? 2 * size_ : 0, size_);
        const auto [first, last] = std::equal_range(
            index.begin(), index.end(), Occurrence{codePoint, 0},
            [](const Occurrence& a, const Occurrence& b) { return a.codePoint < b.codePoint; });
        return {first, last};
    }

    // The presence bits of the code points of the text as written, or lower-cased.
    std::uint64_t presence(bool caseSensitive) const {
        return caseSensitive ? exactPresence_ : lowerPresence_;
    }

private:
    // Appends the text's occurrences keyed by keyOf, sorted by key and then by position, so
    // that the positions of one key form one ascending run; returns their presence bits.
    template <typename KeyOf>
    std::uint64_t appendIndex(const std::vector<CodePoint>& codePoints, KeyOf keyOf) {
        const auto start = block_.size();
        std::uint64_t presence = 0;
        for (std::size_t i = 0; i < size_; ++i) {
            const CodePoint key = keyOf(codePoints[i]);
            block_.push_back({key, static_cast<Position>(i)});
            presence |= presenceBit(key);
        }
        std::sort(block_.begin() + static_cast<std::ptrdiff_t>(start), block_.end());
        return presence;
    }

    // The index of the lower-cased text, the text in order and the index of the text as
    // written: a search that ignores case reads the first two, which lie side by side.
    std::vector<Occurrence> block_;
    std::size_t size_ = 0;
    std::uint64_t exactPresence_ = 0;
    std::uint64_t lowerPresence_ = 0;
};

} // namespace vantorel
