#pragma once

// A keyed main database holding the people, devices, capabilities and teams that a test
// puts into it, with its log lines recorded.

#include "LogLines.h"
#include "TempDir.h"
#include "TestDatabases.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace vantorel::test {

// One users row; the defaults make a registered phone book user of example.org. Every member
// has a default so that designated initializers may leave any out.
struct Person {
    std::string id{};
    std::string sipId{};
    std::string firstName{};
    std::string lastName{};
    std::string title{};
    std::string company{};
    std::string department{};
    std::string logoType{};
    std::string logoChecksum{};
    std::string serverUserId = "server-id";
    int registered = 1;
    int fromPhonebook = 1;
    int type = 1;
    int deleted = 0;
};

class PeopleDatabase : public LoggedTest {
protected:
    TempDir dir;
    std::shared_ptr<Database> db = openMainDatabase(dir.file("vantorel_main.sqlite"));

    DatabaseResult sql(const std::string& text, const std::vector<DatabaseValue>& values = {}) {
        return db->executeQuery(text, values, false);
    }

    void store(const Person& person) {
        sql("INSERT INTO users (id, domain, sipid, firstname, lastname, title, company, department, logoType, "
            "logoChecksum, server_userid, registered_vantorel, fromPhonebook, type, deleted) VALUES (?, "
            "'example.org', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);",
            {person.id, person.sipId, person.firstName, person.lastName, person.title, person.company,
             person.department, person.logoType, person.logoChecksum, person.serverUserId, person.registered,
             person.fromPhonebook, person.type, person.deleted});
    }
    // A phone book user "<name>@example.org" with the SIP id "sip:<name>@example.org".
    void person(const std::string& name, const std::string& firstName = "", const std::string& lastName = "") {
        store({.id = name + "@example.org",
               .sipId = "sip:" + name + "@example.org",
               .firstName = firstName,
               .lastName = lastName});
    }
    // The account's own user.
    void ownUser(const std::string& userId) {
        sql("INSERT INTO systems (domain, name, userid) VALUES ('example.org', 'Example', ?);", {userId});
    }
    // One device of the user holding the capability flags.
    void device(const std::string& userId, std::initializer_list<std::string> flags) {
        const int deviceId = ++devices_;
        sql("INSERT INTO devices (id, userid) VALUES (?, ?);", {deviceId, userId});
        for (const std::string& flag : flags) {
            sql("INSERT INTO capabilities (deviceid, flag) VALUES (?, ?);", {deviceId, flag});
        }
    }
    // A lists row: type 'team' for a team.
    void storeList(const std::string& id, const std::string& type, const std::string& name) {
        sql("INSERT INTO lists (id, domain, type, name, server_defined) VALUES (?, 'example.org', ?, ?, 1);",
            {id, type, name});
    }

private:
    int devices_ = 0;
};

} // namespace vantorel::test
