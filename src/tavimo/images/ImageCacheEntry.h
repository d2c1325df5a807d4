#pragma once

#include <QImage>
#include <QString>
#include <mutex>

// One decoded logo of the image cache, shared by the cache and the responses that show it.
// The mutex makes loads of one key run one after the other and guards the image.
struct ImageCacheEntry {
    explicit ImageCacheEntry(QString cacheKey) : key(std::move(cacheKey)) {}

    const QString key;
    // Null until the logo has been decoded.
    QImage image;
    std::mutex mutex;
};
