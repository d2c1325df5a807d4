#pragma once

#include <QImage>
#include <QQuickImageResponse>
#include <QSize>
#include <QString>
#include <atomic>
#include <future>
#include <memory>
#include <string>

class DesktopMessenger;
class WorkerPool;
struct ImageCacheEntry;
struct LogoWait;

namespace vantorel {
class Participant;
} // namespace vantorel

// The answer to one logo request: a task loads the logo into the shared cache entry (from the
// local file, or after asking the SDK to download it) and then finishes the response once.
// Destroying the response cancels its wait on the SDK and waits for the task to end.
class LogoImageResponse : public QQuickImageResponse {
public:
    // Without an entry (an unknown participant) the response finishes without image.
    LogoImageResponse(std::shared_ptr<ImageCacheEntry> entry, std::shared_ptr<LogoWait> wait);
    ~LogoImageResponse() override;
    LogoImageResponse(const LogoImageResponse&) = delete;
    LogoImageResponse& operator=(const LogoImageResponse&) = delete;

    // Runs `work` as a task of the pool.
    void start(WorkerPool& pool, DesktopMessenger* messenger,
               std::shared_ptr<vantorel::Participant> participant, QSize size);
    // The task body: loads the logo unless the entry holds it already, then finishes.
    void work(DesktopMessenger* messenger, const std::shared_ptr<vantorel::Participant>& participant,
              QSize size);

    QQuickTextureFactory* textureFactory() const override;
    QString errorString() const override;
    // Qt's image loading no longer needs the logo: the wait on the SDK ends, and the response
    // finishes without image so that the loading can delete it.
    void cancel() override;
    bool isFinished() const { return finished_; }

    // The file as a circle of side × side pixels (transparent where the file does not decode).
    static QImage decodeLogo(const QString& path, int side);

private:
    // Makes the square's pixels outside its inscribed circle transparent, the edge smoothed;
    // on the calling thread alone.
    static void cutCircle(QImage& square);
    void load(DesktopMessenger* messenger, const std::shared_ptr<vantorel::Participant>& participant,
              int side);
    QImage image() const;

    const std::shared_ptr<ImageCacheEntry> entry_;
    const std::shared_ptr<LogoWait> wait_;
    std::future<void> task_;
    std::atomic<bool> finished_ = false;
};
