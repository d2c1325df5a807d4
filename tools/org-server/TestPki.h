#pragma once

#include "OrgServer.h"

#include <string>

namespace orgserver {

// The test keys and certificates that scripts/make-test-pki makes (see there for the
// files), made once per build tree on first use and again when the script changes.
// Processes that ask at the same time wait for one another.
class TestPki {
public:
    static const TestPki& instance();

    const std::string& folder() const { return folder_; }
    // folder() + "/" + name
    std::string file(const std::string& name) const;
    // The whole content of the file.
    std::string read(const std::string& name) const;

    // The server certificate of the test CA; client certificates of the test CA are asked
    // for and checked against its revocation list.
    TlsFiles mutualTls() const;
    // The same server without asking for a client certificate.
    TlsFiles serverOnlyTls() const;
    // A server certificate with the same names, signed by itself.
    TlsFiles selfSignedTls() const;
    // The SIP registrar's certificate, without asking for a client certificate: the SIP
    // stack's TLS checks a host given as an address against DNS names, which it also carries.
    TlsFiles sipStackTls() const;

    // Runs the script into the folder.
    static void make(const std::string& folder);

private:
    explicit TestPki(std::string folder);

    std::string folder_;
};

} // namespace orgserver
