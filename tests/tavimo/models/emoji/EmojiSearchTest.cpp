// The emoji picker's search: the program's literal filter over the emoji models' search key
// (name, group and subgroup), as the picker sets it up.

#include "support/TestRegistry.h"
#include "tavimo/emoji/EmojiTables.h"
#include "tavimo/models/emoji/EmojiModel.h"
#include "tavimo/models/emoji/FavouriteEmojiModel.h"
#include "tavimo/models/proxies/LiteralSearchProxyModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Reads through the model, so a filtered proxy yields just its visible rows in their order. The
// key holds name, group and subgroup on lines of their own, and the part before the first line
// feed is the name.
QStringList namesOf(const QAbstractItemModel& model) {
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row) {
        names.append(
            model.data(model.index(row, 0), EmojiBaseModel::AllNamesTextRole).toString().section('\n', 0, 0));
    }
    return names;
}

// Counts in the table itself, without model or proxy, so the expected row counts follow the table
// when it changes.
int keysHolding(const QString& text) {
    return static_cast<int>(
        std::count_if(emojiSearchKeys, emojiSearchKeys + emojiCount,
                      [&text](const QString& key) { return key.contains(text, Qt::CaseInsensitive); }));
}

// The search as the picker declares it.
struct EmojiSearch : LiteralSearchProxyModel {
    EmojiSearch() { setRoleName(QStringLiteral("allNamesTextRole")); }
};

} // namespace

class EmojiSearchTest : public QObject {
    Q_OBJECT
private slots:
    // Operators of a pattern are searched for as themselves: "." does not match every key,
    // and an unbalanced "(" is no broken pattern that hides everything.
    void theTypedTextIsSearchedForLiterally_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        // Case is ignored, so the one text finds both "(blood" and "(Burma".
        QTest::newRow("a parenthesis")
            << QStringLiteral("(b")
            << QStringList({"A button (blood type)", "AB button (blood type)", "B button (blood type)",
                            "O button (blood type)", "Flag of Myanmar (Burma)"});
        QTest::newRow("a dot, whatever the case") << QStringLiteral("MRS. C") << QStringList({"Mrs. Claus"});
        QTest::newRow("a star") << QStringLiteral("*") << QStringList();
    }
    void theTypedTextIsSearchedForLiterally() {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        EmojiModel emoji;
        EmojiSearch search;
        // Attached before the source model is set, so the checks also cover the changes that
        // setting the source and the text causes.
        QAbstractItemModelTester tester(&search, QAbstractItemModelTester::FailureReportingMode::QtTest);
        search.setSourceModel(&emoji);
        search.setSearchText(text);
        QCOMPARE(namesOf(search), names);
    }

    void aGroupOrSubgroupWordSelectsItsEmojiAndNoTextSelectsAll() {
        EmojiModel emoji;
        EmojiSearch search;
        search.setSourceModel(&emoji);
        QCOMPARE(search.rowCount(), int(emojiCount));
        QSignalSpy changed(&search, &LiteralSearchProxyModel::searchTextChanged);
        search.setSearchText(QStringLiteral("."));
        QCOMPARE(search.rowCount(), keysHolding(QStringLiteral(".")));
        // A dot taken as a pattern would select every emoji, and zero on both sides of the
        // comparison above would prove nothing.
        QVERIFY(search.rowCount() > 0 && search.rowCount() < 20);
        search.setSearchText(QStringLiteral("hand-fingers-closed"));
        // The line feed ties the expected count to keys where the word begins a line after the
        // name, as a subgroup does.
        QCOMPARE(search.rowCount(), keysHolding(QStringLiteral("\nhand-fingers-closed")));
        search.setSearchText(QStringLiteral("hand-fingers-closed"));
        // Two signals for three calls: setting the same text again sends none.
        QCOMPARE(changed.count(), 2);
        search.setSearchText(QString());
        QCOMPARE(search.rowCount(), int(emojiCount));
        QCOMPARE(search.searchText(), QString());
    }

    void theFavouritesAreSearchedByTheirEmojisKey() {
        FavouriteEmojiModel favourites;
        // The row shows this form as it was used, but is found by the key of its emoji, which
        // holds "thumbs".
        favourites.IncrementUsage(emojiVariations[193][2]);
        // A text that is no emoji has an empty key, so the search must leave its row out: one of
        // two rows remains.
        favourites.IncrementUsage(QStringLiteral("not an emoji"));
        EmojiSearch search;
        search.setSourceModel(&favourites);
        search.setSearchText(QStringLiteral("thumbs"));
        QCOMPARE(search.rowCount(), 1);
        QCOMPARE(search.data(search.index(0, 0), EmojiBaseModel::DisplayRole).toString(),
                 emojiVariations[193][2]);
    }
};

TAVIMO_TEST_CLASS(EmojiSearchTest);

#include "EmojiSearchTest.moc"
