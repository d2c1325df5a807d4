#pragma once

// Constants shared by the whole SDK.

#include "communication-sdk/SecureString.h"

namespace vantorel {

// The device's TLS client certificate, inside a folder the caller gives.
inline constexpr char kTlsClientCertificateFileName[] = "vantorel_qpv_tls_client_cert.pem";
// The certificate that secures the media keys of calls; with ".pem" appended also its file name.
inline constexpr char kDtlsSrtpCertificateAlias[] = "vantorel-dtls-srtp-cert";

// PEM encapsulation boundaries.
inline constexpr char kPemCertificateBegin[] = "-----BEGIN CERTIFICATE-----";
inline constexpr char kPemCertificateEnd[] = "-----END CERTIFICATE-----";

// The key boundaries are secure texts, so that a search with them runs on the same
// type as the key text it searches.
inline const SecureString kPemEcPrivateKeyBegin{"-----BEGIN EC PRIVATE KEY-----"};
inline const SecureString kPemEcPrivateKeyEnd{"-----END EC PRIVATE KEY-----"};
inline const SecureString kPemPublicKeyBegin{"-----BEGIN PUBLIC KEY-----"};
inline const SecureString kPemPublicKeyEnd{"-----END PUBLIC KEY-----"};
inline const SecureString kPemRsaPrivateKeyBegin{"-----BEGIN RSA PRIVATE KEY-----"};
inline const SecureString kPemRsaPrivateKeyEnd{"-----END RSA PRIVATE KEY-----"};
inline const SecureString kPemPrivateKeyBegin{"-----BEGIN PRIVATE KEY-----"};
inline const SecureString kPemPrivateKeyEnd{"-----END PRIVATE KEY-----"};

} // namespace vantorel
