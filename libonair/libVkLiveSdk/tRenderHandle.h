// The render handle of a played stream: the window it draws into or the client's frame callback, with the player
// library's renderers. Held by the stream's record; copies share the frame-size record, the renderers and the lock.
//
// Threads: any thread. The window, the renderers and the frame-size record are read and written under `mutex`
// (never null); the frame path and SetPullStreamRender hold it while they draw or change the window.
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

struct tRenderHandle {
    uintptr_t window = 0;    // target window handle; 0 sends frames to the data callback
    int32_t sourceKind = 0;  // VideoFrame source kind of the stream
    int32_t format = 0;      // VideoFrame format the client asked for
    PlayVideoCallback dataCallback = nullptr;
    void* userData = nullptr;
    std::shared_ptr<tRenderFrameSize> frameSize;              // made on first use
    std::shared_ptr<playersdk::VideoRenderer> videoRenderer;  // made on first use
    std::shared_ptr<playersdk::AudioRenderer> audioRenderer;
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();

    tRenderHandle() = default;
    // Copies under the source's lock; the copy shares the frame-size record, the renderers and the lock.
    tRenderHandle(const tRenderHandle& other) {
        std::lock_guard<std::mutex> lock(*other.mutex);
        CopyFields(other);
    }
    tRenderHandle& operator=(const tRenderHandle& other) {
        if (this != &other) {
            const tRenderHandle copy(other);
            CopyFields(copy);
        }
        return *this;
    }

    uintptr_t getWindow() const {
        std::lock_guard<std::mutex> lock(*mutex);
        return window;
    }
    void setWindow(uintptr_t handle) {
        std::lock_guard<std::mutex> lock(*mutex);
        window = handle;
    }

private:
    void CopyFields(const tRenderHandle& other) {
        window = other.window;
        sourceKind = other.sourceKind;
        format = other.format;
        dataCallback = other.dataCallback;
        userData = other.userData;
        frameSize = other.frameSize;
        videoRenderer = other.videoRenderer;
        audioRenderer = other.audioRenderer;
        mutex = other.mutex;
    }
};

}  // namespace NS_VelkanliveSdk
