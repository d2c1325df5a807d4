#include "crypto/CryptKey.h"
#include "crypto/KeysAndCertificatesHandler.h"
#include "crypto/X509Certificates.h"
#include "handlers/calls/CallCallbackHandler.h"
#include "handlers/chat/ChatCallbackHandler.h"
#include "handlers/provisioning/ProvisioningHandler.h"
#include "misc/FileUtils.h"
#include "misc/linphoneMutex.h"
#include "misc/log.h"
#include "misc/version.h"
#include "transports/linphone/LinphoneDatabaseKeys.h"
#include "transports/linphone/LinphoneLogging.h"
#include "transports/linphone/LinphoneTransport.h"
#include "transports/linphone/NssProcessContext.h"
#include "transports/linphone/SrtpProcessReference.h"
#include "transports/linphone/XercesProcessReference.h"

#include <array>
#include <bctoolbox/charconv.h>
#include <belle-sip/belle-sip.h>
#include <belr/grammarbuilder.h>

namespace vantorel {

namespace {

// The content types of the program's own chat messages.
constexpr std::array kContentTypes = {"tavimo/emojireaction", "tavimo/emojiremove", "tavimo/msgdelete",
                                      "tavimo/msgedit", "tavimo/markdown"};
constexpr int kMaxCalls = 50;
constexpr int kNoRtpTimeoutSeconds = 15;
constexpr int kIncomingCallTimeoutSeconds = 30;
constexpr int kAudioJitterMs = 60;
constexpr int kKeepAlivePeriodMs = 10000;
constexpr int kNoAutomaticDownload = -1;
constexpr int kImdnThresholdForAll = 1000;
constexpr int kImdnThresholdDefault = 2;
constexpr const char* kSharedCoreConfig = "linphonerc";
constexpr const char* kLimeAlgorithm = "c448";
constexpr const char* kCallWaitingTone = "missing.wav";
// The smallest session description that the SIP stack's SDP parser reads through.
constexpr const char* kMinimalSessionDescription =
    "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio 9 RTP/AVP 0\r\n";

} // namespace

bool LinphoneTransport::setup() {
    // The SIP library's logging and factory are process-wide: cores of one process (several
    // engines, as in the tests) are set up one at a time.
    std::lock_guard lock(linphoneMutex);
    VLOG(1, "Linphone SDK version: %s", linphone_core_get_version());
    LinphoneLoggingSingleton::instance().enableAllLevels();
    // Without the database key the SIP stack's databases would be keyed with the fixed
    // prefix alone, which anybody can open: no core is made until the key is there.
    const SecureBytes key =
        mKeysAndCertificatesHandler ? mKeysAndCertificatesHandler->getPrefixedDbKey() : SecureBytes();
    if (key.size() <= dbKeySchemePrefix().size()) {
        VLOG_ERROR("No database key: the Linphone core is not set up");
        return false;
    }
    LinphoneConfig* config = createConfig();
    const std::string rootCaPath = mProvisioningHandler ? mProvisioningHandler->getRootCaFilePath() : "";
    LinphoneCoreCbs* callbacks = createCoreCallbacks();
    writeConfigEntries(config);

    mDbKey = SecureString(key.data(), key.size());
    VLOG(1, "Setting Linphone DB key (sz=%zu)", key.size());
    const std::string linphoneDb = databasePath(getLinphoneDbPath(), kDefaultLinphoneDb);
    // The message history is written several times for every message through the core's one
    // connection; the key library opens a connection for each of its operations, which a
    // write-ahead log without shared memory would not let run side by side.
    LinphoneDatabaseKeys::add(linphoneDb, key, LinphoneDatabaseKeys::Journal::WriteAhead);
    LinphoneDatabaseKeys::add(databasePath(getLimeDbPath(), kDefaultLimeDb), key);
    // liblinphone 5.1 starts also when it cannot read its database, and then runs without
    // its storage: a wrong key is caught here.
    if (!LinphoneDatabaseKeys::opensWithKey(linphoneDb)) {
        VLOG_ERROR("linphone_core_start failed. Wrong database key...?");
        linphone_config_unref(config);
        linphone_core_cbs_unref(callbacks);
        return false;
    }
    VLOG(1, "The SIP stack keeps its own DTLS identity in %s", mStorageDirectory.c_str());

    setPluginDirectory();
    NssProcessContext::keepOpen();
    SrtpProcessReference::hold();
    XercesProcessReference::hold();
    bctbx_set_default_encoding("UTF-8");
    writeMediaConfigEntries(config);
    if (mCoreType == CoreTypeLegacy) {
        mCore = linphone_factory_create_core_with_config_3(linphone_factory_get(), config, mSystemContext);
    } else {
        VLOG(1, "linphone_factory_create_shared_core_with_config(%s), %s", mAppGroupId.c_str(),
             isNotExtension() ? "Main" : "Extension");
        mCore = linphone_factory_create_shared_core_with_config(linphone_factory_get(), config, nullptr,
                                                                mAppGroupId.c_str(), isNotExtension());
    }
    linphone_config_unref(config);
    if (mCore == nullptr) {
        VLOG_ERROR("Creating the Linphone core failed");
        linphone_core_cbs_unref(callbacks);
        return false;
    }
    applyCoreSettings(callbacks, rootCaPath);
    linphone_core_cbs_unref(callbacks);
    loadSdpGrammar();
    linphone_core_set_max_calls(mCore, kMaxCalls);

    applySettings();
    addContentTypes();
    // liblinphone 5.1 crashes on an RTP packet of another session while bundling, and such
    // packets can come from the network: every stream keeps its own ports.
    linphone_core_enable_rtp_bundle(mCore, FALSE);
    postSetup();
    if (!isNotExtension()) {
        return true;
    }
    if (linphone_core_start(mCore) != 0) {
        VLOG_ERROR("linphone_core_start failed. Wrong database key...?");
        linphone_core_unref(mCore);
        mCore = nullptr;
        return false;
    }
    afterStart();
    return true;
}

std::string LinphoneTransport::databasePath(const std::string& path, const char* defaultName) const {
    if (!path.empty()) {
        return path;
    }
    // liblinphone puts the name right behind its data folder, whose text ends in a separator.
    return std::string(linphone_factory_get_data_dir(linphone_factory_get(), mSystemContext)) + defaultName;
}

LinphoneConfig* LinphoneTransport::createConfig() {
    if (mCoreType == CoreTypeLegacy) {
        return linphone_config_new_with_factory(mConfigPath.c_str(), mFactoryConfigPath.c_str());
    }
    mConfigPath = kSharedCoreConfig;
    VLOG(1, "linphone_config_new_for_shared_core(%s, %s, %s)", mAppGroupId.c_str(), kSharedCoreConfig,
         mFactoryConfigPath.c_str());
    return linphone_config_new_for_shared_core(mAppGroupId.c_str(), kSharedCoreConfig,
                                               mFactoryConfigPath.c_str());
}

void LinphoneTransport::writeConfigEntries(LinphoneConfig* config) {
    const std::string linphoneDbPath = getLinphoneDbPath();
    if (!linphoneDbPath.empty()) {
        VLOG(1, "Setting Linphone DB path to %s", linphoneDbPath.c_str());
        linphone_config_set_string(config, "storage", "uri", linphoneDbPath.c_str());
    }
    const std::string limeDbPath = getLimeDbPath();
    if (!limeDbPath.empty()) {
        VLOG(1, "Setting Lime DB path to %s", limeDbPath.c_str());
        linphone_config_set_string(config, "lime", "x3dh_db_path", limeDbPath.c_str());
    }
    linphone_config_set_bool(config, "misc", "conference_event_package_force_full_state", FALSE);
    // liblinphone 5.1 leaves chat rooms without messages out of its room list, where the
    // transport finds a room's chat room again; a room just created has none yet.
    linphone_config_set_bool(config, "misc", "hide_empty_chat_rooms", FALSE);
    // The SDK tells the core about the network itself (connect and networkChanged); the
    // core's own monitor takes a host whose only address is on loopback for offline.
    linphone_config_set_bool(config, "sip", "auto_net_state_mon", FALSE);
    linphone_config_set_int(config, "sip", "keepalive_period", kKeepAlivePeriodMs);
}

void LinphoneTransport::writeMediaConfigEntries(LinphoneConfig* config) {
    linphone_config_set_string(config, "sound", "hold_music", mPausedAudioPath.c_str());
    linphone_config_set_string(config, "sound", "local_ring", mRingAudioPath.c_str());
    linphone_config_set_string(config, "storage", "call_logs_db_uri", "null");
    linphone_config_set_bool(config, "sip", "update_call_when_ice_completed_with_dtls", TRUE);
    if (!isNotExtension()) {
        return;
    }
    if (mCallCallbackHandler && mCallCallbackHandler->isCongestionDetectionEnabled()) {
        linphone_config_set_string(config, "rtp", "congestion_detection", "Vantorel");
    } else {
        linphone_config_clean_entry(config, "rtp", "congestion_detection");
    }
}

void LinphoneTransport::applyCoreSettings(LinphoneCoreCbs* callbacks, const std::string& rootCaPath) {
    linphone_core_set_user_agent(mCore, ("CommunicationSdk." + getPlatformName()).c_str(),
                                 getSdkVersion().c_str());
    mNetworkReachable = false;
    linphone_core_set_network_reachable(mCore, FALSE);
    linphone_core_add_callbacks(mCore, callbacks);
    linphone_core_set_user_certificates_path(mCore, mStorageDirectory.c_str());
    prepareDtlsIdentity();
    linphone_core_set_user_data(mCore, this);
    linphone_core_set_root_ca(mCore, rootCaPath.empty() ? nullptr : rootCaPath.c_str());
    linphone_core_enable_ipv6(mCore, FALSE);
    linphone_core_enable_conference_server(mCore, FALSE);
    setupImNotifPolicy();

    LinphoneTransports* transports = linphone_factory_create_transports(linphone_factory_get());
    linphone_transports_set_tcp_port(transports, LC_SIP_TRANSPORT_DISABLED);
    linphone_transports_set_udp_port(transports, LC_SIP_TRANSPORT_DISABLED);
    linphone_transports_set_dtls_port(transports, LC_SIP_TRANSPORT_DISABLED);
    linphone_transports_set_tls_port(transports, LC_SIP_TRANSPORT_RANDOM);
    linphone_core_set_transports(mCore, transports);
    linphone_transports_unref(transports);

    VLOG(1, "linphone_core_set_media_encryption: DTLS key exchange for media encryption!");
    linphone_core_set_media_encryption(mCore, LinphoneMediaEncryptionDTLS);
    // DTLS-SRTP is the only media encryption: an offer of plain RTP, or of SDES-SRTP with its
    // keys readable by every SIP server on the way, is refused (488) rather than answered.
    linphone_core_set_media_encryption_mandatory(mCore, TRUE);
    linphone_core_enable_adaptive_rate_control(mCore, TRUE);
    linphone_core_set_max_size_for_auto_download_incoming_files(mCore, kNoAutomaticDownload);
    linphone_core_enable_auto_iterate(mCore, FALSE);
    linphone_core_enable_push_notification(mCore, FALSE);
    linphone_core_set_audio_port(mCore, LC_SIP_TRANSPORT_RANDOM);
    linphone_core_set_video_port(mCore, LC_SIP_TRANSPORT_RANDOM);
    linphone_core_set_text_port(mCore, LC_SIP_TRANSPORT_RANDOM);
    linphone_core_set_nortp_timeout(mCore, kNoRtpTimeoutSeconds);
    linphone_core_set_inc_timeout(mCore, kIncomingCallTimeoutSeconds);
    linphone_core_set_audio_jittcomp(mCore, kAudioJitterMs);
    linphone_core_enable_audio_adaptive_jittcomp(mCore, TRUE);
    linphone_core_enable_echo_cancellation(mCore, TRUE);
    linphone_core_enable_keep_alive(mCore, TRUE);
}

// Left alone, the SIP stack makes its DTLS identity (a 3072-bit RSA key) when a call first needs
// it, inside the call's set-up on the core thread, which then answers nothing for one to several
// seconds. An elliptic-curve identity made here, once per storage folder and in milliseconds, is
// the one the stack finds instead; the peer checks it by the fingerprint in the call's offer.
void LinphoneTransport::prepareDtlsIdentity() {
    const std::string path = mStorageDirectory + "/" + kSipStackDtlsIdentityName + ".pem";
    if (FileUtils::fileExists(path)) {
        return;
    }
    const SecureString identity = createSelfSignedEcIdentity(kSipStackDtlsIdentityName);
    if (identity.empty() ||
        !FileUtils::writeFileAtomically(path, std::string_view(identity.data(), identity.size()))) {
        VLOG_WARNING("No DTLS identity prepared: the SIP stack makes its own at the first call");
        return;
    }
    VLOG(1, "DTLS identity prepared");
}

// The SIP stack loads its SDP grammar when it first reads a session description: inside the
// first call's set-up on the core thread (the offer of an incoming call, the answer to an
// outgoing one), which then answers nothing for tens of milliseconds. Reading a description
// here loads it ahead; the grammar stays loaded for the process, so later set-ups find it.
void LinphoneTransport::loadSdpGrammar() {
    belle_sdp_session_description_t* description =
        belle_sdp_session_description_parse(kMinimalSessionDescription);
    if (description == nullptr) {
        VLOG_WARNING("The SDP grammar did not load: the first call loads it");
        return;
    }
    belle_sip_object_unref(belle_sip_object_ref(description));
}

void LinphoneTransport::setupImNotifPolicy() {
    LinphoneImNotifPolicy* policy = linphone_core_get_im_notif_policy(mCore);
    linphone_im_notif_policy_clear(policy);
    linphone_im_notif_policy_set_send_imdn_delivered(policy, mChatCallbackHandler &&
                                                                 mChatCallbackHandler->isSendDeliveredImdn());
    linphone_im_notif_policy_set_send_imdn_displayed(policy, TRUE);
    linphone_im_notif_policy_set_recv_imdn_delivered(policy, TRUE);
    linphone_im_notif_policy_set_recv_imdn_displayed(policy, TRUE);
    linphone_im_notif_policy_set_send_is_composing(policy, TRUE);
    linphone_im_notif_policy_set_recv_is_composing(policy, TRUE);
    const int threshold = mChatCallbackHandler && mChatCallbackHandler->isReadStatusForAll()
                              ? kImdnThresholdForAll
                              : kImdnThresholdDefault;
    VLOG_WARNING(
        "liblinphone %s has no delivery-error notifications and no IMDN threshold: threshold %d not applied",
        linphone_core_get_version(), threshold);
}

void LinphoneTransport::addContentTypes() {
    for (const char* contentType : kContentTypes) {
        linphone_core_add_content_type_support(mCore, contentType);
    }
}

void LinphoneTransport::setPluginDirectory() {
    // The one media plug-in the distribution ships (libmsqogl) draws video through Qt 5's QML:
    // loaded into the desktop program, which is built on Qt 6, it ends the process ("Cannot
    // add multiple registrations for QtQml.Models"). The transport needs none of it (the media
    // streamer's own filters play, record and show video), so the cores look for plug-ins in a
    // folder of the engine's that holds none.
    const std::string folder = mStorageDirectory + "/" + kMediaPluginFolder;
    FileUtils::createDirectories(folder);
    linphone_factory_set_msplugins_dir(linphone_factory_get(), folder.c_str());
    VLOG(1, "Media plug-ins only from %s", folder.c_str());
}

void LinphoneTransport::afterStart() {
    setupVideo();
    configureAudio();
    configureVideo();
    linphone_core_set_tone(mCore, LinphoneToneCallWaiting, kCallWaitingTone);
    const char* uuid = linphone_config_get_string(linphone_core_get_config(mCore), "misc", "uuid", "");
    mUuid = uuid != nullptr ? uuid : "";
    mLastIterateStart = mClock();
    std::lock_guard lock(linphoneMutex);
    linphone_core_iterate(mCore);
}

void LinphoneTransport::applyPostStartupSettings() {
    VLOG(1, "LinphoneTransport::applyPostStartupSettings");
    linphone_core_enable_ipv6(mCore, FALSE);
    addContentTypes();
    const bctbx_list_t* authInfos = linphone_core_get_auth_info_list(mCore);
    if (authInfos != nullptr && mProvisioningHandler) {
        LinphoneAuthInfo* authInfo =
            linphone_auth_info_ref(static_cast<LinphoneAuthInfo*>(bctbx_list_get_data(authInfos)));
        setClientCertificate(authInfo, mProvisioningHandler->getClientCertificate(),
                             mProvisioningHandler->getTlsPrivateKey());
        linphone_auth_info_unref(authInfo);
    }
    configureTunnel();
}

void LinphoneTransport::addAuthInfo(const std::string& sipId, const SecureString& password,
                                    const std::string& certificatePem, const SecureString& privateKey) {
    std::string userName;
    std::string domain;
    if (!sipId.empty()) {
        LinphoneAddress* address = createAddress(sipId);
        if (address != nullptr) {
            const char* user = linphone_address_get_username(address);
            const char* host = linphone_address_get_domain(address);
            userName = user != nullptr ? user : "";
            domain = host != nullptr ? host : "";
            linphone_address_unref(address);
        }
    }
    LinphoneAuthInfo* authInfo = linphone_factory_create_auth_info_2(
        linphone_factory_get(), userName.c_str(), nullptr, password.empty() ? nullptr : password.c_str(),
        nullptr, domain.c_str(), domain.c_str(), nullptr);
    setClientCertificate(authInfo, certificatePem, privateKey);
    linphone_auth_info_unref(authInfo);
}

bool LinphoneTransport::setupAccount(const std::string& sipId, const SecureString& password,
                                     const std::string& displayName) {
    if (sipId.empty() || displayName.empty() || password.empty()) {
        VLOG_ERROR("TransportSip: Sanity check failed: transportId: %s, screenName: %s, password size: %lu",
                   sipId.c_str(), displayName.c_str(), static_cast<unsigned long>(password.size()));
        return false;
    }
    LinphoneAddress* address = createAddress(sipId);
    if (address == nullptr) {
        VLOG_ERROR("TransportSip: not a SIP address: %s", sipId.c_str());
        return false;
    }
    linphone_address_set_display_name(address, displayName.c_str());
    char* contact = linphone_address_as_string_uri_only(address);
    linphone_core_set_primary_contact(mCore, contact);
    bctbx_free(contact);

    setupFileTransferServer();
    const char* user = linphone_address_get_username(address);
    const char* domain = linphone_address_get_domain(address);
    mUsername = user != nullptr ? user : "";
    mDomain = domain != nullptr ? domain : "";
    configureTunnel();

    LinphoneAccount* account = linphone_core_get_default_account(mCore);
    LinphoneAccountParams* params = createAccountParams(account, address);
    if (account != nullptr) {
        VLOG(1, "Account exists for Linphone");
        linphone_account_set_params(account, params);
    } else {
        VLOG(1, "New Linphone account");
        account = linphone_core_create_account(mCore, params);
        linphone_core_add_account(mCore, account);
        linphone_core_set_default_account(mCore, account);
        linphone_account_unref(account);
        applySettings();
    }
    linphone_account_params_unref(params);
    linphone_address_unref(address);
    return true;
}

LinphoneAccountParams* LinphoneTransport::createAccountParams(LinphoneAccount* account,
                                                              const LinphoneAddress* identity) {
    LinphoneAccountParams* params = account != nullptr
                                        ? linphone_account_params_clone(linphone_account_get_params(account))
                                        : linphone_core_create_account_params(mCore);
    const std::string domain =
        linphone_address_get_domain(identity) != nullptr ? linphone_address_get_domain(identity) : "";
    linphone_account_params_set_routes_addresses(params, nullptr);
    linphone_account_params_set_identity_address(params, identity);
    linphone_account_params_set_server_addr(params, ("sip:" + domain + ";transport=tls").c_str());
    linphone_account_params_enable_outbound_proxy(params, TRUE);
    linphone_account_params_set_conference_factory_uri(params, ("sip:conference-factory@" + domain).c_str());
    setupLime(params);
    linphone_account_params_enable_publish(params, FALSE);
    linphone_account_params_enable_register(params, TRUE);
    linphone_account_params_set_push_notification_allowed(params, TRUE);
    // liblinphone 5.1 keeps RTP bundling for the whole core (switched off in setup) and has no
    // per-account bundle settings.
    linphone_account_params_set_realm(params, domain.c_str());
    return params;
}

void LinphoneTransport::setupLime(LinphoneAccountParams*) {
    const std::string url = mChatCallbackHandler ? mChatCallbackHandler->getLimeServerUrl() : "";
    VLOG(1, "Setting lime URL: '%s'", url.c_str());
    // liblinphone 5.1 keeps the key server and the curve for the whole core, not per account.
    linphone_config_set_string(linphone_core_get_config(mCore), "lime", "curve", kLimeAlgorithm);
    linphone_core_set_lime_x3dh_server_url(mCore, url.c_str());
    linphone_core_enable_lime_x3dh(mCore, TRUE);
}

void LinphoneTransport::setupFileTransferServer() {
    if (mCore == nullptr || !mChatCallbackHandler) {
        return;
    }
    linphone_core_set_file_transfer_server(mCore, mChatCallbackHandler->getAttachmentUploadUrl().c_str());
    const std::string downloadUrl = mChatCallbackHandler->getAttachmentDownloadUrl();
    if (!downloadUrl.empty()) {
        linphone_config_set_string(linphone_core_get_config(mCore), "misc", "file_transfer_server_get_proxy",
                                   downloadUrl.c_str());
    }
}

void LinphoneTransport::setupGrammarDirectory(const std::string& directory) {
    if (directory.empty()) {
        return;
    }
    VLOG(1, "Setting up grammar directory: %s", directory.c_str());
    belr::GrammarLoader::get().addPath(directory);
}

} // namespace vantorel
