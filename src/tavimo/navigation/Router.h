#pragma once

#include "tavimo/navigation/PageTag.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class Company;
class Contact;
class DomainContact;
class GroupCallHistoryModel;
class Room;
class StackModel;
class Team;

// Every navigation of the program goes through here. Side-menu entries replace the whole
// stack with one top-level page, actions inside a page push a detail page, and the back
// button and the breadcrumbs pop. The stack is never empty while the router lives.
class Router : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("tavimo/navigation/StackModel.h")
    Q_MOC_INCLUDE("tavimo/models/contacts/Company.h")
    Q_MOC_INCLUDE("tavimo/models/contacts/Contact.h")
    Q_MOC_INCLUDE("tavimo/models/contacts/DomainContact.h")
    Q_MOC_INCLUDE("tavimo/models/calls/GroupCallHistoryModel.h")
    Q_MOC_INCLUDE("tavimo/models/rooms/Room.h")
    Q_MOC_INCLUDE("tavimo/models/contacts/Team.h")
    QML_ANONYMOUS
    Q_PROPERTY(StackModel* roomStack READ roomStack CONSTANT)
public:
    explicit Router(QObject* parent = nullptr);
    ~Router() override;

    StackModel* roomStack() const { return stack_; }

    Q_INVOKABLE void OpenOverview();
    Q_INVOKABLE void OpenContacts();
    Q_INVOKABLE void OpenRecents();
    Q_INVOKABLE void OpenFavorites();
    Q_INVOKABLE void OpenConferences();
    Q_INVOKABLE void OpenAttachments();
    Q_INVOKABLE void OpenRoom(Room* room);
    Q_INVOKABLE void PushNewMessage();
    Q_INVOKABLE void PushNewCall();
    Q_INVOKABLE void PushContact(Contact* contact);
    Q_INVOKABLE void PushDomainContact(DomainContact* domain);
    Q_INVOKABLE void PushTeam(Team* team);
    Q_INVOKABLE void PushCompany(Company* company);
    Q_INVOKABLE void PushHistoricGroupCall(GroupCallHistoryModel* groupCallMembers);
    Q_INVOKABLE void PushDepartment(const QString& companyName, const QString& departmentName);
    // Pops up to count pages, but never the bottom one.
    Q_INVOKABLE void PopPage(int count = 1);

private:
    void openStateless(PageTag::PageTags tag);
    void pushStatelessOnce(PageTag::PageTags tag);
    template <typename Page, typename Shown>
    void pushPageOf(Shown* shown, const char* what);

    StackModel* stack_;
};
