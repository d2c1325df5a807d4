#pragma once

#include <string>

namespace orgserver {

// Issues TLS client certificates of a CA for the certificate requests that devices send.
class CertificateSigner {
public:
    CertificateSigner(std::string caCertificatePem, std::string caKeyPem);
    // The test CA of the test PKI.
    static CertificateSigner testCa();

    // The certificate, as PEM text, for the PEM certificate request: the request's subject
    // (or, when given, the common name alone, as a CA that names the account does) and key,
    // valid from the days back (one at first) for the days, for client authentication. ""
    // when the request cannot be read or its signature does not hold.
    std::string sign(const std::string& requestPem, int days, const std::string& commonName = "",
                     int daysBack = 1) const;

    const std::string& caCertificate() const { return caCertificatePem_; }

private:
    std::string caCertificatePem_;
    std::string caKeyPem_;
};

} // namespace orgserver
