/*
 * Checks that each data folder has one first instance, first with several SingleInstance objects
 * in this process, then with the program started as child processes. The object whose
 * tryBecomePrimary succeeds receives messages, and a later one hands its own over with
 * sendToPrimary. The started programs are judged by their exit, their state and the log in their
 * data folder, so the tests wait for a log line before they take the next step.
 */
#include "tavimo/app/SingleInstance.h"

#include "support/PrivateRuntimeFolder.h"
#include "support/ProgramLog.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// An upper bound only: each wait returns as soon as its condition holds.
constexpr int kProgramTimeoutMilliseconds = 120'000;

} // namespace

// One first instance per user and data folder, in this process (the channel) and with the
// program itself (a second start forwards its command line and ends with 0).
class SingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(root_.isValid());
        // Lock files and sockets of this test only.
        runtime_ = usePrivateRuntimeFolder(root_.path());
    }

    void aLaterStartHandsItsMessageToTheFirst() {
        SingleInstance first(QStringLiteral("/data/a"));
        QVERIFY(first.tryBecomePrimary());
        // Connected before anything is sent, so the message cannot slip by unseen.
        QSignalSpy received(&first, &SingleInstance::receivedMessage);
        SingleInstance later(QStringLiteral("/data/a"));
        QVERIFY(!later.tryBecomePrimary());
        QVERIFY(later.sendToPrimary("Tavimo --room r1", 1000));
        // Keeps processing events until the signal has come; a plain comparison could run before
        // the delivery.
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.first().first().toByteArray(), QByteArray("Tavimo --room r1"));
    }

    void anotherDataFolderRunsSideBySide() {
        SingleInstance first(QStringLiteral("/data/a"));
        SingleInstance other(QStringLiteral("/data/b"));
        // An empty folder stands for the default one, a third folder beside the two named. The
        // braces matter: with parentheses the line would declare a function.
        SingleInstance none{QString()};
        QVERIFY(first.tryBecomePrimary());
        QVERIFY(other.tryBecomePrimary());
        QVERIFY(none.tryBecomePrimary());
        QVERIFY(SingleInstance::keyOf(QStringLiteral("/data/a")) !=
                SingleInstance::keyOf(QStringLiteral("/data/b")));
    }

    void everySpellingOfOneFolderHasOneFirstInstance_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("later");
        // This test creates neither "data" nor "sub", so the spellings have to meet without the
        // help of existing folders: "/sub/../data" shortens to "/data".
        const QString folder = root_.filePath(QStringLiteral("data"));
        QTest::newRow("trailing slash") << folder << folder + QLatin1Char('/');
        QTest::newRow("dot") << folder << root_.path() + QStringLiteral("/./data");
        QTest::newRow("parent") << folder << root_.path() + QStringLiteral("/sub/../data");
        QTest::newRow("double slash") << folder << root_.path() + QStringLiteral("//data");
        QTest::newRow("relative") << folder << QDir::current().relativeFilePath(folder);
        QTest::newRow("default written out")
            << QString()
            << QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('/');
    }
    void everySpellingOfOneFolderHasOneFirstInstance() {
        QFETCH(QString, first);
        QFETCH(QString, later);
        SingleInstance primary(first);
        QVERIFY(primary.tryBecomePrimary());
        // The first instance is still alive here, so the temporary object must lose under the
        // other spelling of the folder.
        QVERIFY2(!SingleInstance(later).tryBecomePrimary(), qPrintable(later));
        QCOMPARE(SingleInstance::keyOf(later), SingleInstance::keyOf(first));
    }

    void aWaitingStartTakesOverWhenTheFirstHasGone() {
        auto first = std::make_unique<SingleInstance>(QStringLiteral("/data/a"));
        QVERIFY(first->tryBecomePrimary());
        SingleInstance waiting(QStringLiteral("/data/a"));
        QVERIFY(!waiting.tryBecomePrimary());
        // Destroying the object gives up its claim. The next line tries once, without waiting, so
        // the claim has to be free when the destructor returns.
        first.reset();
        QVERIFY(waiting.tryBecomePrimary());
        QVERIFY2(!SingleInstance(QStringLiteral("/data/a")).tryBecomePrimary(),
                 "the new first instance holds it");
    }

    void withoutAFirstInstanceNothingIsDelivered() {
        const SingleInstance later(QStringLiteral("/data/none"));
        // Nobody has become first for this folder, so the call has to come back with false.
        QVERIFY(!later.sendToPrimary("Tavimo", 100));
    }

    // The program itself: a second start with the same data folder forwards its arguments
    // and ends with 0; the first logs the message's length, never its text.
    void theProgramsSecondStartForwardsItsArgumentsAndEnds() {
        const QString data = root_.filePath(QStringLiteral("program"));
        QProcess first;
        first.setProcessChannelMode(QProcess::ForwardedChannels);
        first.setProcessEnvironment(detailedLogEnvironment());
        first.start(QStringLiteral(TAVIMO_PROGRAM), {QStringLiteral("--appdata"), data});
        QVERIFY(first.waitForStarted());
        // This log line shows that the first program is up. Started any sooner, the second could
        // win the race and become the first itself.
        QTRY_VERIFY_WITH_TIMEOUT(programLogOf(data).contains(QStringLiteral("Running out of")),
                                 kProgramTimeoutMilliseconds);

        const QStringList arguments{QStringLiteral("--appdata"), data,
                                    QStringLiteral("vantorel-connect:?secret-invitation")};
        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.setProcessEnvironment(detailedLogEnvironment());
        second.start(QStringLiteral(TAVIMO_PROGRAM), arguments);
        QVERIFY(second.waitForFinished(kProgramTimeoutMilliseconds));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // The expected message is the program's path and its arguments joined by single spaces and
        // counted in UTF-8 bytes: "a --appdata /d" would be 14.
        const qsizetype length =
            (QStringList{QStringLiteral(TAVIMO_PROGRAM)} + arguments).join(QLatin1Char(' ')).toUtf8().size();
        QTRY_VERIFY_WITH_TIMEOUT(
            programLogOf(data).contains(QStringLiteral("Arguments received, %1 bytes").arg(length)),
            kProgramTimeoutMilliseconds);
        // Looked at only after the line with the length has appeared. Earlier, the text could be
        // absent merely because the message had not been handled yet.
        QVERIFY2(!programLogOf(data).contains(QStringLiteral("secret-invitation")),
                 "arguments never reach the log in clear");

        // Another data folder: its own first instance, beside the running one.
        const QString other = root_.filePath(QStringLiteral("other"));
        QProcess beside;
        beside.setProcessChannelMode(QProcess::ForwardedChannels);
        beside.setProcessEnvironment(detailedLogEnvironment());
        beside.start(QStringLiteral(TAVIMO_PROGRAM), {QStringLiteral("--appdata"), other});
        QTRY_VERIFY_WITH_TIMEOUT(programLogOf(other).contains(QStringLiteral("Running out of")),
                                 kProgramTimeoutMilliseconds);
        // Had it taken the other program for its first instance, it would have handed over its
        // arguments and ended.
        QCOMPARE(beside.state(), QProcess::Running);

        // A start that waits takes over once the first has gone.
        QProcess waiting;
        waiting.setProcessChannelMode(QProcess::ForwardedChannels);
        waiting.setProcessEnvironment(detailedLogEnvironment());
        waiting.start(QStringLiteral(TAVIMO_PROGRAM),
                      {QStringLiteral("--appdata"), data, QStringLiteral("--wait-previous")});
        QVERIFY(waiting.waitForStarted());
        // A return of false means that the half second passed with the process still running.
        QVERIFY2(!waiting.waitForFinished(500), "it waits while the first runs");
        // Counted before the kill, because the first program's own line is already in this log and
        // the takeover shows only as one more.
        const qsizetype startsBefore = programLogOf(data).count(QStringLiteral("Running out of"));
        // The kill leaves the first no chance to tidy up, so the waiting start has to cope with
        // whatever lock or socket stays behind.
        first.kill();
        QVERIFY(first.waitForFinished());
        QTRY_VERIFY_WITH_TIMEOUT(programLogOf(data).count(QStringLiteral("Running out of")) ==
                                     startsBefore + 1,
                                 kProgramTimeoutMilliseconds);
        QCOMPARE(waiting.state(), QProcess::Running);
        // Both are ended and waited for here, so neither still writes below the temporary folder
        // when it is removed.
        for (QProcess* process : {&waiting, &beside}) {
            process->kill();
            QVERIFY(process->waitForFinished());
        }
    }

    // The default folder follows the edition's names: a start that writes it out meets the
    // start that named none.
    void theProgramsDefaultFolderWrittenOutIsTheSameFolder() {
        QProcessEnvironment environment = detailedLogEnvironment();
        const QString xdg = root_.filePath(QStringLiteral("xdg"));
        // Moves the default data folder below the test's own, so the program does not open the
        // data of the user who runs the tests.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), xdg);
        // Qt builds the default from the data home, the organisation's name and the application's
        // name, so this path has to follow if either name changes.
        const QString defaultFolder = xdg + QStringLiteral("/Tavimo/Tavimo Desktop");
        QProcess first;
        first.setProcessEnvironment(environment);
        first.setProcessChannelMode(QProcess::ForwardedChannels);
        first.start(QStringLiteral(TAVIMO_PROGRAM), QStringList());
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(programLogOf(defaultFolder).contains(QStringLiteral("Running out of")),
                                 kProgramTimeoutMilliseconds);

        QProcess second;
        second.setProcessEnvironment(environment);
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        // The "/./" at the end makes the text differ from the default path, so the two starts meet
        // only if the folder is compared in its shortened form.
        second.start(QStringLiteral(TAVIMO_PROGRAM), {QStringLiteral("--appdata"), defaultFolder + "/./"});
        QVERIFY2(second.waitForFinished(kProgramTimeoutMilliseconds), "the second start hands over and ends");
        QCOMPARE(second.exitCode(), 0);
        // The first has to survive the handover; otherwise an exit code of 0 could also come from
        // two programs that both ended.
        QCOMPARE(first.state(), QProcess::Running);
        first.kill();
        QVERIFY(first.waitForFinished());
    }

private:
    // Holds the data folders and the logs, and is removed with its content when the test object
    // goes.
    QTemporaryDir root_;
    QString runtime_;
};

TAVIMO_TEST_CLASS(SingleInstanceTest);
#include "SingleInstanceTest.moc"
