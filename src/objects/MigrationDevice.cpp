/*
 * Holds the description of one device, filled completely by its constructor, which also logs it.
 */
#include "communication-sdk/MigrationDevice.h"

#include "misc/log.h"
#include "misc/timetext.h"

#include <utility>

namespace vantorel {

MigrationDevice::MigrationDevice(std::string deviceId, std::string name, std::string app, std::string appVersion,
                                 std::string manufacturer, std::string model, std::string os,
                                 std::int64_t lastRegistration)
    : deviceId_(std::move(deviceId)), name_(std::move(name)), app_(std::move(app)), appVersion_(std::move(appVersion)),
      manufacturer_(std::move(manufacturer)), model_(std::move(model)), os_(std::move(os)),
      lastRegistration_(lastRegistration) {
    // Logs the members, not the parameters: the strings have been moved out of those by now. The
    // last registration is in milliseconds, as formatIsoTime gets it elsewhere too.
    VLOG(1, "Migration device: %s\nName: %s\nApp: %s %s\nModel: %s %s\nOS: %s\nLast registered: %s",
         deviceId_.c_str(), name_.c_str(), app_.c_str(), appVersion_.c_str(), manufacturer_.c_str(), model_.c_str(),
         os_.c_str(), formatIsoTime(lastRegistration_).c_str());
}

} // namespace vantorel
