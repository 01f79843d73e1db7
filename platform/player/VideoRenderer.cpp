// A video renderer whose window is a record of the last frame drawn.
#include "player/VideoRenderer.h"

#include "player/PlayerControls.h"

namespace playersdk {

// Init takes the size and window, Push copies a frame's pixels into storage the renderer owns, and
// Draw hands that copy to PlayerControls under the window. Init and Draw are recorded there even
// when they fail, a Push without pixels is not.
int VideoRenderer::Init(int width, int height, void* window) {
    PlayerControls::Instance().RecordCall("Init(" + std::to_string(width) + "," + std::to_string(height) + ")");
    if (width <= 0 || height <= 0) {
        return -1;
    }
    width_ = width;
    height_ = height;
    window_ = window;
    return 0;
}

int VideoRenderer::Push(const Bitmap* frame) {
    if (frame == nullptr || frame->data == nullptr) {
        return -1;
    }
    PlayerControls::Instance().RecordCall("Push(" + std::to_string(frame->width) + "," + std::to_string(frame->height) +
                                          "," + std::to_string(frame->format) + ")");
    bytes_.assign(reinterpret_cast<const char*>(frame->data), static_cast<size_t>(frame->size));
    frame_ = *frame;
    // The caller's pixels last only for its call, so the kept record must point into bytes_, set
    // after assign may have moved them.
    frame_.data = reinterpret_cast<const uint8_t*>(bytes_.data());
    pushed_ = true;
    return 0;
}

int VideoRenderer::Draw() {
    PlayerControls::Instance().RecordCall("Draw()");
    if (window_ == nullptr || !pushed_) {
        return -1;
    }
    PlayerControls::Instance().Draw(window_, frame_);
    return 0;
}

}  // namespace playersdk
