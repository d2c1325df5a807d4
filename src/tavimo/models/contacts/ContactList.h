#pragma once

#include "tavimo/models/contacts/BaseList.h"

#include <memory>
#include <vector>

class Contact;
class ContactCache;

namespace vantorel {
class Participant;
} // namespace vantorel

// A set of participants as Contacts of the contact cache, so that one participant is one
// object in every list that shows it: a room's or a call's members, a team's members, the
// phone book, the favourites.
class ContactList : public BaseList {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("tavimo/models/contacts/Contact.h")
    Q_PROPERTY(QList<Contact*> contacts READ getContacts CONSTANT)
public:
    // The cache is not owned.
    ContactList(ContactCache* cache, QObject* parent = nullptr);
    ~ContactList() override;

    QList<Contact*> getContacts() const;
    // Refreshes the list from the complete set of participants; true when anything changed.
    bool setParticipants(std::vector<std::shared_ptr<vantorel::Participant>> participants);

private:
    ContactCache* cache_;
    std::vector<std::shared_ptr<vantorel::Participant>> participants_;
};
