// The desktop log keeps ids and lengths, never subjects, file names or people's names: the room
// service's state, operations and attachments, and the room exporters.

#include "QtLogLines.h"
#include "RoomServiceChat.h"
#include "TempDir.h"
#include "communication-sdk/Attachment.h"
#include "communication-sdk/ChatEvents.h"
#include "objects/MessageLoader.h"
#include "support/TestRegistry.h"
#include "tavimo/models/export/RoomJsonExporter.h"
#include "tavimo/models/export/RoomPdfExporter.h"
#include "tavimo/models/messages/Attachment.h"
#include "tavimo/pdf/PdfLayout.h"
#include "tavimo/services/RoomService.h"

#include <QDateTime>
#include <QtTest>
#include <memory>
#include <vector>

namespace {

using messagestest::kAnn;
using roomservicetest::Chat;
using roomservicetest::request;

// Every text below is chosen by a user: none may reach a log line.
const QString kSubject = QStringLiteral("Secret subject");
// Also used as the last part of the paths below, so a line that logs a whole path is caught as
// well as one that logs the bare name.
const QString kFileName = QStringLiteral("secret-file.txt");
const QString kFirstName = QStringLiteral("Secretfirst");

// Gives back the offending lines themselves, so the result serves as both the check (empty means
// no text was found) and the failure message. The match is case-sensitive, and a line that holds
// two of the texts appears twice.
QString linesNaming(const contactstest::QtLogLines& log, const QStringList& texts) {
    QStringList found;
    for (const QString& line : log.lines()) {
        for (const QString& text : texts) {
            if (line.contains(text)) {
                found << line;
            }
        }
    }
    return found.join(QLatin1Char('\n'));
}

} // namespace

// Each test sets up its data, creates the log, runs the operations and then checks twice: first
// that something was logged, then that no line holds a user's text. The first check matters
// because an empty log would pass the second one.
class RoomServiceLogTest : public QObject {
    Q_OBJECT
private slots:
    void roomLinesNameRoomsByIdAlone() {
        Chat chat;
        chat.storeRoom("r1", vantorel::RoomStatusCreated, kSubject.toStdString());
        chat.receive({chat.room("r1")});
        chat.open("r1");
        contactstest::QtLogLines log;
        const QString changed = QStringLiteral("Secret new subject");
        // The stored subject changes before the event is delivered, and the event carries the room
        // together with the message that records the change.
        chat.sdk.db->setRoomSubject(changed.toStdString(), "r1");
        chat.sdk.storeMessage({.id = "s1", .userId = kAnn, .content = "subject", .type = 1, .sent = 5000});
        const auto change = vantorel::MessageLoader(chat.sdk.db, chat.sdk.engine).getMessage("s1");
        QVERIFY(change != nullptr);
        chat.service->RoomSetSubjectEvent(std::make_shared<vantorel::RoomSetSubjectResp>(
            request(vantorel::CommonHeaderType::ROOM_SET_SUBJECT), chat.room("r1", change), true));
        // Shows that the new subject reached the room, so the search below covers a change that
        // took effect.
        QCOMPARE(chat.service->getRoom("r1")->subject(), changed);
        // With no participants no room is created; the subject is still handed in, so this refusal
        // must not log it either.
        QCOMPARE(chat.service->createRoomFromParticipants({}, kSubject), nullptr);
        chat.service->deleteActiveRoom();
        QVERIFY(log.count(QStringLiteral("r1")) > 0);
        // Both subjects are searched for, since "Secret new subject" does not contain "Secret
        // subject" and would slip past a search for the old one alone.
        const QString named = linesNaming(log, {kSubject, changed});
        QVERIFY2(named.isEmpty(), qPrintable(named));
    }

    void attachmentLinesNameAttachmentsByIdAlone() {
        vantorel::test::TempDir folder;
        const QString root = QString::fromStdString(folder.path());
        Chat chat(RoomServiceOptions{.temporaryFolder = root + QStringLiteral("/temp/")});
        const std::vector<unsigned char> bytes{'b', 'o', 'd', 'y'};
        const auto sdkAttachment = std::make_shared<vantorel::Attachment>(bytes, 201, chat.sdk.engine);
        sdkAttachment->setFileName(kFileName.toStdString());
        Attachment attachment(sdkAttachment, nullptr);
        contactstest::QtLogLines log;
        // Must come first and succeed: the file it writes is what blocks the folder that the next
        // download needs.
        QVERIFY(chat.service->downloadAttachment(root + u'/' + kFileName, &attachment));
        // Below a file, where no folder can be.
        QVERIFY(!chat.service->downloadAttachment(root + u'/' + kFileName + u'/' + kFileName, &attachment));
        // The path lies in the temporary folder set in the options above and ends in the secret
        // name.
        chat.service->openConfirmedAttachment(root + QStringLiteral("/temp/") + kFileName);
        QVERIFY(log.count(QString::fromStdString(sdkAttachment->getAttachmentId())) > 0);
        const QString named = linesNaming(log, {kFileName});
        QVERIFY2(named.isEmpty(), qPrintable(named));
    }

    void exportLinesNameNoFileRoomOrPerson() {
        vantorel::test::TempDir folder;
        const QString root = QString::fromStdString(folder.path());
        RoomSnapshot room;
        room.roomId = QStringLiteral("room-7");
        room.subject = kSubject;
        UserSnapshot user;
        user.contactId = QStringLiteral("me@example.org");
        user.firstName = kFirstName;
        user.member = {kFirstName, user.contactId};
        contactstest::QtLogLines log;
        // Constructed only, never asked to write here; its target carries the subject as the file
        // name.
        const RoomJsonExporter json(QUrl::fromLocalFile(root + u'/' + kSubject + QStringLiteral(".json")),
                                    false);
        // The first target lies directly in the existing folder, the second below "Secret
        // subject/missing", which the test never creates. Both paths contain the subject, and the
        // outcome of the export is not checked, only what it logs.
        for (const QString& target : {root + u'/' + kSubject + QStringLiteral(".pdf"),
                                      root + u'/' + kSubject + QStringLiteral("/missing/") + kSubject}) {
            RoomPdfExporter::Export({}, room, QUrl::fromLocalFile(target), user,
                                    FilteringAmount::NothingFiltered, QByteArray("{}"),
                                    QDateTime::currentDateTime(), LayoutConfiguration());
        }
        // Asks for any line at all, not for the room's id as the tests above do for theirs.
        QVERIFY(!log.lines().isEmpty());
        const QString named = linesNaming(log, {kSubject, kFirstName});
        QVERIFY2(named.isEmpty(), qPrintable(named));
    }
};

TAVIMO_TEST_CLASS(RoomServiceLogTest);
#include "RoomServiceLogTest.moc"
