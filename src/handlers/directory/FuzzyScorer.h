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
//
// A query that may leave its field is searched whole, but only in records where some field
// holds the query's first word in order: the search starts each match there and cannot leave
// that field before a blank, so without one it finds no match whatever it tries. Whether a
// text holds the first word is again worked out once per distinct text.
//
// The tables of this work (one entry per distinct text, and the rows of the walk over one
// text) stay with the thread from one query to the next: a keystroke that made them afresh
// would have the heap hand a large block back to the system and fault it in again each time.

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
// The rows of scoreInField, reused from one text to the next.
struct FieldRows {
    std::vector<int> best;
    std::vector<std::size_t> matches;
    std::vector<int> nextBest;
    std::vector<std::size_t> nextMatches;
};

template <typename Field, typename Token>
FieldScore scoreInField(const Field& field, const Token& token, bool caseSensitive, FieldRows& rows) {
    constexpr int kNone = INT_MAX;
    const std::size_t size = field.size();
    if (token.empty()) {
        return {0, 2};
    }
    auto& [best, matches, nextBest, nextMatches] = rows;
    best.assign(size, kNone);
    matches.assign(size, 0);
    std::size_t states = 1;
    for (std::size_t at = 0; at < size; ++at) {
        if (field.searchedAt(at, caseSensitive) == token[0]) {
            best[at] = matchCost(field, at, 0, true, token.size() == 1);
            matches[at] = 1;
            states = addStates(states, 1);
        }
    }
    nextBest.resize(size);
    nextMatches.resize(size);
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

// Whether the code points of the word lie in the text in this order, as the search compares
// them.
template <typename Field, typename Word>
bool holdsInOrder(const Field& field, const Word& word, bool caseSensitive) {
    std::size_t found = 0;
    for (std::size_t at = 0; at < field.size() && found < word.size(); ++at) {
        found += field.searchedAt(at, caseSensitive) == word[found] ? 1 : 0;
    }
    return found == word.size();
}

// What a scorer knows of one distinct text: kNoMatch for no match, and its states up to
// one more than the search takes; valid only for the scorer whose stamp it carries.
struct KnownText {
    int cost;
    std::uint32_t states;
    std::uint32_t stamp = 0;
};

// The tables of the scorers of one thread; each scorer takes a new stamp, so that what an
// earlier one left in them counts as unknown without clearing them.
struct ScorerTables {
    std::vector<KnownText> known;
    FieldRows rows;
    std::uint32_t lastStamp = 0;

    std::uint32_t newStamp() {
        if (++lastStamp == 0) {
            // Wrapped around: stamps of long ago would count as the new one's.
            known.clear();
            lastStamp = 1;
        }
        return lastStamp;
    }

    static ScorerTables& ofThisThread() {
        thread_local ScorerTables tables;
        return tables;
    }
};

} // namespace detail

template <typename Text, std::size_t N, typename Adapter = FuzzyAdapter<Text>>
class FuzzyScorer {
public:
    using Data = FuzzyData<Text, N, Adapter>;
    using Query = FuzzyQuery<Text, N, Adapter>;
    using Numbers = typename Data::Numbers;

    // The query must outlive the scorer.
    explicit FuzzyScorer(const Query& query)
        : query_(query), staysInField_(staysInField(query)), leadingWord_(leadingWord(query)),
          tables_(detail::ScorerTables::ofThisThread()), stamp_(tables_.newStamp()) {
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
        if (!mayMatch(store, numbers)) {
            return std::nullopt;
        }
        if (store_ == nullptr) {
            store_ = &store;
        }
        const bool known = store_ == &store;
        const auto scoreField = [&](std::size_t field) {
            return known ? knownScore(store, numbers, field) : scoreOf(store.field(numbers[field]));
        };
        if (!staysInField_) {
            const bool mayMatch =
                std::any_of(searched_.begin(), searched_.end(), [&](const SearchedField& searched) {
                    return scoreField(searched.field).cost != kNoMatch;
                });
            return mayMatch ? searchWhole(wholeData()) : std::nullopt;
        }
        int best = kNoMatch;
        std::uint32_t states = 0;
        for (const SearchedField& searched : searched_) {
            const Known scored = scoreField(searched.field);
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

    struct SearchedField {
        std::size_t field;
        int weight;
    };
    // A field text's score: kNoMatch for none, and its states up to one more than the search
    // takes. For a query that may leave its field, only whether the text holds the first
    // word in order: cost 0 if so.
    struct Known {
        int cost = kNoMatch;
        std::uint32_t states = 0;
    };

    static bool staysInField(const Query& query) {
        const auto& tokens = query.tokens();
        return tokens.size() == 1 && std::none_of(tokens[0].begin(), tokens[0].end(), &Adapter::isSpace);
    }

    // The code points of the first token before its first blank.
    static typename Query::Token leadingWord(const Query& query) {
        const auto& first = query.tokens()[0];
        return {first.begin(), std::find_if(first.begin(), first.end(), &Adapter::isSpace)};
    }

    // Whether the searched fields hold every code point that a match needs: the test with which
    // a whole search begins, far cheaper than even looking up what is known of the texts.
    bool mayMatch(const typename Data::Store& store, const Numbers& numbers) const {
        std::uint64_t present = 0;
        for (const SearchedField& searched : searched_) {
            present |= store.field(numbers[searched.field]).presence(query_.isCaseSensitive());
        }
        return (query_.requiredPresence() & ~present) == 0;
    }

    std::optional<int> searchWhole(const Data& data) const {
        const auto match = fuzzySearch(data, query_);
        return match ? std::optional(match->score) : std::nullopt;
    }

    // The score of the field's text, worked out once per text of the first store seen.
    Known knownScore(const typename Data::Store& store, const Numbers& numbers, std::size_t field) {
        const std::uint32_t number = numbers[field];
        std::vector<detail::KnownText>& table = tables_.known;
        if (number >= table.size()) {
            table.resize(std::max<std::size_t>(number + 1, 2 * table.size()));
        }
        detail::KnownText& known = table[number];
        if (known.stamp != stamp_) {
            const Known scored = scoreOf(store.field(number));
            known = {scored.cost, scored.states, stamp_};
        }
        return {known.cost, known.states};
    }

    // A field that the search would not start in holds no state.
    Known scoreOf(const typename Data::Field& field) const {
        if (!detail::mayStartIn(field, query_)) {
            return {kNoMatch, 0};
        }
        if (!staysInField_) {
            return {detail::holdsInOrder(field, leadingWord_, query_.isCaseSensitive()) ? 0 : kNoMatch, 0};
        }
        const detail::FieldScore scored =
            detail::scoreInField(field, query_.tokens()[0], query_.isCaseSensitive(), tables_.rows);
        return {scored.cost.value_or(kNoMatch), static_cast<std::uint32_t>(scored.states)};
    }

    const Query& query_;
    const bool staysInField_;
    const typename Query::Token leadingWord_;
    detail::ScorerTables& tables_;
    const std::uint32_t stamp_;
    std::vector<SearchedField> searched_;
    const typename Data::Store* store_ = nullptr;
};

using PhonebookFuzzyScorer = FuzzyScorer<std::string, kPhonebookFieldCount>;

} // namespace vantorel
