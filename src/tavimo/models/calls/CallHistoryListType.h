#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// A row of a contact's call history: its type ("header" or "call") picks the row's delegate.
class CallHistoryListType : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString type READ type CONSTANT)
public:
    using QObject::QObject;

    virtual QString type() const = 0;
};
