/*
 * Keeps an entry's text and initials in step through its own signal: storing a screen name emits
 * the change, and that emission recomputes the initials.
 */
#include "tavimo/models/contacts/BaseContact.h"

#include <utility>

BaseContact::BaseContact(int type, QString id, QString screenName, QObject* parent)
    : QObject(parent), type_(type), id_(std::move(id)), screenName_(std::move(screenName)) {
    // Sender and receiver are this object: the initials follow within every emission.
    connect(this, &BaseContact::screenNameChanged, this, &BaseContact::computeInitials);
}

void BaseContact::computeInitials() {
    setInitials(screenName_.left(1));
}

// Emits even for an unchanged text, so that initials still empty get computed.
void BaseContact::setScreenName(const QString& screenName) {
    screenName_ = screenName;
    emit screenNameChanged();
}

void BaseContact::setInitials(const QString& initials) {
    if (initials != initials_) {
        initials_ = initials;
        emit initialsChanged();
    }
}
