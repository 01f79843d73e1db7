// The core-library engine's device lists and lookups: the client-id cache filled from the local engine's lists, the
// device registry's queries, device states, device-change notices and the screen rectangle check.
#include <algorithm>
#include <cstring>
#include <set>

#include "common/ScreenSize.h"
#include "libVkLiveSdk/VelkanLiveInternal.h"
#include "libVkLiveSdk/VelkanLiveSDKImpl.h"
#include "livecontrol/LiveControl.h"
#include "util/OnairLog.h"
#include "win/Display.h"

#define LOG_FIND_INTER_ID "FindInterId faild"
#define LOG_LIST_NOT_INIT "get device list SDK not init."
#define LOG_LIST_NO_MEMORY "get device list NO MEMORY."
#define LOG_LIST_ENTRY "oldsdk device_type:%d,strDestId:%s,strId:%s"
#define LOG_LIST_DECODE_ERR "get device list vk id decode err type:%d,id:'%s'"
#define LOG_LIST_DROPPED "get device list type:%d keeps %d of %d devices"
#define LOG_LIST_BAD_TYPE "get device list type:%d has no list"
#define LOG_INFO_NOT_INIT "get device info SDK not init."
#define LOG_STATE_NOT_INIT "get device state SDK not init."
#define LOG_CHANGE "OnDeviceChange dId:'%s'"
#define LOG_CHANGE_DECODE_ERR "OnDeviceChange vk id decode err type:%d,id:'%s'"
#define LOG_SCREEN_FAIL "monitor config: SCREEN_SIZE: WxH:%ux%u => WxH:%dx%d Wrate:%.3f Hrate:%.3f"
#define LOG_SCREEN "monitor config: SCREEN_SIZE: WxH:%ux%u=%.3f => WxH:%dx%d=%.3f Wrate:%.3f Hrate:%.3f"
#define LOG_RECT_LEFT "left >= rigth (%d, %d)"
#define LOG_RECT_TOP "top >= bottom (%d, %d)"
#define LOG_RECT_NEGATIVE "rc(%d<0 %d<0 %d<0 %d<0)"
#define LOG_RECT_BEYOND "r>W(%d>%d) b>H(%d>%d)"

namespace NS_VelkanliveSdk {

namespace {

// The caller's array holds this many records at most.
constexpr int kListCapacity = 150;
// The device types with client ids, and every type the refresh knows, in refresh order.
constexpr int kRefreshOrder[] = {1, 2, 4, 8, 16};

// getDeviceState returns these numbers to the client, so changing a value changes what callers
// see. 4 covers two cases: the SDK is not initialised, or the device is registered but has no
// link.
constexpr int kStateNotLinked = 4;
constexpr int kStateUnknown = 3;
constexpr int kStateOpened = 1;
constexpr int kStatePushed = 2;
constexpr int kStateFree = 0;

// Turns a null C string into "", because building a std::string from null or printing null with %s
// is undefined.
const char* TextOf(const char* text) { return text != nullptr ? text : ""; }

// Cuts the text to size - 1 bytes and always ends it with a zero: "abcdef" into 4 bytes gives
// "abc". size must be at least 1, as size - 1 would wrap around for 0.
void CopyText(char* out, size_t size, const std::string& text) {
    const size_t n = std::min(size - 1, text.size());
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// A zero divisor gives 0.0, so the screen log prints 0.000 for a screen without height instead of
// inf or nan.
double Quotient(double a, double b) { return b != 0.0 ? a / b : 0.0; }

}  // namespace

// Fails just for an empty id and then leaves out untouched, so callers must not rely on out after
// false.
bool VelkanLiveSDKImpl::decodeDeviceId(std::string* out, const std::string& id) {
    if (id.empty()) return false;
    *out = VelkanLiveInternal::CopiedIdentifier(id);
    return true;
}

// Copies the first entry with this client id while the lock is held, so the caller's copy stays
// valid after the list changes. out may be null to test for presence only. The lock is not
// recursive, so a caller must not already hold m_vtDeviceIdMapLock.
bool VelkanLiveSDKImpl::FindInterId(const std::string& clientId, DeviceIdEntry* out) {
    std::lock_guard<std::mutex> lock(m_vtDeviceIdMapLock);
    for (const DeviceIdEntry& entry : m_vtDeviceIdMap) {
        if (entry.strDestId != clientId) continue;
        if (out != nullptr) *out = entry;
        return true;
    }
    return false;
}

// Translates an id the client got from getDeviceList back to the engine's id. It reads only the
// cache and asks no engine. On failure engineId keeps its old value.
bool VelkanLiveSDKImpl::mapClientId(const char* clientId, std::string* engineId) {
    DeviceIdEntry entry;
    if (!FindInterId(TextOf(clientId), &entry)) {
        ONAIR_LOGE(LOG_FIND_INTER_ID);
        return false;
    }
    *engineId = entry.strId;
    return true;
}

bool VelkanLiveSDKImpl::hasDeviceTypeEntry(int type) {
    std::lock_guard<std::mutex> lock(m_vtDeviceIdMapLock);
    return std::any_of(m_vtDeviceIdMap.begin(), m_vtDeviceIdMap.end(),
                       [type](const DeviceIdEntry& entry) { return entry.type == type; });
}

// Matches the exact type value, not a bit, and returns true even when there was nothing to remove.
bool VelkanLiveSDKImpl::removeDeviceListEntry(int type) {
    std::lock_guard<std::mutex> lock(m_vtDeviceIdMapLock);
    std::erase_if(m_vtDeviceIdMap, [type](const DeviceIdEntry& entry) { return entry.type == type; });
    return true;
}

// Only a result of 0 replaces the registry's list, so after a failed query the registry still
// answers with the earlier devices. -1 means there is no engine.
int VelkanLiveSDKImpl::queryDeviceList(int kind) {
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    if (!engine) return -1;
    std::vector<DeviceInfo> list;
    const int result = engine->getDeviceList(kind, list);
    if (result == 0) m_sdkDeviceInfoMgr.updateDevices(kind, list);
    return result;
}

const LocalAudioInfo* VelkanLiveSDKImpl::localAudioInfo(int value) {
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    return engine ? engine->getLocalAudioInfo(value) : nullptr;
}

int VelkanLiveSDKImpl::getDeviceList(int type, DeviceInfo* list, int* count) {
    if (!m_initSdk.load()) {
        ONAIR_LOGE(LOG_LIST_NOT_INIT);
        return 8000;
    }
    if (list == nullptr) {
        ONAIR_LOGE(LOG_LIST_NO_MEMORY);
        return 7005;
    }
    // Here type is read as a bit mask: 3 would refresh types 1 and 2, in that order. The first
    // failure ends the call with the engine's code, with list and count untouched, while lists
    // refreshed before it stay updated in the registry.
    for (int bit : kRefreshOrder) {
        if ((type & bit) == 0) continue;
        const int result = queryDeviceList(bit);
        if (result != 0) return result;
    }
    // count carries the array's room in and the number of records out. A null count means room for
    // 150, -5 becomes 0 and 500 becomes 150, so the caller's array must really hold min(*count,
    // 150) records.
    const int capacity = std::clamp(count != nullptr ? *count : kListCapacity, 0, kListCapacity);
    // From here on type is one exact value that needs a list of its own, no longer a mask.
    if (sdkDeviceInfoMgr::ListIndex(type) < 0) {
        ONAIR_LOGW(LOG_LIST_BAD_TYPE, type);
        if (count != nullptr) *count = 0;
        return sdkDeviceInfoMgr::kNoList;
    }
    // These two types have no client ids: records go straight to the caller with the engine's ids,
    // and the id cache is not touched.
    if (type == 8 || type == 16) {
        const int written = m_sdkDeviceInfoMgr.getDevices(type, list, capacity);
        if (count != nullptr) *count = written;
        return 0;
    }
    // Old entries must go before the new ones are appended. FindInterId returns the first match,
    // so a leftover entry would hide its newer one.
    removeDeviceListEntry(type);
    // One more than fits, so a longer list is noticed.
    std::vector<DeviceInfo> records(kListCapacity + 1);
    const int read = m_sdkDeviceInfoMgr.getDevices(type, records.data(), kListCapacity + 1);
    // With 10 devices and room for 4, the first 4 are returned and cached, and the warning gives
    // both numbers.
    const int written = std::min(read, capacity);
    if (read > written) ONAIR_LOGW(LOG_LIST_DROPPED, type, written, read);
    std::vector<DeviceIdEntry> entries;
    for (int i = 0; i < written; ++i) {
        DeviceInfo& record = records[static_cast<size_t>(i)];
        // Copied first, because CopyText below overwrites record.id with the client id and the
        // cache needs both.
        const std::string engineId = record.id;
        std::string clientId;
        // A record whose id is empty still goes to the caller and counts in written, but gets no
        // cache entry, so mapClientId cannot find it through this list.
        if (!decodeDeviceId(&clientId, engineId)) {
            ONAIR_LOGE(LOG_LIST_DECODE_ERR, type, engineId.c_str());
        } else {
            CopyText(record.id, sizeof(record.id), clientId);
            entries.push_back({type, engineId, clientId, clientId});
            ONAIR_LOGI(LOG_LIST_ENTRY, type, clientId.c_str(), engineId.c_str());
        }
        list[i] = record;
    }
    {
        // The entries are built without the lock and added in one step, so the lock is held
        // briefly and a lookup never sees half of the new list.
        std::lock_guard<std::mutex> lock(m_vtDeviceIdMapLock);
        m_vtDeviceIdMap.insert(m_vtDeviceIdMap.end(), entries.begin(), entries.end());
    }
    if (count != nullptr) *count = written;
    return 0;
}

// Answers from the registry without a refresh, so it knows the devices of the last successful
// queries. An unknown id and an uninitialised SDK share the code 8000; just the second one logs
// here.
int VelkanLiveSDKImpl::getDeviceInfo(const char* deviceId, DeviceInfo* info) {
    if (!m_initSdk.load()) {
        ONAIR_LOGE(LOG_INFO_NOT_INIT);
        return 8000;
    }
    return m_sdkDeviceInfoMgr.getDeviceInfo(TextOf(deviceId), info) ? 0 : 8000;
}

int VelkanLiveSDKImpl::getDeviceState(const char* deviceId) {
    if (!m_initSdk.load()) {
        ONAIR_LOGE(LOG_STATE_NOT_INIT);
        return kStateNotLinked;
    }
    std::shared_ptr<DeviceInfoEx> record = m_sdkDeviceInfoMgr.findByIdentifier(TextOf(deviceId));
    if (record == nullptr) return kStateUnknown;
    std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
    // Bit 0 is dropped from the kind before the search: kind bits 0x9 are looked up as 0x8. The
    // list lock stays held to the end, so link, device and stream are judged in one consistent
    // state.
    VelkanLiveInternal::Link link =
        VelkanLiveInternal::findByDevId(m_vtSDInfoList, record->identifier, record->kindBits & ~1u);
    if (link == nullptr) return kStateNotLinked;
    // The order decides the answer: a device both opened and pushed reports 1, not 2.
    if (VelkanLiveInternal::isOpened(link->device.get())) return kStateOpened;
    if (VelkanLiveInternal::isUsed(link->stream.get())) return kStatePushed;
    return kStateFree;
}

void VelkanLiveSDKImpl::OnDeviceChange(const char* deviceId, int type, int state) {
    ONAIR_LOGI(LOG_CHANGE, TextOf(deviceId));
    if (deviceId == nullptr) return;
    std::string clientId;
    // An empty id is logged, yet the client is still told, with "" as the id. Only a null id ends
    // the notice early.
    if (!decodeDeviceId(&clientId, deviceId)) {
        ONAIR_LOGE(LOG_CHANGE_DECODE_ERR, type, deviceId);
        clientId.clear();
    }
    // Function and user data are fetched together as one copy. The id passed on lives in a local
    // string, so the client must copy it to keep it after the callback returns.
    const ClientListeners::DeviceChange change = m_listeners.deviceChange();
    if (change.fn == nullptr) return;
    change.fn(clientId.c_str(), static_cast<AVDeviceType>(type), state != 0, change.userData);
}

bool VelkanLiveSDKImpl::hasSameTypeDevice(const std::vector<std::string>& deviceIds) {
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    std::set<int> seen;
    for (const std::string& id : deviceIds) {
        DeviceInfo info;
        if (engine) engine->getDeviceInfo(id.c_str(), info);
        // insert reports false for a type already in the set, so types 1, 2, 1 return true at the
        // third id. An empty list or a single id gives false.
        if (!seen.insert(info.type).second) return true;
    }
    return false;
}

// 0 stands for an unknown code. handleAudioFrame uses the result in the name of its PCM dump.
int VelkanLiveSDKImpl::bitsPerSample(int format) {
    switch (format) {
        case 1:
        case 5:
            return 8;
        case 2:
        case 6:
            return 16;
        case 3:
        case 4:
            return 32;
        default:
            return 0;
    }
}

bool VelkanLiveSDKImpl::checkScreenRect(int left, int top, int right, int bottom) {
    ScreenSizeInfo info{};
    myScreenInit(&info);
    // Without a screen size nothing can be compared, so every rectangle is refused.
    if (!myScreenSize(&info)) {
        ONAIR_LOGE(LOG_SCREEN_FAIL, info.width, info.height, static_cast<int>(info.metricsWidth),
                   static_cast<int>(info.metricsHeight), info.scaleX, info.scaleY);
        return false;
    }
    ONAIR_LOGI(LOG_SCREEN, info.width, info.height, Quotient(info.width, info.height),
               static_cast<int>(info.metricsWidth), static_cast<int>(info.metricsHeight),
               Quotient(info.metricsWidth, info.metricsHeight), info.scaleX, info.scaleY);
    // A right edge of 0 skips the order check, and so does a bottom edge of 0 below. Otherwise the
    // width must be positive: left 100 with right 100 is refused.
    if (right != 0 && left >= right) {
        ONAIR_LOGE(LOG_RECT_LEFT, left, right);
        return false;
    }
    if (bottom != 0 && top >= bottom) {
        ONAIR_LOGE(LOG_RECT_TOP, top, bottom);
        return false;
    }
    if (left < 0 || top < 0 || right < 0 || bottom < 0) {
        ONAIR_LOGE(LOG_RECT_NEGATIVE, left, top, right, bottom);
        return false;
    }
    // Negative edges have been refused above, so the casts to unsigned keep the values. The limit
    // is inclusive: on a screen 1920 wide, right 1920 passes and 1921 fails.
    if (static_cast<uint32_t>(right) <= info.width && static_cast<uint32_t>(bottom) <= info.height) return true;
    ONAIR_LOGE(LOG_RECT_BEYOND, right, win::GetSystemMetrics(win::SM_CXSCREEN), bottom,
               win::GetSystemMetrics(win::SM_CYSCREEN));
    return false;
}

}  // namespace NS_VelkanliveSdk
