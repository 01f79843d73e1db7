// The camera layer's cameras under their vendor-road ids.
#include "zego/CameraDevices.h"

#include "base/TextConv.h"
#include "dshow/DeviceRecord.h"
#include "dshow/DeviceRegistry.h"
#include "dshow/Guids.h"

namespace zego {

// Turns the registry's video input records into cameras with UTF-8 ids and names. Find takes a new
// List on each call and compares the ids that IdOf makes, so its answer follows what is listed at
// that moment.
std::vector<CameraDevices::Camera> CameraDevices::List() {
    std::vector<Camera> cameras;
    for (auto& record : dshow::DeviceRegistry::Listed(dshow::CLSID_VideoInputDeviceCategory)) {
        cameras.push_back({IdOf(*record), NameOf(*record), record});
    }
    return cameras;
}

CameraDevices::Camera CameraDevices::Find(const std::string& id) {
    for (Camera& camera : List()) {
        // Cameras without a path are known by name, so two of the same name share an id and the
        // first listed is found.
        if (camera.id == id) {
            return std::move(camera);
        }
    }
    return {};
}

bool CameraDevices::IsCamera(const dshow::DeviceRecord& record) {
    return record.Listed().category == dshow::CLSID_VideoInputDeviceCategory;
}

std::string CameraDevices::IdOf(const dshow::DeviceRecord& record) {
    const auto& listing = record.Listed();
    return base::WideToUtf8(listing.path ? *listing.path : listing.name);
}

std::string CameraDevices::NameOf(const dshow::DeviceRecord& record) { return base::WideToUtf8(record.Listed().name); }

}  // namespace zego
