/*
 * Serves attachment URLs through plain Qt network managers from a started messenger, and checks
 * both the reply and what the engine keeps afterwards. A typical test stores content, fetches the
 * full or the thumbnail URL while the event loop turns, and compares error and body. It then reads
 * the attachment's thumbnail record. Records are stored asynchronously, so a test awaits the
 * expected record, or calls settle() before it claims that nothing was stored. TaskGate steps in
 * through Qt's message handler where a test must stop a task or learn its thread. Order matters at
 * the end: the last test stops the shared messenger, so a test that needs the engine has to stand
 * before it.
 */
#include "AttachmentSamples.h"
#include "Await.h"
#include "EnrolledMessenger.h"
#include "StoredAttachments.h"
#include "TaskProgress.h"
#include "attachment_extension/ComSdkBackendFactory.h"
#include "communication-sdk/Attachment.h"
#include "crypto/AttachmentCrypto.h"
#include "crypto/Base64.h"
#include "db/Database.h"
#include "messenger/MessengerImpl.h"
#include "misc/log.h"
#include "support/TestRegistry.h"
#include "tavimo/bridge/DesktopMessenger.h"
#include "tavimo/log/DesktopLog.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

namespace {

// In seconds, as the await macros take it; qWaitFor counts milliseconds, hence the factor 1000
// there.
constexpr int kTimeoutSeconds = 30;
constexpr int kPdfContentType = 401;

using Bytes = vantorel::SecureBytes;

Bytes bytesOf(const QByteArray& bytes) {
    return Bytes(bytes.begin(), bytes.end());
}

// The elements are not char, hence the cast; QByteArray copies them, so the result does not depend
// on the source's lifetime.
QByteArray arrayOf(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// A record header: status, header length, version, thirteen zero bytes.
QByteArray header(char status, char headerLength = 16, char version = 2) {
    // Counts are given with each character so that zero bytes are kept. The sum is 1 + 1 + 1 + 13
    // = 16 bytes, which is the default headerLength: header(1) is 01 10 02 followed by thirteen
    // zeros. Another headerLength changes the byte that states the length, not the real size.
    return QByteArray(1, status) + QByteArray(1, headerLength) + QByteArray(1, version) + QByteArray(13, '\0');
}

int contentTypeOf(const char* mimeType) {
    return vantorel::Attachment::getContentTypeFromMimeType(mimeType);
}

struct Answer {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
};

// While it lives: holds a request's task at its last log line until opened (or until a
// generous time has passed, which it notes), and tells on which threads a log line was
// written. Lines of the GUI thread go on to the handler before it (Qt Test's); those of
// other threads go straight to standard error.
class TaskGate {
public:
    // The state is static and still holds what an earlier gate left, so each value is set anew
    // before the handler goes in.
    explicit TaskGate(QString heldLine) {
        const std::lock_guard lock(mutex_);
        held_ = std::move(heldLine);
        holding_ = false;
        opened_ = false;
        timedOut_ = false;
        lineThreads_.clear();
        // Installed with the lock still held: a line from another thread waits at the top of
        // capture() until previous_ is set too.
        previous_ = qInstallMessageHandler(&capture);
    }
    ~TaskGate() {
        // Opened first, so that a task still held can go on when a test leaves early through a
        // failed check.
        open();
        qInstallMessageHandler(previous_);
    }
    TaskGate(const TaskGate&) = delete;
    TaskGate& operator=(const TaskGate&) = delete;

    // Set by capture() just before it waits, and left true after open(): it says that the held
    // line was reached, not that a task is waiting now.
    bool holding() const { return holding_; }
    bool timedOut() const { return timedOut_; }
    void open() {
        const std::lock_guard lock(mutex_);
        // Stays true for the rest of the gate's life, so a later line that matches passes without
        // waiting.
        opened_ = true;
        woken_.notify_all();
    }
    // Whether a line starting with the text was written on the GUI thread, elsewhere, or not.
    std::optional<bool> writtenOnGuiThread(const QString& start) const {
        const std::lock_guard lock(mutex_);
        // The first line that matches decides, in the order in which the lines were written.
        for (const auto& [line, onGui] : lineThreads_) {
            if (line.startsWith(start)) {
                return onGui;
            }
        }
        // Differs from false: a test that expects std::optional(false) also fails when the line
        // was never written.
        return std::nullopt;
    }

private:
    // Qt takes a plain function pointer as its handler, so this is a static function and can reach
    // static state alone.
    static void capture(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        const bool onGui = std::this_thread::get_id() == guiThread_;
        std::unique_lock lock(mutex_);
        // Recorded before the wait, so a held line can already be looked up while its thread
        // stands still.
        lineThreads_.append({text, onGui});
        // The GUI thread is never held: it is the one that calls open(), so it would wait for
        // itself.
        if (!onGui && text.startsWith(held_)) {
            holding_ = true;
            // The wait gives up the mutex, so open() and lines from other threads get through
            // meanwhile. Its 20 seconds are fewer than kTimeoutSeconds: if a test blocks on the
            // held task, the task comes free by itself and timedOut_ tells of it, instead of both
            // hanging for good.
            if (!woken_.wait_for(lock, std::chrono::seconds(20), [] { return opened_; })) {
                timedOut_ = true;
            }
        }
        // Released before the text is written out, so that other threads do not queue behind the
        // output.
        lock.unlock();
        if (onGui) {
            previous_(type, context, text);
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(text));
        }
    }

    // Shared by all gates, so two must not live at the same time. Being static, it also outlasts
    // the gate for a capture() call that is still running on another thread when the gate goes.
    static inline std::mutex mutex_;
    static inline std::condition_variable woken_;
    static inline QString held_;
    static inline bool opened_ = false;
    static inline QList<std::pair<QString, bool>> lineThreads_;
    // Atomic because the test polls these two without taking the mutex.
    static inline std::atomic<bool> holding_ = false;
    static inline std::atomic<bool> timedOut_ = false;
    static inline QtMessageHandler previous_ = nullptr;
    // Taken while the program's statics are initialised, which is normally on the main thread,
    // before Qt Test runs a test.
    static inline const std::thread::id guiThread_ = std::this_thread::get_id();
};

} // namespace

// Attachment URLs served from a real engine's stored (encrypted) attachments through Qt
// Network, as the QML engine and the media player load them.
class ComSdkAttachmentAccessBackendTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test. If the device does not start, the check
    // returns here and no factory is made.
    void initTestCase() {
        QVERIFY(device_.start(QStringLiteral("BlobAccessTest")));
        // The tests do not use the factory again: it has to be alive while their network managers
        // look for a backend for the URL.
        factory_ = std::make_unique<ComSdkBackendFactory>(device_.messenger());
    }
    void cleanupTestCase() {
        // The factory was built on the device's messenger, so it goes before the device stops.
        factory_.reset();
        device_.stop();
    }

    void theUrlGivesTheDecryptedContentInAnyWrittenForm_data() {
        // The test puts the id of a freshly stored attachment in place of %1.
        QTest::addColumn<QString>("pattern");
        QTest::newRow("contract") << QStringLiteral("com-sdk-attachment:%1");
        QTest::newRow("upper-case scheme") << QStringLiteral("COM-SDK-ATTACHMENT:%1");
        QTest::newRow("other com-sdk- scheme") << QStringLiteral("com-sdk-blob:%1");
        // Neither the query nor the fragment may become part of the id or change the content
        // served.
        QTest::newRow("query and fragment") << QStringLiteral("com-sdk-attachment:%1?size=2#top");
    }
    void theUrlGivesTheDecryptedContentInAnyWrittenForm() {
        QFETCH(QString, pattern);
        const QByteArray content = "plain text of the attachment";
        const QString id = storeAttachment(content, contentTypeOf("text/plain"));
        const Answer answer = fetch(pattern.arg(id));
        QCOMPARE(answer.error, QNetworkReply::NoError);
        QCOMPARE(answer.body, content);
    }

    void urlsWithoutAKnownIdInItsFormAreRefused_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("empty path") << QStringLiteral("com-sdk-attachment:");
        // After the two slashes the id is parsed as the host, which leaves the path empty.
        QTest::newRow("id in the host") << QStringLiteral("com-sdk-attachment://%1");
        QTest::newRow("unknown id") << QStringLiteral("com-sdk-attachment:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        // arg() replaces the marker with the lowest number, here %1, so both %2F stay in the URL
        // as encoded slashes.
        QTest::newRow("path in the id") << QStringLiteral("com-sdk-attachment:..%2F..%2F%1");
        QTest::newRow("id with a suffix") << QStringLiteral("com-sdk-attachment:%1.bin");
        QTest::newRow("other scheme") << QStringLiteral("sdk-attachment:%1");
    }
    void urlsWithoutAKnownIdInItsFormAreRefused() {
        QFETCH(QString, url);
        // Stored for every row, so the rows that carry its id are refused for their form and not
        // because the attachment is missing.
        const QString id = storeAttachment("content", contentTypeOf("text/plain"));
        // arg() warns when a string has no marker, so the rows that are already complete are used
        // as they stand.
        const Answer answer = fetch(url.contains(QLatin1String("%1")) ? url.arg(id) : url);
        QCOMPARE(answer.error, QNetworkReply::ProtocolUnknownError);
        QVERIFY(answer.body.isEmpty());
    }

    // Each state of a stored record, and the record stored afterwards.
    void aStoredRecordIsServedByItsState_data() {
        QTest::addColumn<QByteArray>("stored");
        // A code for the expected body: "png" is a new thumbnail, "whole" the stored record with
        // its header, "content" the attachment itself. Other text is the body, byte for byte.
        QTest::addColumn<QString>("served");
        // "made" expects a new record in place of the old one; empty expects the stored record to
        // be untouched.
        QTest::addColumn<QByteArray>("storedAfter");
        const QByteArray made = "made";
        const QByteArray content = "content";
        // An empty value stores no record at all before the fetch.
        QTest::newRow("missing: made") << QByteArray() << "png" << made;
        QTest::newRow("version 1: made again") << header(0, 16, 1) + "old" << "png" << made;
        QTest::newRow("version 2, PNG") << header(0) + "png bytes" << "png bytes" << QByteArray();
        QTest::newRow("version 3, PNG") << header(0, 16, 3) + "newer" << "newer" << QByteArray();
        // The header claims 40 bytes but the record has 16: the answer is an empty body without an
        // error, and no new thumbnail.
        QTest::newRow("header past the end") << header(0, 40) << "" << QByteArray();
        // With no header to skip, the body starts at byte 0, so all 17 bytes are served.
        QTest::newRow("header length 0") << header(0, 0) + "x" << "whole" << QByteArray();
        QTest::newRow("no thumbnail possible") << header(1) << "content" << QByteArray();
        // Too short to have a version byte, and still not replaced by a new record.
        QTest::newRow("2 bytes") << QByteArray::fromHex("0010") << "content" << QByteArray();
        QTest::newRow("status 7") << header(7) << "content" << QByteArray();
    }
    void aStoredRecordIsServedByItsState() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, served);
        QFETCH(QByteArray, storedAfter);
        const QByteArray content = samples::encoded(samples::filled(100, 100, Qt::green), "PNG");
        const QString id = storeAttachment(content, contentTypeOf("image/png"));
        if (!stored.isEmpty()) {
            storeRecord(id, stored);
        }
        const Answer answer = fetch(thumbnailUrl(id));
        QCOMPARE(answer.error, QNetworkReply::NoError);
        if (served == QLatin1String("png")) {
            // The source is 100 x 100, so a size of 400 x 400 shows that a thumbnail was made and
            // that the content was not passed through.
            QCOMPARE(QImage::fromData(answer.body, "PNG").size(), QSize(400, 400));
        } else if (served == QLatin1String("whole")) {
            QCOMPARE(answer.body, stored);
        } else if (served == QLatin1String("content")) {
            QCOMPARE(answer.body, content);
        } else {
            QCOMPARE(answer.body, served.toLatin1());
        }
        // The reply may end before the record is stored, so the new record is awaited and not read
        // at once.
        if (storedAfter == "made") {
            // Byte for byte: the version 2 header, then the PNG the reply got.
            TAVIMO_AWAIT_COMPARE(record(id), header(0) + answer.body, kTimeoutSeconds,
                                 "the attachment's whole answer");
        } else {
            // If the fetch had posted a store, it would be done after this, so an unchanged record
            // really means that none came.
            settle();
            QCOMPARE(record(id), stored);
        }
    }

    void imageThumbnailsAre400PixelsWideUprightWithTheirAlpha_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("enlarged") << samples::encoded(samples::filled(100, 100, Qt::green), "PNG") << QSize(400, 400)
                                  << QPoint(200, 200) << QColor(Qt::green);
        // The height follows the width: 1000 x 400 / 4000 = 100. In the next row the 200 x 100
        // picture becomes 100 x 200 once upright, then 400 x 800, with red in rows 0 to 399, where
        // the point (200, 100) lies.
        QTest::newRow("wide") << samples::encoded(samples::filled(4000, 1000, Qt::blue), "JPEG") << QSize(400, 100)
                              << QPoint(200, 50) << QColor(Qt::blue);
        // Shown upright, the red half is on top.
        QTest::newRow("EXIF rotation") << samples::rotatedJpeg() << QSize(400, 800) << QPoint(200, 100)
                                       << QColor(Qt::red);
        // The colour has to come back with its alpha of 64, neither made opaque nor blended with a
        // background.
        QTest::newRow("alpha") << samples::encoded(samples::filled(50, 50, QColor(255, 0, 0, 64)), "PNG")
                               << QSize(400, 400) << QPoint(200, 200) << QColor(255, 0, 0, 64);
    }
    void imageThumbnailsAre400PixelsWideUprightWithTheirAlpha() {
        QFETCH(QByteArray, content);
        QFETCH(QSize, size);
        QFETCH(QPoint, at);
        QFETCH(QColor, colour);
        // Declared as PNG for the JPEG rows as well, so the expected pictures must come out
        // although the declared type is wrong.
        const QString id = storeAttachment(content, contentTypeOf("image/png"));
        const Answer answer = fetch(thumbnailUrl(id));
        QCOMPARE(answer.error, QNetworkReply::NoError);
        const QImage thumbnail = QImage::fromData(answer.body, "PNG");
        QCOMPARE(thumbnail.size(), size);
        // Holds for the opaque sources too: the thumbnail has an alpha channel whatever the source
        // had.
        QVERIFY(thumbnail.hasAlphaChannel());
        const QColor found = thumbnail.pixelColor(at);
        QVERIFY2(near(found, colour), qPrintable(found.name(QColor::HexArgb)));
    }

    // The record that says no thumbnail can be made, and the whole content for the reply.
    void contentWithoutAThumbnailIsServedWhole_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("contentType");
        QTest::newRow("animated GIF") << samples::animatedGif() << contentTypeOf("image/gif");
        QTest::newRow("not an image") << QByteArray("ID3 not a picture") << contentTypeOf("audio/mpeg");
        QTest::newRow("locked PDF") << samples::lockedPdf() << kPdfContentType;
        // Begins like a PDF but has no objects, no cross-reference table and no trailer.
        QTest::newRow("damaged PDF") << QByteArray("%PDF-1.4 broken") << kPdfContentType;
    }
    void contentWithoutAThumbnailIsServedWhole() {
        QFETCH(QByteArray, content);
        QFETCH(int, contentType);
        const QString id = storeAttachment(content, contentType);
        const Answer answer = fetch(thumbnailUrl(id));
        QCOMPARE(answer.error, QNetworkReply::NoError);
        QCOMPARE(answer.body, content);
        // The record is the bare 16-byte header with status 1; the content is not copied into it.
        TAVIMO_AWAIT_COMPARE(record(id), header(1), kTimeoutSeconds, "the attachment's error header");
        // Served whole from the record on.
        QCOMPARE(fetch(thumbnailUrl(id)).body, content);
    }

    void pdfPagesAreDrawnOnWhiteWithinTheThumbnailBounds_data() {
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<QSize>("size");
        // 842 x 400 / 595 = 566.05, so 566 rows.
        QTest::newRow("A4") << QSizeF(595, 842) << QSize(400, 566);
        QTest::newRow("largest page") << QSizeF(14400, 14400) << QSize(400, 400);
        // At 400 wide this page would be 576,000 pixels high. Held to 400 x 2000 = 800,000 pixels
        // at a ratio of 1 : 1440, the width is the root of 800,000 / 1440, about 23.6, cut to 23,
        // and the height is 33,941. That makes 780,643 pixels.
        QTest::newRow("narrow and tall") << QSizeF(10, 14400) << QSize(23, 33941);
    }
    void pdfPagesAreDrawnOnWhiteWithinTheThumbnailBounds() {
        QFETCH(QSizeF, page);
        QFETCH(QSize, size);
        const QString id = storeAttachment(samples::pdf(page.width(), page.height()), kPdfContentType);
        const Answer answer = fetch(thumbnailUrl(id));
        QCOMPARE(answer.error, QNetworkReply::NoError);
        const QImage thumbnail = QImage::fromData(answer.body, "PNG");
        QCOMPARE(thumbnail.size(), size);
        QVERIFY(qint64(size.width()) * size.height() <= 400 * 2000);
        // The top right corner is outside the red square on every page here, and the PDF paints
        // nothing there, so the white must come from the drawing.
        QCOMPARE(thumbnail.pixelColor(size.width() - 1, 0), QColor(Qt::white));
        // On A4 the square is about 67 pixels wide (100 x 400 / 595), so a point 5 pixels from the
        // corner lies inside it. On the largest page it is under 3 pixels wide and the same point
        // would miss it.
        if (page.width() == 595) {
            QVERIFY(near(thumbnail.pixelColor(5, size.height() - 5), Qt::red));
        }
        TAVIMO_AWAIT_COMPARE(record(id), header(0) + answer.body, kTimeoutSeconds,
                             "the attachment's whole answer");
    }

    // Not downloaded yet: nothing is stored, so the thumbnail is made once the bytes are there.
    // Any other transfer status without bytes is an error.
    void contentWithoutBytesIsStillToComeOnlyByItsTransferStatus_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QNetworkReply::NetworkError>("error");
        QTest::newRow("waiting") << int(vantorel::AttachmentTransferWaiting) << QNetworkReply::NoError;
        QTest::newRow("downloading") << int(vantorel::AttachmentTransferDownloading)
                                     << QNetworkReply::NoError;
        QTest::newRow("failed") << int(vantorel::AttachmentTransferFailed)
                                << QNetworkReply::ContentAccessDenied;
        QTest::newRow("done") << int(vantorel::AttachmentTransferDone) << QNetworkReply::ContentAccessDenied;
    }
    void contentWithoutBytesIsStillToComeOnlyByItsTransferStatus() {
        QFETCH(int, status);
        QFETCH(QNetworkReply::NetworkError, error);
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Written straight into the database, because storeAttachment() would give it content.
        database()->insertAttachment(id.toStdString(), status, contentTypeOf("image/png"), "", "picture.png",
                                     "transport-message", "transport-attachment");
        stored::attachToMessage(*device_.messenger(), id);
        for (const QString& url : {fullUrl(id), thumbnailUrl(id)}) {
            const Answer answer = fetch(url);
            // Content still to come gives an empty body without an error, so a caller cannot tell
            // it from the error value that something is missing.
            QCOMPARE(answer.error, error);
            QVERIFY(answer.body.isEmpty());
        }
        // Gives a store that the fetches might have posted the time to show up before the record
        // is looked for.
        settle();
        QVERIFY(!attachment(id)->hasThumbnail());
    }

    // A finished attachment whose file was cut to nothing is not an empty success.
    void aFinishedAttachmentTruncatedToNothingIsAnError() {
        const QString id = storeAttachment("content cut away", contentTypeOf("image/png"));
        QFile file(QString::fromStdString(attachment(id)->getFilePath()));
        // The database still lists the attachment as before; the file alone has lost its bytes.
        QVERIFY(file.resize(0));
        for (const QString& url : {fullUrl(id), thumbnailUrl(id)}) {
            const Answer answer = fetch(url);
            QCOMPARE(answer.error, QNetworkReply::ContentAccessDenied);
            QVERIFY(answer.body.isEmpty());
        }
        settle();
        QVERIFY(!attachment(id)->hasThumbnail());
    }

    void storedContentThatFailsItsCheckIsAnErrorWithoutBodyOrRecord() {
        const QByteArray content = samples::encoded(samples::filled(100, 100, Qt::green), "PNG");
        const QString id = storeAttachment(content, contentTypeOf("image/png"));
        QFile file(QString::fromStdString(attachment(id)->getFilePath()));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray stored = file.readAll();
        // Flipping one bit always changes the byte, and the length stays the same, so the damage
        // can be noticed by the content check and not by the size.
        stored[stored.size() / 2] = char(stored[stored.size() / 2] ^ 0x01);
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(stored), stored.size());
        // Closed before the fetches, so that the changed bytes have left QFile's buffer when the
        // backend reads the file.
        file.close();
        for (const QString& url : {fullUrl(id), thumbnailUrl(id)}) {
            const Answer answer = fetch(url);
            QCOMPARE(answer.error, QNetworkReply::ContentAccessDenied);
            QVERIFY(answer.body.isEmpty());
        }
        settle();
        QVERIFY(!attachment(id)->hasThumbnail());
    }

    // The content is one cipher stream, written and read in pieces of 1,024,000 bytes: whatever
    // its length, the reply gives it whole, taken at once or in small reads across the pieces.
    void theContentIsWholeAtThePiecesEdges_data() {
        QTest::addColumn<int>("size");
        // The last size is two full pieces and 21 bytes; those around 1,024,000 end just before,
        // on and just after the edge of the first piece.
        for (const int size : {1, 15, 16, 17, 1'023'999, 1'024'000, 1'024'001, 2'048'021}) {
            QTest::newRow(qPrintable(QString::number(size))) << size;
        }
    }
    void theContentIsWholeAtThePiecesEdges() {
        QFETCH(int, size);
        const QByteArray content = randomBytes(size);
        const QString id = storeAttachment(content, contentTypeOf("application/zip"));
        const Answer whole = fetch(fullUrl(id));
        QCOMPARE(whole.error, QNetworkReply::NoError);
        QVERIFY(whole.body == content);
        // 4099 does not divide the piece size: 249 reads reach byte 1,020,651, and the 250th runs
        // across the edge at 1,024,000.
        QVERIFY(fetchInReads(fullUrl(id), 4099) == content);
    }

    // The content has one tag over all of it: until that has verified, no piece counts, so a
    // damaged byte anywhere, or a wrong tag, leaves the reader without a single byte, not even
    // of the pieces before the damage.
    void aDamagedPieceOrTagGivesTheReaderNoByte_data() {
        QTest::addColumn<qint64>("damaged"); // the position of the flipped byte; -1: the tag
        QTest::newRow("first byte") << qint64(0);
        QTest::newRow("last byte of the first piece") << qint64(1'023'999);
        QTest::newRow("first byte of the second piece") << qint64(1'024'000);
        // The last index of 2,048,021 bytes, in the short third piece.
        QTest::newRow("last byte") << qint64(2'048'020);
        QTest::newRow("tag") << qint64(-1);
    }
    void aDamagedPieceOrTagGivesTheReaderNoByte() {
        QFETCH(qint64, damaged);
        const QString id = storeAttachment(randomBytes(2'048'021), contentTypeOf("application/zip"));
        if (damaged < 0) {
            damageTag(id);
        } else {
            damageFile(id, damaged);
        }
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(fullUrl(id)))));
        int announced = 0;
        // Connected before the event loop turns again, so an early announcement of data would be
        // counted.
        connect(reply.get(), &QNetworkReply::readyRead, this, [&announced] { ++announced; });
        QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, kTimeoutSeconds * 1000));
        QCOMPARE(reply->error(), QNetworkReply::ContentAccessDenied);
        QCOMPARE(announced, 0);
        QCOMPARE(reply->bytesAvailable(), 0);
        QVERIFY(reply->readAll().isEmpty());
    }

    // The task runs on; the reply goes away without taking anything from it, and the record
    // the task makes is still stored.
    void aReplyAbortedOrDestroyedMidTaskLeavesTheTaskToFinish() {
        const QByteArray content = samples::encoded(samples::filled(3000, 2000, Qt::green), "PNG");
        QNetworkAccessManager manager;
        // One pass aborts the reply and then deletes it, the other deletes it while it is still
        // running.
        for (const bool abort : {true, false}) {
            const QString id = storeAttachment(content, contentTypeOf("image/png"));
            const TaskProgress progress;
            QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(thumbnailUrl(id))));
            // The reply must go while its task is under way; without this wait it could be gone
            // before the task had begun.
            TAVIMO_AWAIT(progress.classified(), kTimeoutSeconds, "the attachment's classified progress");
            if (abort) {
                reply->abort();
            }
            delete reply;
            // The reply is gone, so there is no PNG to compare with: status 0 in the first 16
            // bytes shows that the thumbnail was finished and stored.
            TAVIMO_AWAIT_COMPARE(record(id).left(16), header(0), kTimeoutSeconds, "the attachment's header");
        }
    }

    // A reply that goes away (a media player drops its fetches) never waits for its task:
    // the task is held at its end until the reply is gone.
    void destroyingAReplyNeverWaitsForItsTask() {
        const QString id = storeAttachment(QByteArray(1 << 20, 'x'), contentTypeOf("text/plain"));
        // In place before the request, so the task cannot pass the held line unseen.
        TaskGate gate(QStringLiteral("Attachment full loaded in"));
        QNetworkAccessManager manager;
        QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(fullUrl(id))));
        TAVIMO_AWAIT(gate.holding(), kTimeoutSeconds, "the gate to hold the answer");
        delete reply;
        // Checked before open(): had the deletion waited for the task, the gate would have run
        // into its 20 seconds by now.
        QVERIFY2(!gate.timedOut(), "the reply's destruction waited for the task");
        // The task can end from here on, and the stores made by settle() cannot be held by the
        // gate.
        gate.open();
        settle();
    }

    // The answer is the reply's only once the reply's thread has taken it over: while it is
    // on its way, the reply has no byte to read.
    void theReplySeesNoByteBeforeCompletion() {
        const QByteArray content = "content on its way";
        const QString id = storeAttachment(content, contentTypeOf("text/plain"));
        QNetworkAccessManager manager;
        const TaskProgress progress;
        std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(fullUrl(id)))));
        // The reply's start (which starts the task) alone; the hand-over, a call to the
        // backend, waits while the event loop does not turn.
        QCoreApplication::sendPostedEvents(reply.get(), QEvent::MetaCall);
        const QDeadlineTimer deadline{std::chrono::seconds(kTimeoutSeconds)};
        // Sleeps instead of using a Qt Test wait: that would turn the event loop and deliver the
        // answer whose absence is checked below.
        while (!progress.loaded() && !deadline.hasExpired()) {
            QThread::msleep(1);
        }
        // Tells a finished load from a loop that ended at its deadline; without it the next two
        // checks would prove nothing.
        QVERIFY(progress.loaded());
        QCOMPARE(reply->bytesAvailable(), 0);
        QVERIFY(!reply->isFinished());
        TAVIMO_AWAIT(reply->isFinished(), kTimeoutSeconds, "the reply to end");
        QCOMPARE(reply->readAll(), content);
    }

    void aQmlImageShowsTheThumbnailAndTheFullPicture() {
        const QString id = storeAttachment(samples::encoded(samples::filled(100, 50, Qt::green), "PNG"),
                                           contentTypeOf("image/png"));
        QQmlEngine engine;
        // 100 x 50 scaled to a width of 400 gives 200 rows; the full URL keeps the picture's own
        // size.
        for (const auto& [url, size] : {std::pair{thumbnailUrl(id), QSize(400, 200)}, std::pair{fullUrl(id), QSize(100, 50)}}) {
            QQmlComponent component(&engine);
            component.setData("import QtQuick\nImage { source: \"" + url.toUtf8() + "\" }", QUrl());
            // create() hands the object to the caller, and gives null when the component has
            // errors, which the next check reports.
            std::unique_ptr<QObject> image(component.create());
            QVERIFY2(image, qPrintable(component.errorString()));
            // Image.Ready
            TAVIMO_AWAIT_COMPARE(image->property("status").toInt(), 1, kTimeoutSeconds,
                                 "the image item's ready state");
            QCOMPARE(image->property("sourceSize").toSize(), size);
        }
    }

    // The SDK inside the library is the program's: its log lines reach the program's sink.
    void sdkLinesWrittenForTheLibraryReachTheProgramsLog() {
        const QString id = storeAttachment(samples::encoded(samples::filled(10, 10, Qt::green), "PNG"),
                                           contentTypeOf("image/png"));
        // With a record in place, the fetch has thumbnail data to read, and reading it writes the
        // line looked for below.
        storeRecord(id, header(1));
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("program.log"));
        openLogFile(path);
        vantorel::setLogLevel(6);
        vantorel::setLogCallback(sdkLogSink);
        // The answer itself does not matter here, just the lines written on the way.
        fetch(thumbnailUrl(id));
        // The callback goes before the log file is switched, so the SDK does not write to the sink
        // in between.
        vantorel::setLogCallback(nullptr);
        openLogFile(QString());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("Attachment::getThumbnailData for " + id.toUtf8()));
    }

    // Last: it stops the engine. The look-up, refused, ran off the thread that asked.
    void aUrlAskedWhileTheDatabaseIsClosedIsRefused() {
        // Stored while the engine still runs, so the refusal cannot come from an id that never
        // existed.
        const QString id = storeAttachment("content", contentTypeOf("text/plain"));
        device_.stop();
        QVERIFY(!device_.messenger()->isDatabaseOpen());
        // Holds nothing: it is here to record which thread writes which line.
        const TaskGate gate(QStringLiteral("never held"));
        const Answer answer = fetch(fullUrl(id));
        QCOMPARE(answer.error, QNetworkReply::ProtocolUnknownError);
        QCOMPARE(gate.writtenOnGuiThread(QStringLiteral("Attachment lookup refused")), std::optional(false));
    }

private:
    static QString fullUrl(const QString& id) { return QStringLiteral("com-sdk-attachment:") + id; }
    static QString thumbnailUrl(const QString& id) { return fullUrl(id) + QStringLiteral("/thumbnail"); }

    // Each channel, alpha included, may differ by up to 7, which leaves room for JPEG loss and
    // rounding: 64 matches 71 but not 72.
    static bool near(const QColor& a, const QColor& b) {
        return qAbs(a.red() - b.red()) < 8 && qAbs(a.green() - b.green()) < 8 && qAbs(a.blue() - b.blue()) < 8 &&
               qAbs(a.alpha() - b.alpha()) < 8;
    }

    std::shared_ptr<vantorel::Database> database() const { return stored::database(*device_.messenger()); }

    std::shared_ptr<vantorel::Attachment> attachment(const QString& id) const {
        return device_.messenger()->getAttachment(id.toStdString());
    }

    QString storeAttachment(const QByteArray& content, int contentType) {
        return stored::attachment(*device_.messenger(), content, contentType);
    }

    // Stores through the engine, as the library does, and waits until it has.
    void storeRecord(const QString& id, const QByteArray& bytes) {
        // Shared with the callback, so the flag is still there if the engine calls back after the
        // wait has given up.
        auto done = std::make_shared<std::atomic<bool>>(false);
        device_.messenger()->setAttachmentThumbnail(attachment(id), bytesOf(bytes), [done](vantorel::EventPtr) { *done = true; });
        TAVIMO_AWAIT(done->load(), kTimeoutSeconds, "the task's end");
    }

    // Stores pass the engine's core thread in turn: once a store posted now is done, every
    // store posted before it is done as well.
    void settle() { storeRecord(storeAttachment("marker", contentTypeOf("text/plain")), "marker"); }

    QByteArray record(const QString& id) const {
        const auto found = attachment(id);
        // An unknown attachment and one without a thumbnail both give an empty array, so an await
        // can poll this before the record exists.
        return found && found->hasThumbnail() ? arrayOf(found->getThumbnailData()) : QByteArray();
    }

    // Reads after the reply has finished, in reads of the given size.
    static QByteArray fetchInReads(const QString& url, qint64 readSize) {
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(url))));
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, kTimeoutSeconds * 1000)) {
            qWarning() << "No answer for" << url;
            // No size in the tests is 0, so an empty array never equals the expected content.
            return {};
        }
        QByteArray body;
        QByteArray piece(readSize, '\0');
        qint64 count = 0;
        // read() gives 0 or -1 at the end, and both stop the loop. The last read is usually short,
        // so count bytes are appended and not the whole buffer.
        while ((count = reply->read(piece.data(), readSize)) > 0) {
            body.append(piece.constData(), count);
        }
        return body;
    }

    static QByteArray randomBytes(int size) {
        // Seeded with the size, so a row has the same bytes in every run and a failure can be
        // repeated.
        std::mt19937 random(size);
        QByteArray bytes(size, '\0');
        for (char& byte : bytes) {
            byte = char(random());
        }
        return bytes;
    }

    // A failed check in here returns from this function alone; Qt Test has then marked the test as
    // failed, but the caller goes on.
    void damageFile(const QString& id, qint64 position) const {
        QFile file(QString::fromStdString(attachment(id)->getFilePath()));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(position));
        char byte = 0;
        QVERIFY(file.getChar(&byte));
        // Reading the byte moved the position on by one, so it is set back to overwrite the same
        // byte.
        QVERIFY(file.seek(position));
        QVERIFY(file.putChar(char(byte ^ 0x01)));
    }

    void damageTag(const QString& id) const {
        // A copy: changing it does not touch the attachment object, so the damage takes effect
        // through the database row written below.
        vantorel::SecureBytes tag = attachment(id)->getCryptoParams()->auth;
        QCOMPARE(tag.size(), std::size_t(16));
        tag[0] ^= 0x01;
        database()->executeQuery("UPDATE attachments SET auth = ? WHERE id = ?;",
                                 {vantorel::DatabaseValue(std::string(vantorel::base64Encode(tag).c_str())),
                                  vantorel::DatabaseValue(id.toStdString())});
    }

    static Answer fetch(const QString& url) {
        QNetworkAccessManager manager;
        // Declared after the manager and so destroyed before it: the manager is the reply's parent
        // and would otherwise delete it first.
        std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(url))));
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, kTimeoutSeconds * 1000)) {
            qWarning() << "No answer for" << url;
            // No test expects this error, so a request that never ends fails its comparison.
            return {QNetworkReply::TimeoutError, {}};
        }
        return {reply->error(), reply->readAll()};
    }

    // Declared before the factory, so it is destroyed after it even when cleanupTestCase() has not
    // run.
    EnrolledMessenger device_;
    std::unique_ptr<ComSdkBackendFactory> factory_;
};

TAVIMO_TEST_CLASS(ComSdkAttachmentAccessBackendTest);
#include "ComSdkAttachmentAccessBackendTest.moc"
