/*
 * Answers four POST services of an enrolled device behind one credentials check. The install
 * function builds one shared family object, and each route checks the headers before it calls the
 * member for its path. The setters and getters work on the same fields as the request handlers, so
 * one mutex guards them, and a changed setting applies from the next request that takes the lock.
 * Verification knows only the certificates given through knowCertificate; renewing one does not
 * make it known.
 */
#include "DeviceEndpoints.h"

#include "MultipartForm.h"

#include <array>
#include <functional>

namespace orgserver {

namespace {

constexpr int kStatusOk = 200;
constexpr int kStatusBadRequest = 400;

// The values of a registration, in the order the form carries them.
constexpr std::array<const char*, 10> kRegistrationNames{
    "app",          "appVersion", "capabilities", "clientid",  "deviceName",
    "manufacturer", "model",      "os",           "osVersion", "pushTokens"};

// The size is compared first, which keeps the index below within the parts. The names must then
// match position by position, so ten parts that start with "appVersion" and "app" fail at index 0.
// The values are not looked at.
bool isRegistrationForm(const httplib::Request& request) {
    const auto parts = formParts(request);
    if (!parts || parts->size() != kRegistrationNames.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kRegistrationNames.size(); ++i) {
        if ((*parts)[i].first != kRegistrationNames[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

std::shared_ptr<DeviceEndpoints> DeviceEndpoints::install(OrgServer& server, DeviceCredentials credentials) {
    auto family = std::make_shared<DeviceEndpoints>(std::move(credentials));
    using Member = void (DeviceEndpoints::*)(const httplib::Request&, httplib::Response&);
    const std::array<std::pair<const char*, Member>, 4> routes{{
        {kRegistrationPath, &DeviceEndpoints::registration},
        {kCertificateVerificationPath, &DeviceEndpoints::verification},
        {kCertificateRenewPath, &DeviceEndpoints::renewal},
        {kCallReportPath, &DeviceEndpoints::callReport},
    }};
    // Each lambda holds its own copy of the shared pointer and of the member pointer, because the
    // route table is local and gone once install returns.
    for (const auto& [path, routeMember] : routes) {
        server.route("POST", path,
                     [family, member = routeMember](const httplib::Request& request, httplib::Response& response) {
                         // When admit returns false it has already set the 401, so the member is
                         // skipped and nothing more is written.
                         if (family->credentials_.admit(request, response)) {
                             std::invoke(member, *family, request, response);
                         }
                     });
    }
    return family;
}

DeviceEndpoints::DeviceEndpoints(DeviceCredentials credentials)
    : credentials_(std::move(credentials)), signer_(CertificateSigner::testCa()) {}

void DeviceEndpoints::answerRegistrationsWith(int status) {
    const std::lock_guard lock(mutex_);
    registrationStatus_ = status;
}

void DeviceEndpoints::knowCertificate(const std::string& sipId, const std::string& certificatePem) {
    const std::lock_guard lock(mutex_);
    certificates_[sipId] = certificatePem;
}

void DeviceEndpoints::setVerificationVersion(std::string version) {
    const std::lock_guard lock(mutex_);
    verificationVersion_ = std::move(version);
}

void DeviceEndpoints::setCertificateDays(int days, int daysBack) {
    // Both values change under one lock, so a renewal cannot combine the new days with the old
    // start.
    const std::lock_guard lock(mutex_);
    certificateDays_ = days;
    certificateDaysBack_ = daysBack;
}

void DeviceEndpoints::setCertificateCommonName(std::string commonName) {
    const std::lock_guard lock(mutex_);
    certificateCommonName_ = std::move(commonName);
}

std::string DeviceEndpoints::renewedCertificate() const {
    const std::lock_guard lock(mutex_);
    return renewed_;
}

std::vector<DeviceEndpoints::CallReport> DeviceEndpoints::callReports() const {
    const std::lock_guard lock(mutex_);
    return reports_;
}

void DeviceEndpoints::registration(const httplib::Request& request, httplib::Response& response) {
    const std::lock_guard lock(mutex_);
    // The form decides first: a malformed one gets 400 even while another status is set.
    response.status = isRegistrationForm(request) ? registrationStatus_ : kStatusBadRequest;
}

void DeviceEndpoints::verification(const httplib::Request& request, httplib::Response& response) {
    const auto sipId = formValue(request, "sipid");
    const auto certificate = formValue(request, "certificate");
    if (!sipId || !certificate) {
        response.status = kStatusBadRequest;
        return;
    }
    const std::lock_guard lock(mutex_);
    const auto known = certificates_.find(*sipId);
    // The whole texts are compared, so the same certificate with different line breaks counts as a
    // mismatch, just like an unknown SIP id.
    const bool matches = known != certificates_.end() && known->second == *certificate;
    // A mismatch is a 200 as well; the device can tell the outcomes apart only by the body.
    response.status = kStatusOk;
    response.set_header("Version", verificationVersion_);
    response.set_content(matches ? "OK" : kRefusedCertificate, "text/plain");
}

void DeviceEndpoints::renewal(const httplib::Request& request, httplib::Response& response) {
    const auto csr = formValue(request, "csr");
    const std::lock_guard lock(mutex_);
    const std::string certificate = csr ? signer_.sign(*csr, certificateDays_, certificateCommonName_, certificateDaysBack_) : "";
    // Without a "csr" value the signer is not called, and the empty text leads to the same 400 as
    // a failed signing. renewed_ then keeps the last certificate issued.
    if (certificate.empty()) {
        response.status = kStatusBadRequest;
        return;
    }
    renewed_ = certificate;
    response.status = kStatusOk;
    response.set_content(certificate, "application/x-pem-file");
}

void DeviceEndpoints::callReport(const httplib::Request& request, httplib::Response& response) {
    const auto callId = formValue(request, "call-id");
    const auto status = formValue(request, "status");
    const auto message = formValue(request, "message");
    if (!callId || !status || !message) {
        response.status = kStatusBadRequest;
        return;
    }
    const std::lock_guard lock(mutex_);
    reports_.push_back({*callId, *status, *message});
    response.status = kStatusOk;
}

} // namespace orgserver
