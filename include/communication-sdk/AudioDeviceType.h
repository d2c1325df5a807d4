#pragma once

// The kind of an audio device.

#include <cstdint>

namespace vantorel {

enum AudioDeviceType : int32_t {
    AudioDeviceTypePhone = 0,
    AudioDeviceTypeSpeaker = 1,
    AudioDeviceTypeBluetooth = 2,
    AudioDeviceTypeWiredHeadset = 3,
    AudioDeviceTypeUnknown = 4,
};

} // namespace vantorel
