#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

// Stands in for the provisioning service that drives a migration for the pages: its session
// id, and what the pages ask of it, each handed to an action the test sets (counted always).
class ProvisioningStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant sessionId READ sessionId NOTIFY sessionIdChanged)
public:
    using QObject::QObject;

    // Undefined in QML while no session id is known.
    QVariant sessionId() const { return sessionId_.isNull() ? QVariant() : QVariant(sessionId_); }
    void setSessionId(const QString& id) {
        sessionId_ = id;
        emit sessionIdChanged();
    }

    Q_INVOKABLE void startMigration() {
        ++startRequests;
        if (onStart) {
            onStart();
        }
    }
    Q_INVOKABLE void skipMigration() { ++skipRequests; }

    int startRequests = 0;
    int skipRequests = 0;
    std::function<void()> onStart;

signals:
    void sessionIdChanged();

private:
    QString sessionId_;
};

// Stands in for the program's "Manager" on the migration pages: its provisioning service,
// the exports it is asked to start and the stacked states it is asked to drop.
class MigrationManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* provisioningService READ provisioningService CONSTANT)
public:
    using QObject::QObject;

    QObject* provisioningService() { return &service; }

    Q_INVOKABLE void startMigrationExport(const QString& code) {
        exports << code;
        if (onExport) {
            onExport(code);
        }
    }
    Q_INVOKABLE void unstackAppState() { ++unstacks; }

    ProvisioningStandIn service;
    QStringList exports;
    int unstacks = 0;
    std::function<void(const QString&)> onExport;
};
