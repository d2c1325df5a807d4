// The requests that the engine answers itself: on the SDK thread the directory queries, the
// phone book search cache, participant logos, pages of messages, the limited-user check and
// the migration requests while no migration handler runs; on the core thread the database
// export. A request whose object is not of the class that its type id promises (a plain
// Request made with the id) reaches no handler and is answered as not handled.

#include "messenger/MessengerImpl.h"

#include "communication-sdk/AccountMessages.h"
#include "communication-sdk/DirectoryMessages.h"
#include "communication-sdk/RequestNotHandledResp.h"
#include "communication-sdk/RoomMessages.h"
#include "handlers/directory/PhonebookHandler.h"
#include "misc/log.h"

namespace vantorel {

void MessengerImpl::handleEngineRequest(const RequestPtr& request) {
    switch (request->getType()) {
    case CommonHeaderType::PHONEBOOK:
        answerPhonebookQuery(request);
        return;
    case CommonHeaderType::GET_CONFERENCE_DOMAINS:
        answerConferenceDomains(request);
        return;
    case CommonHeaderType::REFRESH_PHONEBOOK_CACHE:
        refreshSearchCacheNow(request);
        return;
    case CommonHeaderType::START_DATABASE_EXPORT:
        if (const auto exportRequest = std::dynamic_pointer_cast<ExportDatabaseReq>(request)) {
            exportDatabase(exportRequest);
            return;
        }
        break;
    case CommonHeaderType::GET_EMERGENCY_LISTS:
    case CommonHeaderType::GET_TEAM_MEMBERS:
    case CommonHeaderType::GET_FAVORITES:
        // Before the main database opens there is nobody to list.
        if (!isDatabaseOpen()) {
            answerEmpty(request);
            return;
        }
        answerDirectoryList(request);
        return;
    case CommonHeaderType::COMPANY_DEPARTMENT:
        answerCompanyAndDepartment(request);
        return;
    case CommonHeaderType::GET_TEAMS:
        answerTeams(request);
        return;
    case CommonHeaderType::PARTICIPANT_LOGO_REQUEST:
        handleParticipantLogoRequest(request);
        return;
    case CommonHeaderType::PARTICIPANT_LOGO_DOWNLOAD:
        if (const auto ended = std::dynamic_pointer_cast<ParticipantLogoDownloadEnded>(request)) {
            completeLogoRequests(ended->getChecksum(), ended->getSuccess());
            return;
        }
        break;
    case CommonHeaderType::MIGRATION_IMPORT:
    case CommonHeaderType::MIGRATION_EXPORT:
    case CommonHeaderType::MIGRATION_CANCEL:
    case CommonHeaderType::GET_MIGRATION_DEVICES:
        handleMigrationRequest(request);
        return;
    case CommonHeaderType::GET_MESSAGES:
        if (const auto page = std::dynamic_pointer_cast<GetMessagesReq>(request)) {
            handleGetMessagesRequest(page);
            return;
        }
        break;
    case CommonHeaderType::CHECK_LIMITED_USERS:
        if (isDatabaseOpen()) {
            checkLimitedUsers();
        }
        return;
    default:
        break;
    }
    answerUnhandled(request);
}

void MessengerImpl::answerDirectoryList(const RequestPtr& request) {
    switch (request->getType()) {
    case CommonHeaderType::GET_EMERGENCY_LISTS:
        answerEmergencyLists(request);
        break;
    case CommonHeaderType::GET_TEAM_MEMBERS:
        answerTeamMembers(request);
        break;
    default:
        answerFavorites(request);
        break;
    }
}

void MessengerImpl::answerPhonebookQuery(const RequestPtr& request) {
    const auto query = std::dynamic_pointer_cast<GetUsersInPhonebookReq>(request);
    const auto phonebook = mPhonebookHandler;
    if (!query || !phonebook || !isDatabaseOpen()) {
        answerEmpty(request);
        return;
    }
    sendEvent(std::make_shared<GetUsersInPhonebookResp>(request, loadPhonebook(query->getQuery())));
}

void MessengerImpl::answerConferenceDomains(const RequestPtr& request) {
    const auto phonebook = mPhonebookHandler;
    std::vector<std::shared_ptr<ConferenceDomain>> domains;
    if (phonebook && isDatabaseOpen()) {
        domains = phonebook->getConferenceDomains();
    }
    sendEvent(std::make_shared<GetConferenceDomainsResp>(request, std::move(domains)));
}

void MessengerImpl::refreshSearchCacheNow(const RequestPtr& request) {
    const auto refresh = std::dynamic_pointer_cast<RefreshPhonebookSearchCacheReq>(request);
    const auto phonebook = mPhonebookHandler;
    if (!refresh || !phonebook || !isDatabaseOpen()) {
        return;
    }
    // The whole phone book takes seconds to fill: searches must not wait behind it.
    if (refresh->getUserId()) {
        phonebook->fillParticipantCache(refresh->getUserId());
    } else {
        phonebook->fillParticipantCacheInBackground();
    }
}

// The directory answers of a database that is not open yet: empty lists.
void MessengerImpl::answerEmpty(const RequestPtr& request) {
    const std::vector<std::shared_ptr<Participant>> nobody;
    switch (request->getType()) {
    case CommonHeaderType::PHONEBOOK:
        sendEvent(std::make_shared<GetUsersInPhonebookResp>(request, nobody));
        break;
    case CommonHeaderType::GET_EMERGENCY_LISTS:
        sendEvent(std::make_shared<GetEmergencyListsResp>(request, nobody));
        break;
    case CommonHeaderType::GET_TEAM_MEMBERS:
        sendEvent(std::make_shared<GetTeamMembersResp>(request, nobody));
        break;
    default:
        // The favourites: only the phone book and the three directory lists come here.
        sendEvent(std::make_shared<GetFavoritesResp>(request, nobody));
        break;
    }
}

void MessengerImpl::answerUnhandled(const RequestPtr& request) {
    VLOG_ERROR("No handler for request %s", request->getName().c_str());
    sendEvent(std::make_shared<RequestNotHandledResp>(request));
}

} // namespace vantorel
