#pragma once

#include <QQuickAsyncImageProvider>
#include <QSize>
#include <QString>

class AsyncLogoImageProvider;
class DesktopMessenger;
class MentionImageResponse;

// The image provider "mention": "<text size>/@<user id(name)>" (angle brackets plain or
// percent-encoded) gives a pill with the person's name, colour and logo. An id it cannot read,
// or a text size outside 1 to kMaxTextSize, gives a red "Error" pill: the address may come
// from text that others chose, and the pill's memory grows with the square of the size.
// Every finished pill is announced once through `mentionGenerated`, so that text views lay
// their text out again.
class AsyncMentionImageProvider : public QQuickAsyncImageProvider {
    Q_OBJECT
public:
    static constexpr int kMaxTextSize = 128;

    // The count is not used.
    AsyncMentionImageProvider(DesktopMessenger* messenger, AsyncLogoImageProvider* logoProvider, int count);

    // Called on Qt's image loading thread; the requested size is not used.
    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;
    // The started pill without its announcement.
    MentionImageResponse* requestImageResponseInner(const QString& id, const QSize& requestedSize);

signals:
    void mentionGenerated();

public slots:
    void responseFinished();

private:
    // The pill of the id, not started yet.
    MentionImageResponse* makeResponse(const QString& id);

    DesktopMessenger* const messenger_;
    AsyncLogoImageProvider* const logoProvider_;
};
