/*
 * Tests the desktop log from the formatting of one line to the removal of old daily files. Qt
 * messages arrive through a message handler and SDK messages through a sink, and both append to
 * the file last opened with openLogFile(). That file, the message handler, the SDK callback, the
 * umask and PATH belong to the whole process, so a test opens its own log before it writes and
 * puts back the handler, callback, umask or PATH it has replaced. Maintenance is given a folder
 * and works on the daily files in it by name.
 */
#include "support/TestRegistry.h"
#include "tavimo/log/DesktopLog.h"
#include "tavimo/log/LogMaintenance.h"

#include "misc/log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

namespace {

// Uptimes are given in nanoseconds: 7045 * kMillisecond is printed as 7,045 seconds.
constexpr qint64 kMillisecond = 1'000'000;
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// A file that cannot be opened gives an empty list, as an empty file does, so a caller can poll
// for a file that does not exist yet. Skipping empty parts drops the piece after the last newline,
// but blank lines go uncounted too.
QStringList linesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Installs the desktop handler for the life of the object; the test's own handler returns.
class InstalledHandler {
public:
    InstalledHandler() : previous_(qInstallMessageHandler(desktopMessageHandler)) {}
    ~InstalledHandler() { qInstallMessageHandler(previous_); }
    // A copy would put the previous handler back a second time, at the end of its own life.
    InstalledHandler(const InstalledHandler&) = delete;
    InstalledHandler& operator=(const InstalledHandler&) = delete;

private:
    QtMessageHandler previous_;
};

// Creates an empty file, or empties an existing one. A failed QVERIFY leaves just this function:
// the test is marked as failed, but its caller runs on.
void touch(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

class DesktopLogTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and each data row. Replacing the pointer deletes the previous folder
    // with its contents, so no row sees files of another.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }

    // The widths are 4 for the seconds, 15 for the category, 23 for the file, aligned to the
    // right, and 6 for the line number. Longer seconds, categories and line numbers push the rest
    // of the line along; a file name is cut at its front instead.
    void theLineHasFixedFieldWidths_data() {
        QTest::addColumn<qint64>("uptime");
        QTest::addColumn<QByteArray>("category");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("expected");
        const QString time = QStringLiteral("2026-03-31 09:05:07.008");
        QTest::newRow("typical") << 7045 * kMillisecond << QByteArray("kx.roomservice")
                                 << QByteArray("src/tavimo/Router.cpp") << 42
                                 << time + " (   7,045s) [kx.roomservice ]  src/tavimo/Router.cpp:42    |  hello";
        // 7045.999999 ms is printed as 7,045 and not rounded up to 7,046.
        QTest::newRow("milliseconds truncated") << 7045 * kMillisecond + 999'999 << QByteArray("default")
                                                << QByteArray("a.cpp") << 1
                                                << time + " (   7,045s) [default        ]                  a.cpp:1     |  hello";
        QTest::newRow("long uptime") << 10'000'500 * kMillisecond << QByteArray("default") << QByteArray("a.cpp")
                                     << 1 << time + " (10000,500s) [default        ]                  a.cpp:1     |  hello";
        QTest::newRow("no source file") << 0LL << QByteArray("default") << QByteArray() << 0
                                        << time + " (   0,000s) [default        ]" + QString(23, ' ') + ":0     |  hello";
        QTest::newRow("long category") << 0LL << QByteArray("qt.core.library.x") << QByteArray("a.cpp") << 1
                                       << time + " (   0,000s) [qt.core.library.x]                  a.cpp:1     |  hello";
        // The last 23 characters stay, which here cuts into the file name itself.
        QTest::newRow("forward slashes: the path cut to its end")
            << 0LL << QByteArray("default") << QByteArray("src/tavimo/models/GroupCallHistoryModel.cpp") << 1234567
            << time + " (   0,000s) [default        ]oupCallHistoryModel.cpp:1234567|  hello";
        // With backslashes the folders are dropped even where part of them would fit into the 23
        // characters.
        QTest::newRow("backslashes: the last component")
            << 0LL << QByteArray("default") << QByteArray("C:\\src\\tavimo\\Router.cpp") << 9
            << time + " (   0,000s) [default        ]             Router.cpp:9     |  hello";
        QTest::newRow("backslashes: a long last component cut to its end")
            << 0LL << QByteArray("default") << QByteArray("C:\\src\\AVeryLongSourceFileNameIndeed.cpp") << 9
            << time + " (   0,000s) [default        ]ourceFileNameIndeed.cpp:9     |  hello";
    }

    void theLineHasFixedFieldWidths() {
        QFETCH(qint64, uptime);
        QFETCH(QByteArray, category);
        QFETCH(QByteArray, file);
        QFETCH(int, line);
        QFETCH(QString, expected);
        const QDateTime time(QDate(2026, 3, 31), QTime(9, 5, 7, 8));
        // constData() of a null QByteArray points to an empty string, so the null pointer for a
        // message without a source file has to be passed explicitly.
        const QString formatted = formatDesktopLogLine(time, uptime, category.constData(),
                                                       file.isNull() ? nullptr : file.constData(), line, "hello");
        QCOMPARE(formatted, expected);
    }

    void enrolmentTokensNeverReachTheLog_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logged");
        // The text after the scheme is replaced up to the next space, so the arguments that follow
        // remain readable.
        QTest::newRow("activation link") << "args:  /usr/bin/Tavimo vantorel-connect:join?%7B%22url%22%3A%22https%3A%2F%2Fh%2Finvite%2Fs3cr3t%22%7D --x"
                                         << "args:  /usr/bin/Tavimo vantorel-connect:<redacted> --x";
        // The value of url is replaced inside the quoted JSON. The blank after the colon goes as
        // well, so the expected text differs there too.
        QTest::newRow("provisioning data") << R"(Provisioning url received  "{"url": "https://h/vrmq/provisioning/s3cr3t"}")"
                                           << R"(Provisioning url received  "{"url":"<redacted>"}")";
        QTest::newRow("provisioning url") << R"(Starting provisioning on "https://h/vrmq/provisioning/s3cr3t")"
                                          << R"(Starting provisioning on "<redacted>")";
        // An ordinary address is left as it is, query included.
        QTest::newRow("other lines") << "Opening room: \"https://h/x?y\"" << "Opening room: \"https://h/x?y\"";
    }

    void enrolmentTokensNeverReachTheLog() {
        QFETCH(QString, message);
        QFETCH(QString, logged);
        // Named after the data row, so a failure can be matched to its log.
        const QString path = dir_->filePath(QString::fromUtf8(QTest::currentDataTag()) + ".log");
        openLogFile(path);
        {
            InstalledHandler handler;
            // Without noquote() the message would be wrapped in quotes and its inner quotes
            // escaped, and would no longer match the expected text.
            qDebug().noquote() << message;
        }
        // The same message goes through the second writer. Its line has no prefix, so it is
        // compared whole, while the handler's line is compared by its end.
        sdkLogSink(0, message.toUtf8().constData());
        const QStringList lines = linesOf(path);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].endsWith("|  " + logged), qPrintable(lines[0]));
        QCOMPARE(lines[1], logged);
        QVERIFY(!lines.join('\n').contains("s3cr3t"));
    }

    void bothWritersAppendWholeLinesToAnOwnerOnlyFile() {
        const QString path = dir_->filePath("both.log");
        // With this mask a file created in the usual way would be readable by group and others, so
        // the owner-only result must come from openLogFile() itself. The mask is put back at once
        // because it holds for the whole process.
        const mode_t previousMask = umask(022);
        openLogFile(path);
        umask(previousMask);
        {
            InstalledHandler handler;
            qCInfo(lcUi) << "pressed";
            qWarning("plain %d", 1);
        }
        sdkLogSink(3, "2026-03-31 09:05:07.008 Core  sdk line");
        const QStringList lines = linesOf(path);
        QCOMPARE(lines.size(), 3);
        // kx.ui and ten blanks fill the 15 characters of the category. The path may be cut, so
        // just its end is matched. Release builds leave out file and line unless
        // QT_MESSAGELOGCONTEXT is defined, and this check needs them.
        QVERIFY2(lines[0].contains(QRegularExpression(R"(\) \[kx\.ui {10}\] *\S*DesktopLogTest\.cpp:\d+ *\|  pressed$)")),
                 qPrintable(lines[0]));
        QVERIFY2(lines[1].endsWith("|  plain 1"), qPrintable(lines[1]));
        QVERIFY2(lines[1].contains("[default        ]"), qPrintable(lines[1]));
        // The SDK line brings its own time, so the sink adds none.
        QCOMPARE(lines[2], QStringLiteral("2026-03-31 09:05:07.008 Core  sdk line"));
        // Qt also reports the rights of the current user, which repeat those of the owner here;
        // they are masked out before the comparison.
        QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), kOwnerOnly);
    }

    void theSdkLoggerWritesThroughTheSink() {
        const QString path = dir_->filePath("sdk.log");
        openLogFile(path);
        vantorel::setLogLevel(6);
        vantorel::setLogCallback(sdkLogSink);
        // The token is passed as an argument, so the redaction has to work on the finished text
        // that reaches the sink, not on the format string.
        VLOG_INFO("joining with vantorel-connect:%s", "s3cr3t");
        vantorel::setLogCallback(nullptr);
        const QStringList lines = linesOf(path);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].endsWith("joining with vantorel-connect:<redacted>"), qPrintable(lines[0]));
    }

    // The mode given when a file is created has no effect on one that already exists, so
    // openLogFile() must also tighten the rights of an old file.
    void aLogFileLeftOpenToOthersIsClosedToThem() {
        const QString path = dir_->filePath("old.log");
        touch(path);
        QVERIFY(QFile::setPermissions(path, kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        openLogFile(path);
        QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), kOwnerOnly);
    }

    void atMidnightTheLogMovesToTheNewDaysFile() {
        const QString logs = logDirectory(dir_->path());
        QVERIFY(QDir(logs).exists());
        // The name does not have the form of a daily log, so the clean-up that is part of the
        // midnight event leaves the file for the checks below.
        const QString previous = logs + "/previous.log";
        openLogFile(previous);
        LogMaintenance maintenance(logs);
        {
            InstalledHandler handler;
            maintenance.midnightEvent();
        }
        const QStringList old = linesOf(previous);
        // Guards the index size() - 2 below.
        QVERIFY(old.size() >= 2);
        QVERIFY2(old[old.size() - 2].endsWith("|  Midnight"), qPrintable(old.join('\n')));
        QVERIFY(old.last().endsWith("|  About to rotate log file"));
        const QString today = logFilePath(logs, QDate::currentDate());
        QCOMPARE(QFileInfo(today).fileName(), "log-" + QDate::currentDate().toString("yyyyMMdd") + ".log");
        const QStringList fresh = linesOf(today);
        QVERIFY(!fresh.isEmpty());
        // The messages around the change show its order: the announcement is the last line of the
        // old file, the confirmation the first of the new one, and the clean-up is logged after
        // that.
        QVERIFY(fresh.first().endsWith("|  Finished rotating log file"));
        QVERIFY(fresh.join('\n').contains("About to clean log files older than"));
    }

    // The folder opens through the desktop's xdg-open; without one the failure is reported.
    void theLogFolderOpensThroughXdgOpenOrSaysItCouldNot() {
        const QString logs = logDirectory(dir_->path());
        const QString tools = dir_->filePath("tools");
        QVERIFY(QDir().mkpath(tools));
        const QByteArray path = qgetenv("PATH");
        // A failed check returns from the test early; the guard restores PATH on that way out too.
        const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });
        // The folder is still empty, so no xdg-open can be found. ignoreMessage() also fails the
        // test if the warning does not come.
        qputenv("PATH", tools.toUtf8());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("The log folder could not be opened"));
        QVERIFY(!LogMaintenance(logs).openLogDirectory());

        const QString opened = dir_->filePath("opened");
        QFile script(tools + "/xdg-open");
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho \"$1\" > '" + opened.toUtf8() + "'\n");
        // Closed before it is run, so that the whole script is on disk.
        script.close();
        QVERIFY(script.setPermissions(kOwnerOnly | QFileDevice::ExeOwner));
        QVERIFY(LogMaintenance(logs).openLogDirectory());
        // The program runs beside the test, so the file may appear a little later; until then
        // linesOf() gives an empty list. The folder is passed as a file URL.
        QTRY_COMPARE(linesOf(opened), QStringList{QUrl::fromLocalFile(logs).toString()});
    }

    void removalKeepsTheLimitDayAndNamesThatAreNoDailyLog() {
        const QString logs = logDirectory(dir_->path());
        // The limit is 29 February 2024, so the 28th goes. Eight digits that form no real date go
        // as well: 20241301 is deleted, although as a plain number it is larger than 20240229.
        const QStringList deleted{"log-20240228.log", "log-20241301.log", "log-00000000.log"};
        // The limit day itself stays. So do names with seven digits, with letters, with a further
        // ending or with another beginning, even where the date in them is old.
        const QStringList kept{"log-20240229.log", "log-20240301.log", "log-1234567.log",
                               "log-abcdefgh.log", "log-20240101.log.bak", "other-20240101.log"};
        for (const QString& name : deleted + kept) {
            touch(logs + '/' + name);
        }
        // A folder with the name of an old daily log must survive, since just files are removed.
        QVERIFY(QDir(logs).mkdir("log-20000101.log"));
        LogMaintenance(logs).removeOldLogs(LogMaintenance::removalLimit(QDate(2024, 3, 31)));
        for (const QString& name : deleted) {
            QVERIFY2(!QFile::exists(logs + '/' + name), qPrintable(name));
        }
        for (const QString& name : kept) {
            QVERIFY2(QFile::exists(logs + '/' + name), qPrintable(name));
        }
        QVERIFY(QFileInfo(logs + "/log-20000101.log").isDir());
    }

    void theLimitIsOneMonthBackInLeapAndCommonYears_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("limit");
        // February has no 31st, so the limit falls on its last day.
        QTest::newRow("leap year") << QDate(2024, 3, 31) << QDate(2024, 2, 29);
        QTest::newRow("common year") << QDate(2023, 3, 31) << QDate(2023, 2, 28);
        QTest::newRow("year boundary") << QDate(2025, 1, 15) << QDate(2024, 12, 15);
    }

    void theLimitIsOneMonthBackInLeapAndCommonYears() {
        QFETCH(QDate, today);
        QFETCH(QDate, limit);
        QCOMPARE(LogMaintenance::removalLimit(today), limit);
        // A file of 28 February goes in a leap year only.
        const QString logs = logDirectory(dir_->path());
        const QString feb28 = logFilePath(logs, QDate(today.year(), 2, 28));
        touch(feb28);
        LogMaintenance(logs).removeOldLogs(LogMaintenance::removalLimit(today));
        // For 2024 the limit of 29 February lies after the file's day, so the file goes. For 2023
        // the limit is that very day and for 2025 it is 15 December of the year before, so it
        // stays.
        QCOMPARE(QFile::exists(feb28), limit > QDate(today.year(), 2, 28) ? false : true);
    }

    // The path is made by hand because logDirectory() would create the folder.
    void removalWithoutTheFolderReportsIt() {
        QTest::ignoreMessage(QtCriticalMsg, "Log dir missing?");
        LogMaintenance(dir_->filePath("absent")).removeOldLogs(QDate(2024, 1, 1));
    }

    void theMidnightTimerRunsToTheStartOfTheNextLocalDay_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<qint64>("milliseconds");
        QTest::newRow("half a second before") << QDateTime(QDate(2026, 6, 1), QTime(23, 59, 59, 500)) << 500LL;
        // Exactly at midnight the result is a whole day, not zero; with zero the timer would fire
        // again at once.
        QTest::newRow("at midnight") << QDateTime(QDate(2026, 6, 1), QTime(0, 0)) << 86'400'000LL;
        // Europe/London: the clocks go forward on 29 March 2026, a day of 23 hours.
        QTest::newRow("short day") << QDateTime(QDate(2026, 3, 29), QTime(0, 0)) << 82'800'000LL;
    }

    void theMidnightTimerRunsToTheStartOfTheNextLocalDay() {
        QFETCH(QDateTime, now);
        QFETCH(qint64, milliseconds);
        QCOMPARE(LogMaintenance::millisecondsToNextMidnight(now), milliseconds);
    }

    void theUptimeGrows() {
        const std::int64_t first = uptimeSinceStart();
        QVERIFY(first > 0);
        // Two readings in a row may be equal, so the value is just required not to fall.
        QVERIFY(uptimeSinceStart() >= first);
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

TAVIMO_TEST_CLASS(DesktopLogTest);

#include "DesktopLogTest.moc"
