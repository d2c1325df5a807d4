/*
 * Holds a set of images and announces clicks and image changes, leaving the drawing to whoever
 * listens for them.
 */
#include "tavimo/models/calls/Control.h"

#include <utility>

Control::Control(QList<QImage> images, QObject* parent) : QObject(parent), images_(std::move(images)) {}

void Control::click() {
    emit clicked();
}

void Control::setActiveImage(int index) {
    if (index < 0 || index >= images_.size() || index == active_) {
        return;
    }
    active_ = index;
    emit imageChanged();
}
