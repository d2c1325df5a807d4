/*
 * Builds a complete SIP client around a real LinphoneTransport and drives it from the test's own
 * thread. The constructor writes the configuration file, creates the handlers and wires them to
 * the transport; setUp then starts the core, and connect asks for the registration. Nothing moves
 * on in the core by itself: after connect or any other request, the test has to call one of the
 * iterate functions, which all end in the loop of the vector overload of iterateAllUntil. The room
 * helpers need the core, so they come after setUp.
 */
#include "SipCore.h"

#include "TestPki.h"

#include <algorithm>
#include <fstream>
#include <thread>

namespace vantorel::test {

namespace {

// Any name other than alice and carol gets Bob's password, so a new registrar user needs a branch
// here.
std::string passwordOf(const std::string& user) {
    return user == "alice" ? kAlicePassword : user == "carol" ? kCarolPassword : kBobPassword;
}

} // namespace

// The default options are made here because a default argument inside the class could not use the
// member initialisers of the nested Options, which are not complete at that point.
SipCore::SipCore(const sipregistrar::SipRegistrar& registrar, const std::string& user)
    : SipCore(registrar, user, Options{}) {}

// ownFolder_ is declared before folder_ and so is initialised first, which makes its path ready
// here. It is created even when the options name another folder.
SipCore::SipCore(const sipregistrar::SipRegistrar& registrar, const std::string& user, Options options)
    : folder_(options.folder.empty() ? ownFolder_.path() : options.folder), user_(user),
      sipId_(registrar.sipId(user)), password_(passwordOf(user)) {
    const orgserver::TestPki& pki = orgserver::TestPki::instance();
    // A fresh configuration for every core: liblinphone writes its accounts back into it.
    // Media stay on loopback; no default SIP port is taken while the core is made (the
    // registrars of tests running side by side listen on 5060 and 5061).
    std::ofstream(configFile()) << options.extraConfig
                                << "[rtp]\nbind_address=127.0.0.1\n"
                                   "[sip]\nsip_port=0\nsip_tcp_port=0\nsip_tls_port=-1\n"
                                << sipregistrar::SipRegistrar::kClientRetryConfig;
    // The temporary stream above closes at the end of its statement, so the file is fully written
    // before the transport is given its path.
    transport = std::make_shared<LinphoneTransport>(CoreTypeLegacy, configFile(), "", nullptr, options.clock);
    transport->setStorageDirectory(folder_);
    transport->setTempDirectory(folder_);
    transport->setLinphoneDbPath(folder_ + "/linphone.db");
    transport->setLimeDbPath(folder_ + "/lime.db");

    keys = std::make_shared<KeysAndCertificatesHandler>(nullptr);
    keys->setDbKey(options.dbKey);
    provisioning = std::make_shared<TestProvisioningHandler>(journal_);
    // The file names follow the user: alice gets sip-alice.pem and sip-alice.key, so the test PKI
    // must hold such a pair for each user.
    provisioning->clientCertificate = pki.read("sip-" + user + ".pem");
    provisioning->tlsPrivateKey = SecureString(pki.read("sip-" + user + ".key"));
    provisioning->setRootCaFilePath(pki.file("ca.pem"));
    locator->add(states);

    // The connection handler takes the transport in its constructor, while the transport learns of
    // the handler only through a setter below, so the transport has to be made first.
    connection = std::make_shared<ConnectionHandler>(transport, requests, events);
    connection->setProvisioningHandler(provisioning);
    connection->setSystemStateHandler(states);

    transport->setKeysAndCertificatesHandler(keys);
    transport->setProvisioningHandler(provisioning);
    transport->setServiceLocator(locator);
    transport->setConnectionCallbackHandler(connection);
    // Return keeps its own copy of the URL, so the answer outlives the options parameter.
    ON_CALL(*chat, getLimeServerUrl()).WillByDefault(testing::Return(options.limeServerUrl));
    transport->setChatCallbackHandler(chat);
    transport->setCallCallbackHandler(calls);
}

SipCore::~SipCore() {
    // The transport goes down while its connection handler is still running. AliceCoreTest has
    // already called shutdown in TearDown by then, so shutdown must bear a second call.
    transport->shutdown();
    connection->stop();
}

bool SipCore::setUp() {
    transport->startup();
    return transport->setup();
}

void SipCore::connect() {
    transport->setTransportId(sipId_);
    transport->connect(sipId_, SecureString(password_), user_ + " Tester");
}

bool SipCore::iterateUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    return iterateAllUntil({this}, condition, timeout);
}

bool iterateAllUntil(std::initializer_list<SipCore*> cores, const std::function<bool()>& condition,
                     std::chrono::milliseconds timeout) {
    return iterateAllUntil(std::vector<SipCore*>(cores), condition, timeout);
}

bool iterateAllUntil(const std::vector<SipCore*>& cores, const std::function<bool()>& condition,
                     std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the deadline: one that already holds returns true without
    // iterating, and one met by the last pass counts even if the time has run out.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // The shortest wait that any core asks for, so that a core in a hurry is not held back.
        int32_t wait = 5;
        // With two cores asking for 20 and 3 ms, wait goes from 5 to 5 to 3.
        for (SipCore* core : cores) {
            wait = std::min(wait, core->transport->iterate());
        }
        // A core that asks for 0 still gets a pause of 1 ms, so the loop does not spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(wait, 1)));
    }
    return true;
}

void SipCore::iterateFor(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    // The condition is the clock itself, so the loop ends through it: for 200 ms it holds from 200
    // ms on, while the timeout lies at 1200 ms and is only a backstop.
    iterateUntil([end] { return std::chrono::steady_clock::now() >= end; },
                 duration + std::chrono::seconds(1));
}

LinphoneChatRoom* SipCore::createPlainRoomWith(const std::string& peerSipId) {
    LinphoneCore* core = transport->getCore();
    LinphoneChatRoomParams* params = linphone_core_create_default_chat_room_params(core);
    linphone_chat_room_params_set_backend(params, LinphoneChatRoomBackendBasic);
    linphone_chat_room_params_enable_encryption(params, FALSE);
    linphone_chat_room_params_enable_group(params, FALSE);
    LinphoneAddress* local = LinphoneTransport::createAddress(sipId_);
    LinphoneAddress* peer = LinphoneTransport::createAddress(peerSipId);
    bctbx_list_t* participants = bctbx_list_append(nullptr, peer);
    LinphoneChatRoom* room = linphone_core_create_chat_room_6(core, params, local, participants);
    // This frees the list nodes but not the address in them, so peer needs its own unref.
    bctbx_list_free(participants);
    linphone_address_unref(peer);
    linphone_address_unref(local);
    linphone_chat_room_params_unref(params);
    return room;
}

LinphoneChatRoom* SipCore::createGroupRoom(const std::string& subject, const std::vector<std::string>& peerSipIds,
                                           bool encrypted) {
    LinphoneCore* core = transport->getCore();
    LinphoneChatRoomParams* params = linphone_core_create_default_chat_room_params(core);
    linphone_chat_room_params_set_backend(params, LinphoneChatRoomBackendFlexisipChat);
    linphone_chat_room_params_enable_group(params, TRUE);
    linphone_chat_room_params_enable_encryption(params, encrypted ? TRUE : FALSE);
    // The encryption backend is chosen only for encrypted rooms; others keep the default of the
    // parameters.
    if (encrypted) {
        linphone_chat_room_params_set_encryption_backend(params, LinphoneChatRoomEncryptionBackendLime);
    }
    linphone_chat_room_params_set_subject(params, subject.c_str());
    LinphoneAddress* local = LinphoneTransport::createAddress(sipId_);
    bctbx_list_t* participants = nullptr;
    for (const std::string& peer : peerSipIds) {
        // The append returns the head of the list, which is new for the first peer, so the result
        // must be stored. Without peers the list stays null.
        participants = bctbx_list_append(participants, LinphoneTransport::createAddress(peer));
    }
    LinphoneChatRoom* room = linphone_core_create_chat_room_6(core, params, local, participants);
    // The addresses were created inside the loop and only the list still points to them, so each
    // is unreffed together with its node.
    bctbx_list_free_with_data(participants, reinterpret_cast<bctbx_list_free_func>(linphone_address_unref));
    linphone_address_unref(local);
    linphone_chat_room_params_unref(params);
    return room;
}

} // namespace vantorel::test
