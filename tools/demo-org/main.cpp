// Serves a small demo organisation on loopback until SIGINT or SIGTERM, for scripts/run: the
// SIP registrar (Kamailio) with the group-chat focus, the chat layer's key server and
// file-transfer server, and for each user named an account with its own enrolment server and
// services server of the stand-in organisation server, all sharing one phone book of a few
// dozen people in companies, departments and teams, with no other device to take a history
// from. A colleague of theirs, Nora Demo, is an SDK engine enrolled in this process: it opens
// the room "Welcome" with the users as their devices become reachable and greets them there
// (DemoColleague). Calls to the organisation's conference domain reach its conference server,
// which answers them (DemoConferenceServer). The focus, the key server, the colleague and the
// conference server keep their files in FOLDER. The organisation has a domain name of its
// own, which only its name server on loopback publishes. The registrar's address and every
// server's port are kept in FOLDER/addresses and taken again by the next run where they are
// free, so that a device enrolled in an earlier run finds its services. Prints the test CA's file
// ("ca <file>"), that name server as a resolver configuration line names it
// ("nameserver <address>:<port>"), each user's provisioning address
// ("invitation <user> <url>") and then "ready".
//
//   tavimo-demo-org FOLDER USER...

#include "AttachmentEndpoints.h"
#include "DataEndpoints.h"
#include "DemoColleague.h"
#include "DemoConferenceServer.h"
#include "DemoPhonebook.h"
#include "DeviceEndpoints.h"
#include "EnrolmentEndpoints.h"
#include "KeyEndpoints.h"
#include "MigrationEndpoints.h"
#include "OrgServer.h"
#include "ChatFocusProcess.h"
#include "RegisteredDevices.h"
#include "LimeEndpoints.h"
#include "SipRegistrar.h"
#include "TestPki.h"

#include <algorithm>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kPhonebookTimestamp = 5;
// As an organisation's CA issues client certificates: for two years.
constexpr int kCertificateDays = 2 * 365;
// The largest attachment the organisation takes: 0 would refuse every file.
constexpr int kAttachmentMaxSizeMb = 100;

std::string text(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A demo user's SIP password.
std::string passwordOf(const std::string& user) { return "secret-" + user; }

// The addresses of an earlier run, one "<name> <value>" a line.
using Addresses = std::map<std::string, std::string>;

Addresses readAddresses(const std::string& path) {
    Addresses addresses;
    std::ifstream in(path);
    std::string name;
    std::string value;
    while (in >> name >> value) {
        addresses[name] = value;
    }
    return addresses;
}

void writeAddresses(const std::string& path, const Addresses& addresses) {
    std::ofstream out(path, std::ios::trunc);
    for (const auto& [name, value] : addresses) {
        out << name << ' ' << value << '\n';
    }
    if (!out) {
        std::fprintf(stderr, "The addresses cannot be kept in %s\n", path.c_str());
    }
}

// Starts the server on the port it had before, or on a free one when that is taken (or
// there was none); notes the port under the name.
void startKept(orgserver::OrgServer& server, Addresses& addresses, const std::string& name) {
    const auto kept = addresses.find(name);
    bool started = false;
    if (kept != addresses.end()) {
        try {
            server.start(std::stoi(kept->second));
            started = true;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s cannot take port %s again (%s): a free one is taken\n", name.c_str(),
                         kept->second.c_str(), error.what());
        }
    }
    if (!started) {
        server.start();
    }
    addresses[name] = std::to_string(server.port());
}

// The addresses of the services that all users share.
struct SharedServices {
    std::string limeUrl;
    std::string fileUploadUrl;
};

// One user's account at the registrar's domain: enrolment on a server that asks for no
// client certificate, the services on one that does. The client certificate names the user,
// as the registrar demands.
struct DemoAccount {
    DemoAccount(const std::string& user, const std::string& domain, const SharedServices& shared,
                const std::string& phonebookImage, Addresses& addresses)
        : enrolment("127.0.0.1", orgserver::TestPki::instance().serverOnlyTls()),
          services("127.0.0.1", orgserver::TestPki::instance().mutualTls()) {
        startKept(enrolment, addresses, "enrolment-" + user);
        startKept(services, addresses, "services-" + user);
        const orgserver::DeviceCredentials credentials{user, passwordOf(user), "device-" + user};
        orgserver::KeyEndpoints::install(services, credentials);
        auto data = orgserver::DataEndpoints::install(services, credentials);
        // Renewed certificates name the user too, and both kinds last long enough that a new
        // one is not already due for renewal.
        const auto device = orgserver::DeviceEndpoints::install(services, credentials);
        device->setCertificateCommonName(user);
        device->setCertificateDays(kCertificateDays);
        orgserver::MigrationEndpoints::install(services, user)->setDevices("[]");
        orgserver::EnrolmentAccount offer;
        offer.provision = {domain, user, credentials.password, credentials.deviceKey, user, "", "", ""};
        offer.certificateCommonName = user;
        offer.systemName = "Demo";
        offer.attachmentMaxSizeMb = kAttachmentMaxSizeMb;
        offer.features = {{"AC08C3EB-50CB-4BED-86C1-8E333fD73193", "featureDbKeyOnServer", "1", 0}};
        offer.endpoints = orgserver::MigrationEndpoints::endpointRows(services);
        offer.endpoints.push_back({"lime", "POST", shared.limeUrl});
        offer.endpoints.push_back({"attachmentUpload", "POST", shared.fileUploadUrl});
        auto family = orgserver::EnrolmentEndpoints::install(enrolment, services, offer, "invite-" + user);
        family->setCertificateDays(kCertificateDays);
        // The program polls the timestamps: an unchanged one downloads nothing.
        data->serve(orgserver::DataEndpoints::Item::Settings, text(family->settingsImage()));
        data->serve(orgserver::DataEndpoints::Item::SettingsTimestamp,
                    std::to_string(orgserver::EnrolmentEndpoints::kSettingsTimestamp));
        data->serve(orgserver::DataEndpoints::Item::Phonebook, phonebookImage);
        data->serve(orgserver::DataEndpoints::Item::PhonebookTimestamp, std::to_string(kPhonebookTimestamp));
        provisioningUrl = enrolment.url(orgserver::EnrolmentEndpoints::kProvisioningPath) + "?invite=invite-" + user;
    }
    ~DemoAccount() {
        services.stop();
        enrolment.stop();
    }
    DemoAccount(const DemoAccount&) = delete;
    DemoAccount& operator=(const DemoAccount&) = delete;

    orgserver::OrgServer enrolment;
    orgserver::OrgServer services;
    std::string provisioningUrl;
};

// A user's device is reachable once it is registered and its keys are at the key server,
// which names each device by its address with the instance ("...;gr=<instance>").
bool reachable(const std::vector<std::string>& instances, const std::vector<std::string>& keyedDevices) {
    return std::any_of(instances.begin(), instances.end(), [&keyedDevices](const std::string& instance) {
        return std::any_of(keyedDevices.begin(), keyedDevices.end(), [&instance](const std::string& device) {
            return device.find(instance) != std::string::npos;
        });
    });
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER USER...\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const std::vector<std::string> users(argv + 2, argv + argc);
    std::vector<std::string> people = users;
    people.push_back(demoorg::kColleague);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before the servers' threads start, so that they inherit the mask.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::vector<sipregistrar::SipUser> sipUsers;
    for (const std::string& user : people) {
        sipUsers.push_back({user, passwordOf(user)});
    }
    sipUsers.push_back({DemoConferenceServer::kUser, passwordOf(DemoConferenceServer::kUser)});
    const std::string addressesFile = folder + "/addresses";
    Addresses addresses = readAddresses(addressesFile);
    const sipregistrar::SipRegistrar registrar(sipUsers, {.chatFocus = true,
                                                          .namedDomain = true,
                                                          .preferredAddress = addresses["registrar"],
                                                          .conferenceServer = DemoConferenceServer::kUser});
    addresses["registrar"] = registrar.address();
    const chatfocus::ChatFocusProcess focus(chatfocus::FocusSettings::of(registrar, folder));
    const std::string conferencesFolder = folder + "/conferences";
    std::filesystem::create_directories(conferencesFolder);
    const orgserver::TestPki& pki = orgserver::TestPki::instance();
    const DemoConferenceServer conferences(DemoConferenceServer::Settings{
        .folder = conferencesFolder,
        .address = registrar.address(),
        .domain = registrar.domain(),
        .password = passwordOf(DemoConferenceServer::kUser),
        .caFile = pki.file("ca.pem"),
        .certificateFile = pki.file(std::string("sip-") + DemoConferenceServer::kUser + ".pem"),
        .keyFile = pki.file(std::string("sip-") + DemoConferenceServer::kUser + ".key"),
        .nameServer = registrar.nameServer()});
    orgserver::OrgServer keyServer("127.0.0.1", orgserver::TestPki::instance().sipStackTls());
    startKept(keyServer, addresses, "lime");
    const auto keys = orgserver::LimeEndpoints::install(keyServer, folder + "/lime-server.sqlite");
    // The chat layer's file-transfer server, which the SIP stack's own HTTP client speaks to: like
    // the key server, it carries the certificate that names its address as a DNS name too (that
    // client checks an address against DNS names only) and asks for no client certificate.
    orgserver::OrgServer fileServer("127.0.0.1", orgserver::TestPki::instance().sipStackTls());
    startKept(fileServer, addresses, "files");
    orgserver::AttachmentEndpoints::install(fileServer);
    const SharedServices shared{keyServer.url(orgserver::LimeEndpoints::kPath),
                                fileServer.url(orgserver::AttachmentEndpoints::kUploadPath)};

    // The registrar's host is "vrmq." followed by the organisation's domain.
    const std::string domain = registrar.domain().substr(std::string("vrmq.").size());
    const std::string phonebookImage = text(demoorg::phonebook(domain, people, kPhonebookTimestamp));
    std::vector<std::unique_ptr<DemoAccount>> accounts;
    std::printf("ca %s\n", orgserver::TestPki::instance().file("ca.pem").c_str());
    std::printf("nameserver %s\n", registrar.nameServer().c_str());
    for (const std::string& user : users) {
        accounts.push_back(std::make_unique<DemoAccount>(user, domain, shared, phonebookImage, addresses));
        std::printf("invitation %s %s\n", user.c_str(), accounts.back()->provisioningUrl.c_str());
    }
    const DemoAccount colleagueAccount(demoorg::kColleague, domain, shared, phonebookImage, addresses);
    writeAddresses(addressesFile, addresses);
    const std::string colleagueFolder = folder + "/colleague";
    std::filesystem::create_directories(colleagueFolder);
    const chatfocus::RegisteredDevices registered(registrar.controlSocket());
    std::unique_ptr<DemoColleague> colleague;
    try {
        colleague = std::make_unique<DemoColleague>(DemoColleague::Settings{
            .folder = colleagueFolder,
            .caFile = orgserver::TestPki::instance().file("ca.pem"),
            .nameServer = registrar.nameServer(),
            .provisioningUrl = colleagueAccount.provisioningUrl,
            .domain = domain,
            .users = users,
            .reachable = [&registered, &registrar, &keys](const std::string& user) {
                return reachable(registered.instancesOf(user, registrar.domain()), keys->store().devices());
            }});
    } catch (const std::exception& error) {
        // The organisation serves on without its first room.
        std::fprintf(stderr, "The colleague's engine did not start (%s): no room is opened\n", error.what());
    }
    std::printf("ready\n");
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    colleague.reset();
    accounts.clear();
    fileServer.stop();
    keyServer.stop();
    return 0;
}
