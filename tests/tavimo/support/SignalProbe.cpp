#include "support/SignalProbe.h"

#include <QtCore/private/qobject_p.h>
#include <QDebug>

bool SignalProbe::isConnected(QObject* sender, const QString& signature) const {
    if (sender == nullptr) {
        return false;
    }
    const QObjectPrivate* d = QObjectPrivate::get(sender);
    const int index = d->signalIndex(QMetaObject::normalizedSignature(qPrintable(signature)).constData());
    if (index < 0) {
        qWarning() << "No signal" << signature << "on" << sender;
        return false;
    }
    // Connections made with connect(), in C++ or JavaScript. The flag of QML's own bindings and
    // handlers stays set once they have been made, so it does not count.
    return d->isSignalConnected(static_cast<uint>(index), false);
}
