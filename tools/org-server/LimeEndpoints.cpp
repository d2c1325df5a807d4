/*
 * Turns X3DH messages posted over HTTP into calls on the key store and builds the binary replies.
 * The route refuses requests while the service is unavailable; otherwise answer checks the content
 * type and the sender, parses the body and passes the request to answerRequest, which picks the
 * store call by message type. Failures travel as X3DH error messages under status 200, so a client
 * has to read the body to notice them. Replies are assembled byte by byte in a std::string, which
 * may contain zero bytes.
 */
#include "LimeEndpoints.h"

#include <stdexcept>

namespace orgserver {

namespace {

using Type = X3dhRequest::Type;
using ErrorCode = X3dhRequest::ErrorCode;
using Outcome = LimeKeyStore::Outcome;

constexpr int kStatusOk = 200;
constexpr int kStatusUnavailable = 503;
constexpr std::uint8_t kNoOneTimeKey = 0;
constexpr std::uint8_t kWithOneTimeKey = 1;
constexpr std::uint8_t kNoBundle = 2;

// Writes the number with the highest byte first: 258 with width 2 gives the bytes 1 and 2, with
// width 4 it gives 0, 0, 1, 2. Bits above the width are dropped, so a two-byte count or length
// must not exceed 65535.
void appendNumber(std::string& message, std::uint32_t value, int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
        message += static_cast<char>((value >> shift) & 0xff);
    }
}

std::string header(Type type, std::uint8_t curve) {
    // The braces list three characters, so the result is exactly three bytes long, even when one
    // of them is zero.
    return {static_cast<char>(X3dhRequest::kVersion), static_cast<char>(type), static_cast<char>(curve)};
}

std::string error(std::uint8_t curve, ErrorCode code, const std::string& text) {
    // The text follows the one-byte code without a length or terminator; it runs to the end of the
    // message.
    return header(Type::Error, curve) + static_cast<char>(code) + text;
}

// The error of a store outcome other than Done.
std::string failure(std::uint8_t curve, Outcome outcome) {
    switch (outcome) {
    case Outcome::UserExists:
        return error(curve, ErrorCode::UserAlreadyIn, "Device already registered");
    case Outcome::UserNotFound:
        return error(curve, ErrorCode::UserNotFound, "Device not registered");
    case Outcome::WrongCurve:
        return error(curve, ErrorCode::BadCurve, "Device registered on another curve");
    case Outcome::LimitReached:
        return error(curve, ErrorCode::ResourceLimitReached, "Too many one-time keys");
    default:
        return error(curve, ErrorCode::DbError, "Key store failure");
    }
}

// Success echoes the type and curve of the request as a bare header, with no payload.
std::string acknowledged(const X3dhRequest& request, Outcome outcome) {
    return outcome == Outcome::Done ? header(request.type, request.curve) : failure(request.curve, outcome);
}

} // namespace

std::shared_ptr<LimeEndpoints> LimeEndpoints::install(OrgServer& server, const std::string& databasePath) {
    auto family = std::make_shared<LimeEndpoints>(databasePath);
    server.route("POST", kPath, [family](const httplib::Request& request, httplib::Response& response) {
        // Refused requests never reach answer, so they count in refused_ but not in taken_ or
        // answered_.
        if (!family->available_) {
            ++family->refused_;
            response.status = kStatusUnavailable;
            return;
        }
        response.status = kStatusOk;
        response.set_content(family->answer(request.get_header_value("Content-Type"),
                                            request.get_header_value("From"), request.body),
                             kContentType);
    });
    return family;
}

std::string LimeEndpoints::answer(const std::string& contentType, const std::string& from,
                                  const std::string& body) {
    ++taken_;
    // The curve byte is read before parsing because every error reply carries it, including those
    // for a wrong content type or a missing sender. A body shorter than a header gives 0 instead
    // of a read past its end.
    const std::uint8_t curve =
        body.size() >= X3dhRequest::kHeaderSize ? static_cast<std::uint8_t>(body[2]) : 0;
    std::string reply;
    if (contentType != kContentType) {
        reply = error(curve, ErrorCode::BadContentType, "Content type must be x3dh/octet-stream");
    } else if (from.empty()) {
        reply = error(curve, ErrorCode::MissingSenderId, "No device in From");
    } else {
        // A starting value for the code handed to parse; when parsing yields no request, the error
        // reply carries whatever the variable holds by then.
        ErrorCode code = ErrorCode::BadRequest;
        const std::optional<X3dhRequest> request = X3dhRequest::parse(body, code);
        try {
            reply = request ? answerRequest(from, *request) : error(curve, code, "Malformed request");
        } catch (const std::runtime_error&) {
            reply = failure(curve, Outcome::Failed);
        }
    }
    ++answered_;
    return reply;
}

std::string LimeEndpoints::answerRequest(const std::string& device, const X3dhRequest& request) {
    switch (request.type) {
    case Type::RegisterUser:
        return acknowledged(request, store_.addUser(device, request));
    case Type::DeleteUser:
        return acknowledged(request, store_.deleteUser(device));
    case Type::PostSpk:
        return acknowledged(request, store_.setSignedPreKey(device, request));
    case Type::PostOpks:
        return acknowledged(request, store_.addOneTimeKeys(device, request));
    case Type::GetSelfOpks: {
        std::vector<std::uint32_t> ids;
        const Outcome outcome = store_.oneTimeKeyIds(device, request.curve, ids);
        if (outcome != Outcome::Done) {
            return failure(request.curve, outcome);
        }
        // For the ids 7 and 9 the reply is the three header bytes, the count 2 in two bytes and
        // each id in four, 13 bytes in all.
        std::string reply = header(Type::SelfOpks, request.curve);
        appendNumber(reply, static_cast<std::uint32_t>(ids.size()), 2);
        for (const std::uint32_t id : ids) {
            appendNumber(reply, id, 4);
        }
        return reply;
    }
    case Type::GetPeerBundle: {
        if (request.deviceIds.empty()) {
            return error(request.curve, ErrorCode::BadRequest, "No device asked for");
        }
        std::string reply = header(Type::PeerBundle, request.curve);
        appendNumber(reply, static_cast<std::uint32_t>(request.deviceIds.size()), 2);
        // Entries follow the order of the request, and each starts with the length and text of the
        // device id. A device listed twice is looked up twice and gets two entries.
        for (const std::string& peer : request.deviceIds) {
            appendNumber(reply, static_cast<std::uint32_t>(peer.size()), 2);
            reply += peer;
            const std::optional<LimeKeyStore::Bundle> bundle = store_.takeBundle(peer, request.curve);
            if (!bundle) {
                // A peer without a bundle does not fail the whole reply: its entry ends with this
                // flag, and the next peer follows directly.
                reply += static_cast<char>(kNoBundle);
                continue;
            }
            // The flag precedes the keys because the reader needs it to know whether a one-time
            // key and its id follow the signature. Without them the next entry starts right there.
            reply += static_cast<char>(bundle->oneTimeKey ? kWithOneTimeKey : kNoOneTimeKey);
            reply += bundle->identityKey + bundle->signedPreKey;
            appendNumber(reply, bundle->signedPreKeyId, 4);
            reply += bundle->signature;
            if (bundle->oneTimeKey) {
                reply += bundle->oneTimeKey->key;
                appendNumber(reply, bundle->oneTimeKey->id, 4);
            }
        }
        return reply;
    }
    // Reached by types that only a server sends, such as PeerBundle, SelfOpks or Error.
    default:
        return error(request.curve, ErrorCode::BadRequest, "Not a request");
    }
}

} // namespace orgserver
