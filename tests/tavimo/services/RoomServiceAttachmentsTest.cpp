// The room service's attachment files: decrypted copies for viewing stay inside the temporary
// folder under safe names, readable by the user alone, and one that could run as a program
// waits for the user's confirmation; saving reports a failed copy; locations are read from
// their JSON; the temporary folder goes as a whole.

#include "SdkChat.h"
#include "SdkDirectory.h"
#include "TempDir.h"
#include "communication-sdk/Attachment.h"
#include "support/TestRegistry.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/models/messages/Attachment.h"
#include "tavimo/navigation/StackModel.h"
#include "tavimo/services/RoomService.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>
#include <memory>
#include <vector>

namespace {

// Records what would have been handed to the desktop's default application.
class Opened : public QObject {
    Q_OBJECT
public:
    // The handler applies to file addresses in the whole process and is called by its name, so
    // open() has to remain a slot of a class with Q_OBJECT.
    Opened() { QDesktopServices::setUrlHandler("file", this, "open"); }
    // Without this, later file addresses would still be directed to an object that no longer
    // exists.
    ~Opened() override { QDesktopServices::unsetUrlHandler("file"); }
    QStringList paths;
public slots:
    void open(const QUrl& url) { paths << url.toLocalFile(); }
};

// Members are initialised in the order of declaration, and the later ones use the earlier: the
// messenger needs the engine, the cache the messenger, and the service the cache, the stack and
// the temporary path. Reordering them would pass on objects that are not yet constructed.
struct AttachmentChat {
    messagestest::SdkChat sdk;
    contactstest::EngineMessenger messenger{sdk.engine};
    ContactCache cache{&messenger};
    StackModel stack;
    vantorel::test::TempDir storage;
    // Only the path is set here, the folder itself is not created. The closing slash is needed
    // because the tests append ids and file names directly.
    QString temporary = QString::fromStdString(storage.path()) + "/attachments/temp/";
    RoomService service{nullptr, nullptr, &stack, nullptr,
                        RoomServiceOptions{.sdk = &messenger, .contacts = &cache, .temporaryFolder = temporary}};

    // Builds an SDK attachment from the bytes, names it and wraps it for the service. The name is
    // passed on unchanged, so a test can use one that tries to leave the folder.
    std::unique_ptr<Attachment> attachment(const QByteArray& content, const std::string& name, int type = 201) {
        const std::vector<unsigned char> bytes(content.begin(), content.end());
        const auto sdkAttachment = std::make_shared<vantorel::Attachment>(bytes, type, sdk.engine);
        sdkAttachment->setFileName(name);
        return std::make_unique<Attachment>(sdkAttachment, nullptr);
    }
};

// An unreadable file gives a text of its own and not an empty one, so a missing copy cannot be
// mistaken for an empty file.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

class RoomServiceAttachmentsTest : public QObject {
    Q_OBJECT
private slots:
    void aViewedCopyStaysInsideTheTemporaryFolderForTheUserAlone() {
        AttachmentChat chat;
        Opened opened;
        // The folder parts, the leading dot and the control character must all go, which leaves
        // "hidden notes.txt". The space after \x01 ends the escape, so the letters that follow are
        // not read as part of it.
        const auto attachment = chat.attachment("secret", "../../.hidden\x01 notes.txt");
        chat.service.viewAttachment(attachment.get());
        // Each attachment id has a folder of its own, so two attachments with the same file name
        // do not overwrite each other.
        const QString folder = chat.temporary + QString::fromStdString(attachment->getAttachmentId()) + u'/';
        const QString copy = folder + "hidden notes.txt";
        QCOMPARE(opened.paths, QStringList{copy});
        QCOMPARE(contentOf(copy), QByteArray("secret"));
        // On Unix Qt reports the current user's rights in addition to the owner's. With those
        // masked out, a right for the group or for others would make the comparison fail.
        QCOMPARE(QFile::permissions(copy) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The owner also needs the execute right here, since a folder cannot be entered without
        // it.
        QCOMPARE(QFile::permissions(folder) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(QDir(chat.temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
        QVERIFY(!QFile::exists(chat.temporary + "../../.hidden notes.txt"));

        // A second view reuses the copy.
        QFile changed(copy);
        // The copy is given other content on purpose: if the second view wrote the file again,
        // "secret" would be back in place of "kept".
        QVERIFY(changed.open(QIODevice::WriteOnly) && changed.write("kept") == 4);
        changed.close();
        chat.service.viewAttachment(attachment.get());
        QCOMPARE(contentOf(copy), QByteArray("kept"));
        QCOMPARE(opened.paths.size(), 2);
    }

    void aCopyThatCouldRunWaitsForTheUsersConfirmation_data() {
        QTest::addColumn<QString>("name");
        // The upper-case ending shows that the check does not depend on the case of the letters.
        for (const char* name : {"install.sh", "launcher.desktop", "setup.EXE", "tool.AppImage", "script.py"}) {
            QTest::newRow(name) << QString::fromLatin1(name);
        }
    }
    void aCopyThatCouldRunWaitsForTheUsersConfirmation() {
        QFETCH(QString, name);
        AttachmentChat chat;
        Opened opened;
        QSignalSpy asked(&chat.service, &RoomService::AttachmentOpenConfirmation);
        const auto attachment = chat.attachment("#!/bin/sh\n", name.toStdString());
        chat.service.viewAttachment(attachment.get());
        QCOMPARE(asked.count(), 1);
        QVERIFY(opened.paths.isEmpty());
        // The signal carries the path of the finished copy, and the same path has to come back in
        // openConfirmedAttachment() for the file to be opened.
        const QString copy = asked.at(0).at(0).toString();
        QVERIFY(copy.startsWith(chat.temporary));
        chat.service.openConfirmedAttachment(copy);
        QCOMPARE(opened.paths, QStringList{copy});
    }

    void onlyCopiesInsideTheTemporaryFolderAreOpenedOnConfirmation() {
        AttachmentChat chat;
        Opened opened;
        // The folder is created first, so that the refusals below are not simply due to its
        // absence.
        QDir().mkpath(chat.temporary);
        // This path begins with the temporary folder but climbs out of it, so comparing the
        // beginning of the text would not be enough. The last of the three paths is inside, but no
        // file exists there.
        chat.service.openConfirmedAttachment(chat.temporary + "../../../../etc/passwd");
        chat.service.openConfirmedAttachment("/etc/passwd");
        chat.service.openConfirmedAttachment(chat.temporary + "missing.sh");
        QVERIFY(opened.paths.isEmpty());
    }

    void savingReportsWhetherTheCopyWasWritten() {
        AttachmentChat chat;
        const auto attachment = chat.attachment("report body", "report.txt");
        vantorel::test::TempDir folder;
        const QString target = QString::fromStdString(folder.path()) + "/saved.txt";
        QVERIFY(chat.service.downloadAttachment(target, attachment.get()));
        QCOMPARE(contentOf(target), QByteArray("report body"));
        // Below a file, where no folder can be.
        QVERIFY(!chat.service.downloadAttachment(target + "/saved.txt", attachment.get()));
        // No attachment at all is reported as a failed save, like a copy that cannot be written.
        QVERIFY(!chat.service.downloadAttachment(target, nullptr));
    }

    void aLocationIsReadFromItsJson_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("location");
        // Latitude comes first, both with ten decimals. A missing number is read as 0, whereas
        // content that is not a JSON object gives an empty text.
        QTest::newRow("object") << QByteArray(R"({"latitude": 55.6761, "longitude": 12.5683})")
                                << "55.6761000000,12.5683000000";
        QTest::newRow("missing longitude") << QByteArray(R"({"latitude": 1.5})") << "1.5000000000,0.0000000000";
        QTest::newRow("array") << QByteArray("[1, 2]") << "";
        QTest::newRow("no json") << QByteArray("somewhere") << "";
    }
    void aLocationIsReadFromItsJson() {
        QFETCH(QByteArray, content);
        QFETCH(QString, location);
        AttachmentChat chat;
        const auto attachment = chat.attachment(content, "location.json", 700);
        QCOMPARE(chat.service.getLocationFromAttachment(attachment.get()), location);
    }

    void theTemporaryFolderGoesAsAWhole() {
        AttachmentChat chat;
        // Called before the folder exists: deleting nothing must do no harm, and the view that
        // follows must still be able to create the folder.
        chat.service.deleteTempAttachmentFiles();
        Opened opened;
        const auto attachment = chat.attachment("x", "a.txt");
        chat.service.viewAttachment(attachment.get());
        QVERIFY(QDir(chat.temporary).exists());
        chat.service.deleteTempAttachmentFiles();
        QVERIFY(!QDir(chat.temporary).exists());
        // The preview path is put together from the attachment's id, so it is the same after the
        // temporary files have been deleted.
        QCOMPARE(chat.service.getPreviewPathForAttachment(attachment.get()),
                 "com-sdk-attachment:" + QString::fromStdString(attachment->getAttachmentId()) + "/thumbnail");
    }
};

TAVIMO_TEST_CLASS(RoomServiceAttachmentsTest);
#include "RoomServiceAttachmentsTest.moc"
