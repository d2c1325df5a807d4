/*
 * Builds, signs, checks and opens the JSON package that carries the database key from the old
 * device to the new one. For sending, createEncDbKeyPack checks the server's certificate answer
 * and wraps what packageDbKey makes, while signDbKeyPackage ties a package to the hash of the
 * uploaded chat database. For receiving, checkDbKeyPackageSigner, isSignedChatDb and extractDbKey
 * each test a different aspect and do not call one another, so the caller has to combine them. The
 * certificate rules of both directions meet in userCertificateRefusal. Nothing is kept between
 * calls.
 */
#include "handlers/migration/MigrationFuncs.h"

#include "crypto/Base64.h"
#include "crypto/CryptKey.h"
#include "crypto/KeyHandling.h"
#include "crypto/MbedtlsCppFunctions.h"
#include "crypto/PEM.h"
#include "crypto/X509Certificates.h"
#include "misc/log.h"
#include "misc/timetext.h"

#include <array>
#include <chrono>
#include <fstream>
#include <mbedtls/md.h>
#include <mbedtls/sha256.h>
#include <mbedtls/x509_crt.h>
#include <vector>

namespace vantorel {

namespace {

constexpr const char* kErrorKey = "error";
// These three names are part of the package format: signing writes them and checking looks them
// up, so a rename on one device makes the other refuse the package.
constexpr const char* kSignatureKey = "signature";
constexpr const char* kSignerKey = "signer_certificate";
constexpr const char* kChatDbHashKey = "chatdb_sha256";
// Goes into the context that signs, not into the signed text, so the verifying device does not
// need to know it.
constexpr const char* kSignaturePersonalisation = "migration package signature";

using Sha256 = std::array<unsigned char, 32>;

Sha256 sha256Of(const std::string& text) {
    Sha256 digest{};
    // The last argument 0 selects SHA-256; 1 would select SHA-224.
    mbedtls_sha256_ret(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data(), 0);
    return digest;
}

// What the signature covers: the package without its signature, compact, keys in order.
std::string signedText(nlohmann::json package) {
    package.erase(kSignatureKey);
    // Strict makes invalid UTF-8 throw instead of being replaced, because a silent replacement
    // would sign a text other than the one held. Both callers run this inside a try block. The
    // default JSON object sorts its keys, so {"b":1,"a":2,"signature":"x"} gives {"a":2,"b":1} on
    // either device, whatever order or spacing the package arrived with.
    return package.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

// Uses the system clock because "created" is a calendar time; a steady clock has no fixed epoch.
std::int64_t nowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Every certificate of the text that mbedTLS reads; false when it reads none.
bool parseCertificates(mbedtls_x509_crt& chain, const std::string& pem) {
    // The length includes the terminating null, which mbedTLS requires before it treats the buffer
    // as PEM.
    const int result =
        mbedtls_x509_crt_parse(&chain, reinterpret_cast<const unsigned char*>(pem.c_str()), pem.size() + 1);
    // A positive result is the number of certificates in the text that could not be parsed while
    // others could, so it still counts as success. The raw pointer shows that the chain holds at
    // least one certificate.
    return result >= 0 && chain.raw.p != nullptr;
}

// Why the certificate (read into the context) does not chain to one of the roots within its
// dates, with the subject ("the certificate") in front; "" when it does.
std::string chainRefusal(X509CrtContext& certificate, const std::string& certificatePem,
                         const std::string& rootCertificatesPem, const std::string& subject) {
    // The certificate stays in the caller's context after the return, and checkDbKeyPackageSigner
    // takes the public key from there.
    if (!parseCertificates(*certificate.get(), certificatePem)) {
        return subject + " cannot be read";
    }
    X509CrtContext roots;
    if (!parseCertificates(*roots.get(), rootCertificatesPem)) {
        // Leaves out the subject because the roots are at fault here, not the certificate. An
        // empty root text ends here too, so without roots no certificate is accepted.
        return "no root certificates";
    }
    std::uint32_t flags = 0;
    if (mbedtls_x509_crt_verify(certificate.get(), roots.get(), nullptr, nullptr, &flags, nullptr, nullptr) != 0) {
        // The flags can hold several reasons at once. The dates are tested first, so a certificate
        // that is both expired and from a foreign root is reported as outside its dates.
        if ((flags & (MBEDTLS_X509_BADCERT_EXPIRED | MBEDTLS_X509_BADCERT_FUTURE)) != 0) {
            return subject + " is outside its dates";
        }
        return subject + " does not chain to the organisation's root";
    }
    return {};
}

// The common name is the user: the whole user id, or the user id's local part alone (the
// organisation's root, checked before, stands for the domain). A common name with another
// domain is another user, whatever its local part.
bool namesUser(const std::string& commonName, const std::string& userId) {
    const std::size_t at = userId.find('@');
    return !userId.empty() &&
           (commonName == userId || (at != std::string::npos && commonName == userId.substr(0, at)));
}

// Why the certificate (read into the context) is not one of the user's from the
// organisation, with the subject ("the certificate") in front; "" when it is.
std::string userCertificateRefusal(X509CrtContext& certificate, const std::string& certificatePem,
                                   const std::string& rootCertificatesPem, const std::string& userId,
                                   const std::string& subject) {
    // A PEM public key lacks this marker and is refused here, since it carries neither a name nor
    // an issuer to check.
    if (certificatePem.find(kPemBeginCertificate) == std::string::npos) {
        return subject + " cannot be read";
    }
    // The chain comes before the name: a common name means something only once one of the roots
    // vouches for the certificate, above all a short one that leaves out the domain.
    if (std::string refusal = chainRefusal(certificate, certificatePem, rootCertificatesPem, subject);
        !refusal.empty()) {
        return refusal;
    }
    if (!namesUser(getCertificateCommonName(certificatePem), userId)) {
        return subject + " names another user";
    }
    return {};
}

} // namespace

std::string migrationUserId(const std::string& accountUserId) {
    // Without an "@" find gives npos, which substr takes as "up to the end", so the whole id is
    // returned.
    return accountUserId.substr(0, accountUserId.find('@'));
}

std::string migrationDbKeyFingerprint(const SecureBytes& key) {
    return getDbKeyFingerprint(key, kMigrationFingerprintLabel);
}

std::string checkMigrationCertificate(const std::string& certificatePem, const std::string& rootCertificatesPem,
                                      const std::string& userId) {
    X509CrtContext certificate;
    return userCertificateRefusal(certificate, certificatePem, rootCertificatesPem, userId, "the certificate");
}

std::string packageDbKey(const std::string& certificatePem, const SecureBytes& key, const std::string& fingerprint,
                         const std::string& sessionId, const std::string& userId) {
    // The encoded key is a SecureString, which selects the overload below; the key does not pass
    // through a plain string on the way.
    return packageDbKey(certificatePem, base64Encode(key), fingerprint, sessionId, userId);
}

std::string packageDbKey(const std::string& certificatePem, const SecureString& keyBase64,
                         const std::string& fingerprint, const std::string& sessionId, const std::string& userId) {
    const std::string modulus = getModulusFromCertificate(certificatePem);
    const std::string encrypted = encryptWithPubKeyFromCert(certificatePem, keyBase64);
    // Either part can fail on its own, and a package without one of them would be rejected by
    // validateDbKeyPackage as "Missing data", so none is made.
    if (modulus.empty() || encrypted.empty()) {
        VLOG_ERROR("packageDbKey fails");
        return {};
    }
    // The session id and the modulus let the receiver notice a package meant for another session
    // or another key pair before it tries to decrypt.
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
                               const std::string& accountUserId, const std::string& rootCertificatesPem) {
    try {
        const nlohmann::json answer = nlohmann::json::parse(certificateAnswer, nullptr, true, false);
        const auto given = answer.find("session_id");
        // A missing session id becomes null, which equals no string. The comparison is between
        // JSON values, so the number 12 does not match the session "12" either.
        const nlohmann::json answerSessionId = given == answer.end() ? nlohmann::json() : *given;
        if (answerSessionId != nlohmann::json(sessionId)) {
            VLOG_ERROR("Migration: SessionId of fetched migration_certificate does not match! '%s' != '%s'",
                       answerSessionId.dump().c_str(), sessionId.c_str());
            return {};
        }
        // The helper may also yield a bare public key; checkMigrationCertificate refuses that, so
        // the check must stay between this line and the packing.
        const std::string certificate =
            PEM::getFirstCertificateOrPublicKey(answer.at("migration_certificate").get<std::string>());
        if (certificate.empty()) {
            VLOG_ERROR("Migration: No PEM formatted certificate can be extracted from JSON node "
                       "migration_certificate!");
            return {};
        }
        // The key goes only to a device of this user that the organisation vouches for.
        const std::string refusal = checkMigrationCertificate(certificate, rootCertificatesPem, accountUserId);
        // The check takes the whole account user id because the domain matters when comparing
        // names, whereas the package below carries only the part before the "@".
        if (!refusal.empty()) {
            VLOG_ERROR("Migration: The migration certificate is refused: %s", refusal.c_str());
            return {};
        }
        // When packageDbKey fails it returns an empty text, which the parser rejects with an
        // exception, so the failure ends in the catch below and gives an empty result.
        const nlohmann::json envelope = {
            {"encDbKeyPack", nlohmann::json::parse(packageDbKey(certificate, key, fingerprint, sessionId,
                                                                 migrationUserId(accountUserId)))}};
        return envelope.dump();
    } catch (const std::exception& error) {
        VLOG_ERROR("Migration: Catch: Exception thrown: %s", error.what());
        return {};
    }
}

nlohmann::json validateDbKeyPackage(const std::string& package, const std::string& expectedSessionId,
                                    const std::string& expectedModulus) {
    nlohmann::json result = {{kErrorKey, ""}};
    try {
        // On success this replaces the initial object, so the result has no "error" member unless
        // the package brought one itself. If parsing throws, the initial object stays and receives
        // the error text below.
        result = nlohmann::json::parse(package, nullptr, true, false);
        // A member that is absent reads as null, which is not a string either.
        const auto sessionId = result["session_id"].get<std::string>();
        const auto fingerprint = result["dbkey_fingerprint"].get<std::string>();
        const auto encrypted = result["encrypted_dbkey"].get<std::string>();
        const auto cipherId = result["sqlite_cipherid"].get<std::string>();
        const auto modulus = result["pubkey_modulus"].get<std::string>();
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
        // A package that is valid JSON but, say, an array throws at the first member access. It is
        // swapped for an object here, because setting a member on an array would throw again, this
        // time out of the function.
        if (!result.is_object()) {
            result = nlohmann::json::object();
        }
        result[kErrorKey] = error.what();
    }
    return result;
}

std::string migrationFileSha256(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return {};
    }
    mbedtls_sha256_context context;
    mbedtls_sha256_init(&context);
    mbedtls_sha256_starts_ret(&context, 0);
    std::array<char, 64 * 1024> buffer{};
    while (file) {
        file.read(buffer.data(), buffer.size());
        // The last read usually fills only part of the buffer and ends the loop, yet its bytes
        // still count, hence gcount. A file of 65537 bytes is hashed as 65536 and then 1; an empty
        // file adds 0 bytes and gives the hash of empty input.
        mbedtls_sha256_update_ret(&context, reinterpret_cast<const unsigned char*>(buffer.data()),
                                  static_cast<std::size_t>(file.gcount()));
    }
    Sha256 digest{};
    mbedtls_sha256_finish_ret(&context, digest.data());
    mbedtls_sha256_free(&context);
    // Reaching the end sets eof and fail but not bad, so bad here means a real read error, and a
    // hash of half a file must not be returned.
    if (file.bad()) {
        return {};
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : digest) {
        // The high half of the byte comes first: 0x3f becomes "3" and then "f".
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0f];
    }
    return hex;
}

std::string signDbKeyPackage(const std::string& package, const std::string& chatDbSha256,
                             const std::string& certificatePem, const SecureString& privateKeyPem) {
    try {
        nlohmann::json signedPackage = nlohmann::json::parse(package, nullptr, true, false);
        // The hash and the signer certificate must be in the package before the digest is taken,
        // otherwise the signature would not cover them and either could be exchanged unnoticed.
        signedPackage[kChatDbHashKey] = chatDbSha256;
        signedPackage[kSignerKey] = certificatePem;
        const Sha256 digest = sha256Of(signedText(signedPackage));
        PkContextPtr context = createPkContext(kSignaturePersonalisation);
        if (!context || chatDbSha256.empty() || privateKeyPem.empty() ||
            mbedtls_pk_parse_key_wrapper(*context, privateKeyPem) != 0) {
            VLOG_ERROR("Migration: the key package cannot be signed: no device key");
            return {};
        }
        std::vector<unsigned char> signature(MBEDTLS_PK_SIGNATURE_MAX_SIZE);
        std::size_t length = 0;
        const int result = mbedtls_pk_sign(&context->pk, MBEDTLS_MD_SHA256, digest.data(), digest.size(),
                                           signature.data(), &length, mbedtls_ctr_drbg_random, &context->ctrDrbg);
        if (result != 0) {
            VLOG_ERROR("Migration: signing the key package failed: %s", mbedtlsErrorText(result).c_str());
            return {};
        }
        // The buffer has the largest possible size; only the first length bytes are the signature,
        // and trailing zeros would make it fail verification.
        const SecureString encoded = base64Encode(SecureBytes(signature.begin(), signature.begin() + length));
        signedPackage[kSignatureKey] = std::string(encoded.data(), encoded.size());
        return signedPackage.dump();
    } catch (const std::exception& error) {
        VLOG_ERROR("Migration: signing the key package failed: %s", error.what());
        return {};
    }
}

std::string checkDbKeyPackageSigner(const std::string& package, const std::string& rootCertificatesPem,
                                    const std::string& userId) {
    try {
        const nlohmann::json parsed = nlohmann::json::parse(package, nullptr, true, false);
        if (!parsed.is_object() || !parsed.contains(kSignatureKey) || !parsed.contains(kSignerKey) ||
            !parsed.contains(kChatDbHashKey)) {
            return "the package is not signed";
        }
        const auto certificatePem = parsed.at(kSignerKey).get<std::string>();
        // Declared outside the check because its public key is needed again to verify the
        // signature.
        X509CrtContext certificate;
        // The certificate is judged before the signature, since a matching signature proves
        // nothing if the signer is not this user.
        if (std::string refusal = userCertificateRefusal(certificate, certificatePem, rootCertificatesPem, userId,
                                                         "the signer certificate");
            !refusal.empty()) {
            return refusal;
        }
        const SecureBytes signature = base64Decode(parsed.at(kSignatureKey).get<std::string>());
        // The text is built again from the parsed package, including members this code does not
        // know, so adding or changing any member breaks the signature.
        const Sha256 digest = sha256Of(signedText(parsed));
        if (signature.empty() || mbedtls_pk_verify(&certificate.get()->pk, MBEDTLS_MD_SHA256, digest.data(),
                                                   digest.size(), signature.data(), signature.size()) != 0) {
            return "the signature does not match the package";
        }
        return {};
    } catch (const std::exception& error) {
        return std::string("the package cannot be read: ") + error.what();
    }
}

bool isSignedChatDb(const std::string& package, const std::string& chatDbSha256) {
    // Parsing without exceptions gives a discarded value for bad input, which is not an object and
    // so leads to false.
    const nlohmann::json parsed = nlohmann::json::parse(package, nullptr, false, false);
    const auto named = parsed.is_object() ? parsed.find(kChatDbHashKey) : parsed.end();
    // Only compares the hash. The answer says something about the signer only after
    // checkDbKeyPackageSigner has accepted the same package.
    return !chatDbSha256.empty() && named != parsed.end() && *named == chatDbSha256;
}

SecureBytes extractDbKey(const std::string& package, const SecureString& privateKeyPem,
                         const std::string& expectedSessionId) {
    // The expected modulus comes from the device's own private key, so a package made for another
    // key pair stops here. The signature is not looked at; that is left to
    // checkDbKeyPackageSigner.
    const nlohmann::json checked =
        validateDbKeyPackage(package, expectedSessionId, getModulusFromPrivateKey(privateKeyPem));
    const auto error = checked.find(kErrorKey);
    // Any "error" that is not null refuses the package, even an empty text or one that the package
    // itself contained.
    if (error != checked.end() && !error->is_null()) {
        VLOG_ERROR("JSON validation failed!");
        return {};
    }
    const SecureString keyBase64 =
        decryptWithPrivateKey(checked.at("encrypted_dbkey").get<std::string>(), privateKeyPem);
    SecureBytes key = base64Decode(keyBase64);
    // Recomputes the fingerprint from the unpacked bytes, so a key damaged in encryption,
    // transport or decoding is not handed out as the database key.
    if (migrationDbKeyFingerprint(key) != checked.at("dbkey_fingerprint").get<std::string>()) {
        VLOG_ERROR("Migration: Fingerprint of extracted DB key is different from extracted fingerprint!");
        return {};
    }
    return key;
}

} // namespace vantorel
