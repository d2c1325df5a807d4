#include "objects/MigrationDeviceEntry.h"

#include "communication-sdk/MigrationDevice.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace vantorel {

bool MigrationDeviceEntry::isValid(const nlohmann::json& entry) {
    if (!entry.is_object()) {
        return false;
    }
    const auto registered = entry.find("registered");
    const auto deactivated = entry.find("deactivated");
    const auto unexpired = entry.find("unexpired_cert");
    return registered != entry.end() && *registered == true && deactivated != entry.end() &&
           *deactivated == false && unexpired != entry.end() && unexpired->is_number() && *unexpired > 0;
}

std::shared_ptr<MigrationDevice> MigrationDeviceEntry::toDevice(const nlohmann::json& entry) {
    const auto seconds = entry.at("last_registration").get<std::int32_t>();
    return std::make_shared<MigrationDevice>(
        std::to_string(entry.at("deviceid").get<std::int32_t>()), entry.at("name").get<std::string>(),
        entry.at("app").get<std::string>(), entry.at("appVersion").get<std::string>(),
        entry.at("manufacturer").get<std::string>(), entry.at("model").get<std::string>(),
        entry.at("os").get<std::string>(), static_cast<std::int64_t>(seconds) * 1000);
}

} // namespace vantorel
