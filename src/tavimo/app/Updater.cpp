/*
 * Answers update queries from constants, keeping no result between calls, so a check ends within
 * its own call.
 */
#include "tavimo/app/Updater.h"

#include "tavimo/app/ProgramVersion.h"
#include "tavimo/log/LogRedaction.h"

#include <QDebug>

QString Updater::version() const {
    return QStringLiteral(TAVIMO_PROGRAM_VERSION);
}

void Updater::checkForUpdates(const QString& url) {
    qInfo().noquote() << "No update check: this build has no update checker; asked for" << redactLogLine(url);
    // Emitted before this slot returns: a listener must be connected before asking.
    emit checkingFinished(url);
}

QString Updater::getLatestVersion(const QString&) const {
    return {};
}
