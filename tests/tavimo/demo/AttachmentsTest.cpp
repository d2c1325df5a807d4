// Alice sends Bob files in their room as a person does: a picture chosen in the paper clip's
// file dialog, a PDF dropped from a file manager on the page and an audio clip pasted, each a
// chip of the composer, with a mention of Bob picked from the suggestion list; her message then
// lists the files with their sizes beside the mention pill, and so does Bob's room.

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

    // The files reach Bob through the organisation's file server: his room lists each of them
    // with its name and size under Alice's message.
    void bobSeesTheFiles() {
        QList<QJsonObject> steps = readInNewestRoom(kAlice, kFilesText);
        steps << waitForTextHeld(QStringLiteral("chatMessageItem_0/messageText"), kMentionPill);
        for (const QString& name : {kPicture, kPdf, kAudio}) {
            steps << waitFor(QStringLiteral("chatMessageItem_0/attachmentRowText"), QStringLiteral("text"),
                             name + QStringLiteral(" ("), kShownMilliseconds, QStringLiteral("waitContains"));
        }
        steps << picture(QDir::current().filePath(QStringLiteral("attachments-bob-received.png")));
        const QString failed = walk(bob_, steps);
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
