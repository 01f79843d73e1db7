// One device the Zego adapter has enumerated, as its device book keeps it: the vendor's device id, the book's own
// ids and whether the adapter has the device open.
//
// Threads: the fields other than the open state are written before the record is filed in the book and only read
// afterwards; the open state is changed by atomic exchange from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace VKLiveMergeInter {

struct DEVICE_INFO {
    uint32_t numericId = 0;  // the first unique number the record drew; 0 until SetDevice
    std::string id;          // 32 lower-case hex digits: md5Hex of the decimal text of a unique number
    std::string deviceId;    // the vendor's id of the device (for a screen or window, the id the adapter lists)
    std::string name;
    int kind = 0;        // a device-kind bit
    intptr_t extra = 0;  // the window handle for windows, else as the adapter lists it; pointer-sized

    // Draws a new unique number: the numeric id (when still 0) and the id follow from it; stores deviceId.
    void SetDevice(const std::string& vendorDeviceId);
    bool IsOpen() const;
    void SetOpen();
    void SetClosed();

private:
    std::atomic<uint16_t> openState_{0};  // 0 closed, 1 open
};

}  // namespace VKLiveMergeInter
