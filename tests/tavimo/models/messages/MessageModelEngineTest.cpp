// Messages of a real engine's room as the message model's rows: one sent and delivered, one
// received, then edited and reacted to by its sender, loaded from the engine as the room
// service loads a page.

#include "ChatRoomEngine.h"
#include "MessagePages.h"
#include "MessageRows.h"
#include "communication-sdk/ChatEvents.h"
#include "support/Await.h"
#include "support/TestRegistry.h"
#include "tavimo/models/messages/MessageList.h"
#include "tavimo/models/messages/MessageNormal.h"
#include "tavimo/models/messages/messageModel.h"
#include "tavimo/models/rooms/Room.h"

#include <QAbstractItemModelTester>
#include <QtTest>
#include <memory>

using messagestest::ChatRoomEngine;
using messagestest::role;
using messagestest::RoomOwner;

namespace {

constexpr int kTimeoutSeconds = 30;

} // namespace

class MessageModelEngineTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        chat = std::make_unique<ChatRoomEngine>();
        QVERIFY(chat->start());
    }
    void cleanup() {
        chat->stop();
        chat.reset();
    }

    void sentReceivedEditedAndReactedMessagesAreRows() {
        const auto room = chat->room();
        QVERIFY(room);
        const auto bob = chat->bob();
        QVERIFY(bob);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();

        // Alice writes first; the SIP stack reports the delivery.
        const auto sent =
            std::make_shared<vantorel::MessageNormal>("hello bob", chat->engine().shared_from_this());
        const std::string sendId = chat->engine().sendMessage(room, sent, chat->answers.callback());
        const auto answer = chat->answers.waitFor<vantorel::RoomSendMessageResp>(sendId);
        QVERIFY(answer && answer->getSuccess());
        const std::string sentId = sent->getMessageId();
        QVERIFY(chat->report([&](vantorel::ChatCallbackHandler& handler) {
            handler.onMessageDelivered(sentId, "r1", now, "g-alice-1");
        }));

        // Bob answers, then edits his answer and reacts to it.
        QVERIFY(chat->report([&](vantorel::ChatCallbackHandler& handler) {
            handler.onMessageReceived("r1", "bob@example.org", "hi alice", now + 1000, {}, nullptr, "g-bob-1",
                                      "", true, 1);
        }));
        QVERIFY(chat->report([&](vantorel::ChatCallbackHandler& handler) {
            handler.onMessageEditReceived("g-bob-2", "g-bob-1", "hi alice, edited", "r1", bob, true);
        }));
        QVERIFY(chat->report([&](vantorel::ChatCallbackHandler& handler) {
            handler.onReactionReceived("g-bob-3", "👍", "g-bob-1", "r1", bob, true, true);
        }));

        // A page of the room, handed to the GUI thread as the room service takes it; the rows
        // are children of the open room's view.
        RoomOwner owner(room, chat->engine().shared_from_this());
        Room* view = &owner.room;
        MessageList list(true, &owner);
        messageModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setList(&list);
        QObject context;
        messagestest::loadPage(room, list, view, context);
        TAVIMO_AWAIT(list.messageCount() == 2, kTimeoutSeconds, "the message list holding both messages");

        // The oldest row is the divider of the day of Alice's message.
        QCOMPARE(role(model, model.rowCount() - 1, "messageType").toInt(), int(MessageTypes::DATE_DIVIDER));
        QCOMPARE(role(model, model.rowCount() - 1, "date").toDate(), list.at(list.size() - 2)->getDate());

        // Newest first: Bob's edited answer, then Alice's delivered message.
        QCOMPARE(role(model, 0, "text").toString(), QStringLiteral("hi alice, edited"));
        QCOMPARE(role(model, 0, "senderName").toString(), QStringLiteral("Bob Tester"));
        QCOMPARE(role(model, 0, "initials").toString(), QStringLiteral("BT"));
        QCOMPARE(role(model, 0, "isSenderMe").toBool(), false);
        QCOMPARE(role(model, 0, "roomId").toString(), QStringLiteral("r1"));
        auto* answerRow = role(model, 0, "data").value<Message*>();
        QVERIFY(answerRow->isEdited());
        QCOMPARE(answerRow->getReactions().size(), 1);
        QCOMPARE(answerRow->getReactions().front()->emoji(), QStringLiteral("👍"));
        QCOMPARE(answerRow->getReactions().front()->authorsText(), QStringLiteral("Bob Tester"));

        // Right after the answer, or after the answer's own divider when midnight lies between.
        const int sentRow = list.size() == 3 ? 1 : 2;
        QCOMPARE(role(model, sentRow, "id").toString(), QString::fromStdString(sentId));
        QCOMPARE(role(model, sentRow, "text").toString(), QStringLiteral("hello bob"));
        QCOMPARE(role(model, sentRow, "isSenderMe").toBool(), true);
        QCOMPARE(role(model, sentRow, "senderName").toString(), QStringLiteral("Alice Tester"));
        auto* sentMessage = role(model, sentRow, "data").value<Message*>();
        QCOMPARE(sentMessage->getStatus(), MessageStates::OK);
        QVERIFY(!sentMessage->isEdited());
        QVERIFY(sentMessage->getReactions().isEmpty());
        QCOMPARE(sentMessage->getReadByText(), QStringLiteral("Unread"));
        // The rows reach the engine's room through their parent, the room view.
        QCOMPARE(qobject_cast<MessageNormal*>(sentMessage)->getRoomPtr(), owner.room.getRoomPtr());
        QCOMPARE(sentMessage->isDeleteable(), owner.room.canDeleteMessages());
    }

private:
    std::unique_ptr<ChatRoomEngine> chat;
};

TAVIMO_TEST_CLASS(MessageModelEngineTest);

#include "MessageModelEngineTest.moc"
