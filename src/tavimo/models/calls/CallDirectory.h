#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class Contact;
class ContactCache;

namespace vantorel {
class Participant;
class Team;
} // namespace vantorel

// What the call objects ask of the directory: the own user's contact, the one contact cache,
// and the SDK's participants and teams for contact ids. The contact service answers it.
class CallDirectory {
public:
    virtual ~CallDirectory() = default;

    virtual Contact* getSelf() const = 0;
    virtual ContactCache* getContactCache() const = 0;
    // Null for an id that nobody has.
    virtual std::shared_ptr<vantorel::Participant> getParticipant(const QString& id) const = 0;
    // The people among the ids, in their order; unknown ids are skipped.
    virtual std::vector<std::shared_ptr<vantorel::Participant>>
    getParticipants(const QStringList& ids) const = 0;
    // The teams among the ids, in their order.
    virtual std::vector<std::shared_ptr<vantorel::Team>> getTeams(const QStringList& ids) const = 0;
};
