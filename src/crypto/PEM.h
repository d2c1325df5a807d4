#pragma once

// Text operations on PEM texts (RFC 7468 blocks) that reach the SDK in many shapes: several
// blocks in one text, lines of any length, blank lines, carriage returns or spaces inside
// the body, markers glued to their neighbours. They pick and rebuild blocks and put markers
// on lines of their own; they never decode the Base64 body, so a bad body is reported later
// by the TLS library that reads it.

#include "communication-sdk/SecureString.h"

#include <cstddef>
#include <string>

namespace vantorel {

inline constexpr char kPemBeginCertificate[] = "-----BEGIN CERTIFICATE-----";
inline constexpr char kPemEndCertificate[] = "-----END CERTIFICATE-----";
inline constexpr char kPemBeginPublicKey[] = "-----BEGIN PUBLIC KEY-----";
inline constexpr char kPemEndPublicKey[] = "-----END PUBLIC KEY-----";
inline constexpr char kPemBeginRsaPrivateKey[] = "-----BEGIN RSA PRIVATE KEY-----";
inline constexpr char kPemEndRsaPrivateKey[] = "-----END RSA PRIVATE KEY-----";
inline constexpr char kPemBeginPrivateKey[] = "-----BEGIN PRIVATE KEY-----";
inline constexpr char kPemEndPrivateKey[] = "-----END PRIVATE KEY-----";
inline constexpr char kPemBeginEcPrivateKey[] = "-----BEGIN EC PRIVATE KEY-----";
inline constexpr char kPemEndEcPrivateKey[] = "-----END EC PRIVATE KEY-----";

// The block between the first begin marker and the first end marker in the canonical
// layout: begin marker, body lines of 64 characters, end marker, each line ended by "\n".
// Only Base64 characters of the body are kept. Empty (with an error line) when a marker is
// missing or the text is shorter than both markers.
SecureString reformatPem(const SecureString& text, const SecureString& beginMarker,
                         const SecureString& endMarker);

namespace PEM {

// The first certificate or public-key block, whichever comes first, canonical; empty (with
// "PEM header not found") when there is neither.
std::string getFirstCertificateOrPublicKey(const std::string& text);
// The first RSA, PKCS #8 or EC private-key block, canonical; empty without a log line when
// there is none.
SecureString getFirstPrivateKey(const SecureString& text);

} // namespace PEM

// Every certificate marker on a line of its own, no blank lines before an end marker, a
// final "\n"; the body lines stay as they are.
std::string normalizeCertificateChain(const std::string& text);
// The number of certificates; 0 (with an error line) when begin and end markers do not
// pair up.
int countPemCertificates(const std::string& text);
// Non-overlapping occurrences; 0 for an empty pattern.
std::size_t countOccurrences(const std::string& text, const std::string& pattern);
// The text with every occurrence of the marker on a line of its own and a final "\n".
// The marker must not be empty nor begin or end with "\n" (else empty, with an error line).
std::string separateMarkerLines(const std::string& text, const std::string& marker);
// The text with exactly one "\n" before every occurrence of the marker that follows other
// text. The same rule for the marker as separateMarkerLines.
std::string collapseNewlinesBeforeMarker(const std::string& text, const std::string& marker);

} // namespace vantorel
