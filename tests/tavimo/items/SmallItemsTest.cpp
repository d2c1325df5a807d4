/*
 * Covers four small items, each made directly in C++ without a QML engine: a boolean delay, a drop
 * area, a mouse area that takes no buttons, and an integer validator. The delay tests run the
 * event loop, since its output changes from a timer; the others call the item or send it events
 * and check the result at once. Signal spies and a recorded list of strings show how often and in
 * which order the items report.
 */
#include "support/TestRegistry.h"
#include "tavimo/items/CustomDropArea.h"
#include "tavimo/items/InertMouseArea.h"
#include "tavimo/items/QmlDelay.h"
#include "tavimo/items/TextFieldIntValidator.h"

#include <QElapsedTimer>
#include <QMimeData>
#include <QSignalSpy>
#include <QtTest>

class SmallItemsTest : public QObject {
    Q_OBJECT
private slots:
    // Both input changes are reported, but the pulse ends before the event loop runs, so the raise
    // must be cancelled and not merely postponed.
    void aShortPulseOfTheInputNeverReachesTheOutput() {
        QmlDelay delay;
        delay.setRaiseDelay(250);
        QSignalSpy outputChanged(&delay, &QmlDelay::OutputChanged);
        QSignalSpy inputChanged(&delay, &QmlDelay::InputValueChanged);
        delay.setInput(true);
        delay.setInput(false);
        QCOMPARE(inputChanged.count(), 2);

        // A later timer of our own: once it has fired, a timer still running from the
        // pulse would have fired before it.
        QTimer sentinel;
        // 600 ms leaves room for coarse timers: the sentinel may fire at 570 ms at the earliest, a
        // raise timer of 250 ms at about 263 ms at the latest.
        sentinel.setSingleShot(true);
        QSignalSpy sentinelFired(&sentinel, &QTimer::timeout);
        sentinel.start(600);
        QVERIFY(sentinelFired.wait(10000));
        QCOMPARE(outputChanged.count(), 0);
        QCOMPARE(delay.output(), false);
    }

    void theOutputRisesAfterTheRaiseDelayAndFallsAtTheNextTimerEvent() {
        QmlDelay delay;
        delay.setRaiseDelay(250);
        QSignalSpy outputChanged(&delay, &QmlDelay::OutputChanged);
        QElapsedTimer clock;
        // Started before the input is set, so the measured time cannot come out shorter than the
        // timer's own.
        clock.start();
        delay.setInput(true);
        QVERIFY(outputChanged.wait(10000));
        // Coarse timers may fire up to 5 % early.
        QVERIFY2(clock.elapsed() >= 237, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(delay.output(), true);

        delay.setInput(false);
        // The fall is not immediate: the output stays true until the event loop runs. The wait
        // below depends on this, as it sees just those signals that are emitted after it has
        // begun.
        QCOMPARE(delay.output(), true);
        QVERIFY(outputChanged.wait(10000));
        QCOMPARE(delay.output(), false);
        QCOMPARE(outputChanged.count(), 2);
    }

    // A new delay starts with its input false, so this call changes nothing.
    void settingTheInputToItsValueDoesNothing() {
        QmlDelay delay;
        QSignalSpy inputChanged(&delay, &QmlDelay::InputValueChanged);
        delay.setInput(false);
        QCOMPARE(inputChanged.count(), 0);
    }

    void theDropAreaReportsTheDragBeforeTheDrop() {
        CustomDropArea area;
        QVERIFY(area.flags() & QQuickItem::ItemAcceptsDrops);
        QStringList order;
        // The state is read while the signal is being emitted, so it must be updated before the
        // signal goes out. A bool fills the placeholder as 1 or 0.
        connect(&area, &CustomDropArea::containsDragChanged, this,
                [&] { order << QStringLiteral("containsDrag=%1").arg(area.containsDrag()); });
        connect(&area, &CustomDropArea::dropped, this, [&](QDropEvent* event) {
            order << QStringLiteral("dropped %1").arg(event->mimeData()->text());
        });
        // The events merely point to the data, which must outlive both.
        QMimeData data;
        data.setText(QStringLiteral("hello"));
        QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&area, &enter);
        QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&area, &drop);
        QVERIFY(drop.isAccepted());
        // The drag has to be over before the drop is told: a handler of dropped then already sees
        // containsDrag as false.
        QCOMPARE(order, QStringList({"containsDrag=1", "containsDrag=0", "dropped hello"}));
    }

    void theInertAreaTakesNoButtonsAndTellsEachCursorChange() {
        InertMouseArea area;
        QCOMPARE(area.acceptedMouseButtons(), Qt::NoButton);
        QVERIFY(area.acceptHoverEvents());
        QCOMPARE(area.cursorShape(), Qt::ArrowCursor);
        QSignalSpy cursorChanged(&area, &InertMouseArea::cursorShapeChanged);
        area.setCursorShape(Qt::PointingHandCursor);
        // Setting the same shape again is deliberate: the signal is expected for each call, unlike
        // the delay's input, which stays silent when unchanged.
        area.setCursorShape(Qt::PointingHandCursor);
        QCOMPARE(cursorChanged.count(), 2);
        QCOMPARE(area.cursorShape(), Qt::PointingHandCursor);
    }

    void theValidatorAcceptsOnlyCompleteNumbersInItsRange_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QValidator::State>("state");
        // Intermediate lets the user clear the field before typing a new number. Values outside
        // the range are Invalid at once; with 1 to 30 this does not hinder typing, as each
        // beginning of a number without leading zeros, such as the 1 of 15, is itself in range.
        QTest::newRow("empty") << "" << QValidator::Intermediate;
        QTest::newRow("below") << "0" << QValidator::Invalid;
        QTest::newRow("above") << "31" << QValidator::Invalid;
        QTest::newRow("not a number") << "1a" << QValidator::Invalid;
        QTest::newRow("negative") << "-5" << QValidator::Invalid;
        QTest::newRow("a lone sign") << "-" << QValidator::Invalid;
        QTest::newRow("inside") << "15" << QValidator::Acceptable;
        QTest::newRow("bottom") << "1" << QValidator::Acceptable;
        QTest::newRow("top") << "30" << QValidator::Acceptable;
    }

    void theValidatorAcceptsOnlyCompleteNumbersInItsRange() {
        QFETCH(QString, text);
        QFETCH(QValidator::State, state);
        TextFieldIntValidator validator;
        validator.setRange(1, 30);
        // validate() takes its text and position by reference and could change them, so it gets a
        // copy, which is compared with the original afterwards.
        QString input = text;
        int position = 0;
        QCOMPARE(validator.validate(input, position), state);
        QCOMPARE(input, text);
    }
};

TAVIMO_TEST_CLASS(SmallItemsTest);

#include "SmallItemsTest.moc"
