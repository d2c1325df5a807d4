/*
 * Enrols a device in two steps and builds the binary images that carry its settings. The
 * invitation answers a JSON text with the provisioning address; the device then posts its
 * certificate request there with the invitation id and receives a signed certificate inside the
 * provisioning image. That image and the settings image share addSettings, so both describe the
 * account alike. Two servers take part: one serves these routes, the other only supplies the
 * addresses in the endpoint rows. The account and the id are fixed at construction, so the mutex
 * has to guard only the certificate days and the last certificate issued.
 */
#include "EnrolmentEndpoints.h"

#include "CallLogEndpoints.h"
#include "DataEndpoints.h"
#include "DeviceEndpoints.h"
#include "KeyEndpoints.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

namespace orgserver {

namespace {

constexpr int kStatusOk = 200;
constexpr int kStatusBadRequest = 400;
constexpr int kStatusForbidden = 403;
constexpr int kStatusNotFound = 404;

struct EndpointRow {
    const char* functionality;
    const char* method;
    const char* path;
};

// Every service of the stand-in under the name the devices look it up by.
const std::array kEndpointRows{
    EndpointRow{"settingsTimestamp", "GET", DataEndpoints::path(DataEndpoints::Item::SettingsTimestamp)},
    EndpointRow{"settings", "GET", DataEndpoints::path(DataEndpoints::Item::Settings)},
    EndpointRow{"phonebookTimestamp", "GET", DataEndpoints::path(DataEndpoints::Item::PhonebookTimestamp)},
    EndpointRow{"phonebook", "GET", DataEndpoints::path(DataEndpoints::Item::Phonebook)},
    EndpointRow{"phonebookUserData", "GET", DataEndpoints::path(DataEndpoints::Item::UserData)},
    EndpointRow{"remoteKeyUpload", "POST", KeyEndpoints::kUploadPath},
    EndpointRow{"remoteKeyDownload", "GET", KeyEndpoints::kDownloadPath},
    EndpointRow{"registration", "POST", DeviceEndpoints::kRegistrationPath},
    EndpointRow{"certificateVerification", "POST", DeviceEndpoints::kCertificateVerificationPath},
    EndpointRow{"certificateRenew", "POST", DeviceEndpoints::kCertificateRenewPath},
    EndpointRow{"callReportStatus", "POST", DeviceEndpoints::kCallReportPath},
    EndpointRow{"attachmentUpload", "POST", CallLogEndpoints::kUploadPath},
};

constexpr dataimages::FormatVersion kProvisioningVersion{2, 0};
constexpr dataimages::FormatVersion kSettingsVersion{2, 4};

} // namespace

std::shared_ptr<EnrolmentEndpoints> EnrolmentEndpoints::install(OrgServer& server, OrgServer& services,
                                                                EnrolmentAccount account,
                                                                std::string inviteId) {
    // The family keeps plain references to both servers, so each must outlive it. The routes hold
    // shared pointers to the family, so it lives at least as long as they do.
    auto family =
        std::make_shared<EnrolmentEndpoints>(server, services, std::move(account), std::move(inviteId));
    server.route("GET", kInvitationPath,
                 [family](const httplib::Request& request, httplib::Response& response) {
                     family->invitation(request, response);
                 });
    server.route("POST", kProvisioningPath,
                 [family](const httplib::Request& request, httplib::Response& response) {
                     family->provisioning(request, response);
                 });
    return family;
}

EnrolmentEndpoints::EnrolmentEndpoints(OrgServer& server, OrgServer& services, EnrolmentAccount account,
                                       std::string inviteId)
    : server_(server), services_(services), account_(std::move(account)), inviteId_(std::move(inviteId)),
      signer_(CertificateSigner::testCa()) {}

std::string EnrolmentEndpoints::activationLink() const {
    // A client does not send the part after "#" over HTTP, so the invitation handler never sees
    // the id. With the id "abc" the link ends in "/vrmq/invitation#abc", and the device has to put
    // "abc" into the provisioning address itself.
    return server_.url(kInvitationPath) + "#" + inviteId_;
}

void EnrolmentEndpoints::setCertificateDays(int days) {
    const std::lock_guard lock(mutex_);
    certificateDays_ = days;
}

std::string EnrolmentEndpoints::issuedCertificate() const {
    const std::lock_guard lock(mutex_);
    return issued_;
}

void EnrolmentEndpoints::invitation(const httplib::Request& request, httplib::Response& response) {
    const std::size_t query = request.target.find('?');
    // The raw text after the first "?" must equal the expected query, so
    // "?format=invitestring&x=1" gets 404 too. The npos test has to come first: npos + 1 wraps to
    // 0, and substr would then compare the whole target.
    if (query == std::string::npos || request.target.substr(query + 1) != kInviteStringQuery) {
        response.status = kStatusNotFound;
        return;
    }
    // The list of pairs becomes a JSON object. "%invite_id%" goes out literally, as the device
    // fills it in.
    const nlohmann::json text{{"version", "1"},
                              {"name", account_.systemName},
                              {"url", server_.url(kProvisioningPath) + "?invite=%invite_id%"}};
    response.status = kStatusOk;
    response.set_content(text.dump(), "application/json");
}

void EnrolmentEndpoints::provisioning(const httplib::Request& request, httplib::Response& response) {
    // The id is checked before anything is signed, so a wrong one leaves issued_ as it was. No
    // lock is needed yet, because inviteId_ is const.
    if (request.get_param_value("invite") != inviteId_) {
        response.status = kStatusForbidden;
        return;
    }
    const std::lock_guard lock(mutex_);
    const std::string certificate = signer_.sign(request.body, certificateDays_, account_.certificateCommonName);
    // The signer reports a request it cannot sign by an empty text. Returning here keeps the
    // previous certificate in issued_.
    if (certificate.empty()) {
        response.status = kStatusBadRequest;
        return;
    }
    issued_ = certificate;
    const std::vector<unsigned char> image = provisioningImage(certificate);
    response.status = kStatusOk;
    // The string is built from the iterator range, so zero bytes inside the image are kept; a C
    // string would end at the first one.
    response.set_content(std::string(image.begin(), image.end()), "application/octet-stream");
}

// Takes no lock, since addSettings reads only const account data and the services server's
// addresses.
std::vector<unsigned char> EnrolmentEndpoints::settingsImage() const {
    dataimages::DataImageBuilder builder;
    addSettings(builder);
    return builder.bytes();
}

std::vector<unsigned char> EnrolmentEndpoints::provisioningImage(const std::string& clientCertificate) const {
    // A copy is filled in, so the account stays the same for the next enrolment. The two
    // certificates set below overwrite whatever the account's provision held in those fields.
    dataimages::Provision provision = account_.provision;
    provision.clientCert = clientCertificate;
    provision.rootCert = signer_.caCertificate();
    dataimages::DataImageBuilder builder;
    builder.provisioning(kProvisioningVersion, provision);
    addSettings(builder);
    return builder.bytes();
}

// Called by both image builders, and by provisioning while it holds mutex_, so taking that mutex
// in here would deadlock.
void EnrolmentEndpoints::addSettings(dataimages::DataImageBuilder& builder) const {
    builder.settings(kSettingsVersion,
                     {account_.provision.domain, account_.systemName, kSettingsTimestamp, account_.attachmentMaxSizeMb});
    // If the account has its own "settings" row, the table's row of that name is skipped here and
    // the account's is written by the next loop, after the remaining table rows.
    for (const EndpointRow& row : kEndpointRows) {
        // A row of the account's own for the same service replaces the services server's.
        const bool replaced = std::any_of(account_.endpoints.begin(), account_.endpoints.end(),
                                          [&](const auto& own) { return own.functionality == row.functionality; });
        if (!replaced) {
            builder.endpoint({row.functionality, row.method, services_.url(row.path)});
        }
    }
    // The account's rows are written unconditionally: one with a name the table lacks simply adds
    // a service, and two with the same name both end up in the image.
    for (const dataimages::Endpoint& endpoint : account_.endpoints) {
        builder.endpoint(endpoint);
    }
    for (const dataimages::Feature& feature : account_.features) {
        builder.feature(feature);
    }
    for (const auto& [key, value] : account_.serverSettings) {
        builder.serverSetting(key, value);
    }
}

} // namespace orgserver
