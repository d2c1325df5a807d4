#pragma once

// The SDK's side of the directory tests: a keyed main database with the people and teams a
// test stores, an engine whose person look-ups answer from it as the phone book does, and
// the application's messenger over that engine. Participants and teams are the SDK's own
// objects, read from the database.

#include "PeopleEngine.h"
#include "communication-sdk/CompanyAndDepartment.h"
#include "communication-sdk/ConferenceDomain.h"
#include "communication-sdk/Messenger.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Team.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace contactstest {

// The messenger as the desktop holds it, over the given engine.
class EngineMessenger : public vantorel::Messenger {
public:
    explicit EngineMessenger(std::shared_ptr<vantorel::MessengerImpl> engine)
        : Messenger(vantorel::CoreTypeLegacy, std::move(engine)) {}
};

class SdkDirectory final : public vantorel::test::PeopleEngine {
public:
    // The fixture is used as a plain object, outside a GoogleTest run.
    void TestBody() override {}

    using PeopleDatabase::db;
    using PeopleDatabase::sql;
    using PeopleDatabase::store;
    using PeopleDatabase::storeList;
    using PeopleEngine::engine;

    // Stores the person (its id as given) and reads it back as the phone book hands it out.
    std::shared_ptr<vantorel::Participant> stored(vantorel::test::Person person) {
        if (person.sipId.empty()) {
            person.sipId = "sip:" + person.id;
        }
        sql("DELETE FROM users WHERE id = ?;", {person.id});
        store(person);
        return storedPerson(person.id);
    }
    std::shared_ptr<vantorel::Participant> stored(const std::string& id, const std::string& firstName = "",
                                                  const std::string& lastName = "") {
        return stored({.id = id, .firstName = firstName, .lastName = lastName});
    }
    // Several people at once, by id, named after their ids.
    std::vector<std::shared_ptr<vantorel::Participant>> people(const std::vector<std::string>& ids) {
        std::vector<std::shared_ptr<vantorel::Participant>> result;
        for (const std::string& id : ids) {
            result.push_back(stored(id, id, "Smith"));
        }
        return result;
    }

    // A team of people who can be messaged, made afresh from the database.
    std::shared_ptr<vantorel::Team> team(const std::string& id, const std::string& name,
                                         const std::vector<std::string>& memberIds) {
        sql("DELETE FROM lists WHERE id = ?;", {id});
        sql("DELETE FROM users_lists WHERE listid = ?;", {id});
        storeList(id, "team", name);
        for (const std::string& member : memberIds) {
            if (!storedPerson(member)) {
                stored(member, member, "Smith");
            }
            if (db->executeQuery("SELECT id FROM devices WHERE userid = ?;", {member}, false).empty()) {
                device(member, {"MESSAGE"});
            }
            sql("INSERT INTO users_lists (userid, listid) VALUES (?, ?);", {member, id});
        }
        return std::make_shared<vantorel::Team>(id, db, engine);
    }

    static std::shared_ptr<vantorel::CompanyAndDepartment>
    company(const std::string& name, const std::vector<std::string>& departments) {
        auto record = std::make_shared<vantorel::CompanyAndDepartment>(name);
        for (const std::string& department : departments) {
            record->addDepartment(department);
        }
        return record;
    }

    static std::shared_ptr<vantorel::ConferenceDomain> domain(const std::string& id,
                                                              const std::string& domain) {
        return std::make_shared<vantorel::ConferenceDomain>(id, domain);
    }

    EngineMessenger messenger{engine};
};

} // namespace contactstest
