/*
 * Keeps two separate registers, each under its own mutex: the cache entries in order of use, and
 * the waits on the SDK. Requests may therefore come from several threads. Cancelling is final, as
 * a wait registered afterwards is cancelled on the spot.
 */
#include "CachedAsyncImageProvider.h"

#include "ImageCacheEntry.h"
#include "LogoWait.h"

#include <QThread>
#include <algorithm>

CachedAsyncImageProvider::CachedAsyncImageProvider(DesktopMessenger* messenger, unsigned capacity)
    : capacity_(capacity), messenger_(messenger), pool_(static_cast<unsigned>(QThread::idealThreadCount())) {}

CachedAsyncImageProvider::~CachedAsyncImageProvider() {
    cancelPendingRequests();
}

std::shared_ptr<ImageCacheEntry> CachedAsyncImageProvider::getOrCreateEntry(const QString& key) {
    const std::lock_guard lock(mutex_);
    if (const auto found = index_.constFind(key); found != index_.constEnd()) {
        // Splicing moves the list node itself, so the iterator kept in the index stays valid.
        order_.splice(order_.end(), order_, found.value());
        return order_.back();
    }
    // Capacity 0 means no limit. The index entry goes before the list node, whose key it needs.
    if (capacity_ > 0 && index_.size() >= static_cast<qsizetype>(capacity_)) {
        // A response that still shows the dropped entry keeps it alive.
        index_.remove(order_.front()->key);
        order_.pop_front();
    }
    order_.push_back(std::make_shared<ImageCacheEntry>(key));
    index_.insert(key, std::prev(order_.end()));
    return order_.back();
}

void CachedAsyncImageProvider::registerWait(const std::shared_ptr<LogoWait>& wait) {
    const std::lock_guard lock(waitsMutex_);
    if (cancelled_) {
        wait->cancel();
        return;
    }
    // Drops the waits of finished requests, which would otherwise pile up.
    std::erase_if(waits_, [](const std::weak_ptr<LogoWait>& registered) { return registered.expired(); });
    waits_.push_back(wait);
}

void CachedAsyncImageProvider::cancelPendingRequests() {
    std::vector<std::weak_ptr<LogoWait>> waits;
    {
        const std::lock_guard lock(waitsMutex_);
        cancelled_ = true;
        // Taken out first, so that cancel(), which may block on an entry's mutex, runs without
        // this lock.
        waits.swap(waits_);
    }
    for (const std::weak_ptr<LogoWait>& registered : waits) {
        if (const auto wait = registered.lock()) {
            wait->cancel();
        }
    }
}
