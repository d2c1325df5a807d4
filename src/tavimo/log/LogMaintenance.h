#pragma once

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>

// The daily upkeep of the log folder, on the GUI thread: at every local midnight the log
// moves to the new day's file and files older than one month are removed; the removal also
// runs once, ten seconds after start. The application controller starts it when it has set
// up its services and forwards its log operations here.
class LogMaintenance : public QObject {
    Q_OBJECT
public:
    explicit LogMaintenance(QString logsFolder, QObject* parent = nullptr);

    // Arms the midnight chain and the delayed removal.
    void start();

    void midnightEvent();
    // Switches the log to the current day's file.
    void rotateLogFile();
    // Removes the files "log-yyyyMMdd.log" dated before the limit; the rest stay.
    void removeOldLogs(const QDate& limit);
    // Shows the logs folder in the system's file browser; false (logged) when the desktop
    // has no way to open it.
    Q_INVOKABLE bool openLogDirectory();

    // Files dated before this day are removed: one month before today.
    static QDate removalLimit(const QDate& today);
    static qint64 millisecondsToNextMidnight(const QDateTime& now);

private:
    void armMidnight();

    QString logsFolder_;
};
