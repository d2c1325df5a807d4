#pragma once

#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QBuffer;
class QNetworkReply;

// A media player for QML whose source may be a "com-sdk-attachment:" URL, which the media
// back end cannot read: the player fetches the whole content through its QML engine's network
// access manager (where the attachment library serves that scheme) and plays it from memory,
// so that no decrypted file is written. A new source while a fetch is pending aborts that
// fetch; the content played is always that of the latest source.
class VantorelMediaPlayer : public QMediaPlayer {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
public:
    explicit VantorelMediaPlayer(QObject* parent = nullptr);
    ~VantorelMediaPlayer() override;

    QUrl source() const { return source_; }
    // Starts fetching the URL (again, also when it is the same) and announces it at once.
    void setSource(const QUrl& url);

signals:
    void sourceChanged(const QUrl& url);

private slots:
    void requestFinished();

private:
    void abortFetch();

    QUrl source_;
    QPointer<QNetworkReply> reply_;
    std::unique_ptr<QBuffer> buffer_;
};
