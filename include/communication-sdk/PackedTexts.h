#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace vantorel {

// A fixed number of texts that never change once made, kept in one heap block: the end of
// each text, then their bytes one after the other. An object of many short texts (a phone
// book user has eight) thus holds one pointer instead of eight string objects, and many
// such objects take a fraction of the memory. All texts empty need no block at all.
template <std::size_t N>
class PackedTexts {
public:
    PackedTexts() = default;
    // Throws std::length_error when the texts together are longer than 4 GiB.
    explicit PackedTexts(const std::array<std::string_view, N>& texts) {
        std::size_t total = 0;
        for (const std::string_view text : texts) {
            total += text.size();
        }
        if (total > std::numeric_limits<std::uint32_t>::max()) {
            throw std::length_error("Texts too long to pack");
        }
        if (total == 0) {
            return;
        }
        // The ends take 16 bits each where the texts allow, half of what a short user's
        // texts would otherwise spend on them.
        const std::size_t endWords = total > kLongestNarrow ? 2 * N : N;
        block_ = std::make_unique_for_overwrite<std::uint16_t[]>(1 + endWords + (total + 1) / 2);
        block_[0] = endWords == N ? kNarrow : kWide;
        char* bytes = reinterpret_cast<char*>(block_.get() + 1 + endWords);
        std::uint32_t end = 0;
        for (std::size_t i = 0; i < N; ++i) {
            std::copy(texts[i].begin(), texts[i].end(), bytes + end);
            end += static_cast<std::uint32_t>(texts[i].size());
            setEnd(i, end);
        }
    }

    std::string_view operator[](std::size_t index) const {
        if (!block_) {
            return {};
        }
        const std::uint32_t begin = index == 0 ? 0 : endOf(index - 1);
        return {bytes() + begin, endOf(index) - begin};
    }

    friend bool operator==(const PackedTexts& left, const PackedTexts& right) {
        for (std::size_t i = 0; i < N; ++i) {
            if (left[i] != right[i]) {
                return false;
            }
        }
        return true;
    }

private:
    // The first word of the block says how wide the ends are.
    static constexpr std::uint16_t kNarrow = 0;
    static constexpr std::uint16_t kWide = 1;
    static constexpr std::size_t kLongestNarrow = std::numeric_limits<std::uint16_t>::max();

    bool wide() const { return block_[0] == kWide; }
    const char* bytes() const {
        return reinterpret_cast<const char*>(block_.get() + 1 + (wide() ? 2 * N : N));
    }
    std::uint32_t endOf(std::size_t index) const {
        if (!wide()) {
            return block_[1 + index];
        }
        return block_[1 + 2 * index] | (std::uint32_t{block_[2 + 2 * index]} << 16);
    }
    void setEnd(std::size_t index, std::uint32_t end) {
        if (!wide()) {
            block_[1 + index] = static_cast<std::uint16_t>(end);
            return;
        }
        block_[1 + 2 * index] = static_cast<std::uint16_t>(end);
        block_[2 + 2 * index] = static_cast<std::uint16_t>(end >> 16);
    }

    std::unique_ptr<std::uint16_t[]> block_;
};

} // namespace vantorel
