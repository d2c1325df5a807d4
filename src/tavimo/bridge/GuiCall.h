#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <utility>

// The one hop from an SDK thread to the GUI thread. `onGui(context, function)` gives a
// callable for an SDK completion callback: called on any thread, it queues the function with
// its arguments to the GUI thread, where it runs only while the context object still lives.
// The guard is made here, on the GUI thread, and read only there; the hop goes through the
// application object, which outlives every context, so a callback that comes after its
// receiver was deleted does nothing.
template <class Function> auto onGui(QObject* context, Function function) {
    return [guard = QPointer<QObject>(context), function = std::move(function)](auto... arguments) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, function, arguments...]() {
                if (guard) {
                    function(arguments...);
                }
            },
            Qt::QueuedConnection);
    };
}
