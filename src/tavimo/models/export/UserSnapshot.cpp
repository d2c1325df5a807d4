/*
 * Copies the own contact's fields and settles which name and id stand for the user in a member
 * list.
 */
#include "tavimo/models/export/UserSnapshot.h"

#include "communication-sdk/Participant.h"
#include "tavimo/models/contacts/Contact.h"

UserSnapshot UserSnapshot::of(const Contact& contact) {
    const auto& participant = contact.participant();
    // Without a participant the contact's screen name and id fill the entry. With one, member.id
    // is the participant's id, while contactId stays the contact's.
    const SnapshotMember member =
        participant ? SnapshotMember{QString::fromStdString(participant->getName(vantorel::FirstLast)),
                                     QString::fromStdString(participant->getId())}
                    : SnapshotMember{contact.screenName(), contact.id()};
    return {.contactId = contact.id(),
            .firstName = contact.firstName(),
            .lastName = contact.lastName(),
            .department = contact.department(),
            .company = contact.company(),
            .title = contact.title(),
            .participant = participant,
            .member = member};
}
