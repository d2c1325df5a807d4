// The index of numbered items: found by their keys through runs of colliding slots, also
// after items leave from the middle of a run and the last item takes a new number.

#include "misc/NumberIndex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorel {
namespace {

// Every key in one of two slots: long runs, which wrap around the table's end.
struct CollidingHash {
    std::size_t operator()(const std::string& key) const { return key.size() % 2 == 0 ? 0 : 15; }
};

class NumberIndexTest : public ::testing::Test {
protected:
    using Index = NumberIndex<std::string, CollidingHash>;

    auto keyOf() const {
        return [this](std::uint32_t number) { return items[number]; };
    }
    void add(const std::string& key) {
        index.add(key, static_cast<std::uint32_t>(items.size()), keyOf());
        items.push_back(key);
    }
    // Removes the item as its owners do: the last item takes the freed number.
    void remove(const std::string& key) {
        const std::uint32_t number = index.find(key, keyOf());
        index.remove(key, keyOf());
        const auto last = static_cast<std::uint32_t>(items.size() - 1);
        if (number != last) {
            index.renumber(items[last], number, keyOf());
            items[number] = items[last];
        }
        items.pop_back();
    }
    void expectEveryItemFound() const {
        for (std::uint32_t number = 0; number < items.size(); ++number) {
            EXPECT_EQ(index.find(items[number], keyOf()), number) << items[number];
        }
    }

    std::vector<std::string> items;
    Index index;
};

TEST_F(NumberIndexTest, AnEmptyIndexFindsNothing) {
    EXPECT_EQ(index.find("ann", keyOf()), Index::kNone);
    index.remove("ann", keyOf());
    index.prefetch("ann");
}

TEST_F(NumberIndexTest, ItemsInCollidingRunsAreFoundAcrossGrowthAndRemovals) {
    for (int i = 0; i < 40; ++i) {
        add(std::string(static_cast<std::size_t>(1 + i % 7), static_cast<char>('a' + i % 26)) + std::to_string(i));
    }
    expectEveryItemFound();
    // From the front, the middle and the end of the runs, so that later items move back.
    for (const std::size_t at : {0u, 17u, 5u, 30u, 1u}) {
        const std::string gone = items[at % items.size()];
        remove(gone);
        EXPECT_EQ(index.find(gone, keyOf()), Index::kNone) << gone;
        expectEveryItemFound();
    }
    add("again");
    expectEveryItemFound();
}

} // namespace
} // namespace vantorel
