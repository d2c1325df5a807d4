#pragma once

// The people database with a mocked engine whose person look-ups answer from it, as the
// engine's phone book does: the stored person, or none; the creating form first stores a
// person it does not know, unregistered and without server user id.

#include "MockEngine.h"
#include "MockFactory.h"
#include "PeopleDatabase.h"
#include "communication-sdk/Participant.h"
#include "db/Database.h"

#include <gmock/gmock.h>
#include <memory>
#include <string>

namespace vantorel::test {

class PeopleEngine : public PeopleDatabase {
protected:
    PeopleEngine() {
        using ::testing::_;
        ON_CALL(*engine, getParticipantFromUserId(_)).WillByDefault([this](const std::string& userId) {
            return storedPerson(userId);
        });
        ON_CALL(*engine, getParticipantFromUserIdCreate(_, _, _, _))
            .WillByDefault([this](const std::string& userId, ParticipantType type,
                                  const std::string& firstName, const std::string& lastName) {
                if (db->getUser(userId).empty()) {
                    const auto at = userId.find('@');
                    const std::string domain = at == std::string::npos ? "" : userId.substr(at + 1);
                    db->insertUser(userId, domain, firstName, lastName, "sip:" + userId, type);
                }
                return storedPerson(userId);
            });
    }

    std::shared_ptr<Participant> storedPerson(const std::string& userId) {
        if (db->getUser(userId).empty()) {
            return nullptr;
        }
        return std::make_shared<Participant>(UserId, userId, db, engine);
    }

    std::shared_ptr<::testing::NiceMock<MockEngine>> engine =
        makeMock<::testing::NiceMock<MockEngine>>();
};

} // namespace vantorel::test
