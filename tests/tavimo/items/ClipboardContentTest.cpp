/*
 * Checks how rich text, shown text, images and files turn into clipboard data and are then
 * identified again when pasted. Copies go out through QMLHelpers or the clipboardcontent
 * functions, either onto the application's clipboard or into a QMimeData built in the test, and
 * come back as an IdentifiedMimeContent whose category says which getter holds the data. Whether a
 * copy offers readable formats or just an internal token depends on a flag that the helpers read
 * through a callback. The clipboard, the most recent token and that flag outlive a single test
 * function, so a test sets up what it relies on.
 */
#include "support/TestRegistry.h"
#include "tavimo/items/ClipboardContent.h"
#include "tavimo/items/IdentifiedMimeContent.h"
#include "tavimo/text/QMLHelpers.h"
#include "tavimo/text/TextConversions.h"

#include "communication-sdk/TextWithMentions.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTextDocument>
#include <QtEndian>
#include <QtTest>

#include <memory>

namespace {

using Content = std::unique_ptr<IdentifiedMimeContent>;

// One character outside the basic plane: two UTF-16 units in a QString and four bytes in UTF-8.
// The copy tests therefore also notice a conversion that splits a surrogate pair.
const QString thumbsUp = QString::fromUcs4(U"\U0001F44D");

// The editor's rich text of a selection holding the text (no mentions resolved).
QString editorSelection(const QString& editText) {
    // The detour through a QTextDocument yields the whole HTML document that toHtml() writes, with
    // its head and styles, so the copy has to extract the text from that and not from a bare
    // fragment.
    QTextDocument document;
    document.setHtml(textforms::editTextToRichText({{}, editText.toStdString()}, 16));
    return document.toHtml();
}

// The name under which Qt presents a native Windows format that it has no conversion for. The
// quotes belong to the name, and a differently spelt one would simply count as another format.
QString windowsFormat(const QString& value) {
    return QStringLiteral("application/x-qt-windows-mime;value=\"%1\"").arg(value);
}

// A FileGroupDescriptorW block naming the files; count may claim more than it holds.
QByteArray fileGroup(const QStringList& names, quint32 count) {
    // A 4-byte count, then 592 bytes per file with the name 72 bytes in: the second name starts at
    // 4 + 592 + 72 = 668. The zero fill ends each name, which holds for names shorter than (592 -
    // 72) / 2 = 260 UTF-16 units; the copy below checks no length.
    QByteArray block(4 + 592 * names.size(), '\0');
    qToLittleEndian<quint32>(count, block.data());
    for (qsizetype i = 0; i < names.size(); ++i) {
        char* name = block.data() + 4 + 592 * i + 72;
        for (qsizetype c = 0; c < names[i].size(); ++c) {
            qToLittleEndian<quint16>(names[i][c].unicode(), name + 2 * c);
        }
    }
    return block;
}

// The index is the position of the file's descriptor in the group block, counted from 0; it is
// what ties the bytes to a name.
QString contentsFormat(int index) {
    return QStringLiteral("application/x-qt-windows-mime;value=\"FileContents\";index=%1").arg(index);
}

} // namespace

class ClipboardContentTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and each data row, so a test that allows copying
    // out does not leave it allowed for the next one.
    void init() { copyAllowed = false; }

    void copyWithoutTheFeatureStaysInTheProgram() {
        helpers.setClipboardText(editorSelection(QStringLiteral("a &lt; b @<u1(Ann Lee)> ") + thumbsUp));
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        // Comparing the whole list, not just looking for the token, shows that no text or HTML
        // format is offered beside it.
        QCOMPARE(data->formats(), QStringList{QLatin1String(clipboardcontent::kTokenFormat)});
        QVERIFY(data->text().isEmpty());
        // 38 bytes is the length of a UUID in braces: 32 digits, 4 hyphens and 2 braces. The
        // copied text itself is thus not in the data.
        QCOMPARE(data->data(QLatin1String(clipboardcontent::kTokenFormat)).size(), 38);

        // The identify functions hand over a raw pointer that the caller must delete, hence the
        // Content wrapper around each result.
        const Content pasted(helpers.identifyClipboardMime());
        QCOMPARE(pasted->category(), IdentifiedMimeContent::InternalRichText);
        // Message text handed on as edit text: escaped pieces, the mention as markup.
        QCOMPARE(pasted->getInternalRichText(), QStringLiteral("a &lt; b @<u1(Ann Lee)> ") + thumbsUp);
        QVERIFY(pasted->getText().isNull());
        QVERIFY(pasted->getUrls().isEmpty() && pasted->getFiles().isEmpty());
    }

    // One selection in three forms: the plain text shows the mention as "@Ann Lee", the rich
    // format keeps its markup but has "<3" unescaped, and pasting escapes that to "&lt;3" while
    // the mention stays markup.
    void copyWithTheFeatureGivesOtherProgramsPlainText() {
        copyAllowed = true;
        const QString pill = textforms::mentionHtml(QStringLiteral("@<u1(Ann Lee)>"), QStringLiteral("u1"), 16);
        QTextDocument document;
        document.setHtml(QStringLiteral("<p>Hi ") + pill + u' ' + textforms::singleUnicodeEmojiToImage(thumbsUp, 16) +
                         QStringLiteral(" &lt;3</p>"));
        helpers.setClipboardText(document.toHtml());

        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(data->text(), QStringLiteral("Hi @Ann Lee ") + thumbsUp + QStringLiteral(" <3"));
        QCOMPARE(QString::fromUtf8(data->data(QLatin1String(clipboardcontent::kRichFormat))),
                 QStringLiteral("Hi @<u1(Ann Lee)> ") + thumbsUp + QStringLiteral(" <3"));
        const Content pasted(helpers.identifyClipboardMime());
        QCOMPARE(pasted->category(), IdentifiedMimeContent::InternalRichText);
        QCOMPARE(pasted->getInternalRichText(), QStringLiteral("Hi @<u1(Ann Lee)> ") + thumbsUp + QStringLiteral(" &lt;3"));
    }

    // Text that the program shows (a message's time) leaves it only when copying out is
    // allowed; either way this program pastes it back as it was.
    void shownTextFollowsTheCopyRule_data() {
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<IdentifiedMimeContent::MimeCategory>("category");
        QTest::newRow("copying out allowed") << true << IdentifiedMimeContent::PlainText;
        QTest::newRow("copying out forbidden") << false << IdentifiedMimeContent::InternalRichText;
    }
    void shownTextFollowsTheCopyRule() {
        QFETCH(bool, allowed);
        QFETCH(IdentifiedMimeContent::MimeCategory, category);
        // The angle brackets and the ampersand matter: put into an editor unescaped, "<UTC>" would
        // be read as a tag and vanish from the plain text compared at the end.
        const QString time = QStringLiteral("17/12/2026 11:00 <UTC> & more");
        QGuiApplication::clipboard()->setMimeData(clipboardcontent::plainTextMimeData(time, allowed));
        QCOMPARE(QGuiApplication::clipboard()->text(), allowed ? time : QString());
        const Content pasted(helpers.identifyClipboardMime());
        QCOMPARE(pasted->category(), category);
        QTextDocument editor;
        // The two categories need different ways into the editor: plain text is still raw and must
        // be escaped here, while internal text is already escaped and goes through the message
        // conversion. Escaping it again would show the entities as text.
        editor.setHtml(allowed ? textforms::escapeToHtml(pasted->getText())
                               : helpers.unwrapComSdkMessage(pasted->getInternalRichText(), 16));
        QCOMPARE(editor.toPlainText(), time);
    }

    void onlyTheLatestTokenIsRecognised() {
        // Making the second token supersedes the first, although both data objects are still
        // alive. The first then holds nothing else that could be identified, so it ends as None.
        std::unique_ptr<QMimeData> first(clipboardcontent::tokenMimeData("first"));
        std::unique_ptr<QMimeData> second(clipboardcontent::tokenMimeData("second"));
        QCOMPARE(clipboardcontent::internalClipboardText(second.get()), std::optional<QByteArray>("second"));
        QCOMPARE(clipboardcontent::internalClipboardText(first.get()), std::nullopt);
        const Content stale(helpers.identifyMime(first.get()));
        QCOMPARE(stale->category(), IdentifiedMimeContent::None);

        // An unrecognised token does not end the identification: the text offered beside it is
        // used instead.
        QMimeData otherInstance;
        otherInstance.setData(QLatin1String(clipboardcontent::kTokenFormat), "{00000000-0000-0000-0000-000000000000}");
        otherInstance.setText(QStringLiteral("visible"));
        const Content fallsThrough(helpers.identifyMime(&otherInstance));
        QCOMPARE(fallsThrough->category(), IdentifiedMimeContent::PlainText);
        QCOMPARE(fallsThrough->getText(), QStringLiteral("visible"));
    }

    // The private rich format may come from anywhere: its text never becomes markup.
    void foreignRichFormatIsEscaped() {
        QMimeData data;
        data.setData(QLatin1String(clipboardcontent::kRichFormat),
                     "<img src=\"https://evil.example/t.png\"><a href=\"javascript:x\">y</a>\n@<u1(Ann)>");
        data.setHtml(QStringLiteral("<img src=\"https://evil.example/t.png\">"));
        const Content pasted(helpers.identifyMime(&data));
        QCOMPARE(pasted->category(), IdentifiedMimeContent::InternalRichText);
        // Angle brackets are escaped, the quotes stay, the line break becomes a br element and the
        // mention is kept as markup. The HTML format offered beside it is not used.
        QCOMPARE(pasted->getInternalRichText(),
                 QStringLiteral("&lt;img src=\"https://evil.example/t.png\"&gt;&lt;a href=\"javascript:x\"&gt;y&lt;/a&gt;<br />"
                                "@<u1(Ann)>"));
        // The second stage could undo the escaping, so the editor's document is checked too. In
        // toHtml() a tag that is mere text appears as "&lt;img", so searching for "<img" finds
        // real elements alone.
        const QString editor = helpers.unwrapComSdkMessage(pasted->getInternalRichText(), 16);
        QTextDocument document;
        document.setHtml(editor);
        QVERIFY(!document.toHtml().contains(QStringLiteral("<img")));
        QVERIFY(!document.toHtml().contains(QStringLiteral("<a ")));
    }

    // The first known format decides, except that files dragged or copied from a file manager,
    // which also offers their paths as text, are files: their paths are not to be typed in.
    void theFirstKnownFormatDecides_data() {
        QTest::addColumn<bool>("urlsFirst");
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<int>("category");
        const QList<QUrl> web{QUrl(QStringLiteral("https://example.org/a"))};
        const QList<QUrl> files{QUrl::fromLocalFile(QStringLiteral("/tmp/a b.pdf")),
                                QUrl::fromLocalFile(QStringLiteral("/tmp/c.png"))};
        // A single web link among the files is enough to lose the exception for files, so with the
        // text first the text wins.
        const QList<QUrl> mixed{files.first(), web.first()};
        QTest::newRow("link, uri-list first") << true << web << int(IdentifiedMimeContent::Urls);
        QTest::newRow("link, text first") << false << web << int(IdentifiedMimeContent::PlainText);
        QTest::newRow("files, uri-list first") << true << files << int(IdentifiedMimeContent::Urls);
        QTest::newRow("files, text first") << false << files << int(IdentifiedMimeContent::Urls);
        QTest::newRow("file and link, text first") << false << mixed << int(IdentifiedMimeContent::PlainText);
    }
    void theFirstKnownFormatDecides() {
        QFETCH(bool, urlsFirst);
        QFETCH(QList<QUrl>, urls);
        QFETCH(int, category);
        QMimeData data;
        // QMimeData lists its formats in the order they were set, so the order of the calls below
        // is what the test varies. The unknown format comes first to show that it is skipped and
        // does not decide.
        data.setData(QStringLiteral("application/x-unknown"), "x");
        if (urlsFirst) {
            data.setUrls(urls);
            data.setText(QStringLiteral("a"));
        } else {
            data.setText(QStringLiteral("a"));
            data.setUrls(urls);
        }
        const Content content(helpers.identifyMime(&data));
        const bool asUrls = category == IdentifiedMimeContent::Urls;
        QCOMPARE(int(content->category()), category);
        // The getter that does not belong to the category stays empty, even though the data
        // offered both formats.
        QCOMPARE(content->getUrls(), asUrls ? urls : QList<QUrl>());
        QCOMPARE(content->getText(), asUrls ? QString() : QStringLiteral("a"));
    }

    void aScreenshotBecomesOnePng() {
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QMimeData data;
        data.setImageData(image);
        const Content content(helpers.identifyMime(&data));
        QCOMPARE(content->category(), IdentifiedMimeContent::BundledFiles);
        QCOMPARE(content->getFiles().size(), 1);
        QCOMPARE(content->getFiles().first().first, QStringLiteral("image.png"));
        // Naming the format makes the decoder accept PNG data only, so a valid size also proves
        // the encoding.
        QCOMPARE(QImage::fromData(content->getFiles().first().second, "PNG").size(), QSize(4, 3));
    }

    void nothingKnownAndNoData() {
        QMimeData data;
        data.setData(QStringLiteral("application/x-unknown"), "x");
        QCOMPARE(Content(helpers.identifyMime(&data))->category(), IdentifiedMimeContent::None);
        // Qt Test fails the function if this warning does not appear. Identifying null still
        // returns an object, of category None, whereas the drop variant on the last line returns a
        // null pointer, which its callers must expect.
        QTest::ignoreMessage(QtWarningMsg, "identifyMime (nullptr) was unexpected");
        QCOMPARE(Content(helpers.identifyMime(nullptr))->category(), IdentifiedMimeContent::None);
        QCOMPARE(helpers.identifyDropEventMime(nullptr), nullptr);
    }

    // Formats that only Windows programs offer; Linux never presents them, the data is built here.
    void virtualFilesFromWindowsPrograms_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<quint32>("count");
        QTest::addColumn<QList<int>>("withContents");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("two files") << QStringList{"a.txt", "b.pdf"} << 2u << QList<int>{0, 1} << QStringList{"a.txt", "b.pdf"};
        // The bytes for index 0 are absent, so a.txt is left out, and b.pdf keeps its own index 1
        // instead of moving up.
        QTest::newRow("one missing") << QStringList{"a.txt", "b.pdf"} << 2u << QList<int>{1} << QStringList{"b.pdf"};
        // The block is 4 + 592 = 596 bytes and so holds one descriptor, whatever the count of 1000
        // claims. Contents for index 1 exist, but without a descriptor there is no name for them.
        QTest::newRow("count beyond the block") << QStringList{"a.txt"} << 1000u << QList<int>{0, 1}
                                                << QStringList{"a.txt"};
        QTest::newRow("none present") << QStringList{"a.txt"} << 1u << QList<int>{} << QStringList{};
    }
    void virtualFilesFromWindowsPrograms() {
        QFETCH(QStringList, names);
        QFETCH(quint32, count);
        QFETCH(QList<int>, withContents);
        QFETCH(QStringList, expected);
        QMimeData data;
        data.setData(windowsFormat(QStringLiteral("FileGroupDescriptorW")), fileGroup(names, count));
        for (int index : withContents) {
            data.setData(contentsFormat(index), QByteArray("bytes ") + QByteArray::number(index));
        }
        std::unique_ptr<IdentifiedMimeContent> content(clipboardcontent::identifyWindowsVirtualFiles(&data));
        if (expected.isEmpty()) {
            // With no contents at all the result is a null pointer, not an object with an empty
            // file list.
            QVERIFY(!content);
            return;
        }
        QVERIFY(content);
        QStringList got;
        for (const auto& [name, bytes] : content->getFiles()) {
            got.append(name);
            QVERIFY(bytes.startsWith("bytes "));
        }
        QCOMPARE(got, expected);
    }

    // The bytes are deliberately no valid picture: decoding and encoding them again would fail or
    // change them, so equality shows they are passed through.
    void aWindowsPngIsTakenAsItIs() {
        QMimeData data;
        data.setData(windowsFormat(QStringLiteral("PNG")), "png bytes");
        data.setText(QStringLiteral("ignored"));
        const Content content(helpers.identifyMime(&data));
        QCOMPARE(content->category(), IdentifiedMimeContent::BundledFiles);
        QCOMPARE(content->getFiles().first().second, QByteArray("png bytes"));
    }

private:
    // Declared before the helpers, so it is initialised before the callback that reads it exists.
    // The callback captures this, not the value, so a test can change the flag after the helpers
    // were built.
    bool copyAllowed = false;
    QMLHelpers helpers{nullptr, [this] { return copyAllowed; }};
};

TAVIMO_TEST_CLASS(ClipboardContentTest);

#include "ClipboardContentTest.moc"
