#pragma once

// X.509 certificates in PEM text: the root CA file that the HTTPS layer trusts, the client
// certificate and key that device management may push for the provisioning server, the
// self-signed certificate of DTLS-SRTP, and queries on any certificate. Free functions
// without state; failures show only in the result and the log.

#include "communication-sdk/SecureString.h"
#include "crypto/MbedtlsCppFunctions.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vantorel {

class LocalKeyHandler;

inline constexpr char kQpvClientCertificateFileName[] = "vantorel_qpv_tls_client_cert.pem";
inline constexpr char kDtlsCertificateName[] = "vantorel-dtls-srtp-cert";
// The common name by which the SIP stack finds its own DTLS identity among the ".pem" files of
// its certificate folder.
inline constexpr char kSipStackDtlsIdentityName[] = "linphone-dtls-default-identity";

// Root CA file: an optional version tag (all text before the first certificate, written as
// the version and "\n"), then the certificates. Every write replaces the file in one step,
// so that a failure leaves the old file whole.
std::string getRootCertsVersion(const std::string& path);
bool setRootCertsVersion(const std::string& path, const std::string& version);
// Replaces the certificates unless the file has this version already.
bool setRootCertificates(const std::string& path, const std::string& version,
                         const std::vector<std::string>& certificates);
bool setRootCertificates(const char* path, const char* version, const char* const* certificates,
                         std::size_t count);
bool writeRootCertificates(const std::string& path, const std::string& version,
                           const std::vector<std::string>& certificates);
// Puts every certificate marker on a line of its own; true when the file was rewritten.
bool patchRootCertificates(const std::string& path);
// 0 when OpenSSL, mbedTLS and the markers do not agree.
int countRootCertificates(const std::string& text);

// The pushed client certificate goes to the folder's certificate file, its key to the local
// key store (without one given, a store of the folder's own for the call). Both are replaced,
// or (false) neither.
bool storePushedQpvClientCertAndKey(const SecureString& privateKeyPem, const std::string& certificatePem,
                                    const std::string& folder, LocalKeyHandler* keyStore);
bool storePushedQpvClientCertAndKey(const char* privateKeyPem, const char* certificatePem,
                                    const char* folder);
std::string getQpvClientCertificateFingerprint(const std::string& folder, bool log);
std::string getQpvClientCertificateCommonName(const std::string& folder);
bool deletePushedQpvClientCertAndKey(const std::string& folder, LocalKeyHandler& keyStore);

// Version 3, subject and issuer "CN=" and the name, serial 1, SHA-512, valid from an hour
// ago for 3650 days; empty on failure.
std::string createSelfSignedCertificate(const std::string& name, const SecureString& privateKeyPem);
// A new P-256 key and a self-signed certificate for it under the name, as one PEM text (the
// key, then the certificate), the form in which the SIP stack keeps its DTLS identity; empty
// on failure.
SecureString createSelfSignedEcIdentity(const std::string& name);
// The folder's DTLS certificate file (empty when the certificate could not be made).
void writeSelfSignedCertificate(const SecureString& privateKeyPem, const std::string& folder);

// Null for an empty text or one that mbedTLS does not read.
std::unique_ptr<X509CrtContext> parsePemCertificate(const std::string& pem);
// As bctoolbox writes it, for the SIP transport's DTLS set-up.
std::string getCertificateFingerprint(const std::string& pem);
// The value of the subject's first common-name attribute.
std::string getCertificateCommonName(const std::string& pem);
// The end of validity, "YYYY-MM-DD hh:mm".
std::string getCertificateValidity(const std::string& pem);
bool isCertificateExpiringWithinMonths(const std::string& pem, int months);
// Whether more than half of the certificate's validity has passed; true when the text is not
// a certificate.
bool isCertificatePastHalfItsLifetime(const std::string& pem);
std::string getCertificateInfo(const std::string& pem);

// Whether both TLS libraries read the text as certificates.
bool certificate_has_valid_pem_format(const std::string& pem);
bool certificate_has_valid_pem_format_openssl(const std::string& pem);
bool certificate_has_valid_pem_format_mbedtls(const std::string& pem);

// Moves the date by the months (negative: back), keeping day and time of day; 0, or -1 for
// a date without year, month or day, -2 for a result before year 0.
int bctbx_mbedtls_vantorel_add_time_interval(mbedtls_x509_time& time, int months);
bool _bctbx_mbedtls_vantorel_is_cert_expired_in_x_months(const mbedtls_x509_crt& certificate, int months);
// length counts the terminating NUL.
bool bctbx_mbedtls_vantorel_is_cert_expired_in_x_months_file_buffer(const char* buffer, std::size_t length,
                                                                    int months);
std::string bctbx_mbedtls_vantorel_get_validity_from_pem_buffer(const char* buffer, std::size_t length);

} // namespace vantorel
