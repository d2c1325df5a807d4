/*
 * Shows participants through contacts that the cache owns, keyed by participant id. Taking a
 * participant out of the list leaves its contact in the cache, and the same object comes back if
 * the participant returns.
 */
#include "tavimo/models/contacts/ContactList.h"

#include "communication-sdk/Participant.h"
#include "tavimo/models/contacts/Contact.h"
#include "tavimo/models/contacts/ContactCache.h"

#include <utility>

ContactList::ContactList(ContactCache* cache, QObject* parent) : BaseList(parent), cache_(cache) {}

ContactList::~ContactList() = default;

QList<Contact*> ContactList::getContacts() const {
    QList<Contact*> contacts;
    contacts.reserve(size());
    for (BaseContact* item : items()) {
        contacts.append(static_cast<Contact*>(item));
    }
    return contacts;
}

bool ContactList::setParticipants(std::vector<std::shared_ptr<vantorel::Participant>> participants) {
    using Record = std::shared_ptr<vantorel::Participant>;
    return refresh(
        participants_, std::move(participants),
        [](const Record& participant) { return Key{participant->getId()}; },
        [this](const Record& participant) {
            // Never null, as the base list requires: the cache can only come back empty when it
            // has to look the participant up, and here it is given one.
            return cache_->getContact(QString::fromStdString(participant->getId()), participant);
        },
        [](BaseContact* item, const Record& participant) {
            return static_cast<Contact*>(item)->updateParticipantPtr(participant);
        });
}
