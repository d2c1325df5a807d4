// The audio and video devices: which of them the application is shown, which are active,
// the capture size the user chose, and the device requests.

#include "communication-sdk/AudioDevice.h"
#include "communication-sdk/CallEvents.h"
#include "communication-sdk/MediaRequests.h"
#include "communication-sdk/VideoDevice.h"
#include "communication-sdk/VideoSize.h"
#include "communication-sdk/VideoStatus.h"
#include "handlers/calls/CallHandler.h"
#include "messenger/MessengerImpl.h"
#include "misc/Helper.h"
#include "misc/Settings.h"
#include "misc/enumNames.h"
#include "misc/log.h"
#include "transports/TransportBase.h"

#include <algorithm>
#include <string_view>

namespace vantorel {

namespace {

// The ids of the devices of Android's audio layer, the only ones shown under policy 1.
constexpr std::string_view aaudioPrefix = "AAudio:";
// The default policy: every device that plays or records, phones ordered.
constexpr std::int32_t everyDevicePolicy = 2;
// Under this policy filterAudioDevices selects by id prefix alone and leaves the order as it came.
// The type rules, such as hiding the phone behind a headset, are not reached.
constexpr std::int32_t aaudioPolicy = 1;

// Devices are compared by id, so two objects describing one device count as the same. A null on
// either side gives false, even when both are null, which makes the first device seen count as a
// change.
bool sameDevice(const std::shared_ptr<AudioDevice>& device, const std::shared_ptr<AudioDevice>& other) {
    return device && other && device->id == other->id;
}

// True when the new device is to be remembered: the first one, or another one than before.
bool rememberIfChanged(std::shared_ptr<AudioDevice>& remembered, const std::shared_ptr<AudioDevice>& device,
                       const char* direction) {
    // A null device leaves the remembered one in place. A device that disappears and returns with
    // the same id is therefore not reported as new.
    if (!device || sameDevice(device, remembered)) {
        return false;
    }
    // Logged before the assignment below, while the former id can still be read.
    VLOG_INFO("CallHandler::setAudioDevices new %s: %s, old: %s", direction, device->id.c_str(),
              remembered ? remembered->id.c_str() : "NULL");
    remembered = device;
    return true;
}

} // namespace

// Filters in two stages: first by what a device can do, then by policy and type. Under policies 1
// and 2 a device that only records passes the first stage; under other values it must be able to
// play. For example, phone A, phone B and a wired headset under policy 2 come out as A, headset, B
// when B is active, and as A, headset when it is not. Entries are dereferenced unchecked, so the
// list must hold no null.
std::vector<std::shared_ptr<AudioDevice>>
CallHandler::filterAudioDevices(const std::vector<std::shared_ptr<AudioDevice>>& devices,
                                std::int32_t policy) {
    const bool recordersToo = policy == aaudioPolicy || policy == everyDevicePolicy;
    std::vector<std::shared_ptr<AudioDevice>> capable;
    std::copy_if(devices.begin(), devices.end(), std::back_inserter(capable),
                 [&](const auto& device) { return device->canPlay || (recordersToo && device->canRecord); });
    std::vector<std::shared_ptr<AudioDevice>> kept;
    if (policy == aaudioPolicy) {
        // Searching backwards from position 0 can match only at the start of the id, so this is a
        // prefix test. An id with the prefix further in is dropped.
        std::copy_if(capable.begin(), capable.end(), std::back_inserter(kept),
                     [](const auto& device) { return device->id.rfind(aaudioPrefix, 0) == 0; });
        return kept;
    }
    // The last phone device goes to the end, and is hidden behind a wired headset unless it
    // is the one in use: a headset plugged in replaces the built-in phone.
    std::shared_ptr<AudioDevice> heldPhone;
    // The headset may come before or after the phone in the list, so the loop just records that it
    // was seen and the decision about the phone waits until the end.
    bool headsetSeen = false;
    for (const auto& device : capable) {
        switch (device->type) {
        case AudioDeviceTypePhone:
            if (heldPhone) {
                // An earlier phone is released into the list when the next one turns up. Just the
                // last phone can therefore be moved to the end or hidden.
                kept.push_back(heldPhone);
            }
            heldPhone = device;
            break;
        case AudioDeviceTypeWiredHeadset:
            headsetSeen = true;
            kept.push_back(device);
            break;
        // Devices of unknown type are shown under policy 2 alone; the other policies that reach
        // this loop drop them without a trace.
        case AudioDeviceTypeUnknown:
            if (policy == everyDevicePolicy) {
                kept.push_back(device);
            }
            break;
        default:
            kept.push_back(device);
            break;
        }
    }
    // Reads isActive, so the caller must have marked the active devices before filtering.
    // Otherwise a phone in use would vanish as soon as a headset is present.
    if (heldPhone && (!headsetSeen || heldPhone->isActive)) {
        kept.push_back(heldPhone);
    }
    return kept;
}

// Builds the status in a fixed order: ask the transport for the active pair, mark those devices,
// fetch the list, mark its matching entries, filter, then settle the output. It dereferences
// transport_ directly, so a transport must exist; the two update callbacks below test for that
// before calling.
std::shared_ptr<AudioStatus> CallHandler::getAudioStatus() {
    std::shared_ptr<AudioDevice> playback;
    std::shared_ptr<AudioDevice> recording;
    transport_->getActiveAudioDevices(playback, recording);
    // A wired headset that records also plays: its owner hears through it.
    std::shared_ptr<AudioDevice> output =
        recording && (!playback || recording->type == AudioDeviceTypeWiredHeadset) ? recording : playback;
    // Kept apart from recording because the second getActiveAudioDevices call below passes that
    // variable again. The reported input stays the one from the first answer.
    const std::shared_ptr<AudioDevice> input = recording;
    // The braces copy the pointers, not the devices, so the flag lands on the shared objects. It
    // is only set here, not cleared for devices that have stopped being active.
    for (const auto& device : {output, input}) {
        if (device) {
            device->isActive = true;
        }
    }
    std::vector<std::shared_ptr<AudioDevice>> devices = transport_->getAudioDeviceList();
    transport_->getActiveAudioDevices(playback, recording);
    // Matching by id marks the list's own entry even where it is a different object from the
    // active device. This has to precede the filter, which looks at the flag of the last phone.
    for (const auto& device : devices) {
        if ((playback && device->id == playback->id) || (recording && device->id == recording->id)) {
            device->isActive = true;
        }
    }
    const auto engine = engine_.lock();
    // With the engine gone the default policy applies, so a status can still be produced.
    devices = filterAudioDevices(devices, engine ? engine->getAudioDevicePolicy() : everyDevicePolicy);
    VLOG(1, "Accepted devices:");
    for (const auto& device : devices) {
        VLOG(1, "  %s (%s)%s %s", device->id.c_str(), audioDeviceTypeToString(device->type),
             device->canPlay ? "*" : " ", device->isActive ? "<- active" : "");
        // The output becomes the last entry that is both active and able to play. If two qualify,
        // the later one wins, and a phone moved to the end by the filter is the later one. If none
        // qualifies, the output chosen at the top stays, even when the filter removed it from the
        // list.
        if (device->isActive && device->canPlay) {
            output = device;
        }
    }
    VLOG(1, "Input device = %s", input ? input->fullName.c_str() : "NULL");
    // The input is passed on as the transport gave it and is not looked up in the filtered list,
    // so it can be a device the list does not contain.
    return std::make_shared<AudioStatus>(std::move(devices), std::move(output), input);
}

// Returns true when at least one direction now has another device, which onActiveDeviceUpdated
// uses to decide whether to send an event.
bool CallHandler::setAudioDevices(const std::shared_ptr<AudioDevice>& input,
                                  const std::shared_ptr<AudioDevice>& output) {
    // Both calls run before the results are combined. Written directly into the || expression, a
    // changed input would skip the output and leave it unremembered.
    const bool inputChanged = rememberIfChanged(rememberedInput_, input, "inputDevice");
    const bool outputChanged = rememberIfChanged(rememberedOutput_, output, "outputDevice");
    return inputChanged || outputChanged;
}

// Sends a status on each call without comparing, since the list can change while the active
// devices stay the same.
void CallHandler::onDeviceListUpdated() {
    VLOG_INFO("CallHandler::onDeviceListUpdated");
    if (transport_) {
        send(std::make_shared<AudioStatusUpdated>(getAudioStatus()));
    }
}

// Sends a status only when the active pair differs by id from the remembered one, so repeated
// notifications about the same devices produce no further events.
void CallHandler::onActiveDeviceUpdated() {
    VLOG_INFO("CallHandler::onActiveDeviceUpdated");
    if (!transport_) {
        return;
    }
    std::shared_ptr<AudioDevice> playback;
    std::shared_ptr<AudioDevice> recording;
    transport_->getActiveAudioDevices(playback, recording);
    // The order is swapped here: the transport reports playback first, while setAudioDevices takes
    // the input first. Both have the same type, so the compiler would not notice a mix-up.
    if (setAudioDevices(recording, playback)) {
        send(std::make_shared<AudioStatusUpdated>(getAudioStatus()));
    }
}

// Takes the list by value because it is reordered and shortened. The result is ordered by camera
// display name, not in the transport's order.
std::vector<std::shared_ptr<VideoDevice>>
CallHandler::removeDuplicateVideoDevices(std::vector<std::shared_ptr<VideoDevice>> devices) {
    Helper::logDeviceListReadable(devices, "Full list");
    // Of the entries of one camera the one with the greatest id is kept (the Media
    // Foundation entry before the DirectShow one).
    std::stable_sort(devices.begin(), devices.end(), [](const auto& left, const auto& right) {
        const std::string leftName = getCameraDisplayName(left->id);
        const std::string rightName = getCameraDisplayName(right->id);
        // Ids descend within one name, so the entry to keep stands first in its run. With ids "a1"
        // and "a2" for one camera the order becomes "a2", "a1", and "a2" survives.
        return leftName != rightName ? leftName < rightName : left->id > right->id;
    });
    // Compares neighbours and keeps the first of each run, so it relies on the sort above having
    // brought equal names together.
    const auto end = std::unique(devices.begin(), devices.end(), [](const auto& left, const auto& right) {
        return getCameraDisplayName(left->id) == getCameraDisplayName(right->id);
    });
    // std::unique just moves the survivors forward; without this the vector would keep its old
    // length with leftover entries at the end.
    devices.erase(end, devices.end());
    Helper::logDeviceListReadable(devices, "After dup delete");
    return devices;
}

std::shared_ptr<VideoStatus> CallHandler::getVideoStatus() {
    std::shared_ptr<VideoDevice> active = transport_->getActiveVideoDevice();
    auto devices = removeDuplicateVideoDevices(transport_->getVideoDeviceList());
    VLOG(1, "Accepted video devices:");
    // Starts as the transport's own object and is replaced by the list's entry when the ids match.
    // If the active camera's entry was dropped as a duplicate, the transport's object is still
    // reported; with no active camera it stays null.
    std::shared_ptr<VideoDevice> reported = active;
    for (const auto& device : devices) {
        const bool isActive = active && device->id == active->id;
        if (isActive) {
            device->flag = true;
            reported = device;
        }
        VLOG(1, "  %s %s", device->id.c_str(), isActive ? "<- active" : "");
    }
    return std::make_shared<VideoStatus>(std::move(devices), std::move(reported));
}

// Looks up the saved size by name among those now offered. For example, with "hd" stored and "vga"
// and "cif" offered, "vga" is set and, if the transport accepts it, stored in place of "hd".
void CallHandler::setStoredVideoSize() {
    if (!transport_) {
        return;
    }
    const std::string stored = Settings::getValue(database_, UserSettingVideoSize, std::string());
    VLOG(1, "setStoredVideoSize: %s", stored.c_str());
    const auto sizes = transport_->getVideoSizes();
    const auto found = std::find_if(sizes.begin(), sizes.end(), [&](const auto& size) {
        // An empty string is the default for a missing setting, so it must not match a size; the
        // first one offered is used instead.
        return !stored.empty() && size->name == stored;
    });
    if (found != sizes.end()) {
        transport_->setVideoSize(*found);
        return;
    }
    // A size that is no longer offered gives way to the first one offered.
    if (!sizes.empty() && transport_->setVideoSize(sizes.front())) {
        // Reached only after the transport took the replacement. A refusal leaves the stored name
        // as it was.
        Settings::setValue(database_, UserSettingVideoSize, sizes.front()->name);
    }
}

void CallHandler::handleGetAudioStatusReq(const std::shared_ptr<GetAudioStatusReq>& request) {
    send(std::make_shared<GetAudioStatusResp>(request, getAudioStatus()));
}

void CallHandler::handleGetVideoStatusReq(const std::shared_ptr<GetVideoStatusReq>& request) {
    send(std::make_shared<GetVideoStatusResp>(request, getVideoStatus()));
}

// The response confirms that the reload was requested and carries no list; the devices are
// obtained through a status request or event.
void CallHandler::handleReloadAudioDevicesReq(const std::shared_ptr<ReloadAudioDevicesReq>& request) {
    transport_->reloadAudioDevices();
    send(std::make_shared<ReloadAudioDevicesResp>(request));
}

void CallHandler::handleReloadVideoDevicesReq(const std::shared_ptr<ReloadVideoDevicesReq>& request) {
    transport_->reloadVideoDevices();
    send(std::make_shared<ReloadVideoDevicesResp>(request));
}

void CallHandler::handleSetActiveAudioDevicesReq(const std::shared_ptr<SetActiveAudioDevicesReq>& request) {
    transport_->setActiveAudioDevices(request->getPlaybackDevice(), request->getRecordingDevice());
    // During a call the call's own state changes re-evaluate the devices.
    if (!hasCalls()) {
        // Runs before the response below, so when the device has changed the application receives
        // AudioStatusUpdated first.
        onActiveDeviceUpdated();
    }
    send(std::make_shared<SetActiveAudioDevicesResp>(request));
}

void CallHandler::handleSetActiveVideoDeviceReq(const std::shared_ptr<SetActiveVideoDeviceReq>& request) {
    transport_->setActiveVideoDevice(request->getDevice());
    send(std::make_shared<SetActiveVideoDeviceResp>(request));
}

void CallHandler::handleGetVideoSizesReq(const std::shared_ptr<GetVideoSizesReq>& request) {
    send(std::make_shared<GetVideoSizesResp>(request, transport_->getVideoSizes()));
}

// A missing size is answered with false instead of reaching the transport. Only an accepted size
// is saved, so a refused one is not tried again by setStoredVideoSize.
void CallHandler::handleSetVideoSizeReq(const std::shared_ptr<SetVideoSizeReq>& request) {
    const bool accepted = request->getSize() && transport_->setVideoSize(request->getSize());
    if (accepted) {
        Settings::setValue(database_, UserSettingVideoSize, request->getSize()->name);
    }
    send(std::make_shared<SetVideoSizeResp>(request, accepted));
}

void CallHandler::handleGetVideoSizeReq(const std::shared_ptr<GetVideoSizeReq>& request) {
    send(std::make_shared<GetVideoSizeResp>(request, transport_->getVideoSize()));
}

void CallHandler::handleSetVideoStaticImageReq(const std::shared_ptr<SetVideoStaticImageReq>& request) {
    transport_->setStaticPicture(request->getImagePath());
    send(std::make_shared<SetVideoStaticImageResp>(request));
}

// State 1 mutes and any other value unmutes. The response echoes the requested state and does not
// ask the transport.
void CallHandler::handleSetMicrophoneReq(const std::shared_ptr<SetMicrophoneReq>& request) {
    const auto state = static_cast<int32_t>(request->getState());
    transport_->setMicrophoneMuted(state == 1);
    send(std::make_shared<SetMicrophoneResp>(request, state));
}

void CallHandler::handleGetMicrophoneReq(const std::shared_ptr<GetMicrophoneReq>& request) {
    send(std::make_shared<GetMicrophoneResp>(request, transport_->isMicrophoneMuted() ? 1 : 0));
}

void CallHandler::handleSetSpeakerReq(const std::shared_ptr<SetSpeakerReq>& request) {
    const auto state = static_cast<int32_t>(request->getState());
    transport_->setSpeakerMuted(state);
    send(std::make_shared<SetSpeakerResp>(request, state));
}

void CallHandler::handleGetSpeakerReq(const std::shared_ptr<GetSpeakerReq>& request) {
    send(std::make_shared<GetSpeakerResp>(request, transport_->isSpeakerMuted() ? 1 : 0));
}

void CallHandler::handleStartVideoViewsReq(const std::shared_ptr<StartVideoViewsReq>& request) {
    transport_->startVideoViews(request->getFirstView(), request->getSecondView());
    send(std::make_shared<StartVideoViewsResp>(request));
}

// With the switch set, the requested camera number is ignored and the current one is flipped: 0
// becomes 1, and any other value becomes 0. The response reads the camera back from the transport,
// so it tells which one is in use after the change.
void CallHandler::handleSetVideoCameraReq(const std::shared_ptr<SetVideoCameraReq>& request) {
    const int32_t camera =
        request->getSwitch() ? (transport_->getActiveVideoCamera() ? 0 : 1) : request->getCamera();
    transport_->setActiveVideoCamera(camera);
    send(std::make_shared<SetVideoCameraResp>(request, transport_->getActiveVideoCamera() ? 1 : 0));
}

void CallHandler::handleGetVideoCameraReq(const std::shared_ptr<GetVideoCameraReq>& request) {
    send(std::make_shared<GetVideoCameraResp>(request, transport_->getActiveVideoCamera() ? 1 : 0));
}

// The response carries the orientation read back from the transport, which need not equal the
// requested one.
void CallHandler::handleSetVideoOrientationReq(const std::shared_ptr<SetVideoOrientationReq>& request) {
    transport_->setVideoOrientation(request->getOrientation());
    send(std::make_shared<SetVideoOrientationResp>(request, transport_->getVideoOrientation()));
}

void CallHandler::handleGetVideoOrientationReq(const std::shared_ptr<GetVideoOrientationReq>& request) {
    send(std::make_shared<GetVideoOrientationResp>(request, transport_->getVideoOrientation()));
}

// The answer is read back after setting, so the application learns the resulting state of this
// participant's stream, not an echo of its request.
void CallHandler::handleSetVideoStreamEnabledReq(const std::shared_ptr<SetVideoStreamEnabledReq>& request) {
    transport_->setLocalVideoStreamEnabled(request->getCall(), request->getParticipant(),
                                           request->getEnabled());
    send(std::make_shared<SetVideoStreamEnabledResp>(
        request, transport_->getLocalVideoStreamEnabled(request->getCall(), request->getParticipant())));
}

void CallHandler::handleGetVideoStreamEnabledReq(const std::shared_ptr<GetVideoStreamEnabledReq>& request) {
    send(std::make_shared<GetVideoStreamEnabledResp>(
        request, transport_->getLocalVideoStreamEnabled(request->getCall(), request->getParticipant())));
}

} // namespace vantorel
