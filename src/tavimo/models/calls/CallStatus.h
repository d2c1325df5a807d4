#pragma once

#include <QObject>
#include <QString>

// The call status of one participant as the call window shows it. The scope holds this one
// enumeration, so that QML reads it by name through the scope's meta-object.
namespace CallStatus {
Q_NAMESPACE

enum CallState {
    NONE = 0,
    DIALING = 1,
    INCOMING = 2,
    ENDED = 3,
    FAILED = 4,
    PAUSED = 5,
    // Running and connected participants are shown as authenticating until the SDK reports the
    // call authenticated.
    RUNNING = 6,
    CONNECTED = 7,
    WAITINGTOCALL = 8,
    AUTHENTICATED = 9,
    // The row of the local user.
    YOU = 10,
    // A running participant whose peer had no certificate to check: it is never authenticated,
    // and the window must not leave it reading "Authenticating" for ever.
    UNVERIFIED = 11,
};
Q_ENUM_NS(CallState)

// The translated text of the state, "Unknown state" for a value outside the enumeration.
QString text(int state);

} // namespace CallStatus
