#pragma once

#include "communication-sdk/SecureString.h"

#include <memory>
#include <mutex>
#include <string>

namespace vantorel {

class LocalKeyHandler;

// Keeps, for one run, the database key, the provisioning credentials and the client
// certificate, and reaches the TLS private key in the local key store (the holder never keeps
// that key). Threads write and read it at once (start-up, provisioning, transport set-up,
// requests, HTTP tasks): every accessor takes the holder's lock.
class KeysAndCertificatesHandler {
public:
    explicit KeysAndCertificatesHandler(std::shared_ptr<LocalKeyHandler> localKeyHandler);
    ~KeysAndCertificatesHandler();
    KeysAndCertificatesHandler(const KeysAndCertificatesHandler&) = delete;
    KeysAndCertificatesHandler& operator=(const KeysAndCertificatesHandler&) = delete;

    void setCredentials(std::string userId, std::string password, std::string deviceKey);
    std::string getUserId() const;
    std::string getPassword() const;
    std::string getDeviceKey() const;

    std::string getClientCertificate() const;
    void setClientCertificate(std::string certificate);

    SecureBytes getDbKey() const;
    void setDbKey(SecureBytes key);
    // The scheme prefix, then the database key; the prefix alone while the key is unknown.
    SecureBytes getPrefixedDbKey() const;

    // Stores the key in the local key store; false when it could not.
    [[nodiscard]] bool setTlsPrivateKey(const SecureString& pem);
    // From the local key store; empty when none is stored.
    SecureString getTlsPrivateKey() const;

private:
    mutable std::mutex mutex_;
    std::string clientCertificate_;
    SecureBytes dbKey_;
    std::string userId_;
    // Wiped when replaced or released, unlike a std::string.
    SecureString password_;
    std::string deviceKey_;
    std::shared_ptr<LocalKeyHandler> localKeyHandler_;
};

} // namespace vantorel
