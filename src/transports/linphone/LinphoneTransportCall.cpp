// Calls: placing, answering, declining, ending, holding and resuming one participant's call,
// and finding the SIP call of a participant.

#include "communication-sdk/Call.h"
#include "communication-sdk/Participant.h"
#include "misc/linphoneMutex.h"
#include "misc/log.h"
#include "transports/linphone/LinphoneTexts.h"
#include "transports/linphone/LinphoneTransport.h"

namespace vantorel {

namespace {

// A null call gives fresh parameters for an outgoing call; an existing call gives parameters based
// on that call. The caller owns the result and must unref it.
LinphoneCallParams* createCallParams(LinphoneCore* core, LinphoneCall* call, bool video) {
    LinphoneCallParams* params = linphone_core_create_call_params(core, call);
    linphone_call_params_enable_video(params, video ? TRUE : FALSE);
    return params;
}

} // namespace

// Resolves a participant's leg by comparing transport ids across the core's calls. The returned
// pointer is borrowed: callers here use it at once and do not unref it.
LinphoneCall* LinphoneTransport::findLinphoneCall(const CallPtr& call,
                                                  const ParticipantPtr& participant) const {
    if (mCore == nullptr || !call || !participant) {
        return nullptr;
    }
    // An empty id is no leg: it must not match the calls that carry no binding.
    const std::string transportId = call->getTransportId(participant);
    if (transportId.empty()) {
        return nullptr;
    }
    // This list belongs to the core, so unlike the audio device list it must not be freed.
    for (const bctbx_list_t* item = linphone_core_get_calls(mCore); item != nullptr; item = item->next) {
        auto* linphoneCall = static_cast<LinphoneCall*>(item->data);
        if (getCallTransportId(linphoneCall) == transportId) {
            return linphoneCall;
        }
    }
    return nullptr;
}

// The lookup for operations that need an existing call: it adds a warning naming the operation, so
// callers can just return on null.
LinphoneCall* LinphoneTransport::findCallFor(const char* operation, const CallPtr& call,
                                             const ParticipantPtr& participant) const {
    LinphoneCall* linphoneCall = findLinphoneCall(call, participant);
    if (linphoneCall == nullptr) {
        // The lookup also fails when the call or participant is missing, so both are tested before
        // the id is read for the message.
        VLOG_WARNING("%s: no call for %s", operation,
                     call && participant ? call->getTransportId(participant).c_str() : "no participant");
    }
    return linphoneCall;
}

// True means that liblinphone created the call, not that the other side was reached or answered.
bool LinphoneTransport::invite(CallPtr call, ParticipantPtr participant, bool video) {
    if (!isCoreOn() || !call || !participant) {
        return false;
    }
    const std::string transportId = call->getTransportId(participant);
    VLOG_INFO("linphone_core_invite_with_params, id=%s, video=%s", transportId.c_str(), yesNo(video));
    LinphoneCallParams* params = createCallParams(mCore, nullptr, video);
    LinphoneCall* linphoneCall =
        linphone_core_invite_with_params(mCore, participant->getSipId().c_str(), params);
    // Releases the reference obtained from createCallParams; this is done whether or not the
    // invitation produced a call.
    linphone_call_params_unref(params);
    VLOG(1, "linphone_core_invite_with_params, id=%s, video=%s -> call ptr = %p", transportId.c_str(),
         yesNo(video), static_cast<void*>(linphoneCall));
    return linphoneCall != nullptr;
}

void LinphoneTransport::acceptCall(CallPtr call, ParticipantPtr participant, bool video) {
    LinphoneCall* linphoneCall = findCallFor("acceptCall", call, participant);
    if (linphoneCall == nullptr) {
        return;
    }
    VLOG_INFO("linphone_call_accept_with_params(%p)/%s, video=%s", static_cast<void*>(linphoneCall),
              getCallTransportId(linphoneCall).c_str(), yesNo(video));
    // The parameters start from the incoming call, so only the video choice is changed before
    // answering.
    LinphoneCallParams* params = createCallParams(mCore, linphoneCall, video);
    {
        // hasCalls and getNumberOfCalls take the same mutex, so on other threads they wait until
        // accepting has returned. The inner block ends the lock before the parameters are
        // released.
        const std::lock_guard lock(linphoneMutex);
        linphone_call_accept_with_params(linphoneCall, params);
    }
    linphone_call_params_unref(params);
}

void LinphoneTransport::declineCall(CallPtr call, ParticipantPtr participant, _CallRejectReason reason) {
    LinphoneCall* linphoneCall = findCallFor("declineCall", call, participant);
    if (linphoneCall == nullptr) {
        return;
    }
    VLOG_INFO("linphone_call_decline(%p)/%s - %s", static_cast<void*>(linphoneCall),
              getCallTransportId(linphoneCall).c_str(), reason == 0 ? "Rejected" : "Busy");
    // Reason 0 declines this call with liblinphone's standard reason, while reason 1 builds its
    // own SIP answer.
    if (reason == 0) {
        linphone_call_decline(linphoneCall, LinphoneReasonDeclined);
    } else if (reason == 1) {
        // 600 Busy Everywhere: none of the user's devices takes the call.
        LinphoneErrorInfo* busy = linphone_factory_create_error_info(linphone_factory_get());
        // The code is set explicitly because the busy reason alone would be sent as 486 Busy Here,
        // which speaks for one device only.
        linphone_error_info_set(busy, "SIP", LinphoneReasonBusy, 600, "", nullptr);
        linphone_call_decline_with_error_info(linphoneCall, busy);
        // The error info was created here, so its reference is dropped once the decline call has
        // used it.
        linphone_error_info_unref(busy);
    }
}

// Ends only this participant's leg; other calls in the core go on. With no matching leg, the
// warning from findCallFor is the only effect.
void LinphoneTransport::terminateCall(CallPtr call, ParticipantPtr participant) {
    if (LinphoneCall* linphoneCall = findCallFor("terminateCall", call, participant)) {
        VLOG_INFO("linphone_call_terminate(%p)/%s", static_cast<void*>(linphoneCall),
                  getCallTransportId(linphoneCall).c_str());
        linphone_call_terminate(linphoneCall);
    }
}

void LinphoneTransport::pauseCall(CallPtr call, ParticipantPtr participant) {
    if (LinphoneCall* linphoneCall = findCallFor("pauseCall", call, participant)) {
        VLOG_INFO("linphone_call_pause(%p)/%s", static_cast<void*>(linphoneCall),
                  getCallTransportId(linphoneCall).c_str());
        // The status returned by liblinphone is not passed on, so returning from here does not
        // tell the caller that the hold took effect. Resuming works the same way.
        linphone_call_pause(linphoneCall);
    }
}

void LinphoneTransport::resumeCall(CallPtr call, ParticipantPtr participant) {
    if (LinphoneCall* linphoneCall = findCallFor("resumeCall", call, participant)) {
        VLOG_INFO("linphone_call_resume(%p)/%s", static_cast<void*>(linphoneCall),
                  getCallTransportId(linphoneCall).c_str());
        linphone_call_resume(linphoneCall);
    }
}

// Both are asked from other threads (the engine's periodic check, the application) while the
// core thread sets the core up or iterates it.
bool LinphoneTransport::hasCalls() {
    // The lock spans both the null test and the count, so the two are evaluated under one hold of
    // the mutex.
    const std::lock_guard lock(linphoneMutex);
    return mCore != nullptr && linphone_core_get_calls_nb(mCore) != 0;
}

int32_t LinphoneTransport::getNumberOfCalls() {
    const std::lock_guard lock(linphoneMutex);
    // Counts SIP calls, so a conversation with several participants adds one for each leg. An
    // empty list is null and has size 0.
    return mCore != nullptr ? static_cast<int32_t>(bctbx_list_size(linphone_core_get_calls(mCore))) : 0;
}

// Uses the silent lookup, since asking for an id before a leg exists is answered with an empty
// string and not a warning.
std::string LinphoneTransport::getTransportCallId(CallPtr call, ParticipantPtr participant) {
    LinphoneCall* linphoneCall = findLinphoneCall(call, participant);
    return linphoneCall != nullptr ? getCallLogCallId(linphoneCall) : std::string();
}

// Reads the SIP Call-ID from the call log; this is separate from the transport id that
// findLinphoneCall matches on.
std::string LinphoneTransport::getCallLogCallId(LinphoneCall* call) {
    const LinphoneCallLog* log = linphone_call_get_call_log(call);
    const char* callId = log != nullptr ? linphone_call_log_get_call_id(log) : nullptr;
    // A std::string must not be built from a null pointer, so a missing log or id becomes an empty
    // string.
    return callId != nullptr ? callId : "";
}

} // namespace vantorel
