#pragma once

#include <QObject>
#include <QString>

// Stands in for one participant row of the active call (a CallContact) in the Quick Test
// files: the values a row shows, fixed when it is made, and the seconds of its call.
class CallContactStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString id MEMBER id_ CONSTANT)
    Q_PROPERTY(QString screenName MEMBER screenName_ CONSTANT)
    Q_PROPERTY(QString status MEMBER status_ CONSTANT)
    Q_PROPERTY(QString participantState READ participantState CONSTANT)
    Q_PROPERTY(bool isActive MEMBER isActive_ CONSTANT)
    Q_PROPERTY(bool isHost MEMBER isHost_ CONSTANT)
public:
    struct Values {
        QString id;
        QString screenName;
        QString status;
        bool isActive = false;
        bool isHost = false;
        int seconds = 0;
    };

    CallContactStandIn(const Values& values, QObject* parent)
        : QObject(parent), id_(values.id), screenName_(values.screenName), status_(values.status),
          isActive_(values.isActive), isHost_(values.isHost), seconds_(values.seconds) {}

    // The own user is in the call; the others while their call runs.
    QString participantState() const {
        return isActive_ || id_ == QLatin1String("me") ? QStringLiteral("In call") : QStringLiteral("In lobby");
    }
    Q_INVOKABLE int secondsInCall() const { return seconds_; }
    bool isSelf() const { return id_ == QLatin1String("me"); }

private:
    QString id_;
    QString screenName_;
    QString status_;
    bool isActive_;
    bool isHost_;
    int seconds_;
};
