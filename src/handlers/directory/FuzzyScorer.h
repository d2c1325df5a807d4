#pragma once

// The scores of one fuzzy query over many records, as fuzzySearch gives them, without the
// matched positions (which only a shown row needs).
//
// A query of one token without blanks never leaves the field it starts in: its cheapest
// match in a record is the cheapest, over the record's fields, of the field's weight plus
// the token's cheapest match in that field's text alone. Records share most of their texts,
// so each distinct text is scored once per query and each record only takes the minimum.
// The search gives up after a bounded number of states; where the states of a record's
// fields could add up to that bound, the record is searched whole as before, so that every
// score stays exactly what fuzzySearch gives.

#include "handlers/directory/fuzzySearch.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vantorel {

namespace detail {

// The token alone in one field's text.
struct FieldScore {
    // The cheapest match before the field's weight; none when the text does not hold it.
    std::optional<int> cost;
    // The states that a search puts into its queue for this field (start, every partial
    // match, every finished token), counted up to one more than the search takes.
    std::size_t states = 0;
};

inline std::size_t addStates(std::size_t a, std::size_t b) {
    return std::min(a + b, kMaxSearchStates + 1);
}

// Walks the token's code points over the text: for each position, the cheapest match of
// the token so far that ends there, and the number of such matches.
template <typename Field, typename Token>
FieldScore scoreInField(const Field& field, const Token& token, bool caseSensitive) {
    constexpr int kNone = INT_MAX;
    const std::size_t size = field.size();
    if (token.empty()) {
        return {0, 2};
    }
    std::vector<int> best(size, kNone);
    std::vector<std::size_t> matches(size, 0);
    std::size_t states = 1;
    for (std::size_t at = 0; at < size; ++at) {
        if (field.searchedAt(at, caseSensitive) == token[0]) {
            best[at] = matchCost(field, at, 0, true, token.size() == 1);
            matches[at] = 1;
            states = addStates(states, 1);
        }
    }
    std::vector<int> nextBest(size);
    std::vector<std::size_t> nextMatches(size);
    for (std::size_t k = 1; k < token.size(); ++k) {
        const bool last = k + 1 == token.size();
        int cheapestBeforeGap = kNone;   // over the positions before at - 1
        std::size_t matchesBefore = 0; // over the positions before at
        for (std::size_t at = 0; at < size; ++at) {
            nextBest[at] = kNone;
            nextMatches[at] = 0;
            if (field.searchedAt(at, caseSensitive) == token[k]) {
                if (at > 0 && best[at - 1] != kNone) {
                    nextBest[at] = best[at - 1] + matchCost(field, at, at, false, last);
                }
                if (cheapestBeforeGap != kNone) {
                    // A match that continues from further back has a gap before at.
                    nextBest[at] =
                        std::min(nextBest[at], cheapestBeforeGap + matchCost(field, at, at - 1, false, last));
                }
                nextMatches[at] = matchesBefore;
                states = addStates(states, matchesBefore);
            }
            if (at > 0) {
                cheapestBeforeGap = std::min(cheapestBeforeGap, best[at - 1]);
            }
            matchesBefore = addStates(matchesBefore, matches[at]);
        }
        best.swap(nextBest);
        matches.swap(nextMatches);
    }
    FieldScore score;
    for (std::size_t at = 0; at < size; ++at) {
        if (best[at] != kNone) {
            score.cost = std::min(score.cost.value_or(kNone), best[at]);
        }
        states = addStates(states, matches[at]);
    }
    score.states = states;
    return score;
}

} // namespace detail

template <typename Text, std::size_t N, typename Adapter = FuzzyAdapter<Text>>
class FuzzyScorer {
public:
    using Data = FuzzyData<Text, N, Adapter>;
    using Query = FuzzyQuery<Text, N, Adapter>;
    using Numbers = typename Data::Numbers;

    // The query must outlive the scorer.
    explicit FuzzyScorer(const Query& query) : query_(query), staysInField_(staysInField(query)) {
        for (std::size_t field = 0; field < N; ++field) {
            if (query.weights()[field]) {
                searched_.push_back({field, *query.weights()[field]});
            }
        }
    }

    // fuzzySearch(data, query)'s score, or none when it finds no match.
    std::optional<int> score(const Data& data) {
        return scoreRecord(data.store(), data.numbers(), [&]() -> const Data& { return data; });
    }

    // The same for a record that its holder keeps as text numbers of a store it keeps once
    // for many records: the record itself is made only when the query needs it.
    std::optional<int> score(const std::shared_ptr<typename Data::Store>& store, const Numbers& numbers) {
        return scoreRecord(*store, numbers, [&] { return Data(numbers, store); });
    }

private:
    // The record is wholeData()'s, made only for a search over the whole record.
    template <typename WholeData>
    std::optional<int> scoreRecord(const typename Data::Store& store, const Numbers& numbers,
                                   const WholeData& wholeData) {
        if (!staysInField_) {
            return searchWhole(wholeData());
        }
        if (store_ == nullptr) {
            store_ = &store;
        }
        const bool known = store_ == &store;
        int best = kNoMatch;
        std::uint32_t states = 0;
        for (const SearchedField& searched : searched_) {
            const Known scored = known ? knownScore(store, numbers, searched.field)
                                       : scoreOf(store.field(numbers[searched.field]));
            states += scored.states;
            if (scored.cost != kNoMatch) {
                best = std::min(best, searched.weight + scored.cost);
            }
        }
        if (states > detail::kMaxSearchStates) {
            return searchWhole(wholeData());
        }
        return best == kNoMatch ? std::nullopt : std::optional(best);
    }

    static constexpr int kNoMatch = INT_MAX;
    static constexpr std::uint32_t kUnknown = UINT32_MAX;

    struct SearchedField {
        std::size_t field;
        int weight;
    };
    // A field text's score: kNoMatch for none, and its states up to one more than the search
    // takes (kUnknown until worked out).
    struct Known {
        int cost = kNoMatch;
        std::uint32_t states = kUnknown;
    };

    static bool staysInField(const Query& query) {
        const auto& tokens = query.tokens();
        return tokens.size() == 1 && std::none_of(tokens[0].begin(), tokens[0].end(), &Adapter::isSpace);
    }

    std::optional<int> searchWhole(const Data& data) const {
        const auto match = fuzzySearch(data, query_);
        return match ? std::optional(match->score) : std::nullopt;
    }

    // The score of the field's text, worked out once per text of the first store seen.
    Known knownScore(const typename Data::Store& store, const Numbers& numbers, std::size_t field) {
        const std::uint32_t number = numbers[field];
        if (number >= known_.size()) {
            known_.resize(number + 1);
        }
        Known& known = known_[number];
        if (known.states == kUnknown) {
            known = scoreOf(store.field(number));
        }
        return known;
    }

    // A field that the search would not start in holds no state.
    Known scoreOf(const typename Data::Field& field) const {
        if (!detail::mayStartIn(field, query_)) {
            return {kNoMatch, 0};
        }
        const detail::FieldScore scored =
            detail::scoreInField(field, query_.tokens()[0], query_.isCaseSensitive());
        return {scored.cost.value_or(kNoMatch), static_cast<std::uint32_t>(scored.states)};
    }

    const Query& query_;
    const bool staysInField_;
    std::vector<SearchedField> searched_;
    const typename Data::Store* store_ = nullptr;
    std::vector<Known> known_;
};

using PhonebookFuzzyScorer = FuzzyScorer<std::string, kPhonebookFieldCount>;

} // namespace vantorel
