#pragma once

// The desktop program's log: one file per day in the folder "logs" of the application data
// folder, written by the Qt message handler (every Qt and QML message) and by the SDK's log
// sink (every line of the SDK's own logger, on any thread). One mutex serialises every write
// and the replacement of the file; lines are formatted outside it. Both writers write UTF-8.

#include <QDate>
#include <QDateTime>
#include <QLoggingCategory>
#include <QString>

#include <cstdint>

Q_DECLARE_LOGGING_CATEGORY(lcUi)
Q_DECLARE_LOGGING_CATEGORY(lcRoomService)
Q_DECLARE_LOGGING_CATEGORY(lcPlatSleep)
Q_DECLARE_LOGGING_CATEGORY(lcPlatWindow)

// The folder "logs" of the application data folder, created with its missing parents.
QString logDirectory(const QString& appDataFolder);
// The day's log file in the logs folder: "log-yyyyMMdd.log".
QString logFilePath(const QString& logsFolder, const QDate& day);

// Replaces the log file: the previous one is flushed and closed. The file is opened for
// appending, unbuffered, readable by the user alone; when it cannot be opened the lines are
// lost until the next successful call.
void openLogFile(const QString& path);

// Installed with qInstallMessageHandler.
void desktopMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);
// Handed to the SDK with vantorel::setLogCallback; the level is not used.
void sdkLogSink(int level, const char* line);

// Nanoseconds of the steady clock since the program's static initialisation.
std::int64_t uptimeSinceStart();

// A line of the Qt message handler, without its line feed: local time, uptime, category,
// source file and line, and the message (with enrolment tokens redacted).
QString formatDesktopLogLine(const QDateTime& time, std::int64_t uptimeNanoseconds, const char* category,
                             const char* file, int line, const QString& message);
