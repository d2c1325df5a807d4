#pragma once

#include "handlers/directory/FuzzyData.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

// A prepared fuzzy search: the search text split into tokens and decoded (lower-cased
// unless the search is case-sensitive), and the entry cost of each field. A field
// without a weight is not searched.
template <typename Text, std::size_t N, typename Adapter = FuzzyAdapter<Text>>
class FuzzyQuery {
public:
    using CodePoint = typename Adapter::CodePoint;
    using Token = std::vector<CodePoint>;
    using Weights = std::array<std::optional<int>, N>;

    FuzzyQuery(const Text& searchText, bool caseSensitive, const Weights& weights)
        : caseSensitive_(caseSensitive), weights_(weights) {
        for (const Text& text : Adapter::split(searchText)) {
            Token token = Adapter::toCodePoints(text);
            if (!caseSensitive) {
                for (CodePoint& codePoint : token) {
                    codePoint = Adapter::toLower(codePoint);
                }
            }
            notePresence(token);
            tokens_.push_back(std::move(token));
        }
    }

    // Never empty: an empty search text is one empty token.
    const std::vector<Token>& tokens() const { return tokens_; }
    bool isCaseSensitive() const { return caseSensitive_; }
    const Weights& weights() const { return weights_; }
    // The presence bits (FuzzyField::presenceBit) of every code point that a match has to
    // find in some field: all but the blanks, which may move on to another field instead.
    std::uint64_t requiredPresence() const { return requiredPresence_; }
    // The same for the code points of the first token before its first blank.
    std::uint64_t leadingPresence() const { return leadingPresence_; }

private:
    void notePresence(const Token& token) {
        bool leading = tokens_.empty();
        for (const CodePoint codePoint : token) {
            if (Adapter::isSpace(codePoint)) {
                leading = false;
                continue;
            }
            const std::uint64_t bit = FuzzyField<Text, Adapter>::presenceBit(codePoint);
            requiredPresence_ |= bit;
            leadingPresence_ |= leading ? bit : 0;
        }
    }

    std::vector<Token> tokens_;
    bool caseSensitive_;
    Weights weights_;
    std::uint64_t requiredPresence_ = 0;
    std::uint64_t leadingPresence_ = 0;
};

using PhonebookFuzzyQuery = FuzzyQuery<std::string, kPhonebookFieldCount>;

// The phone book's search: full name, first and last name cost nothing to enter, the
// title 2000, the department 3000, the company 4000 and the empty field 100. A field
// whose bit (1 << field) is not set in fieldMask is left out.
PhonebookFuzzyQuery makePhonebookFuzzyQuery(const std::string& searchText, bool caseSensitive, int fieldMask);

} // namespace vantorel
