#pragma once

#include "CertificateSigner.h"
#include "DataImageBuilder.h"
#include "OrgServer.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace orgserver {

// What the server knows of the account that a device enrols into. The server fills in the
// client certificate it issues and the root certificate of its CA.
struct EnrolmentAccount {
    dataimages::Provision provision;
    std::string systemName;
    std::vector<dataimages::Feature> features;
    std::vector<std::pair<std::string, std::string>> serverSettings;
    // The common name of the client certificates issued; empty: the request's subject.
    std::string certificateCommonName;
    // Endpoint rows of services served elsewhere (the chat layer's key server), besides
    // those of the services' server; a row here replaces the services' row of its name.
    std::vector<dataimages::Endpoint> endpoints;
    // The largest attachment the account may send, in megabytes, as the settings give it.
    int attachmentMaxSizeMb = 0;
};

// The enrolment of a device. The activation link is the invitation's address with "#" and
// the invitation id; asked with "?format=invitestring", the invitation answers its JSON
// text: "version" "1" and the provisioning "url" with the placeholder "%invite_id%" for
// the id. The provisioning takes the device's certificate request (POST, the PEM text as
// body, "?invite=" and the id), issues the client certificate with its CA and answers the
// provisioning image: the account's credentials and certificates, its settings with the
// systems row, the features and server settings, and the endpoint rows of every service of
// the services' server. An unknown invitation id gets 403, a request that cannot be signed
// 400. A device has no client certificate yet when it enrols: the family is served by a
// server that asks for none, the services by one that does.
class EnrolmentEndpoints {
public:
    static constexpr const char* kInvitationPath = "/vrmq/invitation";
    static constexpr const char* kProvisioningPath = "/vrmq/provisioning";
    static constexpr const char* kInviteStringQuery = "format=invitestring";
    // The timestamp of the settings that the provisioning and the settings image carry.
    static constexpr std::int64_t kSettingsTimestamp = 1;

    // Adds the family's routes to the server; the routes keep the family alive. services:
    // the server the endpoint rows point at.
    static std::shared_ptr<EnrolmentEndpoints> install(OrgServer& server, OrgServer& services,
                                                       EnrolmentAccount account, std::string inviteId);

    EnrolmentEndpoints(OrgServer& server, OrgServer& services, EnrolmentAccount account,
                       std::string inviteId);

    // The link the organisation hands to the user.
    std::string activationLink() const;
    // The days the issued client certificates are valid.
    void setCertificateDays(int days);
    // The certificate issued last ("" before the first).
    std::string issuedCertificate() const;
    // The account's settings alone, as the settings download serves them.
    std::vector<unsigned char> settingsImage() const;

private:
    void invitation(const httplib::Request& request, httplib::Response& response);
    void provisioning(const httplib::Request& request, httplib::Response& response);
    std::vector<unsigned char> provisioningImage(const std::string& clientCertificate) const;
    void addSettings(dataimages::DataImageBuilder& builder) const;

    OrgServer& server_;
    OrgServer& services_;
    const EnrolmentAccount account_;
    const std::string inviteId_;
    const CertificateSigner signer_;
    mutable std::mutex mutex_;
    int certificateDays_ = 365;
    std::string issued_;
};

} // namespace orgserver
