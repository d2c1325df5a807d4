#pragma once

// A data folder that the desktop program opens as an enrolled device ("<data>/str",
// "<data>/tmp"), with an account at stand-in servers of its own that run as long as the object
// lives: enrolled with the database key kept on the device, in the key store the program uses
// when no keyring answers (a key file in the storage folder), then filled with rooms of two
// members each, messages spread over them and the people of the phone book. The program is
// told the stand-ins' CA with "--ca".

#include "BenchSupport.h"
#include "TestPki.h"
#include "OrgServer.h"
#include "EngineFixture.h"

#include <string>

namespace vantorel::bench {

class SeededAccount {
public:
    struct Size {
        int rooms = 0;
        long long messages = 0;
        // At least two for each room: the rooms' members are people of the phone book.
        int people = 0;
    };

    // Enrols and fills the folder; throws when the enrolment fails.
    explicit SeededAccount(const Size& size);
    ~SeededAccount();
    SeededAccount(const SeededAccount&) = delete;
    SeededAccount& operator=(const SeededAccount&) = delete;

    // The folder to give the program as "--appdata".
    std::string dataFolder() const { return root_.file("data"); }
    std::string storageFolder() const { return root_.file("data/str"); }
    std::string tempFolder() const { return root_.file("data/tmp"); }
    static std::string caFile() { return orgserver::TestPki::instance().file("ca.pem"); }
    // The people of the phone book, the size's or more where the rooms need more members.
    int people() const { return people_; }

    // The SQL that writes the rooms ("room-0" …), their members and the messages, each sent
    // by one of its room's two members, into a main database that holds these people.
    static std::string roomsScript(int rooms, long long messages);
    // The SQL that writes the phone book's people ("user-0@example.org" …).
    static std::string peopleScript(int people);

private:
    TempFolder root_;
    orgserver::OrgServer enrolmentServer_{"127.0.0.1", orgserver::TestPki::instance().serverOnlyTls()};
    orgserver::OrgServer services_{"127.0.0.1", orgserver::TestPki::instance().mutualTls()};
    test::StandInAccount account_;
    int people_ = 0;
};

} // namespace vantorel::bench
