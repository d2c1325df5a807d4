#pragma once

#include "communication-sdk/SecureString.h"

#include <QStringList>
#include <QtNetwork/private/qnetworkaccessbackend_p.h>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>

class QIODevice;
class QImage;

namespace vantorel {
class Attachment;
class Messenger;
}

// Answers one request for a "com-sdk-attachment:" URL: the attachment's decrypted content, or
// its thumbnail record's PNG. The slow work (decryption, decoding, rendering, encoding) runs
// as a task on a pool thread that fills an answer of its own; the answer reaches the reply's
// thread by a queued call, and only there becomes the body, so that the reply sees no byte
// before completion and nothing is read while the task writes.
class ComSdkAttachmentAccessBackend : public QNetworkAccessBackend {
public:
    ComSdkAttachmentAccessBackend(std::shared_ptr<vantorel::Attachment> attachment, const QStringList& segments,
                                  vantorel::Messenger* messenger);
    // Waits for the task when it still runs.
    ~ComSdkAttachmentAccessBackend() override;

    void open() override;
    void close() override;
    qint64 bytesAvailable() const override;
    qint64 read(char* data, qint64 maxlen) override;

private:
    // What the task hands to the reply's thread: the body and where the reply starts reading
    // it, or a failure (stored content that fails its check), which ends the reply with an
    // error and no body.
    struct Answer {
        vantorel::SecureBytes body;
        qint64 readPosition = 0;
        bool failed = false;
    };

    // The task body and its steps; they read only what the constructor set.
    Answer work() const;
    Answer LoadFullContent() const;
    // Logs the time of classifying the stored record, measured from the task's start.
    Answer ServeThumbnail(std::chrono::steady_clock::time_point start) const;
    // Reads the content and stores a thumbnail of it, or the record that none is possible.
    Answer CreateThumbnail() const;
    // A null image when the content gives no thumbnail (several images, damaged, locked).
    static QImage DrawImageThumbnail(QIODevice& source);
    static QImage DrawPdfThumbnail(QIODevice& source);
    // Encodes the image behind a fresh header and stores the record; the reply reads from 16.
    Answer StorePng(const QImage& image) const;
    // The content (empty while the download is still to come), or nothing when the stored
    // bytes fail their check or are missing.
    std::optional<vantorel::SecureBytes> ReadContent() const;
    // Whether the attachment's bytes are still to be downloaded.
    bool stillToCome() const;
    // The full content as the answer, after storing the record that no thumbnail can be made.
    Answer NoThumbnail(vantorel::SecureBytes content) const;
    void StoreBuffer(vantorel::SecureBytes record) const;
    // On the reply's thread.
    void complete(Answer answer);

    const std::shared_ptr<vantorel::Attachment> attachment;
    vantorel::SecureBytes buffer;
    qint64 readPosition = 0;
    const bool thumbnail;
    vantorel::Messenger* const messenger;
    // Set by close and the destructor: an answer that arrives afterwards is dropped.
    std::atomic<bool> cancelled = false;
    // Last, so that it is released first: the destructor waits for the task.
    std::future<void> task;
};
