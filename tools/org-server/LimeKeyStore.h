#pragma once

#include "X3dhRequest.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace orgserver {

// The key server's state in an SQLite file: per device (its GRUU) the curve, the identity
// key, the signed pre-key with its signature and id, and the one-time pre-keys it still
// holds. Safe to use from several threads.
class LimeKeyStore {
public:
    enum class Outcome { Done, UserExists, UserNotFound, WrongCurve, LimitReached, Failed };

    struct Bundle {
        std::string identityKey;
        std::string signedPreKey;
        std::string signature;
        std::uint32_t signedPreKeyId = 0;
        std::optional<X3dhRequest::OneTimeKey> oneTimeKey;
    };

    // Opens or creates the file; throws std::runtime_error when it cannot.
    LimeKeyStore(const std::string& path, std::size_t maxOneTimeKeys);
    ~LimeKeyStore();
    LimeKeyStore(const LimeKeyStore&) = delete;
    LimeKeyStore& operator=(const LimeKeyStore&) = delete;

    Outcome addUser(const std::string& device, const X3dhRequest& registration);
    Outcome deleteUser(const std::string& device);
    Outcome setSignedPreKey(const std::string& device, const X3dhRequest& post);
    Outcome addOneTimeKeys(const std::string& device, const X3dhRequest& post);
    // The device's bundle on the curve, with one of its one-time keys, which is used up
    // thereby; none for an unknown device or another curve.
    std::optional<Bundle> takeBundle(const std::string& device, std::uint8_t curve);
    // The ids of the one-time keys the device still has on the server.
    Outcome oneTimeKeyIds(const std::string& device, std::uint8_t curve, std::vector<std::uint32_t>& ids);

    std::vector<std::string> devices();
    std::size_t oneTimeKeyCount(const std::string& device);

private:
    class Statement;

    // The device's row id and curve; none when it is not registered.
    std::optional<std::pair<std::int64_t, std::uint8_t>> find(const std::string& device);
    Outcome storeOneTimeKeys(std::int64_t user, const std::vector<X3dhRequest::OneTimeKey>& keys);
    void execute(const char* sql);

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    std::size_t maxOneTimeKeys_;
};

} // namespace orgserver
