#pragma once

#include <memory>
#include <utility>
#include <vector>

namespace vantorel {

class VideoDevice;

// The cameras as the call handler sees them: one entry per camera, and the one in use
// (empty when there is none).
class VideoStatus {
public:
    VideoStatus(std::vector<std::shared_ptr<VideoDevice>> devices, std::shared_ptr<VideoDevice> activeDevice)
        : mDevices(std::move(devices)), mActiveDevice(std::move(activeDevice)) {}

    std::vector<std::shared_ptr<VideoDevice>> getDevices() const { return mDevices; }
    std::shared_ptr<VideoDevice> getActiveDevice() const { return mActiveDevice; }

private:
    std::vector<std::shared_ptr<VideoDevice>> mDevices;
    std::shared_ptr<VideoDevice> mActiveDevice;
};

} // namespace vantorel
