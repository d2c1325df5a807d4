#pragma once

// A real engine in temporary folders, with the fake transport (or a transport of the
// test's own), its key store over files, the root CA of the test PKI, and the stand-in
// organisation server. `offerAccount` and `enrol` take a new device through the invitation,
// the provisioning and the registration of an account at the stand-in, as a user does. The
// application's events are recorded by the messenger.

#include "DataEndpoints.h"
#include "DataImageBuilder.h"
#include "DeviceEndpoints.h"
#include "EnrolmentEndpoints.h"
#include "FakeTransport.h"
#include "KeyEndpoints.h"
#include "LeakCheck.h"
#include "SipPeer.h"
#include "SipRegistrar.h"
#include "StandInTest.h"
#include "TestMessenger.h"
#include "ThreadTestDoubles.h"
#include "communication-sdk/AccountMessages.h"
#include "communication-sdk/ConnectionEvents.h"
#include "communication-sdk/RegistrationStatus.h"
#include "handlers/state/ServiceLocator.h"
#include "misc/linphoneMutex.h"
#include "threads/CoreThread.h"
#include "threads/SdkThread.h"
#include "transports/linphone/LinphoneTransport.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vantorel::test {

// The stand-in's services for one account: the enrolment family on its own server, the
// key, data and device families on the services' server.
struct StandInAccount {
    std::shared_ptr<orgserver::EnrolmentEndpoints> enrolment;
    std::shared_ptr<orgserver::KeyEndpoints> keyService;
    std::shared_ptr<orgserver::DataEndpoints> data;
    std::shared_ptr<orgserver::DeviceEndpoints> device;

    struct Options {
        std::string domain = "example.org";
        std::string user = "alice";
        std::string password = "secret";
        std::string deviceKey = "device-1";
        std::string inviteId = "inv-42";
        // The server keeps the database key's share.
        bool keyOnServer = true;
        // The common name of the client certificates issued at enrolment and renewal; empty:
        // the request's subject.
        std::string certificateCommonName;
        // The phone book's people.
        std::vector<dataimages::Person> people;
        // The chat layer's key server ("lime"); empty: none offered.
        std::string limeUrl;
        // The capability flags of each person's one device.
        std::vector<std::string> deviceCapabilities{"MESSAGE", "DELETEMESSAGES", "EDITMESSAGES"};
        // The chat layer's file-transfer server ("attachmentUpload", in place of the services
        // server's row); empty: none offered.
        std::string attachmentUrl;
        // The largest attachment in megabytes that the settings give.
        int attachmentMaxSizeMb = 0;
        // Further rows of the endpoint table (the migration endpoints, for instance).
        std::vector<dataimages::Endpoint> moreEndpoints;
    };

    static std::string text(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

    static StandInAccount install(orgserver::OrgServer& enrolmentServer, orgserver::OrgServer& services,
                                  const Options& options) {
        StandInAccount account;
        const orgserver::DeviceCredentials credentials{options.user, options.password, options.deviceKey};
        account.keyService = orgserver::KeyEndpoints::install(services, credentials);
        account.data = orgserver::DataEndpoints::install(services, credentials);
        account.device = orgserver::DeviceEndpoints::install(services, credentials);
        account.device->setCertificateCommonName(options.certificateCommonName);
        orgserver::EnrolmentAccount offer;
        offer.provision = {options.domain, options.user, options.password, options.deviceKey, "Alice", "", "", ""};
        offer.systemName = "Example";
        offer.features = {{"AC08C3EB-50CB-4BED-86C1-8E333fD73193", "featureDbKeyOnServer", "1",
                           options.keyOnServer ? 1 : 0}};
        offer.certificateCommonName = options.certificateCommonName;
        if (!options.limeUrl.empty()) {
            offer.endpoints.push_back({"lime", "POST", options.limeUrl});
        }
        offer.attachmentMaxSizeMb = options.attachmentMaxSizeMb;
        if (!options.attachmentUrl.empty()) {
            offer.endpoints.push_back({"attachmentUpload", "POST", options.attachmentUrl});
        }
        offer.endpoints.insert(offer.endpoints.end(), options.moreEndpoints.begin(), options.moreEndpoints.end());
        account.enrolment = orgserver::EnrolmentEndpoints::install(enrolmentServer, services, offer, options.inviteId);
        account.data->serve(orgserver::DataEndpoints::Item::Settings, text(account.enrolment->settingsImage()));
        dataimages::DataImageBuilder phonebook;
        phonebook.phonebook({2, 3}, options.domain, 5);
        for (const auto& person : options.people) {
            phonebook.person(person);
        }
        // Each person has one device, with the capabilities asked for.
        std::int64_t deviceId = 0;
        for (const auto& person : options.people) {
            phonebook.device(++deviceId, person.id);
            for (const std::string& flag : options.deviceCapabilities) {
                phonebook.capability(deviceId, flag);
            }
        }
        account.data->serve(orgserver::DataEndpoints::Item::Phonebook, text(phonebook.bytes()));
        return account;
    }
};

// Posts the provisioning request to the engine as the application does and waits for its
// last state (10 done, 11 failed, 0 nothing to do); the states it reported.
inline std::vector<int> enrolEngine(TestMessenger& messenger, const std::string& provisioningUrl) {
    const RecordingEvents& events = *messenger.events;
    const std::size_t before = events.of<ProvisioningResp>().size();
    messenger.engine().getServiceLocator()->get<SdkThread>()->sendRequest(
        std::make_shared<ProvisioningReq>(provisioningUrl));
    std::vector<int> states;
    const bool ended = eventually([&] {
        states.clear();
        const auto answers = events.of<ProvisioningResp>();
        for (std::size_t i = before; i < answers.size(); ++i) {
            states.push_back(answers[i]->getState());
        }
        return !states.empty() && (states.back() == 0 || states.back() == 10 || states.back() == 11);
    });
    EXPECT_TRUE(ended) << "the enrolment did not end";
    return states;
}

class EngineFixture : public StandInTest {
protected:
    static constexpr const char* kPassword = "secret";
    static constexpr const char* kDeviceKey = "device-1";
    static constexpr const char* kInviteId = "inv-42";

    void TearDown() override {
        stopMessenger();
        enrolmentServer.stop();
        StandInTest::TearDown();
    }

    MessengerSetup setup() { return folders.setup(transport, orgserver::TestPki::instance().file("ca.pem")); }

    TestMessenger& makeMessenger() { return makeMessenger(setup()); }
    TestMessenger& makeMessenger(const MessengerSetup& messengerSetup) {
        messenger = std::make_unique<TestMessenger>(messengerSetup);
        return *messenger;
    }
    // Builds the messenger (unless there is one) and starts it.
    TestMessenger& startMessenger() {
        if (!messenger) {
            makeMessenger();
        }
        messenger->start();
        return *messenger;
    }
    void stopMessenger() {
        if (messenger) {
            messenger->stop();
            messenger.reset();
        }
    }
    MessengerImpl& engine() const { return messenger->engine(); }
    RecordingEvents& events() const { return *messenger->events; }

    // Waits until the application was told of an event of the class.
    template <class T> bool waitForEvent(std::size_t count = 1) const {
        return eventually([&] { return events().of<T>().size() >= count; });
    }

    // ---- The organisation's account at the stand-in ----

    // The account behind the invitation; the server keeps the database key's share when
    // asked to. Every service of the account is on `primary`.
    void offerAccount(bool keyOnServer = true) {
        enrolmentServer.start();
        StandInAccount account = StandInAccount::install(
            enrolmentServer, primary,
            {.password = kPassword, .deviceKey = kDeviceKey, .inviteId = kInviteId, .keyOnServer = keyOnServer});
        enrolment = std::move(account.enrolment);
        keyService = std::move(account.keyService);
        data = std::move(account.data);
        device = std::move(account.device);
    }

    std::string provisioningUrl() const {
        return enrolmentServer.url(orgserver::EnrolmentEndpoints::kProvisioningPath) + "?invite=" + kInviteId;
    }

    // Posts the provisioning request as the application does and waits for its last state
    // (10 done, 11 failed, 0 nothing to do); the states it reported.
    std::vector<int> enrol() { return enrolEngine(*messenger, provisioningUrl()); }

    static std::string text(const std::vector<unsigned char>& bytes) { return StandInAccount::text(bytes); }

    DeviceFolders folders;
    const TempDir& storage = folders.storage;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::unique_ptr<TestMessenger> messenger;

    orgserver::OrgServer enrolmentServer{"127.0.0.1", orgserver::TestPki::instance().serverOnlyTls()};
    std::shared_ptr<orgserver::EnrolmentEndpoints> enrolment;
    std::shared_ptr<orgserver::KeyEndpoints> keyService;
    std::shared_ptr<orgserver::DataEndpoints> data;
    std::shared_ptr<orgserver::DeviceEndpoints> device;
};

// The liblinphone transport of an engine whose registrar has a named domain: once its core
// exists, it looks names up at the domain's name server.
class NamedRegistrarTransport : public LinphoneTransport {
public:
    // A fresh SIP configuration in the folder, or the one there (a restart of the device).
    enum class Configuration { Fresh, Kept };

    NamedRegistrarTransport(const std::string& folder, const sipregistrar::SipRegistrar& registrar,
                            Configuration configuration = Configuration::Fresh)
        : NamedRegistrarTransport(folder, registrar.nameServer(), configuration) {}
    // nameServer: the domain's name server, as SipRegistrar::nameServer() gives it.
    NamedRegistrarTransport(const std::string& folder, const std::string& nameServer,
                            Configuration configuration = Configuration::Fresh)
        : LinphoneTransport(CoreTypeLegacy, writeConfig(folder, configuration), "", nullptr),
          nameServer_(nameServer) {}

    void postSetup() override {
        LinphoneCore* core = getCore();
        resolveAtRegistrar(core, nameServer_);
        // Calls play a sound file and record nothing: there is no sound card here.
        linphone_core_set_use_files(core, TRUE);
        linphone_core_set_play_file(core, kCallSoundFile.c_str());
        watchRegistrations(core);
    }

    // Whether the account's last registration succeeded with the push parameters in its contact,
    // which the device's registration sets.
    bool isRegisteredWithPushParameters() const { return registeredWithPush_; }

private:
    // A fresh configuration: media on loopback, no default SIP port taken (registrars of
    // tests running side by side listen on 5060 and 5061). A kept one is the SIP stack's
    // since, with the device's instance id, which the device's chat rooms are bound to.
    static std::string writeConfig(const std::string& folder, Configuration configuration) {
        const std::string path = folder + "/linphonerc";
        if (configuration == Configuration::Kept) {
            return path;
        }
        std::ofstream(path) << "[rtp]\nbind_address=127.0.0.1\n[sip]\nsip_port=0\nsip_tcp_port=0\nsip_tls_port=-1\n"
                            << sipregistrar::SipRegistrar::kClientRetryConfig;
        return path;
    }

    // Beside the transport's own callbacks, before the core starts: no registration is missed.
    void watchRegistrations(LinphoneCore* core) {
        LinphoneCoreCbs* callbacks = linphone_factory_create_core_cbs(linphone_factory_get());
        linphone_core_cbs_set_account_registration_state_changed(callbacks, &onRegistrationState);
        linphone_core_cbs_set_user_data(callbacks, this);
        linphone_core_add_callbacks(core, callbacks);
        linphone_core_cbs_unref(callbacks);
    }
    // On the core thread. Parameters changed while a registration runs make the SIP stack send it
    // again, reported as the same progress: the registration that succeeds next carries them.
    static void onRegistrationState(LinphoneCore* core, LinphoneAccount* account,
                                    LinphoneRegistrationState state, const char*) {
        auto* self = static_cast<NamedRegistrarTransport*>(
            linphone_core_cbs_get_user_data(linphone_core_get_current_callbacks(core)));
        const char* parameters =
            linphone_account_params_get_contact_uri_parameters(linphone_account_get_params(account));
        self->registeredWithPush_ = state == LinphoneRegistrationOk && parameters != nullptr &&
                                    std::string(parameters).find("pn-tok=") != std::string::npos;
    }

    std::string nameServer_;
    std::atomic<bool> registeredWithPush_ = false;
};

// Acts on the SIP stack's rooms in the states, gathered first: leaving may change the core's
// list. Under the SIP library's lock, which the transport's iteration holds too.
template <class Action>
void forEachSipRoomIn(const LinphoneTransport& transport, std::initializer_list<LinphoneChatRoomState> states,
                      Action action) {
    std::lock_guard lock(linphoneMutex);
    LinphoneCore* core = transport.getCore();
    std::vector<LinphoneChatRoom*> rooms;
    for (const bctbx_list_t* it = core != nullptr ? linphone_core_get_chat_rooms(core) : nullptr; it != nullptr;
         it = bctbx_list_next(it)) {
        auto* room = static_cast<LinphoneChatRoom*>(bctbx_list_get_data(it));
        if (std::find(states.begin(), states.end(), linphone_chat_room_get_state(room)) != states.end()) {
            rooms.push_back(room);
        }
    }
    std::for_each(rooms.begin(), rooms.end(), action);
}

// Leaves the SIP stack's open rooms, as a device does before its engine stops (see SipDevice).
inline void leaveSipRooms(const LinphoneTransport& transport) {
    forEachSipRoomIn(transport, {LinphoneChatRoomStateCreated}, linphone_chat_room_leave);
}
// Whether a room is still open or on its way out.
inline bool isLeavingSipRooms(const LinphoneTransport& transport) {
    bool leaving = false;
    forEachSipRoomIn(transport, {LinphoneChatRoomStateCreated, LinphoneChatRoomStateTerminationPending},
                     [&leaving](LinphoneChatRoom*) { leaving = true; });
    return leaving;
}

// One user's device: a real engine in temporary folders with the real SIP transport, its
// account offered by a stand-in of its own (enrolment and services servers) for the
// registrar's domain, with a client certificate that names the user as the registrar
// demands.
class SipDevice {
public:
    SipDevice(const sipregistrar::SipRegistrar& registrar, const std::string& user, const std::string& password,
              const std::string& threadSuffix, const std::string& limeUrl = "",
              const std::vector<std::string>& deviceCapabilities = {"MESSAGE", "DELETEMESSAGES", "EDITMESSAGES"},
              const std::string& attachmentUrl = "")
        : user_(user), registrar_(registrar), threadSuffix_(threadSuffix) {
        enrolmentServer.start();
        services.start();
        // The registrar's domain is "vrmq." followed by the account's domain.
        const std::string domain = registrar.domain().substr(std::string("vrmq.").size());
        account = StandInAccount::install(enrolmentServer, services,
                                          {.domain = domain,
                                           .user = user,
                                           .password = password,
                                           .inviteId = "inv-" + user,
                                           .certificateCommonName = user,
                                           .people = people(registrar, domain),
                                           .limeUrl = limeUrl,
                                           .deviceCapabilities = deviceCapabilities,
                                           .attachmentUrl = attachmentUrl,
                                           .attachmentMaxSizeMb = 100});
        makeMessenger(NamedRegistrarTransport::Configuration::Fresh);
        provisioningUrl_ = enrolmentServer.url(orgserver::EnrolmentEndpoints::kProvisioningPath) + "?invite=inv-" + user;
    }
    // A test may have dropped the engine to run another over the same folders.
    ~SipDevice() {
        if (messenger) {
            messenger->stop();
            messenger.reset();
        }
        enrolmentServer.stop();
        services.stop();
    }
    SipDevice(const SipDevice&) = delete;
    SipDevice& operator=(const SipDevice&) = delete;

    // Starts the engine and enrols the device; the states the enrolment reported.
    std::vector<int> startAndEnrol() {
        messenger->start();
        return enrolEngine(*messenger, provisioningUrl_);
    }
    // A restart of the program, in two steps: the engine stops, and a new one starts over the
    // same folders (true once it is registered).
    void stopEngine() {
        keepOpenRooms();
        messenger->stop();
        messenger.reset();
    }
    // The rooms stay open at a stop (the user has not left them): their sessions with the
    // focus keep them in the SIP stack (see leaveOpenRooms), a leak of the library's own. The
    // test holds them to the end and tells the leak check so.
    void keepOpenRooms() {
        forEachRoomIn({LinphoneChatRoomStateCreated},
                      [](LinphoneChatRoom* room) { ignoreAtLeakCheck(linphone_chat_room_ref(room)); });
    }
    bool startAgain() {
        makeMessenger(NamedRegistrarTransport::Configuration::Kept);
        messenger->start();
        return eventually([this] { return isConnected(); });
    }
    // Whether the application was told that the device is registered.
    bool isConnected() const {
        const auto states = messenger->events->of<RegistrationEvent>();
        return std::any_of(states.begin(), states.end(),
                           [](const auto& event) { return event->getState() == RegistrationStatusOnline; });
    }
    MessengerImpl& engine() const { return messenger->engine(); }
    RecordingEvents& events() const { return *messenger->events; }
    const std::string& user() const { return user_; }
    // How many turns the engine's core thread has made so far.
    std::uint64_t coreTurns() const { return engine().getServiceLocator()->get<CoreThread>()->turns(); }

    // The SIP stack never frees a room whose session with the focus is still up when its core
    // stops (the room and its session hold each other); only ending the session frees it, and
    // that is leaving the room, which a stopping engine must not do. The tests' devices leave
    // their rooms before they stop, as the transport tests' cores do. Under the SIP library's
    // lock, which the transport's iteration holds too.
    void leaveOpenRooms() { leaveSipRooms(*transport_); }
    bool isLeavingRooms() const { return isLeavingSipRooms(*transport_); }
    // The states of the SIP stack's rooms, for a failure message.
    std::string roomStates() const {
        std::string states;
        forEachRoomIn({LinphoneChatRoomStateNone, LinphoneChatRoomStateInstantiated,
                       LinphoneChatRoomStateCreationPending, LinphoneChatRoomStateCreated,
                       LinphoneChatRoomStateCreationFailed, LinphoneChatRoomStateTerminationPending,
                       LinphoneChatRoomStateTerminated, LinphoneChatRoomStateTerminationFailed,
                       LinphoneChatRoomStateDeleted},
                      [&states](LinphoneChatRoom* room) {
                          states += " " + std::to_string(linphone_chat_room_get_state(room));
                      });
        return states;
    }

    // Whether the SIP stack still holds a call, one that ended included until it is released.
    // Under the SIP library's lock, which the transport's iteration holds too.
    bool hasCalls() const {
        std::lock_guard lock(linphoneMutex);
        LinphoneCore* core = transport_->getCore();
        return core != nullptr && linphone_core_get_calls_nb(core) > 0;
    }

    // The media encryption of each of the SIP stack's calls, in its order. Under the SIP
    // library's lock, which the transport's iteration holds too.
    std::vector<LinphoneMediaEncryption> callEncryptions() const {
        std::lock_guard lock(linphoneMutex);
        std::vector<LinphoneMediaEncryption> encryptions;
        LinphoneCore* core = transport_->getCore();
        for (const bctbx_list_t* it = core != nullptr ? linphone_core_get_calls(core) : nullptr; it != nullptr;
             it = bctbx_list_next(it)) {
            auto* call = static_cast<LinphoneCall*>(bctbx_list_get_data(it));
            encryptions.push_back(linphone_call_params_get_media_encryption(linphone_call_get_current_params(call)));
        }
        return encryptions;
    }

    // The test users as the organisation's phone book lists them.
    static std::vector<dataimages::Person> people(const sipregistrar::SipRegistrar& registrar,
                                                  const std::string& domain) {
        std::vector<dataimages::Person> listed;
        for (const std::string user : {"alice", "bob", "carol"}) {
            std::string first = user;
            first[0] = static_cast<char>(std::toupper(first[0]));
            listed.push_back({.id = user + "@" + domain,
                              .firstName = first,
                              .lastName = "Tester",
                              .sipUri = registrar.sipId(user),
                              .serverUserId = user});
        }
        return listed;
    }

    DeviceFolders folders;
    orgserver::OrgServer enrolmentServer{"127.0.0.1", orgserver::TestPki::instance().serverOnlyTls()};
    orgserver::OrgServer services{"127.0.0.1", orgserver::TestPki::instance().mutualTls()};
    StandInAccount account;
    std::unique_ptr<TestMessenger> messenger;

private:
    // The engine over the device's folders with a transport of its own.
    void makeMessenger(NamedRegistrarTransport::Configuration configuration) {
        transport_ = std::make_shared<NamedRegistrarTransport>(folders.storage.path(), registrar_, configuration);
        // As the application does: the SIP stack's databases in a folder of its own.
        transport_->setLinphoneDbPath(folders.storage.file("linphone.db"));
        transport_->setLimeDbPath(folders.storage.file("lime.db"));
        MessengerSetup setup = folders.setup(transport_, orgserver::TestPki::instance().file("ca.pem"));
        setup.threadNameSuffix = threadSuffix_;
        messenger = std::make_unique<TestMessenger>(setup);
    }

    template <class Action>
    void forEachRoomIn(std::initializer_list<LinphoneChatRoomState> states, Action action) const {
        forEachSipRoomIn(*transport_, states, action);
    }

    std::string user_;
    const sipregistrar::SipRegistrar& registrar_;
    std::string threadSuffix_;
    std::shared_ptr<NamedRegistrarTransport> transport_;
    std::string provisioningUrl_;
};

// Engines of the test users, each enrolled at a stand-in of its own and registering at one
// local registrar over TLS with the client certificate its enrolment issued.
class SipEngineFixture : public StandInTest {
protected:
    static inline const std::map<std::string, std::string> kPasswords = {
        {"alice", "alice-engine-password"}, {"bob", "bob-engine-password"}, {"carol", "carol-engine-password"}};

    void TearDown() override {
        // Leaving is asked again while waiting: a room may reach Created only after the first
        // pass, and a leave that crossed a change of the room's session (a new subject) fails
        // and puts the room back to Created.
        EXPECT_TRUE(eventually([this] {
            for (const auto& device : devices_) {
                device->leaveOpenRooms();
            }
            return std::none_of(devices_.begin(), devices_.end(),
                                [](const auto& device) { return device->isLeavingRooms(); });
        })) << "rooms still open at the end:" << allRoomStates();
        devices_.clear();
        StandInTest::TearDown();
    }

    // Each device's user and the states of its rooms.
    std::string allRoomStates() const {
        std::string states;
        for (const auto& device : devices_) {
            states += " [" + device->user() + ":" + device->roomStates() + "]";
        }
        return states;
    }

    // The user's device, started and enrolled; waits until it is registered.
    SipDevice& connectedDevice(const std::string& user) { return *connectedDevices({user}).front(); }

    // ---- Devices enrolled side by side ----
    // The users' devices, in their order: each started and enrolled on a thread of its own at
    // the same time (an enrolment mostly waits on its engine's threads and its stand-in), then
    // each waited on until it is registered. Every device has its own stand-in and folders,
    // so none waits for another.
    std::vector<SipDevice*> connectedDevices(const std::vector<std::string>& users) {
        std::vector<std::unique_ptr<SipDevice>> made;
        for (const std::string& user : users) {
            made.push_back(std::make_unique<SipDevice>(registrar, user, kPasswords.at(user), user.substr(0, 1),
                                                       limeUrl, deviceCapabilities, attachmentUrl));
        }
        std::vector<std::vector<int>> states(made.size());
        {
            std::vector<std::jthread> enrolments;
            for (std::size_t index = 0; index < made.size(); ++index) {
                enrolments.emplace_back([&made, &states, index] { states[index] = made[index]->startAndEnrol(); });
            }
        }
        std::vector<SipDevice*> connected;
        for (std::size_t index = 0; index < made.size(); ++index) {
            SipDevice& device = *made[index];
            EXPECT_FALSE(states[index].empty() || states[index].back() != 10) << users[index] << " was not enrolled";
            EXPECT_TRUE(eventually([&device] { return device.isConnected(); }))
                << users[index] << " did not register\n" << registrar.output();
            devices_.push_back(std::move(made[index]));
            connected.push_back(&device);
        }
        return connected;
    }
    // ---- End of devices enrolled side by side ----

    sipregistrar::SipRegistrar registrar{
        {{"alice", kPasswords.at("alice")}, {"bob", kPasswords.at("bob")}, {"carol", kPasswords.at("carol")}},
        sipregistrar::SipRegistrar::Options{.chatFocus = true, .namedDomain = true}};
    // The chat layer's key server offered to the devices made from now on; empty: none.
    std::string limeUrl;
    // The capability flags of the people's devices in the phone books of devices made from now on.
    std::vector<std::string> deviceCapabilities{"MESSAGE", "DELETEMESSAGES", "EDITMESSAGES"};
    // The file-transfer server offered likewise; empty: none.
    std::string attachmentUrl;

private:
    std::vector<std::unique_ptr<SipDevice>> devices_;
};

} // namespace vantorel::test
