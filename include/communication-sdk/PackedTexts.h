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
        block_ = std::make_unique_for_overwrite<std::uint32_t[]>(N + (total + 3) / 4);
        char* bytes = reinterpret_cast<char*>(block_.get() + N);
        std::uint32_t end = 0;
        for (std::size_t i = 0; i < N; ++i) {
            std::copy(texts[i].begin(), texts[i].end(), bytes + end);
            end += static_cast<std::uint32_t>(texts[i].size());
            block_[i] = end;
        }
    }

    std::string_view operator[](std::size_t index) const {
        if (!block_) {
            return {};
        }
        const std::uint32_t begin = index == 0 ? 0 : block_[index - 1];
        return {reinterpret_cast<const char*>(block_.get() + N) + begin, block_[index] - begin};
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
    std::unique_ptr<std::uint32_t[]> block_;
};

} // namespace vantorel
