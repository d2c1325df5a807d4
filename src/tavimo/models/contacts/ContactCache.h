#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>

class Contact;

namespace vantorel {
class Messenger;
class Participant;
} // namespace vantorel

// The one Contact per participant id for the whole run, so that a change of a person
// reaches every list that shows the person. The cache owns its contacts, never replaces
// the contact of an id and never removes one.
class ContactCache : public QObject {
    Q_OBJECT
public:
    // The messenger answers look-ups of ids that a caller gives without a participant; it
    // is not owned and must outlive the cache.
    ContactCache(vantorel::Messenger* messenger, QObject* parent = nullptr);

    // The contact of the id, made from the given participant, or else from the SDK's, or
    // else from a stand-by participant "Unknown Name" shown under the id. A stand-by is
    // brought up to date by the first participant a caller hands in for its id. Null when
    // the SDK cannot be asked (its database is closed); nothing is kept then, so that a
    // later call asks again.
    Contact* getContact(QString id, std::shared_ptr<vantorel::Participant> participant);

private:
    // The participant the SDK has for the id, a stand-by when it has none, or null when it
    // could not be asked.
    std::shared_ptr<vantorel::Participant> lookUp(const QString& id);

    QHash<QString, Contact*> contacts_;
    // The ids whose contact shows a stand-by participant.
    QSet<QString> standBys_;
    vantorel::Messenger* messenger_;
};
