#pragma once

#include "DBusMock.h"

#include <QList>
#include <QString>
#include <QVariantList>

// dbusmock's notification server on a private session bus, with what the notification tests
// ask of it.
class NotificationDaemonMock : public DBusMock {
public:
    // The arguments of Notify, by position.
    enum NotifyArgument { App, ReplacesId, Icon, Summary, Body, Actions, Hints, Timeout };

    NotificationDaemonMock();

    void clearCalls() const;
    // The program's Notify calls, without the probes of lastShownId.
    QList<QVariantList> notifyCalls() const;
    QList<QVariantList> closeCalls() const;
    // The id the server gave last, known from a probe notification of the test's own. Its
    // answer is taken through the event loop, after the answers that came before it, so the
    // program has learnt its notification's id when this returns.
    uint lastShownId() const;
    // The user presses a button (or the body, "default") of a notification.
    void invoke(uint id, const QString& action) const;
    void closed(uint id, uint reason) const;

    static const QString kPath;
    static const QString kInterface;
};
