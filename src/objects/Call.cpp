/*
 * Keeps the state of one call: a map of legs keyed by SIP id, one record per participant, plus the
 * lists of conference members and of those who left. Per-participant getters and setters mostly go
 * through readLeg() and changeLeg(), which find the leg under mutex_ and give a fallback, or do
 * nothing, when there is none. Methods call each other with mutex_ held, so it has to be a
 * recursive mutex. Actions are handed to the engine, which is held weakly, and throw once it is
 * gone. A leg must be added before its setters have an effect.
 */
#include "communication-sdk/Call.h"

#include "communication-sdk/BaseParticipantList.h"
#include "communication-sdk/Participant.h"
#include "messenger/MessengerImpl.h"
#include "misc/Uuid.h"
#include "misc/log.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>

namespace vantorel {

namespace {

using Participants = Call::Participants;

// A failed leg counts as over just like an ended one. Some checks below, such as the reuse of a
// record in addUserCallData(), test CallStateCallEnded alone.
bool isEndedState(CallState state) {
    return state == CallStateCallEnded || state == CallStateCallFailed;
}

bool isOneOf(CallState state, std::initializer_list<CallState> states) {
    return std::find(states.begin(), states.end(), state) != states.end();
}

// Membership as participant lists define it: the same kind and user id.
bool listed(const Participants& list, const std::shared_ptr<Participant>& participant) {
    // A null participant is on no list, so callers need no check of their own. The cast selects
    // the comparison of the base class.
    return participant && std::any_of(list.begin(), list.end(), [&participant](const auto& entry) {
               return static_cast<const BaseParticipant&>(*entry) == *participant;
           });
}

// 0 stands for "no time set", and startTimeOf() and getCallEndTime() rely on that. Fractions of a
// second are cut off.
std::int32_t secondsSinceEpoch(const std::optional<UserCallData_s::TimePoint>& time) {
    if (!time) {
        return 0;
    }
    return static_cast<std::int32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(time->time_since_epoch()).count());
}

double wholeMillisecondsAsSeconds(std::chrono::system_clock::duration elapsed) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()) / 1000.0;
}

// A leg is authenticated once its media encryption is up and the server checked and accepted
// its peer's DTLS certificate: a peer whose certificate nobody accepted (none given, no answer
// from the server, no check for this kind of peer) could be anybody who answered.
bool isLegAuthenticated(const UserCallData_s& record) {
    return !record.authenticationToken.empty() && record.peerCertificateAccepted;
}

// Measures the time from the start of the call to the moment the leg became authenticated.
void noteAuthenticationTime(UserCallData_s& record, std::chrono::system_clock::time_point time) {
    // Token and certificate may arrive in either order, so both setters call this and the later
    // one passes the test. With a start at 10.0 s, a token at 10.4 s and the certificate at 10.9
    // s, the result is 0.9. A leg that has not started yet gets 0.
    if (isLegAuthenticated(record)) {
        record.timeToAuthenticated = record.startTime ? wholeMillisecondsAsSeconds(time - *record.startTime) : 0;
    }
}

} // namespace

Call::Call(std::weak_ptr<MessengerImpl> engine)
    : engine_(std::move(engine)), id_(Uuid::generate().toString()) {
    VLOG(1, "Call object created: %s", id_.c_str());
}

// Nothing may be dialled from a constructor: doCall() uses shared_from_this(), which throws until
// a std::shared_ptr owns the object. While every leg is in CallStateNone, addUserCallData()
// returns false and only the record is made.
Call::Call(const std::shared_ptr<Participant>& participant, std::weak_ptr<MessengerImpl> engine)
    : Call(std::move(engine)) {
    addParticipantInternal(participant, false);
}

Call::Call(const Participants& participants, std::weak_ptr<MessengerImpl> engine) : Call(std::move(engine)) {
    initParticipants(participants);
}

Call::~Call() {
    VLOG(1, "~Call");
}

// An empty clock brings back the system clock.
void Call::setClock(WallClock clock) {
    const std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

// The clock runs with mutex_ held, so it must not wait for another thread that needs this call.
Call::TimePoint Call::now() const {
    const std::lock_guard lock(mutex_);
    return clock_ ? clock_() : std::chrono::system_clock::now();
}

bool Call::isConference() const {
    const std::lock_guard lock(mutex_);
    return conference_;
}

void Call::setConference(bool conference) {
    const std::lock_guard lock(mutex_);
    conference_ = conference;
}

bool Call::isHostedByMe() const {
    const std::lock_guard lock(mutex_);
    return hostedByMe_;
}

void Call::setHostedByMe(bool hostedByMe) {
    const std::lock_guard lock(mutex_);
    hostedByMe_ = hostedByMe;
}

std::int32_t Call::getPendingPause() const {
    const std::lock_guard lock(mutex_);
    return pendingPause_;
}

void Call::setPendingPause(std::int32_t pendingPause) {
    const std::lock_guard lock(mutex_);
    pendingPause_ = pendingPause;
}

std::shared_ptr<MessengerImpl> Call::getMessengerImpl() const {
    return engine_.lock();
}

// Turns an expired engine into an exception; the operation name goes to the log only. The returned
// pointer keeps the engine alive until the caller's statement is done.
std::shared_ptr<MessengerImpl> Call::requireEngine(const char* operation) const {
    auto engine = getMessengerImpl();
    if (!engine) {
        VLOG_WARNING("%s called on Call with invalid MessengerImplPtr - probably an old object", operation);
        throw std::runtime_error("Old Call object used");
    }
    return engine;
}

// ---- Adding participants ----

void Call::addParticipant(const std::shared_ptr<Participant>& participant, bool video) {
    VLOG(1, "Call::addParticipant %s <- %s", id_.c_str(), participant->getSipId().c_str());
    // On the Core thread the work is done at once. Other threads pass it to the engine together
    // with a shared pointer to this call, so the call must be owned by a std::shared_ptr.
    if (isRunningOnThread("Core")) {
        addParticipantInternal(participant, video);
        return;
    }
    requireEngine("addParticipants")->addParticipant(shared_from_this(), participant, video);
}

void Call::addParticipants(const Participants& participants, bool video) {
    VLOG(1, "Call::addParticipants %lu", static_cast<unsigned long>(participants.size()));
    if (isRunningOnThread("Core")) {
        addParticipantsSafe(participants, video);
        return;
    }
    requireEngine("addParticipants")->addParticipants(shared_from_this(), participants, video);
}

// The record has to exist before the engine is asked to dial. addUserCallData() has released the
// lock by then, so this method does not hold it during doCall().
void Call::addParticipantInternal(const std::shared_ptr<Participant>& participant, bool video) {
    if (addUserCallData(participant, video)) {
        doCall(participant, video);
    }
}

void Call::addParticipantsSafe(const Participants& participants, bool video) {
    bool dial = false;
    for (const std::shared_ptr<Participant>& participant : participants) {
        // The call stands left of the || on purpose: with dial first, the first true would
        // short-circuit the rest, and the remaining participants would get no record.
        dial = addUserCallData(participant, video) || dial;
    }
    if (dial) {
        // One request covers the whole list as soon as a single leg in it asks for dialling.
        requireEngine("addParticipantsSafe")->doCall(shared_from_this(), participants, video);
    }
}

void Call::initParticipants(const Participants& participants) {
    {
        // The lock covers just the swap of the map, so it is not held if adding a participant goes
        // on to call the engine.
        const std::lock_guard lock(mutex_);
        legs_ = std::make_shared<Legs>();
    }
    for (const std::shared_ptr<Participant>& participant : participants) {
        addParticipantInternal(participant, false);
    }
}

// Makes or revives the leg and tells the caller whether to dial. The answer is true only for a new
// or reset leg in a call where some leg has left CallStateNone and not all are over. Adding
// somebody whose leg is running changes the video flag and returns false.
bool Call::addUserCallData(const std::shared_ptr<Participant>& participant, bool video) {
    const std::lock_guard lock(mutex_);
    bool fresh = false;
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
        // An ended leg is reused for the next attempt. In other states the record keeps its
        // transport id, times and state.
        if (record->state == CallStateCallEnded) {
            resetUserCallData(*record);
            fresh = true;
        }
    }
    // Set after the reset, which would otherwise drop it, and also for a leg that was already
    // there.
    record->hasVideo = video;
    // While every leg is still being set up nobody is dialled here.
    return fresh && hasActiveParticipant() && !isEnded();
}

// What is not carried over goes back to its default, including state, start and end time and
// peerCertificateAccepted. The kept token therefore does not authenticate the leg by itself. A new
// transport id is drawn for each attempt.
void Call::resetUserCallData(UserCallData_s& record) const {
    // The participant, the authentication token and the statistics stay.
    UserCallData_s fresh;
    fresh.participant = std::move(record.participant);
    fresh.authenticationToken = std::move(record.authenticationToken);
    fresh.statistics = record.statistics;
    fresh.transportId = Uuid::generate().toString();
    // Assigns into the existing object instead of replacing the pointer in the map, so whoever
    // holds the record sees the reset too. It comes last because the kept values are first moved
    // out of record.
    record = std::move(fresh);
}

// Finds a leg by SIP id, whereas listed() compares kind and user id. The record returned is the
// live one, not a copy, so its fields must be used under mutex_; the callers here take the lock
// before calling and keep it while they use the record.
std::shared_ptr<UserCallData_s> Call::getUserCallData(const std::shared_ptr<Participant>& participant) const {
    if (!participant) {
        return nullptr;
    }
    const std::string sipId = participant->getSipId();
    const std::lock_guard lock(mutex_);
    const auto found = legs_->find(sipId);
    return found != legs_->end() ? found->second : nullptr;
}

// Lookup and read happen under one lock, and the value is copied out, so the result stays valid
// after unlocking. The fallback is returned when the participant is null or has no leg.
template <typename Value, typename Read>
Value Call::readLeg(const std::shared_ptr<Participant>& participant, Value fallback, const Read& read) const {
    const std::lock_guard lock(mutex_);
    const auto record = getUserCallData(participant);
    return record ? Value(read(*record)) : fallback;
}

// Does nothing for a null participant or one without a leg, so a setter can never create a leg.
template <typename Change>
void Call::changeLeg(const std::shared_ptr<Participant>& participant, const Change& change) {
    const std::lock_guard lock(mutex_);
    if (const auto record = getUserCallData(participant)) {
        change(*record);
    }
}

// ---- Listing participants ----

Participants Call::getParticipants(bool includeEnded) const {
    const std::lock_guard lock(mutex_);
    Participants participants;
    for (const auto& [sipId, record] : *legs_) {
        if (includeEnded || !isEndedState(record->state)) {
            participants.push_back(record->participant);
        }
    }
    // Conference members follow the legs, and somebody who is in both appears once. A member whose
    // own leg has ended is still listed, even without includeEnded.
    for (const std::shared_ptr<Participant>& member : conferenceParticipants_) {
        if (!listed(participants, member)) {
            participants.push_back(member);
        }
    }
    return participants;
}

// Picks who the user is dealing with outside the conference. With A running, then B and C
// dialling, C is chosen; with A and B both running, A is. If all are paused the result is null.
std::shared_ptr<Participant> Call::selectPrimaryParticipant(const Participants& participants) const {
    std::shared_ptr<Participant> primary;
    for (const std::shared_ptr<Participant>& participant : participants) {
        if (isParticipantInConference(participant)) {
            continue;
        }
        const CallState state = getParticipantCallState(participant);
        // The last one being set up wins, else the first running one.
        if (isOneOf(state, {CallStateNone, CallStatePreDialling, CallStateDialling, CallStateCallConnected})) {
            primary = participant;
        } else if (state == CallStateCallRunning && !primary) {
            primary = participant;
        }
    }
    return primary;
}

Participants Call::getActiveParticipants() const {
    const std::lock_guard lock(mutex_);
    Participants participants = getParticipants(false);
    // A lone participant is active whatever its state, even when paused. With more, a conference
    // makes all its members active, and otherwise at most one participant is.
    if (participants.size() == 1) {
        return participants;
    }
    if (conference_) {
        std::erase_if(participants, [this](const auto& participant) { return !isParticipantInConference(participant); });
        return participants;
    }
    const std::shared_ptr<Participant> primary = selectPrimaryParticipant(participants);
    return primary ? Participants{primary} : Participants{};
}

Participants Call::getSecondaryParticipants() const {
    const std::lock_guard lock(mutex_);
    // What remains is neither active nor still in CallStateNone, for example a paused leg beside a
    // running one.
    const Participants active = getActiveParticipants();
    Participants participants = getParticipants(false);
    std::erase_if(participants, [&](const auto& participant) {
        return getParticipantCallState(participant) == CallStateNone || listed(active, participant);
    });
    return participants;
}

std::int32_t Call::getParticipantGroup(const std::shared_ptr<Participant>& participant) const {
    // Gives 0 for active, 1 for secondary and 2 for neither. With A running, B paused and C in
    // CallStateNone outside a conference, A is 0, B is 1 and C is 2. getDescription() uses the
    // number as an array index.
    const std::lock_guard lock(mutex_);
    if (listed(getActiveParticipants(), participant)) {
        return 0;
    }
    return listed(getSecondaryParticipants(), participant) ? 1 : 2;
}

// ---- Conference ----

bool Call::inConferenceList(const std::shared_ptr<Participant>& participant) const {
    const std::lock_guard lock(mutex_);
    return listed(conferenceParticipants_, participant);
}

bool Call::inLeftList(const std::shared_ptr<Participant>& participant) const {
    const std::lock_guard lock(mutex_);
    return listed(leftParticipants_, participant);
}

bool Call::isParticipantInConference(const std::shared_ptr<Participant>& participant) const {
    // Being on the conference list is enough. Otherwise the flag on the participant's own leg
    // decides, and it no longer counts once that leg is in CallStateCallEnded.
    const std::lock_guard lock(mutex_);
    if (inConferenceList(participant)) {
        return true;
    }
    return readLeg(participant, false, [](const UserCallData_s& record) {
        return record.inConference && record.state != CallStateCallEnded;
    });
}

// Marks the leg only; conferenceParticipants_ is not touched.
void Call::setInConference(const std::shared_ptr<Participant>& participant, bool inConference) {
    changeLeg(participant, [inConference](UserCallData_s& record) { record.inConference = inConference; });
}

Call::Participants Call::getConferenceParticipants() const {
    const std::lock_guard lock(mutex_);
    return conferenceParticipants_;
}

Call::Participants Call::getLeftParticipants() const {
    const std::lock_guard lock(mutex_);
    return leftParticipants_;
}

// Takes the complete new member list and works out who left. With members A and B and C gone, a
// new list of B and C takes C off the left list and puts A on it.
void Call::setConferenceParticipants(const Participants& participants) {
    const std::lock_guard lock(mutex_);
    Participants left = leftParticipants_;
    // Who is back is no longer gone; who is missing from the new list has left.
    std::erase_if(left, [&participants](const auto& participant) { return listed(participants, participant); });
    // This loop needs the old member list, so it must run before the assignment below.
    for (const std::shared_ptr<Participant>& member : conferenceParticipants_) {
        if (!listed(participants, member) && !listed(left, member)) {
            left.push_back(member);
        }
    }
    conferenceParticipants_ = participants;
    // Sorts the list, removes duplicates and leaves out the own user, who is thus never reported
    // as having left.
    leftParticipants_ = BaseParticipantList(left).getAllParticipants(true);
}

std::shared_ptr<Participant> Call::getConferenceHost() const {
    {
        const std::lock_guard lock(mutex_);
        if (!hostedByMe_) {
            if (!conference_) {
                return nullptr;
            }
            for (const auto& [sipId, record] : *legs_) {
                if (!isEndedState(record->state)) {
                    return record->participant;
                }
            }
            return nullptr;
        }
    }
    // The engine is asked without the call's lock held.
    return requireEngine("getConferenceHost")->getOwnParticipant();
}

void Call::updateParticipant(const std::shared_ptr<Participant>& participant) {
    const std::lock_guard lock(mutex_);
    const auto record = getUserCallData(participant);
    // Without a leg the conference list is left alone as well.
    if (!record) {
        return;
    }
    // The map key stays right, because the leg was found by the SIP id of the new object.
    record->participant = participant;
    const auto same = std::find_if(conferenceParticipants_.begin(), conferenceParticipants_.end(),
                                   [&participant](const auto& member) { return *member == *participant; });
    if (same != conferenceParticipants_.end()) {
        *same = participant;
    }
}

Participants Call::takeParticipantsFrom(const std::shared_ptr<Call>& other) {
    // Taking from itself must stop here, or the clearing at the end would wipe this call's own
    // legs.
    if (other.get() == this) {
        return getParticipants(true);
    }
    const std::lock_guard lock(mutex_);
    std::shared_ptr<Legs> taken;
    {
        // The other call's lock is needed just to fetch the map pointer. The walk below uses the
        // old map, which clearParticipants() replaces and does not empty.
        const std::lock_guard otherLock(other->mutex_);
        taken = other->legs_;
    }
    Participants participants;
    for (const auto& [sipId, record] : *taken) {
        participants.push_back(record->participant);
        // A leg already held under the same SIP id wins, and emplace() then leaves it unchanged.
        // Records are shared, not copied, so state, times and transport id move along.
        legs_->emplace(sipId, record);
    }
    // Empties the legs of the other call only; its conference and left lists remain.
    other->clearParticipants();
    return participants;
}

void Call::clearParticipants() {
    const std::lock_guard lock(mutex_);
    // A new map, so that a taker still walking the old one is not disturbed.
    legs_ = std::make_shared<Legs>();
}

// ---- Per participant ----

CallState Call::getParticipantCallState(const std::shared_ptr<Participant>& participant) const {
    const std::lock_guard lock(mutex_);
    // An own leg has the final word. Members known only from the conference list have no record
    // and count as running, those on the left list as ended, and strangers as CallStateNone.
    if (const auto record = getUserCallData(participant)) {
        return record->state;
    }
    if (inConferenceList(participant)) {
        return CallStateCallRunning;
    }
    return inLeftList(participant) ? CallStateCallEnded : CallStateNone;
}

// The start is stamped on the first run only, so pausing and resuming keeps it. Running at 100 s,
// paused at 130 s, running again at 140 s and ended at 160 s gives a duration of 60 s. The first
// end time is likewise kept until the record is reset.
void Call::setParticipantCallState(const std::shared_ptr<Participant>& participant, CallState state) {
    const TimePoint time = now();
    changeLeg(participant, [state, time](UserCallData_s& record) {
        record.state = state;
        if (state == CallStateCallRunning && !record.hasBeenRunning) {
            record.startTime = time;
            record.hasBeenRunning = true;
        } else if (state == CallStateCallEnded && !record.endTime) {
            record.endTime = time;
        }
    });
}

// Tests a range of the enum, so the order of the CallState values matters: a state inserted
// between these two would count as active. This is unrelated to getActiveParticipants().
bool Call::isParticipantActive(const std::shared_ptr<Participant>& participant) const {
    return readLeg(participant, false, [](const UserCallData_s& record) {
        return record.state >= CallStatePreDialling && record.state <= CallStateCallPausedByRemote;
    });
}

bool Call::isParticipantRunning(const std::shared_ptr<Participant>& participant) const {
    const std::lock_guard lock(mutex_);
    // In a conference this is false for everybody, whatever the state of the leg.
    return !conference_ &&
           readLeg(participant, false, [](const UserCallData_s& record) { return record.state == CallStateCallRunning; });
}

bool Call::isParticipantPausedByMe(const std::shared_ptr<Participant>& participant) const {
    return readLeg(participant, false,
                   [](const UserCallData_s& record) { return record.state == CallStateCallPausedByMe; });
}

bool Call::hasBeenRunning(const std::shared_ptr<Participant>& participant) const {
    return readLeg(participant, false, [](const UserCallData_s& record) { return record.hasBeenRunning; });
}

bool Call::isOutgoing(const std::shared_ptr<Participant>& participant) const {
    return readLeg(participant, false, [](const UserCallData_s& record) { return record.outgoing; });
}

// Passing true starts the time that getSecondsSinceOutgoingInitiated() reports until setRinging()
// clears it. Passing false leaves an earlier placed time as it is.
void Call::setOutgoing(const std::shared_ptr<Participant>& participant, bool outgoing) {
    const TimePoint time = now();
    changeLeg(participant, [outgoing, time](UserCallData_s& record) {
        record.outgoing = outgoing;
        if (outgoing) {
            record.outgoingPlacedTime = time;
        }
    });
}

bool Call::hasVideo(const std::shared_ptr<Participant>& participant) const {
    return readLeg(participant, false, [](const UserCallData_s& record) { return record.hasVideo; });
}

void Call::setHasVideo(const std::shared_ptr<Participant>& participant, bool video) {
    changeLeg(participant, [video](UserCallData_s& record) { record.hasVideo = video; });
}

CallAudioCodec Call::getAudioCodec(const std::shared_ptr<Participant>& participant) const {
    return readLeg(participant, CallAudioCodecUnknown, [](const UserCallData_s& record) { return record.audioCodec; });
}

void Call::setAudioCodec(const std::shared_ptr<Participant>& participant, CallAudioCodec codec) {
    changeLeg(participant, [codec](UserCallData_s& record) { record.audioCodec = codec; });
}

std::string Call::getTransportId(const std::shared_ptr<Participant>& participant) const {
    return readLeg(participant, std::string(), [](const UserCallData_s& record) { return record.transportId; });
}

std::string Call::getCallServerId(const std::shared_ptr<Participant>& participant) const {
    return readLeg(participant, std::string(), [](const UserCallData_s& record) { return record.callServerId; });
}

void Call::setCallServerId(const std::shared_ptr<Participant>& participant, const std::string& callServerId) {
    changeLeg(participant, [&callServerId](UserCallData_s& record) { record.callServerId = callServerId; });
}

// Without a leg the reason reads as CallEndedReasonError, so the value alone does not prove that a
// leg failed.
CallEndedReason Call::getCallEndedReason(const std::shared_ptr<Participant>& participant) const {
    return readLeg(participant, CallEndedReasonError, [](const UserCallData_s& record) { return record.endReason; });
}

void Call::setCallEndedReason(const std::shared_ptr<Participant>& participant, CallEndedReason reason) {
    changeLeg(participant, [reason](UserCallData_s& record) { record.endReason = reason; });
}

std::string Call::getAuthenticationToken(const std::shared_ptr<Participant>& participant) const {
    return readLeg(participant, std::string(),
                   [](const UserCallData_s& record) { return record.authenticationToken; });
}

// An empty token makes the leg unauthenticated again, but the time measured earlier stays.
void Call::setAuthenticationToken(const std::shared_ptr<Participant>& participant, const std::string& token) {
    const TimePoint time = now();
    changeLeg(participant, [&token, time](UserCallData_s& record) {
        record.authenticationToken = token;
        noteAuthenticationTime(record, time);
    });
}

// There is no way to withdraw the acceptance through this setter; resetUserCallData() returns the
// flag to its default.
void Call::setPeerCertificateAccepted(const std::shared_ptr<Participant>& participant) {
    const TimePoint time = now();
    changeLeg(participant, [time](UserCallData_s& record) {
        record.peerCertificateAccepted = true;
        noteAuthenticationTime(record, time);
    });
}

bool Call::isAuthenticated(const std::shared_ptr<Participant>& participant) const {
    const std::lock_guard lock(mutex_);
    // A member without a leg of its own is reached through the legs of this call, so it counts as
    // authenticated only if all of them are. One authenticated leg out of two gives state 1, hence
    // false.
    if (inConferenceList(participant)) {
        return getAuthenticationState() == 0;
    }
    return readLeg(participant, false, isLegAuthenticated);
}

bool Call::isPeerUnverified(const std::shared_ptr<Participant>& participant) const {
    return readLeg(participant, false, [](const UserCallData_s& record) { return record.peerUnverified; });
}

// This flag is separate from the authentication check, and isLegAuthenticated() does not look at
// it.
void Call::setPeerUnverified(const std::shared_ptr<Participant>& participant) {
    changeLeg(participant, [](UserCallData_s& record) { record.peerUnverified = true; });
}

double Call::getTimeToRinging(const std::shared_ptr<Participant>& participant) const {
    return readLeg(participant, 0.0, [](const UserCallData_s& record) { return record.timeToRinging; });
}

double Call::getTimeToAuthenticated(const std::shared_ptr<Participant>& participant) const {
    return readLeg(participant, 0.0, [](const UserCallData_s& record) { return record.timeToAuthenticated; });
}

// An unset time gives 0, so a phase that has not begun or is already over reads as 0.
double Call::secondsSince(const std::optional<TimePoint>& since) const {
    return since ? wholeMillisecondsAsSeconds(now() - *since) : 0;
}

double Call::getSecondsSinceOutgoingInitiated(const std::shared_ptr<Participant>& participant) const {
    return readLeg(participant, 0.0,
                   [this](const UserCallData_s& record) { return secondsSince(record.outgoingPlacedTime); });
}

double Call::getSecondsSinceOutgoingRinging(const std::shared_ptr<Participant>& participant) const {
    return readLeg(participant, 0.0,
                   [this](const UserCallData_s& record) { return secondsSince(record.outgoingRingingTime); });
}

// Ends the placing phase and begins the ringing one. Placed at 10.0 s and ringing at 12.5 s, the
// time to ringing is 2.5. From then on getSecondsSinceOutgoingInitiated() gives 0 and
// getSecondsSinceOutgoingRinging() counts from 12.5 s.
void Call::setRinging(const std::shared_ptr<Participant>& participant) {
    const TimePoint time = now();
    changeLeg(participant, [time](UserCallData_s& record) {
        VLOG(1, "Clear outgoing_initiated for call as it is now ringing");
        record.outgoingRingingTime = time;
        // Without a placed time (an incoming leg, a second ringing report) the measured
        // time to ringing stays as it was.
        if (record.outgoingPlacedTime) {
            record.timeToRinging = std::chrono::duration<double>(time - *record.outgoingPlacedTime).count();
        }
        // Must follow the measurement above, which still needs the placed time.
        record.outgoingPlacedTime.reset();
    });
}

// Stops the ringing time only; the call state is changed separately through
// setParticipantCallState().
void Call::setConnected(const std::shared_ptr<Participant>& participant) {
    changeLeg(participant, [](UserCallData_s& record) {
        VLOG(1, "Clear outgoing_ringing for call as it is now connected");
        record.outgoingRingingTime.reset();
    });
}

CallStatisticsRecord Call::getParticipantStatistics(const std::shared_ptr<Participant>& participant) const {
    const std::lock_guard lock(mutex_);
    if (const auto record = getUserCallData(participant)) {
        return record->statistics;
    }
    // Conference members without a leg share the statistics of the first leg in map order.
    // setParticipantStatistics() writes to the same place, so an update for one such member shows
    // for all of them.
    if (inConferenceList(participant) && !legs_->empty()) {
        return legs_->begin()->second->statistics;
    }
    return CallStatisticsRecord();
}

void Call::setParticipantStatistics(const std::shared_ptr<Participant>& participant,
                                    const CallStatisticsRecord& statistics) {
    const std::lock_guard lock(mutex_);
    if (const auto record = getUserCallData(participant)) {
        record->statistics = statistics;
    } else if (inConferenceList(participant) && !legs_->empty()) {
        legs_->begin()->second->statistics = statistics;
    }
}

// ---- Start, end and duration ----

std::int32_t Call::startTimeOf(const std::shared_ptr<Participant>& participant) const {
    const std::lock_guard lock(mutex_);
    // A null participant means the whole call, here and in the end time and duration methods.
    if (participant) {
        return readLeg(participant, 0, [](const UserCallData_s& record) { return secondsSinceEpoch(record.startTime); });
    }
    std::int32_t earliest = 0;
    for (const auto& [sipId, record] : *legs_) {
        const std::int32_t start = secondsSinceEpoch(record->startTime);
        // A start of 0 means "not started" and must stay out of the minimum: starts of 0, 500 and
        // 300 give 300.
        if (start != 0 && (earliest == 0 || start < earliest)) {
            earliest = start;
        }
    }
    return earliest;
}

std::int32_t Call::getCallStartTime(const std::shared_ptr<Participant>& participant) const {
    return startTimeOf(participant);
}

std::int32_t Call::getCallEndTime(const std::shared_ptr<Participant>& participant) const {
    const std::lock_guard lock(mutex_);
    // A call that never started has no end, not even "now".
    if (startTimeOf(participant) == 0) {
        return 0;
    }
    std::int32_t end = 0;
    if (participant) {
        end = readLeg(participant, 0, [](const UserCallData_s& record) { return secondsSinceEpoch(record.endTime); });
    } else {
        for (const auto& [sipId, record] : *legs_) {
            // The call as a whole lasts as long as one leg has no end time. Ends of 400 and 450
            // give 450, while 400 and an open leg give the current time. end is set back to 0
            // because earlier legs may have raised it.
            if (!record->endTime) {
                end = 0;
                break;
            }
            end = std::max(end, secondsSinceEpoch(record->endTime));
        }
    }
    return end != 0 ? end : secondsSinceEpoch(now());
}

std::int32_t Call::getCallDuration(const std::shared_ptr<Participant>& participant) const {
    // Held across both reads so that start and end describe the same legs. A call that never
    // started gives 0 - 0 = 0.
    const std::lock_guard lock(mutex_);
    return getCallEndTime(participant) - getCallStartTime(participant);
}

// ---- Call-wide predicates ----

bool Call::isGroupCall() const {
    // Counts legs that are not over together with conference members, so a call can stop being a
    // group call when somebody hangs up.
    return getParticipants(false).size() >= 2;
}

// Every state but CallStateNone counts here, ended and failed legs included.
bool Call::hasActiveParticipant() const {
    const std::lock_guard lock(mutex_);
    return std::any_of(legs_->begin(), legs_->end(),
                       [](const auto& leg) { return leg.second->state != CallStateNone; });
}

bool Call::isEnded() const {
    const std::lock_guard lock(mutex_);
    // The test for emptiness is needed because std::all_of is true for an empty range, and a call
    // without legs has not ended.
    return !legs_->empty() && std::all_of(legs_->begin(), legs_->end(),
                                          [](const auto& leg) { return isEndedState(leg.second->state); });
}

bool Call::canAddParticipants() const {
    const std::lock_guard lock(mutex_);
    const Participants participants = getParticipants(false);
    if (participants.empty()) {
        // With nobody left, adding is possible only if no leg ever got beyond CallStateNone; a
        // call whose legs are all over takes nobody new.
        return !hasActiveParticipant();
    }
    const auto outgoingIn = [this](const std::shared_ptr<Participant>& participant,
                                   std::initializer_list<CallState> states) {
        return isOutgoing(participant) && isOneOf(getParticipantCallState(participant), states);
    };
    if (participants.size() == 1) {
        // A single leg still being dialled blocks adding, although the same state is accepted for
        // several participants below.
        return outgoingIn(participants.front(),
                          {CallStateNone, CallStateCallRunning, CallStateCallPausedByMe, CallStateCallPausedByRemote});
    }
    const Participants secondary = getSecondaryParticipants();
    if (!secondary.empty()) {
        // True only if everybody is secondary. Two paused legs pass with 2 of 2, while a running
        // leg beside a paused one fails with 1 of 2.
        return secondary.size() == participants.size();
    }
    return std::all_of(participants.begin(), participants.end(), [&outgoingIn](const auto& participant) {
        return outgoingIn(participant, {CallStateNone, CallStatePreDialling, CallStateDialling, CallStateCallRunning,
                                        CallStateCallPausedByMe, CallStateCallPausedByRemote});
    });
}

// Needs two participants, an outgoing first one and somebody secondary, with the active side empty
// or a single running participant. An outgoing A running beside a paused B may be merged; while A
// is still dialling it may not.
bool Call::isMergeAllowed() const {
    const std::lock_guard lock(mutex_);
    const Participants participants = getParticipants(false);
    if (participants.size() < 2 || !isOutgoing(participants.front()) || getSecondaryParticipants().empty()) {
        return false;
    }
    const Participants active = getActiveParticipants();
    return active.empty() ||
           (active.size() == 1 && getParticipantCallState(active.front()) == CallStateCallRunning);
}

bool Call::isPausedByMe() const {
    // No lock is taken around this, since getConferenceHost() may call the engine. In a group call
    // the pause is read from the leg to the host, otherwise from the only participant.
    if (isGroupCall()) {
        // Without a host (a group call outside a conference) nobody is paused by me.
        return !isHostedByMe() && isParticipantPausedByMe(getConferenceHost());
    }
    const Participants participants = getParticipants(false);
    return !participants.empty() && isParticipantPausedByMe(participants.front());
}

std::int32_t Call::getAuthenticationState() const {
    const std::lock_guard lock(mutex_);
    const auto authenticated = std::count_if(legs_->begin(), legs_->end(),
                                             [](const auto& leg) { return isLegAuthenticated(*leg.second); });
    // Gives 0 if all legs are authenticated, 1 for some and 2 for none. This test must come first:
    // without legs the comparison below would be 0 == 0 and report full authentication.
    if (authenticated == 0) {
        return 2;
    }
    return static_cast<std::size_t>(authenticated) == legs_->size() ? 0 : 1;
}

// ---- Actions ----

void Call::doAnswer(bool video) {
    // The actions down to doMerge() change nothing in this object; they pass the call to the
    // engine. They throw if the engine is gone or if no std::shared_ptr owns the call.
    requireEngine("doAnswer")->doAnswer(shared_from_this(), video);
}

void Call::doReject(_CallRejectReason reason) {
    requireEngine("doReject")->doReject(shared_from_this(), reason);
}

void Call::doCall(const std::shared_ptr<Participant>& participant, bool video) {
    requireEngine("doCall")->doCall(shared_from_this(), participant, video);
}

void Call::doHangup(const std::shared_ptr<Participant>& participant) {
    requireEngine("doHangup")->doHangup(shared_from_this(), participant);
}

void Call::doPause(const std::shared_ptr<Participant>& participant) {
    requireEngine("doPause")->doPause(shared_from_this(), participant);
}

void Call::doResume(const std::shared_ptr<Participant>& participant) {
    requireEngine("doResume")->doResume(shared_from_this(), participant);
}

void Call::doMerge() {
    requireEngine("doMerge")->doMerge(shared_from_this());
}

// ---- Summary ----

void Call::getDescription() const {
    // The order of both arrays must match the numbers returned by getParticipantGroup() and
    // getAuthenticationState(), which index them.
    static constexpr const char* groups[] = {"P", "S", "N"};
    static constexpr const char* authentication[] = {"A", "PA", "!A"};
    // Held for the whole line, so that all parts describe the same moment. Two participants may
    // read "2: [P:...!C+A, S:...!C!A], !CFM,HBM,PA", where PA says that only some legs are
    // authenticated.
    const std::lock_guard lock(mutex_);
    const Participants participants = getParticipants(true);
    std::string line = "CallUpdate: " + id_ + ", " + std::to_string(participants.size()) + ": [";
    for (std::size_t i = 0; i < participants.size(); ++i) {
        const std::shared_ptr<Participant>& participant = participants[i];
        line += i == 0 ? "" : ", ";
        line += groups[getParticipantGroup(participant)];
        line += ":";
        line += callStateToString(getParticipantCallState(participant));
        line += isParticipantInConference(participant) ? "+C" : "!C";
        line += isAuthenticated(participant) ? "+A" : "!A";
    }
    line += std::string("], ") + (conference_ ? "CFM" : "!CFM") + "," + (hostedByMe_ ? "HBM" : "!HBM") + "," +
            authentication[getAuthenticationState()];
    VLOG_INFO("%s", line.c_str());
}

} // namespace vantorel
