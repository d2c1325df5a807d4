#pragma once

// What the chat handler answers the transports of the group-room tests: every SIP address
// is a participant of that address, every member is of the own domain, delivery notices
// are sent; and a phone book that stores the users the transports meet in room events.
// Optionally the core's own SIP address is the account's own user (flagged isMe), as the
// main database gives it.

#include "SipCore.h"
#include "TempDir.h"
#include "TestDatabases.h"
#include "communication-sdk/Participant.h"
#include "handlers/directory/PhonebookHandler.h"

#include <gmock/gmock.h>
#include <memory>
#include <string>
#include <vector>

namespace vantorel::test {

inline std::shared_ptr<Participant> participantOf(const std::string& sipId, const std::string& first = "",
                                                  const std::string& last = "") {
    return std::make_shared<Participant>(sipId, first, last, TavimoUser, std::weak_ptr<MessengerImpl>());
}

MATCHER_P(HasSipId, sipId, "") {
    return arg != nullptr && arg->getSipId() == sipId;
}

class ChatHandlerAnswers {
public:
    // Before the core's set-up.
    void answerFor(SipCore& core) const {
        ON_CALL(*core.chat, getParticipantFromSip(testing::_, testing::_, testing::_))
            .WillByDefault([](std::string sipId, std::string first, std::string last) {
                return participantOf(sipId, first, last);
            });
        ON_CALL(*core.chat, isSendDeliveredImdn()).WillByDefault(testing::Return(true));
        ON_CALL(*core.chat, isInOwnDomain(testing::_)).WillByDefault(testing::Return(true));
        core.transport->setPhonebookHandler(phonebook_);
    }
    // After answerFor: the core's own SIP address is answered with the account's own user,
    // read from a main database of that user.
    void answerOwnUserFor(SipCore& core) {
        const std::string sipId = core.sipId();
        const std::string userId = sipId.substr(sipId.find(':') + 1);
        const std::string domain = userId.substr(userId.find('@') + 1);
        auto database = openMainDatabase(folder_.file("own-" + userId + ".sqlite"));
        database->executeQuery(
            "INSERT INTO users (id, domain, sipid, server_userid) VALUES (?, ?, ?, 'own');",
            {userId, domain, sipId}, false);
        database->executeQuery("INSERT INTO systems (domain, userid) VALUES (?, ?);", {domain, userId},
                               false);
        auto own = std::make_shared<Participant>(SipId, sipId, database, std::weak_ptr<MessengerImpl>());
        ownDatabases_.push_back(std::move(database));
        ON_CALL(*core.chat, getParticipantFromSip(sipId, testing::_, testing::_))
            .WillByDefault(testing::Return(own));
    }

private:
    TempDir folder_;
    std::vector<std::shared_ptr<Database>> ownDatabases_;
    std::shared_ptr<PhonebookHandler> phonebook_ = [this] {
        auto handler = std::make_shared<PhonebookHandler>();
        handler->setDatabase(openMainDatabase(folder_.file("vantorel_main.sqlite")));
        return handler;
    }();
};

} // namespace vantorel::test
