// The room engine's door for the SDK object: device operations that block until the vendor's result arrives (bounded
// by vksdk.room.deviceWaitMs), device lists and details in the SDK's form, media files, the room's streams from the
// back end, join-live on the vendor road, stream names and the business type.
//
// A door operation finds the device, records the open parameters it carries, arms the device's result wait, starts
// the engine's own operation and waits; the device results (CVKLiveMerge.cpp, CVKLiveMedia.cpp) fill the wait.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "libVKLive/impl/CVKLive.h"
#include "util/OnairLog.h"

namespace VKLIVE_COMMON {
namespace {

using DevicePtr = VKLIVE_INTER::CInternalStore::DevicePtr;
using VKLIVE_INTER::CDevice;

// Answered when no device or no output record is there to work with; a wait that fails or times
// out gives -2 instead, so callers can tell the two apart.
constexpr int kNotExist = -1;
constexpr int kRolePusher = 1;
constexpr int kRolePlayer = 2;
constexpr int kUpdateAdded = 1;
// Width in bytes of one id in the packed array that getStreamByDevices reads.
constexpr size_t kDeviceIdField = 256;

// Turns a null id into an empty one, since neither std::string nor a %s argument may be given a
// null pointer.
const char* Text(const char* text) { return text != nullptr ? text : ""; }

// The id under which the door registers a window device: the handle's full value in decimal.
std::string WindowId(WindowHandle window) { return std::to_string(static_cast<uintptr_t>(window)); }

// Arms the device's wait, starts the operation, waits for its result and writes the wait lines of `op`; answers the
// result, or -2 when the wait failed or passed the limit.
int WaitForResult(const char* op, const DevicePtr& device, const std::function<void()>& start, int64_t limitMs) {
    // The wait has to be armed before the operation starts. In the reverse order, a result that
    // arrives inside start() would be wiped by the reset and the caller would sit out the whole
    // limit.
    device->resetWait();
    start();
    ONAIR_LOGI("Qb::%s wait +", op);
    const int code = device->wait(limitMs);
    // The openMic result line differs from the others only in lacking the dash after "wait".
    if (std::strcmp(op, "openMic") == 0) {
        ONAIR_LOGI("Qb::%s wait ret:%d", op, code);
    } else {
        ONAIR_LOGI("Qb::%s wait - ret:%d", op, code);
    }
    return code;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Devices

int CVKLive::getDeviceList(int kind, DeviceInfo* entries, int* count) {
    // The same normalised kind serves the refresh and the query, so the list that is read is the
    // one just refreshed.
    const int normalised = CDevice::NormaliseKind(kind);
    const int refreshed = refreshDeviceLists(normalised);
    if (refreshed != 0) return refreshed;
    // A null count still refreshes the lists, which makes such a call a plain refresh. When the
    // refresh fails, its code is returned and *count is left as it was.
    if (count == nullptr) return 0;
    // On entry *count is the room in entries, on return the store's answer. Null entries or a
    // count of 0 or less give capacity 0, so nothing may be written through entries.
    const int capacity = entries != nullptr && *count > 0 ? *count : 0;
    *count = m_pStore->getDeviceList(normalised, entries, capacity);
    return 0;
}

int CVKLive::getDeviceInfo(const char* deviceId, DeviceInfo* info) {
    if (info == nullptr) return kNotExist;
    return m_pStore->getDeviceInfo(Text(deviceId), info);
}

// A null record function, as here and in the other calls without parameters, leaves the device's
// stored open parameters unchanged.
int CVKLive::qbOpenMic(const char* deviceId) {
    return waitDevice("openMic", deviceId, nullptr, [&] { liveOpenMic(deviceId); });
}

int CVKLive::qbCloseMic(const char* deviceId) {
    return waitDevice("closeMic", deviceId, nullptr, [&] { liveCloseMic(deviceId); });
}

int CVKLive::qbOpenSpeaker(const char* deviceId) {
    return waitDevice("openSpeaker", deviceId, nullptr, [&] { liveOpenSpeaker(deviceId); });
}

int CVKLive::qbCloseSpeaker(const char* deviceId) {
    return waitDevice("closeSpeaker", deviceId, nullptr, [&] { liveCloseSpeaker(deviceId); });
}

int CVKLive::openCamera(const char* deviceId, WindowHandle view, VideoFrameCallback frameCallback, void* frameUser,
                        VideoFrameCallback preTreatment, void* preTreatmentUser) {
    // Callbacks and user pointers are stored as plain integers. That keeps nothing alive, so the
    // caller must keep the objects behind them valid for as long as frames can arrive.
    const auto record = [&](CDevice::OpenParams& params) {
        params.frameCallback = reinterpret_cast<uintptr_t>(frameCallback);
        params.frameUser = reinterpret_cast<uintptr_t>(frameUser);
        params.preTreatmentCallback = reinterpret_cast<uintptr_t>(preTreatment);
        params.preTreatmentUser = reinterpret_cast<uintptr_t>(preTreatmentUser);
    };
    // The inner call has two arguments and so picks the engine's own openCamera overload; it does
    // not recurse into this one.
    return waitDevice("openCamera", deviceId, record, [&] { openCamera(deviceId, view); });
}

int CVKLive::qbCloseCamera(const char* deviceId) {
    return waitDevice("closeCamera", deviceId, nullptr, [&] { liveCloseCamera(deviceId); });
}

int CVKLive::openScreen(const char* deviceId, int flag, int left, int top, int right, int bottom, int fps) {
    const auto record = [&](CDevice::OpenParams& params) {
        params.left = left;
        params.top = top;
        params.right = right;
        params.bottom = bottom;
        params.fps = fps;
    };
    // The area lives on this stack frame and is passed by address. That holds because start() runs
    // on this thread before waitDevice returns.
    const VKLIVE::CaptureArea area{left, top, right, bottom, fps, 0};
    return waitDevice("openScreen", deviceId, record,
                      [&] { openScreen(deviceId, static_cast<VKLIVE::WindowHandle>(flag), &area); });
}

int CVKLive::qbCloseScreen(const char* deviceId) {
    return waitDevice("closeScreen", deviceId, nullptr, [&] { liveCloseScreen(deviceId); });
}

// Shared path of the operations that name a device by id: look it up, store the parameters, then
// start and wait. An unknown id gives -1 and start is never run.
int CVKLive::waitDevice(const char* op, const char* deviceId, const std::function<void(CDevice::OpenParams&)>& record,
                        const std::function<void()>& start) {
    const DevicePtr device = m_pStore->findDeviceById(Text(deviceId));
    if (!device) {
        ONAIR_LOGE("Qb::%s dId:%s not exist.", op, Text(deviceId));
        return kNotExist;
    }
    if (record) {
        // The parameters are edited on a copy and written back whole, so fields the record
        // function does not set keep their values. Opening a screen, for example, leaves the
        // camera callbacks in place.
        CDevice::OpenParams params = device->openParams();
        record(params);
        // Stored before the operation starts, so the parameters are already on the device when its
        // result arrives.
        device->setOpenParams(params);
    }
    return WaitForResult(op, device, start, deviceWaitMs());
}

int CVKLive::openWindow(WindowHandle window, int flag, int fps, int areaValue) {
    const auto handle = static_cast<intptr_t>(window);
    // Windows are looked up by handle, not by id text, both here and in closeWindow.
    DevicePtr device = m_pStore->findWindowDevice(handle);
    if (!device) {
        ONAIR_LOGE("Qb::openWindow dId:%p not exist.", reinterpret_cast<void*>(window));
        refreshDeviceLists(VKLIVE::kDeviceWindow);
        // A window the store does not know is registered by hand: its id is the handle in decimal,
        // and extra carries the handle itself for the second lookup. A window with handle 4660
        // gets the id "4660".
        VKLiveMerge::MergeDeviceItem item;
        item.kind = VKLIVE::kDeviceWindow;
        item.deviceId = WindowId(window);
        item.extra = handle;
        m_pStore->addDevice(VKLIVE::kDeviceWindow, item);
        device = m_pStore->findWindowDevice(handle);
        // Only a second miss, after the window was added, ends the call with -1; the first one is
        // logged but recovered from.
        if (!device) {
            ONAIR_LOGE("Qb::openWindow retry dId:%p not exist.", reinterpret_cast<void*>(window));
            return kNotExist;
        }
    }
    const VKLIVE::CaptureArea area{0, 0, 0, 0, areaValue, 0};
    // The id is taken from the device, not rebuilt from the handle, because a device that was
    // already in the store may carry a different one.
    const std::string id = device->id();
    return WaitForResult(
        "openWindow", device,
        [&] { openWindow(id.c_str(), window, fps, static_cast<VKLIVE::WindowHandle>(flag), &area); }, deviceWaitMs());
}

int CVKLive::closeWindow(WindowHandle window) {
    const DevicePtr device = m_pStore->findWindowDevice(static_cast<intptr_t>(window));
    if (!device) {
        ONAIR_LOGE("Qb::closeWindow dId:%p not exist.", reinterpret_cast<void*>(window));
        return kNotExist;
    }
    const std::string id = device->id();
    // The lambda calls the overload that takes an id. The local string it reads outlives the call,
    // since WaitForResult runs it before returning.
    return WaitForResult(
        "closeWindow", device, [&] { closeWindow(id.c_str()); }, deviceWaitMs());
}

// ---------------------------------------------------------------------------------------------------------------
// Media files

int CVKLive::openMedia(const char* path, int flag, MediaFileStatusCallback statusCallback, void* statusUser) {
    const std::string id = Text(path);
    // An empty path registers nothing and skips the lookup below, so it ends with -1 and no
    // media-file device is left behind.
    if (!id.empty()) {
        // The media-file device exists before the wait is armed, so a result that arrives inside the open call
        // still reaches this wait.
        VKLiveMerge::MergeDeviceItem item;
        // For media files the path itself is the device id, which is why qbCloseMedia can find the
        // device again from the path alone.
        item.kind = CDevice::kMediaFileKind;
        item.deviceId = id;
        m_pStore->addDevice(CDevice::kMediaFileKind, item);
    }
    const DevicePtr device = id.empty() ? nullptr : m_pStore->findDeviceById(id);
    if (!device) {
        ONAIR_LOGE("Qb::openMedia dId:%s not exist.", id.c_str());
        return kNotExist;
    }
    CDevice::OpenParams params = device->openParams();
    // The stored flag keeps only the low eight bits, while the open call below receives the full
    // value.
    params.mediaFlag = static_cast<uint8_t>(flag);
    params.mediaStatusCallback = reinterpret_cast<uintptr_t>(statusCallback);
    params.mediaUser = reinterpret_cast<uintptr_t>(statusUser);
    device->setOpenParams(params);
    // Same order as in WaitForResult: parameters stored, wait armed, then the open call. The
    // sequence is written out here because the closing line also names the id.
    device->resetWait();
    openMedia(path, 0, flag);
    ONAIR_LOGI("Qb::openMedia wait +");
    const int code = device->wait(deviceWaitMs());
    ONAIR_LOGI("Qb::openMedia wait - dId:%s ret:%d", id.c_str(), code);
    return code;
}

int CVKLive::qbCloseMedia(const char* path) {
    const std::string id = Text(path);
    // Unlike openMedia, closing never creates a device: a path that was not opened before gives -1
    // and nothing is started.
    const DevicePtr device = m_pStore->findDeviceById(id);
    if (!device) {
        ONAIR_LOGE("Qb::closeMedia dId:%s not exist.", id.c_str());
        return kNotExist;
    }
    device->resetWait();
    liveCloseMedia(path);
    ONAIR_LOGI("Qb::closeMedia wait +");
    const int code = device->wait(deviceWaitMs());
    ONAIR_LOGI("Qb::closeMedia wait - dId:%s ret:%d", id.c_str(), code);
    return code;
}

// ---------------------------------------------------------------------------------------------------------------
// Streams and join-live

void CVKLive::roomStatus() {
    const RoomSnapshot room = roomSnapshot();
    ONAIR_LOGI("Qb::roomStatus rId:%s uId:%s", room.roomId.c_str(), room.userId.c_str());
    const bool sent =
        m_pBusiness->getRoomStatus([this](int code, const std::string& text, const VKLIVE_INTER::RoomStatus& status) {
            if (code == 0) {
                ONAIR_LOGI("getRoomState info ec:%d/%s", code, text.c_str());
            } else {
                ONAIR_LOGE("getRoomState info ec:%d/%s", code, text.c_str());
            }
            {
                // The player role is set before the code is checked, so a failed answer sets it
                // too. The lock ends with this block, and the store and report calls below run
                // without m_mutex.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_eCurrRole = kRolePlayer;
            }
            if (code != 0) return;
            // The streams announced are kept, so that they can be pulled; the list names this user's own streams
            // too, which he never pulls: held as pull records they would stand in for his next publish of that id.
            const std::string self = roomSnapshot().userId;
            VKLIVE_INTER::Streams others;
            for (const VKLIVE_INTER::CInternalStore::StreamPtr& stream : status.pull) {
                // Entries that are null or have no pull record drop out of the list kept in the
                // store.
                const std::shared_ptr<VKLIVE_INTER::PullStreamInfo> info = stream ? stream->pullInfo() : nullptr;
                if (info && info->uid != self) others.push_back(stream);
            }
            m_pStore->updateStream(nullptr, &others, true);
            // The report carries the full announced list, this user's own streams included; only
            // the store gets the filtered one.
            reportStreamUpdate(kUpdateAdded, status.pull);
        });
    if (!sent) ONAIR_LOGE("Qb::roomStatus rId:%s request not sent", room.roomId.c_str());
}

void CVKLive::updateStream(int type, const VKLIVE_INTER::Streams& streams) { reportStreamUpdate(type, streams); }

bool CVKLive::startJoin2Anchor() {
    if (m_pRoomHandler.load() != nullptr) removePulledStreams();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_eCurrRole = kRolePusher;
    }
    // A client already in the merge room is done here: no second entry and no new stream report,
    // but the pulled streams were removed and the role was set above.
    if (m_bInMergeRoom.load()) return true;
    VKLIVE_INTER::MergeConfig config;
    if (!m_pBusiness->getMergeConfig(config)) {
        ONAIR_LOGI("startJoin2Anchor enter rtc failed");
        return false;
    }
    VKLiveMerge::MergeRoomRecord record = mergeRoomRecord(config, roomSnapshot());
    // Logged before the entry call because the record is moved into it and must not be read
    // afterwards.
    ONAIR_LOGI("startPublish merge.enterRoom mrId:%s muId:%s maId:%s", record.roomId.c_str(), record.userId.c_str(),
               record.appId.c_str());
    m_pMergeApi->enterRoom(std::move(record), [this](int code, const std::string&) {
        if (code != 0) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // The role was set to pusher before the entry was tried, so a failed entry has to
                // put it back to player.
                m_eCurrRole = kRolePlayer;
            }
            ONAIR_LOGI("startJoin2Anchor enter rtc failed");
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Set again on success, because an answer to roomStatus that came in while the entry
            // was under way will have set the player role.
            m_eCurrRole = kRolePusher;
        }
        ONAIR_LOGI("m_eCurrRole = ELR_Pusher");
        // The room's streams are asked for only after the entry succeeded, and they are reported
        // without being put into the store here.
        m_pBusiness->getRoomStatus([this](int status, const std::string& text, const VKLIVE_INTER::RoomStatus& room) {
            if (status == 0) {
                ONAIR_LOGI("getRoomState info ec:%d/%s", status, text.c_str());
                reportStreamUpdate(kUpdateAdded, room.pull);
            } else {
                ONAIR_LOGE("getRoomState info ec:%d/%s", status, text.c_str());
            }
        });
    });
    // True means the entry was requested, not that it succeeded; the callback above deals with the
    // outcome.
    return true;
}

const char* CVKLive::getStreamName(int pushKinds) {
    // The name is handed out from a copy of the calling thread, so a publish that ends meanwhile cannot take the
    // text from under the caller; it stays valid until the thread's next call.
    thread_local std::string name;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_mapPushKinds.find(pushKinds);
    // The key must match exactly: a combination of kinds that was not stored as such gives
    // nullptr, even if its single kinds are present.
    if (it == m_mapPushKinds.end()) return nullptr;
    name = it->second;
    return name.c_str();
}

int CVKLive::getStreamByDevices(const char* deviceIds, unsigned count) {
    if (deviceIds == nullptr) return 0;
    // Kinds are combined as bits, at most one video and one audio capture device. For two cameras
    // and a microphone, the first camera and the microphone count and the second camera is
    // ignored.
    int mask = 0;
    bool haveVideo = false;
    bool haveAudio = false;
    for (unsigned i = 0; i < count; ++i) {
        // Ids sit at fixed steps, so entry 2 starts at byte 512. The caller must supply count *
        // 256 readable bytes.
        const char* field = deviceIds + static_cast<size_t>(i) * kDeviceIdField;
        // An id that fills all 256 bytes has no terminator, so the length is bounded by the field
        // and the string is built from that length. Empty fields and unknown ids are skipped
        // without ending the loop.
        const size_t length = strnlen(field, kDeviceIdField);
        if (length == 0) continue;
        const DevicePtr device = m_pStore->findDeviceById(std::string(field, length));
        if (!device) continue;
        if (!haveVideo && device->isVideo()) {
            haveVideo = true;
            mask |= device->kind();
        }
        if (!haveAudio && device->isAudioCapture()) {
            haveAudio = true;
            mask |= device->kind();
        }
    }
    return mask;
}

void CVKLive::setBizType(int type) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nBizType = type;
}

}  // namespace VKLIVE_COMMON
