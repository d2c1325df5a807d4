#pragma once

#include "tavimo/models/calls/CallHistoryListType.h"

#include <QtQml/qqmlregistration.h>
#include <cstdint>

// One call with the contact.
class CallHistoryItem : public CallHistoryListType {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(qulonglong start READ start CONSTANT)
    Q_PROPERTY(int direction READ direction CONSTANT)
    Q_PROPERTY(int endReason READ endReason CONSTANT)
    Q_PROPERTY(QString duration READ duration CONSTANT)
public:
    // The direction of a call without records: neither outgoing (0), incoming (1) nor mixed (2).
    static constexpr int kNoDirection = -1;

    struct Fields {
        qulonglong start = 0;
        int direction = kNoDirection;
        int endReason = 0;
        QString duration;
    };

    explicit CallHistoryItem(Fields fields, QObject* parent = nullptr);

    QString type() const override;
    qulonglong start() const { return fields_.start; }
    int direction() const { return fields_.direction; }
    int endReason() const { return fields_.endReason; }
    QString duration() const { return fields_.duration; }

private:
    Fields fields_;
};

// "mm:ss", or "hh:mm:ss" from an hour on (hours of 100 and more keep every digit); empty
// for a negative duration, which is a call with a start but no end.
QString formatCallDuration(std::int64_t milliseconds);
