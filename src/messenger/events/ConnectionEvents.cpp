#include "messenger/events/ConnectionEvents.h"

#include <array>

namespace vantorel {

namespace {

constexpr std::array<const char*, 12> kProvisioningStateTexts = {
    "Already provisioned",
    "Provisioning start",
    "Private key start",
    "Private key done",
    "CSR start",
    "CSR done",
    "Certificate done",
    "Phonebook downloaded",
    "Settings downloaded",
    "Upload of DB key done",
    "Provisioning all done",
    "Error during provisioning",
};

} // namespace

std::string ProvisioningResp::getStateText() const {
    if (mState < 0 || static_cast<size_t>(mState) >= kProvisioningStateTexts.size()) {
        return "Unknown provisioning state";
    }
    return kProvisioningStateTexts[static_cast<size_t>(mState)];
}

} // namespace vantorel
