// The demo organisation of the run command gives its users a first room: Alice and Bob enrol
// engines of their own with their invitations, register at the organisation's registrar, and
// each is greeted by the organisation's colleague in the one room "Welcome", where Bob then
// reads what Alice writes and the file she sends.

#include "DemoDevice.h"
#include "DemoOrganisation.h"
#include "communication-sdk/Attachment.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "support/TestRegistry.h"

#include <QtTest>
#include <memory>
#include <string>

namespace {
// A room's making and its first message cross the registrar, the focus and the key server.
constexpr int kOverSipMilliseconds = 120'000;

// The first message the device received whose text holds the words; empty while none has.
vantorel::MessageReceivedPtr received(const DemoDevice& device, const std::string& words) {
    for (const auto& event : device.events().of<vantorel::MessageReceived>()) {
        if (event->getMessage() && event->getRoom() &&
            event->getMessage()->getMessageText().find(words) != std::string::npos) {
            return event;
        }
    }
    return nullptr;
}
} // namespace

class DemoRoomTest : public QObject {
    Q_OBJECT
private slots:
    void aliceAndBobAreGreetedInOneRoomAndTalkThere() {
        DemoOrganisation organisation;
        const QString failed = organisation.start({QStringLiteral("alice"), QStringLiteral("bob")});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        DemoDevice alice(organisation, "alice");
        DemoDevice bob(organisation, "bob");
        QVERIFY2(alice.enrol(organisation.invitation(QStringLiteral("alice"))),
                 "Alice's device did not enrol and register");
        QVERIFY2(bob.enrol(organisation.invitation(QStringLiteral("bob"))), "Bob's device did not enrol and register");
        // The organisation takes attachments: a limit of 0 MB would refuse every file.
        QCOMPARE(alice.app().getAttachmentSizeLimitMB(), 100);

        // The colleague greets each by name, from the phone book, in the room it opened.
        vantorel::MessageReceivedPtr aliceGreeted;
        vantorel::MessageReceivedPtr bobGreeted;
        QTRY_VERIFY2_WITH_TIMEOUT((aliceGreeted = received(alice, "Alice Demo")) != nullptr,
                                  qPrintable("no greeting reached Alice; the organisation's log:\n" +
                                             organisation.log()),
                                  kOverSipMilliseconds);
        QTRY_VERIFY2_WITH_TIMEOUT((bobGreeted = received(bob, "Bob Demo")) != nullptr,
                                  qPrintable("no greeting reached Bob; the organisation's log:\n" + organisation.log()),
                                  kOverSipMilliseconds);
        for (const auto& greeted : {aliceGreeted, bobGreeted}) {
            QCOMPARE(greeted->getRoom()->getSubject(false), std::string("Welcome"));
            QCOMPARE(greeted->getMessage()->getSender()->getFullName(false), std::string("Nora Demo"));
            QVERIFY(greeted->getMessage()->getMessageText().starts_with("Welcome, "));
        }
        QCOMPARE(aliceGreeted->getRoom()->getServerRoomId(), bobGreeted->getRoom()->getServerRoomId());

        // Alice writes in it; Bob reads it there.
        const auto room = alice.app().getRoomFromRoomId(aliceGreeted->getRoom()->getRoomId());
        QVERIFY(room);
        alice.app().sendMessage(room, alice.app().createMessage("Hello Bob, found the room"), {});
        vantorel::MessageReceivedPtr bobReads;
        QTRY_VERIFY2_WITH_TIMEOUT((bobReads = received(bob, "Hello Bob, found the room")) != nullptr,
                                  "Alice's message did not reach Bob", kOverSipMilliseconds);
        QCOMPARE(bobReads->getRoom()->getServerRoomId(), bobGreeted->getRoom()->getServerRoomId());

        // A file Alice sends there goes through the organisation's file server and reaches Bob whole.
        QTemporaryDir picked;
        const QString path = picked.filePath(QStringLiteral("notes.pdf"));
        QByteArray bytes(64 * 1024, '\0');
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>(i * 7 + i / 251);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        const auto message = alice.app().createMessage("The notes");
        QVERIFY(message->addAttachment(alice.app().createAttachment(
            path.toStdString(), vantorel::Attachment::getContentTypeFromExtension("pdf"))));
        alice.app().sendMessage(room, message, {});
        using vantorel::AttachmentDownloadUpdate;
        QTRY_VERIFY2_WITH_TIMEOUT(!bob.events().of<AttachmentDownloadUpdate>().empty(),
                                  qPrintable("no file reached Bob; the log:\n" + organisation.log()),
                                  kOverSipMilliseconds);
        const auto update = bob.events().of<AttachmentDownloadUpdate>().front();
        QVERIFY(update->getSuccess());
        QCOMPARE(update->getMessage()->getMessageText(), std::string("The notes"));
        const auto arrived = bob.app().getAttachment(update->getAttachmentId());
        QVERIFY(arrived);
        QCOMPARE(arrived->getFileName(), std::string("notes.pdf"));
        const vantorel::SecureBytes content = arrived->getContent();
        const auto size = static_cast<qsizetype>(content.size());
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(content.data()), size), bytes);
    }
};

TAVIMO_TEST_CLASS(DemoRoomTest);

#include "DemoRoomTest.moc"
