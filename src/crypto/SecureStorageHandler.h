#pragma once

// The platform's store of the SDK's small secrets (database key shares, private keys, the
// push-message key). An item is addressed by three key texts, which the store only joins
// into file names.

#include "communication-sdk/SecureString.h"
#include "crypto/SecureStorageResult.h"

#include <memory>
#include <string>

namespace vantorel {

class SecureStorageHandler {
public:
    virtual ~SecureStorageHandler() = default;

    virtual SecureStorageResult writeItem(const SecureBytes& value, const std::string& key1,
                                          const std::string& key2, const std::string& key3) = 0;
    // value is replaced: by the item, or by nothing when the result is not OK.
    virtual SecureStorageResult readItem(SecureBytes& value, const std::string& key1, const std::string& key2,
                                         const std::string& key3) = 0;
    virtual SecureStorageResult deleteItem(const std::string& key1, const std::string& key2,
                                           const std::string& key3) = 0;

    // The same for texts: their characters are stored, without the terminating NUL.
    SecureStorageResult writeItem(const SecureString& value, const std::string& key1, const std::string& key2,
                                  const std::string& key3);
    SecureStorageResult readItem(SecureString& value, const std::string& key1, const std::string& key2,
                                 const std::string& key3);

    // This platform's storage over the folder, encrypting by default.
    static std::shared_ptr<SecureStorageHandler> create(const std::string& folder);
};

} // namespace vantorel
