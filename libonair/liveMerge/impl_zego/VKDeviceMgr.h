// The Zego adapter's book of the devices it has enumerated (by kind) and of the streams it publishes (by stream
// id): which listed devices are open, which published stream holds a device, what kind of stream an id names.
//
// Records are handed out as shared pointers; a caller may keep one after the book dropped it.
//
// Threads: any thread (the adapter's operations on the room engine's threads, the vendor's callback threads). One
// lock guards the device lists, another the stream map; no operation holds both. A device's open state changes by
// atomic exchange without either lock.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "liveMerge/impl_zego/DEVICE_INFO.h"
#include "liveMerge/impl_zego/STREAM_INFO.h"
#include "liveMerge/proxy/MergeTypes.h"

namespace VKLiveMergeInter {

class VKDeviceMgr {
public:
    VKDeviceMgr();
    virtual ~VKDeviceMgr();
    VKDeviceMgr(const VKDeviceMgr&) = delete;
    VKDeviceMgr& operator=(const VKDeviceMgr&) = delete;

    // The list index of a device kind: 1, 2, 4, 8, 16, 32 give 0..5; any other value -1.
    static int KindIndex(int kind);

    // ---- devices ----
    // Makes the kind's list mirror items, in their order: a record of the same device id stays (with its ids and
    // open state); other items get new records; records not in items are dropped. An unknown kind does nothing.
    void UpdateDeviceList(int kind, const std::vector<VKLiveMerge::MergeDeviceItem>& items);
    // Appends a record for item unless the kind's list holds its device id. An unknown kind does nothing.
    void AddDevice(int kind, const VKLiveMerge::MergeDeviceItem& item);
    std::shared_ptr<DEVICE_INFO> FindDevice(int kind, const std::string& deviceId);
    // The first record found with the kinds 1, 2, 4, 8, 16, 32 in that order.
    std::shared_ptr<DEVICE_INFO> FindDeviceAnyKind(const std::string& deviceId);
    // Appends an entry per record of the kind (kind, device id, name, extra); 0 when out holds an entry afterwards,
    // -1 when it is empty or the kind is unknown (out unchanged).
    int GetDeviceList(int kind, std::vector<VKLiveMerge::MergeDeviceItem>* out);

    // ---- streams ----
    // Files a copy of info under its stream id (replacing one); an empty stream id stores nothing. True in both cases.
    bool UpdateStreamInfo(const STREAM_INFO& info);
    std::shared_ptr<STREAM_INFO> GetStreamInfo(const std::string& streamId);
    // True when a record was removed.
    bool DelStreamInfo(const std::string& streamId);
    // The first record, in stream-id order, whose devices hold deviceId.
    std::shared_ptr<STREAM_INFO> GetStreamDevInfo(const std::string& deviceId);
    // The first record, in stream-id order, that carries a microphone or a camera (main) or neither (not main).
    std::shared_ptr<STREAM_INFO> FindStreamByMain(bool main);

private:
    static constexpr int kKinds = 6;
    using DeviceList = std::vector<std::shared_ptr<DEVICE_INFO>>;

    // A new record for item, with a fresh id.
    static std::shared_ptr<DEVICE_INFO> MakeRecord(int kind, const VKLiveMerge::MergeDeviceItem& item);
    // The kind's record of that device id, with devicesMutex_ held.
    static std::shared_ptr<DEVICE_INFO> FindIn(const DeviceList& list, const std::string& deviceId);

    std::mutex devicesMutex_;
    std::vector<DeviceList> devices_;  // one list per kind index
    std::mutex streamsMutex_;
    std::map<std::string, std::shared_ptr<STREAM_INFO>> m_mapStreamInfo;
};

}  // namespace VKLiveMergeInter
