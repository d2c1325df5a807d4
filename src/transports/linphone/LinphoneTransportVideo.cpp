// Cameras, capture sizes, rotation, the static picture and the native video windows.

#include "communication-sdk/VideoDevice.h"
#include "communication-sdk/VideoSize.h"
#include "misc/Helper.h"
#include "misc/log.h"
#include "transports/linphone/LinphoneTransport.h"

namespace vantorel {

namespace {

// The core's camera ids in its order. The list holds the core's own texts.
std::vector<std::string> videoDeviceIds(LinphoneCore* core) {
    std::vector<std::string> ids;
    // The cells of this list belong to the caller, the texts do not. Each id is copied, so the
    // result stays valid after the core reloads its devices.
    bctbx_list_t* devices = linphone_core_get_video_devices_list(core);
    for (const bctbx_list_t* item = devices; item != nullptr; item = bctbx_list_next(item)) {
        ids.emplace_back(static_cast<const char*>(bctbx_list_get_data(item)));
    }
    bctbx_list_free(devices);
    return ids;
}

// Only the id is filled in; the other fields keep what the VideoDevice constructor gives them.
std::shared_ptr<VideoDevice> videoDevice(const std::string& id) {
    auto device = std::make_shared<VideoDevice>();
    device->id = id;
    return device;
}

// Calls the function with every video definition liblinphone supports, in its order.
template <typename Function> void forEachSupportedDefinition(Function function) {
    // This list belongs to the factory and is not freed here, unlike the device list above. No
    // core is needed for it either.
    const bctbx_list_t* definitions = linphone_factory_get_supported_video_definitions(linphone_factory_get());
    for (const bctbx_list_t* item = definitions; item != nullptr; item = bctbx_list_next(item)) {
        function(static_cast<const LinphoneVideoDefinition*>(bctbx_list_get_data(item)));
    }
}

// A definition without a name gives an empty text, since a std::string must not be built from
// null.
std::string definitionName(const LinphoneVideoDefinition* definition) {
    const char* name = linphone_video_definition_get_name(definition);
    return name != nullptr ? name : "";
}

} // namespace

// The guard at the start of most methods here: it logs the operation's name, and the caller then
// backs out with an empty or false result.
bool LinphoneTransport::hasCoreFor(const char* operation) const {
    if (mCore == nullptr) {
        VLOG_WARNING("%s called before Linphone is started", operation);
    }
    return mCore != nullptr;
}

// Keeps the core's order, so a position in this list is the index that setActiveVideoCamera takes,
// as long as the devices do not change in between.
std::vector<std::shared_ptr<VideoDevice>> LinphoneTransport::getVideoDeviceList() {
    std::vector<std::shared_ptr<VideoDevice>> list;
    if (!hasCoreFor("getVideoDeviceList")) {
        return list;
    }
    VLOG(1, "LinphoneTransport::getVideoDeviceList");
    for (const std::string& id : videoDeviceIds(mCore)) {
        VLOG(1, "Video: '%s' => '%s'", id.c_str(), getCameraDisplayName(id).c_str());
        list.push_back(videoDevice(id));
    }
    return list;
}

// A null result means either that there is no core or that the core has no device selected; only
// the log tells them apart.
std::shared_ptr<VideoDevice> LinphoneTransport::getActiveVideoDevice() {
    if (!hasCoreFor("getActiveVideoDevice")) {
        return {};
    }
    const char* id = linphone_core_get_video_device(mCore);
    if (id == nullptr) {
        VLOG(1, "LinphoneTransport::getActiveVideoDevice = no active device");
        return {};
    }
    VLOG(1, "LinphoneTransport::getActiveVideoDevice = %s", id);
    return videoDevice(id);
}

std::vector<std::shared_ptr<VideoSize>> LinphoneTransport::getVideoSizes() {
    std::vector<std::shared_ptr<VideoSize>> sizes;
    if (!hasCoreFor("getVideoSizes")) {
        return sizes;
    }
    VLOG(1, "LinphoneTransport::getVideoSizes");
    // The function runs to its end inside this call, so holding sizes by reference is sound.
    forEachSupportedDefinition([this, &sizes](const LinphoneVideoDefinition* definition) {
        auto size = std::make_shared<VideoSize>();
        size->name = definitionName(definition);
        size->width = static_cast<int32_t>(linphone_video_definition_get_width(definition));
        size->height = static_cast<int32_t>(linphone_video_definition_get_height(definition));
        size->active = isActiveVideoSize(size->name, size->width, size->height);
        VLOG(1, "  %s: %d x %d %s", size->name.c_str(), size->width, size->height, size->active ? "<-- active" : "");
        sizes.push_back(size);
    });
    return sizes;
}

// The core is told the name only; width and height serve just to check the outcome. If the core
// knows the name as 640 x 480 and the caller passes 320 x 240, the preferred definition may change
// and the result is still false.
bool LinphoneTransport::setVideoSize(std::shared_ptr<VideoSize> size) {
    if (!hasCoreFor("setVideoSize") || !size) {
        return false;
    }
    VLOG(1, "LinphoneTransport::setVideoSize: %s", size->name.c_str());
    linphone_core_set_preferred_video_definition_by_name(mCore, size->name.c_str());
    return isActiveVideoSize(size->name, size->width, size->height);
}

std::shared_ptr<VideoSize> LinphoneTransport::getVideoSize() {
    if (!hasCoreFor("getVideoSize")) {
        return {};
    }
    VLOG(1, "LinphoneTransport::getVideoSize");
    const LinphoneVideoDefinition* preferred = linphone_core_get_preferred_video_definition(mCore);
    if (preferred == nullptr) {
        return {};
    }
    auto size = std::make_shared<VideoSize>();
    size->name = definitionName(preferred);
    size->width = static_cast<int32_t>(linphone_video_definition_get_width(preferred));
    size->height = static_cast<int32_t>(linphone_video_definition_get_height(preferred));
    // No comparison is needed: the preferred definition is what isActiveVideoSize measures the
    // others against.
    size->active = true;
    return size;
}

// Name, width and height must all match. Two definitions of equal dimensions under different names
// are therefore not both marked active.
bool LinphoneTransport::isActiveVideoSize(const std::string& name, int32_t width, int32_t height) const {
    if (!hasCoreFor("isActiveVideoSize")) {
        return false;
    }
    const LinphoneVideoDefinition* preferred = linphone_core_get_preferred_video_definition(mCore);
    return preferred != nullptr && static_cast<int32_t>(linphone_video_definition_get_width(preferred)) == width &&
           static_cast<int32_t>(linphone_video_definition_get_height(preferred)) == height &&
           definitionName(preferred) == name;
}

// A null device is ignored and leaves the current camera in place.
void LinphoneTransport::setActiveVideoDevice(std::shared_ptr<VideoDevice> device) {
    if (hasCoreFor("setActiveVideoDevice") && device) {
        linphone_core_set_video_device(mCore, device->id.c_str());
    }
}

void LinphoneTransport::reloadVideoDevices() {
    if (hasCoreFor("reloadVideoDevices")) {
        linphone_core_reload_video_devices(mCore);
    }
}

void LinphoneTransport::startVideoViews(void* videoWindow, void* previewWindow) {
    if (!hasCoreFor("startVideoViews")) {
        return;
    }
    // The video window alone decides: a null one means stop, whatever the preview window is. Both
    // handles are passed on in either case, so a stop also clears the core's video window.
    const bool streaming = videoWindow != nullptr;
    VLOG(1, "%s", streaming ? "Video streaming enabled" : "Video streaming stopped");
    linphone_core_set_native_video_window_id(mCore, videoWindow);
    linphone_core_set_native_preview_window_id(mCore, previewWindow);
    linphone_core_enable_self_view(mCore, streaming);
    if (!streaming) {
        linphone_core_set_video_device(mCore, "");
    }
}

void LinphoneTransport::setActiveVideoCamera(int32_t camera) {
    if (!hasCoreFor("setActiveVideoCamera")) {
        return;
    }
    const std::vector<std::string> ids = videoDeviceIds(mCore);
    // Indexes count from 0 and one out of range changes nothing: with two cameras 0 and 1 are
    // taken, while -1 and 2 are ignored. The sign is tested before the cast to an unsigned type.
    if (camera >= 0 && static_cast<size_t>(camera) < ids.size()) {
        linphone_core_set_video_device(mCore, ids[static_cast<size_t>(camera)].c_str());
    }
}

// Tells whether the second camera of the core's list is in use. False covers the first camera, but
// also no core, no selected device and an id that is not in the list.
bool LinphoneTransport::getActiveVideoCamera() {
    if (!hasCoreFor("getActiveVideoCamera")) {
        return false;
    }
    const char* current = linphone_core_get_video_device(mCore);
    bool second = false;
    if (current == nullptr) {
        return second;
    }
    const std::vector<std::string> ids = videoDeviceIds(mCore);
    for (size_t position = 0; position < ids.size(); ++position) {
        if (ids[position] != current) {
            continue;
        }
        // With the ids a, b and c, a current device b sits at position 1 and gives true; c sits at
        // 2, is logged as an error and gives false.
        second = position == 1;
        if (position > 1) {
            VLOG_ERROR("Unexpected camera index: %d (%s)", static_cast<int>(position), current);
        }
    }
    return second;
}

// The degrees go to the core unchecked; getVideoOrientation does the narrowing when they are read
// back.
void LinphoneTransport::setVideoOrientation(int32_t degrees) {
    if (hasCoreFor("setVideoOrientation")) {
        linphone_core_set_device_rotation(mCore, degrees);
    }
}

int32_t LinphoneTransport::getVideoOrientation() {
    if (!hasCoreFor("getVideoOrientation")) {
        return 0;
    }
    const int rotation = linphone_core_get_device_rotation(mCore);
    // Callers get 0, 90, 180 or 270 and nothing else: a rotation of 45 or 360 is reported as 0.
    return rotation == 90 || rotation == 180 || rotation == 270 ? rotation : 0;
}

// Does nothing without a core, and unlike its neighbours does so without a warning.
void LinphoneTransport::setStaticPicture(const std::string& filePath) {
    if (mCore != nullptr) {
        linphone_core_set_static_picture(mCore, filePath.c_str());
    }
}

// Writes the supported definitions and codecs to the log, then sets the core's video defaults. It
// uses mCore without a check, so the core must exist before this is called.
void LinphoneTransport::setupVideo() {
    VLOG(1, "Supported video definitions");
    forEachSupportedDefinition([](const LinphoneVideoDefinition* definition) {
        VLOG(1, "w:%d, h:%d", static_cast<int>(linphone_video_definition_get_width(definition)),
             static_cast<int>(linphone_video_definition_get_height(definition)));
    });
    VLOG(1, "Supported video codecs");
    bctbx_list_t* payloads = linphone_core_get_video_payload_types(mCore);
    for (const bctbx_list_t* item = payloads; item != nullptr; item = bctbx_list_next(item)) {
        const auto* payload = static_cast<const LinphonePayloadType*>(bctbx_list_get_data(item));
        // The description is a text allocated for the caller and is released below; the MIME type
        // is only borrowed from the payload type.
        char* description = linphone_payload_type_get_description(payload);
        VLOG(1, "%s - %s", linphone_payload_type_get_mime_type(payload), description != nullptr ? description : "");
        bctbx_free(description);
    }
    // Here the elements are owned as well as the cells, so each payload type loses its reference
    // along with its cell. Freeing the cells alone, as videoDeviceIds does, would leak them.
    bctbx_list_free_with_data(payloads, reinterpret_cast<bctbx_list_free_func>(linphone_payload_type_unref));
    linphone_core_enable_video_capture(mCore, true);
    linphone_core_enable_video_display(mCore, true);
    linphone_core_set_upload_bandwidth(mCore, 0);
    linphone_core_set_download_bandwidth(mCore, 0);
    // Capture and display are switched on while the preview stays off; startVideoViews supplies
    // the windows and turns the self view on or off.
    linphone_core_use_preview_window(mCore, true);
    linphone_core_enable_video_preview(mCore, false);
}

} // namespace vantorel
