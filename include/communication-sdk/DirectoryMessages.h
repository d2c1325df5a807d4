#pragma once

// Messages of the directory: phone-book queries, teams and emergency lists, favourites,
// companies and departments, participant logos and changed user data. Almost all requests
// are answered on the SDK thread; the user-update request goes to the core thread, where
// the call and chat handlers take it.

#include "communication-sdk/CompanyAndDepartment.h"
#include "communication-sdk/MessageClass.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

class ConferenceDomain;
class Participant;
class PhonebookQuery;
class Team;

// 0 by first name, then last name; 1 by last name, then first name; 2 by relevance
enum class PhonebookSortOrder : int32_t;

// --- requests -----------------------------------------------------------------------------

VANTOREL_REQUEST(GetUsersInPhonebookReq, "GetUsersInPhonebookReq", CommonHeaderType::PHONEBOOK,
                 RequestThread::Sdk, (std::shared_ptr<PhonebookQuery>, Query));

VANTOREL_REQUEST(ParticipantLogoReq, "ParticipantLogoReq", CommonHeaderType::PARTICIPANT_LOGO_REQUEST,
                 RequestThread::Sdk, (std::shared_ptr<Participant>, Participant));

// Posted without a callback when a logo download ends; the pending logo requests wait under
// the checksum.
VANTOREL_REQUEST(ParticipantLogoDownloadEnded, "ParticipantLogoDownloadEnded",
                 CommonHeaderType::PARTICIPANT_LOGO_DOWNLOAD, RequestThread::Sdk, (std::string, Checksum),
                 (bool, Success));

VANTOREL_REQUEST(GetCompanyAndDepartmentReq, "GetCompanyAndDepartmentReq",
                 CommonHeaderType::COMPANY_DEPARTMENT, RequestThread::Sdk,
                 (std::shared_ptr<PhonebookQuery>, Query));

VANTOREL_REQUEST(GetEmergencyListsReq, "GetEmergencyListsReq", CommonHeaderType::GET_EMERGENCY_LISTS,
                 RequestThread::Sdk);

VANTOREL_REQUEST(GetTeamsReq, "GetTeamsReq", CommonHeaderType::GET_TEAMS, RequestThread::Sdk);

VANTOREL_REQUEST(GetTeamMembersReq, "GetTeamMembersReq", CommonHeaderType::GET_TEAM_MEMBERS,
                 RequestThread::Sdk, (std::shared_ptr<Team>, Team));

VANTOREL_REQUEST(GetFavoritesReq, "GetFavoritesReq", CommonHeaderType::GET_FAVORITES, RequestThread::Sdk,
                 (PhonebookSortOrder, SortOrder));

VANTOREL_REQUEST(CheckLimitedUsersReq, "CheckLimitedUsersReq", CommonHeaderType::CHECK_LIMITED_USERS,
                 RequestThread::Sdk);

// A request despite its name: one per user whose data the limited-users download refreshed.
VANTOREL_REQUEST(UserDataWasUpdated, "UserDataWasUpdated", CommonHeaderType::CORE_UPDATE_USER,
                 RequestThread::Core, (std::shared_ptr<Participant>, Participant));

VANTOREL_REQUEST(GetConferenceDomainsReq, "GetConferenceDomainsReq", CommonHeaderType::GET_CONFERENCE_DOMAINS,
                 RequestThread::Sdk);

// No user id: refresh the cache for every user.
VANTOREL_REQUEST(RefreshPhonebookSearchCacheReq, "RefreshPhonebookSearchCacheReq",
                 CommonHeaderType::REFRESH_PHONEBOOK_CACHE, RequestThread::Sdk,
                 (std::optional<std::string>, UserId));

// --- responses ----------------------------------------------------------------------------

VANTOREL_RESPONSE(GetUsersInPhonebookResp, "GetUsersInPhonebookResp",
                  (std::vector<std::shared_ptr<Participant>>, Participants));

// logo path: empty when there is none
VANTOREL_RESPONSE(ParticipantLogoResp, "ParticipantLogoResp", (std::string, LogoPath), (bool, Success));

VANTOREL_RESPONSE(GetCompanyAndDepartmentResp, "GetCompanyAndDepartmentResp",
                  (std::vector<CompanyAndDepartmentPtr>, Entries));

// the members of all emergency lists
VANTOREL_RESPONSE(GetEmergencyListsResp, "GetEmergencyListsResp",
                  (std::vector<std::shared_ptr<Participant>>, Participants));

VANTOREL_RESPONSE(GetTeamsResp, "GetTeamsResp", (std::vector<std::shared_ptr<Team>>, Teams));

VANTOREL_RESPONSE(GetTeamMembersResp, "GetTeamMembersResp",
                  (std::vector<std::shared_ptr<Participant>>, Participants));

// in the requested sort order
VANTOREL_RESPONSE(GetFavoritesResp, "GetFavoritesResp",
                  (std::vector<std::shared_ptr<Participant>>, Participants));

VANTOREL_RESPONSE(GetConferenceDomainsResp, "GetConferenceDomainsResp",
                  (std::vector<std::shared_ptr<ConferenceDomain>>, Domains));

// --- events -------------------------------------------------------------------------------

// One per user whose data was downloaded anew.
VANTOREL_EVENT(UserUpdated, "UserUpdated", CommonHeaderType::USER_UPDATED,
               (std::shared_ptr<Participant>, Participant));

VANTOREL_EVENT(FavoriteListUpdated, "FavoriteListUpdated", CommonHeaderType::FAVORITE_LIST_UPDATED);

} // namespace vantorel
