/*
 * Accepts each drag and drop event that reaches the item, whatever it carries, and turns them into
 * one flag and one signal.
 */
#include "tavimo/items/CustomDropArea.h"

#include <QDropEvent>

CustomDropArea::CustomDropArea(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemAcceptsDrops, true);
}

void CustomDropArea::setContainsDrag(bool containsDrag) {
    containsDrag_ = containsDrag;
    emit containsDragChanged();
}

void CustomDropArea::dragEnterEvent(QDragEnterEvent* event) {
    event->accept();
    setContainsDrag(true);
}

void CustomDropArea::dragMoveEvent(QDragMoveEvent* event) {
    event->accept();
}

void CustomDropArea::dragLeaveEvent(QDragLeaveEvent* event) {
    event->accept();
    setContainsDrag(false);
}

void CustomDropArea::dropEvent(QDropEvent* event) {
    event->accept();
    // A drop brings no leave event, so the flag is cleared here, before the handlers of dropped
    // run.
    setContainsDrag(false);
    emit dropped(event);
}
