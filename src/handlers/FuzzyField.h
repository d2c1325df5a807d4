#pragma once

#include "handlers/FuzzyAdapter.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace vantorel {

// One indexed text of a fuzzy search: its code points and, for each code point, the
// positions where it occurs, once as written and once lower-cased, so that a search step
// jumps straight to the candidates instead of scanning the text.
//
// The index is a sorted flat table rather than a hash map of lists: a phone book holds
// seven short texts for each of up to 100,000 users, where a map costs a node and a list
// per distinct character and so several kilobytes per user.
template <typename Text, typename Adapter = FuzzyAdapter<Text>>
class FuzzyField {
public:
    using CodePoint = typename Adapter::CodePoint;
    using Position = std::uint32_t;

    explicit FuzzyField(const Text& text)
        : codePoints_(Adapter::toCodePoints(text)),
          exact_(codePoints_, [](CodePoint codePoint) { return codePoint; }),
          lower_(codePoints_, &Adapter::toLower) {}

    // The decoded text, case unchanged.
    const std::vector<CodePoint>& codePoints() const { return codePoints_; }

    // Every position of the code point, ascending: in the text as written when
    // caseSensitive, else in the lower-cased text.
    std::span<const Position> positionsOf(CodePoint codePoint, bool caseSensitive) const {
        return caseSensitive ? exact_.positionsOf(codePoint) : lower_.positionsOf(codePoint);
    }

private:
    // Keys and positions side by side, sorted by key and then by position, so the
    // positions of one key form one ascending run.
    class PositionIndex {
    public:
        template <typename KeyOf>
        PositionIndex(const std::vector<CodePoint>& codePoints, KeyOf keyOf) {
            std::vector<std::pair<CodePoint, Position>> entries;
            entries.reserve(codePoints.size());
            for (std::size_t i = 0; i < codePoints.size(); ++i) {
                entries.emplace_back(keyOf(codePoints[i]), static_cast<Position>(i));
            }
            std::sort(entries.begin(), entries.end());
            keys_.reserve(entries.size());
            positions_.reserve(entries.size());
            for (const auto& [key, position] : entries) {
                keys_.push_back(key);
                positions_.push_back(position);
            }
        }

        std::span<const Position> positionsOf(CodePoint key) const {
            const auto [first, last] = std::equal_range(keys_.begin(), keys_.end(), key);
            return {positions_.data() + (first - keys_.begin()), static_cast<std::size_t>(last - first)};
        }

    private:
        std::vector<CodePoint> keys_;
        std::vector<Position> positions_;
    };

    std::vector<CodePoint> codePoints_;
    PositionIndex exact_;
    PositionIndex lower_;
};

} // namespace vantorel
