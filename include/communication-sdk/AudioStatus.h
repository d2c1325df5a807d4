#pragma once

#include <memory>
#include <utility>
#include <vector>

namespace vantorel {

class AudioDevice;

// The audio devices as the call handler sees them: the devices it accepts, in the
// transport's order, and the two in use (empty when there is none).
class AudioStatus {
public:
    AudioStatus(std::vector<std::shared_ptr<AudioDevice>> devices,
                std::shared_ptr<AudioDevice> playbackDevice, std::shared_ptr<AudioDevice> recordingDevice)
        : mDevices(std::move(devices)), mPlaybackDevice(std::move(playbackDevice)),
          mRecordingDevice(std::move(recordingDevice)) {}

    std::vector<std::shared_ptr<AudioDevice>> getDevices() const { return mDevices; }
    std::shared_ptr<AudioDevice> getPlaybackDevice() const { return mPlaybackDevice; }
    std::shared_ptr<AudioDevice> getRecordingDevice() const { return mRecordingDevice; }

private:
    std::vector<std::shared_ptr<AudioDevice>> mDevices;
    std::shared_ptr<AudioDevice> mPlaybackDevice;
    std::shared_ptr<AudioDevice> mRecordingDevice;
};
using AudioStatusPtr = std::shared_ptr<AudioStatus>;

} // namespace vantorel
