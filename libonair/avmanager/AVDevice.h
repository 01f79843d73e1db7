// The local engine's capture devices: each camera, screen, window or media file gets a private core context of its own
// with one Source in it; the microphone and the speaker share one context, made by whichever opens first and freed by
// whichever closes last. Also lists the devices of each kind (from the capture modules' property sets and the monitor
// list), finds one by its identifier, and runs the device-change watcher, which enumerates cameras and microphones
// every 3000 ms of the clock layer and reports the ones plugged in or pulled out since the previous pass.
//
// One AVDevice exists per process (Instance); tests make their own.
//
// Threads: createDevice, destroyDevice and watchDeviceChange come from the device manager's thread under its lock;
// enumDevices and findDevice from any thread. The open-device table, the identifier table and the change callback
// each have their own lock. The callback runs on the watcher thread, under the callback lock, one notice at a time.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "avmanager/IAVDevice.h"
#include "win/Semaphore.h"

namespace avmanager {

class AVDevice : public IAVDevice {
public:
    AVDevice();
    // Stops a watcher that UnInit did not stop.
    ~AVDevice() override;
    AVDevice(const AVDevice&) = delete;
    AVDevice& operator=(const AVDevice&) = delete;

    // The process's one AVDevice, made when the library loads.
    static std::shared_ptr<AVDevice> Instance();

    void UnInit() override;
    std::unique_ptr<AVDeviceEntry> createDevice(const AVDeviceEntry& params, config_t* profile) override;
    void destroyDevice(AVDeviceEntry* device) override;
    int enumDevices(int kind, std::vector<NS_VelkanliveSdk::DeviceInfo>* list) override;
    int findDevice(const std::string& identifier, NS_VelkanliveSdk::DeviceInfo* info) override;
    void watchDeviceChange(DeviceChangeCallback callback, void* userData) override;

    // The open device of a kind, or null (borrowed).
    AVDeviceEntry* openDevice(int kind) const;

protected:
    // Starts a new context with the engine's locale and the module configuration path (may be null); null when the
    // start-up failed. Tests replace it to see the failure path.
    virtual obs_func::CoreData* startContext(obs_func::CoreContext* context, const char* configPath);

private:
    using DeviceSet = std::map<std::string, int>;  // identifier to kind

    bool makeSource(AVDeviceEntry* device);
    void recordIdentifier(const std::string& identifier, int kind);
    void enumerateWatched(DeviceSet* set);
    void notify(const std::string& identifier, int kind, int inserted);
    void watch();
    void stopWatcher();

    mutable std::mutex openMutex_;
    std::map<int, AVDeviceEntry*> open_;  // kind to open record (the caller owns the records)

    std::mutex idMutex_;
    std::map<std::string, int> identifiers_;  // first kind recorded stays

    std::mutex callbackMutex_;  // the callback, its user data and the watcher thread
    DeviceChangeCallback callback_ = nullptr;
    void* userData_ = nullptr;
    std::atomic<bool> running_{true};
    std::unique_ptr<win::Semaphore> wake_;
    std::thread watcher_;
};

}  // namespace avmanager
