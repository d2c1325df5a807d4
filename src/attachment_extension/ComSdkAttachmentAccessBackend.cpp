#include "ComSdkAttachmentAccessBackend.h"

#include "ThumbnailRecord.h"
#include "ThumbnailSize.h"
#include "communication-sdk/Attachment.h"
#include "communication-sdk/Messenger.h"

#include <QBuffer>
#include <QDebug>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPdfDocument>
#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>

namespace {

// The SDK's content type of PDF documents (application/pdf).
constexpr int kPdfContentType = 401;

qint64 elapsedMilliseconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

// A read-only device over the bytes, without a copy: decrypted content stays in the wiping
// vector alone.
QByteArray viewOf(const vantorel::SecureBytes& bytes) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

} // namespace

ComSdkAttachmentAccessBackend::ComSdkAttachmentAccessBackend(const QString& attachmentId,
                                                             const QStringList& segments,
                                                             vantorel::Messenger* messenger)
    : QNetworkAccessBackend(TargetType::Local, SecurityFeature::None, IOFeature::None),
      request{.attachmentId = attachmentId.toStdString(),
              .thumbnail = segments.contains(QStringLiteral("thumbnail")),
              .messenger = messenger},
      receiver(std::make_shared<Receiver>()) {}

ComSdkAttachmentAccessBackend::~ComSdkAttachmentAccessBackend() {
    qDebug() << "~ComSdkAttachmentAccessBackend"
             << "for" << QString::fromStdString(request.attachmentId);
    // A task that still runs finishes on its own, and its answer goes nowhere.
    const std::lock_guard lock(receiver->mutex);
    receiver->backend = nullptr;
}

void ComSdkAttachmentAccessBackend::open() {
    buffer = vantorel::SecureBytes();
    readPosition = 0;
    {
        const std::lock_guard lock(receiver->mutex);
        receiver->backend = this;
    }
    // The library's own pool: decryptions never hold up the application's global pool.
    static QThreadPool pool;
    pool.start([task = request, receiver = receiver]() mutable {
        Answer answer;
        try {
            answer = work(task);
        } catch (const std::exception& error) {
            qWarning() << "Attachment request failed:" << error.what();
            answer = Answer{.failure = Answer::Failure::Unreadable};
        }
        handOver(receiver, std::move(answer));
    });
}

void ComSdkAttachmentAccessBackend::handOver(const std::shared_ptr<Receiver>& receiver, Answer answer) {
    auto shared = std::make_shared<Answer>(std::move(answer));
    const std::lock_guard lock(receiver->mutex);
    if (receiver->backend == nullptr) {
        return;
    }
    // Posted to the backend itself: one destroyed before the call runs takes it away unrun.
    ComSdkAttachmentAccessBackend* backend = receiver->backend;
    QMetaObject::invokeMethod(
        backend, [backend, shared] { backend->complete(std::move(*shared)); }, Qt::QueuedConnection);
}

void ComSdkAttachmentAccessBackend::close() {
    qDebug() << "Close";
    cancelled = true;
}

qint64 ComSdkAttachmentAccessBackend::bytesAvailable() const {
    return qint64(buffer.size()) - readPosition;
}

qint64 ComSdkAttachmentAccessBackend::read(char* data, qint64 maxlen) {
    const qint64 count = std::clamp<qint64>(bytesAvailable(), 0, maxlen);
    std::memcpy(data, buffer.data() + readPosition, std::size_t(count));
    readPosition += count;
    return count;
}

void ComSdkAttachmentAccessBackend::complete(Answer answer) {
    if (cancelled) {
        return;
    }
    switch (answer.failure) {
    case Answer::Failure::Unknown:
        error(QNetworkReply::ProtocolUnknownError,
              QStringLiteral("No attachment of this id can be read now"));
        break;
    case Answer::Failure::Unreadable:
        error(QNetworkReply::ContentAccessDenied,
              QStringLiteral("The attachment's content could not be read"));
        break;
    case Answer::Failure::None:
        buffer = std::move(answer.body);
        readPosition = std::min(answer.readPosition, qint64(buffer.size()));
        break;
    }
    finished();
}

ComSdkAttachmentAccessBackend::Answer ComSdkAttachmentAccessBackend::work(Request& request) {
    const auto start = std::chrono::steady_clock::now();
    try {
        request.attachment = request.messenger->getAttachment(request.attachmentId);
    } catch (const std::exception& error) {
        // The main database is closed (start-up, deep sleep): the URL is refused like an
        // unknown id, and a later request finds it open again.
        qWarning() << "Attachment lookup refused:" << error.what();
    }
    if (!request.attachment) {
        return {.failure = Answer::Failure::Unknown};
    }
    Answer answer = request.thumbnail ? ServeThumbnail(request, start) : LoadFullContent(request);
    qDebug() << "Attachment" << (request.thumbnail ? "thumbnail" : "full") << "loaded in "
             << elapsedMilliseconds(start) << "ms";
    return answer;
}

std::optional<vantorel::SecureBytes> ComSdkAttachmentAccessBackend::ReadContent(const Request& request) {
    const vantorel::Attachment& attachment = *request.attachment;
    vantorel::SecureBytes content = request.attachment->getContent();
    // The SDK answers stored bytes that fail their authentication, or a file cut short or
    // gone, with nothing; so it does for bytes still to be downloaded, which only the transfer
    // status tells apart.
    if (content.empty() && !stillToCome(attachment)) {
        qWarning() << "Attachment content failed its check:"
                   << QString::fromStdString(attachment.getAttachmentId());
        return std::nullopt;
    }
    return content;
}

bool ComSdkAttachmentAccessBackend::stillToCome(const vantorel::Attachment& attachment) {
    const int status = attachment.getStatus();
    return status == vantorel::AttachmentTransferWaiting || status == vantorel::AttachmentTransferDownloading;
}

ComSdkAttachmentAccessBackend::Answer ComSdkAttachmentAccessBackend::LoadFullContent(const Request& request) {
    auto content = ReadContent(request);
    if (!content) {
        return {.failure = Answer::Failure::Unreadable};
    }
    return {.body = std::move(*content)};
}

ComSdkAttachmentAccessBackend::Answer
ComSdkAttachmentAccessBackend::ServeThumbnail(const Request& request,
                                              std::chrono::steady_clock::time_point start) {
    vantorel::SecureBytes record;
    ThumbnailRecordClass found{ThumbnailRecordState::Missing};
    if (request.attachment->hasThumbnail()) {
        record = request.attachment->getThumbnailData();
        found = classifyThumbnailRecord(record);
    }
    qDebug() << "Attachment classified in" << elapsedMilliseconds(start) << "ms";
    switch (found.state) {
    case ThumbnailRecordState::Usable:
        return {.body = std::move(record), .readPosition = qint64(found.pngOffset)};
    case ThumbnailRecordState::NotPossible:
    case ThumbnailRecordState::Invalid:
        return LoadFullContent(request);
    case ThumbnailRecordState::Missing:
    case ThumbnailRecordState::Outdated:
        break;
    }
    return CreateThumbnail(request);
}

ComSdkAttachmentAccessBackend::Answer ComSdkAttachmentAccessBackend::CreateThumbnail(const Request& request) {
    auto content = ReadContent(request);
    if (!content) {
        return {.failure = Answer::Failure::Unreadable};
    }
    // Not downloaded yet: no record, so that the thumbnail is made once the bytes are there.
    if (content->empty()) {
        return {};
    }
    QByteArray bytes = viewOf(*content);
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    const QImage drawn = request.attachment->getContentType() == kPdfContentType ? DrawPdfThumbnail(source)
                                                                                 : DrawImageThumbnail(source);
    return drawn.isNull() ? NoThumbnail(request, std::move(*content)) : StorePng(request, drawn);
}

ComSdkAttachmentAccessBackend::Answer
ComSdkAttachmentAccessBackend::NoThumbnail(const Request& request, vantorel::SecureBytes content) {
    StoreBuffer(request, MakeThumbnailHeader(true));
    return {.body = std::move(content)};
}

QImage ComSdkAttachmentAccessBackend::DrawImageThumbnail(QIODevice& source) {
    QImageReader reader(&source);
    reader.setAutoTransform(true);
    // Animated and multi-image files are served whole.
    const int count = reader.imageCount();
    const QImage image = reader.read();
    if (image.isNull() || count > 1) {
        return {};
    }
    return image.scaled(boundedThumbnailSize(image.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage ComSdkAttachmentAccessBackend::DrawPdfThumbnail(QIODevice& source) {
    QPdfDocument document;
    document.load(&source);
    // Damaged, not a PDF, or locked by a password.
    if (document.error() != QPdfDocument::Error::None || document.pageCount() < 1) {
        return {};
    }
    // The page is drawn at the thumbnail's size, whatever size the received file declares.
    const QSize size = boundedThumbnailSize(document.pagePointSize(0));
    const QImage page = size.isEmpty() ? QImage() : document.render(0, size);
    if (page.isNull()) {
        return {};
    }
    // Transparent parts of the page become white.
    QImage onWhite(page.size(), page.format());
    onWhite.fill(Qt::white);
    QPainter painter(&onWhite);
    painter.drawImage(0, 0, page);
    painter.end();
    return onWhite;
}

void ComSdkAttachmentAccessBackend::StoreBuffer(const Request& request, vantorel::SecureBytes record) {
    // The SDK stores the record later on its core thread; the callback keeps the bytes until
    // then, and they are wiped when it is released.
    auto kept = std::make_shared<vantorel::SecureBytes>(std::move(record));
    request.messenger->setAttachmentThumbnail(request.attachment, *kept, [kept](vantorel::EventPtr) {});
}
