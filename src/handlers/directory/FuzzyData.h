#pragma once

#include "handlers/directory/FuzzyTextStore.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace vantorel {

// The fuzzy index of one record: one FuzzyField per text field, in field order, kept in a
// store that many records may share. Never changed once built, so searches on any thread
// may read it.
template <typename Text, std::size_t N, typename Adapter = FuzzyAdapter<Text>>
class FuzzyData {
public:
    using Field = FuzzyField<Text, Adapter>;
    using Store = FuzzyTextStore<Text, Adapter>;
    static constexpr std::size_t kFieldCount = N;

    // A record with a store of its own.
    explicit FuzzyData(const std::array<Text, N>& texts) : FuzzyData(texts, std::make_shared<Store>()) {}
    // A record whose texts go to the shared store, which it keeps alive.
    FuzzyData(const std::array<Text, N>& texts, std::shared_ptr<Store> store) : store_(std::move(store)) {
        for (std::size_t i = 0; i < N; ++i) {
            numbers_[i] = store_->intern(texts[i]).number();
        }
    }
    // The numbers of the fields' texts in the store, all that a record keeps of them: a
    // search over many records that works with the numbers alone need not visit the fields.
    using Numbers = std::array<std::uint32_t, N>;
    // A record of texts that the store already holds, under the numbers it gave them: a
    // holder of many records keeps their numbers and the store once.
    FuzzyData(const Numbers& numbers, std::shared_ptr<Store> store)
        : store_(std::move(store)), numbers_(numbers) {}

    const Field& field(std::size_t index) const { return store_->field(numbers_[index]); }
    const Numbers& numbers() const { return numbers_; }
    // The store that holds the fields: field numbers of one store name one text each.
    const Store& store() const { return *store_; }
    const std::shared_ptr<Store>& sharedStore() const { return store_; }

    // The same texts of the same store.
    friend bool operator==(const FuzzyData& left, const FuzzyData& right) = default;

private:
    std::shared_ptr<Store> store_;
    Numbers numbers_{};
};

// A phone book user: full name, first name, last name, department, company, title and
// one field that is left empty.
inline constexpr std::size_t kPhonebookFieldCount = 7;
using PhonebookFuzzyData = FuzzyData<std::string, kPhonebookFieldCount>;

} // namespace vantorel
