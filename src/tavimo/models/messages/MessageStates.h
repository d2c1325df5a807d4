#pragma once

#include <QObject>

// What a message bubble shows of the message's delivery; QML reads it by name.
namespace MessageStates {
Q_NAMESPACE
enum MessageState {
    OK = 0,
    PENDING = 1,
    FAILED = 2,
    DELETED = 3,
};
Q_ENUM_NS(MessageState)
} // namespace MessageStates
