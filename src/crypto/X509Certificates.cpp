/*
 * Reads, checks, writes and creates X.509 certificates in PEM text, using mbedTLS, OpenSSL and
 * bctoolbox. New root certificates, a pushed client certificate and a patched root file must pass
 * both the OpenSSL and the mbedTLS check before they replace a file. The client certificate lives
 * in a file and its private key in a LocalKeyHandler, so the code that stores them handles the two
 * as a pair. Self-signed certificates share one path: a context supplies key and random generator,
 * a writer is filled in, and the signed result is encoded as PEM. Queries parse the text anew on
 * each call, and no state is kept between calls.
 */
#include "crypto/X509Certificates.h"

#include "crypto/KeyHandling.h"
#include "crypto/LocalKeyHandler.h"
#include "crypto/PEM.h"
#include "misc/FileUtils.h"
#include "misc/log.h"

#include <bctoolbox/crypto.h>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mbedtls/oid.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace vantorel {

namespace {

// The assertion pins the text at 32 characters without its terminating NUL, so an edit that
// changes the length stops the build.
constexpr char kSelfSignedPersonalisation[] = "Tavimo self-signed DTLS cert gen";
static_assert(sizeof kSelfSignedPersonalisation - 1 == 32);
constexpr char kEcIdentityPersonalisation[] = "Tavimo SIP stack DTLS identity";
// Holds "CN=", the name and a NUL, which leaves room for a name of at most 512 - 3 - 1 = 508
// bytes.
constexpr std::size_t kSubjectBufferSize = 512;
constexpr std::size_t kCertificatePemBufferSize = 8192;
constexpr std::size_t kFingerprintBufferSize = 256;
constexpr std::size_t kInfoBufferSize = 1000;
constexpr std::time_t kValidBeforeCreation = 3600;
// 3650 * 86400 seconds, counted from the backdated start, so a new certificate expires 3650 days
// less one hour after its creation.
constexpr std::time_t kValidityPeriod = 315360000; // 3650 days

std::string qpvClientCertificatePath(const std::string& folder) {
    return folder + "/" + kQpvClientCertificateFileName;
}

// A memory BIO over the text; null (and the BIO line) when it cannot be made.
using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;
// BIO_new_mem_buf does not copy: the BIO reads straight from the string, which must therefore
// outlive it and stay unchanged. Passing a temporary string and keeping the returned BIO would
// leave it reading freed memory.
BioPtr memoryBio(const std::string& text, const char* failureLine) {
    BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), BIO_free);
    if (!bio) {
        VLOG_ERROR("%s", failureLine);
    }
    return bio;
}

// Certificates OpenSSL reads from the text one after the other; -1 without a BIO.
int countOpensslCertificates(const std::string& text) {
    // The -1 can't be mistaken for a count: countMbedtlsCertificates never returns a negative
    // number, so countRootCertificates sees a mismatch and reports 0.
    BioPtr bio = memoryBio(text, "Failed to create BIO");
    if (!bio) {
        return -1;
    }
    int count = 0;
    // Each read goes on where the last one stopped and skips text before the next certificate,
    // such as a version line. The loop ends at the first failure, so a damaged certificate also
    // hides the ones behind it.
    while (X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        X509_free(certificate);
        ++count;
    }
    // The read that ends the loop always fails; its error must not reach the TLS layer.
    ERR_clear_error();
    return count;
}

// A positive parse result is the number of certificates mbedTLS had to skip, while the readable
// ones are in the chain; it is accepted here, so the count covers what could be read. The length
// includes the terminating NUL because mbedTLS recognises PEM text by it.
int countMbedtlsCertificates(const std::string& text) {
    X509CrtContext chain;
    const int result = mbedtls_x509_crt_parse(
        chain.get(), reinterpret_cast<const unsigned char*>(text.c_str()), text.size() + 1);
    if (result < 0) {
        VLOG_ERROR("Failed to parse certificates, error code: %s", mbedtlsErrorText(result).c_str());
        return 0;
    }
    int count = 0;
    // The head of the chain is part of the context and exists even when nothing was parsed; its
    // raw length of 0 tells such an empty chain from one with a certificate.
    for (const mbedtls_x509_crt* certificate = chain.get();
         certificate != nullptr && certificate->raw.len > 0; certificate = certificate->next) {
        ++count;
    }
    return count;
}

// The value as mbedTLS prints names: characters outside printable ASCII become "?".
std::string printableValue(const mbedtls_asn1_buf& value) {
    // The ASN.1 value has a length but no terminating NUL, and it points into the parsed
    // certificate; the copy stays valid after that is freed. A NUL byte inside the value also
    // becomes "?" (0 < 32), so it can't cut the name short when the result is used as a C string.
    std::string text(reinterpret_cast<const char*>(value.p), value.len);
    for (char& character : text) {
        if (character < 32 || character == 127) {
            character = '?';
        }
    }
    return text;
}

// "%Y%m%d%H%M%S" in UTC; empty when it cannot be formatted.
std::string validityTime(std::time_t time) {
    std::tm calendar{};
    // Fourteen digits and the NUL, for instance "20250301120000" for 1 March 2025, 12:00:00 UTC.
    // mbedtls_x509write_crt_set_validity wants exactly this form.
    char text[16] = {};
    if (gmtime_r(&time, &calendar) == nullptr ||
        std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &calendar) == 0) {
        return "";
    }
    return text;
}

// Sets the names, keys, serial, digest and validity of a self-signed certificate; false
// (with the line of the failing step) when one cannot be set.
bool describeSelfSigned(mbedtls_x509write_cert* writer, mbedtls_pk_context* key, const char* subject) {
    mbedtls_x509write_crt_set_md_alg(writer, MBEDTLS_MD_SHA512);
    // The same key and, below, the same name serve as subject and issuer, which is what makes the
    // certificate self-signed. The writer stores the key's pointer without copying the key, so the
    // key must live until the certificate has been signed.
    mbedtls_x509write_crt_set_subject_key(writer, key);
    mbedtls_x509write_crt_set_issuer_key(writer, key);
    int result = mbedtls_x509write_crt_set_subject_name(writer, subject);
    if (result != 0) {
        VLOG_ERROR("mbedtls_x509write_crt_set_subject_name: %s", mbedtlsErrorText(result).c_str());
        return false;
    }
    result = mbedtls_x509write_crt_set_issuer_name(writer, subject);
    if (result != 0) {
        VLOG_ERROR("mbedtls_x509write_crt_set_issuer_name: %s", mbedtlsErrorText(result).c_str());
        return false;
    }
    MpiPtr serial = createMpi();
    result = mbedtls_mpi_lset(serial.get(), 1);
    // Setting the number and handing it over share one error check. mbedTLS copies the serial into
    // the writer, so the local number may go at the end of this function.
    if (result == 0) {
        result = mbedtls_x509write_crt_set_serial(writer, serial.get());
    }
    if (result != 0) {
        VLOG_ERROR("mbedtls_x509write_crt_set_serial: %s", mbedtlsErrorText(result).c_str());
        return false;
    }
    // Starting an hour back lets a peer whose clock runs slow by less than that accept a brand-new
    // certificate. The end is derived from this same moment, so the total span stays exactly
    // kValidityPeriod.
    const std::time_t notBefore = std::time(nullptr) - kValidBeforeCreation;
    const std::string start = validityTime(notBefore);
    if (start.empty()) {
        VLOG_ERROR("strftime (validity_start) failed");
        return false;
    }
    const std::string end = validityTime(notBefore + kValidityPeriod);
    if (end.empty()) {
        VLOG_ERROR("strftime (validity_end) failed");
        return false;
    }
    result = mbedtls_x509write_crt_set_validity(writer, start.c_str(), end.c_str());
    if (result != 0) {
        VLOG_ERROR("mbedtls_x509write_crt_set_validity: %s", mbedtlsErrorText(result).c_str());
        return false;
    }
    return true;
}

// The PEM text of a self-signed certificate under the name for the context's key; empty on
// failure.
std::string selfSignedCertificatePem(PkContext& context, const std::string& name) {
    char subject[kSubjectBufferSize];
    const int length = std::snprintf(subject, sizeof subject, "CN=%s", name.c_str());
    // snprintf returns the length it would have needed, so a result of 512 or more means the name
    // was cut. A 508-byte name gives 511 and passes; 509 bytes give 512, and the call is refused
    // instead of certifying a shortened name.
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof subject) {
        VLOG_ERROR("snprintf: ret=%d, sizeof(formatted_subject)=%zu", length, sizeof subject);
        return "";
    }
    X509WriteCrtContext writer;
    if (!describeSelfSigned(writer.get(), &context.pk, subject)) {
        return "";
    }
    std::string pem(kCertificatePemBufferSize, '\0');
    // Signs and encodes in one call. The context has to hold both the private key and a seeded
    // generator by now, since the generator supplies the randomness for signing.
    const int result = mbedtls_x509write_crt_pem(writer.get(), reinterpret_cast<unsigned char*>(pem.data()),
                                                 pem.size(), mbedtls_ctr_drbg_random, &context.ctrDrbg);
    if (result != 0) {
        VLOG_ERROR("mbedtls_x509write_crt_pem: %s", mbedtlsErrorText(result).c_str());
        return "";
    }
    // Going through c_str() ends the string at the NUL that mbedTLS writes after the text;
    // returning the buffer itself would carry all 8192 bytes along.
    return pem.c_str();
}

// Puts the previous key back after the new certificate could not be saved; no previous key
// means none is left.
void restoreQpvTlsPrivateKey(LocalKeyHandler& keyStore, const SecureString& previous) {
    // A failure here is just logged, because the caller already returns false for the certificate
    // that could not be written.
    const bool restored =
        previous.empty() ? keyStore.deleteQpvTlsPrivateKey() : keyStore.storeQpvTlsPrivateKey(previous);
    if (!restored) {
        VLOG_ERROR("Restoring the previous QPV TLS client key failed");
    }
}

// Key first, then the certificate in one step; a failed certificate write takes the key
// back, so that the certificate and the key in store always belong together.
bool saveQpvClientCertAndKey(const SecureString& privateKey, const std::string& certificate,
                             const std::string& folder, LocalKeyHandler& keyStore) {
    // Must be read before the next call overwrites it; this copy is what restoreQpvTlsPrivateKey
    // puts back if the file write fails.
    const SecureString previousKey = keyStore.fetchQpvTlsPrivateKey();
    if (!keyStore.storeQpvTlsPrivateKey(privateKey)) {
        return false;
    }
    if (!FileUtils::writeFileAtomically(qpvClientCertificatePath(folder), certificate)) {
        VLOG_ERROR("Saving QPV Client certificate failed at path: %s", folder.c_str());
        restoreQpvTlsPrivateKey(keyStore, previousKey);
        return false;
    }
    return true;
}

} // namespace

// The version is whatever stands before the first certificate, less one trailing newline. With
// "2.1\n" in front, the marker is found at 4 and "2.1" comes back. An empty path, a text without a
// certificate and a file that starts with one all give an empty string, so callers can't tell
// these cases apart.
std::string getRootCertsVersion(const std::string& path) {
    const std::string text = path.empty() ? "" : FileUtils::readFile(path);
    const std::size_t marker = text.find(kPemBeginCertificate);
    if (marker == std::string::npos) {
        VLOG_WARNING("getRootCertsVersion: No PEM certificate or version found in root certificate file: %s",
                     path.c_str());
        return "";
    }
    if (marker == 0) {
        VLOG(1, "getRootCertsVersion: Deploy root CA from app bundle");
        return "";
    }
    std::string version = text.substr(0, marker);
    // The marker is past position 0 here, so the version has at least one character and back() is
    // valid.
    if (version.back() == '\n') {
        version.pop_back();
    }
    VLOG(1, "<Current Root certificates version>: <%s>", version.c_str());
    return version;
}

bool setRootCertsVersion(const std::string& path, const std::string& version) {
    const std::string text = FileUtils::readFile(path);
    const std::size_t marker = text.find(kPemBeginCertificate);
    if (marker == std::string::npos) {
        VLOG_ERROR("Setter: No PEM certificate found in root certificate file!");
        return false;
    }
    VLOG(1, "Write new root certificates file with <version>: <%s>", version.c_str());
    // Keeps the text from the first marker on, so an earlier tag of whatever length is replaced,
    // not stacked. An empty version writes a lone "\n", which getRootCertsVersion reads back as an
    // empty version.
    return FileUtils::writeFileAtomically(path, version + "\n" + text.substr(marker));
}

bool setRootCertificates(const std::string& path, const std::string& version,
                         const std::vector<std::string>& certificates) {
    if (path.empty() || version.empty() || certificates.empty() || certificates.front().empty()) {
        return false;
    }
    // Compares for equality and not for order, so a lower version number replaces a higher one as
    // well. The false returned for an equal version means that nothing was written, not that
    // something failed.
    if (getRootCertsVersion(path) == version) {
        VLOG_WARNING("Current root Certs file is the same version: %s", version.c_str());
        return false;
    }
    return writeRootCertificates(path, version, certificates);
}

bool setRootCertificates(const char* path, const char* version, const char* const* certificates,
                         std::size_t count) {
    if (path == nullptr || version == nullptr || certificates == nullptr || count == 0 ||
        certificates[0] == nullptr) {
        return false;
    }
    std::vector<std::string> list;
    // A null after the first entry becomes an empty string and keeps its place in the list, so
    // that writeRootCertificates judges it instead of it being dropped silently.
    for (std::size_t i = 0; i < count; ++i) {
        list.emplace_back(certificates[i] == nullptr ? "" : certificates[i]);
    }
    return setRootCertificates(std::string(path), std::string(version), list);
}

// Builds the whole file in memory and writes it at the very end, so one bad entry leaves the
// current file untouched. Each entry contributes a single block; further certificates within the
// same entry are not taken over.
bool writeRootCertificates(const std::string& path, const std::string& version,
                           const std::vector<std::string>& certificates) {
    std::string text = version + "\n";
    for (const std::string& certificate : certificates) {
        const std::string block = PEM::getFirstCertificateOrPublicKey(certificate);
        // The format check also refuses a block that holds something other than a certificate,
        // such as a public key.
        if (block.empty() || !certificate_has_valid_pem_format(block)) {
            VLOG_ERROR("Invalid PEM format found. RootCerts are not replaced!");
            return false;
        }
        text += block;
        // Without the newline, the next certificate's begin marker would end up on the same line
        // as this one's end marker.
        if (text.back() != '\n') {
            text += '\n';
        }
    }
    // Checks the text as it will stand in the file, version line included. The mbedTLS half
    // matters most here, because it covers the whole chain while the OpenSSL half reads one
    // certificate.
    if (!certificate_has_valid_pem_format(text)) {
        VLOG_ERROR("The concatenated root certs result in invalid format for mbedtls or openssl!");
        return false;
    }
    if (!FileUtils::writeFileAtomically(path, text)) {
        VLOG_ERROR("Overwriting of root certificates file failed!");
        return false;
    }
    VLOG(1, "New root certificates file written with <version>: <%s>", version.c_str());
    return true;
}

bool patchRootCertificates(const std::string& path) {
    const std::string text = FileUtils::readFile(path);
    if (text.empty()) {
        VLOG_ERROR("Current root certificate file is empty - this cannot be right!");
        return false;
    }
    // Normalised in memory and checked before anything is written. A false from this function can
    // mean a failure or a file that was already in the wanted form; only true says that the file
    // changed.
    const std::string patched = normalizeCertificateChain(text);
    if (!certificate_has_valid_pem_format(patched)) {
        VLOG_ERROR("Invalid patched root certificate file. Before patching\n%s\n After patching\n%s",
                   text.c_str(), patched.c_str());
        return false;
    }
    if (patched == text) {
        VLOG(1, "RootCa file %s is already patched, no need to overwrite", path.c_str());
        return false;
    }
    // The new text replaces the file in one step: after a failure the old file is there,
    // whole, and nothing needs restoring.
    if (!FileUtils::writeFileAtomically(path, patched)) {
        VLOG_ERROR("Overwriting of root certificates file failed! Use backup file");
        return false;
    }
    return true;
}

// Takes three counts because each notices different damage. With three certificates and a corrupt
// second one, OpenSSL stops at 1 while mbedTLS skips it and finds 2. With a corrupt third one both
// find 2, and only the marker count of 3 shows the loss. The result is 0 in both cases, as it is
// for a text without certificates.
int countRootCertificates(const std::string& text) {
    const int openssl = countOpensslCertificates(text);
    const int mbedtls = countMbedtlsCertificates(text);
    const int markers = countPemCertificates(text);
    if (openssl != mbedtls) {
        VLOG_ERROR("Openssl (%d) and mbedtls (%d) count different number of certificates", openssl, mbedtls);
        return 0;
    }
    if (openssl != markers) {
        VLOG_ERROR(
            "Certificate count with Begin/End flag differs from Openssl and mbedtls certificates count.");
        return 0;
    }
    return openssl;
}

bool storePushedQpvClientCertAndKey(const SecureString& privateKeyPem, const std::string& certificatePem,
                                    const std::string& folder, LocalKeyHandler* keyStore) {
    // Taken before anything can be replaced, as it stands for the old certificate in the
    // comparison below.
    const std::string storedFingerprint = getQpvClientCertificateFingerprint(folder, true);
    if (privateKeyPem.empty() || certificatePem.empty() || folder.empty()) {
        return false;
    }
    const std::string certificate = PEM::getFirstCertificateOrPublicKey(certificatePem);
    VLOG(1, "cleanedPem: \n%s", certificate.c_str());
    if (certificate.empty() || !certificate_has_valid_pem_format(certificate)) {
        VLOG_ERROR("Invalid PEM format of pushed QPV certificate. Skip replacement!");
        return false;
    }
    // Keeps a store made for this call alive until the function returns; keyStore is a plain
    // pointer to it or to the caller's store and owns neither.
    std::shared_ptr<LocalKeyHandler> ownStore;
    if (keyStore == nullptr) {
        ownStore = std::make_shared<LocalKeyHandler>(folder, nullptr, "");
        keyStore = ownStore.get();
    }
    // Nothing counts as stored unless both halves are there: a certificate without a
    // fingerprint never equals another, and the stored key must belong to it.
    const std::string fingerprint = getCertificateFingerprint(certificate);
    if (!fingerprint.empty() && fingerprint == storedFingerprint &&
        isMatchingKeyPair(certificate, keyStore->fetchQpvTlsPrivateKey())) {
        // On this path the pushed private key has not been examined: the stored key already fits
        // the certificate, and it stays.
        VLOG_WARNING("Pushed QPV certificate is the same as the stored one - nothing to do.");
        return true;
    }
    const SecureString privateKey = PEM::getFirstPrivateKey(privateKeyPem);
    if (privateKey.empty() || !isValidPrivateKeyPem(privateKey)) {
        VLOG_ERROR("Invalid PEM format of pushed QPV private key. Skip replacement!");
        return false;
    }
    // Checked before saving, so a pair that doesn't belong together never displaces a working one.
    if (!isMatchingKeyPair(certificate, privateKey)) {
        VLOG_ERROR("Public key of QPV client certificate does not match pushed private key!");
        return false;
    }
    if (!saveQpvClientCertAndKey(privateKey, certificate, folder, *keyStore)) {
        return false;
    }
    // Computed from the file just written, so the log shows what is really on disk.
    VLOG(1, "Stored new QPV TLS client key and certificate with fingerprint: %s",
         getQpvClientCertificateFingerprint(folder, false).c_str());
    return true;
}

bool storePushedQpvClientCertAndKey(const char* privateKeyPem, const char* certificatePem,
                                    const char* folder) {
    // The null checks have to come first, because building a std::string from a null pointer is
    // undefined. The null key store passed on selects a store made for the folder.
    if (privateKeyPem == nullptr || certificatePem == nullptr || folder == nullptr) {
        return false;
    }
    return storePushedQpvClientCertAndKey(SecureString(privateKeyPem), certificatePem, folder, nullptr);
}

// An empty result stands for a missing file as well as for a certificate that could not be read.
// The log flag governs the lines written here; getCertificateFingerprint logs its own regardless.
std::string getQpvClientCertificateFingerprint(const std::string& folder, bool log) {
    const std::string path = qpvClientCertificatePath(folder);
    if (!FileUtils::fileExists(path)) {
        if (log) {
            VLOG(1, "Empty fingerprint because no QPV TLS client certificate at: %s", path.c_str());
        }
        return "";
    }
    const std::string fingerprint = getCertificateFingerprint(FileUtils::readFile(path));
    if (log) {
        VLOG(1, "Fingerprint of stored QPV TLS client certificate: %s", fingerprint.c_str());
    }
    return fingerprint;
}

// Empty when the file is missing, when mbedTLS can't read it or when its subject has no common
// name; the same log line is written for each of these.
std::string getQpvClientCertificateCommonName(const std::string& folder) {
    const std::string path = qpvClientCertificatePath(folder);
    const std::string commonName =
        FileUtils::fileExists(path) ? getCertificateCommonName(FileUtils::readFile(path)) : "";
    if (commonName.empty()) {
        VLOG(1, "Empty CN because no QPV TLS client certificate at: %s", path.c_str());
    }
    return commonName;
}

bool deletePushedQpvClientCertAndKey(const std::string& folder, LocalKeyHandler& keyStore) {
    // The key goes whatever becomes of the certificate; the key store logs its own failure.
    static_cast<void>(keyStore.deleteQpvTlsPrivateKey());
    const std::string path = qpvClientCertificatePath(folder);
    // A file that doesn't exist counts as deleted, so calling this twice succeeds both times. The
    // result speaks for the certificate alone, not for the key.
    if (FileUtils::fileExists(path) && !FileUtils::deleteFile(path)) {
        VLOG_ERROR("Deletion of MDM pushed QPV TLS client certificate failed");
        return false;
    }
    VLOG(1, "deletePushedQpvClientCertAndKey deleted key and certificate.");
    return true;
}

std::string createSelfSignedCertificate(const std::string& name, const SecureString& privateKeyPem) {
    PkContextPtr context = createPkContext(kSelfSignedPersonalisation);
    if (!context) {
        VLOG_ERROR("mbedtls_ctr_drbg_seed failed");
        return "";
    }
    if (privateKeyPem.empty()) {
        VLOG_ERROR("Empty key not supported for selfsigned certificate creation.");
        return "";
    }
    // Loads the key into the context that already carries the generator; selfSignedCertificatePem
    // then takes both from there.
    if (mbedtls_pk_parse_key_wrapper(*context, privateKeyPem) != 0) {
        VLOG_ERROR("Bad key. Could not create self signed certificate.");
        return "";
    }
    return selfSignedCertificatePem(*context, name);
}

SecureString createSelfSignedEcIdentity(const std::string& name) {
    PkContextPtr context = createPkContext(kEcIdentityPersonalisation);
    if (!context) {
        VLOG_ERROR("mbedtls_ctr_drbg_seed failed");
        return {};
    }
    // The setup allocates the EC key inside the pk context, and mbedtls_pk_ec hands out that inner
    // key for generation, so the order can't be swapped. An error from either step ends up in the
    // log line below.
    int result = mbedtls_pk_setup(&context->pk, mbedtls_pk_info_from_type(MBEDTLS_PK_ECKEY));
    if (result == 0) {
        result = mbedtls_ecp_gen_key(MBEDTLS_ECP_DP_SECP256R1, mbedtls_pk_ec(context->pk),
                                     mbedtls_ctr_drbg_random, &context->ctrDrbg);
    }
    if (result != 0) {
        VLOG_ERROR("mbedtls_ecp_gen_key: %s", mbedtlsErrorText(result).c_str());
        return {};
    }
    SecureString keyPem(kCertificatePemBufferSize, '\0');
    result = mbedtls_pk_write_key_pem(&context->pk, reinterpret_cast<unsigned char*>(keyPem.data()),
                                      keyPem.size());
    if (result != 0) {
        VLOG_ERROR("mbedtls_pk_write_key_pem: %s", mbedtlsErrorText(result).c_str());
        return {};
    }
    const std::string certificatePem = selfSignedCertificatePem(*context, name);
    if (certificatePem.empty()) {
        return {};
    }
    // Copying through c_str() drops the unused rest of the 8192-byte buffer. Otherwise the
    // certificate would follow a long run of NULs, and a reader of C strings would see the key
    // alone.
    SecureString identity(keyPem.c_str());
    identity.append(SecureString(certificatePem));
    return identity;
}

void writeSelfSignedCertificate(const SecureString& privateKeyPem, const std::string& folder) {
    const std::string path = folder + "/" + kDtlsCertificateName + ".pem";
    // Opening truncates the file before the certificate is made, so after a failure in
    // createSelfSignedCertificate the earlier certificate is gone too. The same constant gives the
    // file name and the certificate's common name.
    std::ofstream out = FileUtils::openOutputStream(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        VLOG_ERROR("Could not open: %s", path.c_str());
        return;
    }
    out << createSelfSignedCertificate(kDtlsCertificateName, privateKeyPem);
}

// The caller owns the result and must keep it while using names or other buffers from it, as they
// point into its memory. The queries below look at the head of the chain, thus at the first
// certificate in the text.
std::unique_ptr<X509CrtContext> parsePemCertificate(const std::string& pem) {
    if (pem.empty()) {
        return nullptr;
    }
    auto certificate = std::make_unique<X509CrtContext>();
    if (mbedtls_x509_crt_parse_wrapper(certificate->get(), pem) != 0) {
        return nullptr;
    }
    return certificate;
}

std::string getCertificateFingerprint(const std::string& pem) {
    std::unique_ptr<bctbx_x509_certificate_t, decltype(&bctbx_x509_certificate_free)> certificate(
        bctbx_x509_certificate_new(), bctbx_x509_certificate_free);
    if (bctbx_x509_certificate_parse(certificate.get(), pem.c_str(), pem.size() + 1) != 0) {
        return "";
    }
    char fingerprint[kFingerprintBufferSize] = {};
    // BCTBX_MD_UNDEFINED makes bctoolbox use the digest of the certificate's own signature, so a
    // certificate created here gets a SHA-512 fingerprint. Its 64 bytes, each as two hex digits
    // with a separator, take about 192 characters plus the algorithm's name, which fits the
    // buffer.
    const int32_t result = bctbx_x509_certificate_get_fingerprint(certificate.get(), fingerprint,
                                                                  sizeof fingerprint, BCTBX_MD_UNDEFINED);
    if (result <= 0) {
        VLOG_ERROR("bctbx_x509_certificate_get_fingerprint: %d", result);
        return "";
    }
    VLOG(1, "bctbx_x509_certificate_get_fingerprint: %d", result);
    return fingerprint;
}

std::string getCertificateCommonName(const std::string& pem) {
    const std::unique_ptr<X509CrtContext> certificate = parsePemCertificate(pem);
    if (!certificate) {
        return "";
    }
    // The attribute itself, not the subject text after "CN=": that would carry the
    // attributes behind it, and a "CN=" inside another attribute's value.
    for (const mbedtls_x509_name* name = &certificate->get()->subject; name != nullptr; name = name->next) {
        // The first name entry is part of the certificate structure, so it exists, with a null
        // OID, even when the subject has no attributes. MBEDTLS_OID_CMP gives 0 for equal, like
        // memcmp.
        if (name->oid.p != nullptr && MBEDTLS_OID_CMP(MBEDTLS_OID_AT_CN, &name->oid) == 0) {
            return printableValue(name->val);
        }
    }
    VLOG_ERROR("No CN= found in certificate subject.");
    return "";
}

std::string getCertificateValidity(const std::string& pem) {
    // An empty text is passed as null so that it is reported as a missing buffer and not as a
    // parse error.
    std::string validity = bctbx_mbedtls_vantorel_get_validity_from_pem_buffer(
        pem.empty() ? nullptr : pem.c_str(), pem.size() + 1);
    if (validity.empty()) {
        VLOG_ERROR("bctbx_mbedtls_vantorel_get_validity_from_pem_buffer() failed");
    }
    return validity;
}

bool isCertificateExpiringWithinMonths(const std::string& pem, int months) {
    return bctbx_mbedtls_vantorel_is_cert_expired_in_x_months_file_buffer(pem.c_str(), pem.size() + 1,
                                                                          months);
}

namespace {

// Certificate times are in UTC, hence timegm and not mktime, which would apply the local time
// zone. struct tm counts years from 1900 and months from 0: March 2025 becomes 125 and 2.
std::time_t secondsSinceEpoch(const mbedtls_x509_time& time) {
    std::tm parts{};
    parts.tm_year = time.year - 1900;
    parts.tm_mon = time.mon - 1;
    parts.tm_mday = time.day;
    parts.tm_hour = time.hour;
    parts.tm_min = time.min;
    parts.tm_sec = time.sec;
    return timegm(&parts);
}

} // namespace

bool isCertificatePastHalfItsLifetime(const std::string& pem) {
    const std::unique_ptr<X509CrtContext> certificate = parsePemCertificate(pem);
    if (!certificate) {
        return true;
    }
    const std::time_t from = secondsSinceEpoch(certificate->get()->valid_from);
    const std::time_t to = secondsSinceEpoch(certificate->get()->valid_to);
    // Adds half the span to the start: a certificate valid for 3650 days passes the mark 1825 days
    // after valid_from. At the exact midpoint the answer is still false.
    return std::time(nullptr) > from + (to - from) / 2;
}

std::string getCertificateInfo(const std::string& pem) {
    const std::unique_ptr<X509CrtContext> certificate = parsePemCertificate(pem);
    if (!certificate) {
        return "";
    }
    char info[kInfoBufferSize] = {};
    // mbedTLS returns a negative value when the description doesn't fit, so one longer than 999
    // characters gives an empty result, not a shortened one.
    if (mbedtls_x509_crt_info(info, sizeof info, "", certificate->get()) <= 0) {
        VLOG_ERROR("mbedtls_x509_crt_info() failed");
        return "";
    }
    return info;
}

bool certificate_has_valid_pem_format(const std::string& pem) {
    // mbedTLS is asked only after OpenSSL has accepted the text.
    if (certificate_has_valid_pem_format_openssl(pem) && certificate_has_valid_pem_format_mbedtls(pem)) {
        VLOG(1, "Certificate is in valid PEM format.\n");
        return true;
    }
    VLOG_ERROR("Certificate is not in valid PEM format.\n");
    return false;
}

bool certificate_has_valid_pem_format_openssl(const std::string& pem) {
    BioPtr bio = memoryBio(pem, "certificate_has_valid_pem_format_openssl: Unable to create BIO\n");
    if (!bio) {
        return false;
    }
    // Reads just the first certificate and skips text in front of it. A damaged second one goes
    // unnoticed here; the mbedTLS check is the one that finds it.
    X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
    if (certificate == nullptr) {
        ERR_clear_error();
        return false;
    }
    X509_free(certificate);
    return true;
}

bool certificate_has_valid_pem_format_mbedtls(const std::string& pem) {
    X509CrtContext chain;
    // Zero means that each certificate in the text was read. A positive result, with some of them
    // skipped, counts as invalid here, unlike in countMbedtlsCertificates.
    return mbedtls_x509_crt_parse(chain.get(), reinterpret_cast<const unsigned char*>(pem.c_str()),
                                  pem.size() + 1) == 0;
}

int bctbx_mbedtls_vantorel_add_time_interval(mbedtls_x509_time& time, int months) {
    if (time.year < 1 || time.mon < 1 || time.day < 1) {
        VLOG_ERROR("%s line %d: Bad given point of time: %i %i %i", __func__, __LINE__, time.year, time.mon,
                   time.day);
        return -1;
    }
    // Counts the date in months, in 64 bits so that a large interval can't overflow. February 2025
    // moved by -3 is 2025 * 12 + 2 - 3 = 24299.
    const std::int64_t inMonths = std::int64_t{time.year} * 12 + time.mon + months;
    if (inMonths <= 0) {
        VLOG_ERROR("%s line %d: Bad result: in_months=%lld", __func__, __LINE__,
                   static_cast<long long>(inMonths));
        return -2;
    }
    // Months run from 1 to 12, so 1 is taken off before dividing and added back to the remainder:
    // 24298 / 12 = 2024 and 24298 % 12 + 1 = 11, November 2024. Without this, a December would
    // land in month 0 of the next year.
    time.year = static_cast<int>((inMonths - 1) / 12);
    time.mon = static_cast<int>((inMonths - 1) % 12 + 1);
    return 0;
}

bool _bctbx_mbedtls_vantorel_is_cert_expired_in_x_months(const mbedtls_x509_crt& certificate, int months) {
    mbedtls_x509_time renewalTime = certificate.valid_to;
    bool expiring = false;
    // Moves a copy of the end date back to the moment from which renewal is due: valid until 15
    // June with 3 months gives 15 March, and from then on the answer is true. On failure the copy
    // is unchanged and the result is already fixed as expiring.
    if (bctbx_mbedtls_vantorel_add_time_interval(renewalTime, -months) != 0) {
        VLOG_ERROR("%s line %d: Point of time cannot be calculated. Assume expiration!", __func__, __LINE__);
        expiring = true;
    }
    if (mbedtls_x509_time_is_past(&renewalTime)) {
        VLOG_WARNING("%s line %d: Client Certificate expires soon", __func__, __LINE__);
        expiring = true;
    }
    return expiring;
}

bool bctbx_mbedtls_vantorel_is_cert_expired_in_x_months_file_buffer(const char* buffer, std::size_t length,
                                                                    int months) {
    // Comes before the buffer check, so an interval below one month answers true even for a null
    // buffer. Past this point, a missing or unreadable certificate answers false, whereas
    // isCertificatePastHalfItsLifetime answers true for one it can't read.
    if (months < 1) {
        return true;
    }
    if (buffer == nullptr) {
        VLOG_ERROR("%s line %d: no valid certificate buffer given", __func__, __LINE__);
        return false;
    }
    X509CrtContext certificate;
    if (mbedtls_x509_crt_parse(certificate.get(), reinterpret_cast<const unsigned char*>(buffer), length) !=
        0) {
        VLOG_ERROR("%s line %d: mbedtls_x509_crt_parse_file() failed", __func__, __LINE__);
        return false;
    }
    return _bctbx_mbedtls_vantorel_is_cert_expired_in_x_months(*certificate.get(), months);
}

std::string bctbx_mbedtls_vantorel_get_validity_from_pem_buffer(const char* buffer, std::size_t length) {
    if (buffer == nullptr) {
        VLOG_ERROR("%s line %d: no valid certificate buffer given", __func__, __LINE__);
        return "";
    }
    X509CrtContext certificate;
    if (mbedtls_x509_crt_parse(certificate.get(), reinterpret_cast<const unsigned char*>(buffer), length) !=
        0) {
        VLOG_ERROR("%s line %d: mbedtls_x509_crt_parse_file() failed", __func__, __LINE__);
        return "";
    }
    const mbedtls_x509_time& end = certificate.get()->valid_to;
    char text[32] = {};
    // Prints the UTC end date as stored and leaves out the seconds: 5 January 2030, 07:09:30
    // becomes "2030-01-05 07:09", 16 characters in a buffer of 32.
    const int written = std::snprintf(text, sizeof text, "%04i-%02i-%02i %02i:%02i", end.year, end.mon,
                                      end.day, end.hour, end.min);
    if (written < 1) {
        VLOG_ERROR("%s line %d: asprintf() returned string of length<1", __func__, __LINE__);
        return "";
    }
    return text;
}

} // namespace vantorel
