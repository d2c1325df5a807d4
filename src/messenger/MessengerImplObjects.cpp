// The engine operations that the domain objects call: people and teams from the phone book,
// the own participant, the attachment size limit of the own domain and the chat handler's
// expiry times.

#include "messenger/MessengerImpl.h"

#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomMessages.h"
#include "crypto/KeysAndCertificatesHandler.h"
#include "db/Database.h"
#include "handlers/chat/ChatHandler.h"
#include "handlers/directory/PhonebookHandler.h"
#include "handlers/state/ServiceLocator.h"
#include "misc/log.h"

#include <utility>

namespace vantorel {

// Answers questions about people, teams and the own domain directly to the caller, from the phone
// book or the main database, without posting a request. The phone book look-ups copy the handler
// pointer into a local before testing it, and a missing handler gives nullptr. The user id held by
// the keys handler leads both to the own participant and to the domain whose attachment limit
// applies.
std::shared_ptr<Participant> MessengerImpl::getParticipantFromUserId(const std::string& userId) {
    checkDatabaseOpen("std::shared_ptr<Participant> MessengerImpl::getParticipantFromUserId(const std::string&)",
                      __LINE__);
    const auto phonebook = mPhonebookHandler;
    return phonebook ? phonebook->getParticipantIfExists(ParticipantIdType::UserId, userId) : nullptr;
}

// Unlike getParticipantFromUserId, this may make the participant when the id is unknown. The type
// comes second here but last in the handler's call.
std::shared_ptr<Participant> MessengerImpl::getParticipantFromUserIdCreate(const std::string& userId,
                                                                           ParticipantType type,
                                                                           const std::string& firstName,
                                                                           const std::string& lastName) {
    checkDatabaseOpen("std::shared_ptr<Participant> MessengerImpl::getParticipantFromUserIdCreate(const "
                      "std::string&, ParticipantType, const std::string&, const std::string&)",
                      __LINE__);
    const auto phonebook = mPhonebookHandler;
    return phonebook ? phonebook->getOrCreateParticipant(ParticipantIdType::UserId, userId, firstName, lastName, type)
                     : nullptr;
}

std::shared_ptr<Participant> MessengerImpl::getOwnParticipant() {
    const auto keys = mServiceLocator ? mServiceLocator->get<KeysAndCertificatesHandler>() : nullptr;
    const auto phonebook = mPhonebookHandler;
    const std::string userId = keys ? keys->getUserId() : std::string();
    // A missing keys handler leaves userId empty, so this test covers it too. A closed database
    // gives nullptr here, without checkDatabaseOpen.
    if (userId.empty() || !phonebook || !isDatabaseOpen()) {
        return nullptr;
    }
    return phonebook->getParticipantIfExists(ParticipantIdType::UserId, userId);
}

std::shared_ptr<Team> MessengerImpl::getTeam(const std::string& teamId) {
    const auto phonebook = mPhonebookHandler;
    return phonebook ? phonebook->getTeam(teamId) : nullptr;
}

std::int32_t MessengerImpl::getAttachmentSizeLimitMB() {
    checkDatabaseOpen("std::int32_t MessengerImpl::getAttachmentSizeLimitMB()", __LINE__);
    constexpr std::int32_t kUnsetLimitMB = 100;
    const auto keys = mServiceLocator ? mServiceLocator->get<KeysAndCertificatesHandler>() : nullptr;
    const std::string userId = keys ? keys->getUserId() : std::string();
    const auto at = userId.find('@');
    // The domain is what follows the first '@': for "u1@host", at is 2 and the key is "host".
    // Without an '@' or a keys handler, the query gets an empty domain.
    const DatabaseResult rows =
        getMainDatabase()->getAttachmentMaxSize(at == std::string::npos ? std::string() : userId.substr(at + 1));
    // The empty test must come first, as front() needs a row. No row and a null column both give
    // 100.
    if (rows.empty() || rows.front().isNull("attachment_max_size")) {
        return kUnsetLimitMB;
    }
    return static_cast<std::int32_t>(rows.front().getInt("attachment_max_size"));
}

void MessengerImpl::setExpiryTimes() {
    if (const auto chat = underLock(mChatHandler)) {
        chat->setExpiryTimes();
    }
}

} // namespace vantorel
