/*
 * Checks the lists of emojiVariations, which hold an emoji's skin-tone forms as one flat list with
 * six cells to a line: cell = line * 6 + column, where column 0 is untoned. A list has 1 cell, 6
 * (a tone row), 36 (two people, tone against tone) or 42 (seven hair styles by tone). Some tests
 * sweep the whole table for counts and rules, others build the expected list from code-point
 * patterns and compare it cell by cell. Methods ending in _data supply the rows with which Qt Test
 * runs the method of the same name. Row numbers are written out, so inserting or moving an emoji
 * in the table means changing them here.
 */
#include "EmojiTestSupport.h"

#include <QSet>
#include <QStringList>
#include <QTest>

#include <map>

using namespace emoji_test;

namespace {

constexpr char32_t zwj = 0x200D;
constexpr char32_t vs16 = 0xFE0F;
// Stand-ins in a pattern for the first and the second person's modifier.
constexpr char32_t firstTone = 1;
constexpr char32_t secondTone = 2;

using Pattern = std::vector<char32_t>;

QString fill(const Pattern& pattern, int first, int second)
{
    std::vector<char32_t> out;
    for (char32_t c : pattern)
        out.push_back(c == firstTone ? tone(first) : c == secondTone ? tone(second) : c);
    return text(out);
}

// The untoned form with tone t right after the first code point, taking the place of a
// U+FE0F there.
QString toned(const QString& untoned, int t)
{
    // The text must hold at least one code point, because the position after the first is formed
    // without a check. {261D, FE0F} with tone 1 becomes {261D, 1F3FB}, while a lone {1F44D} gets
    // the modifier appended.
    std::vector<char32_t> codePoints = codePointsOf(untoned);
    const auto afterFirst = codePoints.begin() + 1;
    if (afterFirst != codePoints.end() && *afterFirst == vs16)
        *afterFirst = tone(t);
    else
        codePoints.insert(afterFirst, tone(t));
    return text(codePoints);
}

} // namespace

// Registers the pattern type with Qt's meta-type system, through which addColumn and QFETCH pass
// it. The macro specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Pattern)

class EmojiVariantTableTest : public QObject {
    Q_OBJECT

private slots:
    void listsHaveFourShapesAndNoSpareRoom()
    {
        std::map<qsizetype, int> shapes;
        qsizetype elements = 0;
        for (qsizetype row = 0; row < emojiCount; ++row) {
            const QStringList& list = emojiVariations[row];
            ++shapes[list.size()];
            elements += list.size();
            // A list that had grown by appending could hold unused room; equal capacity and size
            // rule that out.
            QCOMPARE(list.capacity(), list.size());
            for (const QString& cell : list)
                QVERIFY(isStatic(cell));
        }
        // Maps list size to number of lists. The figures depend on each other: 1565 * 1 + 271 * 6
        // + 13 * 36 + 3 * 42 = 3785, the element count checked below, so a new emoji changes both.
        const std::map<qsizetype, int> expected = {{1, 1565}, {6, 271}, {36, 13}, {42, 3}};
        QCOMPARE(shapes, expected);
        QCOMPARE(elements, 3785);
        QCOMPARE(emojiVariations[0], QStringList{text({0x1F600})}); // grinning face
    }

    void gridsStandAtTheirRowsAndToneRowsInPeopleAndBody()
    {
        for (qsizetype row = 0; row < emojiCount; ++row) {
            const qsizetype size = emojiVariations[row].size();
            // Row 204 is the handshake and 468 to 479 are the couples, 13 rows in total; 231 to
            // 233 are person, man and woman.
            const bool twoPerson = row == 204 || (row >= 468 && row <= 479);
            const bool hair = row >= 231 && row <= 233;
            // Comparing two truth values checks both directions: a grid at another row fails, and
            // so does one of these rows without its grid.
            QCOMPARE(size == 36, twoPerson);
            QCOMPARE(size == 42, hair);
            if (size == 6)
                QVERIFY2(row >= 166 && row <= 467 && emojiGroups[row] == QLatin1String("People & Body"),
                    qPrintable(QString::number(row)));
        }
        QCOMPARE(emojiVariations[166].size(), 6); // waving hand
        QCOMPARE(emojiVariations[467].size(), 6); // person in bed
    }

    void peopleAndBodySubgroupsByShape_data()
    {
        // The numbers of emoji add up to 345, the rows 166 to 510 that the test walks. Tone rows
        // add up to 271 and grids to 16 (13 of 36 cells, 3 of 42), matching the shape counts for
        // the whole table.
        QTest::addColumn<QString>("subgroup");
        QTest::addColumn<int>("emoji");
        QTest::addColumn<int>("toneRows");
        QTest::addColumn<int>("singles");
        QTest::addColumn<int>("grids");
        QTest::newRow("hand-fingers-open") << "hand-fingers-open" << 11 << 11 << 0 << 0;
        QTest::newRow("hand-fingers-partial") << "hand-fingers-partial" << 9 << 9 << 0 << 0;
        QTest::newRow("hand-single-finger") << "hand-single-finger" << 7 << 7 << 0 << 0;
        QTest::newRow("hand-fingers-closed") << "hand-fingers-closed" << 6 << 6 << 0 << 0;
        QTest::newRow("hands") << "hands" << 7 << 6 << 0 << 1;
        QTest::newRow("hand-prop") << "hand-prop" << 3 << 3 << 0 << 0;
        QTest::newRow("body-parts") << "body-parts" << 18 << 6 << 12 << 0;
        QTest::newRow("person") << "person" << 10 << 7 << 0 << 3;
        QTest::newRow("person-gesture") << "person-gesture" << 30 << 30 << 0 << 0;
        QTest::newRow("person-role") << "person-role" << 82 << 82 << 0 << 0;
        QTest::newRow("person-fantasy") << "person-fantasy" << 32 << 25 << 7 << 0;
        QTest::newRow("person-activity") << "person-activity" << 39 << 36 << 3 << 0;
        QTest::newRow("person-sport") << "person-sport" << 43 << 38 << 5 << 0;
        QTest::newRow("person-resting") << "person-resting" << 5 << 5 << 0 << 0;
        QTest::newRow("family") << "family" << 37 << 0 << 25 << 12;
        QTest::newRow("person-symbol") << "person-symbol" << 6 << 0 << 6 << 0;
    }

    void peopleAndBodySubgroupsByShape()
    {
        QFETCH(QString, subgroup);
        QFETCH(int, emoji);
        QFETCH(int, toneRows);
        QFETCH(int, singles);
        QFETCH(int, grids);
        std::map<int, int> byKind; // 0 single, 1 tone row, 2 grid
        // The subgroup is compared only within rows 166 to 510, so an emoji of the subgroup placed
        // outside them would be missed here and show up as a count that is too low.
        for (qsizetype row = 166; row < 511; ++row) {
            if (keyLine(row, 2) != subgroup)
                continue;
            const qsizetype size = emojiVariations[row].size();
            // Any size other than 1 or 6 counts as a grid; the exact grid sizes are checked by the
            // shape tests.
            ++byKind[size == 1 ? 0 : size == 6 ? 1 : 2];
        }
        // operator[] adds a missing kind with count 0, so a subgroup without grids compares equal
        // to the 0 in its data row.
        QCOMPARE(byKind[0] + byKind[1] + byKind[2], emoji);
        QCOMPARE(byKind[1], toneRows);
        QCOMPARE(byKind[0], singles);
        QCOMPARE(byKind[2], grids);
    }

    void theColumnIsTheSkinTone()
    {
        for (qsizetype row = 0; row < emojiCount; ++row) {
            const QStringList& list = emojiVariations[row];
            // Reading cell 0 relies on no list being empty, which the shape counts check.
            QVERIFY(tonesOf(list[0]).empty());
            for (qsizetype cell = 1; cell < list.size(); ++cell) {
                const int column = static_cast<int>(cell % 6);
                const std::vector<int> tones = tonesOf(list[cell]);
                if (list.size() == 36) {
                    // In a 36-cell grid the first line and the first column repeat the untoned
                    // text. The comparison below goes both ways, so a toned cell that equals the
                    // untoned text fails too.
                    const bool filler = cell < 6 || column == 0;
                    QCOMPARE(list[cell] == list[0], filler);
                    if (!filler)
                        QCOMPARE(tones.front(), column);
                } else if (column == 0) {
                    QVERIFY(tones.empty());
                } else {
                    // The whole vector is compared, so a second modifier in a tone row or
                    // hair-style grid fails even when the first is right.
                    QCOMPARE(tones, std::vector<int>{column});
                }
            }
        }
    }

    void toneRowsInsertTheModifierAfterTheFirstCodePoint()
    {
        std::map<QString, int> patterns;
        for (qsizetype row = 0; row < emojiCount; ++row) {
            const QStringList& list = emojiVariations[row];
            if (list.size() != 6)
                continue;
            // Cell 0 is the source from which the other five are derived, so the cell index t is
            // also the tone.
            for (int t = 1; t <= 5; ++t)
                QCOMPARE(list[t], toned(list[0], t));
            const std::vector<char32_t> untoned = codePointsOf(list[0]);
            const bool joined = std::find(untoned.begin(), untoned.end(), zwj) != untoned.end();
            // Tells apart the two ways toned() works: with a selector in second place the modifier
            // replaces it, otherwise it is inserted. The four counts below add up to the 271 tone
            // rows, 17 of which take the replacing way.
            const bool selector = untoned.size() > 1 && untoned[1] == vs16;
            ++patterns[QString::fromLatin1(joined ? "joined" : "single") + (selector ? "+fe0f" : "")];
        }
        const std::map<QString, int> expected = {
            {"single", 111}, {"single+fe0f", 9}, {"joined", 143}, {"joined+fe0f", 8}};
        QCOMPARE(patterns, expected);
    }

    void twoPersonGrids_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<Pattern>("untoned");
        QTest::addColumn<Pattern>("sameTone");
        QTest::addColumn<Pattern>("twoTones");
        const char32_t heart = 0x2764;
        const char32_t kissMark = 0x1F48B;
        const char32_t handshake = 0x1F91D;
        const char32_t person = 0x1F9D1;
        const char32_t man = 0x1F468;
        const char32_t woman = 0x1F469;
        // The pair with equal tones keeps the single handshake character, but two different tones
        // need a right and a left hand joined by U+200D, so the two patterns share no base
        // character.
        QTest::newRow("handshake") << 204 << Pattern{handshake} << Pattern{handshake, firstTone}
                                   << Pattern{0x1FAF1, firstTone, zwj, 0x1FAF2, secondTone};
        QTest::newRow("people holding hands")
            << 468 << Pattern{person, zwj, handshake, zwj, person}
            << Pattern{person, firstTone, zwj, handshake, zwj, person, firstTone}
            << Pattern{person, firstTone, zwj, handshake, zwj, person, secondTone};
        // These couples have a character of their own for the untoned and equal-tone forms. Two
        // different tones can only be written by spelling out both people, so first and second
        // matter for the third pattern alone.
        const std::tuple<int, char32_t, char32_t, char32_t> holding[] = {
            {469, 0x1F46D, woman, woman}, {470, 0x1F46B, woman, man}, {471, 0x1F46C, man, man}};
        for (const auto& [row, single, first, second] : holding)
            QTest::newRow(qPrintable(QString::number(row)))
                << row << Pattern{single} << Pattern{single, firstTone}
                << Pattern{first, firstTone, zwj, handshake, zwj, second, secondTone};
        QTest::newRow("kiss") << 472 << Pattern{0x1F48F} << Pattern{0x1F48F, firstTone}
                              << Pattern{person, firstTone, zwj, heart, vs16, zwj, kissMark, zwj, person, secondTone};
        QTest::newRow("couple with heart") << 476 << Pattern{0x1F491} << Pattern{0x1F491, firstTone}
                                           << Pattern{person, firstTone, zwj, heart, vs16, zwj, person, secondTone};
        // Gives the kiss row and the couple-with-heart row for the same two people. Unlike rows
        // 472 and 476 these have no single character, so the untoned form is already a sequence
        // and equal tones put firstTone after both people.
        const std::tuple<int, int, char32_t, char32_t> gendered[] = {{473, 477, woman, man}, {474, 478, man, man},
            {475, 479, woman, woman}};
        for (const auto& [kiss, couple, first, second] : gendered) {
            QTest::newRow(qPrintable(QString::number(kiss)))
                << kiss << Pattern{first, zwj, heart, vs16, zwj, kissMark, zwj, second}
                << Pattern{first, firstTone, zwj, heart, vs16, zwj, kissMark, zwj, second, firstTone}
                << Pattern{first, firstTone, zwj, heart, vs16, zwj, kissMark, zwj, second, secondTone};
            QTest::newRow(qPrintable(QString::number(couple)))
                << couple << Pattern{first, zwj, heart, vs16, zwj, second}
                << Pattern{first, firstTone, zwj, heart, vs16, zwj, second, firstTone}
                << Pattern{first, firstTone, zwj, heart, vs16, zwj, second, secondTone};
        }
    }

    void twoPersonGrids()
    {
        QFETCH(int, row);
        QFETCH(Pattern, untoned);
        QFETCH(Pattern, sameTone);
        QFETCH(Pattern, twoTones);
        QStringList expected;
        // r is the second person's tone and c the first person's, hence fill(twoTones, c, r) with
        // c in front. Cell 13 is r = 2, c = 1: first person tone 1, second person tone 2. Swapping
        // the two would give the content of cell 8.
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c)
                expected << (r == 0 || c == 0 ? text(untoned) : r == c ? fill(sameTone, r, r) : fill(twoTones, c, r));
        QCOMPARE(emojiVariations[row], expected);
        // The repeated untoned cells refer to one stored text.
        for (qsizetype cell : {1, 5, 6, 30})
            QCOMPARE(emojiVariations[row][cell].constData(), emojiVariations[row][0].constData());
    }

    void hairStyleGrids_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("styles");
        const char32_t male = 0x2642;
        const char32_t female = 0x2640;
        const auto hair = [](char32_t base, char32_t component) { return text({base, zwj, component}); };
        // Lists the seven styles in the order of the grid's lines. Blond hair and beard start from
        // characters of their own instead of base plus a hair component, so they are passed in
        // ready made.
        const auto rows = [&](char32_t base, const QString& blond, const QString& beard) {
            return QStringList{text({base}), hair(base, 0x1F9B0), hair(base, 0x1F9B1), hair(base, 0x1F9B3), blond,
                beard, hair(base, 0x1F9B2)};
        };
        QTest::newRow("person") << 231 << rows(0x1F9D1, text({0x1F471}), text({0x1F9D4}));
        QTest::newRow("man") << 232
                             << rows(0x1F468, text({0x1F471, zwj, male, vs16}), text({0x1F9D4, zwj, male, vs16}));
        QTest::newRow("woman") << 233
                               << rows(0x1F469, text({0x1F471, zwj, female, vs16}), text({0x1F9D4, zwj, female, vs16}));
    }

    void hairStyleGrids()
    {
        QFETCH(int, row);
        QFETCH(QStringList, styles);
        QStringList expected;
        for (const QString& style : styles) {
            expected << style;
            // Appends one line of six cells for each style, so style s with tone t lands at cell s
            // * 6 + t. Cell 29 is style 4, the blond one, with tone 5.
            for (int t = 1; t <= 5; ++t)
                expected << toned(style, t);
        }
        QCOMPARE(emojiVariations[row], expected);
    }

    void quotedCells_data()
    {
        QTest::addColumn<QString>("listName");
        QTest::addColumn<int>("cell");
        QTest::addColumn<QString>("expected");
        // Length in UTF-16 units, where a code point above U+FFFF takes two. The man bouncing a
        // ball has 1 + 2 + 1 + 1 + 1 = 6, as U+26F9 needs just one unit.
        QTest::addColumn<int>("units");
        QTest::newRow("index pointing up 0") << "index pointing up" << 0 << text({0x261D, 0xFE0F}) << 2;
        QTest::newRow("index pointing up 1") << "index pointing up" << 1 << text({0x261D, tone(1)}) << 3;
        QTest::newRow("woman golfing 5") << "woman golfing" << 5 << text({0x1F3CC, tone(5), zwj, 0x2640, vs16}) << 7;
        QTest::newRow("health worker 3") << "health worker" << 3 << text({0x1F9D1, tone(3), zwj, 0x2695, vs16}) << 7;
        QTest::newRow("raised fist 1") << "raised fist" << 1 << text({0x270A, tone(1)}) << 3;
        QTest::newRow("man bouncing ball 2") << "man bouncing ball" << 2 << text({0x26F9, tone(2), zwj, 0x2642, vs16}) << 6;
        QTest::newRow("astronaut 4") << "astronaut" << 4 << text({0x1F9D1, tone(4), zwj, 0x1F680}) << 7;
        QTest::newRow("hand with fingers splayed 1") << "hand with fingers splayed" << 1 << text({0x1F590, tone(1)}) << 4;
        QTest::newRow("man detective 1") << "man detective" << 1 << text({0x1F575, tone(1), zwj, 0x2642, vs16}) << 7;
        QTest::newRow("handshake 7") << "handshake" << 7 << text({0x1F91D, tone(1)}) << 4;
        QTest::newRow("handshake 8") << "handshake" << 8 << text({0x1FAF1, tone(2), zwj, 0x1FAF2, tone(1)}) << 9;
        QTest::newRow("handshake 13") << "handshake" << 13 << text({0x1FAF1, tone(1), zwj, 0x1FAF2, tone(2)}) << 9;
        QTest::newRow("people holding hands 35") << "people holding hands" << 35
                                                 << text({0x1F9D1, tone(5), zwj, 0x1F91D, zwj, 0x1F9D1, tone(5)}) << 12;
        QTest::newRow("women holding hands 35") << "women holding hands" << 35 << text({0x1F46D, tone(5)}) << 4;
        QTest::newRow("kiss 14") << "kiss" << 14 << text({0x1F48F, tone(2)}) << 4;
        QTest::newRow("person 41") << "person" << 41 << text({0x1F9D1, tone(5), zwj, 0x1F9B2}) << 7;
        QTest::newRow("woman 29") << "woman" << 29 << text({0x1F471, tone(5), zwj, 0x2640, vs16}) << 7;
        QTest::newRow("thumbs up 5") << "thumbs up" << 5 << text({0x1F44D, tone(5)}) << 4;
    }

    void quotedCells()
    {
        QFETCH(QString, listName);
        QFETCH(int, cell);
        QFETCH(QString, expected);
        QFETCH(int, units);
        // The lookup takes the first row with the name. Rows 472 and 473 share their key, so
        // "kiss" means row 472 and row 473 can be reached only by number.
        const qsizetype row = rowNamed(listName);
        QVERIFY(row >= 0);
        QCOMPARE(emojiVariations[row].value(cell), expected);
        // Measures the expected text, which the comparison above has just shown to equal the
        // stored cell.
        QCOMPARE(expected.size(), units);
    }

    void kissOfWomanAndManDiffersFromKissByItsGrid()
    {
        const QString expected = text({0x1F469, tone(2), zwj, 0x2764, vs16, zwj, 0x1F48B, zwj, 0x1F468, tone(2)});
        QCOMPARE(emojiVariations[473][14], expected);
        QCOMPARE(emojiSearchKeys[473], emojiSearchKeys[472]);
    }

    void aChangedCopyLeavesTheStoredTextAlone()
    {
        const QString stored = emojiVariations[193][1]; // thumbs up, light skin tone
        QString copy = stored;
        // A copied QString points at the same characters until one side is changed; append() then
        // has to move the copy to memory of its own, since the stored text is not writable.
        QCOMPARE(copy.constData(), stored.constData());
        copy.append(QChar(u'!'));
        QVERIFY(copy.constData() != stored.constData());
        QCOMPARE(emojiVariations[193][1], text({0x1F44D, tone(1)}));

        QStringList list = emojiVariations[193];
        QVERIFY(list.isSharedWith(emojiVariations[193]));
        // Writing through the non-const operator[] detaches the list first, so the table's own
        // list keeps its cell 0.
        list[0] = QStringLiteral("x");
        QCOMPARE(emojiVariations[193][0], text({0x1F44D}));
    }

    void eachTextStandsInOneListOnly()
    {
        std::map<QString, qsizetype> owner;
        int repeats = 0;
        for (qsizetype row = 0; row < emojiCount; ++row)
            for (const QString& cell : emojiVariations[row]) {
                // try_emplace keeps the row that had the text first. A later occurrence is
                // accepted only from that same row, and counted.
                const auto [it, added] = owner.try_emplace(cell, row);
                if (!added) {
                    QCOMPARE(it->second, row);
                    ++repeats;
                }
            }
        // Each of the 13 two-person grids holds its untoned text in 11 cells, 10 of them repeats,
        // which gives 130; 3785 - 130 = 3655 different texts.
        QCOMPARE(owner.size(), std::size_t(3655));
        QCOMPARE(repeats, 130);
    }

    void theLongestTextsAreTonedKisses()
    {
        int longest = 0;
        for (qsizetype row = 0; row < emojiCount; ++row)
            for (const QString& cell : QSet<QString>(emojiVariations[row].begin(), emojiVariations[row].end())) {
                QVERIFY(cell.size() >= 1 && cell.size() <= 15);
                if (cell.size() == 15) {
                    ++longest;
                    QVERIFY2(row >= 472 && row <= 475, qPrintable(QString::number(row)));
                }
            }
        // A 15-unit kiss has a modifier on each person: 4 + 1 + 1 + 1 + 1 + 2 + 1 + 4. Row 472 has
        // 20 of them, as its diagonal uses the short form, and rows 473 to 475 have 25 each: 20 +
        // 75 = 95.
        QCOMPARE(longest, 95);
    }
};

// The class is known only inside this source file, so the test program gets it through this
// function as a plain QObject that the caller owns.
std::unique_ptr<QObject> emoji_test::makeEmojiVariantTableTest()
{
    return std::make_unique<EmojiVariantTableTest>();
}

#include "EmojiVariantTableTest.moc"
