// Attachments of an exported message from a real engine, decrypted while the element is
// built: "PDF/A without images" shows a file's name on one line of its own, widened to the
// name; the full variant shows an image alone and a file's name with its hash. Both variants'
// pages are also compared with a reference picture (support/Screenshot.h).

#include "ChatRoomEngine.h"
#include "PdfCanvas.h"
#include "PdfPictures.h"
#include "TempDir.h"
#include "communication-sdk/Attachment.h"
#include "communication-sdk/AttachmentTransferStatus.h"
#include "support/Screenshot.h"
#include "support/TestRegistry.h"
#include "tavimo/models/export/RoomPdfExporter.h"
#include "tavimo/pdf/ExportMessage.h"
#include "tavimo/services/RoomService.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QtTest>
#include <memory>

using messagestest::ChatRoomEngine;

namespace {

const std::string kLongName = "a-rather-long-name-for-the-quarterly-plan-of-the-whole-team.txt";
// Larger, whole, than the allocation limit that the large-picture test sets.
const QSize kLargeSize(1600, 800);

QByteArray png(const QSize& size = QSize(400, 200)) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

LayoutConfiguration withOptions(std::uint32_t options) {
    LayoutConfiguration configuration;
    configuration.options = options;
    return configuration;
}

} // namespace

class ExportMessageEngineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        chat = std::make_unique<ChatRoomEngine>();
        QVERIFY(chat->start());
        // Sent at a fixed time, so that the pages' pictures stay the same.
        const qint64 sent = QDateTime(QDate(2024, 3, 5), QTime(9, 30)).toMSecsSinceEpoch();
        QVERIFY(chat->report([&](vantorel::ChatCallbackHandler& handler) {
            handler.onMessageReceived("r1", "bob@example.org", "a file", sent, {}, nullptr, "g-1", "", true,
                                      1);
        }));
        QVERIFY(chat->report([&](vantorel::ChatCallbackHandler& handler) {
            handler.onMessageReceived("r1", "bob@example.org", "a picture", sent + 1000, {}, nullptr, "g-2",
                                      "", true, 1);
        }));
        QVERIFY(chat->report([&](vantorel::ChatCallbackHandler& handler) {
            handler.onMessageReceived("r1", "bob@example.org", "a large picture", sent + 2000, {}, nullptr,
                                      "g-3", "", true, 1);
        }));
        const auto page = chat->loadMessages();
        QCOMPARE(page.size(), 3);
        for (int index = 0; index < page.size(); ++index) {
            const std::string text = page[index]->getMessageText();
            const std::string id = page[index]->getMessageId();
            if (text == "a file") {
                chat->attachReceived(id, "plain text", 201, kLongName);
            } else {
                chat->attachReceived(id,
                                     png(text == "a picture" ? QSize(400, 200) : kLargeSize).toStdString(),
                                     103, "photo.png");
            }
        }
        const auto loaded = chat->loadMessages();
        for (int index = 0; index < loaded.size(); ++index) {
            const std::string text = loaded[index]->getMessageText();
            (text == "a picture" ? picture
             : text == "a file"  ? file
                                 : largePicture) =
                std::dynamic_pointer_cast<vantorel::MessageNormal>(loaded[index]);
        }
        QVERIFY(file && picture && largePicture);
    }
    void cleanupTestCase() {
        file.reset();
        picture.reset();
        largePicture.reset();
        chat->stop();
        chat.reset();
    }

    void withoutImagesAFileShowsItsNameOnALineOfItsOwn() {
        PdfCanvas none(FilteringAmount::NothingFiltered, QDateTime::currentDateTime(), withOptions(0));
        PdfCanvas names(FilteringAmount::NothingFiltered, QDateTime::currentDateTime(),
                        withOptions(LayoutConfiguration::kAttachmentNames));
        const ExportMessage bare(file, *none.context);
        const ExportMessage named(file, *names.context);
        const QFontMetricsF small = names.context->fontMetrics(FontKind::Small);
        QCOMPARE(named.drawSize().height() - bare.drawSize().height(), small.lineSpacing());
        QVERIFY(named.drawSize().width() >= small.horizontalAdvance(QString::fromStdString(kLongName)));
    }

    void theFullVariantShowsAnImageAloneAndAFileWithItsHash() {
        PdfCanvas none(FilteringAmount::NothingFiltered, QDateTime::currentDateTime(), withOptions(0));
        PdfCanvas full;
        const QFontMetricsF small = full.context->fontMetrics(FontKind::Small);
        // The picture fitted into the content's message width, at most 200 high: no text line.
        const double width = full.context->contentSize().width();
        const double fitted = std::min(200.0, width / 2);
        QCOMPARE(ExportMessage(picture, *full.context).drawSize().height() -
                     ExportMessage(picture, *none.context).drawSize().height(),
                 fitted);
        // A file that is no image: its name and its hash, on two lines, as no picture widens
        // the block for them to share one.
        QCOMPARE(ExportMessage(file, *full.context).drawSize().height() -
                     ExportMessage(file, *none.context).drawSize().height(),
                 2 * small.lineSpacing());
    }

    // A picture whose whole would pass Qt's allocation limit (as a 48-megapixel photo passes the
    // default one) is read at the size it is printed with, and shown.
    void aPictureLargerThanTheAllocationLimitIsShown() {
        const int limit = QImageReader::allocationLimit();
        QImageReader::setAllocationLimit(1);
        LayoutConfiguration screen;
        screen.imageResolution = 72;
        PdfCanvas full(FilteringAmount::NothingFiltered, QDateTime::currentDateTime(), screen);
        PdfCanvas none(FilteringAmount::NothingFiltered, QDateTime::currentDateTime(), withOptions(0));
        const double added = ExportMessage(largePicture, *full.context).drawSize().height() -
                             ExportMessage(largePicture, *none.context).drawSize().height();
        QImageReader::setAllocationLimit(limit);
        QCOMPARE(added, std::min(200.0, full.context->contentSize().width() / 2));
    }

    // The room service's two variants side by side as pdftoppm draws the top of their first
    // content page: "PDF/A" (right) shows the picture alone and the file's name with its hash;
    // "PDF/A without images" (left) shows the names only, the file's on a line of its own.
    void withoutImagesThePagesShowTheNamesOnly() {
        const QList<ExportFormat> formats = RoomService::exportFormats();
        QCOMPARE(formats.size(), 2);
        QCOMPARE(formats[0].name, QStringLiteral("PDF/A without images"));
        QCOMPARE(formats[1].name, QStringLiteral("PDF/A"));
        PdfCanvas canvas;
        const QRectF content = canvas.context->contentRect();
        constexpr int kResolution = 100;
        const QRect top = pdfpictures::pixels(
            QRectF(content.left() - 8, content.top() - 8, content.width() + 16, 310), kResolution);
        RoomSnapshot room;
        room.roomId = QStringLiteral("r1");
        room.subject = QStringLiteral("Plans");
        room.sdkRoom = chat->room();
        QList<QImage> pages;
        QList<int> greens;
        for (const ExportFormat& format : formats) {
            vantorel::test::TempDir folder;
            const QString path = QString::fromStdString(folder.path()) + "/plans.pdf";
            QVERIFY(RoomPdfExporter::Export({file, picture}, room, QUrl::fromLocalFile(path), UserSnapshot(),
                                            FilteringAmount::NothingFiltered, std::nullopt,
                                            QDateTime(QDate(2024, 3, 5), QTime(12, 0)), format.settings));
            const QImage page = pdfpictures::page(path, 2, kResolution);
            QVERIFY(!page.isNull());
            int green = 0;
            for (int y = 0; y < page.height(); ++y) {
                for (int x = 0; x < page.width(); ++x) {
                    // The picture's dark green, which may come back a little changed from JPEG.
                    const QColor pixel = page.pixelColor(x, y);
                    green += pixel.green() > pixel.red() + 60 && pixel.green() > pixel.blue() + 60 ? 1 : 0;
                }
            }
            greens << green;
            pages << page.copy(top);
        }
        QCOMPARE(greens[0], 0);
        QVERIFY2(greens[1] > 10'000, qPrintable(QString::number(greens[1])));
        const QString difference = screenshot::compareWithReference(pdfpictures::sideBySide(pages),
                                                                    QStringLiteral("pdf-without-images"));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

private:
    std::unique_ptr<ChatRoomEngine> chat;
    std::shared_ptr<vantorel::MessageNormal> file;
    std::shared_ptr<vantorel::MessageNormal> picture;
    std::shared_ptr<vantorel::MessageNormal> largePicture;
};

TAVIMO_TEST_CLASS(ExportMessageEngineTest);
#include "ExportMessageEngineTest.moc"
