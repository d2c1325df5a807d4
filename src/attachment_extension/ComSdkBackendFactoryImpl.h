#pragma once

#include <QtNetwork/private/qnetworkaccessbackend_p.h>

#if QT_VERSION != QT_VERSION_CHECK(6, 4, 2)
#error "blobaccess is written against the private backend interface of Qt Network 6.4.2"
#endif

namespace vantorel {
class Messenger;
}

// Qt Network's base class registers the factory in the process-wide list on construction and
// removes it on destruction.
class ComSdkBackendFactoryImpl : public QNetworkAccessBackendFactory {
public:
    explicit ComSdkBackendFactoryImpl(vantorel::Messenger* sdkMessenger) : messenger(sdkMessenger) {}

    QStringList supportedSchemes() const override;
    QNetworkAccessBackend* create(QNetworkAccessManager::Operation operation,
                                  const QNetworkRequest& request) const override;

private:
    vantorel::Messenger* messenger;
};
