#include "crypto/SecureStorageHandler.h"

#include "crypto/SecureStorageHandlerLinux.h"

namespace vantorel {

SecureStorageResult SecureStorageHandler::writeItem(const SecureString& value, const std::string& key1,
                                                    const std::string& key2, const std::string& key3) {
    return writeItem(value.toBytes(), key1, key2, key3);
}

SecureStorageResult SecureStorageHandler::readItem(SecureString& value, const std::string& key1,
                                                   const std::string& key2, const std::string& key3) {
    SecureBytes bytes;
    const SecureStorageResult result = readItem(bytes, key1, key2, key3);
    value = SecureString(bytes.data(), bytes.size());
    return result;
}

std::shared_ptr<SecureStorageHandler> SecureStorageHandler::create(const std::string& folder) {
    return std::make_shared<SecureStorageHandlerLinux>(folder);
}

} // namespace vantorel
