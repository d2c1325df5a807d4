#pragma once

#include "communication-sdk/SecureString.h"

#include <QStringList>
#include <QtNetwork/private/qnetworkaccessbackend_p.h>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class QIODevice;
class QImage;

namespace vantorel {
class Attachment;
class Messenger;
}

// Answers one request for a "com-sdk-attachment:" URL: the attachment's decrypted content, or
// its thumbnail record's PNG. The look-up in the database and the slow work (decryption,
// decoding, rendering, encoding) run as a task on a pool thread; the task owns what it reads
// and fills an answer of its own. The answer reaches the reply's thread by a queued call, and
// only there becomes the body, so that the reply sees no byte before completion and nothing is
// read while the task writes. The reply's thread never waits for the task: destroying the
// backend only tells the task that nobody takes its answer any more.
class ComSdkAttachmentAccessBackend : public QNetworkAccessBackend {
public:
    // attachmentId: in the SDK's form (checked by the factory); segments: the URL path's.
    ComSdkAttachmentAccessBackend(const QString& attachmentId, const QStringList& segments,
                                  vantorel::Messenger* messenger);
    ~ComSdkAttachmentAccessBackend() override;

    void open() override;
    void close() override;
    qint64 bytesAvailable() const override;
    qint64 read(char* data, qint64 maxlen) override;

private:
    // What the task reads: set before it starts, owned by it.
    struct Request {
        std::string attachmentId;
        bool thumbnail = false;
        vantorel::Messenger* messenger = nullptr;
        // Looked up by the task.
        std::shared_ptr<vantorel::Attachment> attachment;
    };
    // What the task hands to the reply's thread: the body and where the reply starts reading
    // it, or a failure: an id the SDK does not know (or could not look up while its database
    // is closed), or stored content that fails its check or is missing.
    struct Answer {
        enum class Failure { None, Unknown, Unreadable };
        vantorel::SecureBytes body;
        qint64 readPosition = 0;
        Failure failure = Failure::None;
    };
    // The backend a finished task hands its answer to, or none once it has gone; the mutex
    // holds the backend's destruction back only while the answer is posted.
    struct Receiver {
        std::mutex mutex;
        ComSdkAttachmentAccessBackend* backend = nullptr;
    };

    // The task body and its steps, on the pool thread.
    static Answer work(Request& request);
    static Answer LoadFullContent(const Request& request);
    // Logs the time of classifying the stored record, measured from the task's start.
    static Answer ServeThumbnail(const Request& request, std::chrono::steady_clock::time_point start);
    // Reads the content and stores a thumbnail of it, or the record that none is possible.
    static Answer CreateThumbnail(const Request& request);
    // A null image when the content gives no thumbnail (several images, damaged, locked).
    static QImage DrawImageThumbnail(QIODevice& source);
    static QImage DrawPdfThumbnail(QIODevice& source);
    // Encodes the image behind a fresh header and stores the record; the reply reads from 16.
    static Answer StorePng(const Request& request, const QImage& image);
    // The content (empty while the download is still to come), or nothing when the stored
    // bytes fail their check or are missing.
    static std::optional<vantorel::SecureBytes> ReadContent(const Request& request);
    // Whether the attachment's bytes are still to be downloaded.
    static bool stillToCome(const vantorel::Attachment& attachment);
    // The full content as the answer, after storing the record that no thumbnail can be made.
    static Answer NoThumbnail(const Request& request, vantorel::SecureBytes content);
    static void StoreBuffer(const Request& request, vantorel::SecureBytes record);
    // Posts the answer to the backend, when one still takes it.
    static void handOver(const std::shared_ptr<Receiver>& receiver, Answer answer);
    // On the reply's thread.
    void complete(Answer answer);

    Request request;
    vantorel::SecureBytes buffer;
    qint64 readPosition = 0;
    const std::shared_ptr<Receiver> receiver;
    // Set by close: an answer that arrives afterwards is dropped.
    bool cancelled = false;
};
