// The Zego adapter's device and stream book.
#include "liveMerge/impl_zego/VKDeviceMgr.h"

#include "util/OnairLog.h"

// The book's log texts (literals: the log macros join them with their prefix at compile time).
#define TXT_UPDATE_STREAM "UpdateStreamInfo m_mapStreamInfo streamId:%s,type:%d, userId:%s, streamName:%s"
#define TXT_DELETE_STREAM "delete streamInfo m_mapStreamInfo streamId:%s"
#define TXT_EMPTY_DEVICE_ID "txsdk GetStreamDevInfo faild szDevid is empty"

namespace VKLiveMergeInter {
namespace {

// A stream with either bit counts as main in FindStreamByMain.
constexpr int kMicCameraMask = VKLiveMerge::kMergeMic | VKLiveMerge::kMergeCamera;
// The position of a kind here is its index in devices_ and also its turn in FindDeviceAnyKind. The
// table must keep kKinds entries, because KindIndex walks it up to that count.
constexpr int kKindOrder[] = {VKLiveMerge::kMergeMic,    VKLiveMerge::kMergeSpeaker, VKLiveMerge::kMergeCamera,
                              VKLiveMerge::kMergeScreen, VKLiveMerge::kMergeWindow,  VKLiveMerge::kMergeMediaFile};

}  // namespace

// One list per kind exists from the start, so each index KindIndex returns, other than -1, is
// valid without a size check.
VKDeviceMgr::VKDeviceMgr() : devices_(kKinds) {}

VKDeviceMgr::~VKDeviceMgr() {
    std::lock_guard<std::mutex> lock(devicesMutex_);
    for (DeviceList& list : devices_) {
        list.clear();
    }
}

// Matches a single kind exactly: mic gives 0 and media file gives 5, while a combination such as
// mic plus camera gives -1.
int VKDeviceMgr::KindIndex(int kind) {
    for (int i = 0; i < kKinds; ++i) {
        if (kKindOrder[i] == kind) {
            return i;
        }
    }
    return -1;
}

// Fills the record completely before it is filed, since its plain fields are read without a lock
// afterwards. The kind comes from the argument, not from the item, and the record starts closed.
std::shared_ptr<DEVICE_INFO> VKDeviceMgr::MakeRecord(int kind, const VKLiveMerge::MergeDeviceItem& item) {
    auto record = std::make_shared<DEVICE_INFO>();
    record->SetDevice(item.deviceId);
    record->name = item.deviceName;
    record->extra = item.extra;
    record->kind = kind;
    return record;
}

// The caller must hold devicesMutex_ while this walks the list. The returned pointer shares
// ownership, so the record outlives its removal from the book.
std::shared_ptr<DEVICE_INFO> VKDeviceMgr::FindIn(const DeviceList& list, const std::string& deviceId) {
    for (const auto& record : list) {
        if (record->deviceId == deviceId) {
            return record;
        }
    }
    return nullptr;
}

// Replaces a kind's list but reuses the record of each device already known, which preserves its
// open state and ids; its name and extra stay as first filed. With A and an open B in the book and
// B and C listed, B stays open, C is added closed and A drops out.
void VKDeviceMgr::UpdateDeviceList(int kind, const std::vector<VKLiveMerge::MergeDeviceItem>& items) {
    const int index = KindIndex(kind);
    if (index < 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(devicesMutex_);
    DeviceList next;
    next.reserve(items.size());
    for (const auto& item : items) {
        std::shared_ptr<DEVICE_INFO> kept = FindIn(devices_[index], item.deviceId);
        next.push_back(kept ? kept : MakeRecord(kind, item));
    }
    devices_[index] = std::move(next);
}

void VKDeviceMgr::AddDevice(int kind, const VKLiveMerge::MergeDeviceItem& item) {
    const int index = KindIndex(kind);
    if (index < 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(devicesMutex_);
    // The lookup and the insertion share one lock, so two threads adding the same device cannot
    // both file it.
    if (FindIn(devices_[index], item.deviceId)) {
        return;
    }
    devices_[index].push_back(MakeRecord(kind, item));
}

std::shared_ptr<DEVICE_INFO> VKDeviceMgr::FindDevice(int kind, const std::string& deviceId) {
    const int index = KindIndex(kind);
    if (index < 0) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(devicesMutex_);
    return FindIn(devices_[index], deviceId);
}

// FindDevice takes devicesMutex_ for each kind in turn, so this must be called without that lock.
// If two kinds share an id, the earlier in kKindOrder wins.
std::shared_ptr<DEVICE_INFO> VKDeviceMgr::FindDeviceAnyKind(const std::string& deviceId) {
    for (int kind : kKindOrder) {
        if (auto record = FindDevice(kind, deviceId)) {
            return record;
        }
    }
    return nullptr;
}

// Appends to out without clearing it, and the result depends on whether out has entries at the
// end, so pass an empty vector. An empty list gives -1, just as an unknown kind does.
int VKDeviceMgr::GetDeviceList(int kind, std::vector<VKLiveMerge::MergeDeviceItem>* out) {
    const int index = KindIndex(kind);
    if (index < 0 || out == nullptr) {
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(devicesMutex_);
        for (const auto& record : devices_[index]) {
            VKLiveMerge::MergeDeviceItem item;
            item.kind = record->kind;
            item.deviceId = record->deviceId;
            item.deviceName = record->name;
            item.extra = record->extra;
            out->push_back(std::move(item));
        }
    }
    return out->empty() ? -1 : 0;
}

bool VKDeviceMgr::UpdateStreamInfo(const STREAM_INFO& info) {
    if (info.streamId.empty()) {
        return true;
    }
    // A fresh record replaces the old one instead of editing it, so a thread still holding the
    // earlier pointer keeps reading unchanged data.
    auto record = std::make_shared<STREAM_INFO>();
    record->type = info.type;
    record->streamId = info.streamId;
    record->streamName = info.streamName;
    record->value1 = info.value1;
    record->value2 = info.value2;
    record->deviceIds = info.deviceIds;
    {
        std::lock_guard<std::mutex> lock(streamsMutex_);
        m_mapStreamInfo[info.streamId] = std::move(record);
    }
    ONAIR_LOGI(TXT_UPDATE_STREAM, info.streamId.c_str(), info.type, info.userId.c_str(), info.streamName.c_str());
    return true;
}

std::shared_ptr<STREAM_INFO> VKDeviceMgr::GetStreamInfo(const std::string& streamId) {
    std::lock_guard<std::mutex> lock(streamsMutex_);
    auto it = m_mapStreamInfo.find(streamId);
    return it == m_mapStreamInfo.end() ? nullptr : it->second;
}

// Returns false when the id is not filed. Its devices become free for GetStreamDevInfo at once,
// though pointers handed out earlier stay valid.
bool VKDeviceMgr::DelStreamInfo(const std::string& streamId) {
    {
        std::lock_guard<std::mutex> lock(streamsMutex_);
        if (m_mapStreamInfo.erase(streamId) == 0) {
            return false;
        }
    }
    ONAIR_LOGI(TXT_DELETE_STREAM, streamId.c_str());
    return true;
}

// Walks all streams and their device lists for the one that holds this device; null means the
// device is free. startPublish relies on this to refuse a device that is already in use.
std::shared_ptr<STREAM_INFO> VKDeviceMgr::GetStreamDevInfo(const std::string& deviceId) {
    if (deviceId.empty()) {
        ONAIR_LOGE(TXT_EMPTY_DEVICE_ID);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(streamsMutex_);
    for (const auto& [streamId, record] : m_mapStreamInfo) {
        for (const std::string& id : record->deviceIds) {
            if (id == deviceId) {
                return record;
            }
        }
    }
    return nullptr;
}

std::shared_ptr<STREAM_INFO> VKDeviceMgr::FindStreamByMain(bool main) {
    std::lock_guard<std::mutex> lock(streamsMutex_);
    for (const auto& [streamId, record] : m_mapStreamInfo) {
        // With main true this finds a stream carrying a mic or camera, and with false one carrying
        // neither, such as a screen or media file stream. The first match in map order is
        // returned.
        if (((record->type & kMicCameraMask) != 0) == main) {
            return record;
        }
    }
    return nullptr;
}

}  // namespace VKLiveMergeInter
