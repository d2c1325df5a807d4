#pragma once

// Reads one entry of the server's device list into a migration device. Kept apart from
// MigrationDevice so that the device's header, which applications see, needs no JSON library.

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace vantorel {

class MigrationDevice;

class MigrationDeviceEntry {
public:
    // Whether a device-list entry is a device: "registered" true, "deactivated" false and
    // "unexpired_cert" a number above 0.
    static bool isValid(const nlohmann::json& entry);
    // From a valid entry; throws the JSON library's exception for a missing key or one of the
    // wrong type.
    static std::shared_ptr<MigrationDevice> toDevice(const nlohmann::json& entry);
    // The devices of the server's answer (text from outside): the valid entries, each
    // invalid one logged and left out. Throws the JSON library's exception for a text that is
    // no JSON or a valid entry that toDevice cannot read.
    static std::vector<std::shared_ptr<MigrationDevice>> readList(const std::string& body);
};

} // namespace vantorel
