#pragma once

#include <QObject>

// Where a message stands in its visibility window, as QML reads it by name; the numbers are
// those of the SDK's vantorel::MessageExpiryState.
namespace MessageExpiryStates {
Q_NAMESPACE
enum MessageExpiryState {
    NORMAL = 0,
    TOOEARLY = 1,
    NOTOPENED = 2,
    VISIBLE = 3,
    EXPIRED = 4,
    ORIGINAL = 5,
};
Q_ENUM_NS(MessageExpiryState)
} // namespace MessageExpiryStates
