#pragma once

#include <QObject>

// Stands in for the program's "Manager" of the call window: it publishes one user's real call
// service, and the window's settings button asks it for the settings.
class CallManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* callService READ callService CONSTANT)
public:
    // The service is not owned and outlives the manager.
    explicit CallManager(QObject* service) : service_(service) {}

    QObject* callService() const { return service_; }

signals:
    void NotifyOpenAppConfiguration(int tab);

private:
    QObject* service_;
};
