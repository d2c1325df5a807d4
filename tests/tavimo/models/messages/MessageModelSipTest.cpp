// The message model over two real engines: Alice and Bob, each enrolled at a stand-in of their
// own and registered at the local registrar, chat in a group room made by the group-chat focus,
// with keys from the stand-in's key server. Alice writes, Bob receives, Alice edits through her
// message's view, Bob reacts; each side's rows are a page of its engine's room, brought up to
// date with what its engine tells the program.

#include "Await.h"
#include "EngineFixture.h"
#include "EngineRequests.h"
#include "MessagePages.h"
#include "MessageRows.h"
#include "RegisteredSipDevices.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Messenger.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "support/TestRegistry.h"
#include "tavimo/models/messages/EmojiReaction.h"
#include "tavimo/models/messages/MessageList.h"
#include "tavimo/models/messages/MessageNormal.h"
#include "tavimo/models/messages/MessageStates.h"
#include "tavimo/models/messages/messageModel.h"

#include <QAbstractItemModelTester>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace test = vantorel::test;
using messagestest::role;
using messagestest::RoomOwner;

// Where the making of a room stands.
constexpr int kWaiting = 0;
constexpr int kDone = 1;
constexpr int kFailed = 2;
// The first message of a room waits for the focus to make the room, for the members to join
// and for their keys; later ones still cross the registrar and the focus.
constexpr int kOverSipSeconds = 120;
// A page of the engine's own database.
constexpr int kPageSeconds = 30;

const std::vector<sipregistrar::SipUser> kUsers{{"alice", "alice-engine-password"},
                                                {"bob", "bob-engine-password"}};
const std::string kThumbsUp = "\xF0\x9F\x91\x8D";

vantorel::Messenger& app(test::SipDevice& device) {
    return *device.messenger;
}

QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

// One user's program with the room open: the room's view over the device's engine, its message
// list as a model, filled with the room's newest page.
class Side {
public:
    Side(test::SipDevice& device, const std::shared_ptr<vantorel::Room>& room)
        : owner(room, *device.messenger) {
        model.setList(&list);
        messagestest::loadPage(room, list, &owner.room, context);
    }

    // The view of the message with the id as the model hands it out; null while it has none.
    MessageNormal* row(const QString& id) const {
        const int index = messagestest::rowOf(model, id);
        return index < 0 ? nullptr
                         : qobject_cast<MessageNormal*>(role(model, index, "data").value<Message*>());
    }

    RoomOwner owner;
    MessageList list{true, &owner};
    messageModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
    // Receives the page on the GUI thread; gone first, so that no late page reaches the list.
    QObject context;
};

// What a side's row of the message shows.
struct Shown {
    QString text;
    bool edited;
    // The author of the one reaction, or none.
    std::optional<QString> thumbsUpBy;
};

} // namespace

class MessageModelSipTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        const std::string failed = sip_.start(kUsers, {.groupChat = true});
        QVERIFY2(failed.empty(), failed.c_str());
    }

    void cleanupTestCase() {
        const bool left = sip_.leaveOpenRooms();
        sip_.stop();
        QVERIFY2(left, "rooms still open at the end");
    }

    void aMessageSentEditedAndReactedToShowsOnBothSides() {
        test::SipDevice& alice = sip_[0];
        test::SipDevice& bob = sip_[1];
        std::shared_ptr<vantorel::Participant> bobAtAlice;
        TAVIMO_AWAIT((bobAtAlice = app(alice).getParticipantFromUserId(sip_.address("bob"))) != nullptr,
                     kPageSeconds, "Bob in Alice's engine");

        // Alice makes the room and writes in it; Bob is told of the message, Alice of its delivery.
        const auto membership = std::make_shared<std::atomic<int>>(kWaiting);
        const auto made =
            app(alice).getNewGroupChatRoom("Plans", {bobAtAlice}, [membership](vantorel::EventPtr event) {
                const auto answer = std::dynamic_pointer_cast<vantorel::RoomSetParticipantsResp>(event);
                *membership = answer && answer->getSuccess() ? kDone : kFailed;
            });
        QVERIFY(made);
        TAVIMO_AWAIT(*membership != kWaiting, kOverSipSeconds, "Bob's membership of the room");
        QCOMPARE(membership->load(), kDone);
        const auto room = app(alice).getRoomFromRoomId(made->getRoomId());
        QVERIFY(room);
        const auto sent = app(alice).createMessage("hello bob");
        QVERIFY(sent);
        app(alice).sendMessage(room, sent, answers_.callback());
        TAVIMO_AWAIT(!bob.events().of<vantorel::MessageReceived>().empty(), kOverSipSeconds,
                     "Alice's message at Bob");
        TAVIMO_AWAIT(!alice.events().of<vantorel::MessageDelivered>().empty(), kOverSipSeconds,
                     "the delivery of Alice's message");
        const auto received = bob.events().of<vantorel::MessageReceived>().front();
        QVERIFY(received->getMessage() && received->getRoom());

        // Each opens the room.
        const QString sentId = fromStd(sent->getMessageId());
        const QString receivedId = fromStd(received->getMessage()->getMessageId());
        Side aliceSide(alice, room);
        Side bobSide(bob, received->getRoom());
        TAVIMO_AWAIT(aliceSide.row(sentId) != nullptr, kPageSeconds,
                     "Alice's sent message in her message model");
        TAVIMO_AWAIT(bobSide.row(receivedId) != nullptr, kPageSeconds,
                     "Alice's message in Bob's message model");
        const Shown written{QStringLiteral("hello bob"), false, std::nullopt};
        checkBoth(aliceSide, sentId, bobSide, receivedId, written);
        if (QTest::currentTestFailed()) {
            return;
        }

        // Alice edits through her message's view: her engine answers the program, Bob's tells
        // it of the edit.
        aliceSide.row(sentId)->saveEdit(QStringLiteral("hello bob, edited"));
        TAVIMO_AWAIT(!alice.events().of<vantorel::RoomEditMessageResp>().empty(), kOverSipSeconds,
                     "the answer to Alice's edit");
        const auto editAnswer = alice.events().of<vantorel::RoomEditMessageResp>().front();
        QVERIFY(editAnswer->getSuccess() && editAnswer->getMessage());
        aliceSide.row(sentId)->updateMessagePtr(editAnswer->getMessage());
        TAVIMO_AWAIT(!bob.events().of<vantorel::RoomMessageEdited>().empty(), kOverSipSeconds,
                     "Alice's edit at Bob");
        const auto edit = bob.events().of<vantorel::RoomMessageEdited>().front();
        QVERIFY(edit->getMessage());
        QCOMPARE(fromStd(edit->getMessage()->getMessageId()), receivedId);
        bobSide.row(receivedId)->updateMessagePtr(edit->getMessage());
        const Shown edited{QStringLiteral("hello bob, edited"), true, std::nullopt};
        checkBoth(aliceSide, sentId, bobSide, receivedId, edited);
        if (QTest::currentTestFailed()) {
            return;
        }

        // Bob reacts: his engine answers the program, Alice's tells it of the reaction.
        app(bob).toggleEmojiReaction(bobSide.row(receivedId)->getMessagePtr(), kThumbsUp, {});
        TAVIMO_AWAIT(!bob.events().of<vantorel::ToggleEmojiReactionResp>().empty(), kOverSipSeconds,
                     "the answer to Bob's reaction");
        const auto toggled = bob.events().of<vantorel::ToggleEmojiReactionResp>().front();
        QVERIFY(toggled->getMessage());
        bobSide.row(receivedId)->updateMessagePtr(toggled->getMessage());
        TAVIMO_AWAIT(!alice.events().of<vantorel::EmojiReactionReceived>().empty(), kOverSipSeconds,
                     "Bob's reaction at Alice");
        const auto reaction = alice.events().of<vantorel::EmojiReactionReceived>().front();
        QVERIFY(reaction->getMessage());
        QCOMPARE(fromStd(reaction->getMessage()->getMessageId()), sentId);
        aliceSide.row(sentId)->updateMessagePtr(reaction->getMessage());
        const Shown reacted{QStringLiteral("hello bob, edited"), true, QStringLiteral("Bob Tester")};
        checkBoth(aliceSide, sentId, bobSide, receivedId, reacted);
        if (QTest::currentTestFailed()) {
            return;
        }

        // Opened anew, each room shows the same from its engine's database.
        Side aliceAgain(alice, room);
        Side bobAgain(bob, received->getRoom());
        TAVIMO_AWAIT(aliceAgain.row(sentId) != nullptr, kPageSeconds,
                     "Alice's message in her model read afresh");
        TAVIMO_AWAIT(bobAgain.row(receivedId) != nullptr, kPageSeconds,
                     "Alice's message in Bob's model read afresh");
        checkBoth(aliceAgain, sentId, bobAgain, receivedId, reacted);
    }

private:
    // Alice's message on both sides: hers, and Bob's copy of it.
    void checkBoth(const Side& alice, const QString& sentId, const Side& bob, const QString& receivedId,
                   const Shown& shown) const {
        checkRow(alice, sentId, true, shown);
        if (!QTest::currentTestFailed()) {
            checkRow(bob, receivedId, false, shown);
        }
    }

    // Alice's message as the side's model shows it: its texts, author, state, edit and reaction.
    void checkRow(const Side& side, const QString& id, bool own, const Shown& shown) const {
        const int index = messagestest::rowOf(side.model, id);
        QVERIFY(index >= 0);
        QCOMPARE(role(side.model, index, "text").toString(), shown.text);
        QCOMPARE(role(side.model, index, "senderId").toString(), fromStd(sip_.address("alice")));
        QCOMPARE(role(side.model, index, "senderName").toString(), QStringLiteral("Alice Tester"));
        QCOMPARE(role(side.model, index, "initials").toString(), QStringLiteral("AT"));
        QCOMPARE(role(side.model, index, "isSenderMe").toBool(), own);
        QCOMPARE(role(side.model, index, "roomId").toString(),
                 fromStd(side.owner.room.getRoomPtr()->getRoomId()));
        const MessageNormal* message = side.row(id);
        QVERIFY(message);
        QCOMPARE(message->getStatus(), MessageStates::OK);
        QCOMPARE(message->isEdited(), shown.edited);
        const QList<EmojiReaction*> reactions = message->getReactions();
        QCOMPARE(reactions.size(), shown.thumbsUpBy ? 1 : 0);
        if (shown.thumbsUpBy) {
            QCOMPARE(reactions.front()->emoji(), fromStd(kThumbsUp));
            QCOMPARE(reactions.front()->authorsText(), *shown.thumbsUpBy);
        }
    }

    // Outlives the devices: an answer may come after a test function gave up waiting.
    test::AnswerCatcher answers_;
    RegisteredSipDevices sip_;
};

TAVIMO_TEST_CLASS(MessageModelSipTest);

#include "MessageModelSipTest.moc"
