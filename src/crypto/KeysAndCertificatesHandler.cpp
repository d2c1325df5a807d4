/*
 * Hands out copies of the values it holds, so a caller's value stays whole when another thread
 * replaces the original. One mutex covers the credentials, the certificate and the database key.
 * The TLS key methods work through the local key handler instead and do not touch those fields.
 */
#include "crypto/KeysAndCertificatesHandler.h"

#include "crypto/CryptKey.h"
#include "crypto/LocalKeyHandler.h"

namespace vantorel {

KeysAndCertificatesHandler::KeysAndCertificatesHandler(std::shared_ptr<LocalKeyHandler> localKeyHandler)
    : localKeyHandler_(std::move(localKeyHandler)) {}

KeysAndCertificatesHandler::~KeysAndCertificatesHandler() = default;

void KeysAndCertificatesHandler::setCredentials(std::string userId, std::string password,
                                                std::string deviceKey) {
    // The three values change together under one lock, but each getter locks by itself: reads
    // around this call can combine old and new values.
    const std::lock_guard<std::mutex> lock(mutex_);
    userId_ = std::move(userId);
    password_ = SecureString(password);
    deviceKey_ = std::move(deviceKey);
}

std::string KeysAndCertificatesHandler::getUserId() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return userId_;
}

std::string KeysAndCertificatesHandler::getPassword() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Copied by range, so the full length is kept even with a zero inside.
    return std::string(password_.begin(), password_.end());
}

std::string KeysAndCertificatesHandler::getDeviceKey() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return deviceKey_;
}

std::string KeysAndCertificatesHandler::getClientCertificate() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return clientCertificate_;
}

void KeysAndCertificatesHandler::setClientCertificate(std::string certificate) {
    const std::lock_guard<std::mutex> lock(mutex_);
    clientCertificate_ = std::move(certificate);
}

SecureBytes KeysAndCertificatesHandler::getDbKey() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return dbKey_;
}

void KeysAndCertificatesHandler::setDbKey(SecureBytes key) {
    const std::lock_guard<std::mutex> lock(mutex_);
    dbKey_ = std::move(key);
}

SecureBytes KeysAndCertificatesHandler::getPrefixedDbKey() const {
    // Built before locking, so that the lock is held only while the key is copied.
    const std::string prefix = dbKeySchemePrefix();
    SecureBytes prefixed(prefix.begin(), prefix.end());
    const std::lock_guard<std::mutex> lock(mutex_);
    prefixed.insert(prefixed.end(), dbKey_.begin(), dbKey_.end());
    return prefixed;
}

bool KeysAndCertificatesHandler::setTlsPrivateKey(const SecureString& pem) {
    return localKeyHandler_->storeTlsPrivateKey(pem);
}

SecureString KeysAndCertificatesHandler::getTlsPrivateKey() const {
    // Empty also when the read failed: the key handler clears the value then.
    return localKeyHandler_->fetchTlsPrivateKey();
}

} // namespace vantorel
