/*
 * Checks the sorted list of emoji sequences and the index that leads from a position in it to a
 * row of the catalogue. findEmojiSequence gives the position of a text, sortedEmojiIndex turns a
 * position into a row, and emojiRowOf goes from text to row directly. The tests check the order,
 * the way from text to row and back, and the totals by length, kind and row. Texts that are not
 * exactly one listed sequence must give no result. Positions and rows are different numbers:
 * thumbs up has position 990 and row 193.
 */
#include "EmojiTestSupport.h"

#include <QHash>
#include <QTest>

#include <iterator>
#include <map>

using namespace emoji_test;

class EmojiSortedIndexTest : public QObject {
    Q_OBJECT

private slots:
    void theCatalogueRecordPointsAtTheTables()
    {
        QCOMPARE(emojiCatalogue.count, emojiCount);
        // These comparisons are of addresses, not of texts: the record has to point at the very
        // tables, and a copy with equal contents would fail.
        QCOMPARE(emojiCatalogue.names, emojiNames);
        QCOMPARE(emojiCatalogue.groups, emojiGroups);
        QCOMPARE(emojiCatalogue.searchKeys, emojiSearchKeys);
        QCOMPARE(emojiCatalogue.variations, emojiVariations);
        QCOMPARE(emojiCatalogue.sortedBegin, sortedEmojiSequences);
        QCOMPARE(emojiCatalogue.sortedEnd - emojiCatalogue.sortedBegin, 3655);
        QCOMPARE(emojiCatalogue.sortedToRow, sortedEmojiIndex);
    }

    void sequencesAscendStrictlyOverTheListsOwnTexts()
    {
        // Keyed by the address of the characters rather than by their value. An entry that holds
        // an equal text stored a second time is not found, gives -1 and matches no row.
        QHash<const QChar*, qsizetype> listTexts;
        for (qsizetype row = 0; row < emojiCount; ++row)
            for (const QString& cell : emojiVariations[row])
                listTexts.insert(cell.constData(), row);
        for (qsizetype p = 0; p < emojiSequenceCount; ++p) {
            const QString& entry = sortedEmojiSequences[p];
            QVERIFY(isStatic(entry));
            // The order is that of UTF-16 code units, and being strict it also rules out
            // duplicates. A search that relies on the sorted range has to compare in the same way.
            if (p > 0)
                QVERIFY2(QStringView(sortedEmojiSequences[p - 1]) < QStringView(entry), qPrintable(QString::number(p)));
            // One stored text per sequence, shared with the list that holds it.
            QCOMPARE(listTexts.value(entry.constData(), -1), sortedEmojiIndex[p]);
        }
    }

    void quotedPositions_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("sequence");
        const char32_t zwj = 0x200D;
        const char32_t vs16 = 0xFE0F;
        QTest::newRow("0") << 0 << text({0x23, vs16, 0x20E3});
        QTest::newRow("1") << 1 << text({0x2A, vs16, 0x20E3});
        QTest::newRow("2") << 2 << text({0x30, vs16, 0x20E3});
        QTest::newRow("11") << 11 << text({0x39, vs16, 0x20E3});
        QTest::newRow("12") << 12 << text({0xA9, vs16});
        QTest::newRow("13") << 13 << text({0xAE, vs16});
        // U+261D with a skin tone comes before U+261D with U+FE0F at 68. A skin tone is stored as
        // a surrogate pair starting with D83C, which is less than FE0F, although its code point is
        // the greater one.
        for (int t = 1; t <= 5; ++t)
            QTest::newRow(qPrintable(QString::number(62 + t))) << 62 + t << text({0x261D, tone(t)});
        QTest::newRow("68") << 68 << text({0x261D, vs16});
        QTest::newRow("78") << 78 << text({0x263A, vs16});
        QTest::newRow("138") << 138 << text({0x26F9, tone(1)});
        QTest::newRow("139") << 139 << text({0x26F9, tone(1), zwj, 0x2640, vs16});
        QTest::newRow("153") << 153 << text({0x26F9, vs16});
        QTest::newRow("155") << 155 << text({0x26F9, vs16, zwj, 0x2642, vs16});
        QTest::newRow("204") << 204 << text({0x2764, vs16});
        QTest::newRow("225") << 225 << text({0x3299, vs16});
        // The first sequence that begins outside the 16-bit range. Its leading surrogate, D83C, is
        // greater than 3299, so it follows the last of the shorter characters.
        QTest::newRow("226") << 226 << text({0x1F004});
        QTest::newRow("243") << 243 << text({0x1F1E6, 0x1F1E8});
        QTest::newRow("500") << 500 << text({0x1F1FF, 0x1F1FC});
        QTest::newRow("850") << 850 << text({0x1F3F3, vs16});
        QTest::newRow("851") << 851 << text({0x1F3F3, vs16, zwj, 0x26A7, vs16});
        QTest::newRow("852") << 852 << text({0x1F3F3, vs16, zwj, 0x1F308});
        QTest::newRow("853") << 853 << text({0x1F3F4});
        QTest::newRow("854") << 854 << text({0x1F3F4, zwj, 0x2620, vs16});
        QTest::newRow("855") << 855 << text({0x1F3F4, 0xE0067, 0xE0062, 0xE0065, 0xE006E, 0xE0067, 0xE007F});
        QTest::newRow("856") << 856 << text({0x1F3F4, 0xE0067, 0xE0062, 0xE0073, 0xE0063, 0xE0074, 0xE007F});
        QTest::newRow("857") << 857 << text({0x1F3F4, 0xE0067, 0xE0062, 0xE0077, 0xE006C, 0xE0073, 0xE007F});
        QTest::newRow("904") << 904 << text({0x1F426, zwj, 0x2B1B});
        QTest::newRow("990") << 990 << text({0x1F44D});
        QTest::newRow("2293") << 2293 << text({0x1F64D});
        // The joiner U+200D is less than a leading surrogate, so the joined forms without a skin
        // tone stand between the plain emoji at 2293 and its first skin tone at 2296.
        QTest::newRow("2294") << 2294 << text({0x1F64D, zwj, 0x2640, vs16});
        QTest::newRow("2295") << 2295 << text({0x1F64D, zwj, 0x2642, vs16});
        QTest::newRow("2296") << 2296 << text({0x1F64D, tone(1)});
        QTest::newRow("3059") << 3059 << text({0x1F9D1, tone(1), zwj, 0x2764, vs16, zwj, 0x1F48B, zwj, 0x1F9D1, tone(2)});
        QTest::newRow("3475") << 3475 << text({0x1FA77});
        QTest::newRow("3580") << 3580 << text({0x1FAE8});
        QTest::newRow("3649") << 3649 << text({0x1FAF8});
        QTest::newRow("3654") << 3654 << text({0x1FAF8, tone(5)});
    }

    void quotedPositions()
    {
        QFETCH(int, position);
        QFETCH(QString, sequence);
        QCOMPARE(sortedEmojiSequences[position], sequence);
        // The reverse of the check above: the search must come back to the position the text was
        // read from.
        QCOMPARE(findEmojiSequence(emojiCatalogue, sequence), std::optional<qsizetype>(position));
    }

    void lengthsInCodeUnits()
    {
        // Sizes are in UTF-16 code units, where a code point above U+FFFF takes two. The flags of
        // England, Scotland and Wales have seven such code points each and are the three entries
        // of length 14. The expected counts add up to the 3655 sequences.
        std::map<qsizetype, int> lengths;
        for (const QString& entry : sortedEmojiSequences)
            ++lengths[entry.size()];
        const std::map<qsizetype, int> expected = {{1, 60}, {2, 1220}, {3, 139}, {4, 885}, {5, 180}, {6, 19},
            {7, 826}, {8, 16}, {9, 20}, {11, 12}, {12, 180}, {14, 3}, {15, 95}};
        QCOMPARE(lengths, expected);
    }

    void kindsOfSequence()
    {
        std::map<QString, int> kinds;
        for (const QString& entry : sortedEmojiSequences) {
            const std::vector<char32_t> cps = codePointsOf(entry);
            const auto has = [&](char32_t c) { return std::find(cps.begin(), cps.end(), c) != cps.end(); };
            // Stays empty when no case fits. Such an entry is counted under the empty name, which
            // the expected map lacks, so an unknown kind of sequence fails the test.
            QString kind;
            // Decides for any length, so a joined sequence counts as "zwj" even if it also holds
            // skin tones or U+FE0F.
            if (has(0x200D))
                kind = "zwj";
            else if (cps.size() == 1)
                kind = "single";
            else if (cps.size() == 2 && cps[1] >= tone(1) && cps[1] <= tone(5))
                kind = "modifier";
            else if (cps.size() == 2 && cps[0] >= 0x1F1E6 && cps[0] <= 0x1F1FF)
                kind = "flag";
            else if (cps.size() == 2 && cps[1] == 0xFE0F)
                kind = "presentation";
            else if (cps.size() == 3 && cps[2] == 0x20E3)
                kind = "keycap";
            else if (cps.back() == 0xE007F)
                kind = "tag";
            ++kinds[kind];
        }
        const std::map<QString, int> expected = {{"zwj", 1350}, {"single", 1170}, {"modifier", 655}, {"flag", 258},
            {"presentation", 207}, {"keycap", 12}, {"tag", 3}};
        QCOMPARE(kinds, expected);
    }

    void everyListTextLeadsBackToItsRow()
    {
        for (qsizetype row = 0; row < emojiCount; ++row)
            for (const QString& cell : emojiVariations[row]) {
                const std::optional<qsizetype> position = findEmojiSequence(emojiCatalogue, cell);
                // Has to stand before the position is dereferenced, because an empty optional has
                // no value to read.
                QVERIFY(position);
                QCOMPARE(sortedEmojiSequences[*position], cell);
                QCOMPARE(emojiRowOf(cell), std::optional<qint64>(row));
            }
    }

    void rowsOccurAsOftenAsTheyHaveTexts()
    {
        std::map<qint64, int> perRow;
        for (qint64 row : sortedEmojiIndex) {
            QVERIFY(row >= 0 && row < emojiCount);
            ++perRow[row];
        }
        // With the range check above, equal sizes mean that no row is without a sequence.
        QCOMPARE(perRow.size(), std::size_t(emojiCount));
        std::map<int, int> shapes;
        for (const auto& [row, positions] : perRow)
            ++shapes[positions];
        // Maps a number of texts to the number of rows that have it. Six is typical of a plain
        // form with its five skin tones. The rows add up to 1565 + 271 + 13 + 3 = 1852 and the
        // texts to 1565 + 6 * 271 + 26 * 13 + 42 * 3 = 3655.
        const std::map<int, int> expected = {{1, 1565}, {6, 271}, {26, 13}, {42, 3}};
        QCOMPARE(shapes, expected);
        // The forms of one emoji need not stand together: the person, man and woman forms of
        // a sport interleave by skin tone.
        std::map<qint64, std::pair<qsizetype, qsizetype>> spans;
        for (qsizetype p = 0; p < emojiSequenceCount; ++p) {
            // Inserts the position as first and last when the row is new, and leaves an existing
            // first untouched. The last is then overwritten on each visit and ends as the greatest
            // position, since p ascends.
            const auto [it, added] = spans.try_emplace(sortedEmojiIndex[p], p, p);
            it->second.second = p;
        }
        int spread = 0;
        // A row is spread when its span is longer than its number of texts. Index pointing up
        // fills 63 to 68, 68 - 63 + 1 = 6 positions for six texts, and is not spread. U+26F9 with
        // its skin tones reaches from 138 to 153, 16 positions, a number of texts that no row has.
        for (const auto& [row, span] : spans)
            spread += span.second - span.first + 1 != perRow[row] ? 1 : 0;
        QCOMPARE(spread, 213);
    }

    void foldedFormsGiveTheirEmojisRow_data()
    {
        QTest::addColumn<QString>("sequence");
        QTest::addColumn<qint64>("row");
        QTest::addColumn<QString>("name");
        QTest::newRow("keycap #") << text({0x23, 0xFE0F, 0x20E3}) << qint64(1497) << "Keycap";
        QTest::newRow("pushing hand") << text({0x1FAF8}) << qint64(176) << "Rightwards Pushing Hand";
        QTest::newRow("pushing hand, dark") << text({0x1FAF8, tone(5)}) << qint64(176) << "Rightwards Pushing Hand";
        QTest::newRow("thumbs up") << text({0x1F44D}) << qint64(193) << "Thumbs Up";
        QTest::newRow("thumbs up, light") << text({0x1F44D, tone(1)}) << qint64(193) << "Thumbs Up";
        QTest::newRow("handshake") << text({0x1F91D}) << qint64(204) << "Handshake";
        QTest::newRow("handshake, light") << text({0x1F91D, tone(1)}) << qint64(204) << "Handshake";
        // Made of two different hands and a joiner, without the handshake character itself, and
        // still belongs to the row of the handshake.
        QTest::newRow("handshake, light and dark")
            << text({0x1FAF1, tone(1), 0x200D, 0x1FAF2, tone(5)}) << qint64(204) << "Handshake";
        QTest::newRow("person") << text({0x1F9D1}) << qint64(231) << "Person";
        // A code point of its own, yet the same row as the plain person: the index, not the
        // spelling of the sequence, decides what belongs together.
        QTest::newRow("person: blond hair") << text({0x1F471}) << qint64(231) << "Person";
        QTest::newRow("person: beard, dark") << text({0x1F9D4, tone(5)}) << qint64(231) << "Person";
        QTest::newRow("index pointing up") << text({0x261D, 0xFE0F}) << qint64(191) << "Index Pointing Up";
        QTest::newRow("index pointing up, light") << text({0x261D, tone(1)}) << qint64(191) << "Index Pointing Up";
        QTest::newRow("smiling face") << text({0x263A, 0xFE0F}) << qint64(19) << "Smiling Face";
        QTest::newRow("flag of Wales")
            << text({0x1F3F4, 0xE0067, 0xE0062, 0xE0077, 0xE006C, 0xE0073, 0xE007F}) << qint64(1851) << "Flag Of Wales";
    }

    void foldedFormsGiveTheirEmojisRow()
    {
        QFETCH(QString, sequence);
        QFETCH(qint64, row);
        QFETCH(QString, name);
        QCOMPARE(emojiRowOf(sequence), std::optional<qint64>(row));
        QCOMPARE(emojiNames[row], name);
    }

    void textsThatAreNotOneEmojiAreNotFound_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::newRow("index pointing up without U+FE0F") << text({0x261D});
        QTest::newRow("skin tone alone") << text({tone(1)});
        QTest::newRow("two thumbs up") << text({0x1F44D, 0x1F44D});
        // Sorts before every entry, so a search that ends at position 0 must still compare the
        // text found there.
        QTest::newRow("empty") << QString();
        QTest::newRow("replacement character") << text({0xFFFD});
        QTest::newRow("U+FE0F alone") << text({0xFE0F});
        QTest::newRow("smiling face without U+FE0F") << text({0x263A});
        QTest::newRow("red heart without U+FE0F") << text({0x2764});
        QTest::newRow("keycap without U+FE0F") << text({0x23, 0x20E3});
        QTest::newRow("number sign") << text({0x23});
        QTest::newRow("digit") << QStringLiteral("7");
        QTest::newRow("hair component alone") << text({0x1F9B0});
        QTest::newRow("regional indicator alone") << text({0x1F1E6});
        QTest::newRow("rainbow flag without U+FE0F") << text({0x1F3F3, 0x200D, 0x1F308});
        QTest::newRow("later edition: phoenix") << text({0x1F426, 0x200D, 0x1F525});
        QTest::newRow("later edition: head shaking") << text({0x1F642, 0x200D, 0x2194, 0xFE0F});
        QTest::newRow("emoji and a letter") << text({0x1F44D, U'a'});
        // The beginning of longer entries such as the one at position 3059, so a match of the
        // prefix alone must not count.
        QTest::newRow("part of a sequence") << text({0x1F9D1, tone(1), 0x200D});
    }

    void textsThatAreNotOneEmojiAreNotFound()
    {
        QFETCH(QString, candidate);
        QCOMPARE(findEmojiSequence(emojiCatalogue, candidate), std::nullopt);
        QCOMPARE(emojiRowOf(candidate), std::nullopt);
    }

    // The view covers rows 1583 to 1851 but keeps the full sorted range, so it finds thumbs up
    // although that is no flag. Its index to rows is null, so only a position can be had from it,
    // and the search must not read that member.
    void aCategoryViewSearchesTheWholeSortedRange()
    {
        // As the category list makes them: rows of one group, the sorted range of all.
        const EmojiTables flags{269, emojiNames + 1583, emojiGroups + 1583, emojiSearchKeys + 1583,
            emojiVariations + 1583, emojiCatalogue.sortedBegin, emojiCatalogue.sortedEnd, nullptr};
        QCOMPARE(findEmojiSequence(flags, text({0x1F44D})), std::optional<qsizetype>(990));
        QCOMPARE(findEmojiSequence(flags, text({0x261D})), std::nullopt);
        // Row numbers within the view start at 0: its last row, 268, is row 1583 + 268 = 1851 of
        // the catalogue.
        QCOMPARE(flags.names[flags.count - 1], emojiNames[1851]);
    }
};

std::unique_ptr<QObject> emoji_test::makeEmojiSortedIndexTest()
{
    return std::make_unique<EmojiSortedIndexTest>();
}

#include "EmojiSortedIndexTest.moc"
