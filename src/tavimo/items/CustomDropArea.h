#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QDropEvent;

// The chat page's drop target: tells QML whether a drag is over it and hands each drop to
// QML, which classifies the content while the signal runs (the event is valid only then).
class CustomDropArea : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool containsDrag READ containsDrag NOTIFY containsDragChanged)
public:
    explicit CustomDropArea(QQuickItem* parent = nullptr);

    bool containsDrag() const { return containsDrag_; }

signals:
    void containsDragChanged();
    void dropped(QDropEvent* event);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setContainsDrag(bool containsDrag);

    bool containsDrag_ = false;
};
