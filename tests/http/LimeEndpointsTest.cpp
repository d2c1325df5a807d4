// The stand-in's X3DH key server, message by message: devices register, publish keys, fetch
// peer bundles (each hands out one one-time key) and list their own one-time keys; malformed
// or unexpected requests get the protocol's error message; the state outlives the server.

#include "LimeEndpoints.h"

#include "TempDir.h"
#include "X3dhRequest.h"

#include <gtest/gtest.h>

namespace orgserver {
namespace {

// The curve is the third byte of each message and decides the sizes of the keys that follow.
constexpr std::uint8_t kCurve25519 = 1;
constexpr std::uint8_t kCurve448 = 2;
// Serves both as the sender of a request and as the id under which peers ask for the device's
// bundle.
const std::string kAlice = "sip:alice@127.0.0.10;gr=urn:uuid:00000000-0000-4000-8000-00000000000a";
const std::string kBob = "sip:bob@127.0.0.10;gr=urn:uuid:00000000-0000-4000-8000-00000000000b";

// Writes the value big-endian in the given number of bytes: number(100, 4) is 00 00 00 64. Higher
// bytes that do not fit the width are cut off without notice.
std::string number(std::uint32_t value, int width) {
    std::string bytes;
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
        bytes += static_cast<char>((value >> shift) & 0xff);
    }
    return bytes;
}

// Three bytes: protocol version 1, message type, curve. The braces build the string from single
// characters, so a zero byte would be kept.
std::string header(std::uint8_t type, std::uint8_t curve = kCurve25519) {
    return {1, static_cast<char>(type), static_cast<char>(curve)};
}

// Keys of the curve's sizes, filled with the byte.
std::string key(std::size_t size, char fill) {
    return std::string(size, fill);
}

// A two-byte count, then each public key followed by its four-byte id. The fill letter depends on
// the id, so a reply shows which key was handed out: 100 % 26 is 22, which gives 'w', and 101
// gives 'x'. The curve must be a known one, as the result of sizesOf is dereferenced unchecked.
std::string oneTimeKeys(std::uint32_t first, std::uint32_t count, std::uint8_t curve = kCurve25519) {
    std::string keys = number(count, 2);
    for (std::uint32_t id = first; id < first + count; ++id) {
        keys += key(X3dhRequest::sizesOf(curve)->publicKey, static_cast<char>('a' + id % 26)) + number(id, 4);
    }
    return keys;
}

// Identity key, signed key, its signature and its id 7, then one-time keys with ids from 100
// upwards. The fill letters I, S and G make the parts recognisable in a reply.
std::string registration(std::uint32_t keyCount, std::uint8_t curve = kCurve25519) {
    const X3dhRequest::Sizes sizes = *X3dhRequest::sizesOf(curve);
    return header(0x09, curve) + key(sizes.identityKey, 'I') + key(sizes.publicKey, 'S') +
           key(sizes.signature, 'G') + number(7, 4) + oneTimeKeys(100, keyCount, curve);
}

// A two-byte count of devices, then each id preceded by its own length in two bytes.
std::string bundleRequest(const std::vector<std::string>& devices) {
    std::string message = header(0x05) + number(static_cast<std::uint32_t>(devices.size()), 2);
    for (const std::string& device : devices) {
        message += number(static_cast<std::uint32_t>(device.size()), 2) + device;
    }
    return message;
}

// The fixed start of an error message. The server adds a readable text after the code, so a full
// comparison has to append it.
std::string errorReply(std::uint8_t code, std::uint8_t curve = kCurve25519) {
    return header(0xff, curve) + static_cast<char>(code);
}

class LimeEndpointsTest : public testing::Test {
protected:
    // Calls answer directly with the expected content type, so a test sees the raw bytes of the
    // reply.
    std::string post(const std::string& from, const std::string& body) {
        return server->answer(LimeEndpoints::kContentType, from, body);
    }

    // Must stay above the server, whose initialiser uses it; members are destroyed in reverse
    // order, so the server also goes before its folder does.
    vantorel::test::TempDir folder;
    std::unique_ptr<LimeEndpoints> server = std::make_unique<LimeEndpoints>(folder.file("lime.sqlite3"));
};

TEST_F(LimeEndpointsTest, PeerBundlesHandOutOneOneTimeKeyEachUntilNoneIsLeft) {
    ASSERT_EQ(post(kAlice, registration(2)), header(0x09));
    // Registering without any one-time keys is allowed.
    ASSERT_EQ(post(kBob, registration(0)), header(0x09));

    // In a bundle the key's id comes before the signature; in a registration it is the other way
    // round.
    const std::string bundle = key(32, 'I') + key(32, 'S') + number(7, 4) + key(64, 'G');
    const std::string aliceEntry = number(static_cast<std::uint32_t>(kAlice.size()), 2) + kAlice;
    // The byte after the device id tells what follows: 1 for a bundle with a one-time key, 0 for a
    // bundle without one, 2 for no bundle at all. Keys are handed out from the lowest id here, so
    // 100 goes first.
    EXPECT_EQ(post(kBob, bundleRequest({kAlice})),
              header(0x06) + number(1, 2) + aliceEntry + '\x01' + bundle + key(32, 'w') + number(100, 4));
    // Key 100 left the list when it was handed out, so no second peer can receive it.
    EXPECT_EQ(post(kAlice, header(0x07)), header(0x08) + number(1, 2) + number(101, 4));
    EXPECT_EQ(post(kBob, bundleRequest({kAlice})),
              header(0x06) + number(1, 2) + aliceEntry + '\x01' + bundle + key(32, 'x') + number(101, 4));
    // Used up: the bundle comes without a one-time key; a device nobody registered has none.
    const std::string unknown = "sip:carol@127.0.0.10;gr=urn:uuid:unknown";
    // The zero is appended as a char; as a C string it would add nothing.
    EXPECT_EQ(post(kBob, bundleRequest({kAlice, unknown})),
              header(0x06) + number(2, 2) + aliceEntry + '\x00' + bundle +
                  number(static_cast<std::uint32_t>(unknown.size()), 2) + unknown + '\x02');
    EXPECT_EQ(post(kAlice, header(0x07)), header(0x08) + number(0, 2));
}

TEST_F(LimeEndpointsTest, DevicesPublishNewKeysAndLeave) {
    ASSERT_EQ(post(kAlice, registration(1)), header(0x09));
    EXPECT_EQ(post(kAlice, header(0x04) + oneTimeKeys(200, 2)), header(0x04));
    // Published keys join the ones already there instead of replacing them.
    EXPECT_EQ(post(kAlice, header(0x07)),
              header(0x08) + number(3, 2) + number(100, 4) + number(200, 4) + number(201, 4));
    // Replaces the signed key, its signature and its id, again with the signature before the id.
    EXPECT_EQ(post(kAlice, header(0x03) + key(32, 'T') + key(64, 'H') + number(8, 4)), header(0x03));
    const std::string reply = post(kBob, bundleRequest({kAlice}));
    EXPECT_NE(reply.find(key(32, 'T') + number(8, 4) + key(64, 'H')), std::string::npos);

    EXPECT_EQ(post(kAlice, header(0x02)), header(0x02));
    EXPECT_TRUE(server->store().devices().empty());
    // Leaving also removes the one-time keys that nobody had fetched.
    EXPECT_EQ(server->store().oneTimeKeyCount(kAlice), 0U);
    EXPECT_EQ(post(kAlice, header(0x02)), errorReply(0x06) + "Device not registered");
}

TEST_F(LimeEndpointsTest, StateOutlivesTheServer) {
    ASSERT_EQ(post(kAlice, registration(3)), header(0x09));
    // The new server is built before the assignment destroys the old one, so for a moment both
    // exist on the same database file.
    server = std::make_unique<LimeEndpoints>(folder.file("lime.sqlite3"));
    EXPECT_EQ(server->store().devices(), std::vector<std::string>{kAlice});
    EXPECT_EQ(server->store().oneTimeKeyCount(kAlice), 3U);
    EXPECT_EQ(post(kAlice, registration(1)), errorReply(0x05) + "Device already registered");
}

TEST_F(LimeEndpointsTest, Curve448KeysHaveTheirOwnSizes) {
    ASSERT_EQ(post(kAlice, registration(1, kCurve448)), header(0x09, kCurve448));
    // The error carries the curve of the request, not the one the device registered with.
    EXPECT_EQ(post(kAlice, header(0x07)), errorReply(0x01) + "Device registered on another curve");
    EXPECT_EQ(post(kAlice, header(0x07, kCurve448)), header(0x08, kCurve448) + number(1, 2) + number(100, 4));
    // Asked for on the other curve, the device has no bundle.
    const std::string reply = post(kBob, bundleRequest({kAlice}));
    // The reply ends with the marker of the single device asked for, and 2 is the same answer that
    // an unregistered device gets.
    EXPECT_EQ(reply.back(), '\x02');
}

TEST_F(LimeEndpointsTest, WrongRequestsGetTheProtocolsErrorMessage) {
    // Alice has to be registered for the "already registered" row. Bob never is, so his valid
    // registration bytes can serve as the base for the damaged ones.
    ASSERT_EQ(post(kAlice, registration(1)), header(0x09));
    const std::string registered = registration(1);
    struct Case {
        const char* what;
        std::string contentType;
        std::string from;
        std::string body;
        std::uint8_t code;
        // The curve expected in the reply, which repeats the request's third byte even if it names
        // no known curve. A header too short to have one is answered with 0.
        std::uint8_t curve = kCurve25519;
    };
    // Each row breaks one rule. A count of 2 comes with 36 bytes, which is one Curve25519 key of
    // 32 bytes plus its id, and a device id announced with 50 bytes has 5. One byte too few or too
    // many is refused alike, so the length must match exactly. The last row goes one key over the
    // limit.
    const Case cases[] = {
        {"content type", "application/octet-stream", kBob, registered, 0x00},
        {"no sender", LimeEndpoints::kContentType, "", registered, 0x02},
        {"short header", LimeEndpoints::kContentType, kBob, std::string("\x01\x09", 2), 0x04, 0},
        {"version 2", LimeEndpoints::kContentType, kBob, "\x02" + registered.substr(1), 0x03},
        {"curve 3", LimeEndpoints::kContentType, kBob, header(0x09, 3) + registered.substr(3), 0x01, 3},
        {"registration one byte short", LimeEndpoints::kContentType, kBob,
         registered.substr(0, registered.size() - 1), 0x04},
        {"registration one byte long", LimeEndpoints::kContentType, kBob, registered + 'x', 0x04},
        {"more keys announced than sent", LimeEndpoints::kContentType, kBob,
         header(0x04) + number(2, 2) + key(36, 'k'), 0x04},
        {"device id past the end", LimeEndpoints::kContentType, kBob,
         header(0x05) + number(1, 2) + number(50, 2) + "sip:x", 0x04},
        {"no device asked for", LimeEndpoints::kContentType, kBob, header(0x05) + number(0, 2), 0x08},
        {"an answer type", LimeEndpoints::kContentType, kBob, header(0x06) + number(0, 2), 0x08},
        {"unknown type", LimeEndpoints::kContentType, kBob, header(0x01), 0x08},
        {"unknown device", LimeEndpoints::kContentType, kBob, header(0x07), 0x06},
        {"already registered", LimeEndpoints::kContentType, kAlice, registered, 0x05},
        {"too many one-time keys", LimeEndpoints::kContentType, kBob,
         registration(LimeEndpoints::kMaxOneTimeKeys + 1), 0x0a},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const std::string reply = server->answer(test.contentType, test.from, test.body);
        // Four bytes are the header and the code, the part compared below; the text after them is
        // left out of the comparison.
        ASSERT_GE(reply.size(), 4U);
        EXPECT_EQ(reply.substr(0, 4), errorReply(test.code, test.curve));
    }
    // None of them changed anything.
    EXPECT_EQ(server->store().devices(), std::vector<std::string>{kAlice});
    EXPECT_EQ(server->store().oneTimeKeyCount(kAlice), 1U);
    // Refused requests count as answered too, so the two numbers must agree.
    EXPECT_EQ(server->taken(), server->answered());
}

} // namespace
} // namespace orgserver
