// The rows of message lists: date dividers placed by themselves, the new-messages divider,
// sorted insertion, removal by id and by room, and selection through the owner's active room.

#include "tavimo/models/messages/MessageList.h"

#include "MessageRows.h"
#include "QtLogLines.h"
#include "support/TestRegistry.h"
#include "tavimo/models/messages/MessageDateDivider.h"
#include "tavimo/models/messages/UnreadMessageList.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using messagestest::at;
using messagestest::MessageRows;
using messagestest::RoomOwner;

namespace {

// The rows as "<id>" for a message, "D<day>" for a date divider, "N" for the new-messages
// divider and "S" for a subject change, newest first.
QString layout(const MessageList& list) {
    QStringList rows;
    for (int i = 0; i < list.size(); ++i) {
        // Index 0 is the newest row, so in these tests appending adds on the older side and
        // prepending on the newer one.
        const Message* row = list.at(i);
        switch (row->messageType()) {
        case MessageTypes::DATE_DIVIDER:
            // Only the day of the month is shown, so rows of different months would look alike.
            // The tests keep to nearby days of one month.
            rows.append(QStringLiteral("D%1").arg(row->getDate().day()));
            break;
        case MessageTypes::NEW_MESSAGES_DIVIDER:
            rows.append(QStringLiteral("N"));
            break;
        case MessageTypes::SUBJECT_CHANGE:
            rows.append(QStringLiteral("S"));
            break;
        default:
            rows.append(row->getId());
        }
    }
    return rows.join(u' ');
}

} // namespace

class MessageListTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        rows = std::make_unique<MessageRows>();
        owner = std::make_unique<RoomOwner>(rows->chat);
    }
    // The owner was built from the chat inside rows, so it goes first.
    void cleanup() {
        owner.reset();
        rows.reset();
    }

    // The divider closes its day on the older side. After m3 the list is "m3 D14", and m2 and m1,
    // though appended, land before D14 so that it stays last.
    void oneDayAppendedGetsOneDividerOnItsOlderSide() {
        MessageList list(true, owner.get());
        list.appendMessage(rows->message("m3", at(14, 12)));
        list.appendMessage(rows->message("m2", at(14, 11)));
        list.appendMessage(rows->message("m1", at(14, 10)));
        QCOMPARE(layout(list), QStringLiteral("m3 m2 m1 D14"));

        // A message of a new day gets its own divider directly on its older side.
        list.prependMessage(rows->message("m4", at(15, 9)));
        QCOMPARE(layout(list), QStringLiteral("m4 D15 m3 m2 m1 D14"));
        // messageCount() leaves the dividers out, while size() counts each row: four messages and
        // two dividers make 6.
        QCOMPARE(list.messageCount(), 4);
        QCOMPARE(list.size(), 6);
    }

    void messageJustPastADividerOfItsDayGoesBeforeIt() {
        MessageList list(true, owner.get());
        list.appendMessage(rows->message("m2", at(14, 12)));
        QCOMPARE(layout(list), QStringLiteral("m2 D14"));
        // Index 2 is the end of "m2 D14", behind the divider. As m1 belongs to the same day, it
        // moves up to index 1 and no second D14 appears.
        list.insertMessage(2, rows->message("m1", at(14, 10)));
        QCOMPARE(layout(list), QStringLiteral("m2 m1 D14"));
    }

    void olderRowsOfAnotherDayGetTheirOwnDivider() {
        MessageList list(true, owner.get());
        list.appendMessage(rows->message("m2", at(15, 12)));
        list.appendMessage(rows->message("m1", at(14, 10)));
        QCOMPARE(layout(list), QStringLiteral("m2 D15 m1 D14"));
    }

    // A subject change marks its day by itself: neither it nor m1, placed on its newer side on the
    // 14th, brings a divider. Only m2, from the 15th, needs one, and it separates m2 from m1.
    void subjectChangeOfTheSameDaySparesTheDivider() {
        MessageList list(true, owner.get());
        list.appendMessage(rows->subjectChange("Lunch", at(14, 9)));
        QCOMPARE(layout(list), QStringLiteral("S"));
        list.prependMessage(rows->message("m1", at(14, 10)));
        QCOMPARE(layout(list), QStringLiteral("m1 S"));
        list.prependMessage(rows->message("m2", at(15, 10)));
        QCOMPARE(layout(list), QStringLiteral("m2 D15 m1 S"));
    }

    // Two days, yet no divider: whoever fills this list has to add them, as fill() does.
    void unreadListPutsNoDividers() {
        UnreadMessageList list(owner.get());
        list.appendMessage(rows->message("m2", at(15, 12)));
        list.appendMessage(rows->message("m1", at(14, 10)));
        QCOMPARE(layout(list), QStringLiteral("m2 m1"));
    }

    void newMessagesDividerOnceAndNeverAtEitherEnd() {
        MessageList list(true, owner.get());
        for (const auto& [id, hour] : {std::pair{"m3", 12}, {"m2", 11}, {"m1", 10}}) {
            list.appendMessage(rows->message(id, at(14, hour)));
        }
        // Index 0 and an index past the end are both ignored without changing the rows.
        list.insertNewMessagesDivider(0);
        list.insertNewMessagesDivider(list.size() + 1);
        QCOMPARE(layout(list), QStringLiteral("m3 m2 m1 D14"));

        list.insertNewMessagesDivider(2);
        QCOMPARE(layout(list), QStringLiteral("m3 m2 N m1 D14"));
        // While one such divider is in the list, a second insertion is ignored and does not move
        // the first.
        list.insertNewMessagesDivider(1);
        QCOMPARE(layout(list), QStringLiteral("m3 m2 N m1 D14"));
        QCOMPARE(list.messageCount(), 3);

        // Past the divider, a message of the day still needs no divider of its own.
        list.insertMessage(3, rows->message("m0", at(14, 11, 30)));
        // Index 3 lies directly behind N, so the neighbour on the newer side is a divider without
        // a day to compare. The row still counts as part of the 14th, and D14 remains the only
        // date divider.
        QCOMPARE(layout(list), QStringLiteral("m3 m2 N m0 m1 D14"));

        list.removeNewMessagesDivider();
        QCOMPARE(layout(list), QStringLiteral("m3 m2 m0 m1 D14"));
        // Accepted now, since removing the divider lifts the block on inserting one.
        list.insertNewMessagesDivider(1);
        QCOMPARE(layout(list), QStringLiteral("m3 N m2 m0 m1 D14"));
    }

    void newMessagesDividerMayComeBackAfterClearing() {
        MessageList list(true, owner.get());
        list.appendMessage(rows->message("m2", at(14, 12)));
        list.insertNewMessagesDivider(1);
        QCOMPARE(layout(list), QStringLiteral("m2 N D14"));
        // Clearing must also forget that a new-messages divider was present, or the insertion
        // below would be ignored as a duplicate.
        list.clear();
        list.appendMessage(rows->message("m1", at(14, 12)));
        list.insertNewMessagesDivider(1);
        QCOMPARE(layout(list), QStringLiteral("m1 N D14"));
    }

    // The arrival order 12, 10, 13 o'clock exercises the middle, the older end and the newer end.
    // Date dividers are placed as with the other ways of inserting.
    void sortedInsertionFindsThePlaceBySendTime() {
        MessageList list(true, owner.get());
        list.insertSorted(rows->message("m2", at(14, 12)));
        list.insertSorted(rows->message("m1", at(14, 10)));
        list.insertSorted(rows->message("m3", at(14, 13)));
        QCOMPARE(layout(list), QStringLiteral("m3 m2 m1 D14"));
        // The same send time as a row: after it.
        list.insertSorted(rows->message("m2b", at(14, 12)));
        QCOMPARE(layout(list), QStringLiteral("m3 m2 m2b m1 D14"));
        // The day counts and not just the hour: 8 o'clock on the 15th is newer than 13 o'clock on
        // the 14th, so m4 goes to the front with a divider of its own.
        list.insertSorted(rows->message("m4", at(15, 8)));
        QCOMPARE(layout(list), QStringLiteral("m4 D15 m3 m2 m2b m1 D14"));
    }

    void onlyChatMessagesAreRemovedById() {
        MessageList list(true, owner.get());
        list.appendMessage(rows->message("m1", at(14, 10)));
        list.prependMessage(rows->subjectChange("Lunch", at(14, 11)));
        list.prependMessage(rows->message("m2", at(14, 12)));
        QCOMPARE(layout(list), QStringLiteral("m2 S m1 D14"));
        QVERIFY(!list.removeMessage(QString()));
        // Row 1 is the subject change. Its id is refused just like an empty or unknown one, and
        // the row stays.
        QVERIFY(!list.removeMessage(list.at(1)->getId()));
        QVERIFY(!list.removeMessage(QStringLiteral("unknown")));

        QSignalSpy before(&list, &MessageList::preItemRemoved);
        QSignalSpy after(&list, &MessageList::postItemRemoved);
        QPointer<Message> removed = list.findMessage(QStringLiteral("m1"));
        QVERIFY(list.removeMessage(QStringLiteral("m1")));
        QCOMPARE(before.count(), 1);
        // The signal carries the row's index before removal: m2 is 0, the subject change 1 and m1
        // 2.
        QCOMPARE(before.front().front().toInt(), 2);
        QCOMPARE(after.count(), 1);
        // No event loop runs between the removal and this check, so removeMessage() has to destroy
        // the row before it returns.
        QVERIFY(!removed);
        QCOMPARE(list.findMessage(QStringLiteral("m1")), nullptr);
        // D14 stays after its neighbour has gone, because m2 and the subject change are still rows
        // of that day.
        QCOMPARE(layout(list), QStringLiteral("m2 S D14"));
        QCOMPARE(list.messageCount(), 1);
    }

    void clearingHandsEveryRowOver() {
        MessageList list(true, owner.get());
        list.appendMessage(rows->message("m1", at(14, 12)));
        QPointer<Message> row = list.at(0);
        QSignalSpy before(&list, &MessageList::preItemsCleared);
        QSignalSpy after(&list, &MessageList::postItemsCleared);
        list.clear();
        QCOMPARE(before.count(), 1);
        QCOMPARE(after.count(), 1);
        QCOMPARE(list.size(), 0);
        QCOMPARE(list.messageCount(), 0);
        // Unlike after removeMessage(), the row may outlive the call for a while, so the check
        // retries while events are processed.
        QTRY_VERIFY(!row);
        // Clearing an empty list announces nothing, so the count stays at 1.
        list.clear();
        QCOMPARE(before.count(), 1);
    }

    // Here a divider stands before its messages. Removing a1 empties the 14th and takes D14 along,
    // removing a3 leaves D15 in place for a2, and removing a2 then takes the last divider.
    void unreadMessageLeavesWithItsEmptyDivider() {
        UnreadMessageList list(owner.get());
        fill(list);
        QCOMPARE(layout(list), QStringLiteral("D15 a3 a2 D14 a1"));

        // Must exist before the removals, since the counts below cover what is logged from here
        // on.
        contactstest::QtLogLines log;
        list.removeMessage(QStringLiteral("a1"));
        QCOMPARE(layout(list), QStringLiteral("D15 a3 a2"));
        list.removeMessage(QStringLiteral("a3"));
        QCOMPARE(layout(list), QStringLiteral("D15 a2"));
        QCOMPARE(list.findMessage(QStringLiteral("a3")), nullptr);
        list.removeMessage(QStringLiteral("a2"));
        QCOMPARE(layout(list), QString());

        // This message has no divider before it. It is still removed, but with a warning.
        list.appendMessage(rows->message("a4", at(15, 13)));
        list.removeMessage(QStringLiteral("a4"));
        QCOMPARE(layout(list), QString());
        // A count of exactly 1 also shows that the three earlier removals, which had dividers
        // before them, gave no such warning.
        QCOMPARE(log.count(QStringLiteral("warning: No date divider precedes message")), 1);
        list.removeMessage(QStringLiteral("gone"));
        QCOMPARE(log.count(QStringLiteral("warning: No unread message found matching messsageId: gone")), 1);
    }

    void unreadMessagesOfARoomLeaveTogether() {
        UnreadMessageList list(owner.get());
        fill(list);
        list.removeMessagesForRoom(QStringLiteral("other"));
        QCOMPARE(layout(list), QStringLiteral("D15 a3 a2 D14 a1"));
        // Every message from fill() belongs to r1, so both days end up empty and their dividers
        // leave too. The unknown room before it changed nothing.
        list.removeMessagesForRoom(QStringLiteral("r1"));
        QCOMPARE(layout(list), QString());
        QCOMPARE(list.messageCount(), 0);

        list.appendMessage(rows->message("a3", at(15, 12)));
        // With a single row, -1 and 1 lie just outside the valid range on either side, and both
        // calls are ignored.
        list.removeAt(-1);
        list.removeAt(1);
        QCOMPARE(list.size(), 1);
        list.removeAt(0);
        QCOMPARE(list.size(), 0);
    }

    void selectionFollowsTheActiveRoom() {
        MessageList list(true, owner.get());
        list.appendMessage(rows->message("m3", at(14, 12)));
        list.appendMessage(rows->message("m2", at(14, 11)));
        list.appendMessage(rows->message("m1", at(14, 10)));
        QSignalSpy updated(&list, &MessageList::itemUpdated);
        QSignalSpy any(&list, &MessageList::anyMessageSelectedUpdated);
        QVERIFY(!list.isAnyMessageSelected());

        list.onSelectClicked(QStringLiteral("m2"));
        QCOMPARE(updated.count(), 1);
        // The signal names the first and last row affected. m2 is row 1, so both are 1.
        QCOMPARE(updated.front(), (QVariantList{qsizetype{1}, qsizetype{1}}));
        QCOMPARE(any.count(), 1);
        QVERIFY(list.isSelected(QStringLiteral("m2")));
        QVERIFY(!list.isSelected(QStringLiteral("m3")));
        QVERIFY(list.isAnyMessageSelected());
        // The selection is the open room's: it stays with the room when the list is refilled.
        QVERIFY(owner->selection().contains(QDateTime::fromMSecsSinceEpoch(at(14, 11))));

        list.selectAllMessages();
        // The range covers the whole list, rows 0 to 3, including the date divider at the end.
        QCOMPARE(updated.back(), (QVariantList{qsizetype{0}, qsizetype{3}}));
        QVERIFY(list.isSelected(QStringLiteral("m1")) && list.isSelected(QStringLiteral("m3")));

        // A message inserted inside the selection is announced.
        const int before = static_cast<int>(any.count());
        list.insertSorted(rows->message("m2b", at(14, 11, 30)));
        // The selection consists of spans of send time and not of ids. 11:30 falls between m2 and
        // m3, which are both selected, so m2b is selected on arrival without a click.
        QCOMPARE(any.count(), before + 1);

        // Without an active room there is no selection to ask or change: queries return false and
        // clicks have no effect. The update count therefore stays at 2, one from the click and one
        // from selecting all.
        owner->setActive(false);
        QVERIFY(!list.isSelected(QStringLiteral("m2")));
        QVERIFY(!list.isAnyMessageSelected());
        list.onSelectClicked(QStringLiteral("m2"));
        list.selectAllMessages();
        QCOMPARE(updated.count(), 2);

        // A list without an owner, or whose owner shows no open room, selects nothing.
        MessageList orphan(true, nullptr);
        orphan.appendMessage(rows->message("o1", at(14, 12)));
        orphan.onSelectClicked(QStringLiteral("o1"));
        QVERIFY(!orphan.isSelected(QStringLiteral("o1")));
        // A plain QObject offers no active room, which must be handled like a missing owner.
        QObject plain;
        MessageList unowned(true, &plain);
        unowned.appendMessage(rows->message("p1", at(14, 12)));
        unowned.selectAllMessages();
        QVERIFY(!unowned.isAnyMessageSelected());
    }

    void eachOpenRoomHasItsOwnSelection() {
        MessageList list(true, owner.get());
        list.appendMessage(rows->message("m1", at(14, 10)));
        list.onSelectClicked(QStringLiteral("m1"));
        QVERIFY(list.isSelected(QStringLiteral("m1")));

        // Another room opened: the list asks that room's selection, and the first one keeps its own.
        RoomOwner second(rows->chat);
        // The list finds the room through this property of its owner at the time of each call. It
        // keeps no selection itself, so switching rooms needs no notice to the list.
        owner->setProperty("activeRoom", QVariant::fromValue(&second.room));
        QVERIFY(!list.isSelected(QStringLiteral("m1")));
        list.onSelectClicked(QStringLiteral("m1"));
        // Both selections can hold the same send time, because each belongs to its room.
        QVERIFY(second.selection().contains(QDateTime::fromMSecsSinceEpoch(at(14, 10))));
        owner->setActive(true);
        QVERIFY(list.isSelected(QStringLiteral("m1")));
    }

    // The keys held with the click count, not those held when the list gets to it.
    void clicksSelectByTheirOwnModifiers() {
        MessageList list(true, owner.get());
        for (const auto& [id, minute] : {std::pair{"m4", 13}, {"m3", 12}, {"m2", 11}, {"m1", 10}}) {
            list.appendMessage(rows->message(id, at(16, minute)));
        }
        // Collects the selected ids from oldest to newest, so the result does not depend on the
        // order of the clicks.
        const auto selected = [&list] {
            QStringList ids;
            for (const char* id : {"m1", "m2", "m3", "m4"}) {
                if (list.isSelected(QLatin1String(id))) {
                    ids << QLatin1String(id);
                }
            }
            return ids;
        };
        list.onSelectClicked(QStringLiteral("m1"), Qt::NoModifier);
        // Control adds m3 to the selection without filling the gap: m2 lies between the two and
        // stays out.
        list.onSelectClicked(QStringLiteral("m3"), Qt::ControlModifier);
        QCOMPARE(selected(), (QStringList{"m1", "m3"}));
        // A click without modifiers replaces the whole selection, so m1 and m3 are dropped.
        list.onSelectClicked(QStringLiteral("m4"), Qt::NoModifier);
        QCOMPARE(selected(), QStringList{"m4"});
        // Shift selects the span from the previous click, m4, to this one. It works towards older
        // rows as well and takes in m3 on the way.
        list.onSelectClicked(QStringLiteral("m2"), Qt::ShiftModifier);
        QCOMPARE(selected(), (QStringList{"m2", "m3", "m4"}));
    }

    void clicksOnRowsThatAreNoMessagesChangeNothing() {
        MessageList list(true, owner.get());
        list.appendMessage(rows->message("m1", at(14, 12)));
        QSignalSpy any(&list, &MessageList::anyMessageSelectedUpdated);
        list.onSelectClicked(QString());
        list.onSelectClicked(QStringLiteral("unknown"));
        QCOMPARE(any.count(), 0);
        // Checks the stored spans besides the signal, so a change made silently would show too.
        QVERIFY(owner->selection().intervals().empty());
    }

private:
    // The dashboard's layout: each day's divider above its messages.
    void fill(UnreadMessageList& list) {
        // The dividers are added by hand and before their messages, the reverse of where
        // MessageList puts its own. Their days must match those given to the messages below, 15
        // and 14.
        list.appendMessage(new MessageDateDivider(QDate(2023, 11, 15), MessageTypes::DATE_DIVIDER, nullptr));
        list.appendMessage(rows->message("a3", at(15, 12)));
        list.appendMessage(rows->message("a2", at(15, 11)));
        list.appendMessage(new MessageDateDivider(QDate(2023, 11, 14), MessageTypes::DATE_DIVIDER, nullptr));
        list.appendMessage(rows->message("a1", at(14, 12)));
    }

    // Declared before the owner so that it is destroyed after it, as in cleanup().
    std::unique_ptr<MessageRows> rows;
    std::unique_ptr<RoomOwner> owner;
};

TAVIMO_TEST_CLASS(MessageListTest);

#include "MessageListTest.moc"
