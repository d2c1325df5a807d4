// The attachment view object over the SDK's own attachments: its properties, the icon table,
// the shown name reduced to a safe base name, and the decrypted copy.

#include "tavimo/models/messages/Attachment.h"

#include "SdkChat.h"
#include "communication-sdk/Attachment.h"
#include "communication-sdk/AttachmentTransferStatus.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <vector>

using messagestest::kAnn;
using messagestest::kMe;
using messagestest::SdkChat;

// Wraps SDK attachments in the view object and compares what the wrapper reports with fixed
// literals or with the SDK's own tables. In most tests a vantorel::Attachment is built on the
// fixture's engine, given its status, file name or message, and then handed to a parentless
// Attachment. The fixture is rebuilt for each run, so no state passes from one data row to the
// next. The icon table and the file name lookup are static and are tested without any SDK object.
class AttachmentTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every data row, but after the _data slot has filled the table, so
    // the _data slots must not touch chat.
    void init() { chat = std::make_unique<SdkChat>(); }
    void cleanup() { chat.reset(); }

    // Content type and transfer status are separate inputs because the type name depends on both,
    // while suffix, preview and audio follow the content type.
    void propertiesOfTheContentType_data() {
        QTest::addColumn<int>("contentType");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("audio");
        const int done = vantorel::AttachmentTransferDone;
        const int waiting = vantorel::AttachmentTransferWaiting;
        QTest::newRow("downloaded PDF") << 401 << done << "Application"
                                        << "pdf" << true << false;
        // Same 401 as the row above: until the transfer is done the type name is "Unknown", yet
        // suffix and preview support are already reported.
        QTest::newRow("PDF before download") << 401 << waiting << "Unknown"
                                             << "pdf" << true << false;
        QTest::newRow("image") << 102 << done << "Image"
                               << "jpg" << true << false;
        QTest::newRow("plain text") << 201 << done << "Text"
                                    << "txt" << false << false;
        // The expected suffix is taken from the SDK's table, so this row checks that the wrapper
        // agrees with the SDK rather than fixing a literal.
        QTest::newRow("audio") << 301 << done << "Audio" << QString::fromStdString(extensionOf(301)) << false
                               << true;
        QTest::newRow("location") << 700 << done << "Location" << QString::fromStdString(extensionOf(700))
                                  << false << false;
        // 900 shows that a finished download alone doesn't give a type name: a content type
        // outside the known groups stays "Unknown" and has an empty suffix.
        QTest::newRow("no known group") << 900 << done << "Unknown"
                                        << "" << false << false;
    }
    void propertiesOfTheContentType() {
        QFETCH(int, contentType);
        QFETCH(int, status);
        QFETCH(QString, type);
        QFETCH(QString, extension);
        QFETCH(bool, preview);
        QFETCH(bool, audio);
        const auto sdk = std::make_shared<vantorel::Attachment>(contentType, chat->engine);
        // The status has to be in place before the checks, since attachmentType() and
        // isDownloaded() both depend on it.
        sdk->setStatus(status);
        const Attachment attachment(sdk, nullptr);
        QCOMPARE(attachment.attachmentType(), type);
        QCOMPARE(attachment.attachmentTypeFull(), extension);
        QCOMPARE(attachment.supportsPreview(), preview);
        QCOMPARE(attachment.isAudio(), audio);
        QCOMPARE(attachment.isDownloaded(), status == vantorel::AttachmentTransferDone);
        // extension() is the subtype of the MIME type, whereas attachmentTypeFull() above is the
        // file suffix; the two need not be the same text.
        QCOMPARE(attachment.extension(),
                 QString::fromStdString(sdk->getMimeType(vantorel::Attachment::kMimeTypeSubtype)));
        const QString id = QString::fromStdString(sdk->getAttachmentId());
        // Both paths are built from the attachment id, not from the file name, so renaming a file
        // doesn't change them.
        QCOMPARE(attachment.internalPath(), "com-sdk-attachment:" + id);
        QCOMPARE(attachment.previewPath(), "com-sdk-attachment:" + id + "/thumbnail");
    }

    void iconsByContentTypeAndSender_data() {
        QTest::addColumn<int>("contentType");
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("received");
        // Each row holds both variants of one icon, so a content type is listed once and checked
        // for both senders.
        const auto row = [](const char* name, int type, const char* own, const char* received) {
            QTest::newRow(name) << type << QString::fromLatin1(own) << QString::fromLatin1(received);
        };
        row("image", 102, "qrc:/images/image-white.svg", "qrc:/images/image-blue.svg");
        row("audio", 301, "qrc:/images/document-audio-white.svg", "qrc:/images/document-audio-blue.svg");
        row("video", 601, "qrc:/images/document-video-white.svg", "qrc:/images/document-video-blue.svg");
        // The received location icon has no "-blue" ending, so the received name can't be derived
        // from the own one by swapping the colour.
        row("location", 700, "qrc:/images/location-white.svg", "qrc:/images/location.svg");
        for (const int type : {201, 401, 402, 406, 410}) {
            // qPrintable's buffer lives only until the end of this statement; that is enough,
            // because newRow() keeps its own copy of the tag.
            row(qPrintable(QString::number(type)), type, "qrc:/images/document-text-white.svg",
                "qrc:/images/document-text-blue.svg");
        }
        for (const int type : {404, 405, 409}) {
            row(qPrintable(QString::number(type)), type, "qrc:/images/document-spreadsheet-white.svg",
                "qrc:/images/document-spreadsheet-blue.svg");
        }
        // 403 lies between listed types yet gets the generic icon: the table goes by single
        // content types, not by ranges.
        row("another document", 403, "qrc:/images/document-generic-white.svg",
            "qrc:/images/document-generic-blue.svg");
        // Likewise 202 doesn't inherit the text icon of 201.
        row("another text", 202, "qrc:/images/document-generic-white.svg",
            "qrc:/images/document-generic-blue.svg");
    }
    void iconsByContentTypeAndSender() {
        QFETCH(int, contentType);
        QFETCH(QString, own);
        QFETCH(QString, received);
        // iconFor() is static and is told the sender's side directly; iconFollowsTheMessagesSender
        // covers how an instance works that side out.
        QCOMPARE(Attachment::iconFor(contentType, true), own);
        QCOMPARE(Attachment::iconFor(contentType, false), received);
    }

    // The same content type is wrapped twice and only the message's sender differs, so a different
    // icon can only come from isSenderMe().
    void iconFollowsTheMessagesSender() {
        for (const auto& [sender, icon] : {std::pair{kMe, "qrc:/images/location-white.svg"},
                                           std::pair{kAnn, "qrc:/images/location.svg"}}) {
            const auto message = chat->message({.id = "m-" + sender, .userId = sender});
            const auto sdk = std::make_shared<vantorel::Attachment>(700, chat->engine);
            // The sender is reached through the message, so the message must be attached before
            // the wrapper is asked.
            sdk->setMessage(message);
            const Attachment attachment(sdk, nullptr);
            QCOMPARE(attachment.isSenderMe(), sender == kMe);
            QCOMPARE(attachment.fileIconPath(), QString::fromLatin1(icon));
        }
        // Without a message that carries it, not the user's own.
        QVERIFY(!Attachment(std::make_shared<vantorel::Attachment>(700, chat->engine), nullptr).isSenderMe());
    }

    // The sender names the file: only its last part, without what no file name may hold, is
    // shown and used.
    void shownNameIsASanitisedBaseName_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("contentType");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown"); // "<id>" stands for the attachment id
        QTest::newRow("plain") << "report.pdf" << 401 << "report.pdf"
                               << "report.pdf";
        // name() stays empty when the SDK has no file name; attachmentName() then falls back to
        // the id plus the suffix of the content type, here ".jpg" for 102.
        QTest::newRow("none, image") << "" << 102 << ""
                                     << "<id>.jpg";
        // The dot of the fallback name is kept even when the content type has no suffix, so 400
        // gives the id followed by a bare dot.
        QTest::newRow("none, no extension listed") << "" << 400 << ""
                                                   << "<id>.";
        QTest::newRow("climbing out") << "../../.config/autostart/x.desktop" << 201 << "x.desktop"
                                      << "x.desktop";
        QTest::newRow("absolute") << "/etc/passwd" << 201 << "passwd"
                                  << "passwd";
        // Backslashes count as separators on every platform, as the sender may use another system
        // than the receiver.
        QTest::newRow("windows path") << "C:\\Users\\ann\\report.pdf" << 401 << "report.pdf"
                                      << "report.pdf";
        // Forbidden characters are dropped, not replaced: "a<b>|c?.txt" loses four characters and
        // becomes "abc.txt".
        QTest::newRow("forbidden characters") << "a<b>|c?.txt" << 201 << "abc.txt"
                                              << "abc.txt";
        // A name that is nothing but dots reduces to empty and so takes the same fallback as a
        // missing one, with ".txt" for 201.
        QTest::newRow("only dots") << ".." << 201 << ""
                                   << "<id>.txt";
        // Windows reserves CON even with a suffix behind it; the leading underscore makes it an
        // ordinary file name.
        QTest::newRow("device name") << "CON.txt" << 201 << "_CON.txt"
                                     << "_CON.txt";
    }
    void shownNameIsASanitisedBaseName() {
        QFETCH(QString, fileName);
        QFETCH(int, contentType);
        QFETCH(QString, name);
        QFETCH(QString, shown);
        const auto sdk = std::make_shared<vantorel::Attachment>(contentType, chat->engine);
        sdk->setFileName(fileName.toStdString());
        const Attachment attachment(sdk, nullptr);
        QCOMPARE(attachment.name(), name);
        // The id is known only once the SDK object exists, so the table carries a placeholder that
        // is filled in here.
        QCOMPARE(attachment.attachmentName(),
                 QString(shown).replace("<id>", QString::fromStdString(sdk->getAttachmentId())));
    }

    void decryptedCopyIsWrittenOnceInsideTheFolder() {
        QTemporaryDir folder;
        const std::vector<unsigned char> bytes{'h', 'e', 'l', 'l', 'o'};
        // This constructor takes the content itself, so size() is the byte count, 5 for "hello".
        const auto sdk = std::make_shared<vantorel::Attachment>(bytes, 201, chat->engine);
        sdk->setFileName("../note.txt");
        Attachment attachment(sdk, nullptr);
        QCOMPARE(attachment.size(), 5);
        const QString directory = folder.path() + u'/';
        // An empty name means the attachment's own shown name: "../note.txt" is written as
        // note.txt directly in the folder.
        attachment.storeDecryptedCopy(directory, QString());
        QFile copy(directory + "note.txt");
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("hello"));
        copy.close();

        // An earlier copy is reused as it is.
        QVERIFY(copy.open(QIODevice::WriteOnly));
        // The text differs from the attachment's "hello", so a second write by
        // storeDecryptedCopy() would show up in the comparison below.
        copy.write("kept");
        copy.close();
        attachment.storeDecryptedCopy(directory, QString());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("kept"));
        copy.close();

        // A name that climbs out of the folder stays in it.
        attachment.storeDecryptedCopy(directory, QStringLiteral("../../outside.txt"));
        // A name given by the caller takes the place of the attachment's own and is reduced to its
        // last part too.
        QVERIFY(QFile::exists(directory + "outside.txt"));
        QVERIFY(!QFile::exists(folder.path() + "/../outside.txt"));
    }

    void progressIsAnnouncedEveryTime() {
        Attachment attachment(std::make_shared<vantorel::Attachment>(102, chat->engine), nullptr);
        QSignalSpy updated(&attachment, &Attachment::AttachmentUpdated);
        attachment.setProgress(40);
        // The repeated value is the point: a setter that skips unchanged values would announce
        // only once.
        attachment.setProgress(40);
        QCOMPARE(updated.count(), 2);
        QCOMPARE(attachment.progress(), 40);

        // A newer snapshot is taken quietly; the owner announces it.
        const auto newer = std::make_shared<vantorel::Attachment>(102, chat->engine);
        newer->setStatus(vantorel::AttachmentTransferDone);
        // The wrapper stays the same object and only its SDK pointer is exchanged, so those
        // holding the wrapper see the new state.
        attachment.updateAttachmentPtr(newer);
        QCOMPARE(updated.count(), 2);
        QVERIFY(attachment.isDownloaded());
        // The id now comes from the newer SDK object, which shows that the whole snapshot was
        // exchanged and not just the status.
        QCOMPARE(attachment.getAttachmentId(), newer->getAttachmentId());
    }

    void contentTypeOfAFileName_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("contentType");
        QTest::newRow("upper case suffix")
            << "/home/ann/Photo.JPG" << vantorel::Attachment::getContentTypeFromExtension("jpg");
        QTest::newRow("pdf") << "report.pdf" << vantorel::Attachment::getContentTypeFromExtension("pdf");
        QTest::newRow("no suffix") << "README" << 0;
        // Only the last path part is searched for a suffix; cutting at the last dot of the whole
        // path would give "b/README".
        QTest::newRow("dot in a folder only") << "/home/a.b/README" << 0;
        QTest::newRow("unknown suffix") << "data.zzz" << 0;
    }
    void contentTypeOfAFileName() {
        QFETCH(QString, path);
        QFETCH(int, contentType);
        QCOMPARE(Attachment::typeFromFileName(path), contentType);
    }

private:
    // Static, so the _data slots can call it while chat is still null, and outside the slots
    // section, so Qt Test doesn't run it as a test.
    static std::string extensionOf(int contentType) {
        return vantorel::Attachment::getExtensionFromContentType(contentType);
    }

    std::unique_ptr<SdkChat> chat;
};

TAVIMO_TEST_CLASS(AttachmentTest);

#include "AttachmentTest.moc"
