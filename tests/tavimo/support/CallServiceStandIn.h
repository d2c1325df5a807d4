#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class CallStandIn;

// Stands in for the call service in the Quick Test files: it makes the call a test steps
// (makeCall), announces it as the active call or its end (announce), records what the call
// window asks of it in "requests" and the tones in "tones", answers the host question and the
// call's duration from what a test set, switches the call's devices as the service does (the
// call's value, then DeviceEnabledOrDisabled) and reports calls that were not established.
class CallServiceStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* activeCall READ activeCall NOTIFY ActiveCallUpdated)
    Q_PROPERTY(bool hostedByMe MEMBER hostedByMe_ NOTIFY changed)
    Q_PROPERTY(int durationSeconds MEMBER durationSeconds_ NOTIFY changed)
    Q_PROPERTY(QStringList requests MEMBER requests_ NOTIFY changed)
    Q_PROPERTY(QStringList tones MEMBER tones_ NOTIFY changed)
public:
    explicit CallServiceStandIn(QObject* parent);

    QObject* activeCall() const;

    Q_INVOKABLE QObject* makeCall();
    // Makes the call the active one, or ends the active call with null, and tells so.
    Q_INVOKABLE void announce(QObject* call);
    Q_INVOKABLE void reportNotEstablished(const QString& participant, const QString& reason);

    Q_INVOKABLE void answerCall(bool withVideo) { record(withVideo ? QStringLiteral("answerCall(true)") : QStringLiteral("answerCall(false)")); }
    Q_INVOKABLE void rejectCall() { record(QStringLiteral("rejectCall")); }
    Q_INVOKABLE void hangupPrimary() { record(QStringLiteral("hangupPrimary")); }
    Q_INVOKABLE void dismissCall() { record(QStringLiteral("dismissCall")); }
    Q_INVOKABLE void mergeCalls() { record(QStringLiteral("mergeCalls")); }
    Q_INVOKABLE void hangUpContact(const QString& contactId) { record(QStringLiteral("hangUpContact(%1)").arg(contactId)); }
    Q_INVOKABLE bool inviteToCall(const QStringList& ids);
    Q_INVOKABLE void pushButtonPressed(const QString& button);
    Q_INVOKABLE void setMicEnabled(bool enabled) { switchDevice("micEnabled", enabled); }
    Q_INVOKABLE void setSpeakerEnabled(bool enabled) { switchDevice("speakerEnabled", enabled); }
    Q_INVOKABLE void setVideoEnabled(bool enabled) { switchDevice("videoEnabled", enabled); }
    Q_INVOKABLE int getCallDurationInSeconds() const { return durationSeconds_; }
    Q_INVOKABLE bool isConferenceHostedByMe() const { return hostedByMe_; }

signals:
    void changed();
    void ActiveCallUpdated();
    void DeviceEnabledOrDisabled();
    void CallWasNotEstablished(QVariantMap missedCall);

private:
    void record(const QString& request);
    void switchDevice(const char* name, bool enabled);

    QPointer<CallStandIn> activeCall_;
    bool hostedByMe_ = false;
    int durationSeconds_ = 0;
    QStringList requests_;
    QStringList tones_;
};
