/*
 * Turns the events of the SIP core into calls to the connection, chat, call and system state
 * handlers. createCoreCallbacks registers plain functions with the stack; each passes its event
 * through dispatch to the transport, where a method of the same purpose tells the handler
 * concerned. Handlers are optional and are tested before use, so an event without its handler is
 * at most logged or stored. Registration and global state decide whether the rest of the program
 * sees the transport as online and ready.
 */
#include "handlers/calls/CallCallbackHandler.h"
#include "handlers/chat/ChatCallbackHandler.h"
#include "handlers/state/ConnectionCallbackHandler.h"
#include "handlers/state/ServiceLocator.h"
#include "handlers/state/SystemStateHandler.h"
#include "misc/log.h"
#include "transports/linphone/LinphoneTexts.h"
#include "transports/linphone/LinphoneCoreDispatch.h"
#include "transports/linphone/LinphoneTransport.h"

#include <utility>

namespace vantorel {

namespace {

// The lambdas capture the callback's arguments by reference, so the handling must have finished
// when the callback returns. Events raised by linphone_core_iterate also arrive while iterateTurn
// holds linphoneMutex: handling that waits for another thread which needs that mutex would block
// for ever.
template <class Handling> void dispatch(LinphoneCore* core, const char* signature, Handling&& handling) {
    dispatchCoreEvent(core, signature, std::forward<Handling>(handling));
}

void onAuthenticationRequestedCb(LinphoneCore* core, LinphoneAuthInfo* authInfo, LinphoneAuthMethod method) {
    dispatch(core, "core_authentication_requested(lc, auth_info, method)",
             [&](LinphoneTransport& transport) { transport.onAuthenticationRequested(authInfo, method); });
}

void onGlobalStateChangedCb(LinphoneCore* core, LinphoneGlobalState state, const char* message) {
    dispatch(core, "core_global_state_changed(lc, gstate, message)",
             [&](LinphoneTransport& transport) { transport.onGlobalStateChanged(state, textOf(message)); });
}

void onRegistrationStateChangedCb(LinphoneCore* core, LinphoneAccount* account,
                                  LinphoneRegistrationState state, const char* message) {
    dispatch(core, "core_registration_state_changed(lc, cfg, cstate, message)",
             [&](LinphoneTransport& transport) {
                 transport.onRegistrationStateChanged(account, state, textOf(message));
             });
}

// The handling is empty here and in the next four functions, up to the subscription state: these
// events pass through the dispatch under their signature and change nothing in the transport.
void onChatRoomReadCb(LinphoneCore* core, LinphoneChatRoom*) {
    dispatch(core, "core_chat_room_read(lc, room)", [](LinphoneTransport&) {});
}

void onNewSubscriptionRequestedCb(LinphoneCore* core, LinphoneFriend*, const char*) {
    dispatch(core, "core_new_subscription_requested(lc, lf, url)", [](LinphoneTransport&) {});
}

void onReferReceivedCb(LinphoneCore* core, const char*) {
    dispatch(core, "core_refer_received(lc, refer_to_addr, custom_headers, content)",
             [](LinphoneTransport&) {});
}

void onSubscribeReceivedCb(LinphoneCore* core, LinphoneEvent*, const char*, const LinphoneContent*) {
    dispatch(core, "core_subscribe_received(lc, lev, subscribe_event, body)", [](LinphoneTransport&) {});
}

void onSubscriptionStateChangedCb(LinphoneCore* core, LinphoneEvent*, LinphoneSubscriptionState) {
    dispatch(core, "core_subscription_state_changed(lc, lev, state)", [](LinphoneTransport&) {});
}

void onAudioDevicesListUpdatedCb(LinphoneCore* core) {
    dispatch(core, "core_audio_devices_list_updated(lc)",
             [](LinphoneTransport& transport) { transport.onAudioDevicesListUpdated(); });
}

void onAudioDeviceChangedCb(LinphoneCore* core, LinphoneAudioDevice* device) {
    dispatch(core, "core_audio_device_changed(lc, audio_device)",
             [&](LinphoneTransport& transport) { transport.onAudioDeviceChanged(device); });
}

// The status is the stack's C boolean; comparing it with FALSE makes any value other than zero
// count as true.
void onImeeUserRegistrationCb(LinphoneCore* core, const bool_t status, const char* userId, const char* info) {
    dispatch(core, "core_imee_user_registration(lc, status, user_id, info)",
             [&](LinphoneTransport& transport) {
                 transport.onImeeUserRegistration(status != FALSE, textOf(userId), textOf(info));
             });
}

void onDtmfReceivedCb(LinphoneCore* core, LinphoneCall* call, int dtmf) {
    dispatch(core, "core_dtmf_received(lc, call, dtmf)",
             [&](LinphoneTransport& transport) { transport.onDtmfReceived(call, dtmf); });
}

} // namespace

// The caller receives the factory's reference and has to release it once the callbacks have been
// added to a core.
LinphoneCoreCbs* LinphoneTransport::createCoreCallbacks() {
    LinphoneCoreCbs* callbacks = linphone_factory_create_core_cbs(linphone_factory_get());
    // In an app extension the events for calls, key tones and audio devices are not registered, so
    // their methods do not run there. Chat, registration and global state are registered in both
    // cases.
    if (isNotExtension()) {
        linphone_core_cbs_set_dtmf_received(callbacks, onDtmfReceivedCb);
        linphone_core_cbs_set_audio_devices_list_updated(callbacks, onAudioDevicesListUpdatedCb);
        linphone_core_cbs_set_audio_device_changed(callbacks, onAudioDeviceChangedCb);
        setCallCallbacks(callbacks);
    }
    linphone_core_cbs_set_authentication_requested(callbacks, onAuthenticationRequestedCb);
    linphone_core_cbs_set_chat_room_read(callbacks, onChatRoomReadCb);
    setChatCoreCallbacks(callbacks);
    linphone_core_cbs_set_global_state_changed(callbacks, onGlobalStateChangedCb);
    linphone_core_cbs_set_new_subscription_requested(callbacks, onNewSubscriptionRequestedCb);
    linphone_core_cbs_set_refer_received(callbacks, onReferReceivedCb);
    linphone_core_cbs_set_account_registration_state_changed(callbacks, onRegistrationStateChangedCb);
    linphone_core_cbs_set_subscribe_received(callbacks, onSubscribeReceivedCb);
    linphone_core_cbs_set_subscription_state_changed(callbacks, onSubscriptionStateChangedCb);
    linphone_core_cbs_set_imee_user_registration(callbacks, onImeeUserRegistrationCb);
    // The stack's callbacks are plain functions without an object, so the transport travels along
    // as user data. It must outlive these callbacks.
    linphone_core_cbs_set_user_data(callbacks, this);
    return callbacks;
}

// Maps the registration states to online, offline or failed. The account that reported is ignored;
// the contact address is read from the default account. There is no default case, so a compiler
// can warn when the stack's enum gains a state.
void LinphoneTransport::onRegistrationStateChanged(LinphoneAccount*, LinphoneRegistrationState state,
                                                   const std::string& message) {
    VLOG(1, "LinphoneTransport: Registration state: %s", message.c_str());
    if (!mConnectionCallbackHandler) {
        return;
    }
    switch (state) {
    case LinphoneRegistrationOk: {
        LinphoneAccount* account = mCore != nullptr ? linphone_core_get_default_account(mCore) : nullptr;
        const LinphoneAddress* contact =
            account != nullptr ? linphone_account_get_contact_address(account) : nullptr;
        // Only the first contact address is kept: later registrations leave mContactAddress alone
        // as long as it is set. It is a clone because the original belongs to the account, so the
        // transport has to release it.
        if (mContactAddress == nullptr && contact != nullptr) {
            mContactAddress = linphone_address_clone(contact);
        }
        // Reported even when no contact address was available.
        mConnectionCallbackHandler->setOnline();
        break;
    }
    case LinphoneRegistrationNone:
    case LinphoneRegistrationProgress:
    case LinphoneRegistrationCleared:
        // liblinphone 5.1 reports a refresh as Progress.
        mConnectionCallbackHandler->setOffline();
        break;
    // Failure has its own call, so the handler can tell a refused registration from merely being
    // offline.
    case LinphoneRegistrationFailed:
        mConnectionCallbackHandler->setRegistrationFailed();
        break;
    }
}

// Acts only on the two end points, On and Off. The states in between, such as starting up and
// shutting down, are just logged.
void LinphoneTransport::onGlobalStateChanged(LinphoneGlobalState state, const std::string& message) {
    VLOG(1, "LinphoneTransport: global state: %s", message.c_str());
    if (state == LinphoneGlobalOn) {
        // The settings come first: once the chat handler hears that the transport is ready it may
        // begin to use the core, which must be configured by then.
        applyPostStartupSettings();
        setSystemStateLinphone(true);
        if (mChatCallbackHandler) {
            mChatCallbackHandler->transportIsReady();
        }
        // Sent without any device event, so the handler learns at start-up that it should look at
        // the active device.
        if (mCallCallbackHandler) {
            mCallCallbackHandler->onActiveDeviceUpdated();
        }
    } else if (state == LinphoneGlobalOff) {
        // The reverse of the start: the system state and the chat handler first, then the
        // connection. Going offline is reported here too, so it does not depend on a last
        // registration event.
        setSystemStateLinphone(false);
        if (mChatCallbackHandler) {
            mChatCallbackHandler->transportIsNotReady();
        }
        if (mConnectionCallbackHandler) {
            mConnectionCallbackHandler->setOffline();
        }
    }
}

// Does nothing if either the service locator or the system state handler is absent.
void LinphoneTransport::setSystemStateLinphone(bool running) {
    const auto stateHandler = mServiceLocator ? mServiceLocator->get<SystemStateHandler>() : nullptr;
    if (stateHandler) {
        stateHandler->setState(SystemState::Linphone, running);
    }
}

// The transport adds no credentials here; it leaves the answer to the connection handler. The
// requested method is not passed on.
void LinphoneTransport::onAuthenticationRequested(LinphoneAuthInfo* authInfo, LinphoneAuthMethod) {
    if (mConnectionCallbackHandler) {
        mConnectionCallbackHandler->onAuthenticationRequested(authInfo);
    }
}

void LinphoneTransport::onAudioDevicesListUpdated() {
    if (mCallCallbackHandler) {
        mCallCallbackHandler->onDeviceListUpdated();
    }
}

// The device is used for the log line alone and may be null, which logs an empty id. The handler
// is not told which device it is, just as with the call at start-up.
void LinphoneTransport::onAudioDeviceChanged(LinphoneAudioDevice* device) {
    VLOG(1, "Update comes from %s",
         device != nullptr ? textOf(linphone_audio_device_get_id(device)).c_str() : "");
    if (mCallCallbackHandler) {
        mCallCallbackHandler->onActiveDeviceUpdated();
    }
}

// The latest report wins, so a failure after a success sets mImeeRegistered back to false. The
// user id and the info text are only logged.
void LinphoneTransport::onImeeUserRegistration(bool status, const std::string& userId,
                                               const std::string& info) {
    VLOG(1, "core_imee_user_registration: %s, %s, %s", userId.c_str(), info.c_str(),
         status ? "True" : "False");
    mImeeRegistered = status;
}

// The tone arrives as a character code in an int: 53 becomes '5' and 35 becomes '#'. The handler
// is not told which call it came from.
void LinphoneTransport::onDtmfReceived(LinphoneCall*, int dtmf) {
    VLOG(1, "DTMF received: '%c'", static_cast<char>(dtmf));
    if (mCallCallbackHandler) {
        mCallCallbackHandler->onDtmfReceived(static_cast<char>(dtmf));
    }
}

} // namespace vantorel
