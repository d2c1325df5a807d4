#pragma once

#include "handlers/FuzzyField.h"

#include <array>
#include <cstddef>
#include <string>
#include <utility>

namespace vantorel {

// The fuzzy index of one record: one FuzzyField per text field, in field order. Never
// changed once built, so searches on any thread may read it.
template <typename Text, std::size_t N, typename Adapter = FuzzyAdapter<Text>>
class FuzzyData {
public:
    using Field = FuzzyField<Text, Adapter>;
    static constexpr std::size_t kFieldCount = N;

    explicit FuzzyData(const std::array<Text, N>& texts)
        : fields_(indexAll(texts, std::make_index_sequence<N>())) {}

    const Field& field(std::size_t index) const { return fields_[index]; }

private:
    template <std::size_t... I>
    static std::array<Field, N> indexAll(const std::array<Text, N>& texts, std::index_sequence<I...>) {
        return {Field(texts[I])...};
    }

    std::array<Field, N> fields_;
};

// A phone book user: full name, first name, last name, department, company, title and
// one field that is left empty.
inline constexpr std::size_t kPhonebookFieldCount = 7;
using PhonebookFuzzyData = FuzzyData<std::string, kPhonebookFieldCount>;

} // namespace vantorel
