/*
 * Turns a logo address into a running response. The user id is looked up through the messenger,
 * and the participant's checksum and the side pick the shared cache entry. A wait tied to that
 * entry is registered before the response starts, so that a stop of the SDK can end it. A request
 * that fails a check still gets a response, one without an entry.
 */
#include "AsyncLogoImageProvider.h"

#include "ImageCacheEntry.h"
#include "LogoImageResponse.h"
#include "LogoWait.h"
#include "communication-sdk/Participant.h"
#include "tavimo/bridge/DesktopMessenger.h"

#include <QDebug>
#include <algorithm>
#include <exception>

AsyncLogoImageProvider::AsyncLogoImageProvider(DesktopMessenger* messenger, unsigned capacity)
    : CachedAsyncImageProvider(messenger, capacity) {
    // The stopped SDK answers no logo request: their waits end now, not never.
    connect(
        messenger, &DesktopMessenger::stopped, this, [this] { cancelPendingRequests(); },
        Qt::DirectConnection);
}

QQuickImageResponse* AsyncLogoImageProvider::requestImageResponse(const QString& id,
                                                                  const QSize& requestedSize) {
    // Without a slash lastIndexOf gives -1, so the whole id is taken.
    const QString userId = id.mid(id.lastIndexOf(QLatin1Char('/')) + 1);
    std::shared_ptr<vantorel::Participant> participant;
    try {
        participant = messenger()->getParticipantFromUserId(userId.toStdString());
    } catch (const std::exception& error) {
        qWarning() << "Logo not loaded:" << error.what();
    }
    return requestLogo(participant, requestedSize);
}

LogoImageResponse*
AsyncLogoImageProvider::requestLogo(const std::shared_ptr<vantorel::Participant>& participant, QSize size) {
    const int side = std::min(size.width(), size.height());
    std::shared_ptr<ImageCacheEntry> entry;
    std::shared_ptr<LogoWait> wait;
    if (side > kMaxSide) {
        qWarning() << "Logo size refused:" << side;
    } else if (participant) {
        // The side is part of the key: one logo at 32 and at 64 pixels makes two entries.
        entry =
            getOrCreateEntry(QString::fromStdString(participant->getLogoChecksum()) + QString::number(side));
        wait = std::make_shared<LogoWait>(entry);
        registerWait(wait);
    }
    auto* response = new LogoImageResponse(entry, wait);
    response->start(pool(), messenger(), participant, QSize(side, side));
    return response;
}
