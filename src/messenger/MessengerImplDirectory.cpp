// The directory: the phone book with its companies and departments, the emergency lists, the
// teams and their members, the favourites and single participants and rooms. The list
// requests are answered on the SDK thread; the lookups answer on the caller's thread.

#include "messenger/MessengerImpl.h"

#include "communication-sdk/DirectoryMessages.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/PhonebookQuery.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/Team.h"
#include "db/Database.h"
#include "handlers/directory/PhonebookHandler.h"
#include "misc/SipAddress.h"
#include "misc/log.h"
#include "objects/MessageLoader.h"
#include "objects/RoomLoader.h"

#include <map>
#include <set>
#include <stdexcept>
#include <utility>

namespace vantorel {

namespace {

// List requests travel in two halves: the public method sets the callback, posts the request and
// returns its id, and later the matching answer method casts the request back to its type, gathers
// the rows and sends an event that holds the request and the result. Where the cast fails or there
// is nothing to list, the answers still go out with an empty or default result. The look-ups skip
// this path and return their object directly, with null for nothing found. Both halves share the
// main database and the phone book handler, which may be absent.
std::shared_ptr<PhonebookQuery> messagingQuery(bool messagingOnly) {
    auto query = std::make_shared<PhonebookQuery>();
    if (messagingOnly) {
        // With messagingOnly false the capability stays as the query's constructor left it, so the
        // query is not narrowed by this helper.
        query->setCapability(MESSAGE);
    }
    return query;
}

} // namespace

// ---- List requests ----

std::string MessengerImpl::getUsersInPhonebook(std::shared_ptr<PhonebookQuery> query, ResultCallback callback) {
    const auto request = std::make_shared<GetUsersInPhonebookReq>(std::move(query));
    // The callback must be in place before the request is posted: from then on the SDK thread may
    // answer it, and a callback set later could come too late.
    request->setCallback(std::move(callback));
    postToSdk(request);
    // The local reference keeps the request alive, so its id can be read even if the SDK thread
    // has already finished with it.
    return request->getRequestId();
}

std::string MessengerImpl::getUsersInPhonebook(const std::string& company, const std::string& department,
                                               bool messagingOnly, bool includeUnregistered,
                                               PhonebookSortOrder sortOrder, ResultCallback callback) {
    // A fresh query is filled for each call and handed to the overload above, so both ways of
    // asking share one posting path and neither checks the database on the caller's thread.
    auto query = messagingQuery(messagingOnly);
    query->company = company;
    query->department = department;
    query->includeUnregistered = includeUnregistered;
    query->sortOrder = sortOrder;
    return getUsersInPhonebook(std::move(query), std::move(callback));
}

std::string MessengerImpl::getCompanyAndDepartment(std::shared_ptr<PhonebookQuery> query, ResultCallback callback) {
    const auto request = std::make_shared<GetCompanyAndDepartmentReq>(std::move(query));
    request->setCallback(std::move(callback));
    postToSdk(request);
    return request->getRequestId();
}

std::string MessengerImpl::getCompanyAndDepartment(bool messagingOnly, ResultCallback callback) {
    auto query = messagingQuery(messagingOnly);
    // The types are fixed here whatever messagingOnly says. A caller who needs other types has to
    // fill a query and use the overload that takes one.
    query->types = {SipPhone, TavimoUser};
    return getCompanyAndDepartment(std::move(query), std::move(callback));
}

std::string MessengerImpl::getEmergencyLists(ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::getEmergencyLists(ResultCallback)", __LINE__);
    const auto request = std::make_shared<GetEmergencyListsReq>();
    request->setCallback(std::move(callback));
    postToSdk(request);
    return request->getRequestId();
}

std::string MessengerImpl::getTeams(ResultCallback callback) {
    // The check runs on the caller's thread at the time of asking. The answer runs later, which is
    // why answerTeams looks at the database again.
    checkDatabaseOpen("std::string MessengerImpl::getTeams(ResultCallback)", __LINE__);
    const auto request = std::make_shared<GetTeamsReq>();
    request->setCallback(std::move(callback));
    postToSdk(request);
    return request->getRequestId();
}

std::string MessengerImpl::getTeamMembers(std::shared_ptr<Team> team, ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::getTeamMembers(std::shared_ptr<Team>, ResultCallback)", __LINE__);
    const auto request = std::make_shared<GetTeamMembersReq>(std::move(team));
    request->setCallback(std::move(callback));
    postToSdk(request);
    return request->getRequestId();
}

std::string MessengerImpl::getFavorites(PhonebookSortOrder sortOrder, ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::getFavorites(PhonebookSortOrder, ResultCallback)", __LINE__);
    const auto request = std::make_shared<GetFavoritesReq>(sortOrder);
    request->setCallback(std::move(callback));
    postToSdk(request);
    return request->getRequestId();
}

// ---- Their answers on the SDK thread ----

std::vector<std::shared_ptr<Participant>>
MessengerImpl::loadPhonebook(const std::shared_ptr<PhonebookQuery>& query) {
    // The test and the call below use this one local copy, so both see the same handler.
    const auto phonebook = mPhonebookHandler;
    if (!phonebook || !query) {
        return {};
    }
    try {
        // Only std::runtime_error and its descendants are caught; a std::logic_error such as
        // std::out_of_range would pass through to the caller.
        return phonebook->getUsersInPhonebook(query);
    } catch (const std::runtime_error& error) {
        VLOG(1, "Phonebook loading threw exception: '%s'. Return empty phonebook.", error.what());
        // The result is the same as for an empty phone book, so a requester cannot see from the
        // list that loading failed.
        return {};
    }
}

void MessengerImpl::answerCompanyAndDepartment(const RequestPtr& request) {
    // A request of another type gives null here, and the answer then goes out with no companies.
    const auto query = std::dynamic_pointer_cast<GetCompanyAndDepartmentReq>(request);
    // The map and the sets remove duplicates and sort by character value, so "Zeta" comes before
    // "alpha".
    std::map<std::string, std::set<std::string>> companies;
    if (query && isDatabaseOpen()) {
        for (const auto& participant : loadPhonebook(query->getQuery())) {
            // The first participant of a company creates its entry. Four people in A/Sales, A/IT,
            // A/Sales and B with no department give A with IT and Sales, and B with one department
            // whose name is empty.
            companies[participant->getCompany()].insert(participant->getDepartment());
        }
    }
    std::vector<CompanyAndDepartmentPtr> entries;
    for (const auto& [company, departments] : companies) {
        auto entry = std::make_shared<CompanyAndDepartment>(company);
        for (const auto& department : departments) {
            entry->addDepartment(department);
        }
        entries.push_back(std::move(entry));
    }
    // Sent outside the tests above, so that a requester gets an answer even when the database is
    // closed.
    sendEvent(std::make_shared<GetCompanyAndDepartmentResp>(request, std::move(entries)));
}

void MessengerImpl::answerEmergencyLists(const RequestPtr& request) {
    // Fetched once before the loops, as every member is compared with it.
    const auto own = getOwnParticipant();
    const auto database = getMainDatabase();
    std::vector<std::shared_ptr<Participant>> members;
    for (const DatabaseResultRow& list : database->getEmergencyLists()) {
        // All lists flow into one flat result without a check for repeats. With the lists {Ann,
        // Bob} and {Bob} and Ann as the own user, Ann is left out and Bob is added twice.
        for (const DatabaseResultRow& row : database->getTeamMembers(list.getText("listid"))) {
            const std::string userId = row.getText("id");
            // An empty id is not looked up but treated like a user that is not stored, so it ends
            // in the warning below.
            const auto member = userId.empty() ? nullptr : getParticipantFromUserId(userId);
            // A list may still name a user whose row is gone: nobody to list.
            if (!member) {
                VLOG_WARNING("Emergency list %s names a user that is not stored", list.getText("listid").c_str());
                continue;
            }
            // The comparison is by value, because the same person may be held in two separate
            // objects. Without an own participant nobody is left out.
            if (own && *own == *member) {
                continue;
            }
            members.push_back(member);
        }
    }
    sendEvent(std::make_shared<GetEmergencyListsResp>(request, std::move(members)));
}

void MessengerImpl::answerTeams(const RequestPtr& request) {
    std::vector<std::shared_ptr<Team>> teams;
    // The database may have closed since the request was posted; the answer then carries an empty
    // list.
    if (const auto database = getMainDatabase(); database && isDatabaseOpen()) {
        for (const DatabaseResultRow& row : database->getTeams()) {
            // The team receives the list id and the means to look further, not its members; those
            // are asked for in answerTeamMembers.
            teams.push_back(std::make_shared<Team>(row.getText("listid"), database, weak_from_this()));
        }
    }
    sendEvent(std::make_shared<GetTeamsResp>(request, std::move(teams)));
}

void MessengerImpl::answerTeamMembers(const RequestPtr& request) {
    const auto query = std::dynamic_pointer_cast<GetTeamMembersReq>(request);
    const auto team = query ? query->getTeam() : nullptr;
    // A wrong request type and a request with a null team end alike, with an empty member list.
    sendEvent(std::make_shared<GetTeamMembersResp>(request, team ? team->getMembers()
                                                                  : std::vector<std::shared_ptr<Participant>>{}));
}

void MessengerImpl::answerFavorites(const RequestPtr& request) {
    const auto query = std::dynamic_pointer_cast<GetFavoritesReq>(request);
    const auto database = getMainDatabase();
    // Last name is the fallback: any sort order other than FirstName, or a request of another
    // type, leads there.
    const bool byFirstName = query && query->getSortOrder() == PhonebookSortOrder::FirstName;
    std::vector<std::shared_ptr<Participant>> favorites;
    for (const DatabaseResultRow& row :
         byFirstName ? database->getFavoritesByFirstName() : database->getFavoritesByLastName()) {
        // The rows are appended as they come, so the order is the one the chosen database query
        // delivers. Each participant is built straight from its row, without going through the
        // phone book handler.
        favorites.push_back(std::make_shared<Participant>(row, database, weak_from_this()));
    }
    sendEvent(std::make_shared<GetFavoritesResp>(request, std::move(favorites)));
}

// ---- Lookups ----

std::shared_ptr<Participant> MessengerImpl::getParticipantFromSip(const std::string& sipId) {
    checkDatabaseOpen("std::shared_ptr<Participant> MessengerImpl::getParticipantFromSip(const std::string&)",
                      __LINE__);
    const auto phonebook = mPhonebookHandler;
    // This look-up does not ask the handler to create anybody; getParticipantFromSipCreate is the
    // one that does.
    return phonebook ? phonebook->getParticipantIfExists(ParticipantIdType::SipId, sipId) : nullptr;
}

std::shared_ptr<Participant> MessengerImpl::getParticipantFromSipCreate(const std::string& sipId,
                                                                        ParticipantType type,
                                                                        const std::string& firstName,
                                                                        const std::string& lastName) {
    checkDatabaseOpen("std::shared_ptr<Participant> MessengerImpl::getParticipantFromSipCreate(const "
                      "std::string&, ParticipantType, const std::string&, const std::string&)",
                      __LINE__);
    const auto phonebook = mPhonebookHandler;
    // The handler takes the names before the type, while this method takes the type first. Both
    // names are strings, so swapping them would compile without a complaint.
    return phonebook ? phonebook->getOrCreateParticipant(ParticipantIdType::SipId, sipId, firstName, lastName, type)
                     : nullptr;
}

// Read through the loaders that the chat handling uses, on the caller's thread.
std::shared_ptr<MessageNormal> MessengerImpl::getMessage(const std::string& messageId) {
    checkDatabaseOpen("std::shared_ptr<MessageNormal> MessengerImpl::getMessage(const std::string&)", __LINE__);
    const auto database = getMainDatabase();
    // An empty id never reaches the loader. The loader gets a strong reference to the engine, so
    // the engine must be owned by a shared_ptr, or shared_from_this throws; the temporary loader
    // is gone when the statement ends.
    const auto message = database && !messageId.empty()
                             ? MessageLoader(database, shared_from_this()).getMessage(messageId)
                             : nullptr;
    // Only plain messages: reactions, edits and the other kinds are no message of their own.
    if (!message || message->getMessageType() != 0) {
        return nullptr;
    }
    // The cast is a second filter: a message of type 0 that is not a MessageNormal also comes back
    // as null.
    return std::dynamic_pointer_cast<MessageNormal>(message);
}

std::shared_ptr<Room> MessengerImpl::getRoomFromRoomId(const std::string& roomId) {
    checkDatabaseOpen("std::shared_ptr<Room> MessengerImpl::getRoomFromRoomId(const std::string&)", __LINE__);
    const auto database = getMainDatabase();
    // As in getMessage, a missing database and an empty id both give null, and the loader lives
    // only for this statement.
    return database && !roomId.empty() ? RoomLoader(database, shared_from_this()).getRoom(roomId) : nullptr;
}

void MessengerImpl::setUserAsFavorite(std::shared_ptr<Participant> participant, bool favorite) {
    checkDatabaseOpen("void MessengerImpl::setUserAsFavorite(std::shared_ptr<Participant>, bool)", __LINE__);
    if (participant) {
        // No event is sent from this method itself; notifyFavoriteListUpdated is the separate step
        // that announces a change.
        participant->setFavorite(favorite);
    }
}

void MessengerImpl::notifyFavoriteListUpdated() {
    // The event is built without any list, so a listener that wants the new favourites has to ask
    // for them with getFavorites.
    sendEvent(std::make_shared<FavoriteListUpdated>());
}

std::string MessengerImpl::getSipUri(const std::string& address) {
    // The util qualifier matters here and in the three methods below: the bare name would find the
    // member and recurse. They work on the text alone, so they need no open database.
    return util::getSipUri(address);
}

std::string MessengerImpl::getSipDisplayName(const std::string& address) {
    return util::getSipDisplayName(address);
}

std::string MessengerImpl::getSipUsername(const std::string& address) {
    return util::getSipUsername(address);
}

std::string MessengerImpl::getSipDomain(const std::string& address) {
    return util::getSipDomain(address);
}

} // namespace vantorel
