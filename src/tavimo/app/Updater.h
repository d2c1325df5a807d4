#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The update checker as QML sees it (the singleton "Updater"). This build checks for no
// update: it reports the running version, and a check asked for is logged and refused. It
// never downloads or runs anything.
class Updater : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString version READ version CONSTANT)
public:
    using QObject::QObject;

    QString version() const;
    // The newest version the check of the address found: empty, as no check succeeds.
    Q_INVOKABLE QString getLatestVersion(const QString& url) const;

public slots:
    // Refuses the check; it has ended all the same, which checkingFinished tells.
    void checkForUpdates(const QString& url);

signals:
    void checkingFinished(const QString& url);
};
