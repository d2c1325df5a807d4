/*
 * Checks the text that a message view puts in a bubble: the placeholder that stands in for an
 * unreadable message, and the HTML made from plain text and from Markdown. Most checks are tables,
 * in which a _data function fills the rows and the function of the same name runs once for each.
 * The static conversions are called directly. The expiry test builds a view over a draft and hands
 * it newer drafts through updateMessagePtr, counting what it announces. No database, room or
 * engine is involved, and the test functions share no state.
 */
#include "support/TestRegistry.h"
#include "tavimo/models/messages/MessageNormal.h"

#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/MessageExpiryState.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Time.h"
#include "handlers/markdown/MarkdownParser.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

namespace {

using Expiry = vantorel::MessageExpiryState;

// The weak pointer is empty, so locking it yields null: the message has its text but no messenger
// to ask. Each call returns a new object, which lets a test hand a view another snapshot with the
// same content.
std::shared_ptr<vantorel::MessageNormal> draft(const std::string& text) {
    return std::make_shared<vantorel::MessageNormal>(text, std::weak_ptr<vantorel::MessengerImpl>());
}

// The test table holds the state as int, and QTest checks each value's type against its column, so
// the enumerator must be cast before it goes into a row.
int expiry(Expiry state) {
    return static_cast<int>(state);
}

// The bare wording, shared by two rows: the plain one expects it as it stands, the rich one inside
// an <i> element.
const QString undecryptable = QStringLiteral("Message could not be decrypted, please contact sender");

} // namespace

class MessageNormalTest : public QObject {
    Q_OBJECT
private slots:
    // Each row feeds the five inputs of placeholderText and the answer it should give. The text
    // column tells two cases apart that look alike: a null string means no placeholder at all, an
    // empty one means a placeholder that is blank.
    void placeholders_data() {
        QTest::addColumn<bool>("decryptable");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("own");
        QTest::addColumn<int>("expiry");
        QTest::addColumn<bool>("rich");
        QTest::addColumn<QString>("text"); // null: the message's own text
        const int sent = vantorel::ChatMessageStatusSent;
        const int deleted = vantorel::ChatMessageStatusDeleted;
        QTest::newRow("undecryptable rich") << false << sent << false << 0 << true << "<i>" + undecryptable + "</i>";
        QTest::newRow("undecryptable plain") << false << sent << true << 0 << false << undecryptable;
        QTest::newRow("deleted") << true << deleted << true << 0 << true
                                 << QStringLiteral("<i>This message has been deleted</i>");
        // Differs from the next row only in who sent the message: with the same expired state, the
        // sender still sees the text and everyone else gets the placeholder.
        QTest::newRow("own expired shows its text") << true << sent << true << expiry(Expiry::Expired) << true << QString();
        QTest::newRow("other expired") << true << sent << false << expiry(Expiry::Expired) << true
                                       << QStringLiteral("This message is no longer available");
        QTest::newRow("too early") << true << sent << false << expiry(Expiry::TooEarly) << true
                                   << QStringLiteral("This message is currently locked");
        // Shares its wording with the too early state. The expiry texts carry no markup: the two
        // rows above expect bare text though they ask for rich output, unlike the deleted and
        // undecryptable ones, which come in italics.
        QTest::newRow("not opened") << true << sent << false << expiry(Expiry::NotOpened) << false
                                    << QStringLiteral("This message is currently locked");
        QTest::newRow("visible") << true << sent << false << expiry(Expiry::Visible) << true << QString();
        QTest::newRow("normal") << true << sent << false << expiry(Expiry::Normal) << true << QString();
        // QStringLiteral("") is empty but not null, so this row demands a placeholder that shows
        // nothing, where the two rows above demand none.
        QTest::newRow("original") << true << sent << false << expiry(Expiry::Original) << true << QStringLiteral("");
    }
    void placeholders() {
        QFETCH(bool, decryptable);
        QFETCH(int, status);
        QFETCH(bool, own);
        QFETCH(int, expiry);
        QFETCH(bool, rich);
        QFETCH(QString, text);
        const auto placeholder = MessageNormal::placeholderText(decryptable, status, own, expiry, rich);
        // Presence is compared first because QString treats null and empty as equal: the
        // comparison of texts below could not tell a missing placeholder from a blank one.
        QCOMPARE(placeholder.has_value(), !text.isNull());
        if (placeholder) {
            QCOMPARE(*placeholder, text);
        }
    }

    void plainMessagesAsRichText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");
        QTest::newRow("markup characters") << "a<b & c>" << "a&lt;b &amp; c&gt;";
        QTest::newRow("line breaks") << "one\ntwo" << "one<br />two";
        QTest::newRow("mention") << "hi @<u1(Ann Lee)>!" << "hi <a href=\"participant://u1\">Ann Lee</a>!";
        // The name ends at the bracket that is followed by '>', not at the first closing one.
        // Stopping after "Sales" would cut the name short and leave " Lee)>" in the text.
        QTest::newRow("name with a bracket")
            << "@<u1(Ann (Sales) Lee)> ok" << "<a href=\"participant://u1\">Ann (Sales) Lee</a> ok";
        QTest::newRow("web address") << "see example.org now"
                                     << "see <a href=\"https://example.org\">example.org</a> now";
        QTest::newRow("mail address") << "mail ann@example.org" << "mail <a href=\"mailto:ann@example.org\">ann@example.org</a>";
        // An address that already has a scheme must not get a second one, and its query string
        // stays part of the link.
        QTest::newRow("scheme kept") << "https://example.org/a?b=1"
                                     << "<a href=\"https://example.org/a?b=1\">https://example.org/a?b=1</a>";
        // The two parts of a mention are escaped differently. The id lands in a URL, so its quote
        // and angle brackets become %22, %3E and %3C; the name is element content, so its brackets
        // become &lt; and &gt;. The quote in the id can therefore not end the href attribute
        // early.
        QTest::newRow("mention id and name escaped")
            << "@<u1\"><script>x(<img src=x onerror=y>)>"
            << "<a href=\"participant://u1%22%3E%3Cscript%3Ex\">&lt;img src=x onerror=y&gt;</a>";
        // A break inside a name comes out as <br/>, one in the running text as <br />, as the
        // second row shows.
        QTest::newRow("line break in a name") << "@<u1(Ann\nLee)>" << "<a href=\"participant://u1\">Ann<br/>Lee</a>";
    }
    void plainMessagesAsRichText() {
        QFETCH(QString, text);
        QFETCH(QString, html);
        QCOMPARE(MessageNormal::toRichText(text), html);
    }

    // Whatever a sender writes is shown as text: no element, image or script link of its own.
    void hostileTextsRenderInert_data() {
        // The first rows are markup or addresses in the running text. The last two put them in the
        // name and the id of a mention, which end up in the text and the target of a link that
        // toRichText makes itself.
        QTest::addColumn<QString>("text");
        QTest::newRow("script") << "<script>alert(1)</script>";
        QTest::newRow("image") << "<img src=\"https://evil.example/t.png\">";
        QTest::newRow("javascript link") << "<a href=\"javascript:alert(1)\">x</a>";
        QTest::newRow("javascript address") << "javascript://evil.example/%0aalert(1)";
        QTest::newRow("unbalanced") << "<b><i>bold <u";
        QTest::newRow("mention name") << "@<u1(<img src=https://evil.example/t.png>)>";
        QTest::newRow("mention id") << "@<\" onclick=\"x(Eve)>";
    }
    void hostileTextsRenderInert() {
        QFETCH(QString, text);
        const QString html = MessageNormal::toRichText(text);
        // Parsing the result the way a rich text view does shows what would be displayed, which a
        // search of the string alone cannot.
        QTextDocument document;
        document.setHtml(html);
        // What QML would show: every link a web, mail or participant link; no images, no
        // element taken from the text.
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            // Images and links are properties of a fragment's character format, so every fragment
            // of every block has to be looked at.
            for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
                const QTextCharFormat format = fragment.fragment().charFormat();
                QVERIFY2(!format.isImageFormat(), qPrintable(html));
                const QString target = format.anchorHref();
                // An empty target means that the fragment is no link. All others must start with
                // one of the three schemes that the conversion itself produces.
                QVERIFY2(target.isEmpty() || target.startsWith(QStringLiteral("participant://")) ||
                             target.startsWith(QStringLiteral("https://")) || target.startsWith(QStringLiteral("mailto:")),
                         qPrintable(target));
            }
        }
        // The walk sees formats, not elements, so a script element could pass it unnoticed.
        // Escaped text does not match here, as its bracket reads &lt;.
        QVERIFY2(!html.contains(QStringLiteral("<script")) && !html.contains(QStringLiteral("<img")), qPrintable(html));
    }

    void struckThroughMarkdownBecomesS() {
        vantorel::MarkdownParser parser;
        const QString html = QString::fromStdString(parser.toHtml("keep ~~gone~~ <script>x</script>"));
        // Makes sure that the parser really emits <del>; otherwise the checks on the converted
        // text would say nothing about the replacement.
        QVERIFY2(html.contains(QStringLiteral("<del>gone</del>")), qPrintable(html));
        const QString shown = MessageNormal::markdownHtmlToRichText(html);
        QVERIFY2(shown.contains(QStringLiteral("<s>gone</s>")), qPrintable(shown));
        QVERIFY(!shown.contains(QStringLiteral("<del>")));
        QVERIFY(!shown.contains(QStringLiteral("<script")));
    }

    // A bubble follows a visibility window that arrives or changes through the message, not
    // through the roles its row was made with.
    void aNewerSnapshotAnnouncesItsExpiry() {
        MessageNormal view(draft("hello"), nullptr);
        QVERIFY(!view.property("hasExpiry").toBool());
        QSignalSpy expiry(&view, &Message::ExpiryUpdated);
        // Another object with the same text and no window: a new pointer alone is no reason to
        // announce an expiry.
        view.updateMessagePtr(draft("hello"));
        QCOMPARE(expiry.count(), 0);

        const auto locked = draft("hello");
        // An hour is far longer than the test runs, so the state cannot turn from too early to
        // visible before it is read.
        const qint64 inAnHour = QDateTime::currentMSecsSinceEpoch() + 3'600'000;
        locked->setVisibleNotBefore(std::make_shared<vantorel::Time>(inAnHour));
        view.updateMessagePtr(locked);
        QCOMPARE(expiry.count(), 1);
        QVERIFY(view.property("hasExpiry").toBool());
        QCOMPARE(view.property("expiryState").toInt(), int(MessageExpiryStates::TOOEARLY));
        QVERIFY(view.property("expiryInfoText").toString().startsWith(QStringLiteral("Visible from ")));

        // Losing the window is a change as well, so the count rises to two and a bubble can drop
        // its expiry line.
        view.updateMessagePtr(draft("hello"));
        QCOMPARE(expiry.count(), 2);
        QVERIFY(!view.property("hasExpiry").toBool());
    }

    void formattedTextOfAPlainDraft() {
        const auto message = draft("a<b");
        // The flag picks rich or plain output. Only the rich form is escaped; the plain one must
        // give back exactly what was typed.
        QCOMPARE(MessageNormal::getDisplayText(message, true), QStringLiteral("a&lt;b"));
        QCOMPARE(MessageNormal::getDisplayText(message, false), QStringLiteral("a<b"));
    }
};

TAVIMO_TEST_CLASS(MessageNormalTest);

#include "MessageNormalTest.moc"
