/*
 * Checks how a model that counts the uses of texts ranks them in a short list, and how it saves
 * and loads the history behind the counts. Each test drives a fresh model through uses, limits or
 * a loaded state, then compares the visible rows, the stored history and the exact row signals.
 * The signals matter as much as the rows: a use should insert, remove or move single rows, while a
 * load or a smaller memory resets the model once. Tests that set up rows first clear the recorded
 * signals, so that the comparison covers just the step under test.
 */
#include "tavimo/models/emoji/FavouriteEmojiModel.h"

#include "support/TestRegistry.h"

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {

const QString kGrinningFace = QString::fromUtf8("\xF0\x9F\x98\x80");
const QString kThumbsUpMedium = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");

// The model's row changes in the words of the tests: "insert 1-1", "remove 2-2", "move 2 to 1"
// (the destination as Qt counts it, before the move), "reset".
class RowChanges : public QObject {
public:
    // The recorder is the context object of each connection, so the connections end with it and no
    // lambda runs on a destroyed recorder.
    explicit RowChanges(QAbstractItemModel& model) {
        connect(&model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int first, int last) { record("insert", first, last); });
        connect(&model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex&, int first, int last) { record("remove", first, last); });
        // Only the first moved row and the destination are kept. "move 0 to 2" puts row 0 in front
        // of the old row 2, so it ends up as row 1.
        connect(&model, &QAbstractItemModel::rowsMoved, this,
                [this](const QModelIndex&, int first, int, const QModelIndex&, int destination) {
                    seen.append(QStringLiteral("move %1 to %2").arg(first).arg(destination));
                });
        connect(&model, &QAbstractItemModel::modelReset, this,
                [this] { seen.append(QStringLiteral("reset")); });
    }
    QStringList seen;

private:
    void record(const char* what, int first, int last) {
        seen.append(QStringLiteral("%1 %2-%3").arg(QLatin1String(what)).arg(first).arg(last));
    }
};

// A model under Qt's model checks, with its row changes recorded.
struct Checked {
    Checked() : tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest), changes(model) {}

    void use(const QStringList& texts) {
        for (const QString& text : texts) {
            model.IncrementUsage(text);
        }
    }
    void use(const QString& text, int times) {
        for (int i = 0; i < times; ++i) {
            model.IncrementUsage(text);
        }
    }
    QStringList rows() const {
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row) {
            texts.append(model.data(model.index(row), EmojiBaseModel::DisplayRole).toString());
        }
        return texts;
    }
    // The stored history, oldest use first.
    QStringList history() const {
        // The first byte is the version, not part of a use. Each use ends with a line feed, so the
        // split leaves one empty text at the end, which is removed: "A\nB\n" gives "A", "B", ""
        // and then "A", "B". An empty history splits into a single empty text and so becomes an
        // empty list.
        const QByteArray state = model.saveState();
        QStringList uses = QString::fromUtf8(state.mid(1)).split(QLatin1Char('\n'));
        uses.removeLast();
        return uses;
    }
    // The reverse of history(): the version byte, then each use with its line feed. It lets a test
    // load a long history in one step instead of using each text.
    QByteArray stateOf(const QStringList& uses) const {
        QByteArray state(1, '\x01');
        for (const QString& use : uses) {
            state += use.toUtf8() + '\n';
        }
        return state;
    }

    // Declared first because the tester and the recorder are built on it: members are constructed
    // in this order and destroyed in reverse, so the model outlives both.
    FavouriteEmojiModel model;
    QAbstractItemModelTester tester;
    RowChanges changes;
};

QStringList repeated(const QString& text, int times) {
    QStringList texts;
    for (int i = 0; i < times; ++i) {
        texts.append(text);
    }
    return texts;
}

// Uses of the texts "0" to texts - 1 in turn.
QStringList usesInTurn(int uses, int texts) {
    // For example, 5 uses of 3 texts give "0", "1", "2", "0", "1".
    QStringList history;
    for (int i = 0; i < uses; ++i) {
        history.append(QString::number(i % texts));
    }
    return history;
}

} // namespace

class FavouriteEmojiModelTest : public QObject {
    Q_OBJECT
private slots:
    void aNewEmojiGoesAfterEveryRowThatWasUsed() {
        Checked f;
        f.use({"A", "A", "B"});
        QCOMPARE(f.rows(), QStringList({"A", "B"}));
        // Two signals for three uses: the second A only raises the count of a row already on top.
        QCOMPARE(f.changes.seen, QStringList({"insert 0-0", "insert 1-1"}));
    }

    void aFullListTakesOnlyAnEmojiAboveItsLastCount() {
        Checked f;
        f.model.setShown(3);
        f.use({"A", "A", "A", "B", "B", "C", "C"});
        QCOMPARE(f.rows(), QStringList({"A", "B", "C"}));
        f.changes.seen.clear();
        // Two uses only equal the count of C in the last row, and a tie does not displace a listed
        // row.
        f.use("D", 2);
        QCOMPARE(f.changes.seen, QStringList());
        f.use("D", 1);
        QCOMPARE(f.rows(), QStringList({"A", "D", "B"}));
        // The third use beats C, which leaves first so that the list never holds more than three
        // rows. D then goes behind A, which also has three uses, and ahead of B with two.
        QCOMPARE(f.changes.seen, QStringList({"remove 2-2", "insert 1-1"}));
    }

    void aUsedRowRisesOnlyPastLowerCounts() {
        Checked f;
        f.use({"A", "A", "A", "B", "B", "C"});
        f.changes.seen.clear();
        // C now ties with B at two uses and stays below it; the next use takes it past B but not
        // past A.
        f.use("C", 1);
        QCOMPARE(f.rows(), QStringList({"A", "B", "C"}));
        QCOMPARE(f.changes.seen, QStringList());
        f.use("C", 1);
        // The last of the rows with three uses.
        QCOMPARE(f.rows(), QStringList({"A", "C", "B"}));
        QCOMPARE(f.changes.seen, QStringList({"move 2 to 1"}));
    }

    void theUseAfterAFullHistoryDropsTheOldest() {
        Checked f;
        f.use("A", 1);
        // Together with the one A this makes 1000 uses, the number the model remembers when no
        // other memory is set.
        f.use("B", 999);
        f.changes.seen.clear();
        // The dropped use is the text used: nothing else changes.
        f.use("A", 1);
        QCOMPARE(f.changes.seen, QStringList());
        QCOMPARE(f.rows(), QStringList({"B", "A"}));
        QCOMPARE(f.history().size(), 1000);
        QCOMPARE(f.history().front(), QStringLiteral("B"));
        QCOMPARE(f.history().back(), QStringLiteral("A"));
        // Now the oldest B goes; B keeps its row and C takes the next.
        f.use("C", 1);
        QCOMPARE(f.history().size(), 1000);
        QCOMPARE(f.rows(), QStringList({"B", "A", "C"}));
    }

    void aDroppedUseMovesTheRowToTheFirstOfItsNewCount() {
        Checked f;
        f.model.setMemory(8);
        // Eight uses fill the memory, with three A, three B and two C.
        f.use({"A", "A", "A", "B", "B", "B", "C", "C"});
        QCOMPARE(f.rows(), QStringList({"A", "B", "C"}));
        f.changes.seen.clear();
        f.use("D", 1);
        QCOMPARE(f.rows(), QStringList({"B", "A", "C", "D"}));
        // The use of D drops the oldest A. A falls to two uses, level with C, and goes ahead of C
        // but behind B, which still has three. D then enters at the end with its single use.
        QCOMPARE(f.changes.seen, QStringList({"move 0 to 2", "insert 3-3"}));
    }

    void aFavouriteWithoutUsesLeaves_data() {
        QTest::addColumn<QString>("next");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("changes");
        QTest::newRow("a new emoji takes the place")
            << "C" << QStringList({"B", "C"}) << QStringList({"remove 1-1", "insert 1-1"});
        QTest::newRow("a listed one leaves the list short")
            << "B" << QStringList({"B"}) << QStringList({"remove 1-1"});
    }
    void aFavouriteWithoutUsesLeaves() {
        QFETCH(QString, next);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, changes);
        Checked f;
        f.model.setMemory(3);
        f.model.setShown(2);
        // The memory is full and A, the oldest use, is the next to be dropped. Either following
        // use therefore takes the count of A to zero, and its row must go even when no other text
        // is there to fill it.
        f.use({"A", "B", "B"});
        QCOMPARE(f.rows(), QStringList({"B", "A"}));
        f.changes.seen.clear();
        f.use(next, 1);
        QCOMPARE(f.rows(), rows);
        QCOMPARE(f.changes.seen, changes);
    }

    void aRankingOrdersTiesByTheirLastUseOldestFirst() {
        Checked f;
        f.model.setShown(3);
        // A has five uses, the others three each. Of the tied texts B was last used longest ago,
        // then C, so these two take the remaining rows and D stays out.
        QStringList history = repeated("A", 5);
        for (const QString& text : {"B", "C", "D"}) {
            history += repeated(text, 3);
        }
        QVERIFY(f.model.loadState(f.stateOf(history)));
        QCOMPARE(f.rows(), QStringList({"A", "B", "C"}));
        QCOMPARE(f.changes.seen, QStringList({"reset"}));
    }

    void aLoadNeedsTheVersionByte_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QStringList>("history");
        QTest::newRow("the byte alone") << QByteArray("\x01") << true << QStringList();
        QTest::newRow("empty") << QByteArray() << false << QStringList();
        // The literal is split because a hex escape takes every hex digit that follows: "\x02A" in
        // one piece would be a single character.
        QTest::newRow("another byte") << QByteArray("\x02"
                                                    "A\n")
                                      << false << QStringList();
        QTest::newRow("white space before it") << QByteArray(" \t\r\n\v\f\x01"
                                                             "A\n")
                                               << true << QStringList({"A"});
        QTest::newRow("an empty use and a last one without line feed") << QByteArray("\x01"
                                                                                     "A\n\nB")
                                                                       << true << QStringList({"A", "", "B"});
    }
    void aLoadNeedsTheVersionByte() {
        QFETCH(QByteArray, value);
        QFETCH(bool, read);
        QFETCH(QStringList, history);
        Checked f;
        QCOMPARE(f.model.loadState(value), read);
        QCOMPARE(f.history(), history);
        // A refused load also resets the model, once, and leaves it with an empty history.
        QCOMPARE(f.changes.seen, QStringList({"reset"}));
    }

    void theStoredBytesAreTheUsesInUtf8EachEndedByALineFeed() {
        Checked f;
        QCOMPARE(f.model.saveState(), QByteArray("\x01"));
        f.model.IncrementUsage(kGrinningFace);
        f.model.IncrementUsage(kThumbsUpMedium);
        const QByteArray expected = QByteArray::fromHex("01"
                                                        "f09f9880"
                                                        "0a"
                                                        "f09f918df09f8fbd"
                                                        "0a");
        QCOMPARE(f.model.saveState(), expected);

        // A second model reads the bytes, so rows and history can come from nothing but the saved
        // state. Both emoji have one use and keep the order of their uses.
        Checked loaded;
        QVERIFY(loaded.model.loadState(expected));
        QCOMPARE(loaded.rows(), QStringList({kGrinningFace, kThumbsUpMedium}));
        QCOMPARE(loaded.model.saveState(), expected);
    }

    void aLoadKeepsMoreUsesThanTheMemoryUntilTheNextUse() {
        Checked f;
        QStringList history = usesInTurn(1200, 30);
        QVERIFY(f.model.loadState(f.stateOf(history)));
        QCOMPARE(f.history().size(), 1200);
        f.model.IncrementUsage("new");
        // One use drops one old use, even though the history is 200 above the memory of 1000. The
        // length stays 1200 instead of being cut down.
        history.removeFirst();
        history.append("new");
        QCOMPARE(f.history(), history);
    }

    void aSmallerMemoryKeepsTheNewestUsesInOneReset() {
        Checked f;
        const QStringList history = usesInTurn(1000, 40);
        QVERIFY(f.model.loadState(f.stateOf(history)));
        f.changes.seen.clear();
        QSignalSpy memoryChanged(&f.model, &FavouriteEmojiModel::memoryChanged);
        f.model.setMemory(10);
        QCOMPARE(f.changes.seen, QStringList({"reset"}));
        // Uses 990 to 999 remain. With 40 texts in turn they are "30" to "39", each used once.
        QCOMPARE(f.history(), history.mid(990));
        // Ten texts used once each, ranked oldest first.
        QCOMPARE(f.rows(), history.mid(990));
        f.model.setMemory(10);
        // Setting the same memory again still sends the signal but does not rebuild the rows, as
        // the single reset below shows.
        QCOMPARE(memoryChanged.count(), 2);
        QCOMPARE(f.changes.seen, QStringList({"reset"}));
    }

    void fewerShownRowsAndMoreAgain() {
        Checked f;
        QStringList history;
        for (int i = 0; i < 20; ++i) {
            // Text "0" gets 20 uses, "1" gets 19 and so on down to one, so no ties blur the order.
            // The 210 uses stay well within the memory.
            history += repeated(QString::number(i), 20 - i);
        }
        QVERIFY(f.model.loadState(f.stateOf(history)));
        const QStringList all = f.rows();
        // Without a call of setShown() the list holds 18 rows, so the last two texts are left out.
        QCOMPARE(all.size(), 18);
        f.changes.seen.clear();
        QSignalSpy shownChanged(&f.model, &FavouriteEmojiModel::shownChanged);
        f.model.setShown(5);
        QCOMPARE(f.rows(), all.mid(0, 5));
        f.model.setShown(18);
        QCOMPARE(f.rows(), all);
        QCOMPARE(f.changes.seen, QStringList({"remove 5-17", "insert 5-17"}));
        f.model.setShown(18);
        // Unlike the memory, an unchanged number of rows sends no signal: three calls, two
        // signals.
        QCOMPARE(shownChanged.count(), 2);
    }

    void moreShownRowsNeverRepeatAListedEmoji() {
        Checked f;
        f.model.setMemory(2);
        f.model.setShown(1);
        // A leaves with its last use and C takes the free row, though B, used before C,
        // ranks above it.
        f.use({"A", "B", "C"});
        QCOMPARE(f.rows(), QStringList({"C"}));
        f.model.setShown(2);
        // The ranking by counts and last use is B, C. Adding its second entry to the list would
        // show C twice, so the new row must go to the best text that is not listed yet.
        QCOMPARE(f.rows(), QStringList({"C", "B"}));
    }

    void memoryAndShownAreAtLeastOne() {
        Checked f;
        f.model.setMemory(0);
        f.model.setShown(-4);
        QCOMPARE(f.model.memory(), 1);
        QCOMPARE(f.model.shown(), 1);
        f.use({"A", "B", "B", "C"});
        // With a memory of one, each use pushes out the one before it, and only the last text is
        // left.
        QCOMPARE(f.history(), QStringList({"C"}));
        QCOMPARE(f.rows(), QStringList({"C"}));
    }

    void theRowsRoles() {
        Checked f;
        // Both texts have one use, so they stand in the order of use: the emoji in row 0, the
        // other text in row 1.
        f.use({kThumbsUpMedium, "not an emoji"});
        const QModelIndex emoji = f.model.index(0);
        const QModelIndex other = f.model.index(1);
        QCOMPARE(f.model.data(emoji, EmojiBaseModel::VariationsPreview).toString(), kThumbsUpMedium);
        QCOMPARE(f.model.data(emoji, EmojiBaseModel::AllNamesTextRole).toString(),
                 QStringLiteral("thumbs up\nPeople & Body\nhand-fingers-closed"));
        QCOMPARE(f.model.data(other, EmojiBaseModel::AllNamesTextRole).toString(), QString());
        QCOMPARE(f.model.data(emoji, EmojiBaseModel::Group).toString(), QStringLiteral("Favourites"));
        QCOMPARE(f.model.data(emoji, EmojiBaseModel::HasVariations), QVariant(false));
        // The picker asks for forms only where there are some; a question anyway is answered.
        QVERIFY(!f.model.data(emoji, EmojiBaseModel::Variations).isValid());
        // There are just two rows, so this index is invalid and the model must answer with an
        // empty value.
        QVERIFY(!f.model.data(f.model.index(2), EmojiBaseModel::DisplayRole).isValid());
        // The expected warning has to be announced before the call that causes it. The test also
        // fails if the warning does not come.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Unknown role EmojiBaseModel::EmojiRoles\\(300\\)$"));
        QVERIFY(!f.model.data(emoji, 300).isValid());
    }
};

TAVIMO_TEST_CLASS(FavouriteEmojiModelTest);

#include "FavouriteEmojiModelTest.moc"
