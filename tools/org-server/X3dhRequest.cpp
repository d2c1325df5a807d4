/*
 * Turns a posted body into a request object in one forward pass. parse checks version and curve,
 * then readBody picks the field order by request type and pulls the fields through one shared
 * Reader. Running short does not stop the field functions at once: the reader remembers it and
 * parse rejects the whole request at the end. Fields are copied into strings, so the request does
 * not depend on the body afterwards.
 */
#include "X3dhRequest.h"

namespace orgserver {

namespace {

using ErrorCode = X3dhRequest::ErrorCode;

// Reads the body front to back; any read past its end marks it short.
class Reader {
public:
    explicit Reader(std::string_view data) : data_(data) {}

    std::string bytes(std::size_t count) {
        if (count > data_.size()) {
            // Emptying the rest makes later nonzero reads fail too, so no field is taken from a
            // wrong offset. The flag is needed as well, since an emptied view alone would look
            // fully read.
            short_ = true;
            data_ = {};
            return {};
        }
        std::string taken(data_.substr(0, count));
        data_.remove_prefix(count);
        return taken;
    }
    // Bytes 0x01 0x02 give 1 * 256 + 2 = 258. A width above 4 would lose the high bytes; a short
    // read gives 0.
    std::uint32_t number(std::size_t width) {
        std::uint32_t value = 0;
        for (const char byte : bytes(width)) {
            value = (value << 8) | static_cast<std::uint8_t>(byte);
        }
        return value;
    }
    // Everything read, nothing left over.
    bool complete() const { return !short_ && data_.empty(); }
    // A read went past the end.
    bool overrun() const { return short_; }

private:
    std::string_view data_;
    bool short_ = false;
};

void readOneTimeKeys(Reader& reader, const X3dhRequest::Sizes& sizes, X3dhRequest& request) {
    const std::uint32_t count = reader.number(2);
    // Without the overrun check, a bare count of 65535 would add that many empty keys. The key on
    // which the data ran out is still added, but parse then drops the request.
    for (std::uint32_t index = 0; index < count && !reader.overrun(); ++index) {
        X3dhRequest::OneTimeKey key;
        key.key = reader.bytes(sizes.publicKey);
        key.id = reader.number(4);
        request.oneTimeKeys.push_back(std::move(key));
    }
}

void readSignedPreKey(Reader& reader, const X3dhRequest::Sizes& sizes, X3dhRequest& request) {
    request.signedPreKey = reader.bytes(sizes.publicKey);
    request.signature = reader.bytes(sizes.signature);
    request.signedPreKeyId = reader.number(4);
}

// False when the type is not one a client sends.
bool readBody(Reader& reader, const X3dhRequest::Sizes& sizes, X3dhRequest& request) {
    switch (request.type) {
    case X3dhRequest::Type::RegisterUser:
        request.identityKey = reader.bytes(sizes.identityKey);
        readSignedPreKey(reader, sizes, request);
        readOneTimeKeys(reader, sizes, request);
        return true;
    case X3dhRequest::Type::PostSpk:
        readSignedPreKey(reader, sizes, request);
        return true;
    case X3dhRequest::Type::PostOpks:
        readOneTimeKeys(reader, sizes, request);
        return true;
    case X3dhRequest::Type::GetPeerBundle: {
        const std::uint32_t count = reader.number(2);
        for (std::uint32_t index = 0; index < count && !reader.overrun(); ++index) {
            // The inner read takes the length prefix, the outer one the id; a zero length gives an
            // empty id.
            request.deviceIds.push_back(reader.bytes(reader.number(2)));
        }
        return true;
    }
    case X3dhRequest::Type::DeleteUser:
    case X3dhRequest::Type::GetSelfOpks:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<X3dhRequest::Sizes> X3dhRequest::sizesOf(std::uint8_t curve) {
    constexpr std::uint8_t kCurve25519 = 1;
    constexpr std::uint8_t kCurve448 = 2;
    if (curve == kCurve25519) {
        return Sizes{32, 32, 64};
    }
    if (curve == kCurve448) {
        return Sizes{57, 56, 114};
    }
    return std::nullopt;
}

std::optional<X3dhRequest> X3dhRequest::parse(std::string_view body, ErrorCode& error) {
    const auto fail = [&error](ErrorCode code) {
        error = code;
        return std::nullopt;
    };
    if (body.size() < kHeaderSize) {
        return fail(ErrorCode::BadSize);
    }
    if (static_cast<std::uint8_t>(body[0]) != kVersion) {
        return fail(ErrorCode::BadVersion);
    }
    X3dhRequest request;
    // Any byte can be cast, as the enum has a fixed underlying type; readBody rejects the values
    // it does not handle.
    request.type = static_cast<Type>(body[1]);
    request.curve = static_cast<std::uint8_t>(body[2]);
    const std::optional<Sizes> sizes = sizesOf(request.curve);
    if (!sizes) {
        return fail(ErrorCode::BadCurve);
    }
    Reader reader(body.substr(kHeaderSize));
    if (!readBody(reader, *sizes, request)) {
        return fail(ErrorCode::BadRequest);
    }
    // A Curve25519 PostSpk needs 3 + 32 + 64 + 4 = 103 bytes; 102 or 104 end here.
    if (!reader.complete()) {
        return fail(ErrorCode::BadSize);
    }
    return request;
}

} // namespace orgserver
