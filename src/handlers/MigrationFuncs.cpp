/*
 * Moves a database key from one device to another inside a JSON package. The sending side,
 * createEncDbKeyPack, matches the session id, checks the receiver's certificate and encrypts the
 * key to it through packageDbKey. The receiving side, extractDbKey, has validateDbKeyPackage check
 * the fields, then decrypts with the private key and compares fingerprints. Session id, cipher id,
 * modulus and fingerprint tie the two sides together, so a change to one side's format needs the
 * same change on the other. Failures are logged and come back as empty values, or as an error
 * entry in the validated JSON.
 */
#include "handlers/MigrationFuncs.h"

#include "crypto/Base64.h"
#include "crypto/CryptKey.h"
#include "crypto/KeyHandling.h"
#include "crypto/MbedtlsCppFunctions.h"
#include "crypto/PEM.h"
#include "crypto/X509Certificates.h"
#include "misc/log.h"
#include "misc/timetext.h"

#include <chrono>
#include <mbedtls/x509_crt.h>

namespace vantorel {

namespace {

// validateDbKeyPackage reports a refusal under this key and extractDbKey looks for it there.
constexpr const char* kErrorKey = "error";

std::int64_t nowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Every certificate of the text that mbedTLS reads; false when it reads none.
bool parseCertificates(mbedtls_x509_crt& chain, const std::string& pem) {
    // For PEM input mbedTLS wants the terminating null counted in the length, hence the + 1. A
    // positive result is the number of certificates it could not parse, which is accepted as long
    // as one was read.
    const int result =
        mbedtls_x509_crt_parse(&chain, reinterpret_cast<const unsigned char*>(pem.c_str()), pem.size() + 1);
    return result >= 0 && chain.raw.p != nullptr;
}

// The common name names the user, with or without the domain.
bool namesUser(const std::string& commonName, const std::string& userId) {
    // The "@" is part of the compared prefix, so for user "anna" a name beginning "anna@" matches
    // but "annabel" does not. An empty user id matches nothing.
    return !userId.empty() && (commonName == userId || commonName.rfind(userId + "@", 0) == 0);
}

} // namespace

// extractDbKey recomputes the fingerprint with this function, so the sender must pass one made
// with the same label or the key is refused.
std::string migrationDbKeyFingerprint(const SecureBytes& key) {
    return getDbKeyFingerprint(key, kMigrationFingerprintLabel);
}

// Returns an empty string when the certificate is accepted, otherwise the reason for the refusal.
std::string checkMigrationCertificate(const std::string& certificatePem, const std::string& rootCertificatesPem,
                                      const std::string& userId) {
    // The PEM extraction in createEncDbKeyPack may also yield a bare public key, which stops here.
    if (certificatePem.find(kPemBeginCertificate) == std::string::npos) {
        return "not a certificate";
    }
    X509CrtContext certificate;
    if (!parseCertificates(*certificate.get(), certificatePem)) {
        return "the certificate cannot be read";
    }
    X509CrtContext roots;
    if (!parseCertificates(*roots.get(), rootCertificatesPem)) {
        return "no root certificates";
    }
    std::uint32_t flags = 0;
    // No expected name is passed to mbedTLS, so the common name is compared separately below.
    if (mbedtls_x509_crt_verify(certificate.get(), roots.get(), nullptr, nullptr, &flags, nullptr, nullptr) != 0) {
        // The flags are a bit mask and several may be set; a date problem is reported first, even
        // if the chain fails as well.
        if ((flags & (MBEDTLS_X509_BADCERT_EXPIRED | MBEDTLS_X509_BADCERT_FUTURE)) != 0) {
            return "the certificate is outside its dates";
        }
        return "the certificate does not chain to the organisation's root";
    }
    if (!namesUser(getCertificateCommonName(certificatePem), userId)) {
        return "the certificate names another user";
    }
    return {};
}

// The key travels as Base64 text, which extractDbKey decodes again after decryption.
std::string packageDbKey(const std::string& certificatePem, const SecureBytes& key, const std::string& fingerprint,
                         const std::string& sessionId, const std::string& userId) {
    return packageDbKey(certificatePem, base64Encode(key), fingerprint, sessionId, userId);
}

std::string packageDbKey(const std::string& certificatePem, const SecureString& keyBase64,
                         const std::string& fingerprint, const std::string& sessionId, const std::string& userId) {
    const std::string modulus = getModulusFromCertificate(certificatePem);
    const std::string encrypted = encryptWithPubKeyFromCert(certificatePem, keyBase64);
    // An empty modulus or ciphertext means a helper failed, and no partial package is built.
    if (modulus.empty() || encrypted.empty()) {
        VLOG_ERROR("packageDbKey fails");
        return {};
    }
    const nlohmann::json package = {{"user_id", userId},
                                    {"session_id", sessionId},
                                    {"dbkey_fingerprint", fingerprint},
                                    {"encrypted_dbkey", encrypted},
                                    {"sqlite_cipherid", kMigrationCipherId},
                                    {"pubkey_modulus", modulus},
                                    {"created", formatIsoTime(nowMilliseconds())}};
    return package.dump();
}

std::string createEncDbKeyPack(const std::string& certificateAnswer, const SecureBytes& key,
                               const std::string& fingerprint, const std::string& sessionId,
                               const std::string& userId, const std::string& rootCertificatesPem) {
    try {
        const nlohmann::json answer = nlohmann::json::parse(certificateAnswer, nullptr, true, false);
        const auto given = answer.find("session_id");
        // A missing session id becomes JSON null, which equals no string, so the comparison below
        // refuses it just like a wrong one.
        const nlohmann::json answerSessionId = given == answer.end() ? nlohmann::json() : *given;
        if (answerSessionId != nlohmann::json(sessionId)) {
            VLOG_ERROR("Migration: SessionId of fetched migration_certificate does not match! '%s' != '%s'",
                       answerSessionId.dump().c_str(), sessionId.c_str());
            return {};
        }
        // A missing or non-text certificate node throws here and ends in the catch below.
        const std::string certificate =
            PEM::getFirstCertificateOrPublicKey(answer.at("migration_certificate").get<std::string>());
        if (certificate.empty()) {
            VLOG_ERROR("Migration: No PEM formatted certificate can be extracted from JSON node "
                       "migration_certificate!");
            return {};
        }
        // The key goes only to a device of this user that the organisation vouches for.
        const std::string refusal = checkMigrationCertificate(certificate, rootCertificatesPem, userId);
        if (!refusal.empty()) {
            VLOG_ERROR("Migration: The migration certificate is refused: %s", refusal.c_str());
            return {};
        }
        // The package is parsed again so that it is nested as an object, not as a quoted string.
        // If packageDbKey failed, parsing its empty result throws and the catch returns an empty
        // string.
        const nlohmann::json envelope = {
            {"encDbKeyPack", nlohmann::json::parse(packageDbKey(certificate, key, fingerprint, sessionId, userId))}};
        return envelope.dump();
    } catch (const std::exception& error) {
        VLOG_ERROR("Migration: Catch: Exception thrown: %s", error.what());
        return {};
    }
}

// Returns the parsed package, with an error entry added when a check fails. The first failing
// check decides the message, and missing data is ruled out before any value is compared.
nlohmann::json validateDbKeyPackage(const std::string& package, const std::string& expectedSessionId,
                                    const std::string& expectedModulus) {
    nlohmann::json result = {{kErrorKey, ""}};
    try {
        result = nlohmann::json::parse(package, nullptr, true, false);
        const auto sessionId = result.at("session_id").get<std::string>();
        const auto fingerprint = result.at("dbkey_fingerprint").get<std::string>();
        const auto encrypted = result.at("encrypted_dbkey").get<std::string>();
        const auto cipherId = result.at("sqlite_cipherid").get<std::string>();
        const auto modulus = result.at("pubkey_modulus").get<std::string>();
        if (sessionId.empty() || encrypted.empty() || cipherId.empty() || modulus.empty() || fingerprint.empty()) {
            VLOG(1, "Missing field(s) in JSON object!");
            result[kErrorKey] = "Missing data";
        } else if (cipherId != kMigrationCipherId) {
            VLOG(1, "Not supported %s !", cipherId.c_str());
            result[kErrorKey] = "Unsupported cipher Id";
        } else if (sessionId != expectedSessionId) {
            VLOG_ERROR("Package was created with wrong session id: %s", sessionId.c_str());
            result[kErrorKey] = "Wrong session id";
        } else if (modulus != expectedModulus) {
            VLOG_ERROR("Modulus of package (public key) and private key differ!");
            result[kErrorKey] = "Bad modulus";
        }
    } catch (const std::exception& error) {
        VLOG_ERROR("Exception thrown: %s", error.what());
        // A package such as "[1]" parses but is an array, and setting a string key on it would
        // throw again, out of this handler.
        if (!result.is_object()) {
            result = nlohmann::json::object();
        }
        result[kErrorKey] = error.what();
    }
    return result;
}

SecureBytes extractDbKey(const std::string& package, const SecureString& privateKeyPem,
                         const std::string& expectedSessionId) {
    // The expected modulus comes from the private key itself, so a package made for another key
    // pair is refused before decryption is tried.
    const nlohmann::json checked =
        validateDbKeyPackage(package, expectedSessionId, getModulusFromPrivateKey(privateKeyPem));
    const auto error = checked.find(kErrorKey);
    // Success leaves no error entry, so any value but null counts as failure, even one the package
    // brought along itself.
    if (error != checked.end() && !error->is_null()) {
        VLOG_ERROR("JSON validation failed!");
        return {};
    }
    const SecureString keyBase64 =
        decryptWithPrivateKey(checked.at("encrypted_dbkey").get<std::string>(), privateKeyPem);
    SecureBytes key = base64Decode(keyBase64);
    // Shows whether decryption and decoding gave back the key that the sender fingerprinted.
    // Validation has already proved both fields read here to be strings, so the lookups do not
    // throw.
    if (migrationDbKeyFingerprint(key) != checked.at("dbkey_fingerprint").get<std::string>()) {
        VLOG_ERROR("Migration: Fingerprint of extracted DB key is different from extracted fingerprint!");
        return {};
    }
    return key;
}

} // namespace vantorel
