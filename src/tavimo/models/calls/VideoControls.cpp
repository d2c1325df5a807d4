/*
 * Paints a row of controls into a backing store and maps mouse releases back to them. setControls
 * fixes a rectangle for each control, and both painting and hit testing use it. A control's image
 * change triggers renderNow, which repaints the whole bar.
 */
#include "tavimo/models/calls/VideoControls.h"

#include "tavimo/models/calls/Control.h"

#include <QBackingStore>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

namespace {

// Each control takes this much of the row, its image drawn at the slot's start.
constexpr int kSlotWidth = 48;
constexpr int kMargin = 12;

} // namespace

VideoControls::VideoControls(int width, int height, QWindow* parent)
    : QWindow(parent), backingStore_(new QBackingStore(this)) {
    setWidth(width);
    setHeight(height);
}

VideoControls::~VideoControls() {
    // A QBackingStore is no QObject, so no parent deletes it.
    delete backingStore_;
}

void VideoControls::setControls(const QList<Control*>& controls) {
    // Centres the slots, then adds the margin: at width 640, three controls start at 320 - 72 + 12
    // = 260, then 308 and 356.
    int x = width() / 2 - kSlotWidth / 2 * controls.size() + kMargin;
    for (Control* control : controls) {
        control->setParent(this);
        entries_.append({QRect(QPoint(x, kMargin), control->currentImage().size()), control});
        connect(control, &Control::imageChanged, this, &VideoControls::renderNow);
        x += kSlotWidth;
    }
}

void VideoControls::setActiveImage(int control, int image) {
    if (control >= 0 && control < entries_.size()) {
        entries_.at(control).second->setActiveImage(image);
    }
}

void VideoControls::renderNow() {
    // An unexposed window is not painted; the next expose event draws the current images.
    if (!isExposed()) {
        return;
    }
    const QRect area(0, 0, width(), height());
    backingStore_->beginPaint(area);
    {
        // The inner block ends the painter before endPaint, as the backing store requires.
        QPainter painter(backingStore_->paintDevice());
        painter.fillRect(area, Qt::lightGray);
        for (const auto& [rectangle, control] : entries_) {
            painter.drawImage(rectangle.topLeft(), control->currentImage());
        }
    }
    backingStore_->endPaint();
    backingStore_->flush(area);
}

void VideoControls::exposeEvent(QExposeEvent*) {
    if (isExposed()) {
        renderNow();
    }
}

void VideoControls::resizeEvent(QResizeEvent* event) {
    // The store must match the window's size before the next paint.
    backingStore_->resize(event->size());
}

void VideoControls::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    for (const auto& [rectangle, control] : entries_) {
        if (rectangle.contains(position)) {
            control->click();
            return;
        }
    }
}
