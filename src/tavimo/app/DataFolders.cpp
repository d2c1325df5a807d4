/*
 * Prepares the data folder and the files in it that the program's libraries read by path, and
 * chooses the certificate authority file. The static getters derive their paths from one data
 * folder, which is fixed at its first use, so an override has to be set before that. Constructing
 * the object then creates the subfolders, copies configuration and grammars out of the Qt
 * resources, settles the certificate and empties the folder of temporary attachments. The
 * resulting paths are kept together as standard strings.
 */
#include "tavimo/app/DataFolders.h"

#include "tavimo/log/DesktopLog.h"
#include "tavimo/settings/SharedFileSelector.h"
#include "tavimo/text/DesktopHelpers.h"

#include <QCoreApplication>
#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <memory>

namespace {
// The trailing slash matters: file names are appended directly to this text.
const QString kGrammarResources = QStringLiteral(":/config/str/belr/grammars/");
// Debian's bundle of the publicly trusted roots.
const QString kSystemTrustStore = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");

// Setter and getter share this one value; as a local static it is constructed on first use,
// whatever the initialisation order of other globals.
std::optional<QString>& appDataOverride() {
    static std::optional<QString> folder;
    return folder;
}

// Creates the folder with its missing parents and closes it to other users: it holds the
// keyed databases, logs and decrypted attachment copies.
QString ownerOnlyFolder(const QString& path) {
    // The path is returned whatever the outcome of these two calls. The permissions apply to the
    // last folder of the path alone, not to parents created along the way.
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// The CA settings an administrator set for the machine win over the user's own.
std::unique_ptr<QSettings> caSettings() {
    for (const auto scope : {QSettings::SystemScope, QSettings::UserScope}) {
        auto settings = std::make_unique<QSettings>(scope, QCoreApplication::organizationName(),
                                                    QCoreApplication::applicationName());
        // With fallbacks on, the user scope would also answer from the system's settings, and
        // either scope from organisation-wide ones. Off, a key found here belongs to exactly this
        // scope and application.
        settings->setFallbacksEnabled(false);
        if (settings->contains(QStringLiteral("x-ca-path")) ||
            settings->contains(QStringLiteral("x-ca-bytes"))) {
            return settings;
        }
    }
    // Null tells the caller that neither scope names a CA, so it goes on to its other sources.
    return nullptr;
}
} // namespace

// ---- The folders of the process ----

void DataFolders::setAppDataPathOverride(const QString& folder) {
    // Takes effect only before the first getAppDataPath() call, which caches its result.
    appDataOverride() = folder;
}

std::optional<QString> DataFolders::appDataPathOverride() {
    return appDataOverride();
}

QString DataFolders::getAppDataPath() {
    // Runs once per process. An override such as "D:\data" becomes "D:/data", the separator Qt
    // uses in paths.
    static const QString folder = [] {
        const QString path = appDataOverride()
                                 ? QString(*appDataOverride()).replace(QLatin1Char('\\'), QLatin1Char('/'))
                                 : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        return ownerOnlyFolder(path);
    }();
    return folder;
}

QString DataFolders::getSdkTempPath() {
    // Unlike the data folder, this one is created again on each call if it has disappeared
    // meanwhile.
    return ownerOnlyFolder(getAppDataPath() + QStringLiteral("/tmp"));
}

QString DataFolders::getLogDirPath() {
    return ownerOnlyFolder(logDirectory(getAppDataPath()));
}

QString DataFolders::getLogFilePath() {
    // The date is read at each call, so the result is not fixed for the life of the process.
    return logFilePath(getLogDirPath(), QDate::currentDate());
}

// ---- Folders, files and the CA ----

DataFolders::DataFolders(const std::optional<QString>& caPath) {
    const QString data = getAppDataPath();
    qDebug() << "Setting up file paths to" << data;
    const QString storage = ownerOnlyFolder(data + QStringLiteral("/str"));
    const QString temp = getSdkTempPath();
    const QString sipConfig = data + QStringLiteral("/SipConfig");
    const QString factoryConfig = data + QStringLiteral("/linphonerc-factory");
    // Copied to disk because paths starting with ":/" can be opened through Qt only, while these
    // paths are handed on as plain strings.
    desktophelpers::copyFileReplacing(selectedResource(QStringLiteral(":/config/linphonerc-factory")),
                                      factoryConfig);
    const QString ca = ensureSetupCertificate(caPath);
    const QString grammars = ownerOnlyFolder(storage + QStringLiteral("/belr/grammars/"));
    for (const QString& name : QDir(kGrammarResources).entryList(QDir::Files, QDir::Name)) {
        desktophelpers::copyFileReplacing(kGrammarResources + name, grammars + name);
    }
    // Must be set before the purge below, which deletes whatever folder this member names.
    temporaryAttachments_ = storage + QStringLiteral("/attachments/temp/");
    // Decrypted copies left by a run that did not end cleanly go now, not only at exit.
    purgeTemporaryAttachments();
    // Matched by position, and all six are strings, so two exchanged entries would still compile.
    paths_ = {storage.toStdString(),       temp.toStdString(), sipConfig.toStdString(),
              factoryConfig.toStdString(), ca.toStdString(),   grammars.toStdString()};
}

// The first source that applies wins: command line, settings, a file beside the program, the
// system's store if configured, then the bundled root.
QString DataFolders::ensureSetupCertificate(const std::optional<QString>& caPath) {
    if (caPath) {
        qWarning() << "Trust anchor replaced: using CA path" << *caPath << "from the command line";
        return *caPath;
    }
    const QString target = getAppDataPath() + QStringLiteral("/vantorel_rootca.pem");
    if (const auto settings = caSettings()) {
        // If one scope holds both keys, the path wins and the bytes are not read.
        if (settings->contains(QStringLiteral("x-ca-path"))) {
            const QString path = settings->value(QStringLiteral("x-ca-path")).toString();
            qWarning() << "Trust anchor replaced: using CA" << path << "from caPath of"
                       << settings->fileName();
            return path;
        }
        const QByteArray bytes = settings->value(QStringLiteral("x-ca-bytes")).toByteArray();
        if (desktophelpers::writeFileReplacing(bytes, target)) {
            qWarning() << "Trust anchor replaced: using CA" << target << "from caBytes of"
                       << settings->fileName() << "(" << bytes.size() << "bytes )";
            return target;
        }
        // A failed write is not final: the search continues with the sources below.
        qInfo() << "Failed to setup cert from caBytes";
    }
    const QString besideProgram =
        QCoreApplication::applicationDirPath() + QStringLiteral("/Resources/cert.pem");
    qDebug() << "relative path is" << besideProgram;
    if (QFile::exists(besideProgram)) {
        qInfo() << "Using CA" << besideProgram;
        return besideProgram;
    }
    // The edition trusts its organisation's root alone, unless its configuration names the
    // machine's public trust store.
    const QSettings edition(selectedResource(QStringLiteral(":/config/config.ini")), QSettings::IniFormat);
    // A missing key reads as an empty text and so leads to the bundled root.
    if (edition.value(QStringLiteral("config/TrustStore")).toString() == QLatin1String("system")) {
        qInfo() << "Using the system's trust store" << kSystemTrustStore;
        return kSystemTrustStore;
    }
    // Same target as the settings' bytes, so the file holds whichever source was written last.
    desktophelpers::copyFileReplacing(selectedResource(QStringLiteral(":/config/vantorel_rootca.pem")),
                                      target);
    qInfo() << "Using bundled CA at" << target;
    return target;
}

void DataFolders::purgeTemporaryAttachments() const {
    QDir(temporaryAttachments_).removeRecursively();
    ownerOnlyFolder(temporaryAttachments_);
}

void DataFolders::removeTemporaryAttachments() const {
    // QDir takes an empty path as the working directory, which would then be deleted with all its
    // contents.
    if (!temporaryAttachments_.isEmpty()) {
        QDir(temporaryAttachments_).removeRecursively();
    }
}
