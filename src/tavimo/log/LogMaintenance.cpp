/*
 * Keeps the log folder current with single-shot timers. start arms the midnight timer and one
 * delayed removal; midnightEvent then arms the next midnight, switches the file through
 * openLogFile and removes what has passed the limit. The timers have this object as their context,
 * so they end with it and need the event loop of its thread.
 */
#include "tavimo/log/LogMaintenance.h"

#include "tavimo/log/DesktopLog.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace {
constexpr int kFirstRemovalDelayMilliseconds = 10'000;
} // namespace

LogMaintenance::LogMaintenance(QString logsFolder, QObject* parent)
    : QObject(parent), logsFolder_(std::move(logsFolder)) {}

QDate LogMaintenance::removalLimit(const QDate& today) {
    // addMonths falls back to the last day of a shorter month: 31 March gives 28 February, or 29
    // in a leap year.
    return today.addMonths(-1);
}

qint64 LogMaintenance::millisecondsToNextMidnight(const QDateTime& now) {
    // startOfDay gives the first valid moment of the next day, even where a clock change skips
    // midnight. 23:59:58.500 gives 1500, and the start of a 23-hour day gives 82'800'000.
    return now.msecsTo(now.date().addDays(1).startOfDay());
}

void LogMaintenance::start() {
    armMidnight();
    QTimer::singleShot(kFirstRemovalDelayMilliseconds, Qt::CoarseTimer, this,
                       [this] { removeOldLogs(removalLimit(QDate::currentDate())); });
}

void LogMaintenance::armMidnight() {
    // Worked out anew from the clock each time, so days of 23 or 25 hours and late timers do not
    // add up to a drift.
    const auto milliseconds = millisecondsToNextMidnight(QDateTime::currentDateTime());
    QTimer::singleShot(std::chrono::milliseconds(milliseconds), Qt::VeryCoarseTimer, this,
                       &LogMaintenance::midnightEvent);
}

void LogMaintenance::midnightEvent() {
    qInfo() << "Midnight";
    armMidnight();
    rotateLogFile();
    removeOldLogs(removalLimit(QDate::currentDate()));
}

void LogMaintenance::rotateLogFile() {
    // With desktopMessageHandler installed, this line still goes to the old day's file and the
    // closing one to the new file.
    qInfo() << "About to rotate log file";
    openLogFile(logFilePath(logsFolder_, QDate::currentDate()));
    qInfo() << "Finished rotating log file";
}

void LogMaintenance::removeOldLogs(const QDate& limit) {
    const QDir folder(logsFolder_);
    if (!folder.exists()) {
        qCritical() << "Log dir missing?";
        return;
    }
    qInfo() << "About to clean log files older than" << limit;
    static const QRegularExpression datedName(QStringLiteral("log-(\\d{8})\\.log"));
    // The wildcard also lets through names such as "log-old.log", which the expression then skips
    // for lack of eight digits.
    const QFileInfoList files =
        folder.entryInfoList({QStringLiteral("log-*.log")}, QDir::Files, QDir::Unsorted);
    for (const QFileInfo& file : files) {
        qDebug() << "Considering log file:" << file.fileName();
        const QRegularExpressionMatch match = datedName.match(file.fileName());
        if (!match.hasMatch()) {
            qDebug() << "Invalid pattern";
            continue;
        }
        // Eight digits that are no date give an invalid date, which is earlier than any.
        const QDate date = QDate::fromString(match.captured(1), QStringLiteral("yyyyMMdd"));
        // A file dated on the limit itself stays: on 15 May the limit is 15 April, so the log of
        // 14 April goes and that of 15 April is kept.
        if (date < limit) {
            qDebug() << "Delete!";
            QFile::remove(file.canonicalFilePath());
        } else {
            qDebug() << "Too new";
        }
    }
    qInfo() << "Finished cleaning log files older than" << limit;
}

bool LogMaintenance::openLogDirectory() {
    const QUrl url = QUrl::fromLocalFile(logsFolder_);
    qDebug() << "Trying to summon file browser to:" << url;
    // The freedesktop opener directly: the platform's own services open nothing on some
    // platforms (offscreen, and a desktop it does not know), where xdg-open still works.
    const bool opened = QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString()});
    // startDetached does not wait for the program: true means that it was started, not that a
    // window has appeared.
    if (opened) {
        qDebug() << "Opening file browser succeeded";
    } else {
        qWarning() << "The log folder could not be opened (is xdg-open installed?):" << logsFolder_;
    }
    return opened;
}
