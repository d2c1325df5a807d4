#pragma once

#include <QList>
#include <QPair>
#include <QRect>
#include <QWindow>
#include <QtQml/qqml.h>

class Control;
class QBackingStore;

// The bar of clickable icons beneath the video: a plain window that paints a centred row of
// controls and turns a mouse release into a click on the control under the pointer.
class VideoControls : public QWindow {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit VideoControls(int width = 640, int height = 48, QWindow* parent = nullptr);
    ~VideoControls() override;

    // Lays the controls out in a row and takes them over.
    void setControls(const QList<Control*>& controls);
    // An index outside the controls changes nothing.
    void setActiveImage(int control, int image);
    // Each control with the rectangle it is drawn in and clicked through.
    const QList<QPair<QRect, Control*>>& entries() const { return entries_; }

public slots:
    void renderNow();

protected:
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QBackingStore* backingStore_;
    QList<QPair<QRect, Control*>> entries_;
};
