// The room engine's device operations on the vendor road: adapt mode, the device handler, lists and details,
// opening, closing, volumes and mutes of microphones, speakers, cameras, screens and windows, and the system
// accompaniment.
#include <string>

#include "libVKLive/impl/CVKLive.h"
#include "util/OnairLog.h"
#include "util/StringUtils.h"
#include "win/Message.h"
#include "win/Rect.h"

namespace VKLIVE_COMMON {
namespace {

// Selects the microphone side of the merge API's shared volume calls. Those calls get only an id
// and this number, so each getter and setter pair must use the same constant.
constexpr int kVolumeMic = 1;
constexpr int kVolumeSpeaker = 2;
// Single-bit kinds in the order getDeviceList writes them to the caller's buffer. A requested bit
// that is not in this table is still passed to the refresh but adds no entries.
constexpr int kCopyKinds[] = {1, 2, 4, 8, 16, 32};

// Stands in for a null id or path, because printing null with %s is undefined. The merge API calls
// below still get the caller's raw pointer.
const char* Text(const char* text) { return text != nullptr ? text : ""; }

// A decimal text of the configuration as a number; 0 when it holds none.
int32_t ConfigNumber(const std::string& text) { return static_cast<int32_t>(vklive::StringToInt(text, 10)); }

}  // namespace

// Any nonzero mode, negative ones included, becomes true.
void CVKLive::setAdaptMode(int mode) { m_bAdaptMode.exchange(mode != 0); }

void CVKLive::setDeviceHandler(VKLIVE::VKDeviceHandler* handler) {
    VKLIVE::VKDeviceHandler* old = m_pDeviceHandler.exchange(handler);
    // The handler is kept in two places. Without this second write the play target would keep the
    // earlier pointer.
    m_playTarget->deviceHandler = handler;
    ONAIR_LOGI("device handler %p -> %p", static_cast<void*>(old), static_cast<void*>(handler));
}

// The count is read as the buffer's capacity and written back as the number of entries filled.
// With kind 5 and a count of 10, if kind 1 yields 3 entries, kind 4 is written from entry 3 with
// room for 7, and the count becomes the sum of both.
int CVKLive::getDeviceList(int kind, VKLIVE::DeviceEntry* entries, int* count) {
    const int refreshed = refreshDeviceLists(kind);
    // A failed refresh returns its own code and leaves the caller's count and entries untouched.
    if (refreshed != 0) return refreshed;
    // A null count makes the call a plain refresh that reports success.
    if (count == nullptr) return 0;
    // A null buffer or a count of zero or less gives capacity 0. The loop then copies nothing and
    // the count comes back as 0, so such a call does not tell how large a buffer is needed.
    const int capacity = entries != nullptr && *count > 0 ? *count : 0;
    int written = 0;
    for (const int bit : kCopyKinds) {
        // The capacity test also keeps a null buffer out of the pointer arithmetic below.
        if ((kind & bit) == 0 || written >= capacity) continue;
        // The store must return how many entries it wrote, between 0 and the room left, or the
        // next kind lands at the wrong offset.
        written += m_pStore->getDeviceList(bit, entries + written, capacity - written);
    }
    *count = written;
    return 0;
}

int CVKLive::getDeviceInfo(const char* deviceId, VKLIVE::DeviceEntry* info) {
    if (info == nullptr) return -1;
    return m_pStore->getDeviceInfo(Text(deviceId), info);
}

// Records the device in the store only; starting it is the caller's separate merge API call. A
// null id is recorded as an empty one.
void CVKLive::markOpen(int kind, const char* deviceId) { m_pStore->openDevice(kind, Text(deviceId), 1, -1); }

void CVKLive::markClose(int kind, const char* deviceId) { m_pStore->closeDevice(kind, Text(deviceId), 1, -1); }

void CVKLive::liveOpenMic(const char* deviceId) {
    ONAIR_LOGI("openMic id:%s", Text(deviceId));
    // The mark is made before the merge API is asked, so it shows that opening was requested, not
    // that the device is running. The other open methods keep this order.
    markOpen(VKLIVE::kDeviceMic, deviceId);
    m_pMergeApi->openMic(deviceId);
}

void CVKLive::liveCloseMic(const char* deviceId) {
    ONAIR_LOGI("closeMic id:%s", Text(deviceId));
    // The mark is cleared under the same kind and id that opening used; another id would leave the
    // first one marked open.
    markClose(VKLIVE::kDeviceMic, deviceId);
    m_pMergeApi->closeMic(deviceId);
}

int CVKLive::getMicVolume(const char* deviceId) {
    const int volume = m_pMergeApi->getDeviceVolume(deviceId, kVolumeMic);
    ONAIR_LOGI("get Mic Volume id:%s volume:%d", Text(deviceId), volume);
    return volume;
}

int CVKLive::setMicVolume(const char* deviceId, int volume) {
    ONAIR_LOGI("set Mic Volume id:%s volume:%d", Text(deviceId), volume);
    // The volume is passed on without a range check, and the merge API's result goes straight back
    // to the caller.
    return m_pMergeApi->setDeviceVolume(deviceId, kVolumeMic, volume);
}

bool CVKLive::muteMic(const char* deviceId, bool mute) {
    ONAIR_LOGI("mute Mic id:%s mute:%d", Text(deviceId), mute ? 1 : 0);
    return m_pMergeApi->muteMic(deviceId, mute);
}

void CVKLive::liveOpenSpeaker(const char* deviceId) {
    ONAIR_LOGI("openSpeaker id:%s", Text(deviceId));
    markOpen(VKLIVE::kDeviceSpeaker, deviceId);
    m_pMergeApi->openSpeaker(deviceId);
}

void CVKLive::liveCloseSpeaker(const char* deviceId) {
    ONAIR_LOGI("closeSpeaker id:%s", Text(deviceId));
    markClose(VKLIVE::kDeviceSpeaker, deviceId);
    m_pMergeApi->closeSpeaker(deviceId);
}

int CVKLive::getSpeakerVolume(const char* deviceId) {
    const int volume = m_pMergeApi->getDeviceVolume(deviceId, kVolumeSpeaker);
    ONAIR_LOGI("get Speaker Volume id:%s volume:%d", Text(deviceId), volume);
    return volume;
}

int CVKLive::setSpeakerVolume(const char* deviceId, int volume) {
    ONAIR_LOGI("set Speaker Volume id:%s volume:%d", Text(deviceId), volume);
    return m_pMergeApi->setDeviceVolume(deviceId, kVolumeSpeaker, volume);
}

void CVKLive::muteSpeaker(const char* deviceId, bool mute) {
    ONAIR_LOGI("mute Speaker id:%s mute:%d", Text(deviceId), mute ? 1 : 0);
}

void CVKLive::openSysAccompany(const char* path) {
    ONAIR_LOGI("openSysAccompany path:%s", Text(path));
    m_pMergeApi->openSystemAccompany(path);
}

bool CVKLive::closeSysAccompany() {
    ONAIR_LOGI("closeSysAccompany");
    return m_pMergeApi->closeSystemAccompany();
}

bool CVKLive::setSysAccompanyVolume(unsigned volume) {
    ONAIR_LOGI("setSysAccompany volume:%u", volume);
    return m_pMergeApi->setSystemAccompanyVolume(static_cast<int>(volume));
}

void CVKLive::openCamera(const char* deviceId, VKLIVE::WindowHandle view) {
    ONAIR_LOGI("openCamera id:%s view:%p", Text(deviceId), reinterpret_cast<void*>(view));
    // Held by value, so the four texts parsed below come from one copy of the configuration.
    const VKLIVE_INTER::EngineVideoConfig camera = m_pBusiness->getRoomConfig().camera().superDefinition;
    VKLiveMerge::MergeEncParam param;
    param.height = ConfigNumber(camera.outputheight);
    param.width = ConfigNumber(camera.outputwidth);
    param.fps = ConfigNumber(camera.fps);
    param.bitrate = ConfigNumber(camera.videorate);
    // The encoder settings are applied all together or not at all, since ConfigNumber gives 0 for
    // a text without a number. With 1280, 720 and 25 but no usable bitrate, the call is skipped
    // and the camera still opens.
    if (param.height != 0 && param.width != 0 && param.fps != 0 && param.bitrate != 0) {
        m_pMergeApi->setCameraEncParam(&param);
    }
    markOpen(VKLIVE::kDeviceCamera, deviceId);
    m_pMergeApi->openCamera(deviceId, nullptr);
}

void CVKLive::liveCloseCamera(const char* deviceId) {
    ONAIR_LOGI("closeCamera id:%s", Text(deviceId));
    markClose(VKLIVE::kDeviceCamera, deviceId);
    m_pMergeApi->closeCamera(deviceId);
}

void CVKLive::openScreen(const char* deviceId, VKLIVE::WindowHandle view, const VKLIVE::CaptureArea* area) {
    ONAIR_LOGI("openScreen id:%s view:%p param:%p", Text(deviceId), reinterpret_cast<void*>(view),
               static_cast<const void*>(area));
    win::RECT region;
    if (area != nullptr) {
        // The corners are copied as given, with no check that left lies before right or top above
        // bottom.
        region.left = area->left;
        region.top = area->top;
        region.right = area->right;
        region.bottom = area->bottom;
        ONAIR_LOGI("openScreen id:%s view:%p args.rc:<(%d,%d),(%d,%d)>", Text(deviceId), reinterpret_cast<void*>(view),
                   area->left, area->top, area->right, area->bottom);
    }
    markOpen(VKLIVE::kDeviceScreen, deviceId);
    m_pMergeApi->openScreen(deviceId, &region, reinterpret_cast<void*>(view));
}

void CVKLive::liveCloseScreen(const char* deviceId) {
    ONAIR_LOGI("closeScreen id:%s", Text(deviceId));
    markClose(VKLIVE::kDeviceScreen, deviceId);
    m_pMergeApi->closeScreen(deviceId);
}

// The store knows the capture by deviceId alone, while the window handle goes only to the merge
// API. closeWindow therefore needs the same deviceId, not the handle.
void CVKLive::openWindow(const char* deviceId, VKLIVE::WindowHandle window, int windowMethod, VKLIVE::WindowHandle view,
                         const VKLIVE::CaptureArea* area) {
    ONAIR_LOGI("openWindow id:%s view:%p param:%p", Text(deviceId), reinterpret_cast<void*>(view),
               static_cast<const void*>(area));
    markOpen(VKLIVE::kDeviceWindow, deviceId);
    m_pMergeApi->openWindow(deviceId, reinterpret_cast<win::HWND>(window), windowMethod, reinterpret_cast<void*>(view));
}

void CVKLive::closeWindow(const char* deviceId) {
    ONAIR_LOGI("closeWindow id:%s", Text(deviceId));
    markClose(VKLIVE::kDeviceWindow, deviceId);
    m_pMergeApi->closeWindow(deviceId);
}

}  // namespace VKLIVE_COMMON
