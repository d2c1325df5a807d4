// Clicks on messages as intervals of their send times: plain, Control, Shift and both.

#include "tavimo/models/messages/MessageSelection.h"

#include "support/TestRegistry.h"

#include <QtTest>

#include <vector>

namespace {

// The send time of message n of a page.
QDateTime t(int n) {
    // Messages lie whole seconds apart, t(3) being 12:00:03 UTC, so an interval end moved by one
    // millisecond never reaches a neighbouring message.
    return QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC).addSecs(n);
}

using Intervals = std::vector<TimeInterval>;

// Copied into a vector so that a whole selection can be compared with a literal list, order
// included.
Intervals intervalsOf(const MessageSelection& selection) {
    return {selection.intervals().begin(), selection.intervals().end()};
}

// Clicks: plain, Control, Shift, Control and Shift.
TimeInterval plain(MessageSelection& s, int n) {
    return s.UpdateSelection(t(n), false, false);
}
TimeInterval control(MessageSelection& s, int n) {
    return s.UpdateSelection(t(n), true, false);
}
TimeInterval shift(MessageSelection& s, int n) {
    return s.UpdateSelection(t(n), false, true);
}
TimeInterval both(MessageSelection& s, int n) {
    return s.UpdateSelection(t(n), true, true);
}

} // namespace

// Intervals are written with the later end first and include both ends, and a selection lists them
// from the oldest to the newest. UpdateSelection returns one more interval, which spans the
// messages that the click touched.
class MessageSelectionTest : public QObject {
    Q_OBJECT
private slots:
    void aPlainClickSelectsOnlyTheMessageAndReportsWhatWasSelectedBefore() {
        MessageSelection s;
        QVERIFY(!s.anchor().isValid());
        plain(s, 1);
        shift(s, 3);
        // The selection was 1 to 3 and is now 7 alone. The result reaches from 7 back to 1, so it
        // covers both the rows that lose their mark and the one that gains it.
        QCOMPARE(plain(s, 7), (TimeInterval{t(7), t(1)}));
        QCOMPARE(intervalsOf(s), (Intervals{{t(7), t(7)}}));
        QCOMPARE(s.anchor(), t(7));
        QVERIFY(!s.contains(t(2)));
        // An invalid time belongs to no interval.
        QVERIFY(!s.contains(QDateTime()));
    }

    void aShiftClickSelectsFromTheAnchorWhichStays() {
        MessageSelection s;
        plain(s, 5);
        QCOMPARE(shift(s, 2), (TimeInterval{t(5), t(2)}));
        QCOMPARE(intervalsOf(s), (Intervals{{t(5), t(2)}}));
        QCOMPARE(s.anchor(), t(5));
        // Another range from the same anchor replaces the first.
        QCOMPARE(shift(s, 8), (TimeInterval{t(8), t(2)}));
        // The range is now 5 to 8 and the part from 2 to 5 is gone, yet the result above reaches
        // down to 2, as those messages changed too.
        QCOMPARE(intervalsOf(s), (Intervals{{t(8), t(5)}}));
    }

    void aShiftClickOnNothingSelectedActsAsAPlainClick() {
        MessageSelection s;
        // No click has set an anchor yet, so there is nothing to stretch from; message 4 becomes
        // both the selection and the anchor.
        QCOMPARE(shift(s, 4), (TimeInterval{t(4), t(4)}));
        QCOMPARE(intervalsOf(s), (Intervals{{t(4), t(4)}}));
        QCOMPARE(s.anchor(), t(4));
    }

    void controlClickingInsideARangeSplitsItAroundTheMessage() {
        MessageSelection s;
        plain(s, 1);
        shift(s, 3);
        QCOMPARE(control(s, 2), (TimeInterval{t(2), t(2)}));
        // Since both ends count as selected, cutting out 2 leaves 1 to 1.999 and 2.001 to 3
        // seconds.
        QCOMPARE(intervalsOf(s),
                 (Intervals{{t(2).addMSecs(-1), t(1)}, {t(3), t(2).addMSecs(1)}}));
        QVERIFY(!s.contains(t(2)));
        QVERIFY(s.contains(t(1)));
        QVERIFY(s.contains(t(3)));
        // The anchor moves to the clicked message even though the click deselected it.
        QCOMPARE(s.anchor(), t(2));
    }

    void controlClickingTheOnlySelectedMessageDeselectsIt() {
        MessageSelection s;
        plain(s, 1);
        control(s, 1);
        QCOMPARE(intervalsOf(s), Intervals{});
    }

    void controlAndShiftAddARangeAndMergeWhatItReaches() {
        MessageSelection s;
        control(s, 1);
        control(s, 5);
        QCOMPARE(intervalsOf(s), (Intervals{{t(1), t(1)}, {t(5), t(5)}}));
        // The second Control click left the anchor at 5, so this range is 1 to 5. It takes in both
        // single messages, and one interval remains.
        QCOMPARE(both(s, 1), (TimeInterval{t(5), t(1)}));
        QCOMPARE(intervalsOf(s), (Intervals{{t(5), t(1)}}));
        // A range wholly inside one interval is deselected instead, splitting it.
        plain(s, 3);
        shift(s, 9);
        both(s, 5);
        // The range 3 to 5 lies inside 3 to 9 and starts where that does, so no lower piece is
        // left, only 5.001 to 9.
        QCOMPARE(intervalsOf(s), (Intervals{{t(9), t(5).addMSecs(1)}}));
        QCOMPARE(s.anchor(), t(3));
    }

    void intervalsThatTouchMergeAndOnesAMillisecondApartDoNot() {
        MessageSelection s;
        plain(s, 1);
        shift(s, 2);
        s.UpdateSelection(t(2).addMSecs(1), true, false);
        // The ends are 2.000 and 2.001 seconds. They share no instant, so the two stay separate.
        QCOMPARE(intervalsOf(s), (Intervals{{t(2), t(1)}, {t(2).addMSecs(1), t(2).addMSecs(1)}}));
        // A range from there to the end of the first touches it.
        both(s, 2);
        // The range 2.000 to 2.001 shares its lower end with the first interval and holds the
        // second, so all three become one. It lies wholly inside neither, so it adds instead of
        // deselecting.
        QCOMPARE(intervalsOf(s), (Intervals{{t(2).addMSecs(1), t(1)}}));
    }
};

TAVIMO_TEST_CLASS(MessageSelectionTest);
#include "MessageSelectionTest.moc"
