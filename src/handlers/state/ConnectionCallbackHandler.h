#pragma once

#include <cstdint>

typedef struct _LinphoneAuthInfo LinphoneAuthInfo;

namespace vantorel {

// How the SIP transport reports the account's registration and asks for authentication;
// the engine asks it for the connection state. Called on the core thread.
class ConnectionCallbackHandler {
public:
    virtual ~ConnectionCallbackHandler() = default;

    // The registration reached its OK state.
    virtual void setOnline() = 0;
    // Any other registration state, or the SIP stack went off.
    virtual void setOffline() = 0;
    // The registration failed (refused by the registrar, or unanswered): offline as well.
    virtual void setRegistrationFailed() { setOffline(); }
    // The SIP stack asks for credentials; answered with the TLS client certificate.
    virtual void onAuthenticationRequested(LinphoneAuthInfo* authInfo) = 0;
    virtual bool isOnline() = 0;
    // milliseconds since the online state last changed
    virtual int64_t msSinceStatusChange() = 0;
};

} // namespace vantorel
