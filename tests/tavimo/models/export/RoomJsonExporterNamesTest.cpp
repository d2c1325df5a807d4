// Attachments of a real engine under the names a hostile or careless sender gives them: two of
// one name, a right-to-left override that turns ".exe" into ".txt" on screen, a path out of the
// folder and a name longer than file systems take. Each gets one safe name that the JSON file,
// the JSON embedded in a PDF and the PDF's page all show and that the written file has. A name
// wider than a message is shortened in the PDF's bubble.

#include "ChatRoomEngine.h"
#include "PdfWords.h"
#include "TempDir.h"
#include "communication-sdk/Attachment.h"
#include "communication-sdk/AttachmentTransferStatus.h"
#include "communication-sdk/MessageNormal.h"
#include "support/TestRegistry.h"
#include "tavimo/models/export/RoomJsonExporter.h"
#include "tavimo/models/export/RoomPdfExporter.h"
#include "tavimo/models/messages/FilterMessages.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <algorithm>
#include <memory>

using messagestest::ChatRoomEngine;

namespace {

const QDateTime kExportTime(QDate(2024, 3, 5), QTime(12, 0, 7));
const QString kLongStem = QString(300, u'n');

struct Named {
    std::string name;
    QString exported;
};

const QList<Named>& hostileNames() {
    static const QList<Named> names{
        {"photo.png", "photo.png"},     {"photo.png", "photo (1).png"},
        {"Photo.png", "Photo (2).png"}, {"invoice\u202Etxt.exe", "invoicetxt.exe"},
        {"../../etc/passwd", "passwd"}, {(kLongStem + ".txt").toStdString(), QString(236, u'n') + ".txt"},
    };
    return names;
}

QString folderOf(const vantorel::test::TempDir& folder) {
    return QString::fromStdString(folder.path()) + u'/';
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QByteArray contentFor(int index) {
    return "attachment " + QByteArray::number(index) + "\n";
}

QStringList fileNamesIn(const QByteArray& json) {
    QStringList names;
    for (const QJsonValue& message : QJsonDocument::fromJson(json).object()["messages"].toArray()) {
        for (const QJsonValue& attachment : message["attachments"].toArray()) {
            names << attachment["filename"].toString();
        }
    }
    return names;
}

} // namespace

class RoomJsonExporterNamesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        chat = std::make_unique<ChatRoomEngine>();
        QVERIFY(chat->start());
        const qint64 sent = kExportTime.toMSecsSinceEpoch() - 60'000;
        QVERIFY(chat->report([&](vantorel::ChatCallbackHandler& handler) {
            handler.onMessageReceived("r1", "bob@example.org", "named", sent, {}, nullptr, "g-1", "", true,
                                      1);
        }));
        const vantorel::MessageList page = chat->loadMessages();
        QCOMPARE(page.size(), 1);
        for (int number = 0; number < hostileNames().size(); ++number) {
            chat->attachReceived(page[0]->getMessageId(), contentFor(number).toStdString(), 201,
                                 hostileNames()[number].name);
        }
        named.emplace_back(chat->loadMessages()[0]);
        room.roomId = QStringLiteral("r1");
        room.subject = QStringLiteral("Plans");
        room.sdkRoom = chat->room();
    }
    void cleanupTestCase() {
        named.clear();
        room.sdkRoom.reset();
        chat->stop();
    }

    // The file export writes each attachment under the name its JSON gives, and that JSON is
    // byte for byte the one that a PDF of the same export embeds.
    void everyAttachmentHasOneSafeNameInBothDocumentsAndOnDisk() {
        vantorel::test::TempDir folder;
        const QString directory = folderOf(folder);
        const RoomJsonExporter file(QUrl::fromLocalFile(directory + "plans.json"), true, kExportTime);
        QVERIFY(file.exportToJsonFile(named, room));
        const QByteArray written = contentOf(directory + "plans.json");
        const QByteArray embedded =
            RoomJsonExporter(QUrl::fromLocalFile(directory + "plans.pdf"), false, kExportTime)
                .exportToJson(named, room);
        QCOMPARE(embedded, written);

        QStringList expected;
        for (const Named& name : hostileNames()) {
            expected << name.exported;
        }
        QCOMPARE(fileNamesIn(written), expected);
        for (int number = 0; number < expected.size(); ++number) {
            QCOMPARE(contentOf(directory + expected[number]), contentFor(number));
        }
        QCOMPARE(QDir(directory).entryList(QDir::Files | QDir::Hidden).size(), expected.size() + 1);
    }

    // An attachment whose stored content is gone cannot be written: the export says it failed
    // and the log names the attachment by its id only, while the JSON, which lists it, and the
    // other attachment are written.
    void anAttachmentNotWrittenFailsTheExportAndIsLoggedByItsId() {
        const qint64 sent = kExportTime.toMSecsSinceEpoch() - 30'000;
        QVERIFY(chat->report([&](vantorel::ChatCallbackHandler& handler) {
            handler.onMessageReceived("r1", "bob@example.org", "two files", sent, {}, nullptr, "g-2", "", true,
                                      1);
        }));
        const auto twoFiles = [&] {
            const vantorel::MessageList page = chat->loadMessages();
            for (int index = 0; index < page.size(); ++index) {
                if (page[index]->getMessageText() == "two files") {
                    return std::dynamic_pointer_cast<vantorel::MessageNormal>(page[index]);
                }
            }
            return std::shared_ptr<vantorel::MessageNormal>();
        };
        QVERIFY(twoFiles());
        chat->attachReceived(twoFiles()->getMessageId(), "kept\n", 201, "kept.txt");
        chat->attachReceived(twoFiles()->getMessageId(), "lost\n", 201, "lost.txt");
        const auto message = twoFiles();
        const auto attachments = message->getAttachments(true);
        QCOMPARE(attachments.size(), std::size_t(2));
        const auto lost = *std::ranges::find_if(attachments, [](const auto& attachment) {
            return attachment->getFileName() == "lost.txt";
        });
        bool removed = false;
        for (const std::string& stored : {lost->getFilePath(), lost->getEncryptedFilePath()}) {
            removed = QFile::remove(QString::fromStdString(stored)) || removed;
        }
        QVERIFY(removed);

        vantorel::test::TempDir folder;
        const QString directory = folderOf(folder);
        const RoomJsonExporter file(QUrl::fromLocalFile(directory + "plans.json"), true, kExportTime);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^The attachment \"" +
                                                QRegularExpression::escape(QString::fromStdString(
                                                    lost->getAttachmentId())) +
                                                "\" could not be written to the export's folder$"));
        QVERIFY(!file.exportToJsonFile({message}, room));
        QCOMPARE(fileNamesIn(contentOf(directory + "plans.json")), (QStringList{"kept.txt", "lost.txt"}));
        QCOMPARE(contentOf(directory + "kept.txt"), QByteArray("kept\n"));
        QVERIFY(!QFile::exists(directory + "lost.txt"));
    }

    // The PDF's page shows the names the JSON gives: no override turns the text around and no
    // path is shown.
    void thePdfShowsTheSafeNames() {
        vantorel::test::TempDir folder;
        const QString path = folderOf(folder) + "plans.pdf";
        LayoutConfiguration namesOnly;
        namesOnly.options = LayoutConfiguration::kAttachmentNames;
        QVERIFY(RoomPdfExporter::Export(named, room, QUrl::fromLocalFile(path), UserSnapshot(),
                                        FilteringAmount::NothingFiltered, std::nullopt, kExportTime,
                                        namesOnly));
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(60'000));
        const QString shown = QString::fromUtf8(text.readAllStandardOutput());
        for (const char* name : {"photo.png", "Photo.png", "invoicetxt.exe", "passwd"}) {
            QVERIFY2(shown.contains(QString::fromUtf8(name)), qPrintable(shown));
        }
        QVERIFY2(!shown.contains(u'\u202E') && !shown.contains("etc/passwd"), qPrintable(shown));
        // The long name is shortened within its bubble, which stays on the page.
        const QStringList outside = pdfwords::outside(pdfwords::pages(path), 30);
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(u' ')));
    }

private:
    std::unique_ptr<ChatRoomEngine> chat;
    std::vector<FilteredEntry> named;
    RoomSnapshot room;
};

TAVIMO_TEST_CLASS(RoomJsonExporterNamesTest);
#include "RoomJsonExporterNamesTest.moc"
