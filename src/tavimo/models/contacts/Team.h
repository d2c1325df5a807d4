#pragma once

#include "tavimo/models/contacts/BaseContact.h"

#include <memory>

class ContactCache;
class ContactList;

namespace vantorel {
class Team;
} // namespace vantorel

// The entry of a team of the directory, with its members as a ContactList over the contact
// cache. The team's current name is its screenName property; the base screen name and the
// initials keep the name the entry was made with.
class Team : public BaseContact {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("tavimo/models/contacts/ContactList.h")
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString screenName READ name NOTIFY nameChanged)
    Q_PROPERTY(ContactList* teamMembers READ teamMembers CONSTANT)
    Q_PROPERTY(int teamMemberCount READ teamMemberCount NOTIFY teamMembersChanged)
public:
    Team(std::shared_ptr<vantorel::Team> record, ContactCache* cache, QObject* parent = nullptr);
    ~Team() override;

    // Takes the newer record's name and members; true when either changed.
    bool update(const std::shared_ptr<vantorel::Team>& record);

    QString name() const { return name_; }
    ContactList* teamMembers() const { return members_.get(); }
    int teamMemberCount() const;
    const std::shared_ptr<vantorel::Team>& record() const { return record_; }

signals:
    void nameChanged();
    void teamMembersChanged();

private:
    bool updateMembers(const vantorel::Team& record);

    QString name_;
    std::unique_ptr<ContactList> members_;
    std::shared_ptr<vantorel::Team> record_;
};
