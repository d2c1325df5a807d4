// Conferences: the one local audio conference that this device hosts, and what the SIP
// stack reports about conferences (their state and their members).

#include "communication-sdk/Participant.h"
#include "handlers/calls/CallCallbackHandler.h"
#include "handlers/chat/ChatCallbackHandler.h"
#include "misc/Helper.h"
#include "misc/enumNames.h"
#include "misc/log.h"
#include "transports/linphone/LinphoneCoreDispatch.h"
#include "transports/linphone/LinphoneTransport.h"

namespace vantorel {

namespace {

// The transport comes from the user data that addConferenceCallbacks stores. The stack only knows
// the current callbacks object while it is calling one of its functions, so this works inside a
// conference callback and nowhere else.
LinphoneTransport* transportOf(LinphoneConference* conference) {
    LinphoneConferenceCbs* callbacks = linphone_conference_get_current_callbacks(conference);
    return callbacks != nullptr
               ? static_cast<LinphoneTransport*>(linphone_conference_cbs_get_user_data(callbacks))
               : nullptr;
}

// The conference callbacks' counterpart of dispatchCoreEvent.
template <class Handling>
void dispatchConferenceEvent(LinphoneConference* conference, const char* signature, Handling&& handling) {
    // Without a transport the event is dropped before anything is marked or timed.
    LinphoneTransport* transport = transportOf(conference);
    if (transport == nullptr) {
        return;
    }
    transport->setBusy(true);
    // The timer is declared before the hand-over and lives until the function ends, so its
    // lifetime spans the whole handling.
    const TimeLogger timer(signature, conference);
    handOver(*transport, signature, handling);
}

// This one is registered on the core, not on a conference, so it goes through dispatchCoreEvent.
// It has to: a conference has none of this transport's callbacks until its Instantiated state has
// been handled here.
void onConferenceStateChangedCb(LinphoneCore* core, LinphoneConference* conference,
                                LinphoneConferenceState state) {
    dispatchCoreEvent(
        core, "core_conference_state_changed(lc, conference, state)",
        [&](LinphoneTransport& transport) { transport.onConferenceStateChanged(conference, state); });
}

void onParticipantAddedCb(LinphoneConference* conference, const LinphoneParticipant* participant) {
    dispatchConferenceEvent(conference, "conference_participant_added(conference, participant)",
                            [&](LinphoneTransport& transport) {
                                transport.onConferenceParticipantAdded(conference, participant);
                            });
}

void onParticipantRemovedCb(LinphoneConference* conference, const LinphoneParticipant* participant) {
    dispatchConferenceEvent(conference, "conference_participant_removed(conference, participant)",
                            [&](LinphoneTransport& transport) {
                                transport.onConferenceParticipantRemoved(conference, participant);
                            });
}

// Nothing acts on this event or on the device and subject events below: they are only marked as
// busy and timed under their signature. The member list is read again only for added and removed
// participants.
void onParticipantAdminStatusChangedCb(LinphoneConference* conference, const LinphoneParticipant*) {
    dispatchConferenceEvent(conference,
                            "conference_participant_admin_status_changed(conference, participant)",
                            [](LinphoneTransport&) {});
}

void onParticipantDeviceAddedCb(LinphoneConference* conference, const LinphoneParticipantDevice*) {
    dispatchConferenceEvent(conference, "conference_participant_device_added(conference, participant_device)",
                            [](LinphoneTransport&) {});
}

void onParticipantDeviceRemovedCb(LinphoneConference* conference, const LinphoneParticipantDevice*) {
    dispatchConferenceEvent(conference,
                            "conference_participant_device_removed(conference, participant_device)",
                            [](LinphoneTransport&) {});
}

void onSubjectChangedCb(LinphoneConference* conference, const char*) {
    dispatchConferenceEvent(conference, "conference_subject_changed(conference, subject)",
                            [](LinphoneTransport&) {});
}

// A group chat room is a conference too; it is no call.
bool carriesChatRoom(LinphoneConference* conference) {
    // Only chat without audio counts as a chat room. A conference with both chat and audio is
    // treated as a call, and so is one whose parameters are missing.
    const LinphoneConferenceParams* params = linphone_conference_get_current_params(conference);
    return params != nullptr && linphone_conference_params_chat_enabled(params) &&
           !linphone_conference_params_audio_enabled(params);
}

// A C string from the stack may be null, and building a std::string from a null pointer is
// undefined behaviour.
std::string textOrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

} // namespace

// Only the state event is registered for the whole core; the member events are registered
// conference by conference in addConferenceCallbacks.
void LinphoneTransport::setConferenceStateCallback(LinphoneCoreCbs* callbacks) {
    linphone_core_cbs_set_conference_state_changed(callbacks, onConferenceStateChangedCb);
}

// Returns true once the invitations have been passed to the stack, which says nothing about
// whether anyone answers. The call argument is not used.
bool LinphoneTransport::inviteConference(CallPtr, std::vector<ParticipantPtr> participants) {
    if (mCore == nullptr) {
        return false;
    }
    // The limit itself is still allowed: with a maximum of 10 calls, 10 participants pass and 11
    // are refused. The check comes before the addresses and the conference are made, so a refusal
    // leaves nothing to clean up.
    const int maxCalls = linphone_core_get_max_calls(mCore);
    if (static_cast<size_t>(maxCalls) < participants.size()) {
        VLOG_ERROR("Tried to create conference with too many participants (%zu > %d)", participants.size(),
                   maxCalls);
        return false;
    }
    bctbx_list_t* addresses = nullptr;
    for (const ParticipantPtr& participant : participants) {
        // Null participants and those without a usable address are skipped, so fewer people may be
        // invited than were passed in. Each address made here is owned by the list until it is
        // freed below.
        if (LinphoneAddress* address = participant ? createAddress(participant->getSipId()) : nullptr) {
            addresses = bctbx_list_append(addresses, address);
        }
    }
    ensureConference();
    VLOG_INFO("linphone_conference_invite_participants(%lu)",
              static_cast<unsigned long>(bctbx_list_size(addresses)));
    // With no call to copy from, the parameters start from the core's defaults. They belong to
    // this method, which drops its reference right after the invitation.
    LinphoneCallParams* params = linphone_core_create_call_params(mCore, nullptr);
    linphone_conference_invite_participants(mConference, addresses, params);
    linphone_call_params_unref(params);
    // Frees the list nodes and also drops the reference to each address in them.
    bctbx_list_free_with_data(addresses, reinterpret_cast<bctbx_list_free_func>(linphone_address_unref));
    return true;
}

// Makes the conference on first need and keeps it for later calls, so inviting people and adding
// running calls end up in the same one. It lasts until releaseConference. The core must exist, as
// it is not checked here.
void LinphoneTransport::ensureConference() {
    if (mConference != nullptr) {
        return;
    }
    LinphoneConferenceParams* params = linphone_core_create_conference_params(mCore);
    linphone_conference_params_enable_video(params, FALSE);
    // The stack can report the new conference's first state from within the create call, when
    // mConference is still null. The flag lets isHostedHere recognise it as our own even then;
    // without it onConferenceStarted would be told that someone else hosts it.
    mMakingConference = true;
    mConference = linphone_core_create_conference_with_params(mCore, params);
    mMakingConference = false;
    linphone_conference_params_unref(params);
}

// If no matching call is found, nothing happens and no conference is made either.
void LinphoneTransport::addCallToConference(CallPtr call, ParticipantPtr participant) {
    if (LinphoneCall* linphoneCall = findCallFor("addCallToConference", call, participant)) {
        addCallToConferenceNow(linphoneCall);
    }
}

// For callers that already hold the stack's call object. It may create the conference, so the
// first call added also starts it.
void LinphoneTransport::addCallToConferenceNow(LinphoneCall* call) {
    ensureConference();
    VLOG_INFO("linphone_conference_add_participant(%p)/%s", static_cast<void*>(call),
              getCallTransportId(call).c_str());
    linphone_conference_add_participant(mConference, call);
}

// Brings the local user into the hosted conference. It never creates one: without a conference it
// returns -1, the stack's usual value for failure.
LinphoneStatus LinphoneTransport::enterConference() {
    VLOG_INFO("linphone_core_enter_conference()");
    if (mConference == nullptr) {
        VLOG_WARNING("enterConference without a conference");
        return -1;
    }
    return linphone_conference_enter(mConference);
}

// Only the local user leaves. mConference is kept, so enterConference can bring the user back
// later.
LinphoneStatus LinphoneTransport::leaveConference() {
    VLOG_INFO("linphone_core_leave_conference()");
    if (mConference == nullptr) {
        VLOG_WARNING("leaveConference without a conference");
        return -1;
    }
    return linphone_conference_leave(mConference);
}

// Asks only about the conference hosted here. For a conference that another party hosts,
// mConference does not match, and the answer does not cover it.
bool LinphoneTransport::isInConference() {
    return mConference != nullptr && linphone_conference_is_in(mConference);
}

// Unlike isInConference, this accepts any conference that the call belongs to, including one
// hosted elsewhere. A call that cannot be found counts as not being in one.
bool LinphoneTransport::isParticipantInConference(CallPtr call, ParticipantPtr participant) {
    LinphoneCall* linphoneCall = findLinphoneCall(call, participant);
    const bool inConference =
        linphoneCall != nullptr && linphone_call_get_conference(linphoneCall) != nullptr;
    VLOG(1, "isParticipantInConference? %s, call: %p", inConference ? "Yes" : "No",
         static_cast<void*>(linphoneCall));
    return inConference;
}

// Hosting is decided by comparing pointers. While ensureConference is creating, every conference
// counts as our own, so the flag must be cleared as soon as the create call returns.
bool LinphoneTransport::isHostedHere(const LinphoneConference* conference) const {
    return mMakingConference || conference == mConference;
}

// Drops the reference that ensureConference received. Setting the pointer to null makes a second
// call harmless and lets the next ensureConference make a new conference.
void LinphoneTransport::releaseConference() {
    if (mConference != nullptr) {
        linphone_conference_unref(mConference);
        mConference = nullptr;
    }
}

void LinphoneTransport::onConferenceStateChanged(LinphoneConference* conference,
                                                 LinphoneConferenceState state) {
    // Chat rooms are turned away before the callbacks are attached, so their member events never
    // reach conferenceMemberChanged through this transport.
    if (carriesChatRoom(conference)) {
        return;
    }
    VLOG(1, "Conference state: %p, %s", static_cast<void*>(conference),
         linphoneConferenceStateToString(state));
    if (!mCallCallbackHandler) {
        return;
    }
    switch (state) {
    // The first state a conference reports. Attaching the callbacks here, before Created, means
    // that members who join later are not missed.
    case LinphoneConferenceStateInstantiated:
        addConferenceCallbacks(conference);
        mCallCallbackHandler->onConferenceStarted(isHostedHere(conference));
        break;
    case LinphoneConferenceStateCreated:
        conferenceWasUpdated(conference);
        break;
    // The end is reported for every call conference, but only our own holds a reference to give
    // back. The handler is told first, while mConference is still set.
    case LinphoneConferenceStateTerminated:
        mCallCallbackHandler->onConferenceEnded();
        if (conference == mConference) {
            releaseConference();
        }
        break;
    default:
        break;
    }
}

// The user data must be set, or transportOf finds no transport and every member event is dropped.
// The conference takes its own reference to the callbacks object, so the one from the factory is
// released at the end.
void LinphoneTransport::addConferenceCallbacks(LinphoneConference* conference) {
    LinphoneConferenceCbs* callbacks = linphone_factory_create_conference_cbs(linphone_factory_get());
    linphone_conference_cbs_set_participant_added(callbacks, onParticipantAddedCb);
    linphone_conference_cbs_set_participant_admin_status_changed(callbacks,
                                                                 onParticipantAdminStatusChangedCb);
    linphone_conference_cbs_set_participant_device_added(callbacks, onParticipantDeviceAddedCb);
    linphone_conference_cbs_set_participant_device_removed(callbacks, onParticipantDeviceRemovedCb);
    linphone_conference_cbs_set_participant_removed(callbacks, onParticipantRemovedCb);
    linphone_conference_cbs_set_subject_changed(callbacks, onSubjectChangedCb);
    linphone_conference_cbs_set_user_data(callbacks, this);
    linphone_conference_add_callbacks(conference, callbacks);
    linphone_conference_cbs_unref(callbacks);
}

// Goes through the whole list, so if several calls belong to the conference the last one is
// returned; null means none does. The list belongs to the core and must not be freed.
LinphoneCall* LinphoneTransport::callOfConference(const LinphoneConference* conference) const {
    LinphoneCall* found = nullptr;
    for (const bctbx_list_t* item = linphone_core_get_calls(mCore); item != nullptr; item = item->next) {
        auto* call = static_cast<LinphoneCall*>(item->data);
        if (linphone_call_get_conference(call) == conference) {
            found = call;
        }
    }
    return found;
}

// Sends the call handler the full member list of a conference hosted elsewhere. Both callers have
// checked mCallCallbackHandler before, and a new caller must do the same, as it is used here
// unchecked.
void LinphoneTransport::conferenceWasUpdated(LinphoneConference* conference) {
    const bool hosting = isHostedHere(conference);
    VLOG(1, "LinphoneTransport::conferenceWasUpdated(%p) - hosting: %s", static_cast<void*>(conference),
         hosting ? "Yes" : "No");
    // For a hosted conference the call stays null on purpose, which ends the method at the next
    // check: the handler identifies the conference by a single call, and a host has one call per
    // member.
    LinphoneCall* call = hosting ? nullptr : callOfConference(conference);
    if (call == nullptr || !mChatCallbackHandler) {
        return;
    }
    std::vector<ParticipantPtr> members;
    bctbx_list_t* list = linphone_conference_get_participant_list(conference);
    for (const bctbx_list_t* item = list; item != nullptr; item = item->next) {
        const LinphoneAddress* address =
            linphone_participant_get_address(static_cast<LinphoneParticipant*>(item->data));
        const auto [first, last] =
            Helper::splitFirstWord(textOrEmpty(linphone_address_get_display_name(address)));
        // Members for whom the chat handler returns no participant are left out, so the reported
        // list can be shorter than the stack's.
        if (ParticipantPtr member =
                mChatCallbackHandler->getParticipantFromSip(uriOnly(address), first, last)) {
            members.push_back(member);
        }
    }
    // The addresses read in the loop belong to these participants, so the references may only be
    // dropped after it.
    bctbx_list_free_with_data(list, reinterpret_cast<bctbx_list_free_func>(linphone_participant_unref));
    mCallCallbackHandler->onConferenceStateChanged(getCallTransportId(call), members);
}

void LinphoneTransport::onConferenceParticipantAdded(LinphoneConference* conference,
                                                     const LinphoneParticipant* participant) {
    conferenceMemberChanged(conference, participant, true);
}

void LinphoneTransport::onConferenceParticipantRemoved(LinphoneConference* conference,
                                                       const LinphoneParticipant* participant) {
    conferenceMemberChanged(conference, participant, false);
}

void LinphoneTransport::conferenceMemberChanged(LinphoneConference* conference,
                                                const LinphoneParticipant* participant, bool added) {
    const LinphoneAddress* address = linphone_participant_get_address(participant);
    VLOG(1, added ? "Participant %s added to conference call" : "Participant %s removed from conference call",
         addressToString(address).c_str());
    if (!mCallCallbackHandler) {
        return;
    }
    // The complete list is read and sent again instead of the single change. The notice about the
    // local user follows after it.
    conferenceWasUpdated(conference);
    LinphoneParticipant* me = linphone_conference_get_me(conference);
    LinphoneCall* call = callOfConference(conference);
    // The weak comparison looks at user, domain and port only, so a differing display name or URI
    // parameter does not hide that the member is the local user. Without a call there is no id to
    // report under.
    if (me != nullptr && address != nullptr &&
        linphone_address_weak_equal(linphone_participant_get_address(me), address) && call != nullptr) {
        mCallCallbackHandler->onConferenceStateChangedForMe(getCallTransportId(call), added);
    }
}

} // namespace vantorel
