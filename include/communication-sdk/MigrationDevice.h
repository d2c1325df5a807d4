#pragma once

// One device of the same user that can be the source of a migration, made from one entry of
// the server's device list.

#include <cstdint>
#include <memory>
#include <string>

namespace vantorel {

class MigrationDevice {
public:
    // lastRegistration: milliseconds since the epoch. Describes the device in the log.
    MigrationDevice(std::string deviceId, std::string name, std::string app, std::string appVersion,
                    std::string manufacturer, std::string model, std::string os, std::int64_t lastRegistration);

    const std::string& getDeviceId() const { return deviceId_; }
    const std::string& getName() const { return name_; }
    const std::string& getApp() const { return app_; }
    const std::string& getAppVersion() const { return appVersion_; }
    const std::string& getManufacturer() const { return manufacturer_; }
    const std::string& getModel() const { return model_; }
    const std::string& getOs() const { return os_; }
    std::int64_t getLastRegistration() const { return lastRegistration_; }

private:
    std::string deviceId_;
    std::string name_;
    std::string app_;
    std::string appVersion_;
    std::string manufacturer_;
    std::string model_;
    std::string os_;
    std::int64_t lastRegistration_;
};

} // namespace vantorel
