/*
 * Asks the SDK for the organisation's directory, keeps the answers sorted by id and feeds them to
 * the list models that QML shows. A request goes out through ask, its answer comes back as one of
 * the service's own signals, and a queued slot stores it and passes it to its list. The phone book
 * and the conference domains take one more step: pair holds the first of them until the other is
 * there. Lookups by id are binary searches in the stored vectors, so each vector searched must
 * stay sorted and free of empty pointers.
 */
#include "tavimo/services/ContactService.h"

#include "communication-sdk/BaseParticipantList.h"
#include "communication-sdk/Call.h"
#include "communication-sdk/CallHistory.h"
#include "communication-sdk/CompanyAndDepartment.h"
#include "communication-sdk/ConferenceDomain.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/PhonebookQuery.h"
#include "communication-sdk/Team.h"
#include "communication-sdk/Time.h"
#include "tavimo/bridge/GuiCall.h"
#include "tavimo/bridge/SdkCall.h"
#include "tavimo/models/calls/CallHistoryList.h"
#include "tavimo/models/calls/RecentList.h"
#include "tavimo/models/contacts/BaseContactList.h"
#include "tavimo/models/contacts/Company.h"
#include "tavimo/models/contacts/CompanyList.h"
#include "tavimo/models/contacts/Contact.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/models/contacts/ContactList.h"
#include "tavimo/models/contacts/DomainContact.h"
#include "tavimo/models/contacts/TeamList.h"

#include <QRegularExpression>
#include <algorithm>
#include <string>
#include <utility>

namespace {

// The content kind that DownloadedContentEvent acts on; an event of another kind is logged and
// dropped.
constexpr std::int32_t kPhonebookContent = 0;
// How many calls the recents show from the start.
constexpr int kRecentCalls = 100;

// Must use the same comparison as findById, which relies on this order. The records are
// dereferenced, so none may be empty.
template <class Record> void sortById(std::vector<std::shared_ptr<Record>>& records) {
    std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a->getId() < b->getId(); });
}

// The record with exactly this id in a vector sorted by id, or empty.
template <class Record>
std::shared_ptr<Record> findById(const std::vector<std::shared_ptr<Record>>& records, const std::string& id) {
    // Gives the first record whose id is not less than the one sought, which need not be a match:
    // with "a" and "c" stored, looking for "b" stops at "c".
    const auto found = std::lower_bound(records.begin(), records.end(), id,
                                        [](const auto& record, const std::string& key) { return record->getId() < key; });
    // The end test comes first, since an id beyond the last record leaves nothing to dereference;
    // the equality test then turns down a mere neighbour.
    return found != records.end() && (*found)->getId() == id ? *found : nullptr;
}

// Looks every id up with the finder, keeping the order of the ids and skipping unknown ones.
template <class Record, class Finder>
std::vector<std::shared_ptr<Record>> lookUpAll(const QStringList& ids, Finder&& find) {
    // The result can be shorter than the ids, so positions in the two do not correspond. A
    // repeated id is looked up and added again: "7", "x", "7" with only "7" known gives the same
    // record twice.
    std::vector<std::shared_ptr<Record>> found;
    for (const QString& id : ids) {
        if (auto record = find(id)) {
            found.push_back(std::move(record));
        }
    }
    return found;
}

} // namespace

// self_ is built from ownParticipant(), which already calls through messenger_. That works because
// the header declares messenger_ before self_, and members are initialised in the order of
// declaration, so keep that order. The own participant may still be empty here; updateSelf deals
// with that later.
ContactService::ContactService(ContactCache* cache, DesktopMessenger* messenger, QObject* parent)
    : QObject(parent), messenger_(messenger), cache_(cache), self_(new Contact(ownParticipant(), this)),
      contactList_(new ContactList(cache, this)), teamList_(new TeamList(cache, this)),
      companyList_(new CompanyList(this)), favoriteList_(new ContactList(cache, this)),
      conferenceList_(new BaseContactList(this)), callHistory_(new RecentList(this)) {
    // Queued, so the slot runs from the event loop of this object's thread, whichever thread
    // emits, and never inside the emitting call. The same holds for the connections below.
    connect(messenger_, &DesktopMessenger::DownloadedContent, this, &ContactService::DownloadedContentEvent,
            Qt::QueuedConnection);
    connect(this, &ContactService::ContactsUpdated, this, &ContactService::handleReceivedContacts,
            Qt::QueuedConnection);
    connect(this, &ContactService::TeamsUpdated, this, &ContactService::handleReceivedTeams, Qt::QueuedConnection);
    connect(this, &ContactService::FavoritesUpdated, this, &ContactService::HandleUpdatedFavoritesReceived,
            Qt::QueuedConnection);
    connect(this, &ContactService::CompaniesAndDepartmentsUpdated, this,
            &ContactService::HandleGetCompaniesAndDepartmentsRecieved, Qt::QueuedConnection);
    connect(this, &ContactService::ConferenceDomainsUpdated, this, &ContactService::HandleConferenceDomainsReceived,
            Qt::QueuedConnection);
    // The messenger's signal and the service's own FavoritesUpdated share a name but not a role:
    // this one reports a change and starts a request, the other carries the answer. Mixing them up
    // would have each answer start a new request.
    connect(messenger_, &DesktopMessenger::FavoritesUpdated, this, &ContactService::favoritesUpdatedListener,
            Qt::QueuedConnection);
    connect(messenger_, &DesktopMessenger::CallResponse, this, &ContactService::handleCallResponse,
            Qt::QueuedConnection);
    connect(messenger_, &DesktopMessenger::UserUpdated, this, &ContactService::handleUserUpdate,
            Qt::QueuedConnection);
    // Comes after the connections, because an answer emitted with no slot connected would be lost.
    updateContacts();
    // Appended in the order the history returns them; calls that end later go to the front in
    // handleCallResponse.
    for (const auto& entry : latestCalls(nullptr, kRecentCalls)) {
        callHistory_->appendItem(entry);
    }
}

// Response has to be named by the caller, as it appears only in the type of the signal, while
// Request is deduced. The request is run with the answer callback as its argument and passes it on
// to the messenger.
template <class Response, class Request>
void ContactService::ask(const char* what, Request&& request,
                         void (ContactService::*handOver)(std::shared_ptr<Response>)) {
    // Captures the signal pointer by value, because the callback is used after ask has returned.
    const auto answer = onGui(this, [this, handOver](const vantorel::EventPtr& event) {
        // The signal is emitted even when the cast gives an empty pointer, so the slots behind it
        // have to test their response before using it.
        emit(this->*handOver)(std::dynamic_pointer_cast<Response>(event));
    });
    callSdk(what, [&] { std::forward<Request>(request)(answer); });
}

// Runs once at construction and again after a phone book download. The answers may arrive in any
// order, since only the phone book and the domains depend on each other and pair takes them either
// way round.
void ContactService::updateContacts() {
    ask<vantorel::GetUsersInPhonebookResp>(
        "Asking for the phone book",
        [this](const auto& answer) {
            messenger_->getUsersInPhonebook(std::make_shared<vantorel::PhonebookQuery>(), answer);
        },
        &ContactService::ContactsUpdated);
    ask<vantorel::GetCompanyAndDepartmentResp>(
        "Asking for the companies",
        [this](const auto& answer) { messenger_->getCompanyAndDepartment(false, answer); },
        &ContactService::CompaniesAndDepartmentsUpdated);
    ask<vantorel::GetTeamsResp>(
        "Asking for the teams", [this](const auto& answer) { messenger_->getTeams(answer); },
        &ContactService::TeamsUpdated);
    // Has a method of its own because the favourites are also reloaded alone, when the messenger
    // reports a change to them.
    favoritesUpdatedListener();
    ask<vantorel::GetConferenceDomainsResp>(
        "Asking for the conference domains", [this](const auto& answer) { messenger_->getConferenceDomains(answer); },
        &ContactService::ConferenceDomainsUpdated);
}

void ContactService::favoritesUpdatedListener() {
    ask<vantorel::GetFavoritesResp>(
        "Asking for the favourites", [this](const auto& answer) { messenger_->getFavorites(answer); },
        &ContactService::FavoritesUpdated);
}

void ContactService::handleReceivedContacts(const vantorel::GetUsersInPhonebookRespPtr& response) {
    // An empty answer leaves pending_ untouched, so a partner already waiting there goes on
    // waiting for the next answer that is not empty.
    if (response) {
        pair(response);
    }
}

void ContactService::HandleConferenceDomainsReceived(const vantorel::GetConferenceDomainsRespPtr& response) {
    if (response) {
        pair(response);
    }
}

// Keeps the answer until its partner comes; a second answer of the same kind replaces the
// first, which is logged since the requests go out in pairs.
template <class Answer> void ContactService::pair(const Answer& answer) {
    // Example: the phone book arrives first and is stored here; the domains then find a phone book
    // waiting and go to the last branch, which combines the two and leaves pending_ empty for the
    // next round.
    if (std::holds_alternative<std::monostate>(pending_)) {
        pending_ = answer;
    } else if (std::holds_alternative<Answer>(pending_)) {
        qWarning().nospace() << "Multiple " << answer->getName().c_str() << "in row, should not happen";
        pending_ = answer;
    } else if constexpr (std::is_same_v<Answer, vantorel::GetUsersInPhonebookRespPtr>) {
        // The partner is copied out before pending_ is cleared, as clearing releases the stored
        // pointer. Clearing comes before the combining, so slots run by the signals emitted there
        // already find the pair closed. The branch is chosen at compile time because the answer
        // takes a different parameter in each order of arrival.
        const auto domains = std::get<vantorel::GetConferenceDomainsRespPtr>(pending_);
        pending_ = std::monostate();
        HandleCombinedContacts(answer, domains);
    } else {
        const auto phonebook = std::get<vantorel::GetUsersInPhonebookRespPtr>(pending_);
        pending_ = std::monostate();
        HandleCombinedContacts(phonebook, answer);
    }
}

void ContactService::HandleCombinedContacts(const vantorel::GetUsersInPhonebookRespPtr& phonebook,
                                            const vantorel::GetConferenceDomainsRespPtr& domains) {
    auto participants = phonebook->getParticipants();
    qDebug() << "handleReceivedContacts: " << participants.size();
    // Sorting before the split leaves both parts sorted, because a stable partition keeps the
    // relative order. Ids 1 to 4 with endpoints 2 and 4 become 1, 3 and 2, 4. A plain partition
    // could shuffle them and break findById.
    sortById(participants);
    const auto endpoints = std::stable_partition(participants.begin(), participants.end(), [](const auto& p) {
        return p->getType() != vantorel::ConferenceEndpoint;
    });
    // An answer without endpoints keeps the ones known: the conference list shows the last
    // endpoints the phone book had.
    if (endpoints != participants.end()) {
        // Moving leaves empty pointers in the tail of participants, which the erase below removes.
        conferenceEndpoints_.assign(std::make_move_iterator(endpoints), std::make_move_iterator(participants.end()));
        emit conferencesUpdated();
    }
    // Has to run before the vector becomes phonebook_, since findById dereferences the records it
    // compares.
    participants.erase(endpoints, participants.end());
    conferenceDomains_ = domains->getDomains();
    phonebook_ = std::move(participants);

    // The three updates are separate statements on purpose: written straight into the condition,
    // the first true result would skip the others and leave their models stale.
    const bool contactsChanged = contactList_->setParticipants(phonebook_);
    const bool selfChanged = updateSelf();
    const bool conferencesChanged = conferenceList_->setContacts(conferenceEndpoints_, conferenceDomains_);
    if (contactsChanged || selfChanged || conferencesChanged) {
        emit phoneBookChanged();
    }
}

void ContactService::handleReceivedTeams(const vantorel::GetTeamsRespPtr& response) {
    if (!response) {
        return;
    }
    auto teams = response->getTeams();
    qDebug() << "handleReceivedTeams: " << teams.size();
    sortById(teams);
    // The list is fed before the move below, which empties the local vector. findTeam depends on
    // the sorted order kept in teams_.
    teamList_->setTeams(teams);
    teams_ = std::move(teams);
}

void ContactService::HandleUpdatedFavoritesReceived(const vantorel::GetFavoritesRespPtr& response) {
    if (!response) {
        return;
    }
    auto favourites = response->getParticipants();
    qDebug() << "HandleUpdatedFavoritesReceived: " << favourites.size();
    sortById(favourites);
    favoriteList_->setParticipants(favourites);
    favourites_ = std::move(favourites);
}

void ContactService::HandleGetCompaniesAndDepartmentsRecieved(const vantorel::GetCompanyAndDepartmentRespPtr& response) {
    if (!response) {
        return;
    }
    auto companies = response->getEntries();
    qDebug() << "HandleGetCompaniesAndDepartmentsRecieved:" << companies.size();
    // Entries of the same company become neighbours, but their order among themselves is not
    // fixed, as std::sort is not stable.
    std::sort(companies.begin(), companies.end(),
              [](const auto& a, const auto& b) { return a->getCompany() < b->getCompany(); });
    companyList_->setCompanies(companies);
    companies_ = std::move(companies);
}

void ContactService::DownloadedContentEvent(const vantorel::DownloadedContentRespPtr& event) {
    qDebug() << "DownloadedContentEvent: " << event->getContent();
    if (event->getContent() != kPhonebookContent) {
        qInfo().nospace() << event->getContent() << " not handled";
        return;
    }
    // Only sends the requests; the lists change later, as the answers come in. The time stamp
    // signal need not wait for them, because getPhonebookTimestamp reads the time from the SDK.
    updateContacts();
    emit phonebookTimestampUpdated();
}

// Each ended response of a call brings the newest stored call to the front; the list keeps
// one row per call, so the repeated responses of one call update its row.
void ContactService::handleCallResponse(const vantorel::CallRespPtr& response) {
    const auto call = response->getCall();
    if (!call || !call->isEnded()) {
        return;
    }
    // The row is built from the stored history, not from the response, which serves only as the
    // sign that a call has ended.
    const auto newest = latestCalls(nullptr, 1);
    if (!newest.empty()) {
        callHistory_->prependItem(newest.front());
    }
}

void ContactService::handleUserUpdate(const vantorel::UserUpdatedPtr&) {
    emit userUpdated();
}

bool ContactService::updateSelf() {
    std::shared_ptr<vantorel::Participant> own = ownParticipant();
    // A contact keeps the id it was made with: the stand-in made before the phone book knew
    // the own user gives way to the person's contact.
    if (self_->id().isEmpty() && own && !own->getId().empty()) {
        // self_ already points to the new contact when selfChanged goes out, so slots that call
        // getSelf get the new one. The old contact is deleted from the event loop, since code
        // further up the stack or a binding may still be using it.
        Contact* standIn = std::exchange(self_, new Contact(std::move(own), this));
        emit selfChanged();
        standIn->deleteLater();
        return true;
    }
    // The contact object stays the same here, so selfChanged is not emitted; the result tells the
    // caller whether to report a phone book change.
    return self_->updateParticipantPtr(std::move(own));
}

std::shared_ptr<vantorel::Participant> ContactService::ownParticipant() const {
    return callSdk("Reading the own participant", std::shared_ptr<vantorel::Participant>(),
                   [this] { return messenger_->getOwnParticipant(); });
}

// Asks the SDK instead of searching phonebook_, so it does not depend on the phone book answer
// having arrived, unlike getParticipant.
std::shared_ptr<vantorel::Participant> ContactService::participantFromUserId(const QString& id) const {
    return callSdk("Looking up a participant", std::shared_ptr<vantorel::Participant>(),
                   [&] { return messenger_->getParticipantFromUserId(id.toStdString()); });
}

std::vector<std::shared_ptr<vantorel::CallHistoryEntry>>
ContactService::latestCalls(const std::shared_ptr<vantorel::Participant>& participant, int count) const {
    const auto history = callSdk("Reading the call history", std::shared_ptr<vantorel::CallHistory>(), [&] {
        return participant ? messenger_->getCallHistory(participant, count) : messenger_->getCallHistory(count);
    });
    // A missing history becomes an empty vector, so callers need only one test.
    return history ? history->getEntries() : std::vector<std::shared_ptr<vantorel::CallHistoryEntry>>{};
}

// Searches the people first and the conference endpoints second, because the split in
// HandleCombinedContacts keeps them in separate vectors. Until the first pair of answers is
// combined both are empty and the result is too.
std::shared_ptr<vantorel::Participant> ContactService::getParticipant(const QString& id) const {
    const std::string key = id.toStdString();
    if (auto participant = findById(phonebook_, key)) {
        return participant;
    }
    return findById(conferenceEndpoints_, key);
}

std::vector<std::shared_ptr<vantorel::Participant>> ContactService::getParticipants(const QStringList& ids) const {
    return lookUpAll<vantorel::Participant>(ids, [this](const QString& id) { return getParticipant(id); });
}

std::shared_ptr<vantorel::Team> ContactService::findTeam(const QString& id) const {
    return findById(teams_, id.toStdString());
}

std::vector<std::shared_ptr<vantorel::Team>> ContactService::getTeams(const QStringList& ids) const {
    return lookUpAll<vantorel::Team>(ids, [this](const QString& id) { return findTeam(id); });
}

vantorel::BaseParticipantList ContactService::findParticipants(const QStringList& ids) const {
    std::vector<std::shared_ptr<vantorel::Team>> teams;
    std::vector<std::shared_ptr<vantorel::Participant>> participants;
    for (const QString& id : ids) {
        // The team lookup comes first, so an id known as both a team and a person counts as a team
        // only.
        if (auto team = findTeam(id)) {
            teams.push_back(std::move(team));
        } else if (auto participant = getParticipant(id)) {
            participants.push_back(std::move(participant));
        }
    }
    vantorel::BaseParticipantList list;
    list.addTeams(std::move(teams));
    list.addParticipants(std::move(participants));
    return list;
}

bool ContactService::isFavorite(const QString& contactId) const {
    const auto participant = getParticipant(contactId);
    // An id missing from the loaded records counts as no favourite. The flag itself is read from
    // the participant, not from the stored favourites.
    return participant && callSdk("Reading a favourite flag", false, [&] { return participant->isFavorite(); });
}

void ContactService::toggleFavoriteUser(const QString& contactId) {
    const auto participant = participantFromUserId(contactId);
    if (!participant) {
        return;
    }
    // Leaves favoriteList_ alone; that list changes only when a favourites answer arrives.
    callSdk("Changing a favourite",
          [&] { messenger_->setUserAsFavorite(participant, !participant->isFavorite()); });
}

Contact* ContactService::getContact(const QString& contactId) const {
    return contactId.isEmpty() ? nullptr : cache_->getContact(contactId, nullptr);
}

Company* ContactService::getCompany(const QString& companyName) const {
    return companyList_->getCompany(companyName);
}

DepartmentList* ContactService::getDepartments(const QString& companyName) const {
    const Company* company = companyList_->getCompany(companyName);
    return company ? company->departments() : nullptr;
}

Team* ContactService::getTeam(const QString& teamName) const {
    return teamList_->getTeam(teamName);
}

CallHistoryList* ContactService::getCallHistory(const QString& id, int size) const {
    const auto participant = getParticipant(id);
    // Created without a parent, so the QML engine takes ownership when QML makes the call; a
    // caller in C++ has to delete it.
    return participant ? new CallHistoryList(id.toStdString(), latestCalls(participant, size)) : nullptr;
}

bool ContactService::canStartNewConversation(const QString& id) const {
    const auto participant = participantFromUserId(id);
    return participant && participant->isUsableFor(vantorel::NewConversation);
}

bool ContactService::canStartNewCall(const QStringList& idList) const {
    // Stops at the first id that is unknown or cannot be called. An empty list gives true, so a
    // caller that needs at least one person must check for that itself.
    return std::all_of(idList.begin(), idList.end(), [this](const QString& id) {
        const auto participant = participantFromUserId(id);
        return participant && participant->isUsableFor(vantorel::Calling);
    });
}

QDateTime ContactService::getPhonebookTimestamp() const {
    const auto time = callSdk("Reading the phone book time", std::shared_ptr<vantorel::Time>(),
                              [this] { return messenger_->getTimestampOfPhonebook(); });
    // Without a time from the SDK the result is an invalid QDateTime, which callers can tell from
    // a real one with isValid().
    return time ? QDateTime::fromMSecsSinceEpoch(time->getMilliseconds()) : QDateTime();
}

bool ContactService::isConferenceName(const QString& name) {
    // \z matches only at the very end, whereas $ would also accept a name followed by a line
    // break. The + turns down an empty name. The expression is static, so it is built once, on the
    // first call.
    static const QRegularExpression allowed(QStringLiteral(R"(\A[A-Za-z0-9._-]+\z)"));
    return allowed.match(name).hasMatch();
}

Contact* ContactService::createDomainContact(DomainContact* contact, const QString& prefix, const QString& firstName,
                                             const QString& lastName) const {
    if (!contact || !isConferenceName(prefix)) {
        return nullptr;
    }
    // Tests for null, not for empty: an argument left out takes the default, while an empty but
    // non-null string is kept as given. With prefix "room1" and no names, the contact gets "room1"
    // as first name and the domain as last name.
    const QString first = firstName.isNull() ? prefix : firstName;
    const QString last = lastName.isNull() ? contact->getDomain() : lastName;
    const QString endpoint = QStringLiteral("sip:") + prefix + QLatin1Char('@') + contact->getDomain();
    qDebug() << "Attempting new conference contact with endpoint:" << endpoint;
    const auto participant = callSdk("Making a conference contact", std::shared_ptr<vantorel::Participant>(), [&] {
        return messenger_->getConferenceEndpointParticipant(endpoint.toStdString(), first.toStdString(),
                                                            last.toStdString());
    });
    return participant ? new Contact(participant) : nullptr;
}
