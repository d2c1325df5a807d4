/*
 * Chooses between the Secret Service and the key file, loading the Secret Service's key just when
 * the answer could change the choice.
 */
#include "platform/PersistedKeyStore.h"

#include "platform/KeyFileStore.h"
#include "platform/SecretServiceKeyStore.h"

#include "misc/log.h"

namespace vantorel {

std::unique_ptr<PersistedKeyStore> PersistedKeyStore::forSession(const std::string& folder) {
    auto file = std::make_unique<KeyFileStore>(folder);
    if (!SecretServiceKeyStore::offered()) {
        return file;
    }
    auto secretService = std::make_unique<SecretServiceKeyStore>();
    const bool fileHoldsKey = file->holdsKey();
    if (fileHoldsKey || !secretService->canAddWithoutPrompt()) {
        const std::optional<SecureString> key = secretService->load();
        // Only a load that succeeds without a key gives way to the file; nullopt, a failed read,
        // stays with the Secret Service.
        if (key && key->empty()) {
            if (!fileHoldsKey) {
                VLOG_WARNING("The Secret Service has no unlocked default collection: the key is kept in %s",
                             file->describe().c_str());
            }
            return file;
        }
    }
    return secretService;
}

} // namespace vantorel
