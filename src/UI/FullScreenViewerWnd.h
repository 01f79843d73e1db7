// The full-screen viewer of the room's live video ("layout:full_screen_viewer").
// So far its frame and the two calls of the frame path: the controller finds it by class in the window registry,
// hands it the seats and every frame while it is open, and closes it with the room. It notes what it was handed;
// drawing comes with the viewer itself.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "Service/ChatRoom/VideoShowSeq.h"
#include "UI/RoomWnd.h"

class FullScreenViewerWnd : public RoomWnd {
public:
    FullScreenViewerWnd();

    // Owned by and centred on the main window; hidden.
    static FullScreenViewerWnd* CreateWnd() { return MakeRoomWnd<FullScreenViewerWnd>(); }

    // One frame of `width` x `height` 32-bit pixels for the view `view` (1 big view, 2 to 4 small views, 0 none).
    void DrawFrame(int view, int width, int height, const uint8_t* pixels);
    // The room's seats changed.
    void UpdateVideoViews(const std::vector<VideoShowSeq>& seats);

    // What it was handed last, and how many frames.
    int GetFrameCount() const { return frameCount_; }
    int GetLastView() const { return lastView_; }
    size_t GetSeatCount() const { return seats_.size(); }

private:
    int frameCount_ = 0;
    int lastView_ = -1;
    std::vector<VideoShowSeq> seats_;
};
