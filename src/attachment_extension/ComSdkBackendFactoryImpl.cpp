#include "ComSdkBackendFactoryImpl.h"

#include "AttachmentId.h"
#include "ComSdkAttachmentAccessBackend.h"
#include "communication-sdk/Messenger.h"

#include <QDebug>
#include <stdexcept>

QStringList ComSdkBackendFactoryImpl::supportedSchemes() const {
    return {QStringLiteral("com-sdk-attachment")};
}

QNetworkAccessBackend* ComSdkBackendFactoryImpl::create(QNetworkAccessManager::Operation,
                                                        const QNetworkRequest& request) const {
    // QUrl gives the scheme in lower case, whatever case the URL was written in.
    const QUrl url = request.url();
    if (!url.scheme().startsWith(QLatin1String("com-sdk-"))) {
        return nullptr;
    }
    // Decoded before it is split: "<id>%2Fthumbnail" asks for the thumbnail as well.
    const QStringList segments = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'));
    // The SDK builds file paths from the id: only its own form gets as far as a lookup.
    if (!isAttachmentId(segments.first())) {
        return nullptr;
    }
    std::shared_ptr<vantorel::Attachment> attachment;
    try {
        attachment = messenger->getAttachment(segments.first().toStdString());
    } catch (const std::exception& error) {
        // The main database is closed (start-up, deep sleep): the URL is refused like an
        // unknown id, and a later request finds it open again.
        qWarning() << "Attachment lookup refused:" << error.what();
        return nullptr;
    }
    if (!attachment) {
        return nullptr;
    }
    return new ComSdkAttachmentAccessBackend(std::move(attachment), segments, messenger);
}
