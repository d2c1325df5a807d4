#include "crypto/PEM.h"

#include "misc/Helper.h"
#include "misc/log.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace vantorel {

namespace {

constexpr std::size_t kPemLineLength = 64;

struct MarkerPair {
    const char* begin;
    const char* end;
};

// In the order that wins when two kinds start at the same place.
constexpr std::array<MarkerPair, 3> kPrivateKeyMarkers = {{
    {kPemBeginRsaPrivateKey, kPemEndRsaPrivateKey},
    {kPemBeginPrivateKey, kPemEndPrivateKey},
    {kPemBeginEcPrivateKey, kPemEndEcPrivateKey},
}};

// Copies the characters to the output position and moves it on.
void put(char*& out, const char* characters, std::size_t count) {
    std::memcpy(out, characters, count);
    out += count;
}

bool isUsableMarker(const std::string& marker) {
    if (marker.empty() || marker.front() == '\n' || marker.back() == '\n') {
        VLOG_ERROR("Substring shall not be empty and not begin or end with newline!");
        return false;
    }
    return true;
}

// A line break goes between the text so far and the piece unless one is there already.
void appendOnOwnLine(std::string& result, std::string_view piece) {
    if (!result.empty() && result.back() != '\n' && piece.front() != '\n') {
        result += '\n';
    }
    result += piece;
}

} // namespace

SecureString reformatPem(const SecureString& text, const SecureString& beginMarker,
                         const SecureString& endMarker) {
    if (text.size() < beginMarker.size() + endMarker.size()) {
        VLOG_ERROR("Input string shorter than PEM begin and end string! Invalid PEM!");
        return {};
    }
    const std::size_t begin = text.find(beginMarker);
    if (begin == SecureString::npos) {
        VLOG_ERROR("PEM header not found");
        return {};
    }
    const std::size_t end = text.find(endMarker);
    if (end == SecureString::npos) {
        VLOG_ERROR("PEM tail not found");
        return {};
    }
    // An end marker before the begin marker leaves an empty body.
    const std::size_t bodyStart = begin + beginMarker.size();
    const std::size_t bodyEnd = std::max(bodyStart, end);
    const std::size_t bodyLength = bodyEnd - bodyStart;

    SecureString result(beginMarker.size() + endMarker.size() + bodyLength + bodyLength / kPemLineLength + 3,
                        '\0');
    char* const first = result.data();
    char* out = first;
    put(out, beginMarker.data(), beginMarker.size());
    *out++ = '\n';
    std::size_t lineLength = 0;
    for (const char* character = text.data() + bodyStart; character != text.data() + bodyEnd; ++character) {
        if (!Helper::isBase64Char(*character)) {
            continue;
        }
        *out++ = *character;
        if (++lineLength == kPemLineLength) {
            *out++ = '\n';
            lineLength = 0;
        }
    }
    if (out[-1] != '\n') {
        *out++ = '\n';
    }
    put(out, endMarker.data(), endMarker.size());
    *out++ = '\n';
    result.resize(static_cast<std::size_t>(out - first));
    return result;
}

namespace PEM {

std::string getFirstCertificateOrPublicKey(const std::string& text) {
    const std::size_t certificate = text.find(kPemBeginCertificate);
    const std::size_t publicKey = text.find(kPemBeginPublicKey);
    // Neither found: the certificate markers make reformatPem report the missing header.
    const bool isCertificate = certificate <= publicKey;
    const SecureString block = reformatPem(text, isCertificate ? kPemBeginCertificate : kPemBeginPublicKey,
                                           isCertificate ? kPemEndCertificate : kPemEndPublicKey);
    return std::string(block.data(), block.size());
}

SecureString getFirstPrivateKey(const SecureString& text) {
    const MarkerPair* earliest = nullptr;
    std::size_t earliestPosition = SecureString::npos;
    for (const MarkerPair& markers : kPrivateKeyMarkers) {
        const std::size_t position = text.find(markers.begin);
        if (position < earliestPosition) {
            earliest = &markers;
            earliestPosition = position;
        }
    }
    if (earliest == nullptr) {
        return {};
    }
    return reformatPem(text, earliest->begin, earliest->end);
}

} // namespace PEM

std::string normalizeCertificateChain(const std::string& text) {
    return collapseNewlinesBeforeMarker(
        separateMarkerLines(separateMarkerLines(text, kPemBeginCertificate), kPemEndCertificate),
        kPemEndCertificate);
}

int countPemCertificates(const std::string& text) {
    const std::size_t begins = countOccurrences(text, kPemBeginCertificate);
    const std::size_t ends = countOccurrences(text, kPemEndCertificate);
    if (begins != ends) {
        VLOG_ERROR("Inconsistent number of BEGIN and END certificates flags");
        return 0;
    }
    return static_cast<int>(begins);
}

std::size_t countOccurrences(const std::string& text, const std::string& pattern) {
    if (pattern.empty()) {
        return 0;
    }
    std::size_t count = 0;
    for (std::size_t at = text.find(pattern); at != std::string::npos;
         at = text.find(pattern, at + pattern.size())) {
        ++count;
    }
    return count;
}

std::string separateMarkerLines(const std::string& text, const std::string& marker) {
    if (!isUsableMarker(marker)) {
        return "";
    }
    const std::string_view all(text);
    std::string result;
    std::size_t from = 0;
    for (std::size_t at = all.find(marker); at != std::string_view::npos; at = all.find(marker, from)) {
        if (at > from) {
            appendOnOwnLine(result, all.substr(from, at - from));
        }
        appendOnOwnLine(result, marker);
        from = at + marker.size();
    }
    if (from < all.size()) {
        appendOnOwnLine(result, all.substr(from));
    }
    if (!result.empty() && result.back() != '\n') {
        result += '\n';
    }
    return result;
}

std::string collapseNewlinesBeforeMarker(const std::string& text, const std::string& marker) {
    if (!isUsableMarker(marker)) {
        return "";
    }
    const std::string_view all(text);
    std::string result;
    std::size_t from = 0;
    for (std::size_t at = all.find(marker); at != std::string_view::npos; at = all.find(marker, from)) {
        std::string_view before = all.substr(from, at - from);
        if (!before.empty()) {
            before.remove_suffix(before.size() - (before.find_last_not_of('\n') + 1));
            result += before;
            result += '\n';
        }
        result += marker;
        from = at + marker.size();
    }
    result += all.substr(from);
    return result;
}

} // namespace vantorel
