/*
 * Builds the requests that start a call and that act on an existing one. The shorter constructors
 * delegate to the one taking a participant list, which alone sets the header type and the fields,
 * so a new field needs initializing only there. Without participants the list is empty.
 */
#include "communication-sdk/CallRequests.h"

#include <string>
#include <utility>

namespace vantorel {

// The single participant becomes a list of one. A null pointer is not filtered out and would give
// a list holding one null entry, not an empty list.
CallReq::CallReq(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant, bool withVideo)
    : CallReq(std::move(call), std::vector<std::shared_ptr<Participant>>{std::move(participant)}, withVideo) {
}

CallReq::CallReq(std::shared_ptr<Call> call, std::vector<std::shared_ptr<Participant>> participants,
                 bool withVideo)
    : Request(CommonHeaderType::CALL), mParticipants(std::move(participants)), mCall(std::move(call)),
      mWithVideo(withVideo) {}

CallReq::CallReq(std::shared_ptr<Call> call, bool withVideo)
    : CallReq(std::move(call), std::vector<std::shared_ptr<Participant>>{}, withVideo) {}

// No call exists yet on this path, so mCall stays null and code using the request must allow for
// that.
CallReq::CallReq(std::shared_ptr<Participant> participant, bool withVideo)
    : CallReq(std::shared_ptr<Call>{}, std::move(participant), withVideo) {}

std::string CallReq::getName() const {
    return "CallReq";
}

// Actions that need neither participants nor video come through here, with an empty list and video
// off.
CallActionReq::CallActionReq(CallAction action, std::shared_ptr<Call> call)
    : CallActionReq(action, std::move(call), std::vector<std::shared_ptr<Participant>>{}, false) {}

CallActionReq::CallActionReq(CallAction action, std::shared_ptr<Call> call,
                             std::vector<std::shared_ptr<Participant>> participants, bool withVideo)
    : Request(CommonHeaderType::CALL_ACTION), mAction(action), mCall(std::move(call)),
      mParticipants(std::move(participants)), mWithVideo(withVideo) {}

CallActionReq::CallActionReq(CallAction action, std::shared_ptr<Call> call,
                             std::shared_ptr<Participant> participant, bool withVideo)
    : CallActionReq(action, std::move(call),
                    std::vector<std::shared_ptr<Participant>>{std::move(participant)}, withVideo) {}

// The number, not a word: the log has always shown "CallActionReq: 2" for a hang-up.
std::string CallActionReq::getName() const {
    return "CallActionReq: " + std::to_string(mAction);
}

} // namespace vantorel
