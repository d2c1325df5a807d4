/*
 * Checks the tables of emoji names, groups and search keys, which are parallel: one row number
 * addresses the same emoji in each of them. A search key has three lines, the list's name, the
 * group and the subgroup, and keyLine picks one of them by number. Some tests walk all rows and
 * compare runs or totals, others pin single rows by number. The fixed numbers depend on each
 * other, so a row added, moved or folded shifts the group bounds, the quoted rows and the totals
 * together.
 */
#include "EmojiTestSupport.h"

#include <QSet>
#include <QStringList>
#include <QTest>

#include <map>

using namespace emoji_test;

namespace {

// Texts that may occur in no search key. The forms they describe are folded into rows such as
// "person", and the last test looks for them without regard to case.
const QStringList hairWords = {QStringLiteral("red hair"), QStringLiteral("curly hair"), QStringLiteral("white hair"),
    QStringLiteral("blond hair"), QStringLiteral("beard"), QStringLiteral("bald")};

} // namespace

class EmojiNameTablesTest : public QObject {
    Q_OBJECT

private slots:
    void everyTableHasOneTextPerRowOverStaticText()
    {
        QCOMPARE(emojiCatalogue.count, 1852);
        for (qsizetype row = 0; row < emojiCount; ++row) {
            // isStatic is asked about each text on its own, so a single row that does not lie over
            // static text fails, with its number as the message.
            QVERIFY2(isStatic(emojiNames[row]) && isStatic(emojiGroups[row]) && isStatic(emojiSearchKeys[row]),
                qPrintable(QString::number(row)));
            QVERIFY(!emojiNames[row].isEmpty());
        }
        // The last row: 1852 rows are numbered from 0 to 1851.
        QCOMPARE(emojiNames[1851], QStringLiteral("Flag Of Wales"));
    }

    void groupsAreContiguousRunsInOrder_data()
    {
        // Each first row is the previous first row plus its number of rows: 166 + 345 = 511, 511 +
        // 152 = 663, and so on until 1583 + 269 = 1852, the row count. The nine runs therefore
        // cover the table without gap or overlap.
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("rows");
        QTest::newRow("smileys") << "Smileys & Emotion" << 0 << 166;
        QTest::newRow("people") << "People & Body" << 166 << 345;
        QTest::newRow("animals") << "Animals & Nature" << 511 << 152;
        QTest::newRow("food") << "Food & Drink" << 663 << 133;
        QTest::newRow("travel") << "Travel & Places" << 796 << 218;
        QTest::newRow("activities") << "Activities" << 1014 << 85;
        QTest::newRow("objects") << "Objects" << 1099 << 261;
        QTest::newRow("symbols") << "Symbols" << 1360 << 223;
        QTest::newRow("flags") << "Flags" << 1583 << 269;
    }

    void groupsAreContiguousRunsInOrder()
    {
        QFETCH(QString, group);
        QFETCH(int, first);
        QFETCH(int, rows);
        for (int row = first; row < first + rows; ++row)
            QCOMPARE(emojiGroups[row], group);
        // The rows just outside the run must belong to another group, otherwise the run would be
        // longer than stated. The first group has no row before it and the last has none after it,
        // so those reads are skipped to stay inside the table.
        if (first > 0)
            QVERIFY(emojiGroups[first - 1] != group);
        if (first + rows < emojiCount)
            QVERIFY(emojiGroups[first + rows] != group);
    }

    void subgroupsAreContiguousRunsInTheListsOrder()
    {
        // The map sorts its groups by name, so this comparison says nothing about the order of the
        // groups, which groupsAreContiguousRunsInOrder checks. The order inside each list does
        // count.
        const std::map<QString, QStringList> expected = {
            {QStringLiteral("Smileys & Emotion"),
                {"face-smiling", "face-affection", "face-tongue", "face-hand", "face-neutral-skeptical", "face-sleepy",
                    "face-unwell", "face-hat", "face-glasses", "face-concerned", "face-negative", "face-costume",
                    "cat-face", "monkey-face", "heart", "emotion"}},
            {QStringLiteral("People & Body"),
                {"hand-fingers-open", "hand-fingers-partial", "hand-single-finger", "hand-fingers-closed", "hands",
                    "hand-prop", "body-parts", "person", "person-gesture", "person-role", "person-fantasy",
                    "person-activity", "person-sport", "person-resting", "family", "person-symbol"}},
            {QStringLiteral("Animals & Nature"),
                {"animal-mammal", "animal-bird", "animal-amphibian", "animal-reptile", "animal-marine", "animal-bug",
                    "plant-flower", "plant-other"}},
            {QStringLiteral("Food & Drink"),
                {"food-fruit", "food-vegetable", "food-prepared", "food-asian", "food-marine", "food-sweet", "drink",
                    "dishware"}},
            {QStringLiteral("Travel & Places"),
                {"place-map", "place-geographic", "place-building", "place-religious", "place-other",
                    "transport-ground", "transport-water", "transport-air", "hotel", "time", "sky & weather"}},
            {QStringLiteral("Activities"), {"event", "award-medal", "sport", "game", "arts & crafts"}},
            {QStringLiteral("Objects"),
                {"clothing", "sound", "music", "musical-instrument", "phone", "computer", "light & video",
                    "book-paper", "money", "mail", "writing", "office", "lock", "tool", "science", "medical",
                    "household", "other-object"}},
            {QStringLiteral("Symbols"),
                {"transport-sign", "warning", "arrow", "religion", "zodiac", "av-symbol", "gender", "math",
                    "punctuation", "currency", "other-symbol", "keycap", "alphanum", "geometric"}},
            {QStringLiteral("Flags"), {"flag", "country-flag", "subdivision-flag"}},
        };
        std::map<QString, QStringList> runs;
        int runCount = 0;
        for (qsizetype row = 0; row < emojiCount; ++row) {
            const QString subgroup = keyLine(row, 2);
            // The first access to a group creates its empty list. A subgroup is appended only
            // where it differs from the one before it, so a subgroup that is split in two appears
            // twice and the comparison fails.
            QStringList& groupRuns = runs[emojiGroups[row]];
            if (groupRuns.isEmpty() || groupRuns.last() != subgroup) {
                groupRuns << subgroup;
                ++runCount;
            }
        }
        // The sum of the expected lists: 16 + 16 + 8 + 8 + 11 + 5 + 18 + 14 + 3 = 99.
        QCOMPARE(runCount, 99);
        QCOMPARE(runs, expected);
    }

    void textsAreDistinctAsTheListNamesThem()
    {
        const auto distinct = [](const QString* table) {
            return QSet<QString>(table, table + emojiCount).size();
        };
        QCOMPARE(distinct(emojiGroups), 9);
        // Folding makes names repeat: 13 rows are "Keycap", 4 "Kiss", 4 "Couple With Heart" and 26
        // "Family". That takes 12 + 3 + 3 + 25 = 43 from 1852 and leaves 1809. The keys have one
        // text more, because the family in row 509 has the subgroup "person-symbol" and so a key
        // of its own.
        QCOMPARE(distinct(emojiNames), 1809);
        QCOMPARE(distinct(emojiSearchKeys), 1810);
    }

    void tellingRows_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("key");
        QTest::newRow("0") << 0 << "Grinning Face" << "Smileys & Emotion" << "grinning face\nSmileys & Emotion\nface-smiling";
        // The key keeps the spelling of the list, "ZZZ", while the title is cased anew to "Zzz".
        // The other rows show the same difference wherever the list's capitals differ from the
        // title's.
        QTest::newRow("165") << 165 << "Zzz" << "Smileys & Emotion" << "ZZZ\nSmileys & Emotion\nemotion";
        QTest::newRow("177") << 177 << "Ok Hand" << "People & Body" << "OK hand\nPeople & Body\nhand-fingers-partial";
        QTest::newRow("231") << 231 << "Person" << "People & Body" << "person\nPeople & Body\nperson";
        QTest::newRow("473") << 473 << "Kiss" << "People & Body" << "kiss\nPeople & Body\nfamily";
        QTest::newRow("480") << 480 << "Family" << "People & Body" << "family\nPeople & Body\nfamily";
        QTest::newRow("509") << 509 << "Family" << "People & Body" << "family\nPeople & Body\nperson-symbol";
        QTest::newRow("1038") << 1038 << "1St Place Medal" << "Activities" << "1st place medal\nActivities\naward-medal";
        QTest::newRow("1126") << 1126 << "Man’S Shoe" << "Objects" << "man’s shoe\nObjects\nclothing";
        QTest::newRow("1497") << 1497 << "Keycap" << "Symbols" << "keycap\nSymbols\nkeycap";
        QTest::newRow("1535") << 1535 << "Japanese “Not Free Of Charge” Button" << "Symbols"
                              << "Japanese “not free of charge” button\nSymbols\nalphanum";
        QTest::newRow("1591") << 1591 << "Flag Of Ascension Island" << "Flags" << "Flag of Ascension Island\nFlags\ncountry-flag";
        QTest::newRow("1851") << 1851 << "Flag Of Wales" << "Flags" << "Flag of Wales\nFlags\nsubdivision-flag";
    }

    void tellingRows()
    {
        QFETCH(int, row);
        QFETCH(QString, title);
        QFETCH(QString, group);
        QFETCH(QString, key);
        QCOMPARE(emojiNames[row], title);
        QCOMPARE(emojiGroups[row], group);
        QCOMPARE(emojiSearchKeys[row], key);
    }

    void neighboursOfTheMovedAndFoldedRows()
    {
        // Rows 508 and 510 enclose the family of row 509, which stands apart from the others.
        // Those end at row 504, and 505 already belongs to the next subgroup. From 480 to 504
        // there are 25 rows, which with row 509 make the 26 that foldedNamesShareTheirTexts
        // counts.
        QCOMPARE(keyLine(508, 0), QStringLiteral("people hugging"));
        QCOMPARE(keyLine(510, 0), QStringLiteral("footprints"));
        QCOMPARE(keyLine(468, 0), QStringLiteral("people holding hands"));
        QCOMPARE(keyLine(504, 0), QStringLiteral("family"));
        QCOMPARE(keyLine(505, 2), QStringLiteral("person-symbol"));
        QCOMPARE(keyLine(230, 0), QStringLiteral("girl"));
        QCOMPARE(emojiNames[232], QStringLiteral("Man"));
        QCOMPARE(emojiNames[233], QStringLiteral("Woman"));
        QCOMPARE(keyLine(234, 0), QStringLiteral("older person"));
    }

    // A letter becomes a capital when the character before it is not a letter, and small
    // otherwise. Digits, apostrophes, quotes, full stops and hyphens thus start a new word: "1st"
    // gives "1St", "o’clock" gives "O’Clock" and "U.S." stays. Capitals inside a word are lost, as
    // in "McDonald", which gives "Mcdonald".
    void titlesFollowTheCasedLetterRule_data()
    {
        QTest::addColumn<QString>("listName");
        QTest::addColumn<QString>("title");
        const char* const cases[][2] = {
            {"1st place medal", "1St Place Medal"},
            {"2nd place medal", "2Nd Place Medal"},
            {"3rd place medal", "3Rd Place Medal"},
            {"woman’s hat", "Woman’S Hat"},
            {"rescue worker’s helmet", "Rescue Worker’S Helmet"},
            {"men’s room", "Men’S Room"},
            {"twelve o’clock", "Twelve O’Clock"},
            {"ZZZ", "Zzz"},
            {"ATM sign", "Atm Sign"},
            {"SOS button", "Sos Button"},
            {"CL button", "Cl Button"},
            {"UP! button", "Up! Button"},
            {"VS button", "Vs Button"},
            {"OK hand", "Ok Hand"},
            {"AB button (blood type)", "Ab Button (Blood Type)"},
            {"ON! arrow", "On! Arrow"},
            {"Flag of Heard & McDonald Islands", "Flag Of Heard & Mcdonald Islands"},
            {"Flag of Côte d’Ivoire", "Flag Of Côte D’Ivoire"},
            {"Flag of U.S. Virgin Islands", "Flag Of U.S. Virgin Islands"},
            {"Flag of Curaçao", "Flag Of Curaçao"},
            {"Flag of Åland Islands", "Flag Of Åland Islands"},
            {"Flag of São Tomé & Príncipe", "Flag Of São Tomé & Príncipe"},
            {"Flag of Türkiye", "Flag Of Türkiye"},
            {"piñata", "Piñata"},
            {"T-Rex", "T-Rex"},
            {"Mrs. Claus", "Mrs. Claus"},
            {"Santa Claus", "Santa Claus"},
            {"Japanese “here” button", "Japanese “Here” Button"},
        };
        // The literals hold letters outside ASCII, such as "ç" and "’", and are decoded as UTF-8
        // explicitly. The list name also serves as the name of the test row.
        for (const auto& [listName, title] : cases)
            QTest::newRow(listName) << QString::fromUtf8(listName) << QString::fromUtf8(title);
    }

    void titlesFollowTheCasedLetterRule()
    {
        QFETCH(QString, listName);
        QFETCH(QString, title);
        const qsizetype row = rowNamed(listName);
        // Must come before the access below, since a negative row would read in front of the
        // table.
        QVERIFY(row >= 0);
        QCOMPARE(emojiNames[row], title);
    }

    void foldedNamesShareTheirTexts_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("key");
        QTest::newRow("keycap") << "Keycap" << 13 << "keycap\nSymbols\nkeycap";
        QTest::newRow("kiss") << "Kiss" << 4 << "kiss\nPeople & Body\nfamily";
        QTest::newRow("couple with heart") << "Couple With Heart" << 4 << "couple with heart\nPeople & Body\nfamily";
        QTest::newRow("family") << "Family" << 26 << "family\nPeople & Body\nfamily";
    }

    void foldedNamesShareTheirTexts()
    {
        QFETCH(QString, title);
        QFETCH(int, rows);
        QFETCH(QString, key);
        int found = 0;
        // Rows are chosen by title, so the family in row 509 counts towards the 26 even though its
        // key differs from the expected one.
        for (qsizetype row = 0; row < emojiCount; ++row) {
            if (emojiNames[row] != title)
                continue;
            ++found;
            if (row != 509) // family U+1F46A stands in "person-symbol"
                QCOMPARE(emojiSearchKeys[row], key);
        }
        QCOMPARE(found, rows);
    }

    void foldedWordsAreFoundInTheirRowsOnly()
    {
        int family = 0;
        int keycap = 0;
        for (qsizetype row = 0; row < emojiCount; ++row) {
            family += emojiSearchKeys[row].contains(QLatin1String("family"), Qt::CaseInsensitive) ? 1 : 0;
            keycap += emojiSearchKeys[row].contains(QLatin1String("keycap"), Qt::CaseInsensitive) ? 1 : 0;
        }
        // The subgroup line counts as well as the name: besides the 26 family rows, the 4 kiss and
        // 4 couple rows have the subgroup "family", which makes 34, and four further rows hold the
        // word. A row counts once however often the word stands in its key.
        QCOMPARE(family, 38);
        QCOMPARE(keycap, 13);
    }

    void flagsAreNamedFlagOf()
    {
        std::map<QString, int> subgroups;
        // Starts at the first row of the group "Flags". Of its 269 rows, 258 are countries and 3
        // are subdivisions, which leaves 8 in the subgroup "flag"; those have names of their own
        // and are exempt from the prefix.
        for (qsizetype row = 1583; row < emojiCount; ++row) {
            QCOMPARE(keyLine(row, 1), QStringLiteral("Flags"));
            const QString subgroup = keyLine(row, 2);
            ++subgroups[subgroup];
            if (subgroup != QLatin1String("flag")) {
                QVERIFY(keyLine(row, 0).startsWith(QLatin1String("Flag of ")));
                QVERIFY(emojiNames[row].startsWith(QLatin1String("Flag Of ")));
            }
        }
        QCOMPARE(subgroups[QStringLiteral("country-flag")], 258);
        QCOMPARE(subgroups[QStringLiteral("subdivision-flag")], 3);
        // The countries run from row 1591 to this one, 1848 - 1591 + 1 = 258 rows, and the three
        // subdivisions fill the rest of the table.
        QCOMPARE(keyLine(1848, 0), QStringLiteral("Flag of Zimbabwe"));
        QCOMPARE(keyLine(1849, 0), QStringLiteral("Flag of England"));
        QCOMPARE(keyLine(1850, 0), QStringLiteral("Flag of Scotland"));
    }

    void keysHoldNameGroupAndSubgroupWithoutQualifiers()
    {
        for (qsizetype row = 0; row < emojiCount; ++row) {
            const QStringList lines = emojiSearchKeys[row].split(QLatin1Char('\n'));
            // Checked before a line is read by its number. A line break within a name would give a
            // fourth part and fail here.
            QCOMPARE(lines.size(), 3);
            QCOMPARE(lines[1], emojiGroups[row]);
            // The list separates a qualifier from the name by a colon or comma, as in "person:
            // beard", so either character in a title would show a form that was not folded.
            QVERIFY2(!emojiNames[row].contains(QLatin1Char(':')) && !emojiNames[row].contains(QLatin1Char(',')),
                qPrintable(emojiNames[row]));
            for (const QString& word : hairWords)
                QVERIFY2(!emojiSearchKeys[row].contains(word, Qt::CaseInsensitive), qPrintable(emojiSearchKeys[row]));
        }
    }
};

std::unique_ptr<QObject> emoji_test::makeEmojiNameTablesTest()
{
    return std::make_unique<EmojiNameTablesTest>();
}

#include "EmojiNameTablesTest.moc"
