#pragma once

#include "CertificateSigner.h"
#include "DeviceCredentials.h"
#include "OrgServer.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace orgserver {

// The services an enrolled device uses about itself and its calls (401 without its
// credentials):
// - registration: the multipart form of the device with its ten values in the order of
//   their names (400 otherwise); answers 200, or the status the test sets;
// - certificate verification: the form values "sipid" and "certificate"; answers "OK" when
//   the certificate is the one known for the SIP id, otherwise the reason, with the
//   response header "Version" the test sets ("1-1" at first);
// - certificate renewal: the form value "csr"; answers the client certificate the CA
//   issues for it, under the common name the test sets as the enrolment does (400 when it
//   cannot be signed);
// - call reports: the form values "call-id", "status" and "message", kept for the test.
class DeviceEndpoints {
public:
    static constexpr const char* kRegistrationPath = "/vrmq/device/registration";
    static constexpr const char* kCertificateVerificationPath = "/vrmq/certificate/verification";
    static constexpr const char* kCertificateRenewPath = "/vrmq/certificate/renew";
    static constexpr const char* kCallReportPath = "/vrmq/call/report";
    static constexpr const char* kRefusedCertificate = "Certificate does not belong to the account";

    struct CallReport {
        std::string callId;
        std::string status;
        std::string message;
    };

    // Adds the family's routes to the server; the routes keep the family alive.
    static std::shared_ptr<DeviceEndpoints> install(OrgServer& server, DeviceCredentials credentials);

    explicit DeviceEndpoints(DeviceCredentials credentials);

    // Registrations are answered with the status from now on (200: accepted).
    void answerRegistrationsWith(int status);
    // The certificate that the SIP id's peers present.
    void knowCertificate(const std::string& sipId, const std::string& certificatePem);
    void setVerificationVersion(std::string version);
    // The days the renewed certificates are valid, from the days back (one at first).
    void setCertificateDays(int days, int daysBack = 1);
    // The common name of the renewed certificates; empty (at first): the request's subject.
    void setCertificateCommonName(std::string commonName);
    std::string renewedCertificate() const;
    std::vector<CallReport> callReports() const;

private:
    void registration(const httplib::Request& request, httplib::Response& response);
    void verification(const httplib::Request& request, httplib::Response& response);
    void renewal(const httplib::Request& request, httplib::Response& response);
    void callReport(const httplib::Request& request, httplib::Response& response);

    DeviceCredentials credentials_;
    const CertificateSigner signer_;
    mutable std::mutex mutex_;
    int registrationStatus_ = 200;
    std::map<std::string, std::string> certificates_;
    std::string verificationVersion_ = "1-1";
    int certificateDays_ = 365;
    int certificateDaysBack_ = 1;
    std::string certificateCommonName_;
    std::string renewed_;
    std::vector<CallReport> reports_;
};

} // namespace orgserver
