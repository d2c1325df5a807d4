#pragma once

#include "communication-sdk/CallAudioCodec.h"
#include "communication-sdk/CallEndedReason.h"
#include "communication-sdk/CallState.h"
#include "communication-sdk/CallStatisticsRecord.h"
#include "communication-sdk/UserCallData.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

class MessengerImpl;
class Participant;

// 0 rejected, 1 busy
enum _CallRejectReason : int32_t;

// One call: a one-to-one call, a call with several parties being set up, or the user's part
// in a conference. It keeps one leg record per participant, keyed by the participant's SIP
// id, the conference's participant list with those who left it, and holds the engine weakly.
// The call handler changes it on the core thread; an addition asked for on another thread
// goes to the core thread through the engine. Every record, list, flag and marker is read and
// written under the call's recursive mutex, so the application may read a call on any thread.
// Operations that need the engine throw std::runtime_error "Old Call object used" once it is
// gone.
class Call : public std::enable_shared_from_this<Call> {
public:
    using Participants = std::vector<std::shared_ptr<Participant>>;
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    // An empty call, for an incoming call.
    explicit Call(std::weak_ptr<MessengerImpl> engine);
    // A call to the participant, or to each of the participants; nobody is dialled yet.
    Call(const std::shared_ptr<Participant>& participant, std::weak_ptr<MessengerImpl> engine);
    Call(const Participants& participants, std::weak_ptr<MessengerImpl> engine);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // Where the call reads the wall clock for its times; the system clock unless replaced.
    void setClock(WallClock clock);

    std::string getId() const { return id_; }
    bool operator==(const Call& other) const { return id_ == other.id_; }

    bool isConference() const;
    void setConference(bool conference);
    bool isHostedByMe() const;
    void setHostedByMe(bool hostedByMe);
    // 1 while a pause asked for before the call ran waits for it to run, else 0.
    std::int32_t getPendingPause() const;
    void setPendingPause(std::int32_t pendingPause);

    // Gives a new participant (or one whose leg ended) a leg with a fresh transport id and
    // dials it at once when the call is under way. Off the core thread the engine is asked
    // to do it there. The participant must not be null.
    void addParticipant(const std::shared_ptr<Participant>& participant, bool video);
    // As addParticipant for each; when one of them is to be dialled, the whole list is.
    void addParticipants(const Participants& participants, bool video);

    // The participants with a leg in SIP-id order (ended legs only with includeEnded), then
    // the conference's participants without a leg.
    Participants getParticipants(bool includeEnded) const;
    // The participants the user talks to now.
    Participants getActiveParticipants() const;
    // The participants with a call state that are not active, held ones for example.
    Participants getSecondaryParticipants() const;
    // 0 active, 1 secondary, 2 neither.
    std::int32_t getParticipantGroup(const std::shared_ptr<Participant>& participant) const;
    // The own user when hosted by me, else in conference mode the first participant whose
    // leg has not ended; null otherwise.
    std::shared_ptr<Participant> getConferenceHost() const;
    // Takes the conference's new participant list; who was in the old list and is in neither
    // the new one nor the left list joins the left list, who is in the new one leaves it.
    void setConferenceParticipants(const Participants& participants);
    Participants getConferenceParticipants() const;
    Participants getLeftParticipants() const;
    bool isParticipantInConference(const std::shared_ptr<Participant>& participant) const;
    void setInConference(const std::shared_ptr<Participant>& participant, bool inConference);
    // Puts the newer object of the same person in place of the stored one.
    void updateParticipant(const std::shared_ptr<Participant>& participant);
    // Moves the other call's legs into this one (keeping this call's leg where both have one)
    // and empties the other call; returns every participant the other call had.
    Participants takeParticipantsFrom(const std::shared_ptr<Call>& other);
    void clearParticipants();

    // Per participant. Setters change a participant with a leg and leave others alone;
    // getters give the value in the comment for a participant without a leg.
    // Running for a conference participant, ended for one who left it, else none.
    CallState getParticipantCallState(const std::shared_ptr<Participant>& participant) const;
    // The first running state stamps the start time, the first ended state the end time.
    void setParticipantCallState(const std::shared_ptr<Participant>& participant, CallState state);
    bool isParticipantActive(const std::shared_ptr<Participant>& participant) const;
    // Never in conference mode.
    bool isParticipantRunning(const std::shared_ptr<Participant>& participant) const;
    bool isParticipantPausedByMe(const std::shared_ptr<Participant>& participant) const;
    bool hasBeenRunning(const std::shared_ptr<Participant>& participant) const;
    bool isOutgoing(const std::shared_ptr<Participant>& participant) const;
    // Setting it stamps the time the leg was placed.
    void setOutgoing(const std::shared_ptr<Participant>& participant, bool outgoing);
    bool hasVideo(const std::shared_ptr<Participant>& participant) const;
    void setHasVideo(const std::shared_ptr<Participant>& participant, bool video);
    // CallAudioCodecUnknown without a leg.
    CallAudioCodec getAudioCodec(const std::shared_ptr<Participant>& participant) const;
    void setAudioCodec(const std::shared_ptr<Participant>& participant, CallAudioCodec codec);
    std::string getTransportId(const std::shared_ptr<Participant>& participant) const;
    std::string getCallServerId(const std::shared_ptr<Participant>& participant) const;
    void setCallServerId(const std::shared_ptr<Participant>& participant, const std::string& callServerId);
    // CallEndedReasonError without a leg.
    CallEndedReason getCallEndedReason(const std::shared_ptr<Participant>& participant) const;
    void setCallEndedReason(const std::shared_ptr<Participant>& participant, CallEndedReason reason);
    std::string getAuthenticationToken(const std::shared_ptr<Participant>& participant) const;
    // This and setPeerCertificateAccepted measure the time from the start of the call to the
    // moment the leg became authenticated.
    void setAuthenticationToken(const std::shared_ptr<Participant>& participant, const std::string& token);
    // The server checked the peer's DTLS certificate and accepted it for the peer's account.
    void setPeerCertificateAccepted(const std::shared_ptr<Participant>& participant);
    // Whether the leg's media encryption is up and the server accepted its peer's DTLS
    // certificate; for a conference participant whether every leg is.
    bool isAuthenticated(const std::shared_ptr<Participant>& participant) const;
    // True once the leg's peer was found to have no DTLS certificate: such a leg is never
    // authenticated, whatever its token. False without a leg.
    bool isPeerUnverified(const std::shared_ptr<Participant>& participant) const;
    void setPeerUnverified(const std::shared_ptr<Participant>& participant);
    // Seconds.
    double getTimeToRinging(const std::shared_ptr<Participant>& participant) const;
    double getTimeToAuthenticated(const std::shared_ptr<Participant>& participant) const;
    // Seconds since the leg was placed, or since it started ringing; 0 once that phase ended.
    double getSecondsSinceOutgoingInitiated(const std::shared_ptr<Participant>& participant) const;
    double getSecondsSinceOutgoingRinging(const std::shared_ptr<Participant>& participant) const;
    void setRinging(const std::shared_ptr<Participant>& participant);
    void setConnected(const std::shared_ptr<Participant>& participant);
    // A copy of the leg's latest media statistics; a conference participant without a leg
    // gets those of the first leg, anyone else a fresh all-zero record.
    CallStatisticsRecord getParticipantStatistics(const std::shared_ptr<Participant>& participant) const;
    // Stores them where getParticipantStatistics reads them; nothing for anyone else.
    void setParticipantStatistics(const std::shared_ptr<Participant>& participant,
                                  const CallStatisticsRecord& statistics);
    // Seconds since the epoch; a null participant means the whole call. The end time is now
    // while a started call runs; 0 for a call that never started.
    std::int32_t getCallStartTime(const std::shared_ptr<Participant>& participant) const;
    std::int32_t getCallEndTime(const std::shared_ptr<Participant>& participant) const;
    std::int32_t getCallDuration(const std::shared_ptr<Participant>& participant) const;

    // Two or more participants whose legs have not ended.
    bool isGroupCall() const;
    // Some leg has left CallStateNone.
    bool hasActiveParticipant() const;
    // There are legs and all of them ended or failed.
    bool isEnded() const;
    bool canAddParticipants() const;
    bool isMergeAllowed() const;
    bool isPausedByMe() const;
    // 0 every leg, 1 some legs, 2 no leg authenticated.
    std::int32_t getAuthenticationState() const;

    // Actions: each is posted to the core thread through the engine.
    void doAnswer(bool video);
    void doReject(_CallRejectReason reason);
    void doCall(const std::shared_ptr<Participant>& participant, bool video);
    // A null participant names nobody.
    void doHangup(const std::shared_ptr<Participant>& participant);
    void doPause(const std::shared_ptr<Participant>& participant);
    void doResume(const std::shared_ptr<Participant>& participant);
    void doMerge();

    // Logs the call's one-line summary at info level.
    void getDescription() const;

private:
    using Legs = std::map<std::string, std::shared_ptr<UserCallData_s>>;
    using TimePoint = UserCallData_s::TimePoint;

    std::shared_ptr<UserCallData_s> getUserCallData(const std::shared_ptr<Participant>& participant) const;
    // True when the participant is fresh and should be dialled now.
    bool addUserCallData(const std::shared_ptr<Participant>& participant, bool video);
    void resetUserCallData(UserCallData_s& record) const;
    void addParticipantInternal(const std::shared_ptr<Participant>& participant, bool video);
    void addParticipantsSafe(const Participants& participants, bool video);
    void initParticipants(const Participants& participants);
    std::shared_ptr<Participant> selectPrimaryParticipant(const Participants& participants) const;
    std::shared_ptr<MessengerImpl> getMessengerImpl() const;
    // Throws std::runtime_error "Old Call object used" with the warning when the engine is gone.
    std::shared_ptr<MessengerImpl> requireEngine(const char* operation) const;

    // Reads the leg's field under the mutex, or gives the fallback without a leg.
    template <typename Value, typename Read>
    Value readLeg(const std::shared_ptr<Participant>& participant, Value fallback, const Read& read) const;
    // Changes the leg under the mutex; nothing without a leg.
    template <typename Change> void changeLeg(const std::shared_ptr<Participant>& participant, const Change& change);

    bool inConferenceList(const std::shared_ptr<Participant>& participant) const;
    bool inLeftList(const std::shared_ptr<Participant>& participant) const;
    TimePoint now() const;
    double secondsSince(const std::optional<TimePoint>& since) const;
    std::int32_t startTimeOf(const std::shared_ptr<Participant>& participant) const;

    mutable std::recursive_mutex mutex_;
    std::weak_ptr<MessengerImpl> engine_;
    std::shared_ptr<Legs> legs_ = std::make_shared<Legs>();
    const std::string id_;
    Participants conferenceParticipants_;
    Participants leftParticipants_;
    bool conference_ = false;
    bool hostedByMe_ = false;
    std::int32_t pendingPause_ = 0;
    WallClock clock_;
};

} // namespace vantorel
