#include "ThreadSanitizerHandOver.h"

#include <QCoreApplication>
#include <QMetaMethod>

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

ThreadSanitizerHandOver::~ThreadSanitizerHandOver() {
    QCoreApplication::instance()->removeEventFilter(this);
}

// Every event: reading the event's type would itself touch what Qt allocated on the emitting
// thread after the release.
bool ThreadSanitizerHandOver::eventFilter(QObject* /*watched*/, QEvent* /*event*/) {
    if (__tsan_acquire != nullptr) {
        __tsan_acquire(this);
    }
    return false;
}

void ThreadSanitizerHandOver::emitted() {
    if (__tsan_release != nullptr) {
        __tsan_release(this);
    }
}
