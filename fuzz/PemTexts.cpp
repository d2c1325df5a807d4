// PEM texts as they arrive from provisioning, device management and root CA files: block
// picking and the canonical layout, the marker normalisation of root CA files, and the
// certificate queries (common name, validity, counts) over arbitrary text.
//
// Properties: a reformatted block has the canonical layout and reformats to itself; a
// normalised chain has every marker on a line of its own, ends with a line feed and
// normalises to itself; the root CA count never exceeds the marker count; a common name
// holds printable characters only.
//
// Seeds: the text seeds of corpus/PemTexts, and (written at start into TAVIMO_FUZZ_CORPUS)
// real certificates made with a fresh key: alone, as a root CA file with a version tag,
// glued back to back, with CR LF, and with the body on one line.

#include "FuzzSupport.h"
#include "crypto/KeyHandling.h"
#include "crypto/PEM.h"
#include "crypto/X509Certificates.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace vantorel;
using fuzz::require;

namespace {

constexpr std::size_t kPemLineLength = 64;

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void checkCanonicalBlock(const std::string& block, const std::string& begin, const std::string& end) {
    require(startsWith(block, begin + "\n") && endsWith(block, "\n" + end + "\n"), "block keeps its markers");
    const std::string body = block.substr(begin.size() + 1, block.size() - begin.size() - end.size() - 2);
    std::size_t lineStart = 0;
    while (lineStart < body.size()) {
        const std::size_t lineEnd = body.find('\n', lineStart);
        require(lineEnd != std::string::npos, "body lines end with a line feed");
        const std::size_t length = lineEnd - lineStart;
        require(length == kPemLineLength || lineEnd + 1 == body.size(), "only the last body line is short");
        require(length > 0 && length <= kPemLineLength, "body lines hold 1 to 64 characters");
        lineStart = lineEnd + 1;
    }
}

void checkReformat(const std::string& text, const char* begin, const char* end) {
    const SecureString block = reformatPem(text, begin, end);
    if (block.empty()) {
        return;
    }
    const std::string plain(block.data(), block.size());
    checkCanonicalBlock(plain, begin, end);
    const SecureString again = reformatPem(block, begin, end);
    require(std::string(again.data(), again.size()) == plain, "a canonical block reformats to itself");
}

void checkMarkersOnOwnLines(const std::string& text, const std::string& marker) {
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        require(at == 0 || text[at - 1] == '\n', "a marker starts its line");
        require(at + marker.size() < text.size() && text[at + marker.size()] == '\n',
                "a marker ends its line");
    }
}

void checkChain(const std::string& text) {
    const std::string normalised = normalizeCertificateChain(text);
    require(normalised.empty() || normalised.back() == '\n', "a normalised chain ends with a line feed");
    checkMarkersOnOwnLines(normalised, kPemBeginCertificate);
    checkMarkersOnOwnLines(normalised, kPemEndCertificate);
    require(normalizeCertificateChain(normalised) == normalised, "normalising twice changes nothing");
}

void checkCertificates(const std::string& text) {
    const int count = countRootCertificates(text);
    require(count >= 0 && count <= countPemCertificates(text), "counted certificates have markers");
    certificate_has_valid_pem_format(text);
    for (const char character : getCertificateCommonName(text)) {
        require(character >= 32 && character != 127, "common names are printable");
    }
    getCertificateValidity(text);
    getCertificateInfo(text);
    isCertificateExpiringWithinMonths(text, 12);
    const std::string first = PEM::getFirstCertificateOrPublicKey(text);
    require(first.empty() || PEM::getFirstCertificateOrPublicKey(first) == first,
            "a picked block picks itself");
    PEM::getFirstPrivateKey(text);
}

void writeSeed(const std::string& folder, const std::string& name, const std::string& content) {
    std::ofstream(folder + "/" + name, std::ios::binary) << content;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

void writeSeeds(const std::string& folder) {
    const SecureString key = generateRsaPrivateKey();
    const std::string first = createSelfSignedCertificate("seed, O=Tavimo, OU=Fuzz", key);
    const std::string second = createSelfSignedCertificate("second", key);
    writeSeed(folder, "certificate", first);
    writeSeed(folder, "root-file", "roots 1\n" + first + second);
    writeSeed(folder, "back-to-back", first.substr(0, first.size() - 1) + second);
    writeSeed(folder, "crlf", replaceAll(first + second, "\n", "\r\n"));
    const std::size_t bodyStart = first.find('\n') + 1;
    const std::size_t bodyEnd = first.find(kPemEndCertificate);
    writeSeed(folder, "one-line",
              first.substr(0, bodyStart) +
                  replaceAll(first.substr(bodyStart, bodyEnd - bodyStart), "\n", "") + first.substr(bodyEnd));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietLog();
    if (const char* corpus = std::getenv("TAVIMO_FUZZ_CORPUS")) {
        writeSeeds(corpus);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkReformat(text, kPemBeginCertificate, kPemEndCertificate);
    checkReformat(text, kPemBeginRsaPrivateKey, kPemEndRsaPrivateKey);
    checkChain(text);
    checkCertificates(text);
    return 0;
}
