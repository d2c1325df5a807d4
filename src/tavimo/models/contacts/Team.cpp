/*
 * Keeps a team's entry in step with SDK team records: a differing name replaces the stored one,
 * and the members go to the ContactList that the entry owns. The constructor runs the same update
 * to load the first members.
 */
#include "tavimo/models/contacts/Team.h"

#include "communication-sdk/Participant.h"
#include "communication-sdk/Team.h"
#include "tavimo/models/contacts/ContactList.h"
#include "tavimo/models/contacts/ContactType.h"

#include <QDebug>
#include <exception>
#include <utility>

namespace {

QString nameOf(const vantorel::Team& record) {
    return QString::fromStdString(record.getName(vantorel::FirstLast));
}

} // namespace

Team::Team(std::shared_ptr<vantorel::Team> record, ContactCache* cache, QObject* parent)
    : BaseContact(enums::TEAM_TYPE, QString::fromStdString(record->getId()), nameOf(*record), parent),
      name_(nameOf(*record)), members_(std::make_unique<ContactList>(cache)), record_(std::move(record)) {
    // The parameter was moved into record_, so the member is used from here on. In the initializer
    // list the move comes last, after both calls of nameOf have read the parameter, because
    // record_ is declared after name_.
    update(record_);
    emit screenNameChanged();
}

Team::~Team() = default;

int Team::teamMemberCount() const {
    return int(members_->size());
}

bool Team::update(const std::shared_ptr<vantorel::Team>& record) {
    bool changed = false;
    if (const QString name = nameOf(*record); name.toStdString() != name_.toStdString()) {
        name_ = name;
        emit nameChanged();
        changed = true;
    }
    if (updateMembers(*record)) {
        emit teamMembersChanged();
        changed = true;
    }
    return changed;
}

bool Team::updateMembers(const vantorel::Team& record) {
    std::vector<std::shared_ptr<vantorel::Participant>> members;
    try {
        // Loaded from the database on first use, which fails while it is closed.
        members = record.getMembers();
    } catch (const std::exception& error) {
        qWarning() << "Could not load the members of team" << id() << ":" << error.what();
        // The list keeps the members it had and no change is reported; a later update tries the
        // load again.
        return false;
    }
    return members_->setParticipants(std::move(members));
}
