#pragma once

#include "platform/PersistedKeyStore.h"

namespace vantorel {

// The key in a file of the folder that only the user may read or write (mode 0600), for
// sessions without a Secret Service. A key file found open to others is set back to 0600,
// with a warning, before it is read.
class KeyFileStore : public PersistedKeyStore {
public:
    explicit KeyFileStore(std::string folder);

    // The folder must exist.
    bool open() override;
    std::optional<SecureString> load() override;
    // Of two stores that add a key at once, the first one's key is kept.
    std::optional<SecureString> add(const SecureString& key) override;
    std::string describe() const override;

    const std::string& path() const { return path_; }
    bool holdsKey() const;

private:
    bool keepPrivate() const;

    std::string folder_;
    std::string path_;
};

} // namespace vantorel
