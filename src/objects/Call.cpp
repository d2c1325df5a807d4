#include "objects/Call.h"

#include "messenger/MessengerImpl.h"
#include "misc/Uuid.h"
#include "misc/log.h"
#include "objects/Participant.h"

#include <algorithm>
#include <stdexcept>

namespace vantorel {

namespace {

bool isEndedState(CallState state) {
    return state == CallStateCallEnded || state == CallStateCallFailed;
}

} // namespace

Call::Call(std::weak_ptr<MessengerImpl> engine)
    : engine_(std::move(engine)), id_(Uuid::generate().toString()) {
    VLOG(1, "Call object created: %s", id_.c_str());
}

Call::~Call() {
    VLOG(1, "~Call");
}

std::shared_ptr<MessengerImpl> Call::requireEngine(const char* operation) const {
    auto engine = engine_.lock();
    if (!engine) {
        VLOG_WARNING("%s called on Call with invalid MessengerImplPtr - probably an old object", operation);
        throw std::runtime_error("Old Call object used");
    }
    return engine;
}

void Call::addParticipant(const std::shared_ptr<Participant>& participant, bool video) {
    VLOG(1, "Call::addParticipant %s <- %s", id_.c_str(), participant->getSipId().c_str());
    if (isRunningOnThread("Core")) {
        addParticipantInternal(participant, video);
        return;
    }
    requireEngine("addParticipants")->addParticipant(shared_from_this(), participant, video);
}

void Call::addParticipantInternal(const std::shared_ptr<Participant>& participant, bool video) {
    if (addUserCallData(participant, video)) {
        requireEngine("doCall")->doCall(shared_from_this(), participant, video);
    }
}

bool Call::addUserCallData(const std::shared_ptr<Participant>& participant, bool video) {
    bool fresh = false;
    {
        const std::lock_guard lock(mutex_);
        auto record = getUserCallData(participant);
        if (!record) {
            record = std::make_shared<UserCallData_s>();
            record->participant = participant;
            resetUserCallData(*record);
            VLOG(1, "User added with call id %s", record->transportId.c_str());
            (*legs_)[participant->getSipId()] = record;
            fresh = true;
        } else {
            VLOG(1, "User was already in call with id %s", record->transportId.c_str());
            if (record->state == CallStateCallEnded) {
                resetUserCallData(*record);
                fresh = true;
            }
        }
        record->hasVideo = video;
    }
    return fresh && hasActiveParticipant() && !isEnded();
}

void Call::resetUserCallData(UserCallData_s& record) {
    // The participant, the authentication token and the statistics stay.
    UserCallData_s fresh;
    fresh.participant = std::move(record.participant);
    fresh.authenticationToken = std::move(record.authenticationToken);
    fresh.statistics = record.statistics;
    fresh.transportId = Uuid::generate().toString();
    record = std::move(fresh);
}

std::shared_ptr<UserCallData_s> Call::getUserCallData(const std::shared_ptr<Participant>& participant) const {
    const std::string sipId = participant->getSipId();
    const std::lock_guard lock(mutex_);
    const auto found = legs_->find(sipId);
    return found != legs_->end() ? found->second : nullptr;
}

std::string Call::getTransportId(const std::shared_ptr<Participant>& participant) const {
    const auto record = getUserCallData(participant);
    return record ? record->transportId : std::string();
}

CallState Call::getParticipantCallState(const std::shared_ptr<Participant>& participant) const {
    const auto record = getUserCallData(participant);
    return record ? record->state : CallStateNone;
}

void Call::setParticipantCallState(const std::shared_ptr<Participant>& participant, CallState state) {
    const auto record = getUserCallData(participant);
    if (!record) {
        return;
    }
    record->state = state;
    if (state == CallStateCallRunning && !record->hasBeenRunning) {
        record->startTime = std::chrono::system_clock::now();
        record->hasBeenRunning = true;
    } else if (state == CallStateCallEnded && !record->endTime) {
        record->endTime = std::chrono::system_clock::now();
    }
}

bool Call::hasActiveParticipant() const {
    const std::lock_guard lock(mutex_);
    return std::any_of(legs_->begin(), legs_->end(),
                       [](const auto& leg) { return leg.second->state != CallStateNone; });
}

bool Call::isEnded() const {
    const std::lock_guard lock(mutex_);
    return !legs_->empty() && std::all_of(legs_->begin(), legs_->end(),
                                          [](const auto& leg) { return isEndedState(leg.second->state); });
}

} // namespace vantorel
