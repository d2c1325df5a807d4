// A message's element in the PDF export: its bubble's colour by who sent it and whether it
// could be decrypted, its header's height with and without a reply, and own bubbles flush
// with the right edge of the content while the others start at the left.

#include "PdfCanvas.h"
#include "QtLogLines.h"
#include "SdkChat.h"
#include "support/TestRegistry.h"
#include "tavimo/pdf/ExportMessage.h"

#include <QFile>
#include <QGlyphRun>
#include <QImage>
#include <QImageReader>
#include <QTextLayout>
#include <QPainter>
#include <QtTest>
#include <algorithm>
#include <memory>

using messagestest::kMe;
using messagestest::SdkChat;

namespace {

constexpr int kUndecryptableType = 7;
const QColor kOwn(98, 220, 250);

// The element drawn alone into a white picture as wide as the area.
QImage drawn(ExportMessage& element, const LayoutContext& context, double width) {
    const QSizeF size = element.drawSize();
    QImage picture(int(width), int(size.height()) + 1, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    element.draw(&painter, QRectF(0, 0, width, size.height()), context);
    return picture;
}

// The box of the picture's coloured pixels: those neither white, grey nor black.
QRect colouredPart(const QImage& picture) {
    QRect part;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            const int spread = std::max({pixel.red(), pixel.green(), pixel.blue()}) -
                               std::min({pixel.red(), pixel.green(), pixel.blue()});
            part = spread > 40 ? part.united(QRect(x, y, 1, 1)) : part;
        }
    }
    return part;
}

} // namespace

class ExportMessageTest : public QObject {
    Q_OBJECT
private slots:
    void init() { chat = std::make_unique<SdkChat>(); }
    void cleanup() { chat.reset(); }

    void bubblesAreColouredBySenderAndDecryption_data() {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<int>("type");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("own") << QString::fromStdString(kMe) << 0 << kOwn;
        QTest::newRow("another member's") << "ann@example.org" << 0 << QColor(Qt::lightGray);
        QTest::newRow("undecryptable") << "ann@example.org" << kUndecryptableType << QColor(Qt::red);
        QTest::newRow("own undecryptable") << QString::fromStdString(kMe) << kUndecryptableType << QColor(Qt::red);
    }
    void bubblesAreColouredBySenderAndDecryption() {
        QFETCH(QString, sender);
        QFETCH(int, type);
        QFETCH(QColor, colour);
        PdfCanvas canvas;
        const ExportMessage element(
            chat->message({.id = "m1", .userId = sender.toStdString(), .content = "hello", .type = type}),
            *canvas.context);
        QCOMPARE(element.bubbleColour(), colour);
    }

    void aReplysHeaderIsTallerForItsReference() {
        PdfCanvas canvas;
        chat->storeMessage({.id = "m1", .content = "question"});
        const ExportMessage plain(chat->load("m1"), *canvas.context);
        QCOMPARE(plain.headerHeight(), 1.3 * 7);
        chat->storeMessage({.id = "m2", .userId = kMe, .content = "answer", .sent = 2000});
        chat->setColumn("m2", "replyid", std::string("m1"));
        const ExportMessage reply(chat->load("m2"), *canvas.context);
        QCOMPARE(reply.headerHeight(), 2.3 * 7);
        QVERIFY(reply.minimumWidth() >= canvas.context->textRowWidth(
                                            {canvas.context->replyText(chat->load("m1"))}, FontKind::Small));
    }

    // Pagination and drawing ask an element for its size many times: that writes no log line.
    void measuringAndDrawingLogNothing() {
        PdfCanvas canvas;
        ExportMessage element(chat->message({.id = "m1", .content = "hello"}), *canvas.context);
        const contactstest::QtLogLines log;
        element.drawSize();
        drawn(element, *canvas.context, 400);
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join(u'\n')));
    }

    void ownBubblesStandAtTheRightOthersAtTheLeft() {
        PdfCanvas canvas;
        const double width = 400;
        ExportMessage own(chat->message({.id = "m1", .userId = kMe, .content = "mine"}), *canvas.context);
        const QImage ownPicture = drawn(own, *canvas.context, width);
        const int row = int(own.headerHeight()) + 2;
        QCOMPARE(ownPicture.pixelColor(int(width) - 3, row), kOwn);
        QCOMPARE(ownPicture.pixelColor(2, row), QColor(Qt::white));

        ExportMessage theirs(chat->message({.id = "m2", .content = "theirs"}), *canvas.context);
        const QImage theirPicture = drawn(theirs, *canvas.context, width);
        QCOMPARE(theirPicture.pixelColor(3, row), QColor(Qt::lightGray));
        QCOMPARE(theirPicture.pixelColor(int(width) - 2, row), QColor(Qt::white));
    }

    void aShortBubbleIsAsWideAsTheWidestHeader() {
        PdfCanvas canvas;
        canvas.context->messageMinimumWidth = 300;
        ExportMessage theirs(chat->message({.id = "m1", .content = "hi"}), *canvas.context);
        QVERIFY(theirs.drawSize().width() < 300);
        const QImage picture = drawn(theirs, *canvas.context, 400);
        const int row = int(theirs.headerHeight()) + 2;
        QCOMPARE(picture.pixelColor(297, row), QColor(Qt::lightGray));
        QCOMPARE(picture.pixelColor(303, row), QColor(Qt::white));
    }

    // A base emoji with a skin-tone modifier is one picture, the catalogue's image of both
    // code points; the text around it stays text.
    void aSkinToneEmojiIsDrawnAsOnePicture() {
        QVERIFY(QFile::exists(":/images/emoji/1f44d-1f3fd.svg"));
        PdfCanvas canvas;
        const ExportMessage element(chat->message({.id = "m1", .content = "ok"}), *canvas.context);
        const QString line = QStringLiteral("ok \U0001F44D\U0001F3FD");
        QImage picture(200, 60, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        QTextLayout layout(line, canvas.context->font(FontKind::Large), &picture);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        element.drawTextLayout(&painter, QRectF(10, 10, 180, 40), &layout, line, Qt::white);
        painter.end();
        // The emoji's glyphs may come from several fonts (the hand from one, the tone from none):
        // the picture fills the box of them all.
        QRectF glyphs;
        for (const QGlyphRun& run : layout.glyphRuns(3, 4)) {
            glyphs |= run.boundingRect();
        }
        QVERIFY(!glyphs.isEmpty());
        const QRect box = glyphs.translated(10, 10).toAlignedRect() & picture.rect();
        // The picture's skin tone: a warm colour, neither the page's white nor the text's black.
        int warm = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor pixel = picture.pixelColor(x, y);
                warm += pixel.red() > pixel.blue() + 40 && pixel.red() > 100 ? 1 : 0;
            }
        }
        QVERIFY2(warm > box.width() * box.height() / 10, qPrintable(QString::number(warm)));
        // The text before the emoji is drawn as glyphs (dark pixels left of the box).
        bool text = false;
        for (int y = 10; y < 50 && !text; ++y) {
            for (int x = 10; x < box.left() && !text; ++x) {
                text = picture.pixelColor(x, y).lightness() < 128;
            }
        }
        QVERIFY(text);
    }

    // An emoji's picture keeps its own shape whatever the shape of the glyph box it stands in:
    // the coloured part of the drawn picture has the aspect ratio of the catalogue's picture.
    void emojiPicturesKeepTheirAspectRatio_data() {
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<QString>("file");
        QTest::newRow("thumbs up") << QStringLiteral("\U0001F44D") << "1f44d";
        QTest::newRow("bar chart") << QStringLiteral("\U0001F4CA") << "1f4ca";
        QTest::newRow("joined family")
            << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467") << "1f468-200d-1f469-200d-1f467";
    }
    void emojiPicturesKeepTheirAspectRatio() {
        QFETCH(QString, emoji);
        QFETCH(QString, file);
        const QString resource = QStringLiteral(":/images/emoji/%1.svg").arg(file);
        QVERIFY(QFile::exists(resource));
        QImageReader reader(resource);
        reader.setScaledSize(reader.size().scaled(400, 400, Qt::KeepAspectRatio));
        QImage catalogue(reader.size().scaled(400, 400, Qt::KeepAspectRatio), QImage::Format_RGB32);
        catalogue.fill(Qt::white);
        QPainter(&catalogue).drawImage(0, 0, reader.read());
        const QRect expected = colouredPart(catalogue);
        QVERIFY(!expected.isEmpty());

        PdfCanvas canvas;
        const ExportMessage element(chat->message({.id = "m1", .content = "ok"}), *canvas.context);
        QImage picture(400, 200, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        painter.scale(4, 4);
        QTextLayout layout(emoji, canvas.context->font(FontKind::Large), &picture);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        element.drawTextLayout(&painter, QRectF(5, 5, 90, 40), &layout, emoji, Qt::white);
        painter.end();
        const QRect drawnPart = colouredPart(picture);
        QVERIFY(drawnPart.height() > 40);
        const double want = double(expected.width()) / expected.height();
        const double got = double(drawnPart.width()) / drawnPart.height();
        QVERIFY2(std::abs(got - want) < 0.1 * want, qPrintable(QStringLiteral("%1 instead of %2").arg(got).arg(want)));
    }

private:
    std::unique_ptr<SdkChat> chat;
};

TAVIMO_TEST_CLASS(ExportMessageTest);
#include "ExportMessageTest.moc"
