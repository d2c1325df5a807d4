#pragma once

#include <string>

namespace vantorel {

// The printable description of a PEM certificate as the SIP stack's TLS library gives it;
// empty when the text is not a certificate.
std::string certificateInfo(const std::string& certificatePem);

} // namespace vantorel
