// The message kinds besides the normal message, made new and from rows of a real keyed main
// database: subject changes, member changes in both stored forms, participant information and
// expiry originals.

#include "ChatEngine.h"
#include "communication-sdk/BaseParticipantType.h"
#include "communication-sdk/MessageParticipantChange.h"
#include "communication-sdk/MessageParticipantInfo.h"
#include "communication-sdk/MessageSubjectChange.h"
#include "communication-sdk/MessageType.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Team.h"
#include "objects/MessageExpiryOriginal.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>

namespace vantorel::test {
namespace {

class MessageKindsTest : public ChatEngine {
protected:
    // Expects the message to be stored already, since at(0) has no row to give otherwise.
    DatabaseResultRow row(const std::string& id) { return db->getMessage(id).at(0); }
    // The version, not the stored type, decides how the content is read, so a test can pair them
    // freely. Each call stores under the same id, c1, and tests that call it repeatedly rely on
    // the row then holding the newest content.
    std::shared_ptr<MessageParticipantChange> change(const std::string& content, int version, int type = 5) {
        storeMessage({.id = "c1", .userId = "ann@example.org", .content = content, .type = type});
        return std::make_shared<MessageParticipantChange>(row("c1"), db, engine, version);
    }
};

TEST_F(MessageKindsTest, SubjectChangeCarriesTheNewSubject) {
    const MessageSubjectChange made("Plans", engine);
    EXPECT_EQ(made.getMessageType(), MessageTypeSubjectChange);
    EXPECT_EQ(made.getSubject(), "Plans");
    // The subject is offered through getSubject only; the message text stays empty although the
    // row keeps the subject in its content column.
    EXPECT_EQ(made.getMessageText(), "");

    storeMessage({.id = "s1", .content = "New plans", .type = 1, .sent = 7000});
    const MessageSubjectChange loaded(row("s1"), engine);
    EXPECT_EQ(loaded.getMessageType(), MessageTypeSubjectChange);
    EXPECT_EQ(loaded.getSubject(), "New plans");
    EXPECT_EQ(loaded.getSent(), 7000);
    EXPECT_EQ(loaded.getRoomId(), "r1");
}

TEST_F(MessageKindsTest, FirstFormNamesTheMemberAndTheKindAsNumber) {
    const auto loaded = change("1", MessageParticipantChange::kFirstForm, 2);
    EXPECT_EQ(loaded->getMessageType(), MessageTypeParticipantChange);
    ASSERT_NE(loaded->getParticipant(), nullptr);
    EXPECT_EQ(loaded->getParticipant()->getId(), "ann@example.org");
    EXPECT_EQ(loaded->getChange(), MessageParticipantChange::kRemoved);
    // The unknown member was stored by the engine on the way.
    EXPECT_FALSE(db->getUser("ann@example.org").empty());
}

TEST_F(MessageKindsTest, FirstFormWithoutNumberThrows) {
    // The failed conversion leaves the constructor as an exception, unlike in the JSON form, where
    // bad content is logged and an object still results. Whoever builds these from stored rows has
    // to keep the content numeric.
    EXPECT_THROW(change("added", MessageParticipantChange::kFirstForm, 2), std::invalid_argument);
}

TEST_F(MessageKindsTest, JsonFormNamesAPersonOrATeam) {
    // Here the member comes from the content and not from the row, whose user is still ann. The
    // numbers are written as strings: type "0" is a person and "1" a team, change "0" is added and
    // "1" removed.
    const auto person = change(R"({"change":"1","id":"u1@example.org","type":"0"})", MessageParticipantChange::kJsonForm);
    EXPECT_EQ(person->getMessageType(), MessageTypeParticipantChange);
    ASSERT_NE(person->getParticipant(), nullptr);
    EXPECT_EQ(person->getParticipant()->getBaseParticipantType(), BaseParticipantTypeParticipant);
    EXPECT_EQ(person->getParticipant()->getId(), "u1@example.org");
    EXPECT_EQ(person->getChange(), MessageParticipantChange::kRemoved);

    // The content carries only the id t7, so the team must be stored for its name to be found.
    storeList("t7", "team", "Seven");
    const auto team = change(R"({"change":"0","id":"t7","type":"1"})", MessageParticipantChange::kJsonForm);
    ASSERT_NE(team->getParticipant(), nullptr);
    EXPECT_EQ(team->getParticipant()->getBaseParticipantType(), BaseParticipantTypeTeam);
    EXPECT_EQ(team->getParticipant()->getName(NameFormat{}), "Seven");
    EXPECT_EQ(team->getChange(), MessageParticipantChange::kAdded);
}

TEST_F(MessageKindsTest, UnreadableJsonFormKeepsWhatWasReadBeforeTheFault) {
    struct Case {
        const char* content;
        bool hasMember;
        int change;
    };
    // The rows show that the member is settled before the change. A numeric type leaves both unset
    // although the change "1" is good, while a numeric or non-numeric change still leaves the
    // member in place. A missing id or type therefore costs the change as well.
    const Case cases[] = {
        {R"({"change":"1","id":"u1@example.org","type":0})", false, MessageParticipantChange::kUnknownChange},
        {R"({"change":1,"id":"u1@example.org","type":"0"})", true, MessageParticipantChange::kUnknownChange},
        {R"({"change":"x","id":"u1@example.org","type":"0"})", true, MessageParticipantChange::kUnknownChange},
        {R"({"change":"1","type":"0"})", false, MessageParticipantChange::kUnknownChange},
        {R"({"change":"1","id":"u1@example.org"})", false, MessageParticipantChange::kUnknownChange},
        {"not json", false, MessageParticipantChange::kUnknownChange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        // Each case must log its own warning, so the lines of the case before are removed.
        log.clear();
        const auto loaded = change(c.content, MessageParticipantChange::kJsonForm);
        EXPECT_EQ(loaded->getMessageType(), MessageTypeParticipantChange);
        EXPECT_EQ(loaded->getParticipant() != nullptr, c.hasMember);
        EXPECT_EQ(loaded->getChange(), c.change);
        EXPECT_TRUE(log.mentions("This is not valid json! "));
    }
}

TEST_F(MessageKindsTest, UnknownVersionIsLoggedAndLeavesTheChangeUnknown) {
    // Version 3 is neither of the two known forms. The constructor does not throw for it, so
    // callers must be ready for a null participant.
    const auto loaded = change("1", 3, 2);
    EXPECT_EQ(loaded->getMessageType(), MessageTypeParticipantChange);
    EXPECT_EQ(loaded->getParticipant(), nullptr);
    EXPECT_EQ(loaded->getChange(), MessageParticipantChange::kUnknownChange);
    EXPECT_TRUE(log.has("Unknown MessageParticipantChange version"));
    // Nothing to write for a change without a member.
    EXPECT_EQ(loaded->getContent(), "");
}

TEST_F(MessageKindsTest, ContentIsCompactJsonWithSortedStringMembers) {
    storeList("t7", "team", "Seven");
    const MessageParticipantChange team(std::make_shared<Team>("t7", db, engine), MessageParticipantChange::kAdded,
                                        engine);
    EXPECT_EQ(team.getMessageType(), MessageTypeParticipantChange);
    // The members are sorted by name and both numbers are quoted. The quotes matter: the reader
    // takes an unquoted number as a fault and would leave the change unknown.
    EXPECT_EQ(team.getContent(), R"({"change":"0","id":"t7","type":"1"})");

    person("jörg");
    const MessageParticipantChange removed(storedPerson("jörg@example.org"), MessageParticipantChange::kRemoved,
                                           engine);
    const std::string content = removed.getContent();
    EXPECT_EQ(content, R"({"change":"1","id":"jörg@example.org","type":"0"})");
    // What is written reads back the same.
    const auto back = change(content, MessageParticipantChange::kJsonForm);
    EXPECT_EQ(back->getParticipant()->getId(), "jörg@example.org");
    EXPECT_EQ(back->getChange(), MessageParticipantChange::kRemoved);
}

TEST_F(MessageKindsTest, ParticipantInfoIsTheBareRow) {
    storeMessage({.id = "p1", .content = "ParticipantInfoHasTeams", .status = ChatMessageStatusPending, .type = 4});
    const MessageParticipantInfo info(row("p1"), engine);
    EXPECT_EQ(info.getMessageType(), 4);
    EXPECT_EQ(info.getStatus(), ChatMessageStatusPending);
    // The row's content is not handed out as text, although the column holds
    // "ParticipantInfoHasTeams".
    EXPECT_EQ(info.getMessageText(), "");
}

TEST_F(MessageKindsTest, ExpiryOriginalReportsTheGlobalIdOfItsVisibleCopy) {
    storeMessage({.id = "copy", .content = "hello"});
    // The global id comes first and the message id second; both are strings, so swapping them
    // would still compile.
    db->setMessageGlobalId("g-copy", "copy");
    // For type 3 the content is not text to show but the id of the message that serves as the
    // visible copy.
    storeMessage({.id = "orig", .content = "copy", .type = 3});
    const auto copy = std::make_shared<MessageNormal>(row("copy"), db, engine);

    const MessageExpiryOriginal withCopy(row("orig"), db, engine, copy);
    EXPECT_EQ(withCopy.getMessageType(), MessageTypeExpiryOriginal);
    // The original has no global id of its own here; the value is the one stored for the copy.
    EXPECT_EQ(withCopy.getGlobalId(), "g-copy");
    EXPECT_EQ(withCopy.getVisibleCopy(), copy);
    EXPECT_EQ(withCopy.getMessageText(), "copy");
    EXPECT_EQ(withCopy.getExpiryState(true), MessageExpiryState::Original);

    // The content still names "copy" and that message is in the database, yet the object does not
    // look it up. Finding the copy is up to the caller, and without one the global id is empty.
    const MessageExpiryOriginal alone(row("orig"), db, engine, nullptr);
    EXPECT_EQ(alone.getGlobalId(), "");
    EXPECT_EQ(alone.getVisibleCopy(), nullptr);
}

} // namespace
} // namespace vantorel::test
