// The synthetic capture kinds' device list.
#include "common/SyntheticDevices.h"

#include <algorithm>
#include <mutex>

#include "common/ObsExt.h"

namespace obs_func {

namespace {

// Keeps one process-wide list of pretend capture devices and turns it into OBS property lists.
// PlugCamera, PlugAudio and PlugWindow form the id for their kind and pass the entry to Plug,
// which stores it in the list behind Devices. Unplug and Clear remove entries, and List copies out
// those of one kind, which is what Properties works from. Each access to the list holds its mutex,
// so calls may come from several threads.
constexpr char kVideoDeviceId[] = "video_device_id";
constexpr char kDeviceId[] = "device_id";
constexpr char kWindow[] = "window";
constexpr char kDeviceLabel[] = "Device";
constexpr char kWindowLabel[] = "Window";

struct DeviceList {
    std::mutex mutex;
    std::vector<SyntheticDevice> devices;
};

DeviceList& Devices() {
    static DeviceList list;
    return list;
}

// The search goes on after the inserted text, so a replacement that contains `from` is not matched
// again; turning "#" into "#22" would otherwise never end. `from` must not be empty, because an
// empty string is found at every position.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

// The "#" goes first; the other way round, the "#" of a fresh "#3A" would be escaped again.
// "a:b#c" becomes "a:b#22c" and then "a#3Ab#22c", so the only plain ":" in a camera id is the
// separator.
std::string EscapeIdPart(const std::string& part) { return ReplaceAll(ReplaceAll(part, "#", "#22"), ":", "#3A"); }

// An entry with the same id is removed first, whatever its kind, so ids stay unique and a device
// plugged again moves to the end of the list.
std::string Plug(SyntheticDevice device) {
    DeviceList& list = Devices();
    std::lock_guard<std::mutex> lock(list.mutex);
    auto same = [&device](const SyntheticDevice& d) { return d.id == device.id; };
    list.devices.erase(std::remove_if(list.devices.begin(), list.devices.end(), same), list.devices.end());
    list.devices.push_back(device);
    return device.id;
}

}  // namespace

std::string SyntheticDevices::PlugCamera(const std::string& name, const std::string& path) {
    return Plug({SyntheticDeviceKind::Camera, name, EscapeIdPart(name) + ":" + EscapeIdPart(path), 0});
}

std::string SyntheticDevices::PlugAudio(SyntheticDeviceKind kind, const std::string& name,
                                        const std::string& endpointId) {
    return Plug({kind, name, endpointId, 0});
}

std::string SyntheticDevices::PlugWindow(const std::string& name, uintptr_t handle) {
    return Plug({SyntheticDeviceKind::Window, name, std::to_string(handle), handle});
}

bool SyntheticDevices::Unplug(const std::string& id) {
    DeviceList& list = Devices();
    std::lock_guard<std::mutex> lock(list.mutex);
    auto same = [&id](const SyntheticDevice& d) { return d.id == id; };
    auto it = std::remove_if(list.devices.begin(), list.devices.end(), same);
    // Has to be read before the erase, which invalidates `it`.
    const bool found = it != list.devices.end();
    list.devices.erase(it, list.devices.end());
    return found;
}

std::vector<SyntheticDevice> SyntheticDevices::List(SyntheticDeviceKind kind) {
    DeviceList& list = Devices();
    std::lock_guard<std::mutex> lock(list.mutex);
    std::vector<SyntheticDevice> found;
    for (const SyntheticDevice& device : list.devices)
        if (device.kind == kind) found.push_back(device);
    return found;
}

void SyntheticDevices::Clear() {
    DeviceList& list = Devices();
    std::lock_guard<std::mutex> lock(list.mutex);
    list.devices.clear();
}

obs_properties_t* SyntheticDevices::Properties(SyntheticDeviceKind kind) {
    obs_properties_t* props = obs_properties_create();
    // Works on a copy, so the list's mutex is not held during the OBS calls and an unplug in the
    // meantime cannot disturb the loops below.
    const std::vector<SyntheticDevice> devices = List(kind);
    if (kind == SyntheticDeviceKind::Window) {
        obs_property_t* list =
            obs_properties_add_list(props, kWindow, kWindowLabel, OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_INT);
        for (const SyntheticDevice& device : devices)
            obs_property_list_add_void(list, device.name.c_str(), reinterpret_cast<void*>(device.window));
        return props;
    }
    const char* listName = kind == SyntheticDeviceKind::Camera ? kVideoDeviceId : kDeviceId;
    obs_property_t* list =
        obs_properties_add_list(props, listName, kDeviceLabel, OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_STRING);
    for (const SyntheticDevice& device : devices)
        obs_property_list_add_string(list, device.name.c_str(), device.id.c_str());
    return props;
}

}  // namespace obs_func
