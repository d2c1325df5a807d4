// The engine's settings, device, provisioning and account operations: the direct ones answer
// on the caller's thread, the request ones post to the core or SDK thread and return the
// request's id at once.

#include "messenger/MessengerImpl.h"

#include "communication-sdk/AccountMessages.h"
#include "communication-sdk/AudioDevice.h"
#include "communication-sdk/FeatureHandler.h"
#include "communication-sdk/MediaRequests.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/RoomMessages.h"
#include "communication-sdk/VideoDevice.h"
#include "communication-sdk/VideoSize.h"
#include "crypto/LocalKeyHandler.h"
#include "db/Database.h"
#include "handlers/provisioning/ProvisioningHandler.h"
#include "handlers/state/ConnectionHandler.h"
#include "messenger/requests/MigrationRequests.h"
#include "misc/log.h"
#include "misc/version.h"
#include "transports/linphone/LinphoneTransport.h"

#include <utility>

namespace vantorel {

namespace {

// Turns calls on the engine into request objects, most for the core thread and the provisioning
// ones for the SDK thread; the outcome comes through the callback, matched by the returned id.
// Operations that need the account's data start with checkDatabaseOpen(), while device,
// registration and migration-mode calls do without it. The direct operations first take a copy of
// the handler or database pointer and fall back to a neutral answer when there is none.
// mComponentsMutex guards the feature handler and the client capabilities, which are read here on
// the caller's thread.
constexpr const char* kMainDatabaseFile = "/vantorel_main.sqlite";
// selfDestruct() spells out both file names itself, so a new name has to be entered there too, or
// the files would stay on the disk.
constexpr const char* kLoginDatabaseFile = "/vantorel_login.sqlite";

} // namespace

void MessengerImpl::setAppGroupId(const std::string& groupId) {
    VLOG(1, "Setting appGroupId: %s", groupId.c_str());
    // The cast gives null for a missing transport and for one of another class. The group id is
    // then dropped, not kept for later, so the transport must exist before this call.
    if (const auto linphone = std::dynamic_pointer_cast<LinphoneTransport>(getTransport())) {
        linphone->setAppGroupId(groupId);
    }
}

void MessengerImpl::setKeychainGroupId(const std::string& groupId) {
    VLOG(1, "Setting keychainGroupId: %s", groupId.c_str());
    // As with the app group, nothing is remembered when there is no key handler yet.
    if (const auto keys = underLock(mLocalKeyHandler)) {
        keys->setKeychainGroupId(groupId);
    }
}

bool MessengerImpl::isOnline() {
    const auto connection = underLock(mConnectionHandler);
    // No connection handler, as after stop(), counts as offline; getRegistrationStatus() follows
    // the same rule.
    return connection && connection->isOnline();
}

RegistrationStatus MessengerImpl::getRegistrationStatus() {
    const auto connection = underLock(mConnectionHandler);
    return connection ? connection->getRegistrationStatus() : RegistrationStatusOffline;
}

void MessengerImpl::setFeatureOverrides(const std::vector<std::pair<Feature, bool>>& overrides) {
    checkDatabaseOpen("void MessengerImpl::setFeatureOverrides(const std::vector<std::pair<Feature, bool>>&)",
                      __LINE__);
    std::shared_ptr<FeatureHandler> features;
    {
        // The feature handler is made on first use. Test and creation share one lock, so two
        // callers cannot make two handlers and lose the overrides of one. Without a main database
        // none is made and the overrides are dropped.
        std::lock_guard lock(mComponentsMutex);
        if (!mFeatureHandler && mMainDatabase) {
            mFeatureHandler = std::make_shared<FeatureHandler>(mMainDatabase);
        }
        features = mFeatureHandler;
    }
    // Called on the copy after the lock is released, so the work of the handler does not hold up
    // other users of the components.
    if (features) {
        features->setFeatureOverrides(overrides);
    }
}

SystemInfo MessengerImpl::getSystemInfo(std::shared_ptr<Database> database) {
    // A database handed in by the caller takes precedence; otherwise the engine's own is used, but
    // only once it is open.
    if (!database && isDatabaseOpen()) {
        database = getMainDatabase();
    }
    if (database) {
        const DatabaseResult rows = database->getSystems();
        const std::string userId = getFirstRowText(rows, "userid");
        // The participant is looked up through the engine, not through the database passed in. If
        // the engine's database is not open yet, the user id is still reported but the participant
        // stays null.
        const bool known = !userId.empty() && isDatabaseOpen();
        return SystemInfo(known ? getParticipantFromUserId(userId) : nullptr,
                          getFirstRowText(rows, "username"), userId, getFirstRowText(rows, "realm"),
                          getFirstRowText(rows, "name"), getFirstRowText(rows, "sipid"), false);
    }
    if (const auto login = getLoginDatabase()) {
        // Before the main database opens, the login credentials are the source. A row with userid
        // "u1" and domain "d1" gives user id "u1", realm "d1" and again "u1" as the SIP id, with
        // user name and name left empty.
        const DatabaseResult rows = login->getCredentials();
        const std::string userId = getFirstRowText(rows, "userid");
        const std::string domain = getFirstRowText(rows, "domain");
        // Before the main database exists the account is known by its user id alone.
        auto own = std::make_shared<Participant>(userId, "", "", TavimoUser, weak_from_this());
        return SystemInfo(std::move(own), "", userId, domain, "", userId, false);
    }
    // With neither database there is no account to describe: no participant and empty texts.
    return SystemInfo(nullptr, "", "", "", "", "", false);
}

std::string MessengerImpl::getSdkVersion() {
    // The namespace is needed: the bare name would find this method first, and it would call
    // itself without end.
    return vantorel::getSdkVersion();
}

std::string MessengerImpl::getDatabaseFilePath() {
    // With the storage directory "/data" this gives "/data/vantorel_main.sqlite" while the main
    // database is open and "/data/vantorel_login.sqlite" otherwise. The path is only put together;
    // whether the file exists is not tested.
    return mStorageDirectory + (isDatabaseOpen() ? kMainDatabaseFile : kLoginDatabaseFile);
}

void MessengerImpl::removeProvisioning() {
    // Removes the keys and certificates only. Databases and attachments stay, unlike in
    // selfDestruct().
    if (const auto provisioning = underLock(mProvisioningHandler)) {
        provisioning->deleteKeysAndCertificates();
    }
}

// ---- Tunnel, ICE and audio settings ----

std::string MessengerImpl::setTunnelSettings(TunnelModeOverride mode, TunnelSipOverride sip,
                                             ResultCallback callback) {
    // The signature is written out by hand here and in the other guarded operations, so it has to
    // follow each change of the parameters.
    checkDatabaseOpen("std::string MessengerImpl::setTunnelSettings(TunnelModeOverride, TunnelSipOverride, "
                      "ResultCallback)",
                      __LINE__);
    return postToCore(std::make_shared<SetTunnelSettingsReq>(mode, sip), std::move(callback));
}

std::string MessengerImpl::getTunnelSettings(ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::getTunnelSettings(ResultCallback)", __LINE__);
    return postToCore(std::make_shared<GetTunnelSettingsReq>(), std::move(callback));
}

std::string MessengerImpl::getIceSetting(ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::getIceSetting(ResultCallback)", __LINE__);
    return postToCore(std::make_shared<GetIceSettingReq>(), std::move(callback));
}

std::string MessengerImpl::setAudioSettings(AudioSettings settings, ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::setAudioSettings(AudioSettings, ResultCallback)", __LINE__);
    return postToCore(std::make_shared<SetAudioSettingsReq>(settings), std::move(callback));
}

std::string MessengerImpl::getAudioSettings(ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::getAudioSettings(ResultCallback)", __LINE__);
    return postToCore(std::make_shared<GetAudioSettingsReq>(), std::move(callback));
}

// ---- Video and audio devices (no guard: the devices exist before any database) ----

std::string MessengerImpl::getVideoStatus(ResultCallback callback) {
    return postToCore(std::make_shared<GetVideoStatusReq>(), std::move(callback));
}

std::string MessengerImpl::reloadVideoDevices(ResultCallback callback) {
    return postToCore(std::make_shared<ReloadVideoDevicesReq>(), std::move(callback));
}

std::string MessengerImpl::setActiveVideoDevice(std::shared_ptr<VideoDevice> device, ResultCallback callback) {
    // Logged before the request is made, because std::move() leaves the pointer empty. A null
    // device is logged as an empty name and posted all the same.
    VLOG_INFO("MessengerImpl::setActiveVideoDevice(%s)", device ? device->id.c_str() : "");
    return postToCore(std::make_shared<SetActiveVideoDeviceReq>(std::move(device)), std::move(callback));
}

std::string MessengerImpl::getVideoSizes(ResultCallback callback) {
    return postToCore(std::make_shared<GetVideoSizesReq>(), std::move(callback));
}

std::string MessengerImpl::setVideoSize(std::shared_ptr<VideoSize> size, ResultCallback callback) {
    // The test protects only the log line; a null size still goes to the core thread.
    if (size) {
        VLOG_INFO("MessengerImpl::setVideoSize: %s (%d x %d)", size->name.c_str(), size->width, size->height);
    }
    return postToCore(std::make_shared<SetVideoSizeReq>(std::move(size)), std::move(callback));
}

std::string MessengerImpl::getVideoSize(ResultCallback callback) {
    return postToCore(std::make_shared<GetVideoSizeReq>(), std::move(callback));
}

std::string MessengerImpl::getAudioStatus(ResultCallback callback) {
    return postToCore(std::make_shared<GetAudioStatusReq>(), std::move(callback));
}

std::string MessengerImpl::reloadAudioDevices(ResultCallback callback) {
    return postToCore(std::make_shared<ReloadAudioDevicesReq>(), std::move(callback));
}

std::string MessengerImpl::setActiveAudioDevices(std::shared_ptr<AudioDevice> playback,
                                                 std::shared_ptr<AudioDevice> recording, ResultCallback callback) {
    return postToCore(std::make_shared<SetActiveAudioDevicesReq>(std::move(playback), std::move(recording)),
                      std::move(callback));
}

std::string MessengerImpl::setActiveAudioDevice(std::shared_ptr<AudioDevice> device, ResultCallback callback) {
    VLOG_INFO("MessengerImpl::setActiveAudioDevice(%s)", device ? device->name.c_str() : "");
    // The device takes the playback place and the recording device is passed as null.
    return setActiveAudioDevices(std::move(device), nullptr, std::move(callback));
}

void MessengerImpl::setAudioResources(std::shared_ptr<AudioResources> resources) {
    // There is no callback and the request id is discarded, so the caller learns nothing of the
    // outcome.
    postToCore(std::make_shared<SetAudioResourcesReq>(std::move(resources)));
}

// ---- Device registration, migration mode and provisioning ----

std::string MessengerImpl::registerDevice(const std::string& deviceName, const std::string& app,
                                          const std::string& appVersion, const std::string& manufacturer,
                                          const std::string& model, const std::string& os,
                                          const std::string& osVersion, bool pushTimeout,
                                          std::vector<std::shared_ptr<PushToken>> pushTokens,
                                          ResultCallback callback) {
    std::vector<Capability> capabilities;
    {
        // Copied under the lock, so the list cannot change while it is read, and a later change
        // does not reach a request that is already queued.
        std::lock_guard lock(mComponentsMutex);
        capabilities = mClientCapabilities;
    }
    // No client id: the core thread writes in the one its transport knows.
    return postToCore(std::make_shared<RegisterDeviceReq>(deviceName, "", app, appVersion, manufacturer, model, os,
                                                          osVersion, pushTimeout, std::move(pushTokens),
                                                          std::move(capabilities)),
                      std::move(callback));
}

std::string MessengerImpl::enterMigrationMode(ResultCallback callback) {
    // Migration mode is the pause state of Linphone: true here pauses it, and exitMigrationMode()
    // posts the same request with false. Neither checks which mode is active.
    return postToCore(std::make_shared<SetLinphonePauseStateReq>(true), std::move(callback));
}

std::string MessengerImpl::exitMigrationMode(ResultCallback callback) {
    return postToCore(std::make_shared<SetLinphonePauseStateReq>(false), std::move(callback));
}

std::string MessengerImpl::doProvisioning(const std::string& url, ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::doProvisioning(const std::string&, ResultCallback)", __LINE__);
    const auto request = std::make_shared<ProvisioningReq>(url);
    // The callback must be set before posting, since the SDK thread may take up the request at
    // once. The local pointer keeps the request alive, so its id can still be read afterwards.
    request->setCallback(std::move(callback));
    postToSdk(request);
    return request->getRequestId();
}

std::string MessengerImpl::tryDownloadProvisioning(const std::string& url, ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::tryDownloadProvisioning(const std::string&, ResultCallback)",
                      __LINE__);
    const auto request = std::make_shared<TryDownloadProvisioningReq>(url);
    // The same order as in doProvisioning(): callback first, then the hand-over to the SDK thread.
    request->setCallback(std::move(callback));
    postToSdk(request);
    return request->getRequestId();
}

// ---- Room membership requests behind the room's operations ----

std::string MessengerImpl::addBaseParticipants(std::shared_ptr<Room> room, const BaseParticipantList& admins,
                                               const BaseParticipantList& members, ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::addBaseParticipants(std::shared_ptr<Room>, const "
                      "BaseParticipantList&, const BaseParticipantList&, ResultCallback)",
                      __LINE__);
    // Admins and members travel as separate lists in one request, so the role of each new
    // participant is given by the list that names it.
    return postToCore(std::make_shared<RoomAddParticipantsReq>(std::move(room), admins, members),
                      std::move(callback));
}

std::string MessengerImpl::removeBaseParticipants(std::shared_ptr<Room> room,
                                                  const BaseParticipantList& participants, ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::removeBaseParticipants(std::shared_ptr<Room>, const "
                      "BaseParticipantList&, ResultCallback)",
                      __LINE__);
    // One list is enough here, as the request makes no difference between admins and members.
    return postToCore(std::make_shared<RoomRemoveParticipantsReq>(std::move(room), participants),
                      std::move(callback));
}

} // namespace vantorel
