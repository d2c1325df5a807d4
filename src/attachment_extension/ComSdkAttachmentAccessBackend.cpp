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
#include <algorithm>
#include <chrono>
#include <cstring>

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

ComSdkAttachmentAccessBackend::ComSdkAttachmentAccessBackend(std::shared_ptr<vantorel::Attachment> attachment,
                                                             const QStringList& segments,
                                                             vantorel::Messenger* messenger)
    : QNetworkAccessBackend(TargetType::Local, SecurityFeature::None, IOFeature::None),
      attachment(std::move(attachment)), thumbnail(segments.contains(QStringLiteral("thumbnail"))),
      messenger(messenger) {}

ComSdkAttachmentAccessBackend::~ComSdkAttachmentAccessBackend() {
    qDebug() << "~ComSdkAttachmentAccessBackend"
             << "for" << QString::fromStdString(attachment->getAttachmentId());
    cancelled = true;
    if (task.valid()) {
        task.wait();
    }
}

void ComSdkAttachmentAccessBackend::open() {
    buffer = vantorel::SecureBytes();
    readPosition = 0;
    task = std::async(std::launch::async, [this] {
        auto answer = std::make_shared<Answer>();
        try {
            *answer = work();
        } catch (const std::exception& error) {
            qWarning() << "Attachment request failed:" << error.what();
            *answer = Answer{.failed = true};
        }
        // Posted before the task ends, and the destructor waits for the task: a backend that
        // is destroyed meanwhile takes the call (and the answer with it) away unrun.
        QMetaObject::invokeMethod(
            this, [this, answer] { complete(std::move(*answer)); }, Qt::QueuedConnection);
    });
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
    if (answer.failed) {
        error(QNetworkReply::ContentAccessDenied,
              QStringLiteral("The attachment's content could not be read"));
    } else {
        buffer = std::move(answer.body);
        readPosition = std::min(answer.readPosition, qint64(buffer.size()));
    }
    finished();
}

ComSdkAttachmentAccessBackend::Answer ComSdkAttachmentAccessBackend::work() const {
    const auto start = std::chrono::steady_clock::now();
    Answer answer = thumbnail ? ServeThumbnail(start) : LoadFullContent();
    qDebug() << "Attachment" << (thumbnail ? "thumbnail" : "full") << "loaded in "
             << elapsedMilliseconds(start) << "ms";
    return answer;
}

std::optional<vantorel::SecureBytes> ComSdkAttachmentAccessBackend::ReadContent() const {
    vantorel::SecureBytes content = attachment->getContent();
    // The SDK answers stored bytes that fail their authentication, or a file cut short or
    // gone, with nothing; so it does for bytes still to be downloaded, which only the transfer
    // status tells apart.
    if (content.empty() && !stillToCome()) {
        qWarning() << "Attachment content failed its check:"
                   << QString::fromStdString(attachment->getAttachmentId());
        return std::nullopt;
    }
    return content;
}

bool ComSdkAttachmentAccessBackend::stillToCome() const {
    const int status = attachment->getStatus();
    return status == vantorel::AttachmentTransferWaiting || status == vantorel::AttachmentTransferDownloading;
}

ComSdkAttachmentAccessBackend::Answer ComSdkAttachmentAccessBackend::LoadFullContent() const {
    auto content = ReadContent();
    if (!content) {
        return {.failed = true};
    }
    return {.body = std::move(*content)};
}

ComSdkAttachmentAccessBackend::Answer
ComSdkAttachmentAccessBackend::ServeThumbnail(std::chrono::steady_clock::time_point start) const {
    vantorel::SecureBytes record;
    ThumbnailRecordClass found{ThumbnailRecordState::Missing};
    if (attachment->hasThumbnail()) {
        record = attachment->getThumbnailData();
        found = classifyThumbnailRecord(record);
    }
    qDebug() << "Attachment classified in" << elapsedMilliseconds(start) << "ms";
    switch (found.state) {
    case ThumbnailRecordState::Usable:
        return {.body = std::move(record), .readPosition = qint64(found.pngOffset)};
    case ThumbnailRecordState::NotPossible:
    case ThumbnailRecordState::Invalid:
        return LoadFullContent();
    case ThumbnailRecordState::Missing:
    case ThumbnailRecordState::Outdated:
        break;
    }
    return CreateThumbnail();
}

ComSdkAttachmentAccessBackend::Answer ComSdkAttachmentAccessBackend::CreateThumbnail() const {
    auto content = ReadContent();
    if (!content) {
        return {.failed = true};
    }
    // Not downloaded yet: no record, so that the thumbnail is made once the bytes are there.
    if (content->empty()) {
        return {};
    }
    QByteArray bytes = viewOf(*content);
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    const QImage drawn = attachment->getContentType() == kPdfContentType ? DrawPdfThumbnail(source)
                                                                         : DrawImageThumbnail(source);
    return drawn.isNull() ? NoThumbnail(std::move(*content)) : StorePng(drawn);
}

ComSdkAttachmentAccessBackend::Answer
ComSdkAttachmentAccessBackend::NoThumbnail(vantorel::SecureBytes content) const {
    StoreBuffer(MakeThumbnailHeader(true));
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

void ComSdkAttachmentAccessBackend::StoreBuffer(vantorel::SecureBytes record) const {
    // The SDK stores the record later on its core thread; the callback keeps the bytes until
    // then, and they are wiped when it is released.
    auto kept = std::make_shared<vantorel::SecureBytes>(std::move(record));
    messenger->setAttachmentThumbnail(attachment, *kept, [kept](vantorel::EventPtr) {});
}
