/*
 * Cuts one item out of a settled grab of its whole window and passes the cut to the screenshot
 * comparison, whose answer it returns.
 */
#include "support/QmlPictures.h"

#include "support/Screenshot.h"

#include <QQuickItem>
#include <QQuickWindow>

QString QmlPictures::compare(QQuickItem* item, const QString& name) const {
    if (item == nullptr || item->window() == nullptr) {
        return QStringLiteral("the item is not shown in a window");
    }
    const QImage window = screenshot::grabSettled(*item->window());
    if (window.isNull()) {
        return screenshot::compareWithReference(window, name);
    }
    const QRect area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
    if (area.isEmpty()) {
        return QStringLiteral("the item has no size");
    }
    // The area is in scene units but copy() takes pixels, and the two agree only at ratio 1: at
    // ratio 2 an item at x 10 would start at pixel 20.
    const qreal scale = window.devicePixelRatio();
    if (scale != 1.0) {
        return QStringLiteral("the window is scaled by %1: pictures are taken at scale 1").arg(scale);
    }
    return screenshot::compareWithReference(window.copy(area).convertToFormat(QImage::Format_ARGB32), name);
}
