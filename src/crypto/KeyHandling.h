#pragma once

// The device's RSA key pair: making the key and its certificate request, checking a key
// against a certificate, public-key encryption between devices and the moduli that name a
// key. Each operation makes and frees its own contexts and generators; failures give an
// empty result (or false) and an error line, never an exception.

#include "communication-sdk/SecureString.h"

#include <mbedtls/bignum.h>
#include <string>

namespace vantorel {

inline constexpr unsigned kDeviceRsaKeyBits = 3072;
inline constexpr char kCertificateRequestSubject[] = "CN=message.v1.vantorel";

// A new 3072-bit RSA key (exponent 65537) as PKCS #1 PEM.
SecureString generateRsaPrivateKey();
// A PKCS #10 request (PEM) for the key: SHA-512, the subject above, key usage digital
// signature and data encipherment, Netscape certificate type SSL client.
std::string createCertificateSigningRequest(const SecureString& privateKeyPem);
// Whether mbedTLS reads the text as a private key; an empty text counts as readable.
bool isValidPrivateKeyPem(const SecureString& privateKeyPem);

// Base64 of the PKCS #1 v1.5 ciphertext for the certificate's key followed by one zero
// byte; empty when the plaintext is longer than the key length less 11 bytes.
std::string encryptWithPubKeyFromCert(const std::string& certificatePem, const SecureString& plaintext);
// The reverse of encryptWithPubKeyFromCert; the last decoded byte is dropped whatever it is.
SecureString decryptWithPrivateKey(const SecureString& ciphertext, const SecureString& privateKeyPem);
SecureString decryptWithPrivateKey(const std::string& ciphertext, const SecureString& privateKeyPem);

bool isMatchingKeyPair(const std::string& certificatePem, const SecureString& privateKeyPem);
// The RSA modulus in upper-case hexadecimal, two digits per byte.
std::string getModulusFromCertificate(const std::string& certificatePem);
std::string getModulusFromPrivateKey(const SecureString& privateKeyPem);
std::string mpiToHexString(const mbedtls_mpi& number);

} // namespace vantorel
