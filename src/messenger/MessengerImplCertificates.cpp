// The client certificates the application asks about or has renewed, and the settings that
// the engine passes on to the provisioning handler and the web request provider: the phone
// book format version, the feature handler and the server endpoint loader.

#include "communication-sdk/AccountMessages.h"
#include "communication-sdk/FeatureHandler.h"
#include "communication-sdk/ServerEndpointLoader.h"
#include "crypto/X509Certificates.h"
#include "handlers/provisioning/ProvisioningHandler.h"
#include "handlers/state/ServiceLocator.h"
#include "http/WebRequestProvider.h"
#include "messenger/MessengerImpl.h"
#include "misc/log.h"

#include <utility>

namespace vantorel {

void MessengerImpl::renewClientCertificate(bool checkOnly) {
    // The database must stay as it is while a migration copies it.
    if (isMigrationRunning()) {
        VLOG_WARNING(
            "Client certificate renewal skipped because chat migration is ongoing or main DB is closed!");
        return;
    }
    checkDatabaseOpen("void MessengerImpl::renewClientCertificate(bool)", __LINE__);
    postToSdk(std::make_shared<CheckRenewClientCertReq>(checkOnly));
}

std::string MessengerImpl::getClientCertificateExpiry() {
    const auto provisioning = underLock(mProvisioningHandler);
    const std::string certificate = provisioning ? provisioning->getClientCertificate() : std::string();
    return certificate.empty() ? std::string() : getCertificateValidity(certificate);
}

std::string MessengerImpl::getQpvClientCertificateCommonName() {
    return vantorel::getQpvClientCertificateCommonName(mStorageDirectory);
}

void MessengerImpl::setPhonebookVersion(std::int32_t major, std::int32_t minor) {
    if (const auto provisioning = underLock(mProvisioningHandler)) {
        provisioning->setPhonebookVersion(major, minor);
    }
}

void MessengerImpl::setFeatureHandler(std::shared_ptr<FeatureHandler> features) {
    std::shared_ptr<ProvisioningHandler> provisioning;
    {
        std::lock_guard lock(mComponentsMutex);
        mFeatureHandler = features;
        provisioning = mProvisioningHandler;
    }
    if (provisioning) {
        provisioning->setFeatureHandler(std::move(features));
    }
}

void MessengerImpl::setServerEndpointLoader(std::shared_ptr<ServerEndpointLoader> loader) {
    {
        std::lock_guard lock(mComponentsMutex);
        mServerEndpointLoader = std::move(loader);
    }
    applyServerEndpointLoader();
}

void MessengerImpl::applyServerEndpointLoader() {
    std::shared_ptr<ServerEndpointLoader> loader;
    {
        std::lock_guard lock(mComponentsMutex);
        if (!mServerEndpointLoader) {
            mServerEndpointLoader = std::make_shared<ServerEndpointLoader>();
        }
        loader = mServerEndpointLoader;
    }
    // A loader given while the engine runs reads the database the old one read.
    std::shared_ptr<Database> database = getMainDatabase();
    if (!database) {
        database = getLoginDatabase();
    }
    if (database) {
        loader->setDatabase(std::move(database));
    }
    if (const auto provider = mServiceLocator ? mServiceLocator->get<WebRequestProvider>() : nullptr) {
        provider->setEndpointLoader(std::move(loader));
    }
}

} // namespace vantorel
