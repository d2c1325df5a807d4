#pragma once

// The scores of one fuzzy query over many records, as fuzzySearch gives them, without the
// matched positions (which only a shown row needs).
//
// A query without blanks never leaves the field it starts in: its cheapest match in a record
// is the cheapest, over the record's fields, of the field's weight plus the query's cheapest
// match in that field's text alone. A query with one blank (two words, as a user types a
// first and a last name) leaves its field at most once, at that blank, for a field that holds
// no match yet: its cheapest match either stays in the field it starts in, or matches the
// code points before the blank there and those after it in another field from its start.
// Each of these parts depends on one text alone. Records share most of their texts, so each
// distinct text is worked out once per query and each record only adds up what is known of
// its texts; most records hold no text where a match could start, which rules them out at
// once. The search gives up after a bounded number of states; where the states of a
// record's fields could add up to that bound, the record is searched whole as before, so that
// every score stays exactly what fuzzySearch gives.
//
// A query with more blanks may go back to a field it left, so its parts depend on the path
// through the fields: it is searched whole, but only in records where some field holds the
// query's first word in order. The search starts each match there and cannot leave that field
// before a blank, so without one it finds no match whatever it tries. Whether a text holds
// the first word is again worked out once per distinct text.
//
// The tables of this work (one entry per distinct text, and the rows of the walk over one
// text) stay with the thread from one query to the next: a keystroke that made them afresh
// would have the heap hand a large block back to the system and fault it in again each time.

#include "handlers/directory/fuzzySearch.h"

#include <algorithm>
#include <array>
#include <climits>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace vantorel {

namespace detail {

// Counts of states add up to one more than the search takes, and stay there.
inline std::size_t addStates(std::size_t a, std::size_t b) {
    return std::min(a + b, kMaxSearchStates + 1);
}

// One code point of the query as the search meets it: whether it begins or ends its token.
template <typename CodePoint>
struct QueryStep {
    CodePoint codePoint;
    bool first;
    bool last;
};

// Steps of the query within one field's text, without leaving it.
struct FieldWalk {
    // The cheapest match of the steps, the field's weight left out; kNoCost when there is none.
    int cost;
    // The states that a search puts into its queue for them (every partial match, and the
    // end of every token that a partial match finishes), counted up to one more than the
    // search takes.
    std::size_t states;
    // The matches of all steps, counted up to the same bound.
    std::size_t matches;
};
inline constexpr int kNoCost = INT_MAX;

// The rows of walkInField, reused from one text to the next.
struct FieldRows {
    std::vector<int> best;
    std::vector<std::size_t> matches;
    std::vector<int> nextBest;
    std::vector<std::size_t> nextMatches;
};

// A walk of the steps over a text from its beginning keeps, for each position, the cheapest
// match of the steps so far that ends there, and the number of such matches. Row index i + 1
// stands for a match that ends at position i, index 0 for the start before the text; a step
// that follows index i continues from position i, as the search's field position says.
template <typename Field>
FieldWalk startWalk(const Field& field, FieldRows& rows) {
    const std::size_t size = field.size();
    auto& [best, matches, nextBest, nextMatches] = rows;
    best.assign(size + 1, kNoCost);
    matches.assign(size + 1, 0);
    best[0] = 0;
    matches[0] = 1;
    nextBest.resize(size + 1);
    nextMatches.resize(size + 1);
    return {0, 0, 1};
}

// Takes more steps of the walk that startWalk began in the rows over the same text.
template <typename Field, typename Step>
void walkOn(const Field& field, std::span<const Step> steps, bool caseSensitive, FieldRows& rows,
            FieldWalk& walk) {
    const std::size_t size = field.size();
    auto& [best, matches, nextBest, nextMatches] = rows;
    for (const Step& step : steps) {
        if (walk.matches == 0) {
            return;
        }
        nextBest[0] = kNoCost;
        nextMatches[0] = 0;
        int cheapestBeforeGap = kNoCost; // over the indexes before at
        std::size_t matchesBefore = 0;   // over the indexes up to at
        walk.matches = 0;
        walk.cost = kNoCost;
        for (std::size_t at = 0; at < size; ++at) {
            matchesBefore = addStates(matchesBefore, matches[at]);
            nextBest[at + 1] = kNoCost;
            nextMatches[at + 1] = 0;
            if (matchesBefore > 0 && field.searchedAt(at, caseSensitive) == step.codePoint) {
                // From index at the step goes on without a gap, from an earlier one with a gap
                // (which the first code point of a token does not pay).
                int cheapest = kNoCost;
                if (best[at] != kNoCost) {
                    cheapest = best[at] + matchCost(field, at, at, step.first, step.last);
                }
                if (cheapestBeforeGap != kNoCost) {
                    const int gap = matchCost(field, at, at - 1, step.first, step.last);
                    cheapest = std::min(cheapest, cheapestBeforeGap + gap);
                }
                nextBest[at + 1] = cheapest;
                nextMatches[at + 1] = matchesBefore;
                walk.cost = std::min(walk.cost, cheapest);
                walk.matches = addStates(walk.matches, matchesBefore);
            }
            cheapestBeforeGap = std::min(cheapestBeforeGap, best[at]);
        }
        // A match that ends its token puts one more state, which goes on to the next token.
        const std::size_t put = step.last ? addStates(walk.matches, walk.matches) : walk.matches;
        walk.states = addStates(walk.states, put);
        best.swap(nextBest);
        matches.swap(nextMatches);
    }
}

// Walks the steps over the text from its beginning; a text that lacks the code point of the
// first step, with which every match begins, is passed over without looking at the rest.
template <typename Field, typename Step>
FieldWalk walkInField(const Field& field, std::span<const Step> steps, bool caseSensitive, FieldRows& rows) {
    if (!steps.empty() && (field.presence(caseSensitive) & Field::presenceBit(steps[0].codePoint)) == 0) {
        return {kNoCost, 0, 0};
    }
    FieldWalk walk = startWalk(field, rows);
    walkOn(field, steps, caseSensitive, rows, walk);
    return walk;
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

// What a scorer knows of one distinct text as the field a search starts in; costs are kNoCost
// where there is no match, states and matches counted up to one more than the search takes.
// None of it where the search would not start in the text.
struct KnownStart {
    // The cheapest match of the whole query in the text alone.
    int whole = kNoCost;
    // The states of such a search, the start included.
    std::uint16_t wholeStates = 0;
    // The matches of the steps before the query's blank: each of them moves on to every other
    // field.
    std::uint16_t reachingBlank = 0;
    // Valid only for the scorer whose stamp it carries.
    std::uint32_t stamp = 0;
    // Whether the text holds a match of the whole query or of the steps before its blank (with
    // more blanks: the first word): a record none of whose texts leads has no match.
    bool leads = false;
};

// What a scorer knows of one distinct text around the query's blank; kept apart from KnownStart,
// which every record reads, as only records with a text that reaches the blank read it.
struct KnownMove {
    // The cheapest match of the steps before the blank, starting in the text.
    int beforeBlank = kNoCost;
    // The cheapest match of the steps after the blank, moving into the text there, and the
    // states of one such move, the move itself included.
    int afterBlank = kNoCost;
    std::uint32_t afterBlankStates = 0;
};

// Both, as a scorer works them out for a text.
struct KnownText {
    KnownStart start;
    KnownMove move;
};

// The tables of the scorers of one thread; each scorer takes a new stamp, so that what an
// earlier one left in them counts as unknown without clearing them.
struct ScorerTables {
    std::vector<KnownStart> starts;
    std::vector<KnownMove> moves;
    FieldRows rows;
    std::uint32_t lastStamp = 0;

    std::uint32_t newStamp() {
        if (++lastStamp == 0) {
            // Wrapped around: stamps of long ago would count as the new one's.
            starts.clear();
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
        : query_(query), steps_(stepsOf(query)), blanks_(blanksOf(steps_)), leadingWord_(leadingWord(query)),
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
    using Step = detail::QueryStep<typename Adapter::CodePoint>;
    using KnownStart = detail::KnownStart;
    using KnownMove = detail::KnownMove;
    using KnownText = detail::KnownText;
    static constexpr int kNoCost = detail::kNoCost;

    struct SearchedField {
        std::size_t field;
        int weight;
    };

    // A move at the blank into a field, and the cost of the rest of the query there.
    struct Move {
        int cost = kNoCost;
        std::size_t field = N;
        friend auto operator<=>(const Move&, const Move&) = default;
    };

    // The record is wholeData()'s, made only for a search over the whole record.
    template <typename WholeData>
    std::optional<int> scoreRecord(const typename Data::Store& store, const Numbers& numbers,
                                   const WholeData& wholeData) {
        if (store_ == nullptr) {
            store_ = &store;
        }
        if (store_ == &store) {
            // What is known of the texts rules a record out sooner than its presence bits. The
            // tables are read afresh once all its texts are known: learning one may move them.
            bool leads = false;
            for (const SearchedField& searched : searched_) {
                leads |= knownStart(store, numbers[searched.field]).leads;
            }
            if (!leads) {
                return std::nullopt;
            }
            const auto startOf = [&](std::size_t field) -> const KnownStart& {
                return tables_.starts[numbers[field]];
            };
            const auto moveOf = [&](std::size_t field) -> const KnownMove& {
                return tables_.moves[numbers[field]];
            };
            return scoreTexts(wholeData, startOf, moveOf);
        }
        if (!mayMatch(store, numbers)) {
            return std::nullopt;
        }
        std::array<KnownText, N> texts;
        for (const SearchedField& searched : searched_) {
            texts[searched.field] = textOf(store.field(numbers[searched.field]));
        }
        return scoreTexts(
            wholeData, [&](std::size_t field) -> const KnownStart& { return texts[field].start; },
            [&](std::size_t field) -> const KnownMove& { return texts[field].move; });
    }

    // The record's score from what is known of the text of each of its fields.
    template <typename WholeData, typename StartOf, typename MoveOf>
    std::optional<int> scoreTexts(const WholeData& wholeData, const StartOf& startOf,
                                  const MoveOf& moveOf) const {
        int best = kNoCost;
        std::size_t states = 0;
        bool reachesBlank = false;
        for (const SearchedField& searched : searched_) {
            const KnownStart& start = startOf(searched.field);
            states += start.wholeStates;
            if (start.whole != kNoCost) {
                best = std::min(best, searched.weight + start.whole);
            }
            reachesBlank = reachesBlank || start.reachingBlank != 0;
        }
        if (blanks_.size() > 1) {
            // Only whether a field holds the first word (whole 0).
            return best == kNoCost ? std::nullopt : searchWhole(wholeData());
        }
        if (reachesBlank) {
            const auto moved = scoreMoves(startOf, moveOf);
            best = std::min(best, moved.first);
            states += moved.second;
        }
        if (best == kNoCost) {
            // Not even a search without a bound on its states finds a match.
            return std::nullopt;
        }
        if (states > detail::kMaxSearchStates) {
            return searchWhole(wholeData());
        }
        return best;
    }

    // The cheapest match that moves to another field at the blank, and the states of all such
    // moves.
    template <typename StartOf, typename MoveOf>
    std::pair<int, std::size_t> scoreMoves(const StartOf& startOf, const MoveOf& moveOf) const {
        // The two cheapest moves, so that each field finds the cheapest into another one.
        Move cheapest;
        Move second;
        std::size_t moveStates = 0;
        for (const SearchedField& searched : searched_) {
            const KnownMove& known = moveOf(searched.field);
            moveStates += known.afterBlankStates;
            if (known.afterBlank != kNoCost) {
                const Move move{searched.weight + known.afterBlank, searched.field};
                second = std::min(second, std::max(cheapest, move));
                cheapest = std::min(cheapest, move);
            }
        }
        int best = kNoCost;
        std::size_t states = 0;
        for (const SearchedField& searched : searched_) {
            const std::size_t reaching = startOf(searched.field).reachingBlank;
            if (reaching == 0) {
                continue;
            }
            const KnownMove& known = moveOf(searched.field);
            states += reaching * (moveStates - known.afterBlankStates);
            const int move = cheapest.field == searched.field ? second.cost : cheapest.cost;
            if (move != kNoCost) {
                best = std::min(best, searched.weight + known.beforeBlank + move);
            }
        }
        return {best, states};
    }

    // The code points of the query's tokens one after another.
    static std::vector<Step> stepsOf(const Query& query) {
        std::vector<Step> steps;
        for (const auto& token : query.tokens()) {
            for (std::size_t at = 0; at < token.size(); ++at) {
                steps.push_back({token[at], at == 0, at + 1 == token.size()});
            }
        }
        return steps;
    }

    // The indexes of the steps that are blanks, at which a search may move to another field.
    static std::vector<std::size_t> blanksOf(const std::vector<Step>& steps) {
        std::vector<std::size_t> blanks;
        for (std::size_t at = 0; at < steps.size(); ++at) {
            if (Adapter::isSpace(steps[at].codePoint)) {
                blanks.push_back(at);
            }
        }
        return blanks;
    }

    // The code points of the first token before its first blank.
    static typename Query::Token leadingWord(const Query& query) {
        const auto& first = query.tokens()[0];
        return {first.begin(), std::find_if(first.begin(), first.end(), &Adapter::isSpace)};
    }

    // Whether the searched fields hold every code point that a match needs, and some field
    // every code point of the first word, where a search has to start: the tests with which a
    // whole search begins, far cheaper than working out a record's texts that no table keeps.
    bool mayMatch(const typename Data::Store& store, const Numbers& numbers) const {
        std::uint64_t present = 0;
        bool mayStart = false;
        for (const SearchedField& searched : searched_) {
            const std::uint64_t presence =
                store.field(numbers[searched.field]).presence(query_.isCaseSensitive());
            present |= presence;
            mayStart |= (query_.leadingPresence() & ~presence) == 0;
        }
        return mayStart && (query_.requiredPresence() & ~present) == 0;
    }

    std::optional<int> searchWhole(const Data& data) const {
        const auto match = fuzzySearch(data, query_);
        return match ? std::optional(match->score) : std::nullopt;
    }

    // What is known of the text, worked out once per text of the first store seen.
    const KnownStart& knownStart(const typename Data::Store& store, std::uint32_t number) {
        if (number < tables_.starts.size() && tables_.starts[number].stamp == stamp_) {
            return tables_.starts[number];
        }
        return learn(store, number);
    }

    // Kept out of knownStart, which every field of every record passes through.
    [[gnu::noinline]] const KnownStart& learn(const typename Data::Store& store, std::uint32_t number) {
        std::vector<KnownStart>& starts = tables_.starts;
        if (number >= starts.size()) {
            const std::size_t size = std::max<std::size_t>(number + 1, 2 * starts.size());
            starts.resize(size);
            tables_.moves.resize(size);
        }
        const KnownText known = textOf(store.field(number));
        starts[number] = known.start;
        starts[number].stamp = stamp_;
        tables_.moves[number] = known.move;
        return starts[number];
    }

    // With more than one blank, only whether a search may start in the text and find the
    // first word there: whole 0 if so.
    KnownText textOf(const typename Data::Field& field) const {
        KnownText known;
        const bool mayStart = detail::mayStartIn(field, query_);
        if (blanks_.size() > 1) {
            known.start.leads =
                mayStart && detail::holdsInOrder(field, leadingWord_, query_.isCaseSensitive());
            known.start.whole = known.start.leads ? 0 : kNoCost;
            return known;
        }
        const std::span<const Step> steps(steps_);
        const std::size_t blank = blanks_.empty() ? 0 : blanks_[0];
        if (mayStart) {
            // The walk of the whole query goes on from that of the steps before the blank.
            detail::FieldWalk walk = detail::startWalk(field, tables_.rows);
            if (!blanks_.empty()) {
                walkOn(field, steps.first(blank), walk);
                known.move.beforeBlank = walk.cost;
                known.start.reachingBlank = static_cast<std::uint16_t>(walk.matches);
            }
            walkOn(field, steps.subspan(blank), walk);
            // The start, and the end of the token when the query is one empty token.
            const std::size_t start = steps.empty() ? 2 : 1;
            known.start.whole = walk.cost;
            known.start.wholeStates = static_cast<std::uint16_t>(detail::addStates(start, walk.states));
            known.start.leads = walk.cost != kNoCost || known.start.reachingBlank != 0;
        }
        if (blanks_.empty()) {
            return known;
        }
        const detail::FieldWalk after =
            detail::walkInField(field, steps.subspan(blank + 1), query_.isCaseSensitive(), tables_.rows);
        // The move, and the end of the token when the blank ends it.
        const std::size_t move = steps[blank].last ? 2 : 1;
        known.move.afterBlank = after.cost;
        known.move.afterBlankStates = static_cast<std::uint32_t>(detail::addStates(move, after.states));
        return known;
    }

    void walkOn(const typename Data::Field& field, std::span<const Step> steps,
                detail::FieldWalk& walk) const {
        detail::walkOn(field, steps, query_.isCaseSensitive(), tables_.rows, walk);
    }

    const Query& query_;
    const std::vector<Step> steps_;
    const std::vector<std::size_t> blanks_;
    const typename Query::Token leadingWord_;
    detail::ScorerTables& tables_;
    const std::uint32_t stamp_;
    std::vector<SearchedField> searched_;
    const typename Data::Store* store_ = nullptr;
};

using PhonebookFuzzyScorer = FuzzyScorer<std::string, kPhonebookFieldCount>;

} // namespace vantorel
