#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Stands in for the program's "Manager" in the Quick Test files: its contact service and
// router are this object, which hands out a contact per participant id (a plain object
// named after the id) and records the contact whose page was opened last, and counts the
// requests to delete the account. It holds the application state a test sets, and records
// the invitations given to it and the requests to open the log folder.
class ManagerStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* contactService READ self CONSTANT)
    Q_PROPERTY(QObject* router READ self CONSTANT)
    Q_PROPERTY(QString pushedContact READ pushedContact NOTIFY changed)
    Q_PROPERTY(int deleteAccountRequests READ deleteAccountRequests NOTIFY changed)
    Q_PROPERTY(int appState MEMBER appState_ NOTIFY changed)
    Q_PROPERTY(QStringList provisioned MEMBER provisioned_ NOTIFY changed)
    Q_PROPERTY(int logDirectoryRequests MEMBER logDirectoryRequests_ NOTIFY changed)
public:
    using QObject::QObject;

    QObject* self() { return this; }
    QString pushedContact() const { return pushedContact_; }
    int deleteAccountRequests() const { return deleteAccountRequests_; }

    Q_INVOKABLE QObject* getContact(const QString& id);
    Q_INVOKABLE void PushContact(QObject* contact);
    Q_INVOKABLE void askUserDeleteAccount();
    Q_INVOKABLE void provision(const QString& url);
    Q_INVOKABLE void openLogDirectory();
    Q_INVOKABLE void reset();

signals:
    void changed();

private:
    QString pushedContact_;
    int deleteAccountRequests_ = 0;
    int appState_ = -1;
    QStringList provisioned_;
    int logDirectoryRequests_ = 0;
};
