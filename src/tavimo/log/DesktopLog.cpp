/*
 * Formats log lines and appends them to one shared file object. A Qt message goes through
 * formatDesktopLogLine, which adds the columns and redacts the text, while an SDK line is only
 * redacted. Both end in writeLine, which takes the mutex for the single write. Until openLogFile
 * has run once there is no file object and lines are dropped.
 */
#include "tavimo/log/DesktopLog.h"

#include "tavimo/log/LogRedaction.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <cstring>
#include <mutex>

Q_LOGGING_CATEGORY(lcUi, "kx.ui")
Q_LOGGING_CATEGORY(lcRoomService, "kx.roomservice")
Q_LOGGING_CATEGORY(lcPlatSleep, "kx.plat.sleep")
Q_LOGGING_CATEGORY(lcPlatWindow, "kx.plat.window")

namespace {

// Never destroyed: SDK threads may still log while the process ends.
std::mutex logMutex;
// Null until the first openLogFile. Read or replace it only with logMutex held.
QFile* logFile = nullptr;

const std::chrono::steady_clock::time_point startTime = std::chrono::steady_clock::now();

constexpr int kSecondsWidth = 4;
constexpr int kMillisecondsWidth = 3;
// arg pads a field but never cuts it, so a longer category pushes the later columns to the right;
// "kx.plat.window" has 14 characters and gets one blank.
constexpr int kCategoryWidth = 15;
constexpr int kFileWidth = 23;
constexpr int kLineWidth = 6;

void writeLine(const QByteArray& line) {
    const std::lock_guard<std::mutex> lock(logMutex);
    if (logFile != nullptr) {
        logFile->write(line);
    }
}

// The part after the last backslash (the whole path without one), cut to its last
// characters when longer than the field.
QString sourceFileField(const char* file) {
    // Qt hands over a null file when it records no message context, as in release builds by
    // default; the column is then 23 blanks.
    if (file == nullptr) {
        return QString();
    }
    QString name = QString::fromUtf8(file);
    // lastIndexOf gives -1 when there is no backslash, and the + 1 turns that into 0, so mid keeps
    // everything.
    name = name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1);
    return name.right(kFileWidth);
}

} // namespace

QString logDirectory(const QString& appDataFolder) {
    const QString folder = appDataFolder + QStringLiteral("/logs");
    QDir().mkpath(folder);
    return folder;
}

QString logFilePath(const QString& logsFolder, const QDate& day) {
    return logsFolder + QStringLiteral("/log-") + day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
}

void openLogFile(const QString& path) {
    // Held for the whole swap, so no writer can reach the old object between its deletion and the
    // assignment of the new one.
    const std::lock_guard<std::mutex> lock(logMutex);
    if (logFile != nullptr) {
        logFile->flush();
        logFile->close();
        delete logFile;
    }
    logFile = new QFile(path);
    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (logFile->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, ownerOnly)) {
        // A file left by an earlier run may be open to others: the log names people and rooms.
        logFile->setPermissions(ownerOnly);
    }
}

std::int64_t uptimeSinceStart() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - startTime)
        .count();
}

QString formatDesktopLogLine(const QDateTime& time, std::int64_t uptimeNanoseconds, const char* category,
                             const char* file, int line, const QString& message) {
    // The division drops what is below a millisecond: 12'345'678'901 ns gives 12345 ms, printed as
    // "(  12,345s)". The zero padding below makes 5 ms read "005".
    const std::int64_t milliseconds = uptimeNanoseconds / 1'000'000;
    QString text = time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    text += QStringLiteral(" (%1,%2s) ")
                .arg(milliseconds / 1000, kSecondsWidth, 10, QLatin1Char(' '))
                .arg(milliseconds % 1000, kMillisecondsWidth, 10, QLatin1Char('0'));
    // Each text field gets a template of its own, so a "%1" inside a category or file name is not
    // taken for a later placeholder.
    text += QStringLiteral("[%1]").arg(QString::fromUtf8(category ? category : "default"), -kCategoryWidth);
    text += QStringLiteral("%1:").arg(sourceFileField(file), kFileWidth);
    text += QStringLiteral("%1|  ").arg(line, -kLineWidth);
    text += redactLogLine(message);
    return text;
}

void desktopMessageHandler(QtMsgType /*type*/, const QMessageLogContext& context, const QString& message) {
    const QString line = formatDesktopLogLine(QDateTime::currentDateTime(), uptimeSinceStart(), context.category,
                                              context.file, context.line, message);
    // The line feed is joined on before the one write, so a line from another thread cannot fall
    // in between.
    writeLine(line.toUtf8() + '\n');
}

void sdkLogSink(int /*level*/, const char* line) {
    // line must be a non-null, null-terminated string, as strlen reads up to the terminator.
    writeLine(redactLogLine(QByteArray(line, static_cast<qsizetype>(std::strlen(line)))) + '\n');
}
