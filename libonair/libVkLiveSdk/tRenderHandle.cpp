// The render handle's window change: paints the old window light grey and releases its renderer.
#include "libVkLiveSdk/tRenderHandle.h"

#include <vector>

#include "player/VideoRenderer.h"

namespace NS_VelkanliveSdk {

namespace {

// Copies render handles and changes their window under a mutex that the copies share. Since the
// surface is shared too, setWindow on one copy drops the renderer for all of them, while the
// window value changes in that copy alone.
constexpr uint8_t kGrey = 208;
constexpr uint8_t kGreyChroma = 128;

}  // namespace

tRenderHandle::tRenderHandle(const tRenderHandle& other) {
    std::lock_guard<std::mutex> lock(*other.mutex);
    window = other.window;
    sourceKind = other.sourceKind;
    format = other.format;
    dataCallback = other.dataCallback;
    userData = other.userData;
    audioRenderer = other.audioRenderer;
    surface = other.surface;
    mutex = other.mutex;
}

tRenderHandle& tRenderHandle::operator=(const tRenderHandle& other) {
    if (this != &other) {
        // The temporary locks the source and has released it again before this handle's fields are
        // written.
        const tRenderHandle copy(other);
        window = copy.window;
        sourceKind = copy.sourceKind;
        format = copy.format;
        dataCallback = copy.dataCallback;
        userData = copy.userData;
        audioRenderer = copy.audioRenderer;
        surface = copy.surface;
        mutex = copy.mutex;
    }
    return *this;
}

uintptr_t tRenderHandle::getWindow() const {
    std::lock_guard<std::mutex> lock(*mutex);
    return window;
}

void tRenderHandle::setWindow(uintptr_t handle) {
    std::lock_guard<std::mutex> lock(*mutex);
    // Giving a window to a handle that had none paints nothing; without a recorded frame size
    // there is nothing to paint either.
    if (surface->videoRenderer && (handle == 0 || window != 0) && surface->frameSize) {
        const tRenderFrameSize& last = *surface->frameSize;
        std::vector<uint8_t> grey(static_cast<size_t>(last.size > 0 ? last.size : 0), kGrey);
        if (last.format == playersdk::kBitmapI420) {
            // In I420 the luma plane comes first, one byte per pixel, and chroma follows. A 4x2
            // frame of 12 bytes gets 8 bytes of 208 and 4 of 128, the neutral chroma value that
            // keeps the grey untinted.
            const size_t luma = static_cast<size_t>(last.width) * static_cast<size_t>(last.height);
            if (luma < grey.size())
                std::fill(grey.begin() + static_cast<std::ptrdiff_t>(luma), grey.end(), kGreyChroma);
        }
        playersdk::Bitmap frame;
        frame.width = last.width;
        frame.height = last.height;
        frame.format = last.format;
        frame.size = last.size;
        frame.data = grey.data();
        surface->videoRenderer->Push(&frame);
        surface->videoRenderer->Draw();
    }
    // Runs on every call, even when the window stays the same or nothing was painted. The recorded
    // frame size is kept.
    surface->videoRenderer.reset();
    window = handle;
}

}  // namespace NS_VelkanliveSdk
