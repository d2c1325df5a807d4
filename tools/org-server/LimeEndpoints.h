#pragma once

#include "LimeKeyStore.h"
#include "OrgServer.h"
#include "X3dhRequest.h"

#include <atomic>
#include <memory>
#include <string>

namespace orgserver {

// The LIME X3DH key server of the chat layer: a POST to kPath with the content type
// "x3dh/octet-stream", the sending device's GRUU in the header "From" and one X3DH message
// as body. Devices register their keys, publish new pre-keys, fetch the bundles of peer
// devices (each bundle hands out one one-time key at most) and learn which of their own
// one-time keys are left; the state lives in an SQLite file. Every answer is 200 with an
// X3DH message: the request's header alone, a peer bundle, the list of own one-time keys,
// or an error message (type 0xff, the error code and a text). No credentials are asked for.
class LimeEndpoints {
public:
    static constexpr const char* kPath = "/vrmq/lime";
    static constexpr const char* kContentType = "x3dh/octet-stream";
    // One-time keys held per device at most.
    static constexpr std::size_t kMaxOneTimeKeys = 2000;

    // Adds the family's route to the server, keeping its state in the file; the route keeps
    // the family alive. Throws std::runtime_error when the file cannot be opened.
    static std::shared_ptr<LimeEndpoints> install(OrgServer& server, const std::string& databasePath);

    explicit LimeEndpoints(const std::string& databasePath) : store_(databasePath, kMaxOneTimeKeys) {}

    LimeKeyStore& store() { return store_; }
    // Requests taken so far, and of them those answered: equal when none is open.
    int taken() const { return taken_; }
    int answered() const { return answered_; }
    // While unavailable, every request is answered 503 and counted, and no key is touched.
    void setAvailable(bool available) { available_ = available; }
    int refused() const { return refused_; }

    // The answer to one request with its content type and "From" value.
    std::string answer(const std::string& contentType, const std::string& from, const std::string& body);

private:
    std::string answerRequest(const std::string& device, const X3dhRequest& request);

    LimeKeyStore store_;
    std::atomic<int> taken_{0};
    std::atomic<int> answered_{0};
    std::atomic<bool> available_{true};
    std::atomic<int> refused_{0};
};

} // namespace orgserver
