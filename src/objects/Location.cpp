/*
 * Represents a position as an attachment whose content is a small JSON object with three numbers.
 * A location made from coordinates writes that content at once; parseContent goes the other way
 * and fills the coordinates from the content. Both directions share the key constants, so a
 * changed key would make stored content unreadable.
 */
#include "communication-sdk/Location.h"

#include "misc/log.h"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vantorel {

namespace {

constexpr const char* kLatitude = "latitude";
constexpr const char* kLongitude = "longitude";
constexpr const char* kAltitude = "altitude";

std::vector<unsigned char> contentOf(double latitude, double longitude, double altitude) {
    nlohmann::json object = nlohmann::json::object();
    object[kLatitude] = latitude;
    object[kLongitude] = longitude;
    object[kAltitude] = altitude;
    const std::string text = object.dump();
    return {text.begin(), text.end()};
}

// Integers and floating-point numbers only: the library would also turn a boolean into a number.
double coordinate(const nlohmann::json& object, const char* key) {
    const nlohmann::json& value = object.at(key);
    if (!value.is_number()) {
        throw std::runtime_error(std::string("member '") + key + "' is not a number");
    }
    return value.get<double>();
}

} // namespace

// The content is built from the parameters, not the members, because the Attachment base is
// constructed before latitude_ and its siblings.
Location::Location(double latitude, double longitude, double altitude, std::weak_ptr<MessengerImpl> engine)
    : Attachment(contentOf(latitude, longitude, altitude), kContentType, std::move(engine)), latitude_(latitude),
      longitude_(longitude), altitude_(altitude) {}

Location::Location(std::weak_ptr<MessengerImpl> engine) : Attachment(std::move(engine)) {}

Location::~Location() = default;

std::shared_ptr<Location> Location::createFromDatabase(const DatabaseResultRow& row,
                                                       std::weak_ptr<MessengerImpl> engine) {
    auto location = std::make_shared<Location>(std::move(engine));
    location->fillFromDatabase(row);
    return location;
}

void Location::parseContent() {
    const SecureBytes content = getContent();
    // Resetting first means that empty or unreadable content leaves 0, 0, 0 instead of the values
    // of an earlier parse.
    latitude_ = longitude_ = altitude_ = 0;
    if (content.empty()) {
        return;
    }
    try {
        const nlohmann::json object = nlohmann::json::parse(content.begin(), content.end());
        // All three are read into locals before a member is set, so a failure cannot leave a mixed
        // position: with a valid latitude but no altitude, at() throws and all three members stay
        // 0.
        const double latitude = coordinate(object, kLatitude);
        const double longitude = coordinate(object, kLongitude);
        const double altitude = coordinate(object, kAltitude);
        latitude_ = latitude;
        longitude_ = longitude;
        altitude_ = altitude;
    } catch (const std::exception& error) {
        VLOG_WARNING("This is not valid json! %s", error.what());
    }
}

} // namespace vantorel
