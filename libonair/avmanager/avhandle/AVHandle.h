// The raw-frame handles of the open devices, one per device kind: made and readied by addDevice (a video handle for a
// camera, screen or window), routed to by addDeviceCallback, stopped and dropped by removeDevice. Handles are shared:
// a caller of getHandle keeps its handle alive until it lets go, also across a removal.
//
// One AVHandle exists per process (Instance); tests make their own, with a factory of their own handles.
//
// Threads: addDevice, removeDevice and addDeviceCallback come from the device manager's thread under its lock;
// getHandle from any thread. The table has its own lock, never held while a handle works.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "avmanager/avhandle/IAVHandle.h"

namespace avmanager {

class AVHandle : public IAVHandle {
public:
    // Makes the (not yet readied) handle of a device kind, or null for a kind it has no handle for.
    using Factory = std::function<std::shared_ptr<tHandle>(int kind)>;

    // The engine's handles: a video handle for cameras, screens and windows, an audio handle for the microphone and
    // the speaker.
    AVHandle();
    explicit AVHandle(Factory factory);
    ~AVHandle() override = default;
    AVHandle(const AVHandle&) = delete;
    AVHandle& operator=(const AVHandle&) = delete;

    // The process's one AVHandle, made when the library loads.
    static std::shared_ptr<AVHandle> Instance();
    // The engine's own factory.
    static std::shared_ptr<tHandle> MakeEngineHandle(int kind);

    // A kind already in the table is refused and keeps its handle.
    bool addDevice(AVDeviceEntry* device) override;
    void removeDevice(int kind) override;
    bool addDeviceCallback(const AVHandleCallback& callback) override;
    std::shared_ptr<tHandle> getHandle(int kind) override;

private:
    const Factory factory_;
    std::mutex mutex_;
    std::map<int, std::shared_ptr<tHandle>> handles_;
};

}  // namespace avmanager
