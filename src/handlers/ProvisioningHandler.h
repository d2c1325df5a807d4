#pragma once

#include "communication-sdk/SecureString.h"

#include <memory>
#include <mutex>
#include <string>

namespace vantorel {

class AccountInfo;
class Database;

// Provisioning and device registration with the server, run from the SDK thread. This
// declares what the SDK thread's loop and the connection handler use of it.
class ProvisioningHandler {
public:
    virtual ~ProvisioningHandler() = default;

    // False while a provisioning runs or an HTTP client of the handler has work.
    virtual bool isIdle() = 0;
    // The handler's step after every turn of the SDK thread.
    virtual void periodicCheck() = 0;

    // The main database once it has opened (any thread); empty before.
    void setDatabase(std::shared_ptr<Database> database);
    // The SIP account of the main database's systems row: SIP id, password and user name;
    // empty texts when there is no row or no main database yet.
    std::shared_ptr<AccountInfo> getAccountInfo();
    // The TLS client key and certificate with which the SIP account authenticates.
    virtual SecureString getTlsPrivateKey() = 0;
    virtual std::string getClientCertificate() = 0;
    // The root-certificate bundle that the SIP stack checks its servers against; set by the
    // engine before the transport is set up.
    void setRootCaFilePath(const std::string& path);
    std::string getRootCaFilePath();

private:
    // The engine sets the database on its own thread while the connection handler reads it
    // on the thread that declares the engine ready.
    std::mutex mDatabaseMutex;
    std::shared_ptr<Database> mDatabase;
    std::mutex mRootCaMutex;
    std::string mRootCaFilePath;
};

} // namespace vantorel
