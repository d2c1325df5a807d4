// The engine's room operations: what the membership forms post to the chat handler, the
// subject rule, the rooms made and stored at once (direct, group, team) with their limits,
// the look-ups, and which operations refuse before the main database opens.

#include "EngineRequests.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomMessages.h"
#include "communication-sdk/RoomQuery.h"
#include "communication-sdk/RoomStatus.h"
#include "communication-sdk/Team.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <stdexcept>
#include <thread>

namespace vantorel::test {
namespace {

// Lists the ids in the order of the entries, so comparisons with the result check the order as
// well. A team appears under its own id and is not resolved into its members. Each entry is
// dereferenced, so the list must hold no null pointer; the row with an empty entry below shows
// that the engine drops such entries before it posts.
std::vector<std::string> idsOf(const BaseParticipantList& list) {
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < list.size(); ++i) {
        ids.push_back(list[static_cast<int>(i)]->getId());
    }
    return ids;
}

// ---- The subject rule ----

TEST(EngineSubjects, OnlyATrimmedTextWithoutControlNoncharacterOrPrivateUseCodePointsIsValid) {
    // The texts are given as raw UTF-8 bytes, so that each row shows the exact sequence judged. EE
    // 80 80 decodes to U+E000 and is refused for what it is. C3 announces a second byte between 80
    // and BF, but 28 follows, so that row is refused because it cannot be decoded at all.
    const struct {
        const char* subject;
        bool valid;
    } cases[] = {
        {"Team", true},
        {"", false},
        {" Team", false},
        {"Team ", false},
        {"Two words", true},
        {"Te\tam", false},
        {"Te\xEE\x80\x80m", false},         // U+E000, private use
        {"\xF3\xB0\x80\x80", false},        // U+F0000, private use
        {"Te\xEF\xB7\x90", false},          // U+FDD0, noncharacter
        {"Te\xEF\xBF\xBF", false},          // U+FFFF, noncharacter
        {"Te\xC2\x85", false},              // U+0085, control
        {"Te\x7F", false},                  // U+007F, control
        {"Te\xC3\x28", false},              // not UTF-8
        {"\xED\xA0\x80", false},            // an encoded surrogate is not UTF-8
        {"\xC2\xA0Team\xC2\xA0", true},     // only U+0020 counts as the space at the ends
        {"Plans \xF0\x9F\x8C\xB1", true},   // a character outside the basic plane
    };
    // The rule is called on the class itself, so neither this test nor the next one needs an
    // engine.
    for (const auto& c : cases) {
        EXPECT_EQ(MessengerImpl::isValidSubject(c.subject), c.valid) << '"' << c.subject << '"';
    }
}

TEST(EngineSubjects, SanitizingDropsForbiddenCodePointsAndSpacesAtTheEndsOnly) {
    // The order of the two steps matters. In the row with EE 80 80 the forbidden code point goes
    // first, leaving " Team", and then the space is cut to give "Team". Trimming first would find
    // no space at the start and leave an invalid subject. Text that is not UTF-8 is given up as a
    // whole instead of being repaired in part.
    const struct {
        const char* subject;
        const char* sanitized;
    } cases[] = {
        {"  Team\x07 A  ", "Team A"},
        {"   ", ""},
        {"", ""},
        {"Te\xC3\x28", ""},                     // not UTF-8
        {"\xEE\x80\x80 Team", "Team"},           // a space left leading once U+E000 is gone
        {"Plans\tfor  May", "Plansfor  May"},    // spaces inside stay
        {"Ab\xEF\xBF\xBE\xC2\x9F", "Ab"},        // U+FFFE and U+009F
        {"\xC2\xA0Team", "\xC2\xA0Team"},        // U+00A0 is no U+0020
    };
    for (const auto& c : cases) {
        const std::string sanitized = MessengerImpl::sanitizeSubject(c.subject);
        EXPECT_EQ(sanitized, c.sanitized) << '"' << c.subject << '"';
        // Ties the two functions together: whatever sanitizing leaves must pass the validity rule.
        // An empty result is left out because the rule refuses it, so callers still have to expect
        // that nothing usable remains.
        if (!sanitized.empty()) {
            EXPECT_TRUE(MessengerImpl::isValidSubject(sanitized)) << sanitized;
        }
    }
}

// ---- With an enrolled engine ----

class EngineRooms : public EnrolledEngine {
protected:
    // Only looks the person up by the full user id; the tests set the person up with person()
    // beforehand.
    std::shared_ptr<Participant> participant(const std::string& name) {
        return engine().getParticipantFromUserId(name + "@example.org");
    }
    // People p0 … p(count-1) who can chat.
    std::vector<std::shared_ptr<Participant>> people(int count, const std::string& prefix = "p") {
        std::vector<std::shared_ptr<Participant>> list;
        for (int i = 0; i < count; ++i) {
            person(prefix + std::to_string(i));
            list.push_back(participant(prefix + std::to_string(i)));
        }
        return list;
    }
    // A team whose members are the people named.
    std::shared_ptr<Team> team(const std::string& id, const std::vector<std::string>& memberIds) {
        // A team takes two tables: its own row in lists and one row in users_lists for each
        // member. The team is fetched last, when all of them are written.
        db->executeQuery("INSERT INTO lists (id, domain, type, name, server_defined) VALUES (?, 'example.org', "
                         "'team', ?, 1);",
                         {id, "Team " + id}, false);
        for (const auto& member : memberIds) {
            db->executeQuery("INSERT INTO users_lists (userid, listid) VALUES (?, ?);", {member, id}, false);
        }
        return engine().getTeam(id);
    }
    // Counts the stored rows directly, so a room that the engine made but did not hand out would
    // be counted too.
    std::size_t roomCount() { return db->executeQuery("SELECT id FROM rooms;").size(); }
    // The id is always r1, so a test calls this once and can then expect that id in requests,
    // answers and log lines. The own user is stored as admin of the room.
    std::shared_ptr<Room> storedRoom(const std::string& subject) {
        db->executeQuery("INSERT INTO rooms (id, domain, cleared, subject, created, favorite, hidden, muted, admin) "
                         "VALUES ('r1', 'example.org', 0, ?, 1, 0, 0, 0, 1);",
                         {subject}, false);
        return engine().getRoomFromRoomId("r1");
    }
};

// What the list and role forms put into the request: a list without roles goes as such (the
// chat handler decides the roles), only the forms with roles fill the admins and members.
TEST_F(EngineRooms, EachMembershipFormPostsItsListsAsGivenAndATeamGoesWithoutARole) {
    tapCore({CommonHeaderType::ROOM_SET_PARTICIPANTS, CommonHeaderType::ROOM_ADD_PARTICIPANTS,
             CommonHeaderType::ROOM_REMOVE_PARTICIPANTS});
    person("bob");
    person("carol");
    const auto room = storedRoom("Plans");
    const auto bob = participant("bob");
    const auto carol = participant("carol");
    const auto crew = team("crew", {"bob@example.org"});
    const std::string b = "bob@example.org";
    const std::string c = "carol@example.org";
    using Ids = std::vector<std::string>;
    const struct {
        const char* form;
        // Takes the engine and the callback as arguments, so that the loop decides when the form
        // runs and can use the returned id to find both the request and its answer.
        std::function<std::string(MessengerImpl&, ResultCallback)> call;
        // A form without a role fills only withoutRoles. Role 0 puts people into admins, and the
        // other roles used here, 1 and 2, put them into members. The lists a row leaves empty are
        // checked as well, so nobody may turn up twice.
        Ids admins, members, withoutRoles;
    } cases[] = {
        {"addParticipant", [&](MessengerImpl& e, ResultCallback cb) { return e.addParticipant(room, bob, cb); },
         {}, {}, {b}},
        {"addParticipant role 0",
         [&](MessengerImpl& e, ResultCallback cb) { return e.addParticipant(room, bob, 0, cb); }, {b}, {}, {}},
        {"addParticipant role 1",
         [&](MessengerImpl& e, ResultCallback cb) { return e.addParticipant(room, bob, 1, cb); }, {}, {b}, {}},
        {"addParticipants",
         [&](MessengerImpl& e, ResultCallback cb) { return e.addParticipants(room, {bob, carol}, cb); },
         {}, {}, {b, c}},
        {"addParticipants role 0",
         [&](MessengerImpl& e, ResultCallback cb) { return e.addParticipants(room, {bob, carol}, 0, cb); },
         {b, c}, {}, {}},
        {"addParticipants role 2",
         [&](MessengerImpl& e, ResultCallback cb) { return e.addParticipants(room, {bob, carol}, 2, cb); },
         {}, {b, c}, {}},
        {"addParticipants two lists",
         [&](MessengerImpl& e, ResultCallback cb) { return e.addParticipants(room, {carol}, {bob}, cb); },
         {c}, {b}, {}},
        {"addParticipants with an empty entry",
         [&](MessengerImpl& e, ResultCallback cb) { return e.addParticipants(room, {nullptr, bob}, cb); }, {}, {},
         {b}},
        {"addTeam", [&](MessengerImpl& e, ResultCallback cb) { return e.addTeam(room, crew, cb); }, {}, {},
         {"crew"}},
        {"setParticipants",
         [&](MessengerImpl& e, ResultCallback cb) {
             return e.setParticipants(room, BaseParticipantList{bob, carol}, cb);
         },
         {}, {}, {b, c}},
        {"setParticipants two lists",
         [&](MessengerImpl& e, ResultCallback cb) {
             // With two lists the first holds the admins and the second the members, so bob is
             // expected as admin and carol as member.
             return e.setParticipants(room, BaseParticipantList{bob}, BaseParticipantList{carol}, cb);
         },
         {b}, {c}, {}},
    };
    for (const auto& form : cases) {
        const std::string id = form.call(engine(), answers.callback());
        Ids admins, members, withoutRoles;
        // The set forms and the add forms post different classes. The request is first awaited by
        // its id under the common base class, and the cast then tells which of the two it is.
        if (const auto set = std::dynamic_pointer_cast<RoomSetParticipantsReq>(tap->waitFor<Request>(id))) {
            admins = idsOf(set->getAdmins());
            members = idsOf(set->getMembers());
            withoutRoles = idsOf(set->getParticipants());
            EXPECT_EQ(set->getRoom(), room) << form.form;
        } else if (const auto add = tap->waitFor<RoomAddParticipantsReq>(id)) {
            admins = idsOf(add->getAdmins());
            members = idsOf(add->getMembers());
            withoutRoles = idsOf(add->getParticipants());
        } else {
            ADD_FAILURE() << form.form << " posted nothing";
            // Goes on with the next form, so one that posts nothing does not hide the results of
            // the rest.
            continue;
        }
        EXPECT_EQ(admins, form.admins) << form.form;
        EXPECT_EQ(members, form.members) << form.form;
        EXPECT_EQ(withoutRoles, form.withoutRoles) << form.form;
        // The answer carries the id of the request. Waiting for it also means that the next form
        // is posted only once this one has been answered.
        EXPECT_NE(answers.waitFor<Event>(id), nullptr) << form.form << ": the chat handler answers";
    }
    const struct {
        const char* form;
        std::function<std::string()> call;
        // The one list a removal carries. Removing nobody is still posted, with an empty list
        // instead of one null entry.
        Ids removed;
    } removals[] = {
        {"removeParticipant", [&] { return engine().removeParticipant(room, bob, nullptr); }, {b}},
        {"removeParticipants", [&] { return engine().removeParticipants(room, {bob, carol}, nullptr); }, {b, c}},
        {"removeTeam", [&] { return engine().removeTeam(room, crew, nullptr); }, {"crew"}},
        {"removeParticipant of nobody", [&] { return engine().removeParticipant(room, nullptr, nullptr); }, {}},
    };
    for (const auto& form : removals) {
        const auto request = tap->waitFor<RoomRemoveParticipantsReq>(form.call());
        ASSERT_NE(request, nullptr) << form.form;
        EXPECT_EQ(idsOf(request->getParticipants()), form.removed) << form.form;
    }
}

TEST_F(EngineRooms, RoomListsAdminSubjectComposingAndFavouritesReachTheirReceivers) {
    tapCore({CommonHeaderType::GET_ROOM_LIST, CommonHeaderType::ROOM_SET_ADMIN, CommonHeaderType::ROOM_SET_SUBJECT,
             CommonHeaderType::COMPOSE});
    person("bob");
    const auto room = storedRoom("Plans");
    const auto bob = participant("bob");

    // Without a person the query names no participants, which must not be confused with a query
    // for one null participant.
    const auto all = tap->waitFor<GetRoomListReq>(engine().getRoomList(true, answers.callback()));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->getQuery()->getParticipants().size(), 0u);
    EXPECT_TRUE(all->getQuery()->getIncludeRoomsWithoutMessages());
    const auto ofBob = tap->waitFor<GetRoomListReq>(engine().getRoomList(bob, false, answers.callback()));
    ASSERT_NE(ofBob, nullptr);
    EXPECT_EQ(idsOf(ofBob->getQuery()->getParticipants()), std::vector<std::string>{"bob@example.org"});
    EXPECT_FALSE(ofBob->getQuery()->getIncludeRoomsWithoutMessages());
    EXPECT_EQ(ofBob->getQuery()->getAllowMoreMembers(), 0) << "the other fields keep their defaults";
    // Asked once more, this time for the answer and not for the request. Room r1 has no messages,
    // so it is the flag for rooms without messages that lets it appear in the list.
    const std::string listed = engine().getRoomList(true, answers.callback());
    const auto rooms = answers.waitFor<GetRoomListResp>(listed);
    ASSERT_NE(rooms, nullptr);
    ASSERT_EQ(rooms->getRooms().size(), 1u);
    EXPECT_EQ(rooms->getRooms().front()->getRoomId(), "r1");

    const auto admin = tap->waitFor<RoomSetAdminReq>(engine().setAdmin(room, bob, 0, answers.callback()));
    ASSERT_NE(admin, nullptr);
    EXPECT_EQ(admin->getAdmin(), 0);
    EXPECT_EQ(admin->getParticipant(), bob);
    const auto subject = tap->waitFor<RoomSetSubjectReq>(engine().setSubject(room, " not checked ", nullptr));
    ASSERT_NE(subject, nullptr);
    // The surrounding spaces would fail the subject rule, yet they arrive unchanged: this
    // operation neither checks nor trims.
    EXPECT_EQ(subject->getSubject(), " not checked ") << "the chat handler judges the subject";

    // Taken before the call, so that the comparison at the end shows that exactly one more message
    // was recorded.
    const std::size_t before = tap->size();
    engine().sendComposing(room);
    // Starting at 0 is right because no RoomComposeReq was posted earlier in this test.
    std::size_t seen = 0;
    const auto composing = tap->waitForNext<RoomComposeReq>(seen);
    ASSERT_NE(composing, nullptr);
    EXPECT_EQ(composing->getRoom(), room);
    EXPECT_FALSE(composing->getCallback()) << "nobody waits for a typing notice";
    EXPECT_EQ(tap->size(), before + 1);

    // This one has no request to look for: it shows up as an event to the listener.
    engine().notifyFavoriteRoomsUpdated();
    EXPECT_TRUE(waitForEvent<FavoriteRoomsUpdated>());
}

TEST_F(EngineRooms, AGroupRoomTakesThirtyPeopleOrFiftyWithTheLargeRoomFeature) {
    tapCore({CommonHeaderType::ROOM_SET_PARTICIPANTS});
    const auto thirtyOne = people(31);
    // The same people without the last one: 31 is one above the normal limit and 30 is exactly on
    // it.
    const std::vector<std::shared_ptr<Participant>> thirty(thirtyOne.begin(), thirtyOne.end() - 1);
    EXPECT_EQ(engine().getMaxRoomParticipantsAllowed(), 30);

    EXPECT_EQ(engine().getNewGroupChatRoom("Too many", thirtyOne, answers.callback()), nullptr);
    EXPECT_TRUE(log.has("getNewGroupChatRoom called with more participants (31) than allowed (30). Return nullptr."));
    // The thirty people are within the limit, so the leading space in the subject is the only
    // reason left to refuse.
    EXPECT_EQ(engine().getNewGroupChatRoom(" Plans", thirty, answers.callback()), nullptr);
    EXPECT_TRUE(log.has("getNewGroupChatRoom called with invalid subject ( Plans). This is not allowed. Return "
                        "nullptr."));
    EXPECT_EQ(roomCount(), 0u);
    EXPECT_EQ(tap->size(), 0u) << "a refused room posts nothing";
    EXPECT_EQ(answers.size(), 0u) << "and never calls back";

    // Counted before the room is made, so that the wait below is for a new event and is not
    // satisfied by one from the setup.
    const std::size_t listUpdates = events().of<RoomListUpdated>().size();
    const auto room = engine().getNewGroupChatRoom("Plans", thirty, answers.callback());
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->getSubject(true), "Plans");
    EXPECT_TRUE(room->isOwnUserAdmin());
    EXPECT_EQ(db->getRoomById(room->getRoomId()).front().getText("subject"), "Plans");
    // The room is stored at once, but with the status that says it is not created yet. The Room is
    // returned to the caller in that state.
    EXPECT_EQ(db->getRoomById(room->getRoomId()).front().getInt("created"), RoomStatusNotCreated);
    EXPECT_TRUE(waitForEvent<RoomListUpdated>(listUpdates + 1));
    // The refused attempts posted nothing, so the first request recorded belongs to this room.
    std::size_t seen = 0;
    const auto members = tap->waitForNext<RoomSetParticipantsReq>(seen);
    ASSERT_NE(members, nullptr);
    EXPECT_EQ(members->getRoom()->getRoomId(), room->getRoomId());
    EXPECT_EQ(members->getParticipants().size(), 30u) << "the list goes without roles";
    // Sizes cannot be negative, so a sum of 0 means that both lists are empty.
    EXPECT_EQ(members->getAdmins().size() + members->getMembers().size(), 0u);
    // The caller gets a room and not a request id, so the id of the answer is taken from the
    // recorded request.
    EXPECT_NE(answers.waitFor<RoomSetParticipantsResp>(members->getRequestId()), nullptr);

    // The override takes effect at once: the 31 people refused above are accepted by the next
    // call.
    engine().setFeatureOverrides({{FeatureRoomSizeLimit50, true}});
    EXPECT_EQ(engine().getMaxRoomParticipantsAllowed(), 50);
    EXPECT_NE(engine().getNewGroupChatRoom("Many", thirtyOne, nullptr), nullptr);
    // Twenty more people, with another prefix so that none of them is already among the 31.
    // Together they are 51, one above the raised limit, and removing the last one leaves exactly
    // 50.
    const auto fiftyOne = people(20, "q");
    std::vector<std::shared_ptr<Participant>> everybody = thirtyOne;
    everybody.insert(everybody.end(), fiftyOne.begin(), fiftyOne.end());
    EXPECT_EQ(everybody.size(), 51u);
    EXPECT_EQ(engine().getNewGroupChatRoom("All", everybody, nullptr), nullptr);
    everybody.pop_back();
    EXPECT_NE(engine().getNewGroupChatRoom("All", everybody, nullptr), nullptr) << "exactly the limit is taken";
}

TEST_F(EngineRooms, ATeamRoomCountsOnlyTheTeamsMembersWhoCanChat) {
    tapCore({CommonHeaderType::ROOM_SET_PARTICIPANTS});
    std::vector<std::string> ids;
    for (const auto& member : people(30)) {
        ids.push_back(member->getId());
    }
    // Stored without a device: no messaging, so no member of the team.
    store({.id = "mute@example.org", .sipId = "sip:mute@example.org", .firstName = "Mute"});
    // The team now has 31 rows in users_lists, but only 30 of these people can chat.
    ids.push_back("mute@example.org");
    const auto crew = team("crew", ids);
    // The rest of the test depends on this number. Counting the person without a device would make
    // it 31, and the room below would be refused.
    ASSERT_EQ(crew->getMembers().size(), 30u);
    const auto room = engine().getNewTeamChatRoom("Crew", crew, answers.callback());
    ASSERT_NE(room, nullptr);
    std::size_t seen = 0;
    const auto request = tap->waitForNext<RoomSetParticipantsReq>(seen);
    ASSERT_NE(request, nullptr);
    // The request names the team as one entry, although its 30 members were what counted towards
    // the limit.
    EXPECT_EQ(idsOf(request->getParticipants()), std::vector<std::string>{"crew"});

    person("p30");
    // Copies the ids and adds one, for 32 rows. The person who cannot chat is again not counted,
    // which leaves the 31 reported in the log line below.
    const auto bigger = team("bigger", [&] {
        auto all = ids;
        all.push_back("p30@example.org");
        return all;
    }());
    EXPECT_EQ(engine().getNewTeamChatRoom("Bigger", bigger, nullptr), nullptr);
    EXPECT_TRUE(log.has("getNewTeamChatRoom called with a team with more participants (31) than allowed (30). "
                        "Return nullptr."));
    // The size of this team was accepted above, so the trailing space in the subject is what gets
    // the room refused.
    EXPECT_EQ(engine().getNewTeamChatRoom("Crew ", crew, nullptr), nullptr);
    EXPECT_TRUE(
        log.has("getNewTeamChatRoom called with invalid subject (Crew ). This is not allowed. Return nullptr."));
}

TEST_F(EngineRooms, ADirectRoomIsReusedWhileItCanTakeMessagesAndMadeOtherwise) {
    person("bob");
    const auto bob = participant("bob");
    // Looking for a room must not make one: before the first getDmChatRoom the result is null.
    EXPECT_EQ(engine().getRoomWithParticipant(bob), nullptr);
    // Unlike the group and team forms, this one takes neither a subject nor a callback. The room
    // is ready with its participant when the call returns, so the test can check it without
    // waiting.
    const auto made = engine().getDmChatRoom(bob);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(log.mentions("No DM room exists for "));
    EXPECT_TRUE(log.has("New room has id '" + made->getRoomId() + "'"));
    EXPECT_EQ(made->getSubject(true), "");
    EXPECT_TRUE(made->isOwnUserAdmin());
    EXPECT_EQ(idsOf(made->getBaseParticipants()), std::vector<std::string>{"bob@example.org"});
    EXPECT_EQ(made->getSendState(), 0);

    // Rooms are compared by id, since a repeated look-up need not return the same object.
    EXPECT_EQ(engine().getDmChatRoom(bob)->getRoomId(), made->getRoomId());
    EXPECT_EQ(roomCount(), 1u) << "an existing room is reused and nothing is stored";

    // Changes the stored status directly, as if the own user had left the room. The next call must
    // notice this and not rely on what it found before.
    db->setRoomStatus(RoomStatusNotMember, made->getRoomId());
    const auto second = engine().getDmChatRoom(bob);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->getRoomId(), made->getRoomId()) << "a room that cannot take messages is not reused";
    // The old room stays stored beside the new one; it is passed over, not replaced.
    EXPECT_EQ(roomCount(), 2u);
    // Both rooms are with bob, but only the one that can take messages is listed.
    const auto sendable = engine().getRoomsWithParticipants(bob);
    ASSERT_EQ(sendable.size(), 1u);
    EXPECT_EQ(sendable.front()->getRoomId(), second->getRoomId());
}

TEST_F(EngineRooms, ADirectRoomWithATeamHoldsTheTeam) {
    person("bob");
    const auto crew = team("crew", {"bob@example.org"});
    const auto made = engine().getDmChatRoom(crew);
    ASSERT_NE(made, nullptr);
    // The participant is the team itself and not bob, its only member. The look-up below finds the
    // room again by the team.
    EXPECT_EQ(idsOf(made->getBaseParticipants()), std::vector<std::string>{"crew"});
    EXPECT_EQ(engine().getDmChatRoom(crew)->getRoomId(), made->getRoomId());
    EXPECT_EQ(roomCount(), 1u);
}

TEST_F(EngineRooms, CallersAskingForTheSameDirectRoomAtOnceGetOneRoom) {
    person("bob");
    const auto bob = participant("bob");
    constexpr int kCallers = 8;
    // A starting line for the threads. Each one counts itself and then waits until all eight have
    // arrived, so that their calls overlap as far as possible. Without it the first thread could
    // be finished before the last one starts, and the test would prove little.
    std::atomic<int> ready = 0;
    // Sized in advance and never resized. Each thread writes only its own element, so no lock is
    // needed.
    std::vector<std::string> ids(kCallers);
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i) {
        // The index is captured by value because the loop goes on changing it; everything else is
        // shared by reference and outlives the threads, which are joined below.
        callers.emplace_back([&, i] {
            ++ready;
            while (ready < kCallers) {
                std::this_thread::yield();
            }
            ids[static_cast<std::size_t>(i)] = engine().getDmChatRoom(bob)->getRoomId();
        });
    }
    for (auto& caller : callers) {
        // After the joins all writes to ids are visible here, and no thread uses the local
        // variables any longer.
        caller.join();
    }
    // The set drops duplicates, so eight equal ids leave one entry. The row count below adds that
    // no caller stored a second room and then threw its result away.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 1u);
    EXPECT_EQ(roomCount(), 1u);
}

TEST_F(EngineRooms, AServerRoomIdIsFoundByAPartOfItWithAnExactMatchFirstAndNoWildcards) {
    const struct {
        const char* roomId;
        const char* serverId;
    } stored[] = {
        {"exact", "sip:conf-7@focus.example.org"},
        {"longer", "sip:conf-7@focus.example.org;x=1"},
        {"other", "sip:conf-8@focus.example.org"},
    };
    for (const auto& room : stored) {
        db->insertRoom("example.org", room.roomId, "");
        // The server's id is set in a second step, on the row that the insert has just made.
        db->setRoomServerId(room.serverId, room.roomId);
    }
    // The first text is also contained in the id of the room called longer. It still finds exact,
    // because a full match is preferred to a partial one. The text x=1 occurs in one id only, so
    // that part is enough.
    const struct {
        const char* text;
        const char* found; // empty: none
    } cases[] = {
        {"sip:conf-7@focus.example.org", "exact"},
        {"conf-8", "other"},
        {"x=1", "longer"},
        {"conf-7", ""},   // two rooms hold it: neither is taken
        {"conf-_", ""},   // '_' is a character, not a wildcard
        {"%", ""},
        {"conf-9", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        // A null room is turned into an empty string, so that found and not found go through the
        // same comparison.
        const auto room = engine().getRoomFromServerId(c.text);
        EXPECT_EQ(room ? room->getRoomId() : std::string(), c.found) << '"' << c.text << '"';
    }
    EXPECT_TRUE(log.mentions("Room does not exist in Vantorel DB: 'conf-9'"));
}

TEST_F(EngineRooms, AStoredRoomKeepsItsEmptySubjectAndOwnAdminFlag) {
    // Counted before the room is made, so that the event awaited below is the one it causes.
    const std::size_t listUpdates = events().of<RoomListUpdated>().size();
    const auto room = engine().createRoom(false, "");
    ASSERT_NE(room, nullptr);
    // Read back from the database and not from the returned object, so that the values checked are
    // the stored ones.
    const auto row = db->getRoomById(room->getRoomId());
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row.front().getText("subject"), "");
    EXPECT_EQ(row.front().getInt("admin"), 0);
    // The caller does not pass a domain; the row must still carry the account's own.
    const auto domain = db->executeQuery("SELECT domain FROM rooms WHERE id = ?;", {room->getRoomId()});
    EXPECT_EQ(domain.front().getText("domain"), "example.org");
    EXPECT_TRUE(log.has("Create room - not admin"));
    EXPECT_TRUE(waitForEvent<RoomListUpdated>(listUpdates + 1));
    EXPECT_NE(engine().getRoomFromRoomId(room->getRoomId()), nullptr);
}

TEST_F(EngineRooms, DeletingAllContentEmptiesTheAccountAtOnce) {
    const auto room = engine().createRoom(false, "Plans");
    ASSERT_NE(room, nullptr);
    // Makes sure there is something to delete, or the count of 0 below would prove nothing.
    ASSERT_EQ(roomCount(), 1u);
    engine().deleteAllContent();
    EXPECT_EQ(roomCount(), 0u) << "deleted on the caller's thread, before the call returns";
    // The look-up through the engine must agree with the empty table and not return a room
    // remembered from before.
    EXPECT_EQ(engine().getRoomFromRoomId(room->getRoomId()), nullptr);
}

TEST_F(EngineRooms, ReadStatusVisibilityFollowsTheFeatureWhateverTheRoom) {
    // Set explicitly to false, so that the result does not depend on the default of the feature.
    engine().setFeatureOverrides({{FeatureReadStatusForAll, false}});
    // A null room is accepted: the answer comes from the feature, and the room serves only for the
    // log line, which shows null or the room's id.
    EXPECT_EQ(engine().getReadStatusVisibility(nullptr), ReadStatusVisibleToSender);
    EXPECT_TRUE(log.has("getReadStatusVisibility(null)"));
    engine().setFeatureOverrides({{FeatureReadStatusForAll, true}});
    EXPECT_EQ(engine().getReadStatusVisibility(nullptr), ReadStatusVisibleToAll);
    const auto room = storedRoom("Plans");
    EXPECT_EQ(engine().getReadStatusVisibility(room), ReadStatusVisibleToAll);
    EXPECT_TRUE(log.has("getReadStatusVisibility(r1)"));
}

// ---- Before the main database opens ----

class EngineRoomGuard : public EngineFixture {};

TEST_F(EngineRoomGuard, RoomOperationsThatNeedTheDatabaseRefuseAndTheOthersStillPost) {
    // The engine is made but neither started nor enrolled, so its main database is not open.
    makeMessenger();
    MessengerImpl& e = engine();
    // This constructor takes a subject, the own admin flag and the engine, but no database, so a
    // Room can exist before there is a place to store it.
    const auto room = std::make_shared<Room>("Plans", true, e.shared_from_this());
    const auto message = e.createMessage("not stored");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->getMessageText(), "not stored");

    // Many arguments are null or empty on purpose. The guard is expected to throw before they are
    // used, so no valid person, team or room from the database is needed.
    const std::function<void()> guarded[] = {
        [&] { e.getRoomList(true, nullptr); },
        [&] { e.setParticipants(room, BaseParticipantList(), nullptr); },
        [&] { e.addParticipants(room, {}, nullptr); },
        [&] { e.addTeam(room, nullptr, nullptr); },
        [&] { e.removeParticipant(room, nullptr, nullptr); },
        [&] { e.setSubject(room, "x", nullptr); },
        [&] { e.deleteRoom(room, static_cast<ForceDeleteRoom>(0), nullptr); },
        [&] { e.getDmChatRoom(nullptr); },
        [&] { e.createRoom(true, "Plans"); },
        [&] { e.storeNewRoom(room); },
        [&] { e.getRoomFromServerId("x"); },
        [&] { e.isAdminSupported({}); },
        [&] { e.getMaxRoomParticipantsAllowed(); },
        [&] { e.getReadStatusVisibility(room); },
        [&] { e.getNewGroupChatRoom("Plans", {}, nullptr); },
        [&] { e.getNewTeamChatRoom("Plans", nullptr, nullptr); },
        [&] { e.deleteAllContent(); },
    };
    for (std::size_t i = 0; i < std::size(guarded); ++i) {
        // Caught separately for each operation, so that one that runs does not keep the others
        // from being tried. The failure after the call is reached only if nothing was thrown.
        try {
            guarded[i]();
            ADD_FAILURE() << "operation " << i << " ran";
        } catch (const std::runtime_error& error) {
            // Searching backwards from position 0 can match only at the very start, so this checks
            // that the message begins with the guard's prefix. A runtime_error with another cause
            // would therefore not pass as a refusal.
            EXPECT_EQ(std::string(error.what()).rfind(kGuardPrefix, 0), 0u) << i;
        }
    }
    // An invalid subject is refused before the guard is asked.
    EXPECT_EQ(e.getNewGroupChatRoom("", {}, nullptr), nullptr);

    // These only post a request, so they work without the database. A request id that is not empty
    // is the sign that they got that far, even with a null participant or callback.
    const std::function<std::string()> unguarded[] = {
        [&] { return e.setAdmin(room, nullptr, 0, nullptr); },
        [&] { return e.setDraft(room, message, nullptr); },
        [&] { return e.getDraft(room, nullptr); },
        [&] { return e.deleteDraft(room, nullptr); },
        [&] { return e.toggleEmojiReaction(message, "+1", nullptr); },
    };
    for (const auto& operation : unguarded) {
        EXPECT_FALSE(operation().empty());
    }
    // There is no id to check for a typing notice, so the test asks only that the call does not
    // throw.
    EXPECT_NO_THROW(e.sendComposing(room));
}

} // namespace
} // namespace vantorel::test
