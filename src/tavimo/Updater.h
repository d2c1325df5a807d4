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

public slots:
    void checkForUpdates(const QString& url);
};
