// The facade's life cycle, configuration, provisioning and account methods.

#include "communication-sdk/Messenger.h"
#include "messenger/MessengerImpl.h"
#include "misc/log.h"
#include "transports/TransportBase.h"

#include <stdexcept>

namespace vantorel {

// Passes the application's life-cycle, configuration, provisioning, account and migration calls to
// engine(), which holds the state and does the work. What is added here is small: a range check on
// the polling interval, a strict reading of "provisioned", log lines that leave the provisioning
// URL out, and conversions of engine values into public types. Arguments arrive by value, and
// shared pointers and callbacks are mostly moved on, so they must not be used after the forwarding
// call.
void Messenger::enterForegroundMode() {
    engine().enterForegroundMode();
}

void Messenger::enterBackgroundMode() {
    engine().enterBackgroundMode();
}

void Messenger::activate(ActivateReason reason) {
    engine().activate(reason);
}

void Messenger::requestSelfDestruct() {
    engine().requestSelfDestruct();
}

void Messenger::deleteAllContent() {
    engine().deleteAllContent();
}

// Replaces the list as a whole. Whether a migration is offered at start depends on it, so it
// belongs before the engine starts.
void Messenger::setClientCapabilities(std::vector<Capability> capabilities) {
    engine().setClientCapabilities(std::move(capabilities));
}

void Messenger::setFeatureOverrides(std::vector<std::pair<Feature, bool>> overrides) {
    engine().setFeatureOverrides(overrides);
}

// Has an effect only before the engine starts; a later call is logged by the engine and ignored.
void Messenger::setSecureStorageEncryption(bool encrypt) {
    engine().setSecureStorageEncryption(encrypt);
}

void Messenger::setPhonebookAndSettingsSeconds(std::int32_t seconds) {
    // Widened unsigned, a negative interval would be one of centuries that overflows into
    // checks as fast as the thread turns.
    if (seconds < 0) {
        throw std::invalid_argument("setPhonebookAndSettingsSeconds: the interval must not be negative");
    }
    // Zero passes the check and means that polling is disabled. Without the check, -1 would arrive
    // here as 18446744073709551615.
    engine().setPhonebookAndSettingsSeconds(static_cast<std::uint64_t>(seconds));
}

void Messenger::setAudioDeviceMode(std::int32_t mode) {
    engine().setAudioDeviceMode(mode);
}

// The engine applies its endpoint loader at the beginning of start(), before the login database
// opens, so a custom loader should be set by then.
void Messenger::setServerEndpointLoader(std::shared_ptr<ServerEndpointLoader> loader) {
    engine().setServerEndpointLoader(std::move(loader));
}

std::shared_ptr<TransportPublicBase> Messenger::getTransport() {
    return engine().getTransport();
}

bool Messenger::isProvisioned(bool checkLocalKey) {
    // Strict: no account while a provisioning runs or after the certificate was revoked.
    return engine().isProvisioned(checkLocalKey, true);
}

std::string Messenger::tryDownloadProvisioning(std::string url, ResultCallback callback) {
    // The URL may carry an enrolment secret: only the call is logged.
    VLOG_INFO("tryDownloadProvisioning");
    return engine().tryDownloadProvisioning(url, std::move(callback));
}

std::string Messenger::doProvisioning(std::string url, ResultCallback callback) {
    // As in tryDownloadProvisioning(), the URL stays out of the log.
    VLOG_INFO("doProvisioning");
    return engine().doProvisioning(url, std::move(callback));
}

void Messenger::removeProvisioning() {
    VLOG_INFO("removeProvisioning");
    engine().removeProvisioning();
}

std::string Messenger::registerDevice(std::string deviceName, std::string app, std::string appVersion,
                                      std::string manufacturer, std::string model, std::string os,
                                      std::string osVersion, bool pushTimeout,
                                      std::vector<std::shared_ptr<PushToken>> pushTokens,
                                      ResultCallback callback) {
    return engine().registerDevice(deviceName, app, appVersion, manufacturer, model, os, osVersion,
                                   pushTimeout, std::move(pushTokens), std::move(callback));
}

void Messenger::refreshPhonebook() {
    engine().refreshPhonebook();
}

// Each call builds a new object, so a caller that keeps one does not see later changes through it
// and has to ask again.
std::shared_ptr<SystemInfo> Messenger::getSystemInfo() {
    // No database named: the engine's main one, or its login one before that opens.
    return std::make_shared<SystemInfo>(engine().getSystemInfo(nullptr));
}

std::shared_ptr<Participant> Messenger::getOwnParticipant() {
    return engine().getOwnParticipant();
}

bool Messenger::isOnline() {
    return engine().isOnline();
}

std::int32_t Messenger::getRegistrationStatus() {
    // The engine's enum goes out as a plain number, so renumbering its values would change what
    // applications see.
    return static_cast<std::int32_t>(engine().getRegistrationStatus());
}

std::string Messenger::getSdkVersion() {
    return engine().getSdkVersion();
}

std::string Messenger::getStorageDirectory() {
    return engine().getStorageDirectory();
}

std::string Messenger::getTempDirectory() {
    return engine().getTempDirectory();
}

std::string Messenger::getDatabaseFilePath() {
    return engine().getDatabaseFilePath();
}

// Returns the same prefixed key that the engine opens the main database with, so the result has to
// be treated as a secret and kept out of logs.
SecureString Messenger::getDatabaseKey() {
    const SecureBytes key = engine().getPrefixedDbKey();
    // The length is given explicitly, so a zero byte inside the key does not cut it short.
    return SecureString(key.data(), key.size());
}

void Messenger::setBackgroundPolicyMode(BackgroundPolicyVariant mode) {
    engine().setBackgroundPolicyMode(mode);
}

// The engine gives the provider to both its SDK thread and its core thread, so the provider has to
// cope with calls from either.
void Messenger::setLongRunningTaskProvider(std::shared_ptr<LongRunningTaskProvider> provider) {
    engine().setLongRunningTaskProvider(std::move(provider));
}

// An empty pointer is refused by the engine with std::invalid_argument.
void Messenger::addAddOn(std::shared_ptr<AddOn> addOn) {
    engine().addAddOn(std::move(addOn));
}

// Gives an empty string while there is no core thread to ask.
std::string Messenger::getClientId() {
    return engine().getClientId();
}

void Messenger::setPhonebookVersion(std::int32_t major, std::int32_t minor) {
    engine().setPhonebookVersion(major, minor);
}

void Messenger::setFeatureHandler(std::shared_ptr<FeatureHandler> features) {
    engine().setFeatureHandler(std::move(features));
}

// The renewal itself, not only the check whether it is due.
void Messenger::renewClientCertificate() {
    engine().renewClientCertificate(false);
}

std::string Messenger::getClientCertificateExpiry() {
    return engine().getClientCertificateExpiry();
}

std::string Messenger::getQpvClientCertificateCommonName() {
    return engine().getQpvClientCertificateCommonName();
}

bool Messenger::isMigrationAvailable() {
    return engine().isMigrationAvailable();
}

std::string Messenger::getMigrationDevices(ResultCallback callback) {
    return engine().getMigrationDevices(std::move(callback));
}

// One of the two answers the engine waits for when a migration is possible; the other is
// skipMigration().
std::string Messenger::startMigrationImport(ResultCallback callback) {
    return engine().startMigrationImport(std::move(callback));
}

std::string Messenger::startMigrationExport(std::string sessionId, ResultCallback callback) {
    return engine().startMigrationExport(sessionId, std::move(callback));
}

// The answer for a user who does not want to import. While the engine waits for a choice, it does
// not become ready to start by itself.
void Messenger::skipMigration() {
    engine().skipMigration();
}

void Messenger::cancelMigration() {
    engine().cancelMigration();
}

std::shared_ptr<MigrationAttachmentProgress> Messenger::getMigrationStatus() {
    return engine().getMigrationStatus();
}

std::string Messenger::getMigrationSessionId() {
    return engine().getMigrationSessionId();
}

std::int32_t Messenger::getStartupState() {
    return engine().getStartupState();
}

} // namespace vantorel
