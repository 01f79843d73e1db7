// The cameras of the camera layer (platform/dshow: the synthetic cameras tests add, then the machine's Video4Linux2
// cameras) as the vendor road names them: a camera's id is its device path, the id the core road has for it (its
// friendly name where it has no path), its name the friendly name.
//
// Threads: every function is safe from any thread; a listing may wait for the camera layer's probes (at most their
// limit).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace dshow {
class DeviceRecord;
}

namespace zego {

class CameraDevices {
public:
    struct Camera {
        std::string id;
        std::string name;
        std::shared_ptr<dshow::DeviceRecord> record;
    };

    // The plugged cameras, in the camera layer's order.
    static std::vector<Camera> List();
    // The plugged camera of that id, or none (record null).
    static Camera Find(const std::string& id);
    // Whether a device of the camera layer is a camera (video input category).
    static bool IsCamera(const dshow::DeviceRecord& record);
    static std::string IdOf(const dshow::DeviceRecord& record);
    static std::string NameOf(const dshow::DeviceRecord& record);
};

}  // namespace zego
