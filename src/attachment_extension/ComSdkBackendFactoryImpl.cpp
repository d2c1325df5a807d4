#include "ComSdkBackendFactoryImpl.h"

#include "AttachmentId.h"
#include "ComSdkAttachmentAccessBackend.h"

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
    // The look-up in the database is the backend's task, off the thread that asked.
    return new ComSdkAttachmentAccessBackend(segments.first(), segments, messenger);
}
