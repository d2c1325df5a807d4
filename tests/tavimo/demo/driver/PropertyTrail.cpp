/*
 * Rescans the window's item tree before each frame and connects each newly found item's notify
 * signal to record(); both paths append to one list, so values of several items of the name
 * interleave.
 */
#include "PropertyTrail.h"

#include <QMetaMethod>
#include <QQuickItem>
#include <QQuickWindow>
#include <functional>

namespace {
void forEachItem(QQuickItem* item, const std::function<void(QQuickItem*)>& visit) {
    visit(item);
    for (QQuickItem* child : item->childItems()) {
        forEachItem(child, visit);
    }
}
} // namespace

PropertyTrail::PropertyTrail(QQuickWindow& window, QString objectName, QByteArray property)
    : window_(window), objectName_(std::move(objectName)), property_(std::move(property)) {
    // Items already there are followed without their value, so one held since before the mark does
    // not count.
    followNewItems(false);
    // Before each frame is synchronised to the renderer: no item is drawn unseen.
    connect(&window_, &QQuickWindow::afterAnimating, this, [this] { followNewItems(true); });
}

void PropertyTrail::followNewItems(bool recordTheirValue) {
    forEachItem(window_.contentItem(), [this, recordTheirValue](QQuickItem* item) {
        if (item->objectName() == objectName_ && !followed_.contains(item)) {
            follow(item, recordTheirValue);
        }
    });
}

void PropertyTrail::follow(QQuickItem* item, bool recordItsValue) {
    followed_.insert(item);
    // A later item may be allocated at the same address; left in the set, the old pointer would
    // keep it from being followed.
    connect(item, &QObject::destroyed, this, [this, item] { followed_.remove(item); });
    const QMetaObject* meta = item->metaObject();
    const QMetaProperty property = meta->property(meta->indexOfProperty(property_.constData()));
    if (property.hasNotifySignal()) {
        // The signal is known only at run time, so the slot is looked up by its signature text:
        // renaming record() breaks this without a compile error.
        connect(item, property.notifySignal(), this, staticMetaObject.method(staticMetaObject.indexOfSlot("record()")));
    }
    if (recordItsValue) {
        taken_.append(item->property(property_.constData()).toString());
    }
}

void PropertyTrail::record() {
    taken_.append(sender()->property(property_.constData()).toString());
}
