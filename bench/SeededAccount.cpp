#include "SeededAccount.h"

#include "db/Database.h"
#include "messenger/MessengerImpl.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace vantorel::bench {

namespace {

constexpr int kEnrolmentDone = 10;

// The numbers 0 … count - 1 as the table n(i) for the SELECT that follows.
std::string numbersBelow(long long count) {
    // Row 0 comes before the bound is tested, so the count must be at least 1: a count of 3 gives
    // 0, 1, 2, but 0 would still give one row. Hence the callers' checks for zero.
    return "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(count - 1) + ") ";
}

} // namespace

// Surnames are numbered i × 7919 mod people, out of step with the ids: among 100 people, user 1
// gets 19 and user 2 gets 38. As 7919 is prime, the numbers differ unless people is a multiple of
// it.
std::string SeededAccount::peopleScript(int people) {
    if (people <= 0) {
        return {};
    }
    // Names of some variety, so that a search or a sort meets what an organisation has.
    return "INSERT INTO users (id, domain, fromPhonebook, firstname, lastname, company, department, sipid, "
           "server_userid, registered_vantorel) " +
           numbersBelow(people) +
           "SELECT 'user-' || i || '@example.org', 'example.org', 1, "
           "substr('AnnaBertCarlDoraEmilFridGeraHugoIdaJan ', 1 + (i % 10) * 4, 4), 'Surname ' || (i * 7919 % " +
           std::to_string(people) +
           "), 'Example', 'Department ' || (i % 50), 'sip:user-' || i || '@vrmq.example.org', 'user-' || i, 1 FROM n;";
}

std::string SeededAccount::roomsScript(int rooms, long long messages) {
    if (rooms <= 0) {
        return {};
    }
    const std::string roomCount = std::to_string(rooms);
    // User i belongs to room i mod rooms: with 3 rooms, room 1 has users 1 and 4. Message 10 goes
    // to room 1 from user 10 mod 6 = 4, a member.
    const std::string memberCount = std::to_string(2 * rooms);
    std::string script = "INSERT INTO rooms (domain, id, server_roomid, password, cleared, subject, created) " +
                         numbersBelow(rooms) +
                         "SELECT 'example.org', 'room-' || i, 'server-room-' || i, '', 0, 'Room ' || i, 1 FROM n;"
                         "INSERT INTO users_rooms (userid, roomid, admin) " +
                         numbersBelow(2LL * rooms) + "SELECT 'user-' || i || '@example.org', 'room-' || (i % " +
                         roomCount + "), 1 FROM n;";
    if (messages > 0) {
        // Message i goes to room i mod rooms, from its member i mod (2 × rooms).
        script += "INSERT INTO messages (id, roomid, userid, content, status, type, sent, read, format) " +
                  numbersBelow(messages) + "SELECT 'message-' || i, 'room-' || (i % " + roomCount +
                  "), 'user-' || (i % " + memberCount +
                  ") || '@example.org', 'A message body of ordinary length, say sixty bytes.', 3, 0, "
                  "1700000000000 + i * 1000, 1700000000000 + i * 1000, 1 FROM n;";
    }
    return script;
}

// Raises the people to two per room: 10 rooms with 5 people asked for give 20.
SeededAccount::SeededAccount(const Size& size) : people_(size.rooms > 0 ? std::max(size.people, 2 * size.rooms) : size.people) {
    std::filesystem::create_directories(storageFolder());
    std::filesystem::create_directories(tempFolder());
    enrolmentServer_.start();
    services_.start();
    account_ = test::StandInAccount::install(enrolmentServer_, services_,
                                            {.inviteId = "inv-seeded", .keyOnServer = false});
    // The program's key store, over a key file when no keyring answers, and its encryption.
    test::TestMessenger messenger({storageFolder(), tempFolder(), caFile(), std::make_shared<test::FakeTransport>(),
                                   test::DeviceFolders::keyStoreIn(storageFolder()), CoreTypeLegacy, ""});
    messenger.setSecureStorageEncryption(true);
    messenger.start();
    const std::string url =
        enrolmentServer_.url(orgserver::EnrolmentEndpoints::kProvisioningPath) + "?invite=inv-seeded";
    const std::vector<int> states = test::enrolEngine(messenger, url);
    // The emptiness test comes first, as back() needs an element.
    if (states.empty() || states.back() != kEnrolmentDone ||
        !test::eventually([&] { return messenger.engine().isDatabaseOpen(); })) {
        messenger.stop();
        throw std::runtime_error("the seeded account's enrolment failed");
    }
    Database& database = *messenger.engine().getMainDatabase();
    for (const std::string& script : {peopleScript(people_), roomsScript(size.rooms, size.messages)}) {
        if (!script.empty()) {
            database.executeScript(script, true);
        }
    }
    messenger.stop();
}

SeededAccount::~SeededAccount() {
    services_.stop();
    enrolmentServer_.stop();
}

} // namespace vantorel::bench
