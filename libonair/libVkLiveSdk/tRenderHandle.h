// The render handle of a played stream: the window it draws into or the client's frame callback, with the player
// library's renderer. Held by the stream's record; copies share the surface (renderer, last frame size) and the lock,
// and keep their own window: a changed window is stored back into the record.
//
// Threads: any thread. The window and the surface are read and written under `mutex`; the frame path and setWindow
// hold it while they draw or change the window. The other fields are guarded by the record's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "libVkLiveSdk/PlayerSdk.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"

namespace NS_VelkanliveSdk {

// The last frame drawn through a renderer.
struct tRenderFrameSize {
    int32_t width = 0;
    int32_t height = 0;
    int32_t size = 0;    // bytes
    int32_t format = 0;  // renderer format
};

// What every copy of a handle shares (under the handle's mutex).
struct tRenderSurface {
    std::shared_ptr<tRenderFrameSize> frameSize;              // made on first use
    std::shared_ptr<playersdk::VideoRenderer> videoRenderer;  // made on first use, dropped on a window change
};

struct tRenderHandle {
    uintptr_t window = 0;    // target window handle; 0 sends frames to the data callback
    int32_t sourceKind = 0;  // VideoFrame source kind of the stream
    int32_t format = 0;      // VideoFrame format the client asked for
    PlayVideoCallback dataCallback = nullptr;
    void* userData = nullptr;
    std::shared_ptr<playersdk::AudioRenderer> audioRenderer;
    std::shared_ptr<tRenderSurface> surface = std::make_shared<tRenderSurface>();
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();

    tRenderHandle() = default;
    // Copies under the source's lock.
    tRenderHandle(const tRenderHandle& other);
    tRenderHandle& operator=(const tRenderHandle& other);

    uintptr_t getWindow() const;
    // Changes the window (0 removes it). When a renderer exists and the window goes away or is replaced, the last
    // frame's size is painted light grey once and the renderer is dropped (the next frame makes a new one).
    void setWindow(uintptr_t handle);
};

}  // namespace NS_VelkanliveSdk
