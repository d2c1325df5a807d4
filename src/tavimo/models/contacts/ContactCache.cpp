#include "tavimo/models/contacts/ContactCache.h"

#include "communication-sdk/Messenger.h"
#include "communication-sdk/Participant.h"
#include "tavimo/models/contacts/Contact.h"

#include <QDebug>
#include <exception>
#include <utility>

ContactCache::ContactCache(vantorel::Messenger* messenger, QObject* parent)
    : QObject(parent), messenger_(messenger) {}

Contact* ContactCache::getContact(QString id, std::shared_ptr<vantorel::Participant> participant) {
    if (Contact* cached = contacts_.value(id)) {
        if (participant && standBys_.remove(id)) {
            qInfo() << "Replacing fallback contact for" << id;
            cached->updateParticipantPtr(std::move(participant));
        }
        return cached;
    }
    if (!participant) {
        participant = lookUp(id);
        if (!participant) {
            return nullptr;
        }
    }
    qDebug() << "Creating new Contact from" << QString::fromStdString(participant->getId());
    // Kept under the id asked for: a stand-by participant has no user id of its own, and the
    // lists find their entries again by the id they asked with.
    auto* contact = new Contact(id, std::move(participant), this);
    contacts_.insert(id, contact);
    return contact;
}

std::shared_ptr<vantorel::Participant> ContactCache::lookUp(const QString& id) {
    qDebug() << "Fetching contact" << id << "from com-sdk";
    std::shared_ptr<vantorel::Participant> participant;
    try {
        participant = messenger_->getParticipantFromUserId(id.toStdString());
    } catch (const std::exception& error) {
        // The database is closed (deep sleep, start-up): a stand-by now would stay for the run.
        qWarning() << "Could not fetch contact" << id << "from com-sdk:" << error.what();
        return nullptr;
    }
    if (!participant) {
        qInfo() << "Using fallback contact for" << id;
        // Type 0: an ordinary user, its colour picked from the id taken as a SIP id.
        participant =
            messenger_->createParticipant(id.toStdString(), "Unknown", "Name", vantorel::ParticipantType{});
        standBys_.insert(id);
    }
    return participant;
}
