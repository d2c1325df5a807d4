#pragma once

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>

// The text of every daily log file that the program wrote into the data folder.
inline QString programLogOf(const QString& dataFolder) {
    QString text;
    for (const QFileInfo& file :
         QDir(dataFolder + QStringLiteral("/logs")).entryInfoList({QStringLiteral("log-*.log")}, QDir::Files)) {
        QFile log(file.filePath());
        if (log.open(QIODevice::ReadOnly)) {
            text += QString::fromUtf8(log.readAll());
        }
    }
    return text;
}

// The environment of a program whose detail lines a test reads: the log leaves them out
// unless the logging rules ask for them.
inline QProcessEnvironment detailedLogEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=true"));
    return environment;
}
