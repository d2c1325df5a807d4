#pragma once

#include "tavimo/bridge/DesktopMessenger.h"
#include "tavimo/models/calls/CallDirectory.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <variant>
#include <vector>

class BaseContactList;
class CallHistoryList;
class Company;
class CompanyList;
class Contact;
class ContactCache;
class ContactList;
class DepartmentList;
class DomainContact;
class RecentList;
class Team;
class TeamList;

namespace vantorel {
class BaseParticipantList;
class CallHistoryEntry;
class CompanyAndDepartment;
class ConferenceDomain;
class Participant;
class Team;
} // namespace vantorel

// The organisation's directory for QML: the own contact and the lists of the contacts pages
// (phone book, teams, companies, favourites, conferences), refreshed when the SDK downloads
// the phone book, and the recent calls, loaded at start and added to as calls end; and, for the other services, the SDK participants and teams behind contact
// ids. GUI thread only: SDK answers come back through hand-over signals, queued to the slots.
class ContactService : public QObject, public CallDirectory {
    Q_OBJECT
    QML_ANONYMOUS
    Q_MOC_INCLUDE("tavimo/models/calls/CallHistoryList.h")
    Q_MOC_INCLUDE("tavimo/models/calls/RecentList.h")
    Q_MOC_INCLUDE("tavimo/models/contacts/BaseContactList.h")
    Q_MOC_INCLUDE("tavimo/models/contacts/Company.h")
    Q_MOC_INCLUDE("tavimo/models/contacts/CompanyList.h")
    Q_MOC_INCLUDE("tavimo/models/contacts/Contact.h")
    Q_MOC_INCLUDE("tavimo/models/contacts/ContactList.h")
    Q_MOC_INCLUDE("tavimo/models/contacts/DepartmentList.h")
    Q_MOC_INCLUDE("tavimo/models/contacts/DomainContact.h")
    Q_MOC_INCLUDE("tavimo/models/contacts/Team.h")
    Q_MOC_INCLUDE("tavimo/models/contacts/TeamList.h")
    // The own person; an empty stand-in until the phone book knows the own user (a fresh
    // enrolment), then replaced once by the person's contact.
    Q_PROPERTY(Contact* self READ getSelf NOTIFY selfChanged)
    Q_PROPERTY(RecentList* callHistory READ callHistory CONSTANT)
    Q_PROPERTY(ContactList* contactList READ contactList CONSTANT)
    Q_PROPERTY(TeamList* teamList READ teamList CONSTANT)
    Q_PROPERTY(CompanyList* companyList READ companyList CONSTANT)
    Q_PROPERTY(ContactList* favoriteList READ favoriteList CONSTANT)
    Q_PROPERTY(BaseContactList* conferenceList READ conferenceList CONSTANT)
    Q_PROPERTY(bool hasConferences READ hasConferences NOTIFY conferencesUpdated)
    Q_PROPERTY(QDateTime phonebookTimestamp READ getPhonebookTimestamp NOTIFY phonebookTimestampUpdated)
public:
    // The cache is the controller's and outlives the service.
    ContactService(ContactCache* cache, DesktopMessenger* messenger, QObject* parent);

    Contact* getSelf() const override { return self_; }
    ContactCache* getContactCache() const override { return cache_; }
    RecentList* callHistory() const { return callHistory_; }
    ContactList* contactList() const { return contactList_; }
    TeamList* teamList() const { return teamList_; }
    CompanyList* companyList() const { return companyList_; }
    ContactList* favoriteList() const { return favoriteList_; }
    BaseContactList* conferenceList() const { return conferenceList_; }
    bool hasConferences() const { return !conferenceEndpoints_.empty(); }

    Q_INVOKABLE bool isFavorite(const QString& contactId) const;
    Q_INVOKABLE void toggleFavoriteUser(const QString& contactId);
    Q_INVOKABLE Contact* getContact(const QString& contactId) const;
    Q_INVOKABLE Company* getCompany(const QString& companyName) const;
    Q_INVOKABLE DepartmentList* getDepartments(const QString& companyName) const;
    Q_INVOKABLE Team* getTeam(const QString& teamName) const;
    // The contact's latest calls, at most size of them, for QML to own; null for an unknown id.
    Q_INVOKABLE CallHistoryList* getCallHistory(const QString& id, int size) const;
    Q_INVOKABLE bool canStartNewConversation(const QString& id) const;
    Q_INVOKABLE bool canStartNewCall(const QStringList& idList) const;
    Q_INVOKABLE QDateTime getPhonebookTimestamp() const;
    // True for a conference name that can stand before "@" in an address: ASCII letters,
    // digits, ".", "-" and "_", nothing else, so a typed name cannot add parameters, headers
    // or another host to the address dialled.
    Q_INVOKABLE static bool isConferenceName(const QString& name);
    // The conference endpoint "sip:" + prefix + "@" + the domain, added to the SDK's store;
    // null for a missing domain or a prefix that is no conference name.
    Q_INVOKABLE Contact* createDomainContact(DomainContact* contact, const QString& prefix,
                                             const QString& firstName = QString(),
                                             const QString& lastName = QString()) const;

    std::shared_ptr<vantorel::Participant> getParticipant(const QString& id) const override;
    std::vector<std::shared_ptr<vantorel::Participant>> getParticipants(const QStringList& ids) const override;
    std::shared_ptr<vantorel::Team> findTeam(const QString& id) const;
    std::vector<std::shared_ptr<vantorel::Team>> getTeams(const QStringList& ids) const override;
    // Teams first, then people, each in the order of the ids; unknown ids are skipped.
    vantorel::BaseParticipantList findParticipants(const QStringList& ids) const;

signals:
    void phoneBookChanged();
    void selfChanged();
    void userUpdated();
    void conferencesUpdated();
    void phonebookTimestampUpdated();
    void ContactsUpdated(vantorel::GetUsersInPhonebookRespPtr response);
    void TeamsUpdated(vantorel::GetTeamsRespPtr response);
    void CompaniesAndDepartmentsUpdated(vantorel::GetCompanyAndDepartmentRespPtr response);
    void FavoritesUpdated(vantorel::GetFavoritesRespPtr response);
    void ConferenceDomainsUpdated(vantorel::GetConferenceDomainsRespPtr response);

private slots:
    void DownloadedContentEvent(const vantorel::DownloadedContentRespPtr& event);
    void updateContacts();
    void handleReceivedContacts(const vantorel::GetUsersInPhonebookRespPtr& response);
    void handleReceivedTeams(const vantorel::GetTeamsRespPtr& response);
    void HandleGetCompaniesAndDepartmentsRecieved(const vantorel::GetCompanyAndDepartmentRespPtr& response);
    void HandleUpdatedFavoritesReceived(const vantorel::GetFavoritesRespPtr& response);
    void HandleConferenceDomainsReceived(const vantorel::GetConferenceDomainsRespPtr& response);
    void favoritesUpdatedListener();
    void handleCallResponse(const vantorel::CallRespPtr& response);
    void handleUserUpdate(const vantorel::UserUpdatedPtr& event);

private:
    // The phone book and the conference domains are shown together: the first of the two
    // answers waits here for its partner.
    using PendingAnswer =
        std::variant<std::monostate, vantorel::GetUsersInPhonebookRespPtr, vantorel::GetConferenceDomainsRespPtr>;

    // Posts an SDK request whose answer, cast to its class (empty when of another), is
    // emitted with the hand-over signal on the GUI thread.
    template <class Response, class Request>
    void ask(const char* what, Request&& request, void (ContactService::*handOver)(std::shared_ptr<Response>));
    template <class Answer> void pair(const Answer& answer);
    void HandleCombinedContacts(const vantorel::GetUsersInPhonebookRespPtr& phonebook,
                                const vantorel::GetConferenceDomainsRespPtr& domains);
    std::shared_ptr<vantorel::Participant> ownParticipant() const;
    // Takes the own participant as the phone book has it now; true when a shown value changed.
    bool updateSelf();
    std::shared_ptr<vantorel::Participant> participantFromUserId(const QString& id) const;
    // The newest calls of the stored history, at most count, only those in which the
    // participant took part unless it is empty.
    std::vector<std::shared_ptr<vantorel::CallHistoryEntry>>
    latestCalls(const std::shared_ptr<vantorel::Participant>& participant, int count) const;

    DesktopMessenger* messenger_;
    ContactCache* cache_;
    Contact* self_;
    PendingAnswer pending_;
    std::vector<std::shared_ptr<vantorel::Participant>> phonebook_;
    std::vector<std::shared_ptr<vantorel::Team>> teams_;
    std::vector<std::shared_ptr<vantorel::Participant>> favourites_;
    std::vector<std::shared_ptr<vantorel::CompanyAndDepartment>> companies_;
    std::vector<std::shared_ptr<vantorel::Participant>> conferenceEndpoints_;
    std::vector<std::shared_ptr<vantorel::ConferenceDomain>> conferenceDomains_;
    ContactList* contactList_;
    TeamList* teamList_;
    CompanyList* companyList_;
    ContactList* favoriteList_;
    BaseContactList* conferenceList_;
    RecentList* callHistory_;
};
