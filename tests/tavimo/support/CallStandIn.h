#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

class CallContactStandIn;

// Stands in for the active call (a Call) in the Quick Test files. A test steps the one-to-one
// call with Bob (id "bob") through its states, or sets the participants of a group call one by
// one; the own user (id "me") is always the first participant. Each step, as the call does,
// makes new participant rows and announces itself with CallStateChanged; the device switches
// announce themselves with DeviceEnabledOrDisabled.
class CallStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString callTitle MEMBER callTitle_ NOTIFY changed)
    Q_PROPERTY(bool isVideo MEMBER isVideo_ NOTIFY changed)
    Q_PROPERTY(bool canEndCall MEMBER canEndCall_ NOTIFY changed)
    Q_PROPERTY(bool isMergeAllowed MEMBER isMergeAllowed_ NOTIFY changed)
    Q_PROPERTY(bool isExternalConferenceCall MEMBER isExternalConferenceCall_ NOTIFY changed)
    // Whether the call is incoming, until the next step.
    Q_PROPERTY(bool incoming MEMBER incoming_ NOTIFY changed)
    Q_PROPERTY(bool micEnabled MEMBER micEnabled_ NOTIFY DeviceEnabledOrDisabled)
    Q_PROPERTY(bool speakerEnabled MEMBER speakerEnabled_ NOTIFY DeviceEnabledOrDisabled)
    Q_PROPERTY(bool videoEnabled MEMBER videoEnabled_ NOTIFY DeviceEnabledOrDisabled)
    Q_PROPERTY(QList<QObject*> participants READ participants NOTIFY CallStateChanged)
    Q_PROPERTY(QList<QObject*> contacts READ contacts NOTIFY CallStateChanged)
    Q_PROPERTY(QVariantMap contactList READ contactList NOTIFY CallStateChanged)
    Q_PROPERTY(bool canAddNewParticipant READ canAddNewParticipant NOTIFY CallStateChanged)
public:
    explicit CallStandIn(QObject* parent);

    QList<QObject*> participants() const;
    QList<QObject*> contacts() const;
    QVariantMap contactList() const;
    bool canAddNewParticipant() const;

    Q_INVOKABLE bool isIncomingCall() const { return incoming_; }
    Q_INVOKABLE bool isContactActive(const QString& contactId) const;
    Q_INVOKABLE QString getCallStatusText(const QString& contactId) const;

    // Bob's call as "incoming", "dialing", "answered", "running" or "held".
    Q_INVOKABLE void step(const QString& state);
    // A group call: the own user (host or not), then the people added, then announce().
    Q_INVOKABLE void startPeople(bool ownUserHosts);
    Q_INVOKABLE void addPerson(const QString& id, const QString& screenName, const QString& status, bool isActive,
                               bool isHost, int seconds);
    Q_INVOKABLE void announce() { emit CallStateChanged(); }
    // How many connections follow CallStateChanged: a view connects once per call.
    Q_INVOKABLE int stateReceivers() const { return receivers(SIGNAL(CallStateChanged())); }

signals:
    void changed();
    void CallStateChanged();
    void DeviceEnabledOrDisabled();

private:
    const CallContactStandIn* find(const QString& contactId) const;

    QString callTitle_ = QStringLiteral("Bob Demo");
    bool isVideo_ = false;
    bool canEndCall_ = true;
    bool isMergeAllowed_ = false;
    bool isExternalConferenceCall_ = false;
    bool micEnabled_ = true;
    bool speakerEnabled_ = true;
    bool videoEnabled_ = false;
    bool incoming_ = false;
    QList<CallContactStandIn*> people_;
};
