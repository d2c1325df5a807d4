// The room export's threads as the program runs them, also under ThreadSanitizer: the open room
// of a real engine, with Bob's messages (emoji, a file and a picture attached), exported through
// the room service to JSON and to both PDF variants at once. The messages come on the SDK's
// output thread; each export is written on the export pool while the PDF's elements are built
// on the element pool and both PDFs draw the same emoji from the one picture cache; each outcome
// reaches the GUI thread through the service's hop, one ExportFinished per export.

#include "ChatRoomEngine.h"
#include "TempDir.h"
#include "ThreadSanitizerHandOver.h"
#include "support/TestRegistry.h"
#include "tavimo/bridge/WorkerPool.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/models/export/RoomPdfExporter.h"
#include "tavimo/models/rooms/Room.h"
#include "tavimo/navigation/RoomPage.h"
#include "tavimo/navigation/StackModel.h"
#include "tavimo/services/RoomService.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>
#include <memory>
#include <vector>

using messagestest::ChatRoomEngine;

namespace {

constexpr int kTimeoutMilliseconds = 120'000;
const std::string kFileContent = "the plan, in plain text\n";

QByteArray png() {
    QImage picture(QSize(400, 200), QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

class RoomServiceExportThreadsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        chat = std::make_unique<ChatRoomEngine>();
        QVERIFY(chat->start());
        const qint64 sent = QDateTime::currentMSecsSinceEpoch() - 60'000;
        const std::vector<std::string> texts{"a file", "a picture", "Ship it \U0001F44D\U0001F3FD \U0001F389",
                                             "**Done** \U0001F389 and \U0001F44D\U0001F3FD"};
        for (std::size_t index = 0; index < texts.size(); ++index) {
            QVERIFY(chat->report([&](vantorel::ChatCallbackHandler& handler) {
                handler.onMessageReceived("r1", "bob@example.org", texts[index], sent + qint64(index) * 1000,
                                          {}, nullptr, "g-" + std::to_string(index), "", true, 1);
            }));
        }
        const vantorel::MessageList page = chat->loadMessages();
        QCOMPARE(page.size(), int(texts.size()));
        for (int index = 0; index < page.size(); ++index) {
            const std::string text = page[index]->getMessageText();
            if (text == "a file") {
                chat->attachReceived(page[index]->getMessageId(), kFileContent, 201, "plan.txt");
            } else if (text == "a picture") {
                chat->attachReceived(page[index]->getMessageId(), png().toStdString(), 103, "photo.png");
            }
        }
        // Before the service exists: the SDK's threads emit its signals.
        handOver = std::make_unique<ThreadSanitizerHandOver>();
        cache = std::make_unique<ContactCache>(chat->messenger.get());
        stack = std::make_unique<StackModel>();
        service = std::make_unique<RoomService>(
            nullptr, nullptr, stack.get(), nullptr,
            RoomServiceOptions{.sdk = chat->messenger.get(), .contacts = cache.get()});
        // The service asks the SDK for its rooms at once; the test connects to it once they are
        // in, not while the SDK's output thread emits the answer (Qt frees the connection lists
        // that a connection replaced under locks of its own, which ThreadSanitizer cannot see).
        QVERIFY(QTest::qWaitFor([&] { return service->getRoom("r1") != nullptr; }, kTimeoutMilliseconds));
        finished = std::make_unique<QSignalSpy>(service.get(), &RoomService::ExportFinished);
        stack->push(new RoomPage(service->getRoom("r1")));
    }
    void cleanupTestCase() {
        RoomService::exportPool().waitForDone();
        // The element pool's threads end while the application still stands, which frees
        // their font caches with the fallback fonts they looked up.
        RoomPdfExporter::elementPool().waitForDone();
        finished.reset();
        service.reset();
        stack.reset();
        cache.reset();
        handOver.reset();
        chat->stop();
        chat.reset();
    }

    void exportsThatRunAtOnceEachWriteTheirFilesAndSaySoOnce() {
        vantorel::test::TempDir folder;
        const QString directory = QString::fromStdString(folder.path()) + u'/';
        // JSON, then "PDF/A without images" and "PDF/A", as the save dialog lists them the
        // other way round.
        for (const auto& [format, file] :
             {std::pair{2, "plans.json"}, {0, "names.pdf"}, {1, "pictures.pdf"}}) {
            service->exportRoom(QUrl::fromLocalFile(directory + file), format);
        }
        QVERIFY(QTest::qWaitFor([&] { return finished->count() >= 3; }, kTimeoutMilliseconds));
        QVERIFY(!QTest::qWaitFor([&] { return finished->count() > 3; }, 200));
        for (const QList<QVariant>& outcome : *finished) {
            QVERIFY2(outcome.at(0).toBool(), qPrintable(outcome.at(1).toString()));
        }
        QCOMPARE(QDir(directory).entryList(QDir::Files, QDir::Name),
                 (QStringList{"names.pdf", "names.pdf.sha512", "photo.png", "pictures.pdf",
                              "pictures.pdf.sha512", "plan.txt", "plans.json"}));

        // The JSON names every message and its attachment, whose decrypted copy lies beside it.
        const QJsonArray messages =
            QJsonDocument::fromJson(contentOf(directory + "plans.json")).object()["messages"].toArray();
        QCOMPARE(messages.size(), 4);
        QStringList attachments;
        for (const QJsonValue& message : messages) {
            for (const QJsonValue& attachment : message["attachments"].toArray()) {
                attachments << attachment["filename"].toString();
            }
        }
        attachments.sort();
        QCOMPARE(attachments, (QStringList{"photo.png", "plan.txt"}));
        QCOMPARE(contentOf(directory + "plan.txt"), QByteArray::fromStdString(kFileContent));
        QCOMPARE(contentOf(directory + "photo.png"), png());

        // Both PDFs are whole documents; only the full variant holds the picture.
        for (const QString& file : {"names.pdf", "pictures.pdf"}) {
            const QByteArray pdf = contentOf(directory + file);
            QVERIFY2(pdf.startsWith("%PDF-") && pdf.trimmed().endsWith("%%EOF"), qPrintable(file));
        }
        QVERIFY(contentOf(directory + "pictures.pdf").size() > contentOf(directory + "names.pdf").size());
    }

private:
    std::unique_ptr<ChatRoomEngine> chat;
    std::unique_ptr<ThreadSanitizerHandOver> handOver;
    std::unique_ptr<ContactCache> cache;
    std::unique_ptr<StackModel> stack;
    std::unique_ptr<RoomService> service;
    std::unique_ptr<QSignalSpy> finished;
};

TAVIMO_TEST_CLASS(RoomServiceExportThreadsTest);
#include "RoomServiceExportThreadsTest.moc"
