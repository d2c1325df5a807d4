/*
 * Holds what participants and teams share, a kind plus an id, and compares two of them by that
 * pair alone. The engine is held weakly, so an entry does not keep it alive, and
 * getMessengerImpl() gives null once it is gone.
 */
#include "communication-sdk/BaseParticipant.h"

#include <utility>

namespace vantorel {

BaseParticipant::BaseParticipant(std::weak_ptr<MessengerImpl> engine, BaseParticipantType kind,
                                 std::string id)
    : id_(std::move(id)), engine_(std::move(engine)), kind_(kind) {}

BaseParticipant::~BaseParticipant() = default;

const std::string& BaseParticipant::getId() const {
    return id_;
}

BaseParticipantType BaseParticipant::getBaseParticipantType() const {
    return kind_;
}

std::shared_ptr<MessengerImpl> BaseParticipant::getMessengerImpl() const {
    return engine_.lock();
}

bool BaseParticipant::operator==(const BaseParticipant& other) const {
    return kind_ == other.kind_ && id_ == other.id_;
}

void BaseParticipant::setId(std::string id) {
    id_ = std::move(id);
}

} // namespace vantorel
