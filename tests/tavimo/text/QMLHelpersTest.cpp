/*
 * Checks the object that QML calls for text helpers, both its meta-object interface and its
 * results. Mentions are compared with what the functions in textforms return, so these tests cover
 * the passing on of arguments and not the look of a pill. Most slots share one helper object built
 * without a mention lookup; the editor test builds its own with a lookup that knows one person.
 */
#include "support/TestRegistry.h"
#include "tavimo/models/contacts/Contact.h"
#include "tavimo/text/QMLHelpers.h"
#include "tavimo/text/TextConversions.h"

#include "communication-sdk/Participant.h"
#include "communication-sdk/TextWithMentions.h"

#include <QMetaMethod>
#include <QtTest>

namespace {

// Takes over the base constructors and makes setId public here, so that a test can set the id
// itself.
struct StoredParticipant : vantorel::Participant {
    using vantorel::Participant::Participant;
    using vantorel::BaseParticipant::setId;
};

// A participant tied to no messenger, as the weak pointer is empty. Its id and names give the
// markup "@<u1(Ann Lee)>" that the tests below expect.
std::shared_ptr<vantorel::Participant> ann() {
    auto participant = std::make_shared<StoredParticipant>("sip:ann@example.org", "Ann", "Lee",
                                                           vantorel::ParticipantType{},
                                                           std::weak_ptr<vantorel::MessengerImpl>());
    participant->setId("u1");
    return participant;
}

} // namespace

class QMLHelpersTest : public QObject {
    Q_OBJECT
private slots:
    // QML calls these by name; their order and argument names are part of the interface.
    void invokablesInOrder() {
        const QStringList expected{
            "graphemeClusterStart(QString,qsizetype)", "stringIsSingleEmoji(QString)", "isEmptyOrWhitespace(QString)",
            "singleUnicodeEmojiToImagePath(QString)", "singleUnicodeEmojiToImage(QString,int)",
            "unicodeEmojiToRichText(QString,int)", "richTextEmojiToUnicode(QString)", "markdownEmojiToUnicode(QString)",
            "escapeRichText(QString)", "toWhitespacePreservingFormat(QString)", "formatLink(QString,QString,int)",
            "unwrapComSdkMessage(QString,int)", "formatAttachmentContext(QString,QString,QDateTime)", "formatSi(int)",
            "formatIsoDateTime(QDateTime)",
            "mentionImage(Contact*,int)", "setClipboardText(QString)", "identifyClipboardMime()",
            "identifyDropEventMime(QDropEvent*)", "newSearchTextState(int)", "isLightColor(QColor)", "directoryExists(QString)",
            "debugBreak(QString)", "debugBreak()", "tryParseHumanTime(QString)", "tryParseHumanDuration(QString)"};
        const QMetaObject& meta = QMLHelpers::staticMetaObject;
        QStringList found;
        // Starting at methodOffset() leaves out what QObject declares, and the type check leaves
        // out signals and slots. The list is compared in order, so a new or moved invokable must
        // be entered in the same place above.
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            if (meta.method(i).methodType() == QMetaMethod::Method) {
                found.append(QString::fromLatin1(meta.method(i).methodSignature()));
            }
        }
        QCOMPARE(found, expected);
        // Signatures carry types only, so an argument's name has to be compared separately.
        QCOMPARE(meta.method(meta.indexOfMethod("graphemeClusterStart(QString,qsizetype)")).parameterNames().last(),
                 QByteArray("graphMeClusterEnd"));
    }

    void smallChecks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("emptyOrWhitespace");
        QTest::newRow("null") << QString() << true;
        QTest::newRow("blanks, tabs, line feeds") << " \t\n " << true;
        QTest::newRow("text") << " a " << false;
    }
    void smallChecks() {
        QFETCH(QString, text);
        QFETCH(bool, emptyOrWhitespace);
        QCOMPARE(helpers.isEmptyOrWhitespace(text), emptyOrWhitespace);
    }

    void lightColours_data() {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("light");
        QTest::newRow("white") << QColor(Qt::white) << true;
        QTest::newRow("black") << QColor(Qt::black) << false;
        QTest::newRow("invalid") << QColor() << false;
        // The limit belongs to the light side: 150 is light and 149 is not. An invalid colour
        // counts as not light.
        QTest::newRow("lightness 150") << QColor::fromHsl(0, 0, 150) << true;
        QTest::newRow("lightness 149") << QColor::fromHsl(0, 0, 149) << false;
    }
    void lightColours() {
        QFETCH(QColor, color);
        QFETCH(bool, light);
        QCOMPARE(helpers.isLightColor(color), light);
    }

    void graphemeClusters() {
        // Positions are UTF-16 units: "a" is at 0, the thumb with its skin tone takes 1 to 4 as
        // one cluster, and "b" is at 5. Looking back from 5 therefore gives 1, from 1 gives 0, and
        // from 0 gives -1, as nothing comes before.
        const QString text = QStringLiteral("a") + QString::fromUcs4(U"\U0001F44D\U0001F3FB") + u'b';
        QCOMPARE(helpers.graphemeClusterStart(text, 5), 1);
        QCOMPARE(helpers.graphemeClusterStart(text, 1), 0);
        QCOMPARE(helpers.graphemeClusterStart(text, 0), -1);
    }

    void mentionImages() {
        Contact contact(ann());
        QCOMPARE(helpers.mentionImage(&contact, 16), textforms::mentionHtml("@<u1(Ann Lee)>", "u1", 16));
        // No contact and a contact without a participant must give the same pill as a null
        // participant.
        QCOMPARE(helpers.mentionImage(nullptr, 16), textforms::participantMentionHtml(nullptr, 16));
        Contact empty(nullptr);
        QCOMPARE(helpers.mentionImage(&empty, 16), textforms::participantMentionHtml(nullptr, 16));
    }

    void editTextIntoTheEditor() {
        const auto person = ann();
        // Plays the messenger's part: it reports the person's markup as a mention at its byte
        // position. The lambda holds its own shared pointer, so the person lives as long as the
        // lookup.
        QMLHelpers resolving(
            [person](const std::string& text) {
                vantorel::TextWithMentions result{{}, text};
                const std::string markup = person->getMentionText();
                // Only the first occurrence is reported. In "a &lt; @<u1(Ann Lee)>!" it starts at
                // byte 7 and is 14 bytes long.
                if (const auto at = text.find(markup); at != std::string::npos) {
                    result.mentions.push_back(std::make_shared<vantorel::Mention>(
                        person, 0, int(at), int(at), int(markup.size())));
                }
                return result;
            },
            nullptr);
        // Edit text is escaped already, so "&lt;" must come through unchanged rather than as
        // "&amp;lt;".
        const QString rich = resolving.unwrapComSdkMessage(QStringLiteral("a &lt; @<u1(Ann Lee)>!"), 16);
        QCOMPARE(rich, QStringLiteral("<p style='white-space: pre-wrap'>a &lt; ") +
                           textforms::participantMentionHtml(person.get(), 16) + QStringLiteral("!</p>"));
        // Without a messenger the markup stays text.
        QCOMPARE(helpers.unwrapComSdkMessage(QStringLiteral("@<u1(Ann Lee)>"), 16),
                 QStringLiteral("<p style='white-space: pre-wrap'>@&lt;u1(Ann Lee)&gt;</p>"));
    }

    void noDebuggerTracesTheTests() {
        // Comes first because the calls below rely on it; under a debugger this test fails here.
        QVERIFY(!QMLHelpers::debuggerAttached());
        helpers.debugBreak(QStringLiteral("context")); // returns: nothing to break into
        helpers.debugBreak();
    }

private:
    // The first argument is the mention lookup; without one, markup is escaped and shown as text.
    QMLHelpers helpers{nullptr, nullptr};
};

TAVIMO_TEST_CLASS(QMLHelpersTest);

#include "QMLHelpersTest.moc"
