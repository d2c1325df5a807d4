#pragma once

#include "communication-sdk/BaseParticipantType.h"
#include "communication-sdk/NameFormat.h"

#include <memory>
#include <string>

namespace vantorel {

class MessengerImpl;

// The common base of a person (Participant) and a team (Team), so that room members, call
// members and mentions can hold both in one list. Always owned through std::shared_ptr.
// The engine is held weakly: an object may outlive the engine that made it.
class BaseParticipant : public std::enable_shared_from_this<BaseParticipant> {
public:
    virtual ~BaseParticipant();
    virtual std::string getName(NameFormat format) const = 0;

    // A person's user id, a team's list id.
    const std::string& getId() const;
    BaseParticipantType getBaseParticipantType() const;
    // Empty once the engine is gone.
    std::shared_ptr<MessengerImpl> getMessengerImpl() const;

    // Same kind and byte-wise the same id.
    bool operator==(const BaseParticipant& other) const;

protected:
    BaseParticipant(std::weak_ptr<MessengerImpl> engine, BaseParticipantType kind, std::string id);

    void setId(std::string id);

private:
    std::string id_;
    std::weak_ptr<MessengerImpl> engine_;
    // Last, so that a derived class's first small members fill the padding behind it: a
    // cached phone book holds one object per user.
    BaseParticipantType kind_;
};

} // namespace vantorel
