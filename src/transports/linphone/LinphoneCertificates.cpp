/*
 * Describes a PEM certificate through bctoolbox: a certificate object is allocated, filled by the
 * parser, printed into a fixed buffer and freed.
 */
#include "transports/linphone/LinphoneCertificates.h"

#include "misc/log.h"

#include <array>
#include <bctoolbox/crypto.h>

namespace vantorel {

std::string certificateInfo(const std::string& certificatePem) {
    bctbx_x509_certificate_t* certificate = bctbx_x509_certificate_new();
    std::string info;
    // The parser wants the terminating NUL counted.
    if (bctbx_x509_certificate_parse(certificate, certificatePem.c_str(), certificatePem.size() + 1) == 0) {
        std::array<char, 1000> buffer{};
        if (bctbx_x509_certificate_get_info_string(buffer.data(), buffer.size(), "", certificate) > 0) {
            info = buffer.data();
        } else {
            VLOG_ERROR("bctbx_x509_certificate_get_info_string failed");
        }
    }
    // Reached after a failed parse or print as well, with info still empty; an early return above
    // would leak the certificate.
    bctbx_x509_certificate_free(certificate);
    return info;
}

} // namespace vantorel
