#pragma once

#include "tavimo/models/export/SnapshotMember.h"

#include <QString>
#include <memory>

class Contact;

namespace vantorel {
class Participant;
} // namespace vantorel

// The exporting user as the export names them, taken on the GUI thread from the own contact,
// which another thread may not touch.
struct UserSnapshot {
    QString contactId;
    QString firstName;
    QString lastName;
    QString department;
    QString company;
    QString title;
    // The own participant, a read-only snapshot; empty when the contact had none.
    std::shared_ptr<vantorel::Participant> participant;
    // The user as a member entry: the participant's full name and id.
    SnapshotMember member;

    // GUI thread.
    static UserSnapshot of(const Contact& contact);
};
