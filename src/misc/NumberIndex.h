#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace vantorel {

// Finds numbered items that their owner keeps elsewhere (numbers 0, 1, 2, ... in a row), by a
// key that the owner reads from the item itself: the index holds only the numbers, four bytes
// a slot, so a key is never kept twice. Open addressing: slots are probed in a row from the
// key's hash, and the index is kept at most three quarters full. Every call that probes takes
// keyOf(number), the key of an item that the index holds. Not locked: the owner's lock covers
// it.
template <typename Key, typename Hash = std::hash<Key>>
class NumberIndex {
public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // The number of the item with this key, or kNone.
    template <typename KeyOf> std::uint32_t find(const Key& key, const KeyOf& keyOf) const {
        return slots_.empty() ? kNone : slots_[slotOf(key, keyOf)];
    }

    // Starts reading the key's first slot, so that the memory waits of several finds overlap.
    void prefetch(const Key& key) const {
        if (!slots_.empty()) {
            __builtin_prefetch(&slots_[homeOf(key)]);
        }
    }

    // Indexes a new item under a key not yet indexed; its number is the count of the items
    // indexed before it.
    template <typename KeyOf> void add(const Key& key, std::uint32_t number, const KeyOf& keyOf) {
        if ((std::size_t{number} + 1) * 4 > slots_.size() * 3) {
            grow(number, keyOf);
        }
        slots_[slotOf(key, keyOf)] = number;
    }

    // The item indexed under the key has another number now.
    template <typename KeyOf> void renumber(const Key& key, std::uint32_t number, const KeyOf& keyOf) {
        slots_[slotOf(key, keyOf)] = number;
    }

    // Forgets the key's item; later items of its run move back into the hole unless that
    // would put one before its first slot, so that no probe meets a hole before its item.
    template <typename KeyOf> void remove(const Key& key, const KeyOf& keyOf) {
        if (slots_.empty()) {
            return;
        }
        const std::size_t mask = slots_.size() - 1;
        std::size_t hole = slotOf(key, keyOf);
        for (std::size_t next = (hole + 1) & mask; slots_[next] != kNone; next = (next + 1) & mask) {
            const std::size_t home = homeOf(keyOf(slots_[next]));
            if (((next - home) & mask) >= ((next - hole) & mask)) {
                slots_[hole] = slots_[next];
                hole = next;
            }
        }
        slots_[hole] = kNone;
    }

private:
    std::size_t homeOf(const Key& key) const { return Hash{}(key) & (slots_.size() - 1); }

    // The slot that holds the key's number, or the free slot where it would go.
    template <typename KeyOf> std::size_t slotOf(const Key& key, const KeyOf& keyOf) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t slot = homeOf(key);
        while (slots_[slot] != kNone && !(keyOf(slots_[slot]) == key)) {
            slot = (slot + 1) & mask;
        }
        return slot;
    }

    // Twice the slots, the items numbered below count indexed again.
    template <typename KeyOf> void grow(std::uint32_t count, const KeyOf& keyOf) {
        slots_.assign(std::max<std::size_t>(16, 2 * slots_.size()), kNone);
        for (std::uint32_t number = 0; number < count; ++number) {
            slots_[slotOf(keyOf(number), keyOf)] = number;
        }
    }

    std::vector<std::uint32_t> slots_;
};

} // namespace vantorel
