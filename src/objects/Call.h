#pragma once

#include "communication-sdk/CallState.h"
#include "objects/UserCallData.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace vantorel {

class MessengerImpl;
class Participant;

// One call: a one-to-one call, a call with several parties being set up, or the user's part
// in a conference. It keeps one leg record per participant, keyed by the participant's SIP
// id, and holds the engine weakly. Its participant legs change only on the core thread; an
// addition asked for on another thread goes to the core thread through the engine.
class Call : public std::enable_shared_from_this<Call> {
public:
    explicit Call(std::weak_ptr<MessengerImpl> engine);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    std::string getId() const { return id_; }
    bool operator==(const Call& other) const { return id_ == other.id_; }

    bool isConference() const { return conference_; }
    void setConference(bool conference) { conference_ = conference; }
    bool isHostedByMe() const { return hostedByMe_; }
    void setHostedByMe(bool hostedByMe) { hostedByMe_ = hostedByMe; }

    // Gives a new participant (or one whose leg ended) a leg with a fresh transport id and
    // dials it at once when the call is under way. Off the core thread the engine is asked
    // to do it there; throws std::runtime_error "Old Call object used" when the engine is gone.
    void addParticipant(const std::shared_ptr<Participant>& participant, bool video);

    // Empty for a participant without a leg.
    std::string getTransportId(const std::shared_ptr<Participant>& participant) const;
    // CallStateNone for a participant without a leg.
    CallState getParticipantCallState(const std::shared_ptr<Participant>& participant) const;
    // The first running state stamps the start time, the first ended state the end time.
    void setParticipantCallState(const std::shared_ptr<Participant>& participant, CallState state);

    // Some leg has left CallStateNone.
    bool hasActiveParticipant() const;
    // There are legs and all of them ended or failed.
    bool isEnded() const;

private:
    using Legs = std::map<std::string, std::shared_ptr<UserCallData_s>>;

    std::shared_ptr<UserCallData_s> getUserCallData(const std::shared_ptr<Participant>& participant) const;
    // True when the participant is fresh and should be dialled now.
    bool addUserCallData(const std::shared_ptr<Participant>& participant, bool video);
    static void resetUserCallData(UserCallData_s& record);
    void addParticipantInternal(const std::shared_ptr<Participant>& participant, bool video);
    // Throws std::runtime_error "Old Call object used" with the warning when the engine is gone.
    std::shared_ptr<MessengerImpl> requireEngine(const char* operation) const;

    mutable std::recursive_mutex mutex_;
    std::weak_ptr<MessengerImpl> engine_;
    std::shared_ptr<Legs> legs_ = std::make_shared<Legs>();
    std::string id_;
    bool conference_ = false;
    bool hostedByMe_ = false;
};

} // namespace vantorel
