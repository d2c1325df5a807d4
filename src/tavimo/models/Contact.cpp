/*
 * Copies the participant's id and name into the base once, at construction; later changes in the
 * SDK object do not reach them.
 */
#include "tavimo/models/Contact.h"

#include "communication-sdk/Participant.h"

#include <utility>

namespace {

QString idOf(const vantorel::Participant* participant) {
    return participant ? QString::fromStdString(participant->getId()) : QString();
}

QString nameOf(const vantorel::Participant* participant) {
    return participant ? QString::fromStdString(participant->getName(vantorel::FirstLast)) : QString();
}

} // namespace

// The base is initialised before participant_, so get() reads the pointer before the move empties
// it.
Contact::Contact(std::shared_ptr<vantorel::Participant> participant, QObject* parent)
    : BaseContact(idOf(participant.get()), nameOf(participant.get()), parent),
      participant_(std::move(participant)) {}

Contact::~Contact() = default;
