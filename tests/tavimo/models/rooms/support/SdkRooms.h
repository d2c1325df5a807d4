#pragma once

// Rooms as the SDK loads them from a keyed main database, over an engine whose person
// look-ups answer from that database and whose room requests the test records (or refuses,
// as the engine does while its database is closed), with the application's messenger over
// that engine.

#include "ChatEngine.h"
#include "SdkDirectory.h"
#include "communication-sdk/MessageNormal.h"
#include "objects/MessageLoader.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomStatus.h"

#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace roomstest {

// One stored room: its row, its people (admins first) and its teams.
struct RoomSetup {
    std::string id = "r1";
    std::string subject{};
    bool ownAdmin = true;
    int status = vantorel::RoomStatusCreated;
    std::vector<std::string> admins{};
    std::vector<std::string> members{};
    std::vector<std::string> teams{};
};

class SdkRooms final : public vantorel::test::ChatEngine {
public:
    // The fixture is used as a plain object, outside a GoogleTest run.
    void TestBody() override {}

    using ChatEngine::engine;
    using PeopleDatabase::db;
    using PeopleDatabase::device;
    using PeopleDatabase::sql;
    using PeopleDatabase::storeList;
    using PeopleEngine::storedPerson;

    SdkRooms() {
        using ::testing::_;
        ON_CALL(*engine, setDraft(_, _, _))
            .WillByDefault([this](std::shared_ptr<vantorel::Room>, std::shared_ptr<vantorel::MessageNormal> draft,
                                  vantorel::ResultCallback) {
                refuseWhileClosed();
                stored.push_back(std::move(draft));
                return std::string("request");
            });
        ON_CALL(*engine, deleteDraft(_, _))
            .WillByDefault([this](std::shared_ptr<vantorel::Room>, vantorel::ResultCallback) {
                refuseWhileClosed();
                ++deletions;
                return std::string("request");
            });
        ON_CALL(*engine, getAttachmentSizeLimitMB()).WillByDefault(::testing::Return(10));
        ON_CALL(*engine, getDraft(_, _)).WillByDefault([this](std::shared_ptr<vantorel::Room>, vantorel::ResultCallback) {
            ++draftLoads;
            return std::string("request");
        });
    }

    // A person named after the id, with one device of the capability flags.
    void person(const std::string& id, std::initializer_list<std::string> flags = {"MESSAGE"}) {
        if (db->getUser(id).empty()) {
            sql("INSERT INTO users (id, domain, sipid, firstname, lastname, server_userid, registered_vantorel, "
                "fromPhonebook, type, deleted) VALUES (?, 'example.org', ?, ?, 'Smith', 'server-id', 1, 1, 1, 0);",
                {id, "sip:" + id, id});
            device(id, flags);
        }
    }

    std::shared_ptr<vantorel::Room> room(const RoomSetup& setup) {
        sql("DELETE FROM rooms WHERE id = ?;", {setup.id});
        storeRoom({.id = setup.id, .subject = setup.subject, .created = setup.status});
        db->setRoomAdmin(setup.ownAdmin ? 1 : 0, setup.id);
        for (const auto* people : {&setup.admins, &setup.members}) {
            for (const std::string& id : *people) {
                person(id);
                db->addUserToRoom(id, setup.id, people == &setup.admins ? 1 : 0);
            }
        }
        for (const std::string& team : setup.teams) {
            db->addTeamToRoom(team, setup.id);
        }
        return load(setup.id);
    }
    std::shared_ptr<vantorel::Room> load(const std::string& id) { return std::make_shared<vantorel::Room>(id, db, engine); }

    // A received message with a global id, as the message loader reads it.
    std::shared_ptr<vantorel::MessageNormal> receivedMessage(const std::string& id, const std::string& globalId) {
        storeMessage({.id = id});
        setColumn(id, "globalid", globalId);
        return std::dynamic_pointer_cast<vantorel::MessageNormal>(vantorel::MessageLoader(db, engine).getMessage(id));
    }

    // A team of people who can be messaged.
    void team(const std::string& id, const std::vector<std::string>& memberIds) {
        storeList(id, "team", id);
        for (const std::string& member : memberIds) {
            person(member);
            sql("INSERT INTO users_lists (userid, listid) VALUES (?, ?);", {member, id});
        }
    }

    // The drafts handed to the engine to store, and the deletions and loads asked for.
    std::vector<std::shared_ptr<vantorel::MessageNormal>> stored;
    int deletions = 0;
    int draftLoads = 0;
    // The engine refuses draft requests as it does while its main database is closed.
    bool closed = false;
    int refusals = 0;
    contactstest::EngineMessenger messenger{engine};

private:
    void refuseWhileClosed() {
        if (closed) {
            ++refusals;
            throw std::runtime_error("Calling interface while DB is not open.");
        }
    }
};

} // namespace roomstest
