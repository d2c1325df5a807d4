/*
 * Runs the emoji provider over a real messenger and looks at its ten categories, its skin tone and
 * the way it saves the emoji uses. A use goes into the favourites and from there to the
 * messenger's value store, at most once in ten seconds by a clock the tests can move. Opening the
 * database loads tone and history back, so most storing tests enrol the device and open the
 * provider before the first use. Others refuse stores by marking the database closed and check
 * when the refused state is written after all.
 */
#include "tavimo/models/emoji/EmojiProvider.h"

#include "EnrolledDevice.h"
#include "handlers/state/ServiceLocator.h"
#include "handlers/state/SystemStateHandler.h"
#include "support/Await.h"
#include "support/TestRegistry.h"
#include "tavimo/emoji/EmojiTables.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest>
#include <chrono>
#include <memory>
#include <string>

using namespace std::chrono_literals;

namespace {

const QString kGrinningFace = QString::fromUtf8("\xF0\x9F\x98\x80");
const QString kThumbsUpMedium = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
// The row in the whole catalogue; a group's model needs the group's first row subtracted.
constexpr int kThumbsUp = 193;

// The stores' clock: the time stands still until a test moves it.
RateLimiter::Clock::time_point fakeNow;
// A plain function, handed to the provider by address. It reads the global at each call, so moving
// fakeNow takes effect in providers that already exist.
RateLimiter::Clock::time_point readFakeClock() {
    return fakeNow;
}

// Counts the lines that end a store, and passes every line on.
class StoreCounter {
public:
    // Qt's handler is a bare function without an object, so the count and the previous handler are
    // static. Only one counter may therefore be alive at a time.
    StoreCounter() { previous_ = qInstallMessageHandler(&StoreCounter::handle); }
    ~StoreCounter() { qInstallMessageHandler(previous_); }
    StoreCounter(const StoreCounter&) = delete;
    StoreCounter& operator=(const StoreCounter&) = delete;

    // Carries over from one counter to the next; a test sets it to 0 itself.
    static inline int stores = 0;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (message.startsWith(QLatin1String("Finished store of emoji state in "))) {
            ++stores;
        }
        // Passing the line on keeps the test framework's own handling of messages working.
        previous_(type, context, message);
    }
    static inline QtMessageHandler previous_ = nullptr;
};

QString categoryOf(const EmojiProvider& provider, int row) {
    return provider.data(provider.index(row), EmojiProvider::Category).toString();
}

// The cast gives null if row 0 holds another kind of model, which the first test checks.
FavouriteEmojiModel* favouritesOf(const EmojiProvider& provider) {
    return provider.data(provider.index(0), EmojiProvider::CategoryModel).value<FavouriteEmojiModel*>();
}

EmojiModel* modelOf(const EmojiProvider& provider, int row) {
    return provider.data(provider.index(row), EmojiProvider::CategoryModel).value<EmojiModel*>();
}

} // namespace

class EmojiProviderTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and each data row. The clock is global and tests move it, so it is set
    // back here; the new device brings a value store of its own.
    void init() {
        fakeNow = RateLimiter::Clock::time_point(100h);
        device = std::make_unique<vantorel::test::EnrolledDevice>();
    }
    // Runs after the test function has returned, when its local provider, which was given the
    // device's messenger, is already gone.
    void cleanup() { device.reset(); }

    void theFavouritesComeFirstThenTheGroups() {
        EmojiProvider provider(*device->messenger);
        QAbstractItemModelTester tester(&provider, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(provider.rowCount(), 10);
        // As in the emoji model, a valid parent does not change the count.
        QCOMPARE(provider.rowCount(provider.index(4)), 10);
        QCOMPARE(categoryOf(provider, 0), QStringLiteral("Favourites"));
        const FavouriteEmojiModel* favourites = favouritesOf(provider);
        QVERIFY(favourites != nullptr);
        QCOMPARE(favourites->rowCount(), 0);

        const QStringList names{"Smileys & Emotion", "People & Body",   "Animals & Nature",
                                "Food & Drink",      "Travel & Places", "Activities",
                                "Objects",           "Symbols",         "Flags"};
        const QList<int> sizes{166, 345, 152, 133, 218, 85, 261, 223, 269};
        // The first catalogue row of the current group: 0 for the first, 166 for the second, 166 +
        // 345 = 511 for the third, up to 1583 for the flags.
        int first = 0;
        for (int row = 1; row <= 9; ++row) {
            QCOMPARE(categoryOf(provider, row), names[row - 1]);
            const EmojiModel* model = modelOf(provider, row);
            QVERIFY(model != nullptr);
            QCOMPARE(model->rowCount(), sizes[row - 1]);
            // The first row is checked against the catalogue and the last one against the group's
            // name, so a run shifted or cut at either end would be noticed.
            QCOMPARE(model->data(model->index(0), EmojiBaseModel::DisplayRole).toString(),
                     emojiVariations[first].front());
            QCOMPARE(model->data(model->index(sizes[row - 1] - 1), EmojiBaseModel::Group).toString(),
                     names[row - 1]);
            first += sizes[row - 1];
        }
        // Row 10 is one past the last category; the two reads after it ask existing rows for roles
        // the provider does not have.
        QVERIFY(!provider.data(provider.index(10), EmojiProvider::Category).isValid());
        QVERIFY(!provider.data(provider.index(1), 5).isValid());
        QVERIFY(!provider.data(provider.index(0), 258).isValid());
        QCOMPARE(provider.roleNames(), (QHash<int, QByteArray>{{0, "category"}, {257, "categoryModel"}}));
    }

    void theSkinToneReachesEveryGroupButNotTheFavourites() {
        EmojiProvider provider(*device->messenger);
        // Not enrolled: the store is refused.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Storing the emoji state failed"));
        // The use still counts in memory although it could not be stored: the favourites show it
        // below.
        provider.IncrementUsage(kGrinningFace);
        provider.setVariant(3);
        QCOMPARE(provider.variant(), 3);
        const EmojiModel* people = modelOf(provider, 2);
        QCOMPARE(people->variant(), 3);
        // People & Body begins at catalogue row 166, so the thumbs up is its row 193 - 166 = 27.
        QCOMPARE(people->data(people->index(kThumbsUp - 166), EmojiBaseModel::DisplayRole).toString(),
                 emojiVariations[kThumbsUp][3]);
        // The tone reaches this group too, but the grinning face has one form, so it stays as it
        // is.
        const EmojiModel* smileys = modelOf(provider, 1);
        QCOMPARE(smileys->data(smileys->index(0), EmojiBaseModel::DisplayRole).toString(), kGrinningFace);
        QCOMPARE(favouritesOf(provider)
                     ->data(favouritesOf(provider)->index(0), EmojiBaseModel::DisplayRole)
                     .toString(),
                 kGrinningFace);
    }

    void usesAreStoredAtOnceAndThenOnceTenSecondsAfterTheLastStore() {
        QVERIFY(device->startAndEnrol());
        EmojiProvider provider(*device->messenger, &readFakeClock);
        // Comes before the first use, since the first opening replaces whatever was counted
        // earlier with the stored history.
        provider.onDbOpen();
        StoreCounter counter;
        // The count is static, so it starts from 0 here, after the opening.
        StoreCounter::stores = 0;
        const auto start = fakeNow;
        provider.IncrementUsage(kGrinningFace);
        // No waiting here: the first use is stored before IncrementUsage returns.
        QCOMPARE(StoreCounter::stores, 1);
        QCOMPARE(storedHistory(), stateOf({kGrinningFace}));

        // The second use, 2 s later, waits for the end of the interval; so do the eight after it.
        fakeNow = start + 2s;
        // Measures real time. The fake clock tells the limiter how much of the interval is left,
        // but the timer it starts runs in real time.
        QElapsedTimer sinceSecondUse;
        sinceSecondUse.start();
        provider.IncrementUsage(kThumbsUpMedium);
        // Eight uses from 2.999 s to 9.999 s after the first, the last of them 1 ms before the
        // interval ends. None may cause a store of its own.
        for (int second = 3; second <= 10; ++second) {
            fakeNow = start + std::chrono::seconds(second) - 1ms;
            provider.IncrementUsage(kGrinningFace);
        }
        QCOMPARE(StoreCounter::stores, 1);
        // Moved to the end of the interval before waiting, so that the clock and the real timer
        // agree when the timer fires.
        fakeNow = start + 10s;
        TAVIMO_AWAIT_COMPARE(StoreCounter::stores, 2, 60,
                             "the second store of the emoji uses, ten seconds later");
        // The limiter's timer runs 8 s from the second use (a coarse timer may end 5 % early).
        QVERIFY(sinceSecondUse.elapsed() >= 7600);
        // One line for each use: the first, the second and the eight of the loop. The second store
        // holds them all, not just the latest.
        QCOMPARE(favouritesOf(provider)->saveState().count('\n'), 10);
        QCOMPARE(storedHistory(), favouritesOf(provider)->saveState());
    }

    void theStateRoundTripsThroughTheValueStore() {
        QVERIFY(device->startAndEnrol());
        {
            // Lives in a block of its own, so that it is gone before the second provider loads and
            // nothing but the stored values can carry over.
            EmojiProvider provider(*device->messenger, &readFakeClock);
            // A tone set before the opening, to show that loading puts it back to 0 when none is
            // stored.
            provider.setVariant(5);
            QTest::ignoreMessage(QtDebugMsg, "No emoji history was present");
            provider.onDbOpen();
            // Nothing stored: no skin tone.
            QCOMPARE(provider.variant(), 0);
            provider.setVariant(3);
            provider.IncrementUsage(kGrinningFace);
            // More than ten seconds after the last store, so the next use is stored at once
            // without waiting for the timer.
            fakeNow += 11s;
            provider.IncrementUsage(kThumbsUpMedium);
        }
        // The exact bytes of the format: a leading 01, then each use in UTF-8 ended by 0a, the
        // oldest first. The skin tone stays part of the use.
        QCOMPARE(storedHistory(), QByteArray::fromHex("01"
                                                      "f09f9880"
                                                      "0a"
                                                      "f09f918df09f8fbd"
                                                      "0a"));
        // The default of 99 would come back if no tone had been stored, so it cannot be mistaken
        // for the 3.
        QCOMPARE(device->messenger->getValue("desktop/emoji", "emojiVariant", std::uint64_t{99}), 3u);

        EmojiProvider provider(*device->messenger, &readFakeClock);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Successfully loaded emoji in [0-9]+us$"));
        provider.onDbOpen();
        QCOMPARE(provider.variant(), 3);
        // The loaded tone reaches the groups too, checked on the last one.
        QCOMPARE(modelOf(provider, 9)->variant(), 3);
        QCOMPARE(favouritesOf(provider)->saveState(), storedHistory());
        QCOMPARE(favouritesOf(provider)->rowCount(), 2);
    }

    void storedValuesThatMakeNoSense_data() {
        QTest::addColumn<quint64>("variant");
        QTest::addColumn<QByteArray>("history");
        QTest::addColumn<int>("expectedVariant");
        QTest::addColumn<QString>("line");
        // -2 is stored as a huge unsigned number and read back as negative, which gives no skin
        // tone.
        QTest::newRow("a negative skin tone")
            << quint64(std::uint64_t(-2)) << QByteArray("\x01") << 0 << "^Successfully loaded";
        // 0x100000003 is cut to its low 32 bits, which are 3.
        QTest::newRow("only the low 32 bits")
            << quint64(0x1'0000'0003) << QByteArray("\x01") << 3 << "^Successfully loaded";
        // The history does not start with 01 and is refused, yet the tone stored beside it is
        // still taken over.
        QTest::newRow("a history of another form") << quint64(1)
                                                   << QByteArray("\x02"
                                                                 "A\n")
                                                   << 1 << "^Unsuccessfully loaded emoji in [0-9]+us$";
    }
    void storedValuesThatMakeNoSense() {
        QFETCH(quint64, variant);
        QFETCH(QByteArray, history);
        QFETCH(int, expectedVariant);
        QFETCH(QString, line);
        QVERIFY(device->startAndEnrol());
        device->messenger->setValue("desktop/emoji", "emojiVariant", std::uint64_t{variant});
        device->messenger->setValue("desktop/emoji", "emojiHistory", history.toStdString());
        EmojiProvider provider(*device->messenger);
        // Puts a use into memory first. The last check then shows that loading empties the
        // favourites, also when the stored history is refused.
        favouritesOf(provider)->IncrementUsage(kGrinningFace);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(line));
        provider.onDbOpen();
        QCOMPARE(provider.variant(), expectedVariant);
        QCOMPARE(favouritesOf(provider)->saveState(), QByteArray("\x01"));
    }

    void aStoreWhileTheDatabaseIsClosedIsMadeWhenItOpens() {
        QVERIFY(device->startAndEnrol());
        EmojiProvider provider(*device->messenger, &readFakeClock);
        provider.onDbOpen();
        provider.IncrementUsage(kGrinningFace);

        setDatabaseOpen(false);
        // Past the interval, so the next use tries to store at once and meets the closed database
        // instead of waiting.
        fakeNow += 11s;
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Storing the emoji state failed: Calling interface "
                                                "while DB is not open"));
        provider.IncrementUsage(kThumbsUpMedium);
        setDatabaseOpen(true);
        // Setting the mark alone writes nothing; the refused store is still pending.
        QCOMPARE(storedHistory(), stateOf({kGrinningFace}));

        // The opening writes the refused store before it loads.
        provider.onDbOpen();
        QCOMPARE(storedHistory(), stateOf({kGrinningFace, kThumbsUpMedium}));
        // Both uses survive the loading, because the pending state was written first and then read
        // back.
        QCOMPARE(favouritesOf(provider)->rowCount(), 2);
    }

    void aStoreWhileTheDatabaseIsClosedIsMadeByTheNextStore() {
        QVERIFY(device->startAndEnrol());
        EmojiProvider provider(*device->messenger, &readFakeClock);
        provider.onDbOpen();
        setDatabaseOpen(false);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Storing the emoji state failed"));
        // The first use is stored without delay, so it is refused here and left pending.
        provider.IncrementUsage(kGrinningFace);
        setDatabaseOpen(true);
        fakeNow += 11s;
        provider.IncrementUsage(kThumbsUpMedium);
        // A store writes the whole history, so the next successful one makes up for the refused
        // one without another opening.
        QCOMPARE(storedHistory(), stateOf({kGrinningFace, kThumbsUpMedium}));
    }

    // The counterpart of the two tests above. A store refused before the first opening is not
    // written later, because it would replace a history the provider has not yet read.
    void usesBeforeTheFirstOpeningGiveWayToTheStoredHistory() {
        QVERIFY(device->startAndEnrol());
        device->messenger->setValue("desktop/emoji", "emojiHistory",
                                    stateOf({kThumbsUpMedium}).toStdString());
        setDatabaseOpen(false);
        EmojiProvider provider(*device->messenger, &readFakeClock);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Storing the emoji state failed"));
        // Counted in memory only. The opening below drops it in favour of the stored thumbs up.
        provider.IncrementUsage(kGrinningFace);
        setDatabaseOpen(true);
        provider.onDbOpen();
        QCOMPARE(storedHistory(), stateOf({kThumbsUpMedium}));
        QCOMPARE(favouritesOf(provider)->saveState(), stateOf({kThumbsUpMedium}));
    }

private:
    QByteArray storedHistory() const {
        return QByteArray::fromStdString(
            device->messenger->getValue("desktop/emoji", "emojiHistory", std::string()));
    }
    // Builds the expected bytes independently of saveState(), so that a change of the format is
    // noticed. No uses give the single byte 01.
    static QByteArray stateOf(const QStringList& uses) {
        QByteArray state(1, '\x01');
        for (const QString& use : uses) {
            state += use.toUtf8() + '\n';
        }
        return state;
    }
    // The engine's mark that its main database is open, which its value store checks.
    void setDatabaseOpen(bool open) const {
        // Changes the mark and not the database itself, so stored values are kept. Tests set it
        // back to open before they read the store.
        device->messenger->engine().getServiceLocator()->get<vantorel::SystemStateHandler>()->setState(
            vantorel::SystemState::MainDbOpen, open);
    }

    std::unique_ptr<vantorel::test::EnrolledDevice> device;
};

TAVIMO_TEST_CLASS(EmojiProviderTest);

#include "EmojiProviderTest.moc"
