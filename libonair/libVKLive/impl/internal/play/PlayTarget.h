// What a CDN player hands its frames and SEI data to: the room engine's device and room handlers, read at each
// callback, and whether the engine still exists.
//
// Threads: any thread; the engine writes the atomics, the players read them.
#pragma once

#include <atomic>

#include "libVKLive/RoomEventHandler.h"
#include "libVKLive/VKDeviceHandler.h"

namespace PlaySDK {

struct PlayTarget {
    std::atomic<bool> alive{true};
    std::atomic<VKLIVE::VKDeviceHandler*> deviceHandler{nullptr};
    std::atomic<VKLIVE::RoomEventHandler*> roomHandler{nullptr};
};

}  // namespace PlaySDK
