// Alice sends Bob files in their room as a person does: a picture chosen in the paper clip's
// file dialog, a PDF dropped from a file manager on the page and an audio clip pasted, each a
// chip of the composer, with a mention of Bob picked from the suggestion list; her message then
// lists the files with their sizes beside the mention pill. Bob's room shows the picture's
// preview once it has arrived, and the mention. Alice then sends a message that may be read
// for 1 h 30 min only: it is locked for Bob until he reads it.

#include "DemoFlow.h"
#include "DriverSteps.h"
#include "UserWindow.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QtTest>

using namespace driversteps;

namespace {
const QString kBob = QStringLiteral("Bob Demo");
const QString kAlice = QStringLiteral("Alice Demo");
const QString kPicture = QStringLiteral("harbour.png");
const QString kPdf = QStringLiteral("quarterly-report.pdf");
const QString kAudio = QStringLiteral("greeting.wav");
const QString kFilesText = QStringLiteral("The files for ");
const QString kMentionPill = QStringLiteral("src=\"image://mention/");
const QString kTimedText = QStringLiteral("Read this within the hour and a half");
const QString kLocked = QStringLiteral("This message is currently locked");

QString testData(const QString& file) {
    return qEnvironmentVariable("TAVIMO_TEST_DATA") + u'/' + file;
}

// A one-page PDF with a line of text, as an office program writes one.
bool writePdf(const QString& path) {
    QPdfWriter writer(path);
    writer.setTitle(QStringLiteral("Quarterly report"));
    QPainter painter;
    if (!painter.begin(&writer)) {
        return false;
    }
    painter.drawText(QPointF(200, 400), QStringLiteral("Quarterly report"));
    return painter.end();
}

} // namespace

class AttachmentsTest : public DemoFlow {
    Q_OBJECT
public:
    AttachmentsTest() : DemoFlow(QStringLiteral("The attachments' flow"), {&alice_, &bob_}) {}

private slots:
    // Each file shows as a chip of the composer once it is taken; the mention is the list's row
    // clicked as a person picks it.
    void aliceSendsFilesWithAMentionOfBob() {
        QVERIFY(files_.isValid());
        QVERIFY(QFile::copy(testData(QStringLiteral("images/portrait-400x600.png")), file(kPicture)));
        QVERIFY(QFile::copy(testData(QStringLiteral("audio/tone-10s.wav")), file(kAudio)));
        QVERIFY(writePdf(file(kPdf)));
        QList<QJsonObject> steps = openPersonsPage(QStringLiteral("bo"), kBob);
        steps << click(QStringLiteral("messageButton"));
        // The room is made with the first message.
        steps << sendInOpenedRoom(kBob, QStringLiteral("Hello Bob"));
        steps << click(QStringLiteral("addImageButton")) << chooseFile(file(kPicture))
              << waitChip(0, kPicture) << drop(QStringLiteral("dropTarget"), file(kPdf)) << waitChip(1, kPdf)
              << click(QStringLiteral("messageTextEdit")) << copyFile(file(kAudio))
              << key(QStringLiteral("Ctrl+V")) << waitChip(2, kAudio)
              << type(kFilesText + QStringLiteral("@bo"))
              << waitShown(QStringLiteral("messageMentionContainer/contact_0/nameLine"),
                           QStringLiteral("text"), kBob)
              << click(QStringLiteral("messageMentionContainer/contact_0"))
              << waitFor(QStringLiteral("messageTextEdit"), QStringLiteral("text"), kMentionPill,
                         kShownMilliseconds, QStringLiteral("waitContains"))
              << key(QStringLiteral("Return")) << waitGone(QStringLiteral("attachment_0"), kShownMilliseconds)
              << waitFor(QStringLiteral("chatMessageItem_0/messageText"), QStringLiteral("text"),
                         kMentionPill, kShownMilliseconds, QStringLiteral("waitContains"));
        // Her own message lists each file as a row with its name and size.
        for (const QString& name : {kPicture, kPdf, kAudio}) {
            steps << waitFor(QStringLiteral("chatMessageItem_0/attachmentRowText"), QStringLiteral("text"),
                             name + QStringLiteral(" ("), kShownMilliseconds, QStringLiteral("waitContains"));
        }
        // Her window's picture stays in the working folder.
        steps << picture(QDir::current().filePath(QStringLiteral("attachments-alice-sent.png")));
        const QString failed = walk(alice_, steps);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // The files reach Bob through the organisation's file server and are fetched as they arrive:
    // the picture shows as its preview, whose hover label names it with its size, the audio
    // clip's row names it with its size, and the mention pill shows.
    void bobSeesTheFiles() {
        QList<QJsonObject> steps = readInNewestRoom(kAlice, kFilesText);
        steps << waitForTextHeld(QStringLiteral("chatMessageItem_0/messageText"), kMentionPill)
              << waitOverSip(QStringLiteral("chatMessageItem_0/attachmentPreview"), QStringLiteral("visible"),
                             QStringLiteral("true"))
              << hover(QStringLiteral("chatMessageItem_0/attachmentPreviewArea"))
              << waitFor(QStringLiteral("chatMessageItem_0/attachmentPreviewLabel"), QStringLiteral("text"),
                         kPicture + QStringLiteral(" ("), kShownMilliseconds, QStringLiteral("waitContains"))
              << waitFor(QStringLiteral("chatMessageItem_0/attachmentRowText"), QStringLiteral("text"),
                         kAudio + QStringLiteral(" ("), kShownMilliseconds, QStringLiteral("waitContains"))
              << picture(QDir::current().filePath(QStringLiteral("attachments-bob-received.png")));
        const QString failed = walk(bob_, steps);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // The duration typed key by key into the dialog's field over the hour it starts at; the
    // page then shows it in words and the composer a chip in place of the clock.
    void aliceSendsATimedMessage() {
        QList<QJsonObject> steps{
            click(QStringLiteral("addMesssageExpireButton")), click(QStringLiteral("expireCalendarIcon")),
            waitShown(QStringLiteral("durationText"), QStringLiteral("text"), QStringLiteral("01:00")),
            click(QStringLiteral("durationText")), key(QStringLiteral("End"))};
        steps << QList<QJsonObject>(5, key(QStringLiteral("Backspace")));
        steps << type(QStringLiteral("01:30"))
              << waitShown(QStringLiteral("durationText"), QStringLiteral("text"), QStringLiteral("01:30"))
              << click(QStringLiteral("alarmDialogButtonOk"))
              << waitShown(QStringLiteral("expireInput"), QStringLiteral("text"),
                           QStringLiteral("1 hour and 30 minutes"))
              << click(QStringLiteral("applyButton"))
              << waitShown(QStringLiteral("expirySettingsInfoItem"), QStringLiteral("visible"),
                           QStringLiteral("true"))
              << click(QStringLiteral("messageTextEdit")) << type(kTimedText) << key(QStringLiteral("Return"))
              << waitForTextHeld(QStringLiteral("chatMessageItem_0/messageText"), kTimedText)
              << waitShown(QStringLiteral("addMesssageExpireButton"), QStringLiteral("visible"),
                           QStringLiteral("true"));
        const QString failed = walk(alice_, steps);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // Locked until Bob reads it; "Read" shows its text.
    void bobReadsTheTimedMessage() {
        const QString failed =
            walk(bob_, {waitForTextHeld(QStringLiteral("chatMessageItem_0/messageText"), kLocked),
                        waitShown(QStringLiteral("chatMessageItem_0/readTextButton"), QStringLiteral("text"),
                                  QStringLiteral("Read")),
                        picture(QDir::current().filePath(QStringLiteral("attachments-bob-locked.png"))),
                        click(QStringLiteral("chatMessageItem_0/readTextButton")),
                        waitForTextHeld(QStringLiteral("chatMessageItem_0/messageText"), kTimedText),
                        waitGone(QStringLiteral("chatMessageItem_0/readTextButton"), kShownMilliseconds)});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

private:
    QString file(const QString& name) const { return files_.filePath(name); }

    // The composer's chip of that index names the file.
    static QJsonObject waitChip(int index, const QString& name) {
        return waitFor(QStringLiteral("attachment_%1").arg(index), QStringLiteral("text"), name,
                       kShownMilliseconds, QStringLiteral("waitContains"));
    }

    QTemporaryDir files_;
    UserWindow alice_{QStringLiteral("alice")};
    UserWindow bob_{QStringLiteral("bob")};
};

TAVIMO_TEST_CLASS(AttachmentsTest);

#include "AttachmentsTest.moc"
