#pragma once

#include "communication-sdk/BaseParticipantList.h"

#include <string>
#include <utility>

namespace vantorel {

// Which rooms a room list shows and in which order: every room, or the rooms of a set of
// people or of teams, optionally filtered by title. Made with std::make_shared.
class RoomQuery {
public:
    // The sort keys.
    static constexpr int kSortByLastMessage = 0;
    static constexpr int kSortByTitle = 1;

    explicit RoomQuery(bool includeRoomsWithoutMessages);
    RoomQuery(BaseParticipantList participants, bool includeRoomsWithoutMessages);

    // Empty: every room.
    const BaseParticipantList& getParticipants() const { return participants_; }
    // False leaves out rooms without a normal message that is not deleted.
    bool getIncludeRoomsWithoutMessages() const { return includeRoomsWithoutMessages_; }
    // kSortByTitle sorts by title when a title filter is set; anything else by the last message.
    int getSortKey() const { return sortKey_; }
    void setSortKey(int sortKey) { sortKey_ = sortKey; }
    // 1 descending, anything else ascending.
    int getSortDescending() const { return sortDescending_; }
    void setSortDescending(int sortDescending) { sortDescending_ = sortDescending; }
    const std::string& getTitleFilter() const { return titleFilter_; }
    void setTitleFilter(std::string titleFilter) { titleFilter_ = std::move(titleFilter); }
    // 0: the title holds the text anywhere (the text itself, no wildcards); anything else: the
    // text is the whole LIKE pattern.
    int getTitleFilterMode() const { return titleFilterMode_; }
    void setTitleFilterMode(int mode) { titleFilterMode_ = mode; }
    // 0: only rooms whose members are exactly the people given; anything else: further
    // members are allowed.
    int getAllowMoreMembers() const { return allowMoreMembers_; }
    void setAllowMoreMembers(int allowMoreMembers) { allowMoreMembers_ = allowMoreMembers; }

    // People and no team.
    bool hasParticipants() const;
    bool hasTeams() const;
    bool hasTitleFilter() const { return !titleFilter_.empty(); }

private:
    BaseParticipantList participants_;
    bool includeRoomsWithoutMessages_;
    int sortKey_ = kSortByLastMessage;
    int sortDescending_ = 1;
    std::string titleFilter_;
    int titleFilterMode_ = 0;
    int allowMoreMembers_ = 0;
};

} // namespace vantorel
