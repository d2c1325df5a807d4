#pragma once

// The directory as the call objects ask it, answered from a messenger as the contact service
// answers it: people by user id, the own user's contact and a contact cache of its own. Teams
// are those a test hands in.

#include "communication-sdk/Messenger.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Team.h"
#include "tavimo/models/calls/CallDirectory.h"
#include "tavimo/models/contacts/Contact.h"
#include "tavimo/models/contacts/ContactCache.h"

#include <QHash>
#include <memory>
#include <vector>

class MessengerDirectory : public CallDirectory {
public:
    // The messenger is not owned; an empty own participant leaves the directory without self.
    MessengerDirectory(vantorel::Messenger* messenger, std::shared_ptr<vantorel::Participant> self)
        : messenger_(messenger), cache_(std::make_unique<ContactCache>(messenger)),
          self_(self ? new Contact(std::move(self), cache_.get()) : nullptr) {}

    Contact* getSelf() const override { return self_; }
    ContactCache* getContactCache() const override { return cache_.get(); }
    std::shared_ptr<vantorel::Participant> getParticipant(const QString& id) const override {
        return id.isEmpty() ? nullptr : messenger_->getParticipantFromUserId(id.toStdString());
    }
    std::vector<std::shared_ptr<vantorel::Participant>>
    getParticipants(const QStringList& ids) const override {
        std::vector<std::shared_ptr<vantorel::Participant>> found;
        for (const QString& id : ids) {
            if (auto participant = getParticipant(id)) {
                found.push_back(std::move(participant));
            }
        }
        return found;
    }
    std::vector<std::shared_ptr<vantorel::Team>> getTeams(const QStringList& ids) const override {
        std::vector<std::shared_ptr<vantorel::Team>> found;
        for (const QString& id : ids) {
            if (teams.contains(id)) {
                found.push_back(teams.value(id));
            }
        }
        return found;
    }

    QHash<QString, std::shared_ptr<vantorel::Team>> teams;

private:
    vantorel::Messenger* messenger_;
    std::unique_ptr<ContactCache> cache_;
    Contact* self_;
};
