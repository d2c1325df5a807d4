// The message view objects over the SDK's own messages and rooms in a keyed database: the
// status map, updates and what they announce, the edit window by an injected clock, edits
// that leave only white space, reply targets and attention.

#include "QtLogLines.h"
#include "SdkChat.h"
#include "communication-sdk/AttachmentTransferStatus.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/MessageParticipantChange.h"
#include "communication-sdk/MessageSubjectChange.h"
#include "communication-sdk/Participant.h"
#include "support/TestRegistry.h"
#include "tavimo/models/messages/MessageNormal.h"
#include "tavimo/models/messages/MessageParticipantChanged.h"
#include "tavimo/models/messages/MessageSubjectChanged.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

using messagestest::kAnn;
using messagestest::kMe;
using messagestest::RoomView;
using messagestest::SdkChat;
using vantorel::test::kNow;

namespace {

// Times in these tests are milliseconds since the epoch, so seconds are multiplied by this.
constexpr qint64 kSecond = 1000;

// A clock that the test sets.
struct TestClock {
    // The function handed out reads this field at each call through a pointer to the object. A
    // test can thus move the time after setClock, and the TestClock must outlive every view that
    // uses it, which is why the tests declare it before the view.
    qint64 now = kNow;
    MessageNormal::Clock clock() {
        return [this] { return QDateTime::fromMSecsSinceEpoch(now); };
    }
};

} // namespace

// Most tests follow one path: a row is stored, a view is made over the loaded message, the row is
// changed, and a freshly loaded snapshot goes in through updateMessagePtr. Signal spies set up
// before that step count what the view announces. A change in the database alone does not reach
// the view here; the snapshot carries it.
class MessageViewTest : public QObject {
    Q_OBJECT
private slots:
    // QTest calls this before each test function and again for each row of its table, so every run
    // has a new chat and can use the id m1 afresh.
    void init() {
        chat = std::make_unique<SdkChat>();
        room = std::make_unique<RoomView>(chat->room());
    }
    // The room view was built over the chat's room, so it goes first.
    void cleanup() {
        room.reset();
        chat.reset();
    }

    // The statuses are given as numbers, not by enumerator, so the table also pins the values that
    // the mapping relies on.
    void sdkStatusesMapToMessageStates_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("logged");
        QTest::newRow("unknown") << 0 << int(MessageStates::PENDING) << false;
        QTest::newRow("sent") << 1 << int(MessageStates::PENDING) << false;
        QTest::newRow("delivered") << 2 << int(MessageStates::OK) << false;
        QTest::newRow("received") << 3 << int(MessageStates::OK) << false;
        QTest::newRow("pending") << 4 << int(MessageStates::PENDING) << false;
        QTest::newRow("read") << 5 << int(MessageStates::OK) << false;
        QTest::newRow("error sent") << 6 << int(MessageStates::FAILED) << false;
        QTest::newRow("error receive") << 7 << int(MessageStates::FAILED) << false;
        // A draft is not expected in a view. It is shown as failed and logged as unknown, just
        // like the number 42 below, whereas the two error statuses above are failed without a log
        // line.
        QTest::newRow("draft") << 8 << int(MessageStates::FAILED) << true;
        QTest::newRow("deleted") << 9 << int(MessageStates::DELETED) << false;
        QTest::newRow("beyond the table") << 42 << int(MessageStates::FAILED) << true;
    }
    void sdkStatusesMapToMessageStates() {
        QFETCH(int, status);
        QFETCH(int, state);
        QFETCH(bool, logged);
        chat->storeMessage({.id = "m1", .status = status});
        // Listening starts before the view is made, so the line is caught whether the constructor
        // or a later call to getStatus writes it.
        contactstest::QtLogLines log;
        MessageNormal view(chat->load("m1"), room.get());
        QCOMPARE(int(view.getStatus()), state);
        QCOMPARE(view.isDeleted(), status == vantorel::ChatMessageStatusDeleted);
        // Asks whether the line appeared, not how often, as the status may be looked up more than
        // once.
        QCOMPARE(log.count(QStringLiteral("info: Found unknown message status: %1").arg(status)) > 0, logged);
    }

    // A view may exist without an SDK message. Its getters must then answer with a failed state,
    // null pointers and empty values instead of reaching through the null pointer.
    void aMessageWithoutSdkObjectShowsTheDefaults() {
        MessageNormal view(nullptr, room.get());
        QCOMPARE(view.getStatus(), MessageStates::FAILED);
        QCOMPARE(view.getReadBy(), nullptr);
        QCOMPARE(view.getReadByText(), QString());
        QVERIFY(!view.isEditable());
        QCOMPARE(view.getRepliesTo(), nullptr);
        QVERIFY(view.getAttachments().isEmpty());
    }

    void viewShowsItsSdkMessage() {
        const auto sdk = chat->message({.id = "m1", .userId = kAnn, .content = "a<b", .sent = kNow});
        MessageNormal view(sdk, room.get());
        QCOMPARE(view.messageType(), MessageTypes::NORMAL);
        // getText gives the rich form, so the bracket in the content comes back escaped.
        QCOMPARE(view.getText(), QStringLiteral("a&lt;b"));
        QCOMPARE(view.getAuthorName(), QStringLiteral("Ann Lee"));
        QVERIFY(!view.isSenderMe());
        QCOMPARE(view.getId(), QStringLiteral("m1"));
        QCOMPARE(view.getRoomId(), QStringLiteral("r1"));
        QCOMPARE(view.getSendTimestamp(), QDateTime::fromMSecsSinceEpoch(kNow));
        // Without an edit the last timestamp falls back to the time of sending; the edit test
        // below shows it moving.
        QCOMPARE(view.getLastTimestamp(), view.getSendTimestamp());
        QCOMPARE(view.getRoomPtr(), room->getRoomPtr());
        QCOMPARE(view.getMessagePtr(), sdk);
    }

    // Three things must hold together: the message is one's own, the room allows deleting, and the
    // status is neither deleted (9) nor failed (6). Each of the last four rows breaks just one of
    // them.
    void ownMessagesAreDeleteableUnlessDeletedOrFailed_data() {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("roomAllows");
        QTest::addColumn<bool>("deleteable");
        const QString me = QString::fromStdString(kMe);
        QTest::newRow("own delivered") << me << 2 << true << true;
        QTest::newRow("own, room forbids") << me << 2 << false << false;
        QTest::newRow("own deleted") << me << 9 << true << false;
        QTest::newRow("own failed to send") << me << 6 << true << false;
        QTest::newRow("someone else's") << QString::fromStdString(kAnn) << 3 << true << false;
    }
    void ownMessagesAreDeleteableUnlessDeletedOrFailed() {
        QFETCH(QString, sender);
        QFETCH(int, status);
        QFETCH(bool, roomAllows);
        QFETCH(bool, deleteable);
        // The permission is given when the room view is made, so each row needs its own instead of
        // the one from init().
        RoomView view(chat->room(), roomAllows);
        MessageNormal message(chat->message({.id = "m1", .userId = sender.toStdString(), .status = status}),
                              &view);
        QCOMPARE(message.isDeleteable(), deleteable);
    }

    void readStatusUpdateKeepsTheTextAndRefreshesTheReadByList() {
        chat->storeMessage(
            {.id = "m1", .userId = kMe, .status = vantorel::ChatMessageStatusDelivered, .sent = kNow});
        // Read records refer to the message by its global id, so m1 needs one before readBy can
        // name it as g1.
        chat->db->setMessageGlobalId("g1", "m1");
        MessageNormal view(chat->load("m1"), room.get());
        QSignalSpy text(&view, &Message::TextUpdated);
        QSignalSpy readBy(&view, &Message::ReadByUpdated);
        // This read is also a needed step: it makes the view build its list of readers. A list
        // that was never asked for is not refreshed, as the next test shows, and the signal
        // counted below would not come.
        QCOMPARE(view.getReadByText(), QStringLiteral("Unread"));

        chat->readBy("g1", kAnn);
        view.updateMessagePtr(chat->load("m1"));
        // A reader was added but the content is the same, so the text must not be announced again.
        QCOMPARE(text.count(), 0);
        QCOMPARE(readBy.count(), 1);
        QCOMPARE(view.getReadByText(), QStringLiteral("Read by: Ann Lee"));
        QCOMPARE(view.getReadByCount(), 1);
        QVERIFY(view.isReadByAnybody());
    }

    // The counterpart of the test above: nothing reads the list before the update, so the view has
    // nothing to refresh and stays silent.
    void readByListThatWasNeverShownIsNotRefreshed() {
        chat->storeMessage({.id = "m1", .userId = kMe, .status = vantorel::ChatMessageStatusDelivered});
        MessageNormal view(chat->load("m1"), room.get());
        QSignalSpy readBy(&view, &Message::ReadByUpdated);
        view.updateMessagePtr(chat->load("m1"));
        QCOMPARE(readBy.count(), 0);
    }

    void changedTextIsAnnounced() {
        chat->storeMessage({.id = "m1", .content = "before"});
        MessageNormal view(chat->load("m1"), room.get());
        QSignalSpy text(&view, &Message::TextUpdated);
        chat->storeMessage({.id = "m1", .content = "after"});
        view.updateMessagePtr(chat->load("m1"));
        // At least one announcement is asked for; the exact number is left open.
        QVERIFY(text.count() >= 1);
        QCOMPARE(view.getText(), QStringLiteral("after"));
    }

    // The limit of 15 minutes is 900,000 ms: 14 minutes are 840,000 and count as recent, 16 are
    // 960,000 and do not. The first row spells out qint64{0} because a plain 0 is an int, which
    // does not match the column's type.
    void laterEditIsAnnouncedAndRecentWithinFifteenMinutes_data() {
        QTest::addColumn<qint64>("age");
        QTest::addColumn<bool>("recent");
        QTest::newRow("just now") << qint64{0} << true;
        QTest::newRow("14 minutes ago") << 14 * 60 * kSecond << true;
        QTest::newRow("16 minutes ago") << 16 * 60 * kSecond << false;
    }
    void laterEditIsAnnouncedAndRecentWithinFifteenMinutes() {
        QFETCH(qint64, age);
        QFETCH(bool, recent);
        TestClock clock;
        // Sent an hour ago in every row, so a recent edit can only be judged by the time of the
        // edit, not by that of sending.
        chat->storeMessage({.id = "m1", .content = "first", .sent = kNow - 3600 * kSecond});
        MessageNormal view(chat->load("m1"), room.get());
        view.setClock(clock.clock());
        QVERIFY(!view.isEdited());
        QSignalSpy edited(&view, &Message::Edited);
        QSignalSpy recentEdit(&view, &Message::RecentEdit);

        chat->storeMessage({.id = "m1", .content = "second", .sent = kNow - 3600 * kSecond});
        // Storing the message again changes its text only; the time of the edit is written to its
        // column separately, before the snapshot is loaded.
        chat->setColumn("m1", "edited", kNow - age);
        view.updateMessagePtr(chat->load("m1"));
        QCOMPARE(edited.count(), 1);
        // Edited is announced whatever the age, RecentEdit only within the limit.
        QCOMPARE(recentEdit.count(), recent ? 1 : 0);
        QVERIFY(view.isEdited());
        QCOMPARE(view.getLastTimestamp(), QDateTime::fromMSecsSinceEpoch(kNow - age));

        // The same edit again is no news.
        view.updateMessagePtr(chat->load("m1"));
        QCOMPARE(edited.count(), 1);
    }

    void ownMessageIsEditableForThreeHundredSeconds() {
        TestClock clock;
        const qint64 sent = kNow;
        chat->storeMessage(
            {.id = "m1", .userId = kMe, .status = vantorel::ChatMessageStatusDelivered, .sent = sent});
        // One second before the deadline: the window is still open, and the wait for the timer
        // stays short.
        clock.now = sent + 299 * kSecond;
        MessageNormal view(chat->load("m1"), room.get());
        view.setClock(clock.clock());
        QSignalSpy timeout(&view, &Message::EditTimeout);
        QVERIFY(view.isEditable());
        QCOMPARE(timeout.count(), 0);

        // The timer set for the deadline finds the window closed.
        clock.now = sent + 300 * kSecond;
        // The timer runs in real time, but whether the window is closed is read from the test's
        // clock. That is why the clock is moved to the deadline before this wait, which leaves
        // ample time for the remaining second.
        QTRY_COMPARE_WITH_TIMEOUT(timeout.count(), 1, 10000);
        QVERIFY(!view.isEditable());
    }

    void editWindowThatHasClosedIsNotOpened() {
        TestClock clock;
        chat->storeMessage(
            {.id = "m1", .userId = kMe, .status = vantorel::ChatMessageStatusDelivered, .sent = kNow});
        // Exactly 300 seconds is already too late, so the window includes second 299 and excludes
        // its end.
        clock.now = kNow + 300 * kSecond;
        MessageNormal view(chat->load("m1"), room.get());
        view.setClock(clock.clock());
        QVERIFY(!view.isEditable());
    }

    // The columns after the inputs say what should follow: whether the question is put, which
    // edits reach the engine, whether a deletion does, and which line is logged. Text that is not
    // blank goes out as an edit without a question.
    void editThatLeavesOnlyWhiteSpaceAsksToDelete_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("roomAllowsDeleting");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("text is an edit")
            << "new text" << true << true << false << QStringList{"new text"} << false << QString();
        QTest::newRow("blanks, cancelled") << "   " << true << false << true << QStringList() << false
                                           << "debug: Discarding whitespace edit";
        // A line break counts as white space too, so this content is treated like blanks or
        // nothing at all.
        QTest::newRow("blanks, confirmed")
            << " \n " << true << true << true << QStringList() << true << QString();
        QTest::newRow("empty, confirmed") << "" << true << true << true << QStringList() << true << QString();
        // The answer would be yes, but the question is never put: where deleting is not allowed,
        // the blank edit is dropped with a warning, and the message keeps its text.
        QTest::newRow("blanks where nothing may be deleted")
            << "  " << false << true << false << QStringList() << false
            << "warning: Tried to edit message emtpy, but we cannot delete. Msg = \"m1\"";
    }
    void editThatLeavesOnlyWhiteSpaceAsksToDelete() {
        QFETCH(QString, content);
        QFETCH(bool, roomAllowsDeleting);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(QStringList, edits);
        QFETCH(bool, deleted);
        QFETCH(QString, logLine);
        // The mocked engine answers the feature query with the row's value. The room view below is
        // made after this, unlike the one from init().
        ON_CALL(*chat->engine, isFeatureEnabled(vantorel::FeatureAllowDeleteMesssage))
            .WillByDefault(::testing::Return(roomAllowsDeleting));
        chat->storeMessage(
            {.id = "m1", .userId = kMe, .content = "old", .status = vantorel::ChatMessageStatusDelivered});
        RoomView view(chat->room());
        MessageNormal message(chat->load("m1"), &view);
        int questions = 0;
        // Takes the place of the question to the user, so no dialog holds up the test. It counts
        // its calls and gives the row's answer.
        message.setDeleteConfirmation([&] {
            ++questions;
            return answer;
        });
        contactstest::QtLogLines log;
        message.saveEdit(content);

        QCOMPARE(questions, asked ? 1 : 0);
        QStringList editsAsked;
        // The chat records each edit asked of the engine as id and text. All are collected, so a
        // surplus edit fails the comparison as surely as a missing one.
        for (const auto& [id, text] : chat->edits) {
            QCOMPARE(id, std::string("m1"));
            editsAsked.append(QString::fromStdString(text));
        }
        QCOMPARE(editsAsked, edits);
        QCOMPARE(chat->deletes.size(), deleted ? 1U : 0U);
        if (!logLine.isEmpty()) {
            QVERIFY2(log.count(logLine) == 1, qPrintable(log.lines().join(u'\n')));
        }
    }

    void replyTargetThatDisappearsIsAnnounced() {
        chat->storeMessage({.id = "m1", .content = "question", .sent = kNow});
        chat->storeMessage({.id = "m2", .content = "answer", .sent = kNow + kSecond});
        // The reply is tied to its target by id in the database, so the view has to load m1 itself
        // to show the question.
        chat->setColumn("m2", "replyid", std::string("m1"));
        MessageNormal view(chat->load("m2"), room.get());
        Message* target = view.getRepliesTo();
        QVERIFY(target);
        QVERIFY(view.isReply());
        QCOMPARE(target->getId(), QStringLiteral("m1"));
        QCOMPARE(target->getText(), QStringLiteral("question"));
        // Asking again gives the same object, so the target's view is made once and kept.
        QCOMPARE(view.getRepliesTo(), target);

        QSignalSpy reply(&view, &Message::ReplyUpdated);
        // Clearing the id takes the target away. The view must drop the one it kept and say so
        // once, or a bubble would go on quoting the question.
        chat->setColumn("m2", "replyid", std::string());
        view.updateMessagePtr(chat->load("m2"));
        QCOMPARE(reply.count(), 1);
        QCOMPARE(view.getRepliesTo(), nullptr);
    }

    void attachmentViewsAreMadeOnceAndTakeNewerSnapshots() {
        chat->storeMessage({.id = "m1", .userId = kAnn});
        chat->db->insertAttachment("a1", vantorel::AttachmentTransferWaiting, 401, "", "report.pdf", "t1",
                                   "ta1");
        // The attachment and its link to the message are separate records; the message is loaded
        // only after both exist.
        chat->db->linkAttachmentToMessage("m1", "a1");
        MessageNormal view(chat->load("m1"), room.get());
        QVERIFY(view.hasAttachments());
        const QList<Attachment*> attachments = view.getAttachments();
        QCOMPARE(attachments.size(), 1);
        // The view is the QObject parent, so the attachment views are deleted along with it.
        QCOMPARE(attachments.front()->parent(), &view);
        QCOMPARE(attachments.front()->name(), QStringLiteral("report.pdf"));
        QVERIFY(!attachments.front()->isDownloaded());
        QCOMPARE(view.getAttachments(), attachments);

        QSignalSpy updated(attachments.front(), &Attachment::AttachmentUpdated);
        // Changes the stored status behind the view's back; the attachment learns of it from the
        // snapshot passed in next.
        chat->sql("UPDATE attachments SET status = ? WHERE id = 'a1';",
                  {int(vantorel::AttachmentTransferDone)});
        view.updateMessagePtr(chat->load("m1"));
        QCOMPARE(updated.count(), 1);
        QVERIFY(attachments.front()->isDownloaded());
        // Still the same objects: the update changed them in place, so whoever holds a pointer to
        // an attachment sees the new status.
        QCOMPARE(view.getAttachments(), attachments);
    }

    void attentionRepeatsUntilAcknowledged() {
        MessageNormal view(chat->message({.id = "m1"}), room.get());
        QSignalSpy flash(&view, &Message::flashAttention);
        view.requestAttention();
        // One request must flash at least three times, which proves that it repeats by itself.
        QTRY_VERIFY(flash.count() >= 3);
        view.acknowledgeAttention();
        // At most the retry already under way still fires.
        const qsizetype acknowledgedAt = flash.count();
        // Keeps the event loop running, so a timer that was not stopped would fire and push the
        // count past the one flash allowed.
        QTest::qWait(100);
        QVERIFY(flash.count() <= acknowledgedAt + 1);
    }

    // These messages are records of the room, not text. The kind of participant change decides the
    // message type: kRemoved shows as left, kAdded as joined, both with the stored person's name.
    void memberAndSubjectChangesShowTheirRecords() {
        const auto ann = chat->storedPerson(kAnn);
        RoomView view(chat->room());
        MessageParticipantChanged left(std::make_shared<vantorel::MessageParticipantChange>(
                                           ann, vantorel::MessageParticipantChange::kRemoved, chat->engine),
                                       &view);
        MessageParticipantChanged joined(std::make_shared<vantorel::MessageParticipantChange>(
                                             ann, vantorel::MessageParticipantChange::kAdded, chat->engine),
                                         &view);
        MessageSubjectChanged subject(std::make_shared<vantorel::MessageSubjectChange>("Lunch", chat->engine),
                                      &view);
        QCOMPARE(left.messageType(), MessageTypes::PARTICIPANT_LEFT);
        QCOMPARE(joined.messageType(), MessageTypes::PARTICIPANT_JOINED);
        QCOMPARE(left.getParticipantName(), QStringLiteral("Ann Lee"));
        QCOMPARE(joined.getParticipantName(), QStringLiteral("Ann Lee"));
        QCOMPARE(subject.messageType(), MessageTypes::SUBJECT_CHANGE);
        QCOMPARE(subject.getNewSubject(), QStringLiteral("Lunch"));
        // Unlike a view without an SDK message, a subject change does have a list of readers.
        QVERIFY(subject.getReadBy());
    }

private:
    // Held by pointer so that init() can build new ones for each run. The room comes second, so it
    // would also be destroyed first if cleanup() had not already reset it.
    std::unique_ptr<SdkChat> chat;
    std::unique_ptr<RoomView> room;
};

TAVIMO_TEST_CLASS(MessageViewTest);

#include "MessageViewTest.moc"
