#pragma once

#include "tavimo/bridge/WorkerPool.h"

#include <QHash>
#include <QQuickAsyncImageProvider>
#include <QString>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

class DesktopMessenger;
struct ImageCacheEntry;
struct LogoWait;

// An asynchronous image provider with a least-recently-used cache of decoded images shared by
// all its requests, and the register of requests that wait on the SDK. When the SDK stops, or
// the provider goes with the QML engine, every waiting request is cancelled and finishes
// without image, so that nothing that waits for a response to end can hang on an answer that
// will never come.
class CachedAsyncImageProvider : public QQuickAsyncImageProvider {
public:
    CachedAsyncImageProvider(DesktopMessenger* messenger, unsigned capacity);
    ~CachedAsyncImageProvider() override;

    // The entry of the key, made (and the least recently used one dropped when the cache is
    // full) when the cache has none; the entry becomes the most recently used.
    std::shared_ptr<ImageCacheEntry> getOrCreateEntry(const QString& key);

    // Ends every wait on the SDK and every later one at once.
    void cancelPendingRequests();

protected:
    DesktopMessenger* messenger() const { return messenger_; }
    // Where the loading tasks run; a pool of the provider's own, so that tasks waiting on the
    // SDK never hold up the application's global pool.
    WorkerPool& pool() { return pool_; }
    // Registers a wait for the SDK's answer; cancelled at once after the SDK stopped.
    void registerWait(const std::shared_ptr<LogoWait>& wait);

private:
    const unsigned capacity_;
    DesktopMessenger* const messenger_;

    std::mutex mutex_;
    // Least recently used first.
    std::list<std::shared_ptr<ImageCacheEntry>> order_;
    QHash<QString, std::list<std::shared_ptr<ImageCacheEntry>>::iterator> index_;

    std::mutex waitsMutex_;
    std::vector<std::weak_ptr<LogoWait>> waits_;
    bool cancelled_ = false;

    // Last: destroyed first, after the destructor has cancelled the waits its tasks are in.
    WorkerPool pool_;
};
