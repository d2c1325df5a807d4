#include "VantorelMediaPlayer.h"

#include <QBuffer>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlEngine>

VantorelMediaPlayer::VantorelMediaPlayer(QObject* parent) : QMediaPlayer(parent) {}

VantorelMediaPlayer::~VantorelMediaPlayer() {
    abortFetch();
    // The back end lets go of the device before it goes.
    setSourceDevice(nullptr);
}

void VantorelMediaPlayer::setSource(const QUrl& url) {
    source_ = url;
    abortFetch();
    QQmlEngine* const engine = qmlEngine(this);
    if (engine == nullptr || engine->networkAccessManager() == nullptr) {
        qWarning() << "The media player has no QML engine to fetch its source from:" << url;
    } else {
        reply_ = engine->networkAccessManager()->get(QNetworkRequest(url));
        connect(reply_, &QNetworkReply::finished, this, &VantorelMediaPlayer::requestFinished);
    }
    emit sourceChanged(url);
}

// The earlier fetch is of no use any more; it must not call back, and aborting it makes it
// finish at once.
void VantorelMediaPlayer::abortFetch() {
    if (reply_ == nullptr) {
        return;
    }
    QNetworkReply* const earlier = reply_;
    reply_ = nullptr;
    earlier->disconnect(this);
    earlier->abort();
    earlier->deleteLater();
}

void VantorelMediaPlayer::requestFinished() {
    // The reply that finished, not the member, which may hold a newer fetch by now.
    auto* const reply = qobject_cast<QNetworkReply*>(sender());
    if (reply == nullptr) {
        return;
    }
    reply->deleteLater();
    if (reply != reply_) {
        return;
    }
    reply_ = nullptr;
    // Whatever arrived (nothing after a failure) goes to the player, whose error then
    // tells what went wrong.
    auto next = std::make_unique<QBuffer>();
    next->setData(reply->readAll());
    next->open(QIODevice::ReadOnly);
    const std::unique_ptr<QBuffer> previous = std::move(buffer_);
    buffer_ = std::move(next);
    // The URL tells the back end the media type; the previous buffer goes only after the
    // player has switched to the new one.
    setSourceDevice(buffer_.get(), source_);
}
