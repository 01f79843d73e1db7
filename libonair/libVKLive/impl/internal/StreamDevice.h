// The link between one published stream and the devices that feed it: the devices linked for a push, the number of
// them whose use is confirmed, the link's state and the stream's figures.
//
// State (two bits used: 2 in use, 1 pending): 0 idle, 3 using, 2 in use, 1 unusing. A publish goes using_ (per
// device), use (per device), unusing, unuse; a step that does not fit changes nothing (see each step).
//
// Threads: any thread. The device list is guarded by the link's own lock, which is never held while the stream's
// transitions run; the state and the use count are atomics; the figures (stat) are guarded by the store's link lock
// (CInternalStore). Lock order: the store's link lock, then a link's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "libVKLive/VKLiveTypes.h"
#include "libVKLive/impl/internal/CDevice.h"
#include "libVKLive/impl/internal/CStream.h"

namespace VKLIVE_INTER {

class StreamDevice {
public:
    using Devices = std::vector<std::shared_ptr<CDevice>>;

    explicit StreamDevice(std::shared_ptr<CStream> stream);
    // An unattached copy that lists the given devices (the store's copyStreamDevices).
    StreamDevice(std::shared_ptr<CStream> stream, Devices devices);
    StreamDevice(const StreamDevice&) = delete;
    StreamDevice& operator=(const StreamDevice&) = delete;

    // Links a device for a push request ("using"): refused for an empty device, a link without a stream or a pushed
    // stream. The stream starts pushing, the device is marked in use, an idle link becomes using.
    void using_(const std::shared_ptr<CDevice>& device);
    // Confirms a linked device: refused for an empty or unlinked device, a link without a stream or a pushed stream.
    // Once every linked device is confirmed the stream is pushed and the link in use.
    void use(const std::shared_ptr<CDevice>& device);
    // Marks the stop request: a link in use becomes unusing.
    void unusing();
    // Releases the devices (marks cleared, list emptied, count 0); an unusing link closes its stream's push and
    // becomes idle.
    void unuse();
    // Releases the devices of a push that failed: marks cleared, list emptied, count 0, the link idle and the
    // stream's push closed.
    void release();

    std::shared_ptr<CStream> getStream() const { return stream_; }
    // Whether a linked device is a microphone or a camera.
    bool hasCaptureDevice() const;
    Devices devices() const;
    int state() const { return state_.load(); }
    unsigned useCount() const { return useCount_.load(); }

    VKLIVE::StreamStat stat;  // guarded by the store's link lock; the name is filled in copies only

private:
    // Clears the marks and the list; answers how many devices were linked.
    size_t dropDevices();

    std::atomic<int32_t> state_{0};
    mutable std::mutex mutex_;
    Devices devices_;
    const std::shared_ptr<CStream> stream_;
    std::atomic<uint16_t> useCount_{0};
};

}  // namespace VKLIVE_INTER
