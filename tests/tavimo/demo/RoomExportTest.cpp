// Alice exports the room the organisation's colleague opened with her, as a person does: the
// room header's export menu, then Qt Quick's own save dialog, where she picks the format's
// filter and types a name without an extension. The files land in her documents folder, where
// the dialog starts, and she reads them with the tools she has: the PDF/A through pdftotext and
// its metadata, the JSON as JSON. "Export selected messages" waits for a selection and exports
// only it; an export into a folder that is not there tells her so below the header.

#include "DemoFlow.h"
#include "DriverSteps.h"
#include "UserWindow.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

using namespace driversteps;

namespace {
const QString kRoom = QStringLiteral("Welcome");
// Words of the colleague's greeting, which no mark-up of the message text breaks up.
const QString kGreeting = QStringLiteral("say hello to each other here");
const QString kFirst = QStringLiteral("Minutes of Monday attached later");
const QString kSecond = QStringLiteral("Budget approved for the harbour");
const QString kPdfFilter = QStringLiteral("PDF/A (*.pdf)");
const QString kJsonFilter = QStringLiteral("Json file (*.json)");
// A single-room export's spinner turns from the dialog's acceptance until the file is written.
constexpr int kExportMilliseconds = 60'000;

// The standard output of a tool run on the file, or what went wrong.
QString toolOutput(const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(60'000) || process.exitCode() != 0) {
        return QStringLiteral("(%1 failed: %2)").arg(tool, QString::fromUtf8(process.readAllStandardError()));
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The texts of the exported JSON's messages in its order; empty when it does not parse.
QStringList jsonTexts(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList texts;
    for (const QJsonValue message :
         QJsonDocument::fromJson(file.readAll()).object().value(u"messages").toArray()) {
        texts << message.toObject().value(u"text").toString();
    }
    return texts;
}

// The menu opened from the header and the entry clicked, then the dialog answered with the name
// and the filter, until the export has ended.
QList<QJsonObject> exportThroughMenu(const QString& entry, const QString& name, const QString& filter) {
    return {click(QStringLiteral("toggleButton")),
            waitShown(entry, QStringLiteral("enabled"), QStringLiteral("true")), click(entry),
            saveFile(name, filter), waitGone(QStringLiteral("workingSpinner"), kExportMilliseconds)};
}

} // namespace

class RoomExportTest : public DemoFlow {
    Q_OBJECT
public:
    RoomExportTest() : DemoFlow(QStringLiteral("The room export's flow"), {&alice_}) {}

private slots:
    // Alice opens the colleague's room and writes two messages of her own.
    void aliceWritesInTheWelcomeRoom() {
        QVERIFY(QDir().mkpath(documents()));
        QList<QJsonObject> steps{waitOverSip(QStringLiteral("room_0/name"), QStringLiteral("text"), kRoom),
                                 click(QStringLiteral("room_0")),
                                 waitForTextHeld(QStringLiteral("messageText"), kGreeting)};
        steps << sendInOpenedRoom(kRoom, kFirst) << click(QStringLiteral("messageTextEdit")) << type(kSecond)
              << key(QStringLiteral("Return"))
              << waitForTextHeld(QStringLiteral("chatMessageItem_0/messageText"), kSecond)
              << waitOverSip(QStringLiteral("chatMessageItem_0/sendStatus"), QStringLiteral("text"),
                             QStringLiteral("Sent"));
        const QString failed = walk(alice_, steps);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // "Export entire room" with the filter of the PDF/A with pictures, then with the JSON's: the
    // dialog's typed name gets the filter's extension.
    void theWholeRoomExportsToPdfAAndJson() {
        const QString failed =
            walk(alice_, exportThroughMenu(QStringLiteral("exportAllButton"), QStringLiteral("welcome-room"),
                                           kPdfFilter) +
                             exportThroughMenu(QStringLiteral("exportAllButton"),
                                               QStringLiteral("welcome-room"), kJsonFilter));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));

        const QString pdf = documents() + QStringLiteral("/welcome-room.pdf");
        QFile file(pdf);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(pdf + QStringLiteral(" was not written")));
        QCOMPARE(file.read(4), QByteArray("%PDF"));
        const QString text = toolOutput(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        for (const QString& expected : {kGreeting, kFirst, kSecond}) {
            QVERIFY2(text.simplified().contains(expected), qPrintable(text));
        }
        const QString metadata = toolOutput(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), pdf});
        QVERIFY2(metadata.contains(QStringLiteral("pdfaid:part=\"3\"")), qPrintable(metadata));

        const QStringList texts = jsonTexts(documents() + QStringLiteral("/welcome-room.json"));
        // Newest first.
        QVERIFY2(texts.size() >= 3, qPrintable(texts.join(u'|')));
        QCOMPARE(texts.first(2), (QStringList{kSecond, kFirst}));
        QVERIFY2(texts.filter(kGreeting).size() == 1, qPrintable(texts.join(u'|')));
    }

    // Nothing is selected yet: the entry is off. A click on Alice's newest message selects it,
    // and the export then holds that message alone.
    void onlyTheSelectedMessageExports() {
        QList<QJsonObject> steps{click(QStringLiteral("toggleButton")),
                                 waitShown(QStringLiteral("exportSelectedButton"), QStringLiteral("enabled"),
                                           QStringLiteral("false")),
                                 key(QStringLiteral("Escape")),
                                 waitGone(QStringLiteral("exportSelectedButton"), kShownMilliseconds),
                                 click(QStringLiteral("chatMessageItem_0/selectArea"))};
        steps << exportThroughMenu(QStringLiteral("exportSelectedButton"), QStringLiteral("selected"),
                                   kJsonFilter)
              << picture(QDir::current().filePath(QStringLiteral("room-export-selected.png")));
        const QString failed = walk(alice_, steps);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QCOMPARE(jsonTexts(documents() + QStringLiteral("/selected.json")), QStringList{kSecond});
    }

    // A name typed into a folder that is not there: the export is refused, and the header
    // says which file could not be written.
    void aRefusedExportShowsWhy() {
        const QString target = documents() + QStringLiteral("/Archive/welcome-room.pdf");
        QList<QJsonObject> steps = exportThroughMenu(QStringLiteral("exportAllButton"),
                                                     QStringLiteral("Archive/welcome-room"), kPdfFilter);
        steps << waitShown(QStringLiteral("exportFailureText"), QStringLiteral("text"),
                           QStringLiteral("Could not write ") + target)
              << picture(QDir::current().filePath(QStringLiteral("room-export-refused.png")));
        const QString failed = walk(alice_, steps);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(!QFile::exists(target));
    }

private:
    // The documents folder of Alice's home, where the save dialog starts.
    QString documents() const { return alice_.folder() + QStringLiteral("/home/Documents"); }

    UserWindow alice_{QStringLiteral("alice")};
};

TAVIMO_TEST_CLASS(RoomExportTest);

#include "RoomExportTest.moc"
