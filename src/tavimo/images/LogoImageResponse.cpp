/*
 * Loads one logo on a pool thread and hands it to Qt as a texture. The task runs load and then
 * announces the end, whatever the outcome. While loading it holds the cache entry's mutex, and
 * gives it up only to sleep until the SDK's callback or a cancel wakes it. A response for the same
 * key that gets the mutex after the decoding finds the image there and skips the work.
 */
#include "LogoImageResponse.h"

#include "ImageCacheEntry.h"
#include "LogoWait.h"
#include "communication-sdk/DirectoryMessages.h"
#include "communication-sdk/Participant.h"
#include "tavimo/bridge/DesktopMessenger.h"
#include "tavimo/bridge/WorkerPool.h"

#include <QDebug>
#include <QPainter>
#include <exception>
#include <mutex>

LogoImageResponse::LogoImageResponse(std::shared_ptr<ImageCacheEntry> entry, std::shared_ptr<LogoWait> wait)
    : entry_(std::move(entry)), wait_(std::move(wait)) {}

LogoImageResponse::~LogoImageResponse() {
    // Cancelled before waiting: the task may be asleep in load, and without an answer from the SDK
    // nothing else would wake it.
    if (wait_) {
        wait_->cancel();
    }
    // The future is invalid if start was not called, and must not be waited on then.
    if (task_.valid()) {
        task_.wait();
    }
}

void LogoImageResponse::start(WorkerPool& pool, DesktopMessenger* messenger,
                              std::shared_ptr<vantorel::Participant> participant, QSize size) {
    // The promise is owned by the task, not by the response: once it is set, the destructor may
    // return and the response be gone, so setting it has to be the task's last step.
    auto ended = std::make_shared<std::promise<void>>();
    task_ = ended->get_future();
    pool.start([this, ended, messenger, participant = std::move(participant), size] {
        work(messenger, participant, size);
        ended->set_value();
    });
}

void LogoImageResponse::work(DesktopMessenger* messenger,
                             const std::shared_ptr<vantorel::Participant>& participant, QSize size) {
    if (entry_ && participant) {
        load(messenger, participant, size.width());
    }
    // Set before the signal, so that a caller that connects first and then asks isFinished cannot
    // miss the end.
    finished_ = true;
    emit finished();
}

void LogoImageResponse::load(DesktopMessenger* messenger,
                             const std::shared_ptr<vantorel::Participant>& participant, int side) {
    std::unique_lock lock(entry_->mutex);
    // Checked under the mutex, since another response may have decoded the logo meanwhile. The
    // provider makes entry and wait together, so wait_ is not null here.
    if (!entry_->image.isNull() || wait_->cancelled) {
        return;
    }
    // The SDK throws while its database is closed (deep sleep, a stop): the logo stays
    // unloaded, and the next request for it asks again.
    try {
        const std::string path = messenger->getLogoPath(participant);
        if (!path.empty()) {
            entry_->image = decodeLogo(QString::fromStdString(path), side);
            return;
        }
        const std::shared_ptr<LogoWait> wait = wait_;
        // The callback captures the wait, not this object, so a late answer still fills the entry
        // for later requests. It locks the entry's mutex, which this thread holds until it sleeps
        // below, so it has to run on another thread.
        messenger->getLogoPathAsync(participant, [wait, side](const vantorel::EventPtr& event) {
            const auto logo = std::dynamic_pointer_cast<vantorel::ParticipantLogoResp>(event);
            if (logo && logo->getSuccess()) {
                // Decoded before the lock is taken, so that readers of the entry are not held up
                // meanwhile.
                const QImage image = decodeLogo(QString::fromStdString(logo->getLogoPath()), side);
                const std::lock_guard imageLock(wait->entry->mutex);
                wait->entry->image = image;
            }
            // Reached on failure too, so that the task wakes and finishes without image. It must
            // stay outside the block above: it locks the same mutex, which is not recursive.
            wait->answer();
        });
    } catch (const std::exception& error) {
        qWarning() << "Logo not loaded:" << error.what();
        return;
    }
    // Sleeping releases the entry's mutex, which the callback and cancel need to set their flags.
    // The condition is tested before sleeping, so an answer that came first is not missed.
    wait_->woken.wait(lock, [this] { return wait_->done || wait_->cancelled; });
}

void LogoImageResponse::cancel() {
    if (wait_) {
        wait_->cancel();
    }
}

QImage LogoImageResponse::image() const {
    if (!entry_) {
        return {};
    }
    const std::lock_guard lock(entry_->mutex);
    return entry_->image;
}

QQuickTextureFactory* LogoImageResponse::textureFactory() const {
    const QImage logo = image();
    return logo.isNull() ? nullptr : QQuickTextureFactory::textureFactoryForImage(logo);
}

QString LogoImageResponse::errorString() const {
    if (!image().isNull()) {
        return {};
    }
    return QStringLiteral("Failed to load image: ") + (entry_ ? entry_->key : QString());
}

QImage LogoImageResponse::decodeLogo(const QString& path, int side) {
    // The shorter side is fitted and the longer one overhangs: 200 × 100 at side 64 becomes 128 ×
    // 64, drawn from x = (64 - 128) / 2 = -32, which keeps the middle.
    const QImage scaled =
        QImage(path).scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QImage circle(side, side, QImage::Format_ARGB32_Premultiplied);
    circle.fill(Qt::transparent);
    QPainter painter(&circle);
    painter.drawImage((side - scaled.width()) / 2, (side - scaled.height()) / 2, scaled);
    painter.end();
    cutCircle(circle);
    return circle;
}

// The edge is smoothed through a mask filled with a solid colour, which Qt's painter draws on the
// calling thread: an antialiased clip (or any blend but a solid colour over) of more than a few
// dozen rows it hands to threads of its own, which ThreadSanitizer cannot follow. The pixels are
// those that the clip gives.
void LogoImageResponse::cutCircle(QImage& square) {
    QImage mask(square.size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(QRectF(mask.rect()), square.width() / 2.0, square.height() / 2.0);
    painter.end();
    for (int y = 0; y < square.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(square.scanLine(y));
        const auto* coverage = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < square.width(); ++x) {
            const int alpha = qAlpha(coverage[x]);
            if (alpha < 255) {
                // x · alpha / 255, rounded as Qt's painter rounds it.
                const auto part = [alpha](int channel) {
                    // Channel 200 at alpha 128: 200 · 128 + 128 = 25728, plus 25728 >> 8 = 100
                    // gives 25828, and >> 8 gives 100, for an exact 100.39. The colour channels
                    // are scaled along with alpha because the format is premultiplied.
                    const int product = channel * alpha + 128;
                    return (product + (product >> 8)) >> 8;
                };
                const QRgb pixel = line[x];
                line[x] =
                    qRgba(part(qRed(pixel)), part(qGreen(pixel)), part(qBlue(pixel)), part(qAlpha(pixel)));
            }
        }
    }
}
