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
//
// A search allocates from a buffer on the stack as long as it fits there. The phone book
// scores most search texts per distinct field text instead (FuzzyScorer.h).

#include "handlers/directory/FuzzyData.h"
#include "handlers/directory/FuzzyMatch.h"
#include "handlers/directory/FuzzyQuery.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace vantorel {

namespace detail {

// A search gives up after taking this many states from its queue, or once it has put this
// many into it (each state taken may put one for every occurrence of a code point).
inline constexpr std::size_t kMaxSearchStates = 1000;
inline constexpr std::size_t kMaxPushedStates = 16 * kMaxSearchStates;

inline constexpr int kGapCost = 1000;
inline constexpr int kBlankAfterBonus = 5;
inline constexpr int kBlankBeforeBonus = 10;
inline constexpr int kLateStartCost = 400;
inline constexpr int kEarlyEndCost = 200;

// One matched code point in an immutable list, newest first. States share their common
// past, so a new state copies one pointer instead of the list; the nodes live as long as
// the search that made them.
template <std::size_t N>
struct TokenHistory {
    const TokenHistory* previous;
    std::uint32_t position;
    std::uint32_t field;
};

// Positions and indexes are 32 bits wide, like the positions of the field index: the
// queue moves states around all the time, and a smaller state moves faster.
template <std::size_t N>
struct SearchState {
    int cost = 0;
    // The next code point of the current token.
    std::uint32_t tokenPosition = 0;
    // Per field, the position after the last code point matched there; 0 while none is.
    std::array<std::uint32_t, N> fieldPositions{};
    // The field in which the current token is being matched.
    std::uint32_t field = 0;
    std::uint32_t token = 0;
    const TokenHistory<N>* history = nullptr;
};

// The priority queue of a search. It also keeps the cheapest state seen so far that has
// matched every token, which is the answer when the search gives up: a state that is
// still missing tokens never counts as a match.
//
// The states stay where they were stored; the heap orders small (cost, index) entries,
// so that sifting moves eight bytes instead of a whole state.
template <std::size_t N, typename Token>
class SearchQueue {
public:
    SearchQueue(const std::vector<Token>& tokens, std::pmr::memory_resource& memory)
        : tokens_(tokens), states_(&memory), heap_(&memory) {
        states_.reserve(32);
        heap_.reserve(32);
    }

    void push(const SearchState<N>& state) {
        if (isComplete(state) && (!bestComplete_ || state.cost < states_[*bestComplete_].cost)) {
            bestComplete_ = states_.size();
        }
        heap_.push_back({state.cost, static_cast<std::uint32_t>(states_.size())});
        states_.push_back(state);
        std::push_heap(heap_.begin(), heap_.end(), costlierFirst);
    }

    bool empty() const { return heap_.empty(); }
    bool full() const { return states_.size() >= kMaxPushedStates; }

    SearchState<N> pop() {
        std::pop_heap(heap_.begin(), heap_.end(), costlierFirst);
        const std::uint32_t index = heap_.back().index;
        heap_.pop_back();
        return states_[index];
    }

    // The cheapest state pushed so far that has matched every token.
    std::optional<SearchState<N>> bestComplete() const {
        return bestComplete_ ? std::optional(states_[*bestComplete_]) : std::nullopt;
    }

    bool isDone(const SearchState<N>& state) const { return state.token >= tokens_.size(); }

private:
    struct Entry {
        int cost;
        std::uint32_t index;
    };

    static bool costlierFirst(const Entry& a, const Entry& b) { return a.cost > b.cost; }

    // Done, or at the end of the last token (one free step from done).
    bool isComplete(const SearchState<N>& state) const {
        return isDone(state) ||
               (state.token + 1 == tokens_.size() && state.tokenPosition == tokens_.back().size());
    }

    const std::vector<Token>& tokens_;
    std::pmr::vector<SearchState<N>> states_;
    std::pmr::vector<Entry> heap_;
    std::optional<std::size_t> bestComplete_;
};

template <std::size_t N>
const TokenHistory<N>* remember(std::pmr::memory_resource& memory, const TokenHistory<N>& node) {
    return new (memory.allocate(sizeof(node), alignof(TokenHistory<N>))) TokenHistory<N>(node);
}

template <std::size_t N>
FuzzyMatch toMatch(const SearchState<N>& state) {
    FuzzyMatch match{.score = state.cost, .matched = {}};
    for (const TokenHistory<N>* node = state.history; node != nullptr; node = node->previous) {
        match.matched.emplace_back(node->position, node->field);
    }
    std::sort(match.matched.begin(), match.matched.end(), [](const auto& a, const auto& b) {
        return std::pair(a.second, a.first) < std::pair(b.second, b.first);
    });
    return match;
}

// Whether every code point that the query must match occurs in a searched field; when
// one does not, no match is possible and the search is not worth starting.
template <typename Text, std::size_t N, typename Adapter>
bool mayMatch(const FuzzyData<Text, N, Adapter>& data, const FuzzyQuery<Text, N, Adapter>& query) {
    std::uint64_t present = 0;
    for (std::size_t field = 0; field < N; ++field) {
        if (query.weights()[field]) {
            present |= data.field(field).presence(query.isCaseSensitive());
        }
    }
    return (query.requiredPresence() & ~present) == 0;
}

// Whether the query's first word may lie in the field. The search cannot leave a field
// before a blank of the query, so a start in a field that lacks a code point of the
// first word leads nowhere.
template <typename Field, typename Query>
bool mayStartIn(const Field& field, const Query& query) {
    return (query.leadingPresence() & ~field.presence(query.isCaseSensitive())) == 0;
}

// The cost of matching the token's code point at position `at` of the field, where the
// token continues from position `from`.
template <typename Field>
int matchCost(const Field& field, std::size_t at, std::size_t from, bool first, bool last) {
    const bool atEnd = at + 1 == field.size();
    const bool blankAfter = !atEnd && Field::isSpace(field.codePointAt(at + 1));
    const bool blankBefore = at > 0 && Field::isSpace(field.codePointAt(at - 1));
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
// detail::kMaxSearchStates states, or put detail::kMaxPushedStates, without finishing
// answers with the cheapest complete match it has seen, or none.
template <typename Text, std::size_t N, typename Adapter>
std::optional<FuzzyMatch> fuzzySearch(const FuzzyData<Text, N, Adapter>& data,
                                      const FuzzyQuery<Text, N, Adapter>& query) {
    using State = detail::SearchState<N>;
    if (!detail::mayMatch(data, query)) {
        return std::nullopt;
    }
    std::array<std::byte, 8192> buffer;
    std::pmr::monotonic_buffer_resource memory(buffer.data(), buffer.size());
    const auto& tokens = query.tokens();
    const auto& weights = query.weights();
    detail::SearchQueue<N, typename FuzzyQuery<Text, N, Adapter>::Token> queue(tokens, memory);

    for (std::size_t field = 0; field < N; ++field) {
        if (weights[field] && detail::mayStartIn(data.field(field), query)) {
            State start;
            start.cost = *weights[field];
            start.field = static_cast<std::uint32_t>(field);
            queue.push(start);
        }
    }
    std::size_t taken = 0;
    while (!queue.empty()) {
        const State state = queue.pop();
        if (queue.isDone(state)) {
            return detail::toMatch(state);
        }
        if (++taken > detail::kMaxSearchStates || queue.full()) {
            const auto best = queue.bestComplete();
            return best ? std::optional(detail::toMatch(*best)) : std::nullopt;
        }
        const auto& token = tokens[state.token];
        if (state.tokenPosition == token.size()) {
            State next = state;
            next.tokenPosition = 0;
            ++next.token;
            queue.push(next);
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
                next.field = static_cast<std::uint32_t>(field);
                queue.push(next);
            }
        }
        const auto& field = data.field(state.field);
        const std::size_t from = state.fieldPositions[state.field];
        const bool first = state.tokenPosition == 0;
        const bool last = state.tokenPosition + 1 == token.size();
        for (std::size_t at = from; at < field.size(); ++at) {
            if (field.searchedAt(at, query.isCaseSensitive()) != codePoint) {
                continue;
            }
            State next = state;
            next.cost += detail::matchCost(field, at, from, first, last);
            ++next.tokenPosition;
            next.fieldPositions[state.field] = static_cast<std::uint32_t>(at + 1);
            next.history =
                detail::remember<N>(memory, {state.history, static_cast<std::uint32_t>(at), state.field});
            queue.push(next);
        }
    }
    return std::nullopt;
}

} // namespace vantorel
