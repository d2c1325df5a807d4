/*
 * Builds shared records of audio devices, cameras and picture sizes for tests, setting only the
 * fields assigned below and leaving any others as the SDK type constructs them.
 */
#pragma once

// Records of audio and video devices as the SDK hands them to the connectivity service.

#include "communication-sdk/AudioDevice.h"
#include "communication-sdk/VideoDevice.h"
#include "communication-sdk/VideoSize.h"

#include <memory>
#include <string>

namespace mediadevicestest {

inline std::shared_ptr<vantorel::AudioDevice> audioDevice(const std::string& name, bool play = true,
                                                          bool record = true) {
    auto device = std::make_shared<vantorel::AudioDevice>();
    // Derived from the name: "Headset" gets "id-Headset", so devices that a test must tell apart
    // by id need different names.
    device->id = "id-" + name;
    device->name = name;
    device->canPlay = play;
    device->canRecord = record;
    return device;
}

inline std::shared_ptr<vantorel::VideoDevice> camera(const std::string& id) {
    auto device = std::make_shared<vantorel::VideoDevice>();
    // Here the argument is the id itself, with no prefix added.
    device->id = id;
    return device;
}

inline std::shared_ptr<vantorel::VideoSize> size(const std::string& name, int width, int height, bool active) {
    auto record = std::make_shared<vantorel::VideoSize>();
    record->name = name;
    record->width = width;
    record->height = height;
    record->active = active;
    return record;
}

} // namespace mediadevicestest
