// One local capture device of the room engine's store: its identity, its open and close state, whether a published
// stream uses it, the open parameters the SDK object's door records, and the result signal through which a caller
// waits for the vendor's answer to its request.
//
// State (one byte, two bits used: 2 open, 4 pending): 0 closed, 6 opening, 2 open, 4 closing. A transition never
// refuses: one that does not fit the current state leaves it and writes its line at ERROR.
//
// Result signal: resetWait arms a fresh slot; the first setSignal after it fills the slot and wakes the waiter, a
// later one is logged and dropped; wait takes the slot's value once. A wait without an armed slot, a second wait for
// the same slot, and a wait whose limit passes on the clock layer answer -2.
//
// Threads: any thread. The identity is fixed after construction (copyFrom runs before the device is shared); the
// state words are atomics; the open parameters and the result signal are guarded by the device's own lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "liveMerge/proxy/MergeTypes.h"
#include "win/Clock.h"

namespace VKLIVE_INTER {

class CDevice {
public:
    // Store index of each kind bit; 0..5 in the order microphone, speaker, camera, screen, window, media file.
    static constexpr int kKindCount = 6;
    static constexpr int kMediaFileKind = 32;
    // wait without a limit.
    static constexpr int64_t kNoLimit = -1;
    static constexpr int kWaitFailed = -2;

    // The open parameters the door records (media file, screen, camera).
    struct OpenParams {
        uint8_t mediaFlag = 0;
        uintptr_t mediaUser = 0;
        uintptr_t mediaStatusCallback = 0;
        int32_t left = 0;
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
        int32_t fps = 0;
        uintptr_t frameCallback = 0;
        uintptr_t frameUser = 0;
        uintptr_t preTreatmentCallback = 0;
        uintptr_t preTreatmentUser = 0;
    };

    // A kind bit as itself; any other value as 0.
    static int NormaliseKind(int kind);
    // The store index of a kind bit, or -1.
    static int KindIndex(int kind);

    CDevice();
    explicit CDevice(const VKLiveMerge::MergeDeviceItem& item);
    // A media file named by its path.
    explicit CDevice(const std::string& id);
    virtual ~CDevice();
    CDevice(const CDevice&) = delete;
    CDevice& operator=(const CDevice&) = delete;

    // Takes over the identity and the open parameters of `other`; state, mark and signal stay fresh.
    void copyFrom(const CDevice& other);

    // --- Result signal.
    void setSignal(int code);
    void resetWait();
    // Blocks until the armed slot holds a value, or until limitMs of the clock layer have passed (kNoLimit: no
    // limit); answers the value or kWaitFailed.
    int wait(int64_t limitMs = kNoLimit);

    // --- Open and close transitions.
    void opening();
    void open();
    void closing();
    void close();

    bool isClosed() const { return state_.load() == 0; }
    bool isOpen() const { return state_.load() == 2; }
    bool isInUse() const { return inUse_.load() != 0; }
    bool isKind(int mask) const { return (kind_ & mask) != 0; }
    bool isAudioCapture() const { return (kind_ & 1) != 0; }
    bool isVideo() const { return (kind_ & 60) != 0; }
    uint8_t state() const { return state_.load(); }
    // Sets the in-use mark; answers the mark before.
    uint8_t setInUse(bool inUse) { return inUse_.exchange(inUse ? 1 : 0); }

    const std::string& id() const { return id_; }
    const std::string& secondId() const { return secondId_; }
    const std::string& name() const { return name_; }
    int kind() const { return kind_; }
    intptr_t handle() const { return handle_; }

    OpenParams openParams() const;
    void setOpenParams(const OpenParams& params);

    // "dId:%s/%s/%s/%p t:%d st:%s use:%d".
    std::string describe() const;

private:
    // The slot of one armed wait.
    struct Slot {
        bool armed = false;     // resetWait made a slot
        bool waitable = false;  // no wait has taken the slot's value yet
        std::optional<int> value;
    };

    mutable std::mutex mutex_;
    win::TimedCondition signalled_;
    Slot slot_;
    std::atomic<uint8_t> state_{0};
    std::atomic<uint8_t> inUse_{0};
    std::string id_;
    std::string secondId_;
    std::string name_;
    int kind_ = 0;
    intptr_t handle_ = 0;
    OpenParams params_;
};

}  // namespace VKLIVE_INTER
