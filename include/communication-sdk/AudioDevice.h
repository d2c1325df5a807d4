#pragma once

// A sound device of the machine as the SIP stack reports it.

#include "communication-sdk/AudioDeviceType.h"

#include <cstdint>
#include <string>

namespace vantorel {

class AudioDevice {
public:
    // The SIP stack's device id; the key for selecting the device.
    std::string id;
    // The device name without a trailing part in parentheses or in braces after two dashes.
    std::string name;
    // The device name as the SIP stack reports it.
    std::string fullName;
    AudioDeviceType type = AudioDeviceTypeUnknown;
    // The SIP stack's own device type number.
    int32_t rawType = 0;
    bool canPlay = false;
    bool canRecord = false;
    // Set by the call handler on the devices it reports as active.
    bool isActive = false;
};

} // namespace vantorel
