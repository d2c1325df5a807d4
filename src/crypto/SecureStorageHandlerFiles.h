#pragma once

#include "crypto/SecureStorageHandler.h"

#include <optional>

namespace vantorel {

// Items of the older form: one plain file per item, named key3, key2 and key1 run together,
// holding the value and nothing else. Kept to read, migrate and delete such items.
class SecureStorageHandlerFiles : public SecureStorageHandler {
public:
    explicit SecureStorageHandlerFiles(std::string folder);

    using SecureStorageHandler::readItem;
    using SecureStorageHandler::writeItem;
    SecureStorageResult writeItem(const SecureBytes& value, const std::string& key1, const std::string& key2,
                                  const std::string& key3) override;
    SecureStorageResult readItem(SecureBytes& value, const std::string& key1, const std::string& key2,
                                 const std::string& key3) override;
    // DeleteFailed when an existing file could not be deleted.
    SecureStorageResult deleteItem(const std::string& key1, const std::string& key2,
                                   const std::string& key3) override;

private:
    // nullopt when the joined texts would not name a file of the folder ("/", ".", "..", an
    // empty name or text that is not UTF-8): no item of the older form can live there.
    std::optional<std::string> path(const std::string& key1, const std::string& key2,
                                    const std::string& key3) const;

    std::string folder_;
};

} // namespace vantorel
