// The SDK object's record of one enumerated or opened device: its ids, texts, kind bits, window or monitor handle,
// the three local frame-callback slots and its open state.
//
// Kind bits: 2 or 512 microphone, 4 speaker, 8 camera, 16 screen, 32 window, 64 or 128 media file; the lowest bit
// (1) is never a kind.
//
// Threads: shared between the SDK's threads and the engine's frame threads by shared pointer. The texts, kind bits
// and handle are written before the record is shared; the open state is atomic; each callback slot has its own lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "libVkLiveSdk/audioResample.h"
#include "libVkLiveSdk/videoProcesse.h"

namespace NS_VelkanliveSdk {

struct DeviceInfoEx {
    // One local frame callback: the function, its user data and the time of its last log line (ms).
    // A local frame callback: (frame record, the engine's second argument, user data).
    using LocalCallback = void (*)(void* frame, void* extra, void* userData);
    struct CallbackSlot {
        std::mutex lock;
        LocalCallback fn = nullptr;
        void* userData = nullptr;
        uint64_t lastLogMs = 0;
        bool logged = false;
    };

    enum OpenState : uint16_t { kClosed = 0, kOpen = 1, kClosing = 2 };

    uint32_t numId = 0;      // the SDK's use id of the device (obs_get_unique)
    std::string idText;      // MD5 hex text of a fresh unique number
    std::string identifier;  // the device identifier the engine knows it by
    std::string name;
    std::string description;
    uint32_t kindBits = 0;
    intptr_t handle = 0;  // monitor or window handle; 0 for other kinds
    CallbackSlot videoCallback;
    CallbackSlot audioCallback;
    CallbackSlot pretreatmentCallback;
    audioResample audio;
    videoProcesse video;
    std::atomic<uint16_t> openState{kClosed};
};

}  // namespace NS_VelkanliveSdk
