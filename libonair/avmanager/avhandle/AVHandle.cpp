// The handle table and the routing of callback registrations.
#include "avmanager/avhandle/AVHandle.h"

#include "avmanager/avhandle/tAudioHandle.h"
#include "avmanager/avhandle/tIAudioHandle.h"
#include "avmanager/avhandle/tIVideoHandle.h"
#include "avmanager/avhandle/tMediaHandle.h"
#include "avmanager/avhandle/tVideoHandle.h"
#include "util/OnairLog.h"

// Keeps one readied handle per device kind in a table and passes callback registrations on to it.
// addDevice has the factory make a handle, readies it with init and only then stores it;
// addDeviceCallback looks the handle up and picks by device kind the interface that takes the
// callback; removeDevice takes the handle out of the table before stopping it. The lock covers
// just the lookups and changes of the table, so getHandle does not wait for a handle's init,
// uninit or setCallback.
#define LOG_ADD_SUCCESS "add device - type:%d success!"
#define LOG_ADD_FAIL "add device - type:%d fail!"
#define LOG_REMOVE_INVALID "invalid device for remove! - type:%d"
#define LOG_REMOVE "remove device - type:%d"
#define LOG_REMOVE_FINISH "remove device - type:%d  #finish."
#define LOG_CB_INVALID "invalid device for add cb - devType:%d cbType:%d"
#define LOG_CB_ADD "add device cb - devType:%d cbType:%d"

namespace avmanager {

namespace {

std::shared_ptr<AVHandle> g_instance = std::make_shared<AVHandle>();

// The cast asks whether the handle offers the video interface; one from a custom factory that
// lacks it gives false. An audio registration for a camera, screen or window ends in false too.
bool RouteVideo(tHandle* handle, const AVHandleCallback& callback) {
    auto* video = dynamic_cast<tIVideoHandle*>(handle);
    if (video == nullptr) return false;
    if (callback.type == kCallbackVideoFrame) return video->setCallback(callback);
    if (callback.type == kCallbackVideoPretreatment) return video->setPretreatmentCallback(callback);
    return false;
}

// Media carries both sound and pictures, so the callback type picks the interface to ask for.
// Pretreatment is refused here, unlike in RouteVideo.
bool RouteMedia(tHandle* handle, const AVHandleCallback& callback) {
    if (callback.type == kCallbackAudio) {
        auto* audio = dynamic_cast<tIAudioHandle*>(handle);
        return audio != nullptr && audio->setCallback(callback);
    }
    if (callback.type == kCallbackVideoFrame) {
        auto* video = dynamic_cast<tIVideoHandle*>(handle);
        return video != nullptr && video->setCallback(callback);
    }
    return false;
}

// The callback type is not checked here; it is left to the handle's setCallback.
bool RouteAudio(tHandle* handle, const AVHandleCallback& callback) {
    auto* audio = dynamic_cast<tIAudioHandle*>(handle);
    return audio != nullptr && audio->setCallback(callback);
}

}  // namespace

AVHandle::AVHandle() : AVHandle(&AVHandle::MakeEngineHandle) {}

AVHandle::AVHandle(Factory factory) : factory_(std::move(factory)) {}

std::shared_ptr<AVHandle> AVHandle::Instance() { return g_instance; }

std::shared_ptr<tHandle> AVHandle::MakeEngineHandle(int kind) {
    switch (kind) {
        case kDeviceCamera:
        case kDeviceScreen:
        case kDeviceWindow:
            return std::make_shared<tVideoHandle>();
        case kDeviceMicrophone:
        case kDeviceSpeaker:
            return std::make_shared<tAudioHandle>();
        case kDeviceMedia:
            return std::make_shared<tMediaHandle>();
        default:
            return nullptr;
    }
}

// The check and the store take the lock separately, with init between them, so calls must not
// overlap: two at once for one kind could both find it free.
bool AVHandle::addDevice(AVDeviceEntry* device) {
    const int kind = device != nullptr ? device->kind : kDeviceNone;
    bool taken = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        taken = handles_.count(kind) != 0;
    }
    // A taken kind, a null device or an empty factory skips the factory call and ends in the same
    // failure as a kind without a handle.
    std::shared_ptr<tHandle> handle = !taken && device != nullptr && factory_ ? factory_(kind) : nullptr;
    if (handle == nullptr) {
        ONAIR_LOGI(LOG_ADD_FAIL, kind);
        return false;
    }
    if (!handle->init(device)) {
        // Only an audio handle is uninitialised after a failed init; a handle of another category
        // is just dropped.
        if (handle->category() == kCategoryAudio) handle->uninit(kind);
        ONAIR_LOGI(LOG_ADD_FAIL, kind);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        handles_[kind] = handle;
    }
    ONAIR_LOGI(LOG_ADD_SUCCESS, kind);
    return true;
}

void AVHandle::removeDevice(int kind) {
    std::shared_ptr<tHandle> handle;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = handles_.find(kind);
        if (it != handles_.end()) {
            // Moved out under the lock, so getHandle already returns null for this kind while
            // uninit runs below.
            handle = std::move(it->second);
            handles_.erase(it);
        }
    }
    if (handle == nullptr) {
        ONAIR_LOGW(LOG_REMOVE_INVALID, kind);
        return;
    }
    ONAIR_LOGW(LOG_REMOVE, kind);
    handle->uninit(kind);
    handle.reset();  // callers of getHandle may still share it
    ONAIR_LOGW(LOG_REMOVE_FINISH, kind);
}

bool AVHandle::addDeviceCallback(const AVHandleCallback& callback) {
    // This shared reference keeps the handle alive during the routing, even if it leaves the table
    // meanwhile.
    std::shared_ptr<tHandle> handle = getHandle(callback.deviceKind);
    if (handle == nullptr) {
        ONAIR_LOGW(LOG_CB_INVALID, callback.deviceKind, callback.type);
        return false;
    }
    ONAIR_LOGI(LOG_CB_ADD, callback.deviceKind, callback.type);
    switch (callback.deviceKind) {
        case kDeviceCamera:
        case kDeviceScreen:
        case kDeviceWindow:
            return RouteVideo(handle.get(), callback);
        case kDeviceMedia:
            return RouteMedia(handle.get(), callback);
        case kDeviceMicrophone:
        case kDeviceSpeaker:
            return RouteAudio(handle.get(), callback);
        default:
            return false;
    }
}

std::shared_ptr<tHandle> AVHandle::getHandle(int kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = handles_.find(kind);
    return it != handles_.end() ? it->second : nullptr;
}

}  // namespace avmanager
