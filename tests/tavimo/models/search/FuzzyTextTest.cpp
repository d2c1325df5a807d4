// The fuzzy matcher over Qt text: scores and marked positions, graphemes as single
// characters, escaping of the marked text and the search budget.

#include "support/TestRegistry.h"
#include "tavimo/models/search/FuzzyText.h"

#include <QtTest>

namespace {

std::optional<vantorel::FuzzyMatch> matchOf(const QString& query, const QString& text) {
    return FuzzyText(text).match(FuzzyText::query(query));
}

// The marked text of a match, or "no match".
QString marked(const QString& query, const QString& text) {
    const FuzzyText fuzzy(text);
    const auto match = fuzzy.match(FuzzyText::query(query));
    return match ? fuzzy.highlight(*match) : QStringLiteral("no match");
}

} // namespace

class FuzzyTextTest : public QObject {
    Q_OBJECT
private slots:
    void scoresAndMarks_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("score");
        QTest::addColumn<QString>("highlighted");
        QTest::newRow("whole text") << "a" << "a" << 0 << "<u><b>a</b></u>";
        QTest::newRow("cheapest of three") << "a" << "banana" << 405 << "banan<u><b>a</b></u>";
        QTest::newRow("run inside") << "an" << "banana" << 601 << "b<u><b>an</b></u>ana";
        QTest::newRow("word starts") << "js" << "John Smith" << 1190 << "<u><b>J</b></u>ohn <u><b>S</b></u>mith";
        QTest::newRow("capitals exactly") << "JS" << "John Smith" << 1190
                                          << "<u><b>J</b></u>ohn <u><b>S</b></u>mith";
        QTest::newRow("empty query") << "" << "John" << 0 << "John";
        QTest::newRow("space in query") << "n s" << "John Smith" << 603 << "Joh<u><b>n S</b></u>mith";
    }
    void scoresAndMarks() {
        QFETCH(QString, query);
        QFETCH(QString, text);
        QFETCH(int, score);
        QFETCH(QString, highlighted);
        const auto match = matchOf(query, text);
        QVERIFY(match);
        QCOMPARE(match->score, score);
        QCOMPARE(marked(query, text), highlighted);
    }

    void queriesThatDoNotMatch_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("text");
        QTest::newRow("capital not in text") << "Js" << "John Smith";
        QTest::newRow("longer than text") << "abc" << "ab";
        QTest::newRow("missing character") << "x" << "banana";
        QTest::newRow("out of order") << "ba" << "ab";
        QTest::newRow("empty text") << "a" << "";
    }
    void queriesThatDoNotMatch() {
        QFETCH(QString, query);
        QFETCH(QString, text);
        QVERIFY(!matchOf(query, text));
    }

    // Each of these texts is one character as a user sees it, several code points long.
    void graphemesAreSingleCharacters_data() {
        QTest::addColumn<QString>("grapheme");
        QTest::newRow("emoji with skin tone") << QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
        QTest::newRow("flag") << QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
        QTest::newRow("combining mark") << QString::fromUtf8("e\xCC\x81");
        QTest::newRow("family") << QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    }
    void graphemesAreSingleCharacters() {
        QFETCH(QString, grapheme);
        const QString text = "x" + grapheme + "y";
        QCOMPARE(QStringAdapter::graphemes(text), QStringList({"x", grapheme, "y"}));
        // One position: a start at 1 and a last grapheme before the end.
        QCOMPARE(matchOf(grapheme, text)->score, 401 + 200);
        QCOMPARE(marked(grapheme + "y", text), "x<u><b>" + grapheme + "y</b></u>");
        // Part of a grapheme is not a character of the text.
        if (grapheme.size() > 2) {
            QVERIFY(!matchOf(grapheme.left(2), "a" + grapheme));
        }
    }

    void foldingCoversLongGraphemes() {
        const QString upper = QString::fromUtf8("E\xCC\x81");
        const QString lower = QString::fromUtf8("e\xCC\x81");
        QCOMPARE(matchOf(lower, upper + "cole")->score, 200);
        QVERIFY(!matchOf(upper, lower + "cole"));
        QVERIFY(QStringAdapter::isSpace(QStringAdapter::unitOf("\r\n")));
        QVERIFY(!QStringAdapter::isSpace(QStringAdapter::unitOf(QString::fromUtf8(" \xCC\x81"))));
    }

    // Names are set by other users and shown as rich text: the marked text must not carry
    // their markup.
    void markedTextIsEscaped_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("highlighted");
        QTest::newRow("tag, unmatched") << "x" << "<img src=x>" << "&lt;img src=<u><b>x</b></u>&gt;";
        QTest::newRow("tag, matched") << "<i" << "<img src=x>" << "<u><b>&lt;i</b></u>mg src=x&gt;";
        QTest::newRow("ampersand and quote") << "b" << "a&\"b" << "a&amp;&quot;<u><b>b</b></u>";
        QTest::newRow("empty query") << "" << "<b>" << "&lt;b&gt;";
    }
    void markedTextIsEscaped() {
        QFETCH(QString, query);
        QFETCH(QString, text);
        QFETCH(QString, highlighted);
        QCOMPARE(marked(query, text), highlighted);
    }

    // Many partial matches use up the search's states before any is complete: that is no
    // match, not the partial one.
    void aSearchOutOfStatesIsNoMatch() {
        const QString text = "b" + QString(100, 'a');
        QVERIFY(!matchOf("aab", text));
        // Within the budget the same kind of text does match.
        QVERIFY(matchOf("ab", "a" + QString(3, 'a') + "b"));
    }
};

TAVIMO_TEST_CLASS(FuzzyTextTest);

#include "FuzzyTextTest.moc"
