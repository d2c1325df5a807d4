#pragma once

#include <QObject>
#include <QString>

// Tells the Quick Test files whether a signal of an object still has a receiver connected
// with connect() (in C++ or JavaScript), as "SignalProbe": a view that is gone must leave no
// connection behind on the objects it followed.
class SignalProbe : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The signal by its signature, "RecentEdit()"; an unknown signal is reported and counts as
    // unconnected.
    Q_INVOKABLE bool isConnected(QObject* sender, const QString& signature) const;
};
