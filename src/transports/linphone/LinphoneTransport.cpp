/*
 * Holds the transport's basic parts: construction and release, the core state check, the busy
 * countdown and the conversion between SIP addresses and text.
 */
#include "transports/linphone/LinphoneTransport.h"

#include "misc/linphoneMutex.h"
#include "misc/log.h"

#include <utility>

namespace vantorel {

namespace {

constexpr int32_t kLinphoneTransportType = 1;

} // namespace

// Makes no core: mCore stays null here, so isCoreOn is false on a new transport.
LinphoneTransport::LinphoneTransport(CoreType coreType, std::string configPath, std::string factoryConfigPath,
                                     void* systemContext, SteadyClockSource clock)
    : mCoreType(coreType), mConfigPath(std::move(configPath)),
      mFactoryConfigPath(std::move(factoryConfigPath)), mSystemContext(systemContext),
      mClock(std::move(clock)) {
    VLOG(1, "LinphoneTransport constructor");
}

LinphoneTransport::~LinphoneTransport() {
    VLOG(1, "~LinphoneTransport");
    if (mContactAddress != nullptr) {
        linphone_address_unref(mContactAddress);
    }
}

int32_t LinphoneTransport::getTransportType() {
    return kLinphoneTransportType;
}

// The null test must come first, as the state is read through the pointer; a core still starting
// or shutting down counts as not on.
bool LinphoneTransport::isCoreOn() const {
    return mCore != nullptr && linphone_core_get_global_state(mCore) == LinphoneGlobalOn;
}

bool LinphoneTransport::isNotExtension() const {
    return mCoreType != CoreTypeExtension;
}

// The counter starts at 50, so a new transport is busy until the 50th setBusy(false); a
// setBusy(true) after 30 of them sets it back from 20 to 50. It stops at 0.
void LinphoneTransport::setBusy(bool busy) {
    if (busy) {
        mBusyCounter = kBusyIterations;
    } else if (mBusyCounter > 0) {
        --mBusyCounter;
    }
}

bool LinphoneTransport::isBusy() {
    return mBusyCounter > 0;
}

std::string LinphoneTransport::getUuid() {
    return mUuid;
}

void LinphoneTransport::postSetup() {}

LinphoneAddress* LinphoneTransport::createAddress(const std::string& text) {
    std::lock_guard lock(linphoneMutex);
    return linphone_factory_create_address(linphone_factory_get(), text.c_str());
}

std::string LinphoneTransport::addressToString(const LinphoneAddress* address) {
    if (address == nullptr) {
        return {};
    }
    char* text = linphone_address_as_string(address);
    std::string result = text != nullptr ? text : "";
    // The string is allocated for the caller, so it is freed here, after result has copied it.
    bctbx_free(text);
    return result;
}

} // namespace vantorel
