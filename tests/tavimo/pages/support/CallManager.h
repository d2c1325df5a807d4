#pragma once

#include <QObject>

// Stands in for the program's "Manager" of the call window: it publishes one user's real call
// service (and, for the group view's invitations, their contact service), and the window's
// settings button asks it for the settings.
class CallManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* callService READ callService CONSTANT)
    Q_PROPERTY(QObject* contactService READ contactService CONSTANT)
public:
    // The services are not owned and outlive the manager.
    explicit CallManager(QObject* service, QObject* contactService = nullptr)
        : service_(service), contactService_(contactService) {}

    QObject* callService() const { return service_; }
    QObject* contactService() const { return contactService_; }

signals:
    void NotifyOpenAppConfiguration(int tab);

private:
    QObject* service_;
    QObject* contactService_;
};
