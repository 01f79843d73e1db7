// Test control: the devices the engine's synthetic capture kinds (TestPatternSource, ToneSource) list in their
// property sets, as the real capture modules list the machine's: cameras in "video_device_id" under their encoded name
// and path, microphones and speakers in "device_id" under their endpoint id, windows in "window" with their handle.
// A test plugs and unplugs them; a device keeps its id, so the same device has the same id on every road.
//
// Not provided: capture from a listed device (the synthetic kinds deliver their own pattern and tone whatever device
// they are given).
//
// Threads: any thread.
#pragma once

#include <obs.h>

#include <cstdint>
#include <string>
#include <vector>

namespace obs_func {

enum class SyntheticDeviceKind { Camera, Microphone, Speaker, Window };

struct SyntheticDevice {
    SyntheticDeviceKind kind;
    std::string name;
    std::string id;        // what the property list's item carries (a window's is its handle's decimal text)
    uintptr_t window = 0;  // a window's handle
};

class SyntheticDevices {
public:
    // A camera listed as the camera module lists one: "name:path", each half with "#" as "#22" and ":" as "#3A".
    static std::string PlugCamera(const std::string& name, const std::string& path);
    // A microphone or speaker under its endpoint id.
    static std::string PlugAudio(SyntheticDeviceKind kind, const std::string& name, const std::string& endpointId);
    static std::string PlugWindow(const std::string& name, uintptr_t handle);
    // False when no device has that id.
    static bool Unplug(const std::string& id);
    static std::vector<SyntheticDevice> List(SyntheticDeviceKind kind);
    static void Clear();

    // The property set listing the devices of a kind: "video_device_id" (cameras, text values), "device_id"
    // (microphones or speakers, text values) or "window" (windows, pointer-sized values). The caller destroys it.
    static obs_properties_t* Properties(SyntheticDeviceKind kind);
};

}  // namespace obs_func
