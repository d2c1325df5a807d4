/*
 * Plays the call service for QML tests without any real call. A test makes a call, announces it as
 * active and then reads back the requests and tones that the window under test caused.
 */
#include "support/CallServiceStandIn.h"

#include "support/CallStandIn.h"

CallServiceStandIn::CallServiceStandIn(QObject* parent) : QObject(parent) {}

QObject* CallServiceStandIn::activeCall() const {
    return activeCall_.data();
}

QObject* CallServiceStandIn::makeCall() {
    // The service owns the call, which becomes active only through announce().
    return new CallStandIn(this);
}

void CallServiceStandIn::announce(QObject* call) {
    // The cast gives null for null, which ends the active call.
    activeCall_ = qobject_cast<CallStandIn*>(call);
    emit ActiveCallUpdated();
}

void CallServiceStandIn::reportNotEstablished(const QString& participant, const QString& reason) {
    emit CallWasNotEstablished({{QStringLiteral("participant"), participant}, {QStringLiteral("reason"), reason}});
}

bool CallServiceStandIn::inviteToCall(const QStringList& ids) {
    record(QStringLiteral("inviteToCall(%1)").arg(ids.join(QLatin1Char(','))));
    return true;
}

void CallServiceStandIn::pushButtonPressed(const QString& button) {
    tones_.append(button);
    emit changed();
}

void CallServiceStandIn::record(const QString& request) {
    requests_.append(request);
    emit changed();
}

void CallServiceStandIn::switchDevice(const char* name, bool enabled) {
    if (activeCall_ == nullptr) {
        qFatal("A device was switched without an active call");
    }
    // Setting the property already notifies when the value changes; the explicit signal also
    // covers an unchanged value.
    activeCall_->setProperty(name, enabled);
    emit activeCall_->DeviceEnabledOrDisabled();
    emit DeviceEnabledOrDisabled();
}
