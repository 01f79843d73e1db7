// The player library's video renderer: draws pushed frames into a window. Windows are opaque handles: the renderer
// keeps the last frame drawn per window in the test controls' record (PlayerControls::LastFrame); nothing is painted.
//
// Threads: one thread at a time (its owner guards it).
#pragma once

#include <string>

#include "player/PlayerTypes.h"

namespace playersdk {

class VideoRenderer {
public:
    VideoRenderer() = default;

    // The size of the frames to come and the window to draw into (null: none). 0 on success.
    int Init(int width, int height, void* window);
    // Keeps a copy of the frame for the next Draw. 0 on success; a null frame fails.
    int Push(const Bitmap* frame);
    // Draws the pushed frame into the window. 0 on success; without a window or a frame it fails.
    int Draw();

private:
    int width_ = 0;
    int height_ = 0;
    void* window_ = nullptr;
    bool pushed_ = false;
    Bitmap frame_;
    std::string bytes_;
};

}  // namespace playersdk
