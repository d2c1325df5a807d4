/*
 * Turns hover events into a flag for QML and keeps the cursor shape in the item's own cursor,
 * while accepting no mouse button.
 */
#include "tavimo/items/InertMouseArea.h"

#include <QCursor>

InertMouseArea::InertMouseArea(QQuickItem* parent) : QQuickItem(parent) {
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::NoButton);
}

Qt::CursorShape InertMouseArea::cursorShape() const {
    return cursor().shape();
}

void InertMouseArea::setCursorShape(Qt::CursorShape shape) {
    // Setting even the arrow gives the item a cursor of its own, shown instead of those of items
    // beneath it.
    setCursor(QCursor(shape));
    emit cursorShapeChanged();
}

void InertMouseArea::setContainsMouse(bool containsMouse) {
    if (containsMouse == containsMouse_) {
        return;
    }
    containsMouse_ = containsMouse;
    emit doesContainMouseChanged();
}

void InertMouseArea::hoverEnterEvent(QHoverEvent* event) {
    setContainsMouse(true);
    QQuickItem::hoverEnterEvent(event);
}

void InertMouseArea::hoverLeaveEvent(QHoverEvent* event) {
    setContainsMouse(false);
    QQuickItem::hoverLeaveEvent(event);
}
