#pragma once

// The database-key package of a device migration: the old device packs its database key for
// the new device's migration certificate, the new device checks the package and unpacks the
// key. Free functions without state, on the caller's thread; every failure is logged and
// gives an empty result.

#include "communication-sdk/SecureString.h"

#include <nlohmann/json.hpp>
#include <string>

namespace vantorel {

// "vox640:", the only cipher id a package may carry.
inline constexpr char kMigrationCipherId[] = "vox640:";
// Mixed into the key fingerprint; the same on both devices.
inline constexpr char kMigrationFingerprintLabel[] = "migration dbkey fp";

// The user id that a migration sends as "user_id": the account's user id up to its first "@"
// (the whole text when it holds none).
std::string migrationUserId(const std::string& accountUserId);

// The fingerprint of the database key that travels in the package.
std::string migrationDbKeyFingerprint(const SecureBytes& key);

// Why the certificate may not receive the database key, or "" when it may: it must be a
// certificate (not a bare public key) that chains to one of the organisation's root
// certificates, is within its dates now, and names the whole user id (a common name without a
// domain stands for the user at the organisation whose root issued it). The import side checks
// the signer of the package in the same way (checkDbKeyPackageSigner).
std::string checkMigrationCertificate(const std::string& certificatePem, const std::string& rootCertificatesPem,
                                      const std::string& userId);

// The package text for the certificate; empty on failure.
std::string packageDbKey(const std::string& certificatePem, const SecureBytes& key, const std::string& fingerprint,
                         const std::string& sessionId, const std::string& userId);
// The same with the key already in Base64.
std::string packageDbKey(const std::string& certificatePem, const SecureString& keyBase64,
                         const std::string& fingerprint, const std::string& sessionId, const std::string& userId);

// The upload body {"encDbKeyPack": package} for the server's certificate answer (JSON text
// with "session_id" and "migration_certificate"), the package naming the migrationUserId of
// the account; empty when the answer is for another session, carries no certificate, or the
// certificate fails checkMigrationCertificate for the account's whole user id against the
// root certificates.
std::string createEncDbKeyPack(const std::string& certificateAnswer, const SecureBytes& key,
                               const std::string& fingerprint, const std::string& sessionId,
                               const std::string& accountUserId, const std::string& rootCertificatesPem);

// The parsed package when it passes; otherwise an object whose "error" names the failure:
// "Missing data", "Unsupported cipher Id", "Wrong session id", "Bad modulus" (tested in this
// order), or the JSON library's text when the package does not parse.
nlohmann::json validateDbKeyPackage(const std::string& package, const std::string& expectedSessionId,
                                    const std::string& expectedModulus);

// SHA-256 of the file's content in lower-case hexadecimal; empty when it cannot be read.
std::string migrationFileSha256(const std::string& path);

// The package signed by the old device: "chatdb_sha256" (migrationFileSha256 of the chat
// database it uploaded) and "signer_certificate" (its device certificate) are added, then
// "signature", the Base64 RSA PKCS #1 v1.5 SHA-256 signature with its device key over the
// compact text of the package without "signature". The other members stay as they are.
// Empty on failure.
std::string signDbKeyPackage(const std::string& package, const std::string& chatDbSha256,
                             const std::string& certificatePem, const SecureString& privateKeyPem);

// Why the package is not one the user's own device signed, or "" when it is: it must carry a
// signature that its signer certificate verifies over the package, and that certificate must
// chain to one of the organisation's root certificates and name the whole user id (a common
// name without a domain stands for the user at the organisation whose root issued it).
std::string checkDbKeyPackageSigner(const std::string& package, const std::string& rootCertificatesPem,
                                    const std::string& userId);

// Whether the package names the chat database of this SHA-256 (migrationFileSha256) as the
// one its signer uploaded; false for an empty hash or a package without one.
bool isSignedChatDb(const std::string& package, const std::string& chatDbSha256);

// The database key out of the package, for the device's own private key; empty when the
// package fails validation or the key's fingerprint differs.
SecureBytes extractDbKey(const std::string& package, const SecureString& privateKeyPem,
                         const std::string& expectedSessionId);

} // namespace vantorel
