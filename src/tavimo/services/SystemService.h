#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class DesktopMessenger;

// The facts about the installation that the settings, about and updater pages show: the
// account's names, the application's name and version, the SDK's version, the client
// certificate's expiry, the updater address, the notices, and whether closing the window
// keeps the program running. Also the machine's maker and model that the device
// registration carries. GUI thread only.
class SystemService : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
public:
    static constexpr const char* kDmiFolder = "/sys/class/dmi/id";

    // The machine's maker and model as the firmware names them; "manufacturer" and "model"
    // where a value is missing, unreadable or empty.
    struct Machine {
        QString manufacturer;
        QString model;
    };
    static Machine machine(const QString& dmiFolder = QString::fromLatin1(kDmiFolder));

    SystemService(DesktopMessenger* messenger, QObject* parent);

    // Reads the account summary and the edition's configuration; called once by the
    // controller right after construction.
    void LoadConfiguration();

    Q_INVOKABLE QString getScreenName() const { return screenName_; }
    Q_INVOKABLE QString getSystemName() const { return systemName_; }
    Q_INVOKABLE QString getAppName() const { return appName_; }
    Q_INVOKABLE static QString getAppVersion();
    Q_INVOKABLE QString getUpdaterUrl() const { return updaterUrl_; }
    Q_INVOKABLE QString getCoreVersion() const;
    Q_INVOKABLE QString getCertificateExpiry() const;
    Q_INVOKABLE bool isUpdaterSupported() const { return !updaterUrl_.isEmpty(); }
    Q_INVOKABLE static bool keepRunningOnClose();
    Q_INVOKABLE static void setKeepRunningOnClose(bool enabled);
    Q_INVOKABLE static QString about();

private:
    DesktopMessenger* messenger_;
    QString systemName_;
    QString screenName_;
    QString appName_;
    QString updaterUrl_;
};
