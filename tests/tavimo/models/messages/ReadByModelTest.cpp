// Who has read a message, from the SDK room's receipts in a keyed database: the rows, the
// read-by texts and the refresh on an update.

#include "tavimo/models/messages/ReadByModel.h"

#include "SdkChat.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/RoomStatus.h"
#include "support/TestRegistry.h"
#include "tavimo/models/messages/MessageNormal.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using messagestest::kAnn;
using messagestest::kBob;
using messagestest::kMe;
using messagestest::RoomView;
using messagestest::SdkChat;

namespace {

const std::string kCarol = "carol@example.org";
const std::string kDan = "dan@example.org";

} // namespace

// Each test fills the database first and builds the RoomView and the MessageNormal afterwards, as
// the message works out its readers from what is stored. The sender kMe is not among the people
// the expectations count: two members besides him give two rows.
class ReadByModelTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and before each data row, so ids such as m1, g1
    // and r2 can be used again without meeting rows left by an earlier test.
    void init() {
        chat = std::make_unique<SdkChat>();
        chat->person("carol", "Carol", "King");
        chat->person("dan", "Dan", "Webb");
        for (const std::string& id : {kCarol, kDan}) {
            chat->device(id, {"MESSAGE"});
        }
    }
    // The room views and messages are locals of the test functions, so they are already gone when
    // the chat they were loaded from is dropped.
    void cleanup() { chat.reset(); }

    void readByTextSaysWhoHasRead_data() {
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<QStringList>("readers");
        QTest::addColumn<int>("roomStatus");
        QTest::addColumn<QString>("text");
        const QString ann = QString::fromStdString(kAnn);
        const QString bob = QString::fromStdString(kBob);
        const QString carol = QString::fromStdString(kCarol);
        const QString dan = QString::fromStdString(kDan);
        const int created = vantorel::RoomStatusCreated;
        // No receipts at all give a text of their own, not an empty list of names.
        QTest::newRow("nobody") << QStringList{ann, bob} << QStringList() << created << "Unread";
        QTest::newRow("everybody") << QStringList{ann, bob} << QStringList{ann, bob} << created
                                   << "Read by all";
        QTest::newRow("some") << QStringList{ann, bob} << QStringList{bob} << created << "Read by: Bob Stone";
        // Dan's missing receipt keeps this from being "Read by all", so the three names are joined
        // with commas.
        QTest::newRow("three of four") << QStringList{ann, bob, carol, dan} << QStringList{ann, bob, carol}
                                       << created << "Read by: Ann Lee, Bob Stone, Carol King";
        // One reader out of one member is also everybody, but a single member is named instead of
        // summed up as "Read by all".
        QTest::newRow("the one member")
            << QStringList{ann} << QStringList{ann} << created << "Read by: Ann Lee";
        // Ann's receipt is stored here too: the empty text comes from the room status, not from a
        // lack of readers.
        QTest::newRow("no longer a member")
            << QStringList{ann, bob} << QStringList{ann} << int(vantorel::RoomStatusNotMember) << "";
    }
    void readByTextSaysWhoHasRead() {
        QFETCH(QStringList, members);
        QFETCH(QStringList, readers);
        QFETCH(int, roomStatus);
        QFETCH(QString, text);
        // A room of its own is stored because the members must be exactly those of the data row;
        // the default room r1 already has Ann and Bob.
        chat->storeRoom({.id = "r2", .subject = "Team", .created = roomStatus});
        for (const QString& member : members) {
            chat->db->addUserToRoom(member.toStdString(), "r2", 0);
        }
        chat->storeMessage(
            {.id = "m1", .roomId = "r2", .userId = kMe, .status = vantorel::ChatMessageStatusDelivered});
        // Receipts are stored under the global id, so m1 must be given g1 for the readBy calls
        // below to concern this message.
        chat->db->setMessageGlobalId("g1", "m1");
        for (const QString& reader : readers) {
            chat->readBy("g1", reader.toStdString());
        }
        // The message keeps to the room view it is given, so the view is declared first and
        // destroyed last.
        RoomView room(chat->room("r2"));
        MessageNormal message(chat->load("m1"), &room);
        QCOMPARE(message.getReadByText(), text);
        // The count follows the receipts whatever the text says: in the row "no longer a member"
        // it is 1 beside an empty text.
        QCOMPARE(message.getReadByCount(), int(readers.size()));
    }

    void rowsListReadersFirst() {
        chat->storeMessage({.id = "m1", .userId = kMe, .status = vantorel::ChatMessageStatusDelivered});
        chat->db->setMessageGlobalId("g1", "m1");
        chat->readBy("g1", kBob);
        RoomView room(chat->room());
        MessageNormal message(chat->load("m1"), &room);
        ReadByModel* model = message.getReadBy();
        // The tester checks the model's consistency now and at its later signals; in this mode a
        // violation fails the running test.
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Bob has read and Ann has not, so 1 + 1 rows.
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->readByCount(), 1);
        QCOMPARE(model->unreadByCount(), 1);
        const auto value = [model](int row, ReadByModel::Role role) {
            return model->data(model->index(row), role);
        };
        QCOMPARE(value(0, ReadByModel::NameRole).toString(), QStringLiteral("Bob Stone"));
        QCOMPARE(value(0, ReadByModel::IdRole).toString(), QString::fromStdString(kBob));
        // The role holds a word and not a boolean, so a view must compare it with "read" or
        // "unread".
        QCOMPARE(value(0, ReadByModel::HasReadRole), QVariant(QStringLiteral("read")));
        QCOMPARE(value(1, ReadByModel::NameRole).toString(), QStringLiteral("Ann Lee"));
        QCOMPARE(value(1, ReadByModel::HasReadRole), QVariant(QStringLiteral("unread")));
        QVERIFY(value(1, ReadByModel::ContactRole).value<QObject*>());
        // A role number without a name gives an invalid variant, even for a row that exists.
        QVERIFY(!model->data(model->index(0), Qt::UserRole + 9).isValid());
        QCOMPARE(model->roleNames().value(Qt::UserRole + 1), QByteArray("hasRead"));
    }

    void refreshFetchesAgainOnlyWhatWasShown() {
        chat->storeMessage({.id = "m1", .userId = kMe, .status = vantorel::ChatMessageStatusDelivered});
        chat->db->setMessageGlobalId("g1", "m1");
        RoomView room(chat->room());
        MessageNormal message(chat->load("m1"), &room);
        ReadByModel* model = message.getReadBy();
        QSignalSpy updated(model, &ReadByModel::ReadByUpdated);
        // Nothing has been asked of the model yet, so there is nothing to fetch again: refresh()
        // returns false and stays silent.
        QVERIFY(!model->refresh());
        QCOMPARE(updated.count(), 0);
        // The tester reads the model as soon as it is built, so it has to come after the refresh
        // that must find nothing shown.
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);

        // This first read fixes the text; the receipts stored next do not show until refresh() is
        // called.
        QCOMPARE(model->getReadByText(), QStringLiteral("Unread"));
        chat->readBy("g1", kAnn);
        chat->readBy("g1", kBob);
        // Kept until the refresh.
        QCOMPARE(model->getReadByText(), QStringLiteral("Unread"));
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        QVERIFY(model->refresh());
        QCOMPARE(updated.count(), 1);
        // Both members turn from unread to read, yet the change is announced in one signal.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model->getReadByText(), QStringLiteral("Read by all"));
        QCOMPARE(model->readByCount(), 2);
    }

    void aMemberWhoJoinsChangesTheRows() {
        chat->storeMessage({.id = "m1", .userId = kMe, .status = vantorel::ChatMessageStatusDelivered});
        chat->db->setMessageGlobalId("g1", "m1");
        RoomView room(chat->room());
        MessageNormal message(chat->load("m1"), &room);
        ReadByModel* model = message.getReadBy();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Besides checking the start, this read makes the rows shown, which refresh() needs in
        // order to fetch them again.
        QCOMPARE(model->rowCount(), 2);
        chat->db->addUserToRoom(kCarol, "r1", 0);
        // The view is handed the room loaded again after Carol was added, and the refresh then
        // takes the rows from 2 to 3.
        room.setRoomPtr(chat->room());
        QVERIFY(model->refresh());
        QCOMPARE(model->rowCount(), 3);
    }

    void withoutRoomNothingIsShown() {
        chat->storeMessage({.id = "m1", .userId = kMe});
        RoomView room(nullptr);
        MessageNormal message(chat->load("m1"), &room);
        // A view without a room still gives a model that can be used, just without rows, and the
        // text is empty instead of "Unread".
        QCOMPARE(message.getReadBy()->rowCount(), 0);
        QCOMPARE(message.getReadByText(), QStringLiteral(""));
    }

private:
    std::unique_ptr<SdkChat> chat;
};

TAVIMO_TEST_CLASS(ReadByModelTest);

#include "ReadByModelTest.moc"
