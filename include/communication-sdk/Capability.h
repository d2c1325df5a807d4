#pragma once

#include <cstdint>
#include <string>

namespace vantorel {

// What a client can do. The numbers are stored and compared; the names travel to the
// server and into the database.
enum Capability : std::int32_t {
    VOIP = 0,
    MESSAGE = 1,
    VIDEO = 2,
    NOT_DECRYPTABLE = 100,
    DELETEMESSAGES = 101,
    MARKDOWN = 102,
    EDITMESSAGES = 103,
    MIGRATION = 104,
    ROOMADMIN = 105,
};

// The capability's name; with serverOnly set, the capabilities the server does not
// know (NOT_DECRYPTABLE, MARKDOWN, MIGRATION) give "". Unknown values give "".
std::string capabilityToString(Capability capability, bool serverOnly);
// Reads a name the server knows; any other name throws std::runtime_error
// ("Unknown capability: " + name).
Capability capabilityFromString(const std::string& name);

} // namespace vantorel
