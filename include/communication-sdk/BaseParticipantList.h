#pragma once

#include "communication-sdk/BaseParticipant.h"
#include "communication-sdk/NameFormat.h"

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace vantorel {

class Participant;
class Team;

// Participants and teams travelling together, in the order they were added: room member
// lists, the arguments of member changes, call members. Entries may repeat. A plain value.
class BaseParticipantList {
public:
    BaseParticipantList();
    BaseParticipantList(const std::vector<std::shared_ptr<Participant>>& participants);
    BaseParticipantList(const std::vector<std::shared_ptr<Team>>& teams);
    BaseParticipantList(std::initializer_list<std::shared_ptr<BaseParticipant>> entries);

    // Replaces every entry.
    void assignParticipants(const std::vector<std::shared_ptr<Participant>>& participants);
    void add(std::shared_ptr<BaseParticipant> entry);
    void addParticipants(std::vector<std::shared_ptr<Participant>> participants);
    void addTeams(std::vector<std::shared_ptr<Team>> teams);
    // Removes every entry of the same kind and id.
    void remove(std::shared_ptr<BaseParticipant> entry);

    // The direct participants in list order (teams are not expanded), without the own user
    // when skipMe is set.
    std::vector<std::shared_ptr<Participant>> getParticipants(bool skipMe) const;
    // Every participant, each team replaced by its members, without the own user when skipMe
    // is set: ascending by SIP id, each SIP id once.
    std::vector<std::shared_ptr<Participant>> getAllParticipants(bool skipMe) const;
    std::vector<std::shared_ptr<Team>> getTeams() const;
    bool hasTeams() const;
    // Whether an entry of the same kind and id is listed: a team among the teams, a
    // participant among the direct participants, or with expandTeams among those of
    // getAllParticipants. The own user counts like anyone.
    bool contains(const std::shared_ptr<BaseParticipant>& entry, bool expandTeams) const;
    // Whether an entry (teams included) has the id, byte for byte; with expandTeams whether
    // a participant of getAllParticipants has it.
    bool containsId(std::string id, bool expandTeams) const;

    // index must lie within 0 to size() - 1.
    const std::shared_ptr<BaseParticipant>& operator[](int index) const;
    // Same size, and at each position the same kind and id.
    bool operator==(const BaseParticipantList& other) const;
    std::size_t size() const;

    // Byte-wise ascending; entries with equal keys end in any order.
    void sortById();
    void sortByName(NameFormat format);

    // Logs the title and then each entry's id, at detail level 1.
    void print(std::string title) const;

    // The entries of first, then those of second; repeats are kept.
    static BaseParticipantList merge(const BaseParticipantList& first, const BaseParticipantList& second);

private:
    std::vector<std::shared_ptr<BaseParticipant>> entries_;
};

} // namespace vantorel
