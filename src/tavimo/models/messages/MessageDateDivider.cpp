/*
 * Builds a divider as a row with a null SDK message and its own type.
 */
#include "tavimo/models/messages/MessageDateDivider.h"

MessageDateDivider::MessageDateDivider(QDate date, MessageTypes::MessageType type, QObject* parent)
    : Message(nullptr, parent), date_(date) {
    setMessageType(type);
}

MessageDateDivider::~MessageDateDivider() = default;
