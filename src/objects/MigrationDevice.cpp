#include "objects/MigrationDevice.h"

#include "misc/log.h"
#include "misc/timetext.h"

#include <nlohmann/json.hpp>
#include <utility>

namespace vantorel {

MigrationDevice::MigrationDevice(std::string deviceId, std::string name, std::string app, std::string appVersion,
                                 std::string manufacturer, std::string model, std::string os,
                                 std::int64_t lastRegistration)
    : deviceId_(std::move(deviceId)), name_(std::move(name)), app_(std::move(app)), appVersion_(std::move(appVersion)),
      manufacturer_(std::move(manufacturer)), model_(std::move(model)), os_(std::move(os)),
      lastRegistration_(lastRegistration) {
    VLOG(1, "Migration device: %s\nName: %s\nApp: %s %s\nModel: %s %s\nOS: %s\nLast registered: %s",
         deviceId_.c_str(), name_.c_str(), app_.c_str(), appVersion_.c_str(), manufacturer_.c_str(), model_.c_str(),
         os_.c_str(), formatIsoTime(lastRegistration_).c_str());
}

bool MigrationDevice::isValidEntry(const nlohmann::json& entry) {
    if (!entry.is_object()) {
        return false;
    }
    const auto registered = entry.find("registered");
    const auto deactivated = entry.find("deactivated");
    const auto unexpired = entry.find("unexpired_cert");
    return registered != entry.end() && *registered == true && deactivated != entry.end() &&
           *deactivated == false && unexpired != entry.end() && unexpired->is_number() && *unexpired > 0;
}

std::shared_ptr<MigrationDevice> MigrationDevice::fromJson(const nlohmann::json& entry) {
    const auto seconds = entry.at("last_registration").get<std::int32_t>();
    return std::make_shared<MigrationDevice>(
        std::to_string(entry.at("deviceid").get<std::int32_t>()), entry.at("name").get<std::string>(),
        entry.at("app").get<std::string>(), entry.at("appVersion").get<std::string>(),
        entry.at("manufacturer").get<std::string>(), entry.at("model").get<std::string>(),
        entry.at("os").get<std::string>(), static_cast<std::int64_t>(seconds) * 1000);
}

} // namespace vantorel
