#pragma once

#include <QSize>
#include <QSizeF>

constexpr int kThumbnailWidth = 400;
// A received file declares its own page or image size: a very narrow, very tall one would
// otherwise ask for millions of rows.
constexpr qint64 kMaxThumbnailPixels = qint64(kThumbnailWidth) * 2000;

// The size of a thumbnail of a picture of the given size: 400 pixels wide with the picture's
// aspect ratio, shrunk further where that exceeds the pixel cap; at least one pixel each way.
// Empty for a picture without area.
QSize boundedThumbnailSize(const QSizeF& source);
