#pragma once

#include <string>
#include <vector>

namespace vantorel {

// What Database::getRooms selects: every room, or the rooms of a set of people or of teams,
// optionally filtered by title, favourites first.
struct RoomIdQuery {
    // The ids of the people or teams asked for; empty: every room.
    std::vector<std::string> participantIds;
    // The ids include a team: the rooms linked to one of the ids as a team.
    bool teams = false;
    // Only rooms whose members are exactly the people given.
    bool exactMembers = true;
    // Leaves out rooms without a normal message that is not deleted.
    bool withoutEmpty = false;
    // Empty: no filter.
    std::string titleFilter;
    // The title holds the filter text anywhere (the text itself, no wildcards); otherwise the
    // text is the whole LIKE pattern.
    bool titleContains = true;
    // By title when a title filter is set; otherwise by the last normal message.
    bool sortByTitle = false;
    bool descending = true;
};

} // namespace vantorel
