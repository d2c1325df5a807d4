#pragma once

#include "handlers/directory/FuzzyField.h"
#include "misc/NumberIndex.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

namespace vantorel {

// The indexed texts of many records, each distinct text once: its code points lie in large
// shared blocks instead of a heap block of their own, and every record that holds the text
// points at the same field. Texts are told apart by the code points that a field keeps of
// them, so that the store need not keep the texts too: texts that differ only where no field
// could show it (malformed bytes, beyond the indexed length) share a field. Any thread may
// add texts; a field, once handed out, never moves or changes, so searches read it without
// a lock for as long as the store lives.
template <typename Text, typename Adapter = FuzzyAdapter<Text>>
class FuzzyTextStore {
public:
    using Field = FuzzyField<Text, Adapter>;
    using CodePoint = typename Adapter::CodePoint;

    FuzzyTextStore() = default;
    FuzzyTextStore(const FuzzyTextStore&) = delete;
    FuzzyTextStore& operator=(const FuzzyTextStore&) = delete;

    // The field of the text, made on its first use.
    const Field& intern(const Text& text) {
        std::vector<CodePoint> codePoints = Adapter::toCodePoints(text);
        codePoints.resize(std::min(codePoints.size(), Field::kLongestIndexedText));
        const CodePoints key(codePoints.data(), codePoints.size());
        const std::lock_guard lock(mutex_);
        const std::uint32_t known = index_.find(key, codePointsOf());
        if (known != Index::kNone) {
            return fields_[known];
        }
        const auto number = static_cast<std::uint32_t>(fields_.size());
        const Field& field = fields_.emplace_back(keep(codePoints), number);
        const auto [chunk, index] = place(number);
        if (index == 0) {
            chunks_[chunk] = std::make_unique<const Field*[]>(std::size_t{kFirstChunk} << chunk);
        }
        chunks_[chunk][index] = &field;
        index_.add(key, number, codePointsOf());
        return field;
    }

    // The field of a number that intern handed out, without a lock: the chunk and slot it
    // reads were written before that number was handed out, and are never written again.
    const Field& field(std::uint32_t number) const {
        const auto [chunk, index] = place(number);
        return *chunks_[chunk][index];
    }

private:
    // Numbers are looked up in chunks of fields' addresses that double in size, so that
    // none ever moves: chunk c holds kFirstChunk << c numbers.
    static constexpr std::uint32_t kFirstChunk = 64;

    struct Place {
        std::size_t chunk;
        std::size_t index;
    };
    static Place place(std::uint32_t number) {
        const std::uint32_t chunk = std::bit_width(number / kFirstChunk + 1) - 1;
        return {chunk, number - ((std::uint32_t{1} << chunk) - 1) * kFirstChunk};
    }

    // The first block holds a few texts; each next one twice as many, up to this size, so
    // that a store of one record stays small and one of a whole phone book needs few blocks.
    static constexpr std::size_t kLargestBlock = 64 * 1024;

    // Copies the code points into the current block, or a new one when they do not fit.
    std::span<const CodePoint> keep(const std::vector<CodePoint>& codePoints) {
        if (blocks_.empty() || blockSize_ - blockUsed_ < codePoints.size()) {
            blockSize_ = std::clamp(2 * blockSize_, Field::kLongestIndexedText, kLargestBlock);
            blocks_.push_back(std::make_unique<CodePoint[]>(blockSize_));
            blockUsed_ = 0;
        }
        CodePoint* kept = blocks_.back().get() + blockUsed_;
        std::copy(codePoints.begin(), codePoints.end(), kept);
        blockUsed_ += codePoints.size();
        return {kept, codePoints.size()};
    }

    using CodePoints = std::basic_string_view<CodePoint>;
    // Open addressing by code points: a map by text would take more than the fields themselves.
    using Index = NumberIndex<CodePoints>;

    // The code points of a field, as the index reads them.
    auto codePointsOf() const {
        return [this](std::uint32_t number) {
            const std::span<const CodePoint> kept = fields_[number].codePoints();
            return CodePoints(kept.data(), kept.size());
        };
    }

    std::mutex mutex_;
    Index index_;
    // A deque keeps its elements in place as it grows.
    std::deque<Field> fields_;
    std::array<std::unique_ptr<const Field*[]>, std::bit_width(UINT32_MAX / kFirstChunk + 1)> chunks_;
    std::vector<std::unique_ptr<CodePoint[]>> blocks_;
    std::size_t blockSize_ = 0;
    std::size_t blockUsed_ = 0;
};

} // namespace vantorel
