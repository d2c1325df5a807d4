#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Tracks hovering without taking mouse presses, so that presses and clicks reach the items
// below it (tool tips and pointing-hand cursors over other mouse handling).
class InertMouseArea : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool containsMouse READ containsMouse NOTIFY doesContainMouseChanged)
    Q_PROPERTY(Qt::CursorShape cursorShape READ cursorShape WRITE setCursorShape NOTIFY cursorShapeChanged)
public:
    explicit InertMouseArea(QQuickItem* parent = nullptr);

    bool containsMouse() const { return containsMouse_; }
    // The arrow cursor until a shape is set; until then the item sets no cursor of its own.
    Qt::CursorShape cursorShape() const;
    void setCursorShape(Qt::CursorShape shape);

signals:
    void doesContainMouseChanged();
    void cursorShapeChanged();

protected:
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;

private:
    void setContainsMouse(bool containsMouse);

    bool containsMouse_ = false;
};
