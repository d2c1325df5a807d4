#pragma once

// The fuzzy matcher: a lowest-cost-first search over partial matches of the query's
// tokens in the fields of one record. Each step matches the next code point of the
// current token at a later position of the current field, moves to another field at a
// blank of the token, or finishes the token. Costs only grow, so the first state taken
// from the queue that has matched every token is a cheapest match.
//
// What costs what: entering a field costs its weight (going back to a field that already
// holds a match costs nothing); a token that does not start at the beginning of its field
// costs 400 plus its start position; a gap inside a token costs 1000, less 5 when a blank
// follows the matched code point and less 10 when one precedes it; a token that ends
// before the end of its field costs 200.

#include "handlers/FuzzyData.h"
#include "handlers/FuzzyMatch.h"
#include "handlers/FuzzyQuery.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <queue>
#include <utility>
#include <vector>

namespace vantorel {

namespace detail {

// A search gives up after taking this many states from its queue.
inline constexpr std::size_t kMaxSearchStates = 1000;

inline constexpr int kGapCost = 1000;
inline constexpr int kBlankAfterBonus = 5;
inline constexpr int kBlankBeforeBonus = 10;
inline constexpr int kLateStartCost = 400;
inline constexpr int kEarlyEndCost = 200;

// One matched code point in an immutable list, newest first; states share their common
// past, so a new state copies one pointer instead of the list.
template <std::size_t N>
struct TokenHistory {
    std::shared_ptr<const TokenHistory> previous;
    std::size_t position;
    std::size_t field;
};

template <std::size_t N>
struct SearchState {
    int cost = 0;
    // The next code point of the current token.
    std::size_t tokenPosition = 0;
    // Per field, the position after the last code point matched there; 0 while none is.
    std::array<std::size_t, N> fieldPositions{};
    // The field in which the current token is being matched.
    std::size_t field = 0;
    std::size_t token = 0;
    std::shared_ptr<const TokenHistory<N>> history;
};

// The priority queue of a search. It also keeps the cheapest state seen so far that has
// matched every token, which is the answer when the search gives up: a state that is
// still missing tokens never counts as a match.
template <std::size_t N, typename Token>
class SearchQueue {
public:
    explicit SearchQueue(const std::vector<Token>& tokens)
        : tokens_(tokens), heap_(CostlierFirst(), reserved()) {}

    void push(SearchState<N> state) {
        if (isComplete(state) && (!bestComplete_ || state.cost < bestComplete_->cost)) {
            bestComplete_ = state;
        }
        heap_.push(std::move(state));
    }

    bool empty() const { return heap_.empty(); }

    SearchState<N> pop() {
        SearchState<N> state = heap_.top();
        heap_.pop();
        return state;
    }

    const std::optional<SearchState<N>>& bestComplete() const { return bestComplete_; }

    bool isDone(const SearchState<N>& state) const { return state.token >= tokens_.size(); }

private:
    // Room for the states of a typical search, so that it allocates the queue once.
    static std::vector<SearchState<N>> reserved() {
        std::vector<SearchState<N>> storage;
        storage.reserve(32);
        return storage;
    }

    struct CostlierFirst {
        bool operator()(const SearchState<N>& a, const SearchState<N>& b) const { return a.cost > b.cost; }
    };
    using Heap = std::priority_queue<SearchState<N>, std::vector<SearchState<N>>, CostlierFirst>;

    // Done, or at the end of the last token (one free step from done).
    bool isComplete(const SearchState<N>& state) const {
        return isDone(state) ||
               (state.token + 1 == tokens_.size() && state.tokenPosition == tokens_.back().size());
    }

    const std::vector<Token>& tokens_;
    Heap heap_;
    std::optional<SearchState<N>> bestComplete_;
};

template <std::size_t N>
FuzzyMatch toMatch(const SearchState<N>& state) {
    FuzzyMatch match{.score = state.cost, .matched = {}};
    for (const TokenHistory<N>* node = state.history.get(); node != nullptr; node = node->previous.get()) {
        match.matched.emplace_back(node->position, node->field);
    }
    std::sort(match.matched.begin(), match.matched.end(), [](const auto& a, const auto& b) {
        return std::pair(a.second, a.first) < std::pair(b.second, b.first);
    });
    return match;
}

// The cost of matching the token's code point at position `at` of the field, where the
// token continues from position `from`.
template <typename Adapter, typename CodePoint>
int matchCost(const std::vector<CodePoint>& field, std::size_t at, std::size_t from, bool first, bool last) {
    const bool atEnd = at + 1 == field.size();
    const bool blankAfter = !atEnd && Adapter::isSpace(field[at + 1]);
    const bool blankBefore = at > 0 && Adapter::isSpace(field[at - 1]);
    const int bonus = (blankAfter ? kBlankAfterBonus : 0) + (blankBefore ? kBlankBeforeBonus : 0);
    int cost = 0;
    if (!first && at != from) {
        cost += kGapCost - bonus;
    }
    if (first && at != 0) {
        cost += static_cast<int>(at) + kLateStartCost;
    }
    if (last && !atEnd) {
        cost += kEarlyEndCost;
    }
    return cost;
}

} // namespace detail

// The cheapest match of the query in the record, or none. A search that has taken
// detail::kMaxSearchStates states without finishing answers with the cheapest complete
// match it has seen, or none.
template <typename Text, std::size_t N, typename Adapter>
std::optional<FuzzyMatch> fuzzySearch(const FuzzyData<Text, N, Adapter>& data,
                                      const FuzzyQuery<Text, N, Adapter>& query) {
    using State = detail::SearchState<N>;
    using History = detail::TokenHistory<N>;
    const auto& tokens = query.tokens();
    const auto& weights = query.weights();
    detail::SearchQueue<N, typename FuzzyQuery<Text, N, Adapter>::Token> queue(tokens);

    for (std::size_t field = 0; field < N; ++field) {
        if (weights[field]) {
            State start;
            start.cost = *weights[field];
            start.field = field;
            queue.push(std::move(start));
        }
    }
    std::size_t taken = 0;
    while (!queue.empty()) {
        const State state = queue.pop();
        if (queue.isDone(state)) {
            return detail::toMatch(state);
        }
        if (++taken > detail::kMaxSearchStates) {
            const auto& best = queue.bestComplete();
            return best ? std::optional(detail::toMatch(*best)) : std::nullopt;
        }
        const auto& token = tokens[state.token];
        if (state.tokenPosition == token.size()) {
            State next = state;
            next.tokenPosition = 0;
            ++next.token;
            queue.push(std::move(next));
            continue;
        }
        const auto codePoint = token[state.tokenPosition];
        if (Adapter::isSpace(codePoint)) {
            for (std::size_t field = 0; field < N; ++field) {
                if (field == state.field || !weights[field]) {
                    continue;
                }
                State next = state;
                next.cost += state.fieldPositions[field] != 0 ? 0 : *weights[field];
                ++next.tokenPosition;
                next.field = field;
                queue.push(std::move(next));
            }
        }
        const auto& field = data.field(state.field);
        const auto positions = field.positionsOf(codePoint, query.isCaseSensitive());
        const std::size_t from = state.fieldPositions[state.field];
        const bool first = state.tokenPosition == 0;
        const bool last = state.tokenPosition + 1 == token.size();
        for (auto at = std::lower_bound(positions.begin(), positions.end(), from); at != positions.end();
             ++at) {
            State next = state;
            next.cost += detail::matchCost<Adapter>(field.codePoints(), *at, from, first, last);
            ++next.tokenPosition;
            next.fieldPositions[state.field] = *at + 1;
            next.history = std::make_shared<const History>(History{state.history, *at, state.field});
            queue.push(std::move(next));
        }
    }
    return std::nullopt;
}

} // namespace vantorel
