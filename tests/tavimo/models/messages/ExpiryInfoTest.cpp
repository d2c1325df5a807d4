// The texts of a message's visibility window: the long one on a received message and the
// short one for the window of the message being written.

#include "tavimo/models/messages/ExpiryInfo.h"

#include "communication-sdk/Time.h"
#include "support/TestRegistry.h"

#include <QtTest>
#include <memory>

namespace {

// An invalid date stands for a bound that is not set and becomes a null pointer. The epoch is a
// valid date, so it becomes a Time of 0 milliseconds, which is a different input.
std::shared_ptr<vantorel::Time> time(const QDateTime& at) {
    return at.isValid() ? std::make_shared<vantorel::Time>(at.toMSecsSinceEpoch()) : nullptr;
}

// Passed to ExpiryInfo as the current time, so the results don't depend on the clock. The other
// dates are chosen around it: kEarlier lies before it, kLater and kTomorrow after it. All are
// local times, and the expected texts repeat their hours.
const QDateTime kNow(QDate(2024, 7, 1), QTime(9, 0));
const QDateTime kLater(QDate(2024, 7, 1), QTime(10, 15));
const QDateTime kEarlier(QDate(2024, 6, 30), QTime(8, 5));
const QDateTime kTomorrow(QDate(2024, 7, 2), QTime(9, 0));
const QDateTime kEpoch = QDateTime::fromMSecsSinceEpoch(0);

} // namespace

class ExpiryInfoTest : public QObject {
    Q_OBJECT
private slots:
    void durationTextDropsTheSeconds_data() {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("an hour") << 3600 << "1 hour";
        // 7260 seconds are two hours of 3600 and one minute of 60, which also checks the singular
        // "minute" beside the plural "hours".
        QTest::newRow("hours and a minute") << 7260 << "2 hours and 1 minute";
        QTest::newRow("a minute and a half") << 90 << "1 minute";
        // With no full minute left after the seconds are dropped, the text is empty and not "0
        // minutes".
        QTest::newRow("under a minute") << 59 << "";
        // 3599 seconds are 59 minutes and 59 seconds. Rounding instead of cutting would give an
        // hour.
        QTest::newRow("just under an hour") << 3599 << "59 minutes";
    }
    void durationTextDropsTheSeconds() {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(ExpiryInfo(nullptr, nullptr, seconds, nullptr, kNow).getDurationText(), text);
    }

    // Each row gives the two bounds, the duration in seconds and both expected texts. QFETCH finds
    // the columns by name and type, so a column renamed or retyped here must change in the test
    // function as well.
    void textsOfTheWindow_data() {
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        QTest::addColumn<int>("duration");
        QTest::addColumn<QString>("longText");
        QTest::addColumn<QString>("shortText");
        QTest::newRow("nothing") << QDateTime() << QDateTime() << 0 << ""
                                 << "";
        // 5400 seconds are one hour and 1800 seconds, hence 30 minutes. Without bounds both texts
        // consist of the duration alone.
        QTest::newRow("a duration") << QDateTime() << QDateTime() << 5400
                                    << "Visible for 1 hour and 30 minutes"
                                    << "1 h 30 min";
        QTest::newRow("just under an hour") << QDateTime() << QDateTime() << 3599 << "Visible for 59 minutes"
                                            << "59 min";
        QTest::newRow("from a time to come") << kLater << QDateTime() << 0 << "Visible from 1/07 10:15"
                                             << "From 1/07 10:15";
        // Here the two texts differ in content: the long one drops a start that lies before kNow,
        // while the short one still names it.
        QTest::newRow("from a time that has passed") << kEarlier << QDateTime() << 0 << ""
                                                     << "From 30/06 08:05";
        // The parts also change places: the duration closes the long text but opens the short one.
        QTest::newRow("until") << QDateTime() << kTomorrow << 600 << "Visible until 2/07 09:00 for 10 minutes"
                               << "10 min to 2/07 09:00";
        QTest::newRow("all three") << kLater << kTomorrow << 3600
                                   << "Visible from 1/07 10:15 until 2/07 09:00 for 1 hour"
                                   << "1 h from 1/07 10:15 to 2/07 09:00";
        QTest::newRow("times of 1970 are no times") << kEpoch << kEpoch << 0 << ""
                                                    << "";
    }
    void textsOfTheWindow() {
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        QFETCH(int, duration);
        QFETCH(QString, longText);
        QFETCH(QString, shortText);
        const ExpiryInfo info(time(from), time(to), duration, nullptr, kNow);
        QCOMPARE(info.getInfoText(), longText);
        QCOMPARE(info.getInfoShortText(), shortText);
        // A bound that is not set reads as 0, the same value as the epoch, so callers can't tell
        // the two apart by these getters.
        QCOMPARE(info.fromDate(), from.isValid() ? from.toMSecsSinceEpoch() : 0);
        QCOMPARE(info.toDate(), to.isValid() ? to.toMSecsSinceEpoch() : 0);
        QCOMPARE(info.duration(), duration);
    }
};

TAVIMO_TEST_CLASS(ExpiryInfoTest);

#include "ExpiryInfoTest.moc"
