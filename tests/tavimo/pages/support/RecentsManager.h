#pragma once

#include <QObject>

// Stands in for the program's "Manager" of the recents page: it publishes one user's real
// contact service, call service and router, none of them owned.
class RecentsManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* contactService MEMBER contactService_ CONSTANT)
    Q_PROPERTY(QObject* callService MEMBER callService_ CONSTANT)
    Q_PROPERTY(QObject* router MEMBER router_ CONSTANT)
public:
    RecentsManager(QObject* contactService, QObject* callService, QObject* router)
        : contactService_(contactService), callService_(callService), router_(router) {}

private:
    QObject* contactService_;
    QObject* callService_;
    QObject* router_;
};
