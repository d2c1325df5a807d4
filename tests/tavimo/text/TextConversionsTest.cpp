/*
 * Checks the conversions between the forms a chat text takes: message text, escaped edit text, the
 * rich text of the editor, and plain text for copying. Emoji travel through rich text as image
 * tags and mentions as linked images, called pills here, and both must turn back into the same
 * characters. Helpers in the unnamed namespace play the messenger, which finds mentions, and the
 * editor, which rewrites the HTML it is given. The round trip tests join these steps, while the
 * others check one conversion at a time.
 */
#include "support/TestRegistry.h"
#include "tavimo/text/TextConversions.h"

#include "communication-sdk/Participant.h"
#include "communication-sdk/TextWithMentions.h"

#include <QImage>
#include <QTextDocument>
#include <QtTest>

using namespace textforms;

namespace {

// A person as the phone book would give it, with its user id.
struct StoredParticipant : vantorel::Participant {
    using vantorel::Participant::Participant;
    using vantorel::BaseParticipant::setId;
};

std::shared_ptr<vantorel::Participant> person(const std::string& id, const std::string& first,
                                              const std::string& last) {
    auto participant = std::make_shared<StoredParticipant>("sip:" + id + "@example.org", first, last,
                                                               vantorel::ParticipantType{}, std::weak_ptr<vantorel::MessengerImpl>());
    participant->setId(id);
    return participant;
}

// The text with each given participant's markup found in it, as the messenger would.
vantorel::TextWithMentions resolve(const std::string& text,
                                   const std::vector<std::shared_ptr<vantorel::Participant>>& people) {
    // Starts with no mentions and the text unchanged.
    vantorel::TextWithMentions result{{}, text};
    std::vector<std::shared_ptr<vantorel::Mention>> found;
    for (const auto& participant : people) {
        const std::string markup = participant->getMentionText();
        // Searching on from the next byte finds repeated mentions of one person. Positions and
        // lengths are bytes of UTF-8, not QString units: an emoji such as the thumb takes four
        // bytes but two QString units.
        for (auto at = text.find(markup); at != std::string::npos; at = text.find(markup, at + 1)) {
            found.push_back(std::make_shared<vantorel::Mention>(participant, 0, static_cast<int>(at), static_cast<int>(at),
                                                                static_cast<int>(markup.size())));
        }
    }
    // The matches were gathered person by person, so a later person's mention may stand earlier in
    // the text; sorting puts them in text order.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a->getPosition() < b->getPosition(); });
    result.mentions = found;
    return result;
}

// What the editor gives back for rich text it was loaded with.
QString throughEditor(const QString& richText) {
    // QTextDocument does not return its input: toHtml() writes a whole document with its own head,
    // styles and attribute order. The conversions back must cope with that form, not with the tags
    // first produced.
    QTextDocument document;
    document.setHtml(richText);
    return document.toHtml();
}

const QString thumbsUp = QString::fromUcs4(U"\U0001F44D");
// Two code points, the thumb and a skin tone, in four UTF-16 units. The keycap below has three
// code points in three units and starts with an ordinary "#".
const QString thumbsUpLight = QString::fromUcs4(U"\U0001F44D\U0001F3FB");
const QString grinning = QString::fromUcs4(U"\U0001F600");
const QString redHeart = QString::fromUcs4(U"\u2764\uFE0F");
const QString keycapHash = QString::fromUcs4(U"#\uFE0F\u20E3");

} // namespace

class TextConversionsTest : public QObject {
    Q_OBJECT
private slots:
    void emojiImagePaths_data() {
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<QString>("path");
        // The file name leaves out the variation selector fe0f, but the fragment after "#" keeps
        // it. The heart is thus drawn from 2764.svg and still turns back into both of its code
        // points.
        QTest::newRow("variation selector") << redHeart << "/images/emoji/2764.svg#2764-fe0f";
        QTest::newRow("keycap") << keycapHash << "/images/emoji/23-20e3.svg#23-fe0f-20e3";
        QTest::newRow("skin tone") << thumbsUpLight << "/images/emoji/1f44d-1f3fb.svg#1f44d-1f3fb";
        QTest::newRow("plain") << grinning << "/images/emoji/1f600.svg#1f600";
    }
    void emojiImagePaths() {
        QFETCH(QString, emoji);
        QFETCH(QString, path);
        QCOMPARE(singleUnicodeEmojiToImagePath(emoji), path);
        // The fragment alone must restore the exact emoji; the file name could not, as it lacks
        // the selector.
        QCOMPARE(fromHexCodepoints(path.section(u'#', 1)), emoji);
        // The image itself is in the resources under the name without the fragment.
        QVERIFY2(QFile::exists(u':' + path.section(u'#', 0, 0)), qPrintable(path));
        // ... and the editor can draw it (Qt's SVG image format is at hand).
        QVERIFY2(!QImage(u':' + path.section(u'#', 0, 0)).isNull(), qPrintable(path));
    }

    void imageTagAndHexForms() {
        QCOMPARE(singleUnicodeEmojiToImage(grinning, 16),
                 QStringLiteral("<img height=\"16\" width=\"16\" src=\"/images/emoji/1f600.svg#1f600\" />"));
        // A part that is not hexadecimal becomes code point 0, so the result is A, a null
        // character and B. The length 3 is given because the null would otherwise end the literal
        // early.
        QCOMPARE(fromHexCodepoints(QStringLiteral("41-zz-42")), QString::fromUcs4(U"A\0B", 3));
        QCOMPARE(toHexCodepoints(QString()), QString());
    }

    void singleEmoji_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("single");
        QTest::newRow("empty") << QString() << false;
        // The emoji must be the whole string; even a blank after it makes the answer false.
        QTest::newRow("emoji and blank") << thumbsUp + u' ' << false;
        QTest::newRow("two emoji") << thumbsUp + grinning << false;
        QTest::newRow("skin tone") << thumbsUpLight << true;
        QTest::newRow("keycap") << keycapHash << true;
        QTest::newRow("letter") << QStringLiteral("a") << false;
    }
    void singleEmoji() {
        QFETCH(QString, text);
        QFETCH(bool, single);
        QCOMPARE(stringIsSingleEmoji(text), single);
    }

    void emojiRangesComeLastFirstAndTakeTheLongestSequence() {
        using Ranges = QList<std::pair<qsizetype, qsizetype>>;
        // Each range is a start and an end past the last unit: in "a", thumb, "b", face, the thumb
        // is 1 to 3 and the face 4 to 6. With the last range first, a caller can replace each in
        // turn without moving the ranges still to come.
        QCOMPARE(findEmojiRanges(u'a' + thumbsUp + u'b' + grinning), (Ranges{{4, 6}, {1, 3}}));
        // The skin tone belongs to the thumb's range, 0 to 4, and is not a range of its own; the
        // keycap takes 4 to 7.
        QCOMPARE(findEmojiRanges(thumbsUpLight + keycapHash), (Ranges{{4, 7}, {0, 4}}));
        // Only emoji are replaced: the "<" stays as it is, so escaping is a separate step.
        QCOMPARE(unicodeEmojiToRichText(QStringLiteral("a<") + thumbsUp, 16),
                 QStringLiteral("a<") + singleUnicodeEmojiToImage(thumbsUp, 16));
    }

    void escapingAndWrapping() {
        QCOMPARE(escapeToHtml(QStringLiteral("a<b&c\n")), QStringLiteral("a&lt;b&amp;c<br />"));
        // Input is taken as plain characters, so an entity in it is escaped once more and will be
        // displayed as typed.
        QCOMPARE(escapeToHtml(QStringLiteral("&lt;")), QStringLiteral("&amp;lt;"));
        QCOMPARE(toWhitespacePreservingFormat(QStringLiteral("x")),
                 QStringLiteral("<p style='white-space: pre-wrap'>x</p>"));
    }

    void emojiImagesBackToCharacters_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("markdown");
        QTest::addColumn<QString>("plain");
        // The fragment in the image address carries the code points here as well, so Markdown
        // needs no other source for the emoji.
        const QString mdThumbs = QStringLiteral("![image](/images/emoji/1f44d.svg#1f44d)");
        QTest::newRow("rich") << throughEditor(singleUnicodeEmojiToImage(thumbsUp, 16)) << false << thumbsUp;
        QTest::newRow("rich keeps entities as text")
            << throughEditor(QStringLiteral("a&lt;b ") + singleUnicodeEmojiToImage(redHeart, 16)) << false
            << QStringLiteral("a<b ") + redHeart;
        // A colon directly followed by a line feed after the image is dropped together with it,
        // while a colon followed by other text belongs to the message and stays.
        QTest::newRow("markdown colon and line feed") << mdThumbs + QStringLiteral(":\nx") << true << thumbsUp + u'x';
        QTest::newRow("markdown colon alone") << mdThumbs + QStringLiteral(":x") << true << thumbsUp + QStringLiteral(":x");
    }
    void emojiImagesBackToCharacters() {
        QFETCH(QString, input);
        QFETCH(bool, markdown);
        QFETCH(QString, plain);
        QCOMPARE(markdown ? markdownEmojiToUnicode(input) : richTextEmojiToUnicode(input), plain);
    }

    void replaceMatchesCallsInOrderAndReplacesEveryMatch() {
        QStringList seen;
        // The callback's result takes the place of each match, whatever its length: "1" becomes
        // "<1>" and "22" becomes "<2>", the number of digits. The list records the order of the
        // calls.
        const QString result = replaceMatches(QStringLiteral("a1b22c"), QRegularExpression(QStringLiteral("\\d+")),
                                              [&seen](const QRegularExpressionMatch& match) {
                                                  seen.append(match.captured(0));
                                                  return QStringLiteral("<%1>").arg(match.captured(0).size());
                                              });
        QCOMPARE(result, QStringLiteral("a<1>b<2>c"));
        QCOMPARE(seen, (QStringList{"1", "22"}));
    }

    void mentionPill_data() {
        QTest::addColumn<QString>("markup");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("address");
        QTest::newRow("ampersand") << "@<u1(Ann & Bo)>" << "u1" << "image://mention/16/@&lt;u1(Ann &amp; Bo)&gt;";
        // The markup stands inside a quoted attribute, where a bare quote would end the address
        // early.
        QTest::newRow("quote") << "@<u1(A\"B)>" << "u1" << "image://mention/16/@&lt;u1(A&quot;B)&gt;";
        // A name may contain what looks like a QString::arg place marker; filling the template in
        // successive arg() calls could replace it with another value.
        QTest::newRow("placeholder in a name stays text") << "@<u1(%3 %4)>" << "u1" << "image://mention/16/@&lt;u1(%3 %4)&gt;";
    }
    void mentionPill() {
        QFETCH(QString, markup);
        QFETCH(QString, id);
        QFETCH(QString, address);
        const QString pill = mentionHtml(markup, id, 16);
        // The pill is enclosed by two invisible characters, the zero-width non-joiner in front and
        // the zero-width joiner behind; code that takes pills out of a text has to reckon with
        // both.
        QVERIFY(pill.startsWith(QChar(0x200C)));
        QVERIFY(pill.endsWith(QChar(0x200D)));
        // The closing quote is part of the search, so nothing may follow the expected address.
        QVERIFY2(pill.contains(QStringLiteral("src=\"") + address + u'"'), qPrintable(pill));
        QVERIFY(pill.contains(QStringLiteral("<a href=\"participant://u1\">")));
        QVERIFY(pill.contains(QStringLiteral("style=\"vertical-align: bottom\"/></a>")));
    }

    void pillWithoutParticipantIsTheErrorPill() {
        // Without a participant the link has an empty id and the image address has "?" in place of
        // the markup.
        const QString pill = participantMentionHtml(nullptr, 12);
        QVERIFY(pill.contains(QStringLiteral("href=\"participant://\"")));
        QVERIFY(pill.contains(QStringLiteral("image://mention/12/?\"")));
    }

    void mentionLinksBecomePillsAndNothingElseChanges() {
        const QString html = QStringLiteral("<p>Hi <a href=\"participant://u1\">Ann</a> &amp; <a href=\"participant://u2\">Bo</a>!</p>");
        const QString result = convertMentionLinkToImage(html, 16);
        // The id comes from the link's address and the name from its text, and together they form
        // the markup "@<u1(Ann)>". The "&amp;" between the links must stay as it is.
        QCOMPARE(result, QStringLiteral("<p>Hi ") + mentionHtml("@<u1(Ann)>", "u1", 16) + QStringLiteral(" &amp; ") +
                             mentionHtml("@<u2(Bo)>", "u2", 16) + QStringLiteral("!</p>"));
        // Adds a document with the link colour around the same conversion, so only the frame and
        // the start of the body are checked.
        const QString formatted = formatLink(html, QStringLiteral("red"), 16);
        QVERIFY(formatted.startsWith(QStringLiteral("<html><head><style>a { color:red }</style></head><body><p>Hi ")));
        QVERIFY(formatted.endsWith(QStringLiteral("</body></html>")));
    }

    // Message text -> edit text -> editor -> message text keeps every character, mention and emoji.
    void roundTripsThroughTheEditor_data() {
        QTest::addColumn<QString>("message");
        // The message holds the five characters "&amp;" themselves; they must not come back as a
        // single "&".
        QTest::newRow("markup characters") << QStringLiteral("a < b && c > d <b>x</b> &amp;");
        QTest::newRow("mention") << QStringLiteral("Hi @<u1(Ann Lee)>, see @<u2(Bo Ek)>.");
        QTest::newRow("emoji") << thumbsUpLight + QStringLiteral(" ok ") + keycapHash + redHeart;
        QTest::newRow("all") << QStringLiteral("@<u1(Ann Lee)> <3 & ") + grinning + QStringLiteral("\nsecond line");
    }
    void roundTripsThroughTheEditor() {
        QFETCH(QString, message);
        const std::vector people{person("u1", "Ann", "Lee"), person("u2", "Bo", "Ek")};
        // Mentions are looked up twice because escaping moves them: in "a < @<u1(Ann Lee)>" the
        // mention starts at byte 4, but at byte 7 once "<" has become "&lt;". Positions found in
        // the message would not fit the edit text.
        const auto resolved = resolve(message.toStdString(), people);
        const QString editText = messageToEditText(resolved);
        const QString rich = editTextToRichText(resolve(editText.toStdString(), people), 16);
        QCOMPARE(QString::fromUtf8(richTextToMessageText(throughEditor(rich))), message);
    }

    void editTextKeepsMarkupAndEscapesPieces() {
        const std::vector people{person("u1", "Ann", "Lee")};
        // The text around a mention is escaped, but the mention's own markup stays raw so that it
        // can be found again in the edit text.
        QCOMPARE(messageToEditText(resolve("a<@<u1(Ann Lee)>&", people)), QStringLiteral("a&lt;@<u1(Ann Lee)>&amp;"));
        // No list of people is given here: whatever has the shape of a mention keeps its markup,
        // known or not.
        QCOMPARE(messageTextToEditText(QStringLiteral("<b>@<u9(X)>\n")), QStringLiteral("&lt;b&gt;@<u9(X)><br />"));
    }

    // Text that reaches the editor as rich text never brings markup of its own.
    void hostileEditTextStaysText_data() {
        QTest::addColumn<QString>("editText");
        QTest::newRow("script") << QStringLiteral("<script>alert(1)</script>");
        QTest::newRow("remote image") << QStringLiteral("<img src=\"https://evil.example/x.png\">");
        QTest::newRow("link") << QStringLiteral("<a href=\"javascript:alert(1)\">x</a>");
        QTest::newRow("unresolved mention") << QStringLiteral("@<u9(<b>Eve</b>)>");
        QTest::newRow("unbalanced") << QStringLiteral("<p><b>unclosed <i");
    }
    void hostileEditTextStaysText() {
        QFETCH(QString, editText);
        QTextDocument document;
        // The list of mentions is empty, so every character has to be treated as text, the unknown
        // mention included.
        document.setHtml(editTextToRichText({{}, editText.toStdString()}, 16));
        // The document must show exactly what was typed; the checks below then make sure that no
        // image or link came from it.
        QCOMPARE(document.toPlainText(), editText);
        QVERIFY(!document.toHtml().contains(QStringLiteral("<img")));
        QVERIFY(!document.toHtml().contains(QStringLiteral("<a ")));
    }

    void copiedPlainTextNamesMentionsAndEmoji() {
        const std::vector people{person("u1", "Ann", "Lee")};
        const QString message = QStringLiteral("Hi @<u1(Ann Lee)> ") + thumbsUp;
        // This message has nothing to escape, so it can serve as edit text directly.
        const QString rich = editTextToRichText(resolve(message.toStdString(), people), 16);
        // A copied mention becomes "@" and the name, without the id or brackets, and the emoji
        // image becomes its character again.
        QCOMPARE(richTextToPlainText(throughEditor(rich)), QStringLiteral("Hi @Ann Lee ") + thumbsUp);
    }
};

TAVIMO_TEST_CLASS(TextConversionsTest);

#include "TextConversionsTest.moc"
