#pragma once

#include "CachedAsyncImageProvider.h"

#include <QSize>
#include <QString>
#include <memory>

class LogoImageResponse;

namespace vantorel {
class Participant;
} // namespace vantorel

// The image provider "logo": "image://logo/<logo checksum>/<user id>" at a square source
// size gives the person's logo as a circle of that size, decoded once per checksum and size.
// An unknown user id, or a look-up the SDK refuses (its database closed), gives no image; so
// does a side above kMaxSide, which no avatar of the program has: the address may come from
// text that others chose, and each size asked for is decoded and kept in memory.
class AsyncLogoImageProvider : public CachedAsyncImageProvider {
public:
    static constexpr int kMaxSide = 512;

    AsyncLogoImageProvider(DesktopMessenger* messenger, unsigned capacity);

    // Called on Qt's image loading thread.
    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;
    // The logo of a known participant (none, or a side above kMaxSide: a response without
    // image) at the smaller side of the size.
    LogoImageResponse* requestLogo(const std::shared_ptr<vantorel::Participant>& participant, QSize size);
};
