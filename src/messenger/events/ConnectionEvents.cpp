/*
 * Turns the numeric provisioning state of a response into English text through a constant table,
 * so state 4 gives "CSR start".
 */
#include "communication-sdk/ConnectionEvents.h"

#include "misc/EnumNameTable.h"

namespace vantorel {

namespace {

// Entries are matched by value, not position; a number not listed, such as 12, gives the fallback
// text.
constexpr auto kProvisioningStateTexts = makeEnumNameTable<int32_t>("Unknown provisioning state", {
    {0, "Already provisioned"},
    {1, "Provisioning start"},
    {2, "Private key start"},
    {3, "Private key done"},
    {4, "CSR start"},
    {5, "CSR done"},
    {6, "Certificate done"},
    {7, "Phonebook downloaded"},
    {8, "Settings downloaded"},
    {9, "Upload of DB key done"},
    {10, "Provisioning all done"},
    {11, "Error during provisioning"},
});

} // namespace

std::string ProvisioningResp::getStateText() const {
    return kProvisioningStateTexts.nameOf(mState);
}

} // namespace vantorel
