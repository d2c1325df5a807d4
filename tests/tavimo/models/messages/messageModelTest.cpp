// The message model over a message list: every role of each kind of row, the list's changes
// as the model's, and role reads that leave nothing behind however often a view repeats them.

#include "tavimo/models/messages/messageModel.h"

#include "MessageRows.h"
#include "communication-sdk/MessageParticipantChange.h"
#include "support/TestRegistry.h"
#include "tavimo/models/contacts/Contact.h"
#include "tavimo/models/messages/MessageDateDivider.h"
#include "tavimo/models/messages/MessageList.h"
#include "tavimo/models/messages/MessageParticipantChanged.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using messagestest::at;
using messagestest::kAnn;
using messagestest::MessageRows;
using messagestest::RoomOwner;

namespace {

// Looks a role up by name, as QML does, by searching the number-to-name table backwards. An
// unknown name turns into role -1.
QVariant role(const messageModel& model, int row, const QByteArray& name) {
    return model.data(model.index(row), model.roleNames().key(name, -1));
}

} // namespace

// The objects form a chain: the list works for a room owner, the owner uses the chat held by the
// rows helper, and the model shows the list. Tests change the list or the database and read the
// result through the model, with the tester watching its signals.
class messageModelTest : public QObject {
    Q_OBJECT
private slots:
    // Each object needs the one made before it. The tester is attached while the model is still
    // without a list, so it also watches the switch to the first list.
    void init() {
        rows = std::make_unique<MessageRows>();
        owner = std::make_unique<RoomOwner>(rows->chat);
        list = std::make_unique<MessageList>(true, owner.get());
        model = std::make_unique<messageModel>();
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        model->setList(list.get());
    }
    // The reverse of init(): whatever uses an object goes before that object does.
    void cleanup() {
        tester.reset();
        model.reset();
        list.reset();
        owner.reset();
        rows.reset();
    }

    void rolesHaveTheirNamesAndNumbers() {
        const QHash<int, QByteArray> names = model->roleNames();
        // The 22 names checked by the table in the next test, plus "data".
        QCOMPARE(names.size(), 23);
        // Zero is Qt::DisplayRole, so a plain item view shows the message text without knowing the
        // custom roles.
        QCOMPARE(names.value(0), QByteArray("text"));
        QCOMPARE(names.value(256), QByteArray("id"));
        QCOMPARE(names.value(259), QByteArray("selected"));
        QCOMPARE(names.value(267), QByteArray("leavingParticipantName"));
        QCOMPARE(names.value(268), QByteArray("joiningParticipantName"));
        QCOMPARE(names.value(276), QByteArray("initials"));
        QCOMPARE(names.value(277), QByteArray("data"));
    }

    // One table holds what both rows must show, so a role cannot be checked for the message and
    // forgotten for the divider. The expected variants carry their type too: a divider gives empty
    // strings, false or an invalid date-time, not an invalid variant.
    void chatMessageAndItsDividerShowEveryRole_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QVariant>("value");
        const QDateTime sent = QDateTime::fromMSecsSinceEpoch(at(14, 10, 30));
        const QDate day(2023, 11, 14);
        // The year is written with two digits.
        const QString dayText = QStringLiteral("Tuesday, November 14, 23");
        // Row 0: Ann's message with a reading time still to start; row 1: its date divider.
        const struct {
            const char* name;
            QVariant message;
            QVariant divider;
        } table[] = {
            {"text", QStringLiteral("This message is currently locked"), QString()},
            {"id", QStringLiteral("m1"), QString()},
            {"senderId", QString::fromStdString(kAnn), QString()},
            {"isSenderMe", false, false},
            {"selected", true, false},
            {"timestamp", sent, QDateTime()},
            {"senderName", QStringLiteral("Ann Lee"), QString()},
            {"senderLogoUrl", QString(), QString()},
            {"messageType", int(MessageTypes::NORMAL), int(MessageTypes::DATE_DIVIDER)},
            {"newSubject", QString(), QString()},
            {"date", day, day},
            {"dateText", dayText, dayText},
            {"leavingParticipantName", QString(), QString()},
            {"joiningParticipantName", QString(), QString()},
            {"roomId", QStringLiteral("r1"), QString()},
            {"isUnread", true, false},
            {"hasAttachments", false, false},
            {"hasExpiry", true, false},
            {"expiryVisible", false, false},
            {"expiryInfoText", QStringLiteral("Visible for 1 hour and 30 minutes"), QString()},
            {"messageReadyToStartExpiry", true, false},
            {"initials", QStringLiteral("AL"), QString()},
        };
        // The 22 entries become 44 data rows, and each of them runs the test function on fresh
        // objects.
        for (const auto& entry : table) {
            QTest::addRow("message %s", entry.name) << 0 << QByteArray(entry.name) << entry.message;
            QTest::addRow("divider %s", entry.name) << 1 << QByteArray(entry.name) << entry.divider;
        }
    }
    void chatMessageAndItsDividerShowEveryRole() {
        QFETCH(int, row);
        QFETCH(QByteArray, name);
        QFETCH(QVariant, value);
        rows->chat.storeMessage({.id = "m1", .userId = kAnn, .sent = at(14, 10, 30)});
        // 5400 seconds are the "1 hour and 30 minutes" expected above. The column is set before
        // the message is loaded, and as the reading time has not started, the text role shows the
        // locked notice instead of the content.
        rows->chat.setColumn("m1", "visible_duration", 5400);
        list->appendMessage(new MessageNormal(rows->chat.load("m1"), rows->room.get()));
        // The selection is made by time: passing the moment the message was sent is what makes its
        // "selected" role true, while the divider's stays false.
        owner->selection().UpdateSelection(QDateTime::fromMSecsSinceEpoch(at(14, 10, 30)), false, false);
        // One appended message makes two rows, as the list adds the divider for its day after it.
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(role(*model, row, name), value);
    }

    void dataRoleHoldsTheRowAndOtherRolesNothing() {
        list->appendMessage(rows->message("m1", at(14, 10)));
        // The role hands out the list's own object, not a copy, so the pointers must be equal.
        QCOMPARE(role(*model, 0, "data").value<Message*>(), list->at(0));
        // 278 is one past "data", the highest role number checked; row 5 lies beyond the two rows
        // there are.
        QVERIFY(!model->data(model->index(0), 278).isValid());
        QVERIFY(!model->data(model->index(5), 0).isValid());
        QVERIFY(!model->data(QModelIndex(), 0).isValid());
    }

    // The name appears under both roles whichever way the person went, so a view has to look at
    // messageType to tell joining from leaving.
    void bothKindsOfMemberChangeGiveTheNameUnderBothRoles() {
        const auto ann = rows->chat.storedPerson(kAnn);
        for (const int change :
             {vantorel::MessageParticipantChange::kAdded, vantorel::MessageParticipantChange::kRemoved}) {
            auto record =
                std::make_shared<vantorel::MessageParticipantChange>(ann, change, rows->chat.engine);
            // Both records carry the same time and are appended in loop order, so the joining is
            // row 0 and the leaving row 1.
            record->setSent(at(14, 9));
            list->appendMessage(new MessageParticipantChanged(record, rows->room.get()));
        }
        // Two changes make two rows: unlike a chat message, they bring no date divider here.
        QCOMPARE(model->rowCount(), 2);
        for (int row = 0; row < 2; ++row) {
            QCOMPARE(role(*model, row, "leavingParticipantName").toString(), QStringLiteral("Ann Lee"));
            QCOMPARE(role(*model, row, "joiningParticipantName").toString(), QStringLiteral("Ann Lee"));
        }
        QCOMPARE(role(*model, 0, "messageType").toInt(), int(MessageTypes::PARTICIPANT_JOINED));
        QCOMPARE(role(*model, 1, "messageType").toInt(), int(MessageTypes::PARTICIPANT_LEFT));
    }

    // Exercises the list's ways of adding and removing rows and compares the model with the list
    // after them, so the test does not depend on how many dividers the list puts in.
    void listChangesReachTheModel() {
        QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
        list->appendMessage(rows->message("m2", at(14, 12)));
        list->insertSorted(rows->message("m1", at(14, 10)));
        // Another day, so a date divider of its own is due besides the message.
        list->insertSorted(rows->message("m3", at(15, 10)));
        list->insertNewMessagesDivider(1);
        QCOMPARE(model->rowCount(), list->size());
        // The number of signals equals the number of rows only if the rows are announced one by
        // one, none of them twice.
        QCOMPARE(inserted.count(), list->size());
        QVERIFY(list->removeMessage(QStringLiteral("m1")));
        list->removeNewMessagesDivider();
        // One signal for the message and one for the new-messages divider. The date divider of the
        // 14th stays, because m2 is still there from that day.
        QCOMPARE(removed.count(), 2);
        QCOMPARE(model->rowCount(), list->size());
        list->clear();
        QCOMPARE(model->rowCount(), 0);
    }

    void selectionRefreshesOnlyTheSelectedRole() {
        list->appendMessage(rows->message("m2", at(14, 12)));
        list->appendMessage(rows->message("m1", at(14, 10)));
        // Created after the rows are in place, so it counts just what the click causes.
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
        list->onSelectClicked(QStringLiteral("m1"));
        QCOMPARE(changed.count(), 1);
        // Messages are appended newest first, so m1 is row 1 and the divider of the day comes
        // after it. First and last changed row are both 1: the other rows are not repainted.
        QCOMPARE(changed.front().at(0).toModelIndex().row(), 1);
        QCOMPARE(changed.front().at(1).toModelIndex().row(), 1);
        // 259 is the number of "selected"; naming it in the signal lets a view leave the other
        // roles of the row alone.
        QCOMPARE(changed.front().at(2).value<QList<int>>(), QList<int>{259});
        QVERIFY(role(*model, 1, "selected").toBool());
        QVERIFY(!role(*model, 0, "selected").toBool());
    }

    void anotherListResetsTheModel() {
        list->appendMessage(rows->message("m1", at(14, 10)));
        // It has the same owner as the first list, so the two differ in their rows alone.
        MessageList other(true, owner.get());
        QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
        QSignalSpy announced(model.get(), &messageModel::MessageListUpdated);
        model->setList(&other);
        QCOMPARE(reset.count(), 1);
        // Changing the list is told by the reset and not by this signal.
        QCOMPARE(announced.count(), 0);
        QCOMPARE(model->rowCount(), 0);
        // The old list's changes no longer reach the model.
        list->appendMessage(rows->message("m0", at(14, 9)));
        QCOMPARE(model->rowCount(), 0);
        other.appendMessage(rows->message("m2", at(14, 11)));
        // The message and its date divider, so the model now follows the new list.
        QCOMPARE(model->rowCount(), 2);
        // The other list is a local and ends with this function, whereas the model lives until
        // cleanup(); it has to let go of the list first.
        model->setList(nullptr);
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(!model->data(model->index(0), 0).isValid());
    }

    // A view scrolling up and down reads every role of every row again and again: nothing it
    // reads may be made anew for it and left behind (LeakSanitizer checks the end of the run).
    void repeatedRoleReadsMakeNothingNew() {
        auto* ownMessage = rows->message("m2", at(14, 12), messagestest::kMe);
        // The receipt below is stored under the global id, and it makes one of the two read-by
        // rows a reader and leaves the other unread.
        rows->chat.db->setMessageGlobalId("g2", "m2");
        rows->chat.readBy("g2", kAnn);
        list->appendMessage(ownMessage);
        list->appendMessage(rows->message("m1", at(14, 10)));
        rows->chat.setColumn("m1", "visible_duration", 60);
        // Searches children at all depths, so an object parented anywhere below the room during
        // the reads would raise the number. It is taken after both messages are in the list.
        const auto before = rows->room->findChildren<QObject*>().size();
        ReadByModel* readBy = ownMessage->getReadBy();
        QAbstractItemModelTester readByTester(readBy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(readBy->rowCount(), 2);
        // Kept for comparison after the passes: the same row must still hand out the same contact
        // object.
        const QVariant firstContact = readBy->data(readBy->index(0), ReadByModel::ContactRole);
        // A contact made per read would soon add up: 50 passes over two read-by rows would leave
        // at least 100 instead of 2.
        for (int pass = 0; pass < 50; ++pass) {
            for (int row = 0; row < model->rowCount(); ++row) {
                for (const int number : model->roleNames().keys()) {
                    model->data(model->index(row), number);
                }
                // The getters are also called on the message itself, since several of them, such
                // as the replies and reactions, have no role in the model.
                Message* message = role(*model, row, "data").value<Message*>();
                message->getReactions();
                message->getAttachments();
                message->getExpiryInfoText();
                message->getRepliesTo();
                message->getReadByText();
            }
            for (int row = 0; row < readBy->rowCount(); ++row) {
                for (const int number : readBy->roleNames().keys()) {
                    readBy->data(readBy->index(row), number);
                }
            }
        }
        QCOMPARE(readBy->data(readBy->index(0), ReadByModel::ContactRole), firstContact);
        // One contact for each of the two rows, however often they were read.
        QCOMPARE(readBy->findChildren<Contact*>().size(), 2);
        QCOMPARE(rows->room->findChildren<QObject*>().size(), before);
    }

private:
    // Declared in the order init() makes them, so destruction in reverse order matches cleanup()
    // as well.
    std::unique_ptr<MessageRows> rows;
    std::unique_ptr<RoomOwner> owner;
    std::unique_ptr<MessageList> list;
    std::unique_ptr<messageModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TAVIMO_TEST_CLASS(messageModelTest);

#include "messageModelTest.moc"
