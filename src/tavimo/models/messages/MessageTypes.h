#pragma once

#include <QObject>

// The kinds of rows a message list shows; QML reads them by name.
namespace MessageTypes {
Q_NAMESPACE
enum MessageType {
    NORMAL = 0,
    SUBJECT_CHANGE = 1,
    DATE_DIVIDER = 2,
    PARTICIPANT_LEFT = 3,
    PARTICIPANT_JOINED = 4,
    NEW_MESSAGES_DIVIDER = 5,
    GAP = 6,
    UNDECRYPTABLE = 7,
};
Q_ENUM_NS(MessageType)
} // namespace MessageTypes
