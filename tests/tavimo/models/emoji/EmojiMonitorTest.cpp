/*
 * Types text into real QML editors and records the ranges the monitor reports. The monitor is
 * linked to an editor's text document first, then a signal spy is attached, and each insertion
 * into the document may lead to signals. The expected ranges are start and end positions in the
 * document, the end not included. Further tests swap the document or take it away and check that
 * the old one is no longer watched.
 */
#include "tavimo/models/emoji/EmojiMonitor.h"

#include "support/TestRegistry.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTextCursor>
#include <QtTest>
#include <memory>
#include <utility>

namespace {

using Range = std::pair<int, int>;

// Four bytes in UTF-8 but two units in a QString, which is what the expected ranges count.
const QString kGrinningFace = QString::fromUtf8("\xF0\x9F\x98\x80");
const QString kThumbsUp = QString::fromUtf8("\xF0\x9F\x91\x8D");
const QString kMediumSkinTone = QString::fromUtf8("\xF0\x9F\x8F\xBD");

// A QML text editor, as the message composer has one.
class Editor {
public:
    // If the component cannot be created, the cast leaves the item null. A test can ask exists()
    // before document(), which uses the item unchecked.
    explicit Editor(QQmlEngine& engine) {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nTextEdit {}", QUrl());
        item_.reset(qobject_cast<QQuickItem*>(component.create()));
    }
    QQuickTextDocument* document() const {
        return item_->property("textDocument").value<QQuickTextDocument*>();
    }
    // One change of the content: the text typed at the end.
    void type(const QString& text) const {
        // A new cursor stands at the start of the document, so it is moved to the end before the
        // insertion.
        QTextCursor cursor(document()->textDocument());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
    }
    bool exists() const { return item_ != nullptr; }

private:
    std::unique_ptr<QQuickItem> item_;
};

// Takes the two arguments of each signal as start and end, in the order the signals came.
QList<Range> rangesOf(const QSignalSpy& spy) {
    QList<Range> ranges;
    for (const QList<QVariant>& signal : spy) {
        ranges.append({signal[0].toInt(), signal[1].toInt()});
    }
    return ranges;
}

} // namespace

class EmojiMonitorTest : public QObject {
    Q_OBJECT
private slots:
    void everyEmojiOfTheTextIsReportedLastFirst_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<Range>>("ranges");
        QTest::newRow("plain text") << QStringLiteral("hello") << QList<Range>();
        // The units are a at 0, the face at 1 and 2, b at 3 and the thumb at 4 and 5. Reporting
        // from the end means that a receiver replacing {4, 6} leaves {1, 3} valid.
        QTest::newRow("two emoji") << QStringLiteral("a") + kGrinningFace + "b" + kThumbsUp
                                   << QList<Range>({{4, 6}, {1, 3}});
        // Thumb and tone take two units each and are reported as the one range {0, 4}, not as two
        // emoji.
        QTest::newRow("a skin tone belongs to its emoji")
            << kThumbsUp + kMediumSkinTone << QList<Range>({{0, 4}});
    }
    void everyEmojiOfTheTextIsReportedLastFirst() {
        QFETCH(QString, text);
        QFETCH(QList<Range>, ranges);
        QQmlEngine engine;
        Editor editor(engine);
        QVERIFY(editor.exists());
        EmojiMonitor monitor;
        monitor.setTextDocument(editor.document());
        QCOMPARE(monitor.textDocument(), editor.document());
        QSignalSpy inserted(&monitor, &EmojiMonitor::textEmojiInserted);
        editor.type(text);
        QCOMPARE(rangesOf(inserted), ranges);
    }

    void aChangeElsewhereReportsTheEmojiAgain() {
        QQmlEngine engine;
        Editor editor(engine);
        EmojiMonitor monitor;
        monitor.setTextDocument(editor.document());
        editor.type(kGrinningFace);
        // Attached after the face was typed, so the range below can come only from typing the x.
        // Receivers must expect the same emoji again on a later change.
        QSignalSpy inserted(&monitor, &EmojiMonitor::textEmojiInserted);
        editor.type(QStringLiteral("x"));
        QCOMPARE(rangesOf(inserted), QList<Range>({{0, 2}}));
    }

    void aSecondDocumentReplacesTheFirst() {
        QQmlEngine engine;
        Editor first(engine);
        Editor second(engine);
        EmojiMonitor monitor;
        monitor.setTextDocument(first.document());
        // Linking over an existing document is allowed but logs this warning, which must be
        // announced to the test beforehand.
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression("^Replacing the linked document for EmojiMonitor\\(.*\\) \\( "
                                             "QQuickTextDocument\\(.*\\) \\). This is probably a mistake$"));
        monitor.setTextDocument(second.document());
        QCOMPARE(monitor.textDocument(), second.document());
        QSignalSpy inserted(&monitor, &EmojiMonitor::textEmojiInserted);
        // The monitor has to let go of the first document, or typing here would still be reported.
        first.type(kGrinningFace);
        QVERIFY(inserted.isEmpty());
        second.type(kThumbsUp);
        QCOMPARE(rangesOf(inserted), QList<Range>({{0, 2}}));
    }

    void noDocumentWatchesNothing() {
        QQmlEngine engine;
        Editor editor(engine);
        EmojiMonitor monitor;
        // Null is accepted while nothing is linked, and a document can still be linked after it.
        monitor.setTextDocument(nullptr);
        monitor.setTextDocument(editor.document());
        // Taking a linked document away counts as replacing it and logs the same warning.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Replacing the linked document"));
        monitor.setTextDocument(nullptr);
        QSignalSpy inserted(&monitor, &EmojiMonitor::textEmojiInserted);
        editor.type(kGrinningFace);
        QVERIFY(inserted.isEmpty());
        QCOMPARE(monitor.textDocument(), nullptr);
    }
};

TAVIMO_TEST_CLASS(EmojiMonitorTest);

#include "EmojiMonitorTest.moc"
