#pragma once

#include <QMetaType>
#include <QString>

// A call, or one person's part of it, that ended without being established: who it was and
// why, as the call pages tell the user.
struct MissedCall {
    Q_GADGET
    Q_PROPERTY(QString participant MEMBER participant)
    Q_PROPERTY(QString reason MEMBER reason)
public:
    // The person's full name, first name first.
    QString participant;
    QString reason;
};
Q_DECLARE_METATYPE(MissedCall)
