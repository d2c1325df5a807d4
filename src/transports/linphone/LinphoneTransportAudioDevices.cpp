// The machine's sound devices: listing, the active pair and selection by id. liblinphone
// enumerates and switches the devices itself; the transport maps and selects.

#include "communication-sdk/AudioDevice.h"
#include "misc/log.h"
#include "transports/linphone/LinphoneTexts.h"
#include "transports/linphone/LinphoneTransport.h"

#include <string_view>

namespace vantorel {

namespace {

// Calls the function with every device liblinphone knows, in its order.
template <typename Function> void forEachAudioDevice(LinphoneCore* core, Function function) {
    // The caller owns the returned list and a reference on each device in it, so the walk must not
    // return early without reaching the release below.
    bctbx_list_t* devices = linphone_core_get_extended_audio_devices(core);
    for (const bctbx_list_t* item = devices; item != nullptr; item = bctbx_list_next(item)) {
        function(static_cast<LinphoneAudioDevice*>(bctbx_list_get_data(item)));
    }
    // Frees the list nodes and drops each device's reference in one step. A device pointer handed
    // to the function is therefore only good during that call; code that wants to keep the device
    // must copy its data or take its own reference. An empty list arrives as null and simply
    // passes through.
    bctbx_list_free_with_data(devices, reinterpret_cast<bctbx_list_free_func>(linphone_audio_device_unref));
}

} // namespace

// Folds liblinphone's finer types into the few the application knows, so the mapping can't be
// reversed; toAudioDevice keeps the original number in rawType for that reason.
AudioDeviceType LinphoneTransport::toAudioDeviceType(int32_t linphoneType) {
    switch (linphoneType) {
    case LinphoneAudioDeviceTypeMicrophone:
    case LinphoneAudioDeviceTypeEarpiece:
        return AudioDeviceTypePhone;
    case LinphoneAudioDeviceTypeSpeaker:
        return AudioDeviceTypeSpeaker;
    case LinphoneAudioDeviceTypeBluetooth:
    case LinphoneAudioDeviceTypeBluetoothA2DP:
        return AudioDeviceTypeBluetooth;
    case LinphoneAudioDeviceTypeHeadset:
    case LinphoneAudioDeviceTypeHeadphones:
        return AudioDeviceTypeWiredHeadset;
    // Types without a counterpart here still give a usable record, only with an unknown type.
    default:
        return AudioDeviceTypeUnknown;
    }
}

// The name up to the last opening text that is followed by anything and the closing
// character at the very end: the greedy first group of "(.*) \(.*\)" or "(.*)--\{(.*)\}"
// matched against the whole name.
std::string LinphoneTransport::audioDeviceDisplayName(const std::string& deviceName) {
    struct Suffix {
        std::string_view opening;
        char closing;
    };
    // The two closing characters differ, so a name can pass the check for at most one suffix, and
    // the order of the pair does not affect the result.
    for (const Suffix& suffix : {Suffix{" (", ')'}, Suffix{"--{", '}'}}) {
        const size_t minimum = suffix.opening.size() + 1;
        // The length test has to come first: back() needs a non-empty name, and the subtraction
        // below would wrap around for a name shorter than the minimum.
        if (deviceName.size() < minimum || deviceName.back() != suffix.closing) {
            continue;
        }
        // The search runs backwards from the last position that still leaves room for the closing
        // character. "USB Card (Mic)" has 14 characters and a minimum of 3, so it starts at 11,
        // finds the opening at 8 and yields "USB Card". "A (b) (c)" loses only its last group and
        // becomes "A (b)".
        const size_t start = deviceName.rfind(suffix.opening, deviceName.size() - minimum);
        // The dot of the pattern does not match a line break, so a name containing one is kept
        // whole. An opening at position 0 counts as a match and gives an empty display name.
        if (start != std::string::npos && deviceName.find('\n') == std::string::npos) {
            return deviceName.substr(0, start);
        }
    }
    return deviceName;
}

// A null device gives an empty pointer, which lets callers pass a getter's result straight in. The
// record carries the id and not the device pointer, so selecting it later means looking the device
// up again.
std::shared_ptr<AudioDevice> LinphoneTransport::toAudioDevice(const LinphoneAudioDevice* device) {
    if (device == nullptr) {
        return {};
    }
    auto record = std::make_shared<AudioDevice>();
    record->id = textOf(linphone_audio_device_get_id(device));
    record->fullName = textOf(linphone_audio_device_get_device_name(device));
    record->rawType = static_cast<int32_t>(linphone_audio_device_get_type(device));
    record->type = toAudioDeviceType(record->rawType);
    // liblinphone 5.1 leaves the capabilities of some cards unset: they are taken as bits of a
    // number, never loaded as a value of the enumeration (which they need not be).
    const auto capabilities = static_cast<unsigned>(linphone_audio_device_get_capabilities(device));
    // The two bits are tested separately because one device can both play and record, as a headset
    // does.
    record->canPlay = (capabilities & LinphoneAudioDeviceCapabilityPlay) != 0;
    record->canRecord = (capabilities & LinphoneAudioDeviceCapabilityRecord) != 0;
    VLOG(1, "audioDeviceFromLinphoneAudioDevice: id: '%s', name: '%s', rawType=%d, type=%d, play=%s, record=%s",
         record->id.c_str(), record->fullName.c_str(), record->rawType, record->type, yesNo(record->canPlay),
         yesNo(record->canRecord));
    record->name = audioDeviceDisplayName(record->fullName);
    return record;
}

// Without a core the list is empty, not an error. The records are built while the enumeration
// still holds its device references.
std::vector<std::shared_ptr<AudioDevice>> LinphoneTransport::getAudioDeviceList() {
    VLOG(1, "LinphoneTransport::getAudioDeviceList");
    std::vector<std::shared_ptr<AudioDevice>> list;
    if (mCore != nullptr) {
        forEachAudioDevice(mCore, [&list](LinphoneAudioDevice* device) { list.push_back(toAudioDevice(device)); });
    }
    return list;
}

void LinphoneTransport::getActiveAudioDevices(std::shared_ptr<AudioDevice>& playback,
                                              std::shared_ptr<AudioDevice>& recording) {
    VLOG(1, "LinphoneTransport::getActiveAudioDevices");
    // Both results are cleared before the core check, so a caller never keeps stale devices from
    // an earlier query.
    playback.reset();
    recording.reset();
    if (mCore == nullptr) {
        return;
    }
    const LinphoneAudioDevice* output = linphone_core_get_output_audio_device(mCore);
    // When no output is in use, the default one is reported instead; if that is missing too, the
    // result stays empty. The input below follows the same rule.
    playback = toAudioDevice(output != nullptr ? output : linphone_core_get_default_output_audio_device(mCore));
    const LinphoneAudioDevice* input = linphone_core_get_input_audio_device(mCore);
    recording = toAudioDevice(input != nullptr ? input : linphone_core_get_default_input_audio_device(mCore));
    // Ids are compared because each conversion creates its own record, so the pointers differ even
    // for the same device. The match only changes what is logged; both results are already set.
    if (playback && recording && playback->id == recording->id) {
        VLOG_INFO("Active multi device: %s", playback->id.c_str());
        return;
    }
    if (playback) {
        VLOG_INFO("Active playback device: %s", playback->id.c_str());
    }
    if (recording) {
        VLOG_INFO("Active recording device: %s", recording->id.c_str());
    }
}

// An empty pointer leaves that direction as it is, so playback and recording can be switched
// independently.
void LinphoneTransport::setActiveAudioDevices(std::shared_ptr<AudioDevice> playback,
                                              std::shared_ptr<AudioDevice> recording) {
    if (playback) {
        VLOG_INFO("LinphoneTransport::setActiveAudioDevices:playback: %s", playback->id.c_str());
        setAudioDeviceById(AudioDirection::Output, playback->id);
    }
    if (recording) {
        VLOG_INFO("LinphoneTransport::setActiveAudioDevices:recording: %s", recording->id.c_str());
        setAudioDeviceById(AudioDirection::Input, recording->id);
    }
    if (mCore == nullptr) {
        return;
    }
    LinphoneCall* call = linphone_core_get_current_call(mCore);
    if (call == nullptr) {
        return;
    }
    const LinphoneCallState state = linphone_call_get_state(call);
    // An outgoing call in these two first states has no established session to renegotiate, so it
    // is left alone.
    if (state != LinphoneCallStateOutgoingInit && state != LinphoneCallStateOutgoingProgress) {
        VLOG_INFO("linphone_call_update(%p)", static_cast<void*>(call));
        // Null parameters ask for an update that keeps the call's present settings.
        linphone_call_update(call, nullptr);
    }
}

void LinphoneTransport::reloadAudioDevices() {
    if (mCore != nullptr) {
        VLOG(1, "Reloading audio devices...");
        linphone_core_reload_sound_devices(mCore);
    }
}

// Applies the device with this id to one direction. An unknown id, or a device lacking the needed
// capability, changes nothing and reports nothing to the caller.
void LinphoneTransport::setAudioDeviceById(AudioDirection direction, const std::string& id) {
    if (mCore == nullptr) {
        return;
    }
    forEachAudioDevice(mCore, [this, direction, &id](LinphoneAudioDevice* device) {
        const char* deviceId = linphone_audio_device_get_id(device);
        // The null test guards the string comparison, which must not receive a null pointer. The
        // return only skips this device; the enumeration goes on to the next.
        if (deviceId == nullptr || id != deviceId) {
            return;
        }
        if (direction == AudioDirection::Input) {
            selectInputDevice(device);
        } else {
            selectOutputDevice(device);
        }
    });
}

void LinphoneTransport::selectInputDevice(LinphoneAudioDevice* device) {
    if (!linphone_audio_device_has_capability(device, LinphoneAudioDeviceCapabilityRecord)) {
        return;
    }
    VLOG_INFO("LinphoneTransport::setAudioDeviceById(%s)", linphone_audio_device_get_id(device));
    // The default covers later calls, while the next line switches the calls already running, so
    // both are needed.
    linphone_core_set_default_input_audio_device(mCore, device);
    linphone_core_set_input_audio_device(mCore, device);
}

void LinphoneTransport::selectOutputDevice(LinphoneAudioDevice* device) {
    if (!linphone_audio_device_has_capability(device, LinphoneAudioDeviceCapabilityPlay)) {
        return;
    }
    VLOG_INFO("LinphoneTransport::setAudioDeviceById(%s)", linphone_audio_device_get_id(device));
    // A speaker is applied to running calls but not stored as the default, so choosing it does not
    // carry over to the next call. Other types, such as a headset, do become the default.
    if (linphone_audio_device_get_type(device) != LinphoneAudioDeviceTypeSpeaker) {
        linphone_core_set_default_output_audio_device(mCore, device);
    }
    linphone_core_set_output_audio_device(mCore, device);
    // The ringer is chosen by id string instead of device pointer, and it follows the output even
    // for a speaker.
    linphone_core_set_ringer_device(mCore, linphone_audio_device_get_id(device));
}

} // namespace vantorel
