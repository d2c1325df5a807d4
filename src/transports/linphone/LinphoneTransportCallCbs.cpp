// Calls: what the SIP stack reports about a call (its state and its media encryption),
// turned into the call handler's events, and the remote party of a call.

#include "communication-sdk/Call.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/ParticipantIdType.h"
#include "handlers/calls/CallCallbackHandler.h"
#include "handlers/directory/PhonebookHandler.h"
#include "misc/log.h"
#include "transports/linphone/LinphoneCoreDispatch.h"
#include "transports/linphone/LinphoneTransport.h"

namespace vantorel {

namespace {

// Name of the header that participantFromCall looks up among the remote party's parameters; when
// it holds a usable address, that address replaces the call's remote address as the identity.
constexpr const char* kAssertedIdentity = "P-Asserted-Identity";
// The SDP attribute with the fingerprint of the DTLS certificate a peer will present.
constexpr const char* kFingerprint = "fingerprint";
// Upper limit, in characters, on how much of the header is parsed. A longer value is cut to its
// first 256 characters, and if no address comes out of what is left, participantFromCall falls
// back to the call's remote address.
constexpr size_t kAssertedIdentityLength = 256;

// The C callback carries no transport, only the core, from which dispatchCoreEvent gets to the
// transport that handles the event.
void onCallStateChangedCb(LinphoneCore* core, LinphoneCall* call, LinphoneCallState state,
                          const char* message) {
    dispatchCoreEvent(
        core, "core_call_state_changed(lc, call, cstate, message)", [&](LinphoneTransport& transport) {
            // A std::string must not be built from a null pointer, so a missing message becomes an
            // empty one here, before the reference parameter binds to it.
            transport.on_linphone_call_state_changed(call, state, message != nullptr ? message : "");
        });
}

// The token goes on as it came and may be null; onCallEncryptionChanged replaces a null one
// itself. bool_t is an integer type of the C library, hence the comparison with FALSE.
void onCallEncryptionChangedCb(LinphoneCore* core, LinphoneCall* call, bool_t on, const char* token) {
    dispatchCoreEvent(
        core, "core_call_encryption_changed(lc, call, on, authentication_token)",
        [&](LinphoneTransport& transport) { transport.onCallEncryptionChanged(call, on != FALSE, token); });
}

std::string displayNameOf(const LinphoneAddress* address) {
    const char* name = linphone_address_get_display_name(address);
    return name != nullptr ? name : "";
}

// Treats null and the empty string alike, so that an attribute which is present but has no value
// counts as missing in checkAnswerEncryption.
bool hasText(const char* text) {
    return text != nullptr && *text != '\0';
}

// Asks what the other side offered or answered, not what the call finally uses. Without remote
// parameters the answer is false, so a call that ends very early is reported as one without video.
bool remoteHasVideo(LinphoneCall* call) {
    const LinphoneCallParams* remote = linphone_call_get_remote_params(call);
    return remote != nullptr && linphone_call_params_video_enabled(remote);
}

// This platform's SIP stack does not hand out the peer's DTLS certificate of a call, so
// the peer cannot be checked against it here: the call handler gets "NULL".
std::string peerCertificatePem(LinphoneCall*) {
    return "NULL";
}

} // namespace

// Gives the address without its display name. Null gives an empty string, so callers can hand in
// the result of a liblinphone getter unchecked and test the text instead.
std::string LinphoneTransport::uriOnly(const LinphoneAddress* address) {
    if (address == nullptr) {
        return {};
    }
    char* text = linphone_address_as_string_uri_only(address);
    std::string result = text != nullptr ? text : "";
    // The text was allocated by liblinphone for the caller, so it is copied into the result first
    // and then released; leaving this out would leak one string with each call.
    bctbx_free(text);
    return result;
}

void LinphoneTransport::setCallCallbacks(LinphoneCoreCbs* callbacks) {
    linphone_core_cbs_set_call_state_changed(callbacks, onCallStateChangedCb);
    linphone_core_cbs_set_call_encryption_changed(callbacks, onCallEncryptionChangedCb);
    setConferenceStateCallback(callbacks);
}

// Entry point for each state change of a call. Incoming and outgoing calls are bound to a
// transport id in their first states, later states are translated to events under that id, and
// Released drops the binding.
void LinphoneTransport::on_linphone_call_state_changed(LinphoneCall* call, LinphoneCallState state,
                                                       const std::string& message) {
    VLOG(1, "on_linphone_call_state_changed: state: %d, message: %s", static_cast<int>(state),
         message.c_str());
    // Released is the last state liblinphone reports for a call, after End or Error. It is handled
    // before the handler is checked, so that the binding also goes away when there is no handler;
    // earlier removal would leave the End events without an id.
    if (state == LinphoneCallStateReleased) {
        unbindCall(call);
        return;
    }
    if (!mCallCallbackHandler) {
        return;
    }
    // A lambda and not a value: reportIncomingCall and onOutgoingInit create the binding during
    // this same event, so an id fetched up here would be older than the binding it should reflect.
    const auto id = [&] { return getCallTransportId(call); };
    switch (state) {
    case LinphoneCallStateIncomingReceived:
        reportIncomingCall(call);
        break;
    case LinphoneCallStateOutgoingInit:
        onOutgoingInit(call);
        break;
    case LinphoneCallStateOutgoingProgress:
        mCallCallbackHandler->onCallStatusChanged(id(), CallStateDialling);
        break;
    case LinphoneCallStateOutgoingRinging:
        mCallCallbackHandler->onCallRinging(id());
        break;
    case LinphoneCallStateConnected:
        // The remote parameters describe the peer's answer once an outgoing call is connected, so
        // this is where the answer can be examined. The result is only a mark on the call, read
        // again by getCallEndedReason.
        checkAnswerEncryption(call);
        // The video flag goes first, so that the handler already has it when it is told that the
        // call is connected.
        mCallCallbackHandler->setCallHasVideo(id(), remoteHasVideo(call));
        mCallCallbackHandler->onCallStatusChanged(id(), CallStateCallConnected);
        break;
    case LinphoneCallStateStreamsRunning:
        mCallCallbackHandler->onCallStatusChanged(id(), CallStateCallRunning);
        break;
    case LinphoneCallStatePaused:
        mCallCallbackHandler->onCallStatusChanged(id(), CallStateCallPausedByMe);
        break;
    case LinphoneCallStatePausedByRemote:
        mCallCallbackHandler->onCallStatusChanged(id(), CallStateCallPausedByRemote);
        break;
    case LinphoneCallStateError:
    case LinphoneCallStateEnd:
        // A call can end before it was reported as incoming. It is then reported now, so that the
        // handler has a call to which the end can belong: onIncomingCall, then the reason, then
        // CallStateCallEnded. Outgoing calls do not come this way, because onOutgoingInit binds
        // them even without a participant. If no call can be made, the two events below are sent
        // all the same.
        if (!hasCallBinding(call)) {
            reportIncomingCall(call);
        }
        // The reason is stored before the end is announced; the other way round, the handler would
        // process the end without knowing why.
        mCallCallbackHandler->updateCallEndedReason(id(), getCallEndedReason(call));
        mCallCallbackHandler->onCallStatusChanged(id(), CallStateCallEnded);
        break;
    default:
        break;
    }
}

// Needs mCallCallbackHandler to be set, which on_linphone_call_state_changed has checked. When
// createIncomingCall returns null it has logged the cause, and the handler is told nothing.
void LinphoneTransport::reportIncomingCall(LinphoneCall* call) {
    const std::string serverCallId = getCallLogCallId(call);
    if (CallPtr incoming = createIncomingCall(call)) {
        mCallCallbackHandler->onIncomingCall(incoming, serverCallId);
    }
}

// Needs mCallCallbackHandler to be set. A call that already has a binding keeps it, and the
// dialling state is reported in either case.
void LinphoneTransport::onOutgoingInit(LinphoneCall* call) {
    if (!hasCallBinding(call)) {
        const std::string remote = uriOnly(linphone_call_get_remote_address(call));
        // Looks the callee up without creating one, unlike participantFromCall, which adds a
        // caller nobody knew. A missing phone book has the same effect as an unknown callee: an
        // error in the log and an empty transport id.
        const ParticipantPtr participant =
            mPhonebookHandler ? mPhonebookHandler->getParticipantIfExists(SipId, remote) : nullptr;
        if (!participant) {
            VLOG_ERROR("Outgoing call to %s, who is not a known participant", remote.c_str());
        }
        // Bound even without a participant, so that its end is not taken for an incoming call.
        bindCall(call, participant ? mCallCallbackHandler->getTransportIdForParticipant(participant) : "");
    }
    mCallCallbackHandler->onCallStatusChanged(getCallTransportId(call), CallStatePreDialling);
}

// Builds the handler's call for an incoming one and binds both together. The participant is
// resolved before createCall, so a call without a known party leaves no half-made Call behind; the
// binding is made last, so a null result means nothing was bound.
LinphoneTransport::CallPtr LinphoneTransport::createIncomingCall(LinphoneCall* call) {
    VLOG(1, "Make new Call object and set uuid");
    const ParticipantPtr participant = participantFromCall(call);
    if (!participant) {
        VLOG_ERROR("No participant for the call from %s",
                   uriOnly(linphone_call_get_remote_address(call)).c_str());
        return nullptr;
    }
    CallPtr incoming = mCallCallbackHandler->createCall();
    if (!incoming) {
        VLOG_ERROR("The call handler made no call");
        return nullptr;
    }
    const bool video = remoteHasVideo(call);
    VLOG(1, "Incoming call. Video: %s", video ? "Yes" : "No");
    // The participant must be in the call before the next line asks the call for that
    // participant's transport id, which is what the binding stores.
    incoming->addParticipant(participant, video);
    bindCall(call, incoming->getTransportId(participant));
    return incoming;
}

// Works out who is at the other end, from the asserted identity if there is one and from the
// remote address otherwise. Id and display name fall back separately: an asserted address without
// a display name gives the id and the type SipPhone, while the name is taken from the remote
// address. It runs for incoming calls and again when a call's end reason is determined.
LinphoneTransport::ParticipantPtr LinphoneTransport::participantFromCall(LinphoneCall* call) {
    const LinphoneCallParams* remote = linphone_call_get_remote_params(call);
    const char* header =
        remote != nullptr ? linphone_call_params_get_custom_header(remote, kAssertedIdentity) : nullptr;
    std::string sipId;
    std::string displayName;
    // Stays like this unless an asserted identity could be parsed; a header that is present but
    // unreadable does not turn the caller into a SipPhone.
    ParticipantType type = TavimoUser;
    if (header != nullptr && *header != '\0') {
        VLOG(1, "%s: %s", kAssertedIdentity, header);
        // The registrar removes the header from what callers send: one that arrives is its own.
        if (LinphoneAddress* asserted =
                createAddress(std::string(header).substr(0, kAssertedIdentityLength))) {
            sipId = uriOnly(asserted);
            displayName = displayNameOf(asserted);
            type = SipPhone;
            // createAddress handed over a reference, so it is released here, after the id and the
            // name have been copied out as strings.
            linphone_address_unref(asserted);
        }
    }
    const LinphoneAddress* from = linphone_call_get_remote_address(call);
    // True without a header, with one that did not parse, and with an asserted address that yields
    // no URI text.
    if (sipId.empty()) {
        sipId = uriOnly(from);
    }
    if (displayName.empty()) {
        displayName = displayNameOf(from);
    }
    if (!mPhonebookHandler) {
        VLOG_ERROR("No phone book handler for the participant %s", sipId.c_str());
        return nullptr;
    }
    return mPhonebookHandler->getOrCreateParticipant(SipId, sipId, "", displayName, type);
}

// Marks an outgoing call whose answer shows no DTLS fingerprint. Incoming calls are left out
// because their remote parameters hold the peer's offer, not an answer. The method does not end
// the call; its mark decides the reason once the call does end.
void LinphoneTransport::checkAnswerEncryption(LinphoneCall* call) {
    if (linphone_call_get_dir(call) != LinphoneCallOutgoing) {
        return;
    }
    // An answer with DTLS-SRTP carries the fingerprint of the peer's DTLS certificate, for its
    // audio or for the whole session, which the SIP stack keeps among the answer's attributes;
    // plain RTP and SDES-SRTP carry none. The stack's media encryption of the answer cannot
    // tell: it says "none" for DTLS-SRTP too until the handshake is done.
    const LinphoneCallParams* answer = linphone_call_get_remote_params(call);
    // One fingerprint is enough, at the audio stream or at the session level. An answer without
    // parameters counts as one without a fingerprint.
    if (answer == nullptr ||
        (!hasText(linphone_call_params_get_custom_sdp_media_attribute(answer, LinphoneStreamTypeAudio, kFingerprint)) &&
         !hasText(linphone_call_params_get_custom_sdp_attribute(answer, kFingerprint)))) {
        VLOG_WARNING("Outgoing call %s was answered without DTLS-SRTP", getCallTransportId(call).c_str());
        setCallAnsweredWithoutDtls(call);
    }
}

// Collects the facts about the ended call and lets callEndedReason map them. The mark left by
// checkAnswerEncryption wins over everything else, since the reason and the log status would not
// show the real cause.
CallEndedReason LinphoneTransport::getCallEndedReason(LinphoneCall* call) {
    if (isCallAnsweredWithoutDtls(call)) {
        // The SIP stack refuses such media and ends the call without a reason of its own.
        return CallEndedReasonNotEncrypted;
    }
    const LinphoneCallLog* log = linphone_call_get_call_log(call);
    // Without a log the call counts as LinphoneCallSuccess. Together with LinphoneReasonNone that
    // leads to CallEndedReasonNormal.
    const int32_t status = log != nullptr ? linphone_call_log_get_status(log) : LinphoneCallSuccess;
    const bool incoming = linphone_call_get_dir(call) == LinphoneCallIncoming;
    // Only the type is needed: busy and unknown reasons are mapped differently for a SipPhone. A
    // call without a participant is treated as one with a TavimoUser.
    const ParticipantPtr participant = participantFromCall(call);
    return callEndedReason(linphone_call_get_reason(call), status, incoming,
                           participant ? participant->getType() : TavimoUser);
}

// Only encryption being switched on is passed to the handler; switching it off, or having no
// handler, ends with the log line. A null token is replaced by the text "NULL", in the log and for
// the handler alike.
void LinphoneTransport::onCallEncryptionChanged(LinphoneCall* call, bool on,
                                                const char* authenticationToken) {
    const std::string token = authenticationToken != nullptr ? authenticationToken : "NULL";
    VLOG(1, "LinphoneTransport: Encryption changed, new authentication token reference: %s", token.c_str());
    if (!on || !mCallCallbackHandler) {
        return;
    }
    // Fetched once, so that both events below name the same call.
    const std::string id = getCallTransportId(call);
    mCallCallbackHandler->onCallAuthenticated(id, token);
    mCallCallbackHandler->onDtlsPeerCertificate(id, peerCertificatePem(call));
}

} // namespace vantorel
