/*
 * Converts capabilities to their names and back through one table. The two directions differ:
 * every listed capability can be written, but only names marked as known to the server are read
 * back.
 */
#include "communication-sdk/Capability.h"

#include <stdexcept>

namespace vantorel {

namespace {

struct CapabilityName {
    Capability capability;
    const char* name;
    bool serverKnows;
};

// In the order in which names are read back.
constexpr CapabilityName kNames[] = {
    {Capability::VOIP, "VOIP", true},
    {Capability::MESSAGE, "MESSAGE", true},
    {Capability::VIDEO, "VIDEO", true},
    {Capability::DELETEMESSAGES, "DELETEMESSAGES", true},
    {Capability::EDITMESSAGES, "EDITMESSAGES", true},
    {Capability::ROOMADMIN, "ROOMADMIN", true},
    {Capability::NOT_DECRYPTABLE, "NOT_DECRYPTABLE", false},
    {Capability::MARKDOWN, "MARKDOWN", false},
    {Capability::MIGRATION, "MIGRATION", false},
};

} // namespace

std::string capabilityToString(Capability capability, bool serverOnly) {
    for (const CapabilityName& entry : kNames) {
        if (entry.capability == capability) {
            // With serverOnly, a local capability such as MARKDOWN gives an empty string, the same
            // result as for an unlisted value.
            return serverOnly && !entry.serverKnows ? "" : entry.name;
        }
    }
    return "";
}

Capability capabilityFromString(const std::string& name) {
    for (const CapabilityName& entry : kNames) {
        // The match is case-sensitive. Local names are refused like unknown ones, so "MARKDOWN"
        // throws and callers must be ready for the exception.
        if (entry.serverKnows && name == entry.name) {
            return entry.capability;
        }
    }
    throw std::runtime_error("Unknown capability: " + name);
}

} // namespace vantorel
