/*
 * Gathers installation facts from firmware files, the SDK behind the messenger, a configuration
 * file, the bundled notices and the user's stored settings. LoadConfiguration fills the names and
 * the updater address, and the header's getters return those members without reading anything
 * again. The SDK version, certificate expiry, notices and close setting are read afresh on every
 * call.
 */
#include "tavimo/services/SystemService.h"

#include "communication-sdk/SystemInfo.h"
#include "tavimo/app/ProgramVersion.h"
#include "tavimo/bridge/DesktopMessenger.h"
#include "tavimo/bridge/SdkCall.h"
#include "tavimo/settings/SharedFileSelector.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace {

const QString kKeepRunningOnClose = QStringLiteral("KeepRunningOnClose");

// One value of the firmware's table: the first line of its file, trimmed (the kernel ends
// each with a line feed); the fallback when the file is missing, unreadable or blank.
QString dmiValue(const QDir& folder, const QString& name, const QString& fallback) {
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "No machine value" << name << "in" << folder.path() << ":" << file.errorString();
        return fallback;
    }
    // Only the first line counts: "ACME " with its line feed gives "ACME", while an empty file or
    // a line of blanks trims to nothing and gives the fallback.
    const QString value = QString::fromUtf8(file.readLine()).trimmed();
    return value.isEmpty() ? fallback : value;
}

} // namespace

SystemService::Machine SystemService::machine(const QString& dmiFolder) {
    const QDir folder(dmiFolder);
    return {dmiValue(folder, QStringLiteral("sys_vendor"), QStringLiteral("manufacturer")),
            dmiValue(folder, QStringLiteral("product_name"), QStringLiteral("model"))};
}

SystemService::SystemService(DesktopMessenger* messenger, QObject* parent) : QObject(parent), messenger_(messenger) {}

void SystemService::LoadConfiguration() {
    const auto info = callSdk("Reading the account summary", std::shared_ptr<vantorel::SystemInfo>(),
                              [this] { return messenger_->getSystemInfo(); });
    // Without a summary both names keep their former values, empty at first, and the configuration
    // below is still read.
    if (info) {
        systemName_ = QString::fromStdString(info->getSipId());
        screenName_ = QString::fromStdString(info->getUserName());
    }
    const QSettings config(selectedResource(QStringLiteral(":/config/config.ini")), QSettings::IniFormat);
    // The default applies only when the key is absent; a key present with no value gives an empty
    // name.
    appName_ = config.value(QStringLiteral("config/ApplicationDisplayName"), QStringLiteral("Tavimo Desktop")).toString();
    // An absent address stays empty, which makes isUpdaterSupported return false.
    updaterUrl_ = config.value(QStringLiteral("config/UpdaterUrl"), QString()).toString();
}

QString SystemService::getAppVersion() {
    return QStringLiteral(TAVIMO_PROGRAM_VERSION);
}

QString SystemService::getCoreVersion() const {
    return QString::fromStdString(
        callSdk("Reading the SDK version", std::string(), [this] { return messenger_->getSdkVersion(); }));
}

QString SystemService::getCertificateExpiry() const {
    return QString::fromStdString(callSdk("Reading the certificate expiry", std::string(),
                                          [this] { return messenger_->getClientCertificateExpiry(); }));
}

bool SystemService::keepRunningOnClose() {
    // Counts as enabled until setKeepRunningOnClose has stored a choice.
    return QSettings().value(kKeepRunningOnClose, true).toBool();
}

void SystemService::setKeepRunningOnClose(bool enabled) {
    QSettings().setValue(kKeepRunningOnClose, enabled);
}

QString SystemService::about() {
    QFile notices(QStringLiteral(":/config/thirdparty.txt"));
    // A resource that cannot be opened yields an empty string, so the caller must cope with no
    // text.
    if (!notices.open(QIODevice::ReadOnly)) {
        qDebug() << "No notices:" << notices.errorString();
        return {};
    }
    return QString::fromUtf8(notices.readAll());
}
