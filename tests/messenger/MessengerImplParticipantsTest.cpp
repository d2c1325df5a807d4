// The engine's call-side and participant operations on an enrolled device: participants
// and calls made in memory, DTMF tones and missed-call entries as they reach the core
// thread, the missed-call count and its resets, and the stored stand-ins for conference
// endpoints and SIP phones.

#include "EngineRequests.h"
#include "communication-sdk/Call.h"
#include "communication-sdk/CallRequests.h"
#include "communication-sdk/DirectoryMessages.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Time.h"

#include <gtest/gtest.h>

namespace vantorel::test {
namespace {

// Checks what the engine's calls leave behind: rows in the users table, requests tapped on their
// way to the core thread, and the missed-call count. missedCall writes finished streams straight
// into the database, so the count can be tested without a real call. userCount, compared before
// and after a step, tells a participant held only in memory from one that was stored. People such
// as bob are added with person before they are looked up by user id.
class EngineParticipants : public EnrolledEngine {
protected:
    // A finished incoming call stream of the user (status 2: missed).
    void missedCall(const std::string& id, const std::string& userId, std::int64_t endTime, int status = 2) {
        // The call id is derived from the stream id ("s1" gives "call-s1"), so each entry needs an
        // id of its own. The start lies 1000 ms before the end.
        db->executeQuery(
            "INSERT INTO call_streams (id, callid, userid, starttime, endtime, outgoing, status) "
            "VALUES (?, ?, ?, ?, ?, 0, ?);",
            {id, "call-" + id, userId, endTime - 1000, endTime, status}, false);
    }
    std::int64_t userCount() {
        return getFirstRowInt(db->executeQuery("SELECT COUNT(*) AS n FROM users;", {}, false), "n");
    }
};

TEST_F(EngineParticipants, AParticipantMadeFromANameIsAnUnstoredUserWithThatLastName) {
    const std::int64_t before = userCount();
    // The form with a single name puts all of it into the last name, leaves the first name empty
    // and takes TavimoUser as the type.
    const auto reception = engine().createParticipant("sip:reception@example.org", "Reception");
    ASSERT_NE(reception, nullptr);
    EXPECT_EQ(reception->getFirstName(), "");
    EXPECT_EQ(reception->getLastName(), "Reception");
    EXPECT_EQ(reception->getType(), TavimoUser);
    EXPECT_TRUE(reception->isTemporary());
    const auto phone = engine().createParticipant("sip:door@example.org", "Front", "Door", SipPhone);
    EXPECT_EQ(phone->getFirstName(), "Front");
    EXPECT_EQ(phone->getType(), SipPhone);
    // Checked after both forms, so neither of them has written a row.
    EXPECT_EQ(userCount(), before);

    EXPECT_TRUE(engine().createCall()->getParticipants(true).empty());
    // Shared pointers compare by address, so the call has to hand back the very participant it was
    // given.
    EXPECT_EQ(engine().createCall(reception)->getParticipants(true), Call::Participants{reception});
    EXPECT_EQ(engine().createCall(Call::Participants{reception, phone})->getParticipants(true).size(), 2u);
}

TEST_F(EngineParticipants, TonesAndMissedCallEntriesReachTheCoreThreadWithAStoredParticipant) {
    tapCore({CommonHeaderType::SEND_DTMF_TONES, CommonHeaderType::MISSED_CALL});
    person("bob");
    const auto bob = engine().getParticipantFromUserId("bob@example.org");
    const auto call = engine().createCall(bob);
    // The returned id is also the id of the tapped request, which is how the test finds the right
    // one.
    const std::string tonesId = engine().sendDtmfTones(call, bob, "12#", answers.callback());
    const auto tones = tap->waitFor<SendDtmfTonesReq>(tonesId);
    ASSERT_NE(tones, nullptr);
    // Compared by address again: call and participant travel to the core thread as the same
    // objects.
    EXPECT_EQ(tones->getCall(), call);
    EXPECT_EQ(tones->getParticipant(), bob);
    EXPECT_EQ(tones->getTones(), "12#");

    // Only in memory at this point, like the participants of the test above.
    const auto visitor = engine().createParticipant("sip:visitor@example.org", "Guest", "Visitor", SipPhone);
    const auto when = std::make_shared<Time>(1700000000000);
    const std::string entryId = engine().createEntryForMissedCall(visitor, when, answers.callback());
    const auto entry = tap->waitFor<CreateEntryForMissedCallReq>(entryId);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->getParticipant(), nullptr);
    // No longer temporary: the engine stored the visitor before passing the request on, so the
    // entry refers to a stored user.
    EXPECT_FALSE(entry->getParticipant()->isTemporary());
    EXPECT_EQ(entry->getParticipant()->getType(), SipPhone);
    EXPECT_EQ(entry->getTime(), when);
    // Looked up afresh by SIP id, which shows that the name was stored along with the user.
    const auto stored = engine().getParticipantFromSip("sip:visitor@example.org");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->getLastName(), "Visitor");

    // Null for participant and time doesn't stop the request; it reaches the core thread with a
    // null participant.
    const std::string emptyId = engine().createEntryForMissedCall(nullptr, nullptr, answers.callback());
    const auto empty = tap->waitFor<CreateEntryForMissedCallReq>(emptyId);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getParticipant(), nullptr);
}

TEST_F(EngineParticipants, TheMissedCallCountFollowsItsResets) {
    person("bob");
    person("carol");
    // Milliseconds since the epoch, the unit of endTime. The real clock is used so that s1 to s4
    // have ended before the resets below and s5 ends after them.
    const std::int64_t now =
        static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count());
    missedCall("s1", "bob@example.org", now - 60000);
    missedCall("s2", "bob@example.org", now - 50000);
    missedCall("s3", "carol@example.org", now - 40000);
    missedCall("s4", "carol@example.org", now - 30000, 1); // answered
    // Four streams, but s4 has status 1 and doesn't count: s1, s2 and s3 remain.
    EXPECT_EQ(engine().getMissedCallCount(), 3);

    // A reset for one participant takes out only that person's calls: s1 and s2 go, carol's s3
    // stays.
    engine().resetMissedCallCount(engine().getParticipantFromUserId("bob@example.org"));
    EXPECT_EQ(engine().getMissedCallCount(), 1);

    // Null resets the count for everyone.
    engine().resetMissedCallCount(nullptr);
    EXPECT_EQ(engine().getMissedCallCount(), 0);
    // A call missed after the reset counts again.
    missedCall("s5", "carol@example.org", now + 3600000);
    // s5 ends an hour ahead (3600000 ms), well past the reset even on a slow machine. Only s5
    // counts; s3 stays reset.
    EXPECT_EQ(engine().getMissedCallCount(), 1);
}

TEST_F(EngineParticipants, ConferenceEndpointsAndSipPhonesAreStoredOnceWithTheirType) {
    struct Case {
        std::string sipId;
        ParticipantType type;
        // Wraps the engine method under test, so both kinds of participant go through the same
        // checks.
        std::function<std::shared_ptr<Participant>(MessengerImpl&, const std::string&)> get;
    };
    const std::vector<Case> cases{
        {"sip:board-room@conf.example.org", ConferenceEndpoint,
         [](MessengerImpl& e, const std::string& id) {
             return e.getConferenceEndpointParticipant(id, "Board", "Room");
         }},
        {"sip:lobby-phone@example.org", SipPhone,
         [](MessengerImpl& e, const std::string& id) {
             return e.getSipPhoneParticipant(id, "Lobby", "Phone");
         }},
    };
    for (const Case& c : cases) {
        // Taken anew for each case, because the case before has already added a user.
        const std::int64_t before = userCount();
        const auto first = c.get(engine(), c.sipId);
        ASSERT_NE(first, nullptr) << c.sipId;
        EXPECT_EQ(first->getType(), c.type);
        EXPECT_FALSE(first->isTemporary());
        EXPECT_EQ(userCount(), before + 1);
        // The same SIP id must lead to the user stored a moment ago: same id, and the count stays
        // at before + 1.
        const auto again = c.get(engine(), c.sipId);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->getId(), first->getId());
        EXPECT_EQ(userCount(), before + 1) << "the second look-up finds the stored user";
    }
}

TEST_F(EngineParticipants, ConferenceDomainsAreAnsweredAndTheAudioDeviceModeIsKept) {
    const std::string id = engine().getConferenceDomains(answers.callback());
    // Only the arrival of an answer is checked, not which domains it names.
    EXPECT_NE(answers.waitFor<GetConferenceDomainsResp>(id), nullptr);
    // setAudioDeviceMode and getAudioDevicePolicy work on one value: it reads 2 until the test
    // sets it, then 1.
    EXPECT_EQ(engine().getAudioDevicePolicy(), 2);
    engine().setAudioDeviceMode(1);
    EXPECT_EQ(engine().getAudioDevicePolicy(), 1);
}

} // namespace
} // namespace vantorel::test
