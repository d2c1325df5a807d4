#pragma once

#include "communication-sdk/Message.h"

#include <memory>
#include <string>

namespace vantorel {

class BaseParticipant;

// The event of a person or a team joining or leaving a room.
class MessageParticipantChange : public Message {
public:
    // The change kinds.
    static constexpr int kAdded = 0;
    static constexpr int kRemoved = 1;
    // The kind of a stored change whose content could not be read.
    static constexpr int kUnknownChange = -1;
    // How the change is stored: 1 the member's user id with the kind as a number (stored
    // kind 2), 2 the JSON of getContent (stored kind 5).
    static constexpr int kFirstForm = 1;
    static constexpr int kJsonForm = 2;

    MessageParticipantChange(std::shared_ptr<BaseParticipant> participant, int change,
                             std::weak_ptr<MessengerImpl> engine);
    // The member of the row, created when the engine does not know the person. A JSON form
    // that cannot be read is logged and leaves what was read before the fault (the member
    // may be set while the kind stays unknown); a first form whose kind is not a number
    // throws std::invalid_argument. The type is a participant change in every case.
    MessageParticipantChange(const DatabaseResultRow& row, const std::shared_ptr<Database>& database,
                             const std::shared_ptr<MessengerImpl>& engine, int version);
    ~MessageParticipantChange() override;

    // The JSON stored for the change: {"change":"<kind>","id":"<id>","type":"<0 person, 1 team>"},
    // every value a string. Empty, with a warning, for a change without a member.
    std::string getContent() const;
    std::shared_ptr<BaseParticipant> getParticipant() const { return participant_; }
    int getChange() const { return change_; }

private:
    void readFirstForm(const DatabaseResultRow& row, MessengerImpl& engine);
    void readJsonForm(const DatabaseResultRow& row, const std::shared_ptr<Database>& database,
                      const std::shared_ptr<MessengerImpl>& engine);

    std::shared_ptr<BaseParticipant> participant_;
    int change_ = kUnknownChange;
};

} // namespace vantorel
