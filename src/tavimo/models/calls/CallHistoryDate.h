#pragma once

#include "tavimo/models/calls/CallHistoryListType.h"

#include <QtQml/qqmlregistration.h>

// The header of one day's calls: the start of the day's first listed call.
class CallHistoryDate : public CallHistoryListType {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(qulonglong start READ start CONSTANT)
public:
    explicit CallHistoryDate(qulonglong start, QObject* parent = nullptr);

    QString type() const override;
    qulonglong start() const { return start_; }

private:
    qulonglong start_;
};
