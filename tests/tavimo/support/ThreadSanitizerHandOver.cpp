#include "ThreadSanitizerHandOver.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QtCore/private/qobject_p.h>

// ThreadSanitizer's annotations, present only in a program built with it.
extern "C" void __tsan_acquire(void* address) __attribute__((weak));
extern "C" void __tsan_release(void* address) __attribute__((weak));

ThreadSanitizerHandOver::ThreadSanitizerHandOver(QObject* sender) {
    const QMetaObject& meta = *sender->metaObject();
    const QMetaMethod slot = staticMetaObject.method(staticMetaObject.indexOfSlot("emitted()"));
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        if (meta.method(i).methodType() == QMetaMethod::Signal) {
            connect(sender, meta.method(i), this, slot, Qt::DirectConnection);
        }
    }
    QCoreApplication::instance()->installEventFilter(this);
}

namespace {

// The one address that every emission releases and every event acquires, as Qt's event queue
// lock does.
int everySignal = 0;

void releaseEverySignal(QObject* /*sender*/, int /*signal*/, void** /*arguments*/) {
    if (__tsan_release != nullptr) {
        __tsan_release(&everySignal);
    }
}

QSignalSpyCallbackSet everySignalCallbacks{releaseEverySignal, nullptr, nullptr, nullptr};

} // namespace

ThreadSanitizerHandOver::ThreadSanitizerHandOver() : everyObject_(true) {
    qt_register_signal_spy_callbacks(&everySignalCallbacks);
    QCoreApplication::instance()->installEventFilter(this);
}

ThreadSanitizerHandOver::~ThreadSanitizerHandOver() {
    QCoreApplication::instance()->removeEventFilter(this);
    if (everyObject_) {
        qt_register_signal_spy_callbacks(nullptr);
    }
}

// Every event: reading the event's type would itself touch what Qt allocated on the emitting
// thread after the release.
bool ThreadSanitizerHandOver::eventFilter(QObject* /*watched*/, QEvent* /*event*/) {
    if (__tsan_acquire != nullptr) {
        __tsan_acquire(everyObject_ ? static_cast<void*>(&everySignal) : this);
    }
    return false;
}

void ThreadSanitizerHandOver::emitted() {
    if (__tsan_release != nullptr) {
        __tsan_release(this);
    }
}
