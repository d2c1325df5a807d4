/*
 * Carries a subject as a message: one made here gets the subject and its type directly, while one
 * loaded from the database takes the subject from the row's "content" column.
 */
#include "communication-sdk/MessageSubjectChange.h"

#include "communication-sdk/MessageType.h"
#include "db/DatabaseResultRow.h"

#include <utility>

namespace vantorel {

MessageSubjectChange::MessageSubjectChange(std::string subject, std::weak_ptr<MessengerImpl> engine)
    : Message(MessageTypeSubjectChange, std::move(engine)), subject_(std::move(subject)) {}

MessageSubjectChange::MessageSubjectChange(const DatabaseResultRow& row, std::weak_ptr<MessengerImpl> engine)
    : Message(row, std::move(engine)), subject_(row.getText("content")) {}

MessageSubjectChange::~MessageSubjectChange() = default;

} // namespace vantorel
