/*
 * Turns a JSON list of devices into device objects. readList parses the text, lets isValid choose
 * the entries and has toDevice convert them. An entry that isValid turns down is logged and
 * skipped, whereas malformed text, or a chosen entry with a missing or unfit member, throws and
 * ends the whole call.
 */
#include "objects/MigrationDeviceEntry.h"

#include "communication-sdk/MigrationDevice.h"
#include "misc/log.h"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <nlohmann/json.hpp>
#include <string>

namespace vantorel {

namespace {

// The number under the key, which must fit 32 bits: the JSON library would convert any other
// number unchecked (a large floating-point one undefinedly).
std::int32_t readInt32(const nlohmann::json& entry, const char* key) {
    const nlohmann::json& value = entry.at(key);
    // A double holds every 32-bit integer exactly, so the same two limits serve all three
    // branches.
    constexpr auto lowest = static_cast<double>(std::numeric_limits<std::int32_t>::min());
    constexpr auto highest = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    // Must be asked first, because is_number_integer() is true for unsigned numbers too. Read as
    // signed, 18446744073709551615 would become -1 and pass the range test.
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() <= static_cast<std::uint64_t>(highest)) {
            return static_cast<std::int32_t>(value.get<std::uint64_t>());
        }
    } else if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number >= static_cast<std::int64_t>(lowest) && number <= static_cast<std::int64_t>(highest)) {
            return static_cast<std::int32_t>(number);
        }
    } else if (value.is_number_float()) {
        const auto number = value.get<double>();
        if (number >= lowest && number <= highest) {
            // The fraction is cut off: 12.9 gives 12.
            return static_cast<std::int32_t>(number);
        }
    }
    // Reached by numbers out of range and by values that are no number at all; a missing key has
    // already thrown in at().
    throw std::out_of_range(std::string("device entry \"") + key + "\" is not a 32-bit number");
}

} // namespace

bool MigrationDeviceEntry::isValid(const nlohmann::json& entry) {
    if (!entry.is_object()) {
        return false;
    }
    const auto registered = entry.find("registered");
    const auto deactivated = entry.find("deactivated");
    const auto unexpired = entry.find("unexpired_cert");
    // Each member is tested for presence before its iterator is used. The flags must be real
    // booleans, as a 1 does not equal true. The number test matters because the library orders
    // different kinds by type, so that a string would count as greater than 0.
    return registered != entry.end() && *registered == true && deactivated != entry.end() &&
           *deactivated == false && unexpired != entry.end() && unexpired->is_number() && *unexpired > 0;
}

std::shared_ptr<MigrationDevice> MigrationDeviceEntry::toDevice(const nlohmann::json& entry) {
    // Seconds in the entry, milliseconds in the device: 1,700,000,000 becomes 1,700,000,000,000,
    // hence the widening before the multiplication below.
    const std::int32_t seconds = readInt32(entry, "last_registration");
    return std::make_shared<MigrationDevice>(
        std::to_string(readInt32(entry, "deviceid")), entry.at("name").get<std::string>(),
        entry.at("app").get<std::string>(), entry.at("appVersion").get<std::string>(),
        entry.at("manufacturer").get<std::string>(), entry.at("model").get<std::string>(),
        entry.at("os").get<std::string>(), static_cast<std::int64_t>(seconds) * 1000);
}

std::vector<std::shared_ptr<MigrationDevice>> MigrationDeviceEntry::readList(const std::string& body) {
    // The arguments ask for no callback, exceptions on malformed text, and comments treated as
    // errors.
    const nlohmann::json list = nlohmann::json::parse(body, nullptr, true, false);
    std::vector<std::shared_ptr<MigrationDevice>> devices;
    for (const auto& entry : list) {
        if (isValid(entry)) {
            devices.push_back(toDevice(entry));
        } else {
            // A text that is not UTF-8 is not worth a throw.
            VLOG_WARNING("Invalid device: '%s'",
                         entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
        }
    }
    return devices;
}

} // namespace vantorel
