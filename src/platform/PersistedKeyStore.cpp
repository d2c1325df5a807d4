#include "platform/PersistedKeyStore.h"

#include "platform/KeyFileStore.h"
#include "platform/SecretServiceKeyStore.h"

namespace vantorel {

std::unique_ptr<PersistedKeyStore> PersistedKeyStore::forSession(const std::string& folder) {
    auto file = std::make_unique<KeyFileStore>(folder);
    if (!SecretServiceKeyStore::offered()) {
        return file;
    }
    auto secretService = std::make_unique<SecretServiceKeyStore>();
    if (file->holdsKey()) {
        const std::optional<SecureString> key = secretService->load();
        if (key && key->empty()) {
            return file;
        }
    }
    return secretService;
}

} // namespace vantorel
