#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orgserver {

// One request of LIME's X3DH key-server protocol (version 0x01), parsed from the body a
// client posted. Every message starts with a 3-byte header: version, type, curve. Integers
// are big-endian. Key and signature sizes follow the curve: Curve25519 (1) has 32-byte
// identity keys, 32-byte X keys and 64-byte signatures; Curve448 (2) 57, 56 and 114.
class X3dhRequest {
public:
    static constexpr std::uint8_t kVersion = 0x01;
    static constexpr std::size_t kHeaderSize = 3;

    enum class Type : std::uint8_t {
        DeleteUser = 0x02,
        PostSpk = 0x03,
        PostOpks = 0x04,
        GetPeerBundle = 0x05,
        PeerBundle = 0x06,
        GetSelfOpks = 0x07,
        SelfOpks = 0x08,
        RegisterUser = 0x09,
        Error = 0xff,
    };
    enum class ErrorCode : std::uint8_t {
        BadContentType = 0x00,
        BadCurve = 0x01,
        MissingSenderId = 0x02,
        BadVersion = 0x03,
        BadSize = 0x04,
        UserAlreadyIn = 0x05,
        UserNotFound = 0x06,
        DbError = 0x07,
        BadRequest = 0x08,
        ServerFailure = 0x09,
        ResourceLimitReached = 0x0a,
    };

    struct Sizes {
        std::size_t identityKey;
        std::size_t publicKey;
        std::size_t signature;
    };
    struct OneTimeKey {
        std::string key;
        std::uint32_t id = 0;
    };

    // The request; none, with the error code to answer, when the body is no valid request:
    // an unknown version, curve or request type, or a body whose length does not match.
    static std::optional<X3dhRequest> parse(std::string_view body, ErrorCode& error);

    // The key sizes of a curve id; none for an unknown one.
    static std::optional<Sizes> sizesOf(std::uint8_t curve);

    Type type = Type::Error;
    std::uint8_t curve = 0;
    // registerUser: identity key; registerUser and postSPk: the signed pre-key.
    std::string identityKey;
    std::string signedPreKey;
    std::string signature;
    std::uint32_t signedPreKeyId = 0;
    // registerUser and postOPks.
    std::vector<OneTimeKey> oneTimeKeys;
    // getPeerBundle: the device ids (GRUUs) asked for.
    std::vector<std::string> deviceIds;
};

} // namespace orgserver
