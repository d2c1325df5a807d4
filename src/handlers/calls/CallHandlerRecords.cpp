// The call handler's records of calls: the call history rows, missed-call entries, the
// statistics samples with their quality score, the periodic pass and the call reports.

#include "communication-sdk/Call.h"
#include "communication-sdk/CallEvents.h"
#include "communication-sdk/CallRequests.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Time.h"
#include "db/Database.h"
#include "handlers/calls/CallHandler.h"
#include "handlers/calls/CallReport.h"
#include "messenger/MessengerImpl.h"
#include "misc/Uuid.h"
#include "misc/log.h"
#include "misc/timetext.h"
#include "misc/version.h"
#include "transports/TransportBase.h"

#include <utility>

namespace vantorel {

namespace {

// The statistics, their timed reports and the time-outs run once per more than this.
constexpr auto periodicInterval = std::chrono::milliseconds(1000);

// A null time stands for the present moment, so callers may pass none when an event carries no
// time.
std::int64_t millisecondsOrNow(const std::shared_ptr<Time>& time) {
    return time ? time->getMilliseconds() : static_cast<std::int64_t>(currentTimeMs());
}

} // namespace

// The last check is restarted from the new clock, since readings of two different clocks cannot be
// subtracted meaningfully. The clock is called at once, so it must already be usable.
void CallHandler::setSteadyClock(SteadyClock clock) {
    steadyClock_ = std::move(clock);
    lastPeriodicCheck_ = steadyClock_();
}

// Writes the opening row of a call stream; endCallStream later completes it. Without a database
// the call proceeds unrecorded, with just a warning.
void CallHandler::startCallStream(const std::string& streamId, const std::string& callId,
                                  const std::string& userId, bool outgoing,
                                  const std::shared_ptr<Time>& time) {
    if (!database_) {
        VLOG_WARNING("No database: the call stream %s is not recorded", streamId.c_str());
        return;
    }
    const std::int64_t startTime = millisecondsOrNow(time);
    VLOG(1, "Starttime set to: %lld for streamid %s and callId %s", static_cast<long long>(startTime),
         streamId.c_str(), callId.c_str());
    database_->insertCallStream(streamId, callId, userId, startTime, outgoing ? 1 : 0, 0);
}

// The row is found by streamId alone, so it must be the same id that was given to startCallStream.
void CallHandler::endCallStream(const std::string& streamId, CallEndedReason reason,
                                const std::shared_ptr<Time>& time) {
    if (!database_) {
        return;
    }
    const std::int64_t endTime = millisecondsOrNow(time);
    VLOG(1, "Endtime set to: %lld for streamid %s - endedReason = %d", static_cast<long long>(endTime),
         streamId.c_str(), static_cast<int>(reason));
    database_->setCallStreamEnded(endTime, static_cast<int>(reason), streamId);
}

void CallHandler::setCallStreamOutgoing(const std::string& streamId, int outgoing) {
    if (!database_) {
        return;
    }
    VLOG(1, "Update outgoing to %d for streamid %s", outgoing, streamId.c_str());
    database_->setCallStreamOutgoing(outgoing, streamId);
}

void CallHandler::handleCreateEntryForMissedCallReq(
    const std::shared_ptr<CreateEntryForMissedCallReq>& request) {
    const auto participant = request->getParticipant();
    if (!participant) {
        VLOG_WARNING("Participant was NULL for createEntryForMissedCall. No entry created.");
        send(std::make_shared<CreateEntryForMissedCallResp>(request, false));
        return;
    }
    // One time for both ends: the row reads as a call that was missed at that moment.
    const auto time = std::make_shared<Time>(millisecondsOrNow(request->getTime()));
    // There is no real call behind this entry, so one generated id serves as both stream id and
    // call id.
    const std::string id = Uuid::generate().toString();
    // The start must come first: it inserts the row that the next line marks as ended. The entry
    // is recorded as incoming.
    startCallStream(id, id, participant->getId(), false, time);
    endCallStream(id, CallEndedReasonCallMissed, time);
    send(std::make_shared<CreateEntryForMissedCallResp>(request, true));
}

// Meant to be called often: the statistics and time-outs are throttled by the clock, while waiting
// tones are tried on each call.
void CallHandler::periodicCheck() {
    const auto now = steadyClock_();
    // The comparison is strict: 1000 ms after the last pass nothing runs, at 1001 ms it does.
    if (now - lastPeriodicCheck_ > periodicInterval) {
        // Set to the present, not advanced by one interval, so missed passes are not made up.
        // After a gap of 3500 ms the work runs once, not three times.
        lastPeriodicCheck_ = now;
        // Collected before the timers are checked, so that a report due in this pass goes out with
        // the newest measurements on the call.
        collectCallStatistics();
        checkCallStatisticsTimers();
        checkCallTimeouts();
    }
    sendPendingDtmfTones();
}

void CallHandler::collectCallStatistics() {
    if (!transport_) {
        return;
    }
    for (CallEntry& entry : calls_) {
        for (const ParticipantPtr& participant : entry.call->getParticipants(false)) {
            // The transport leaves the former measurements when it no longer has the SIP call.
            CallStatisticsRecord record = entry.call->getParticipantStatistics(participant);
            transport_->getCallStatistics(entry.call, participant, record);
            // Must precede the two places where the record is kept, so that the call and the
            // history hold the same score.
            computeCallQuality(record);
            entry.call->setParticipantStatistics(participant, record);
            // The lookup creates an empty history at a participant's first sample.
            auto& history = entry.statisticsHistory[participant];
            history.push_back(record);
            // The oldest samples go first, which bounds the memory of a long call and leaves the
            // latest ones for the report.
            while (history.size() > maxStatisticsSamples) {
                history.pop_front();
            }
        }
    }
}

// Uses the score already in the record as a starting point, so an earlier shortfall still counts
// for a quarter. With 100 as the former score, 50 in both directions, no late or lost packets and
// a 40 ms jitter buffer, the result is 100 - 0.4 - 0.8 - 2 = 96.8. A former score of 60 takes off
// 10 more, giving 86.8.
void CallHandler::computeCallQuality(CallStatisticsRecord& record) {
    // Below 1 kbit/s in either direction no media flows, whatever else was measured.
    if (record.downloadBandwidth < 1.0F || record.uploadBandwidth < 1.0F) {
        record.qualityScore = 0;
        return;
    }
    // Both divisions rely on the check above: with bandwidths of at least 1 they cost at most 20
    // and 40 points.
    const double score = 100.0 - (100.0 - record.qualityScore) * 0.25 -
                         (1.0 / record.downloadBandwidth) * 20.0 - (1.0 / record.uploadBandwidth) * 40.0 -
                         record.localLateRate * 2.0 - record.localLossRate * 2.0 -
                         record.jitterBufferSizeMs * 0.05;
    record.qualityScore = score < 0 ? 0.0F : static_cast<float>(score);
}

// Counts passes of periodicCheck, not measured seconds. With an interval of 5 the report is sent
// on the fifth pass and the counter starts over.
void CallHandler::checkCallStatisticsTimers() {
    for (CallEntry& entry : calls_) {
        // The order matters: the counter goes down only for entries whose statistics are active.
        if (!entry.statisticsActive || --entry.secondsUntilStatistics != 0) {
            continue;
        }
        send(std::make_shared<CallStatisticsResp>(entry.statisticsRequest, entry.call, true));
        // The cast is unchecked, so an entry with active statistics must hold a CallStatisticsReq
        // as its request.
        entry.secondsUntilStatistics =
            std::static_pointer_cast<CallStatisticsReq>(entry.statisticsRequest)->getInterval();
    }
}

void CallHandler::sendPendingDtmfTones() {
    if (!transport_) {
        return;
    }
    for (CallEntry& entry : calls_) {
        for (auto it = entry.pendingDtmfTones.begin(); it != entry.pendingDtmfTones.end(); ++it) {
            // A text that fails stays queued and the loop moves on, so a later one may be sent
            // before it.
            if (transport_->sendDtmfTones(entry.call, it->first, it->second)) {
                VLOG(1, "Sending went well");
                // Erasing invalidates the iterator, which is another reason why the loop must not
                // continue after this.
                entry.pendingDtmfTones.erase(it);
                // One text per pass, so that the tones of two legs do not overlap.
                return;
            }
            VLOG(1, "Sending failed. We'll try again later");
        }
    }
}

std::string CallHandler::makeCallReport(const CallPtr& call, const ParticipantPtr& participant) {
    CallReportFacts facts;
    facts.callId = call->getId();
    facts.callServerId = call->getCallServerId(participant);
    facts.callee = participant->getId();
    const auto engine = engine_.lock();
    // Before the account is known there is no own user: the report names nobody.
    if (const auto own = engine ? engine->getOwnParticipant() : nullptr) {
        facts.caller = own->getId();
        facts.callerCompany = own->getCompany();
    }
    facts.authenticated = call->isAuthenticated(participant);
    facts.outgoing = call->isOutgoing(participant);
    facts.groupCall = call->isGroupCall();
    facts.iceEnabled = isIceEnabled();
    facts.hasBeenRunning = call->hasBeenRunning(participant);
    facts.hasVideo = call->hasVideo(participant);
    facts.endedReason = call->getCallEndedReason(participant);
    facts.audioCodec = call->getAudioCodec(participant);
    facts.startSeconds = call->getCallStartTime(participant);
    facts.durationSeconds = call->getCallDuration(participant);
    facts.timeToRingingSeconds = call->getTimeToRinging(participant);
    facts.timeToAuthenticatedSeconds = call->getTimeToAuthenticated(participant);
    facts.tunnel = getTunnelSettings();
    facts.sdkVersion = getSdkVersion();
    facts.platform = getPlatformName();
    // A call that is no longer held gives a report without samples, so the report has to be made
    // before its entry is removed.
    if (CallEntry* entry = findCall(call)) {
        facts.samples = entry->statisticsHistory[participant];
    }
    return CallReport::build(facts);
}

// The report is built here, before forwarding, so it describes the call as it is now. The request
// carries just the call id and the finished text.
void CallHandler::sendCallReport(const CallPtr& call, const ParticipantPtr& participant) {
    const auto engine = engine_.lock();
    if (!engine) {
        VLOG_WARNING("The engine has stopped: no report for call %s", call->getId().c_str());
        return;
    }
    engine->forwardToSdkThread(
        std::make_shared<SendCallReportReq>(call->getId(), makeCallReport(call, participant)));
}

} // namespace vantorel
