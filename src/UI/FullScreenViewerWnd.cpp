#include "UI/FullScreenViewerWnd.h"

FullScreenViewerWnd::FullScreenViewerWnd() : RoomWnd("layout:full_screen_viewer") {}

void FullScreenViewerWnd::DrawFrame(int view, int /*width*/, int /*height*/, const uint8_t* pixels) {
    if (!pixels) return;
    ++frameCount_;
    lastView_ = view;
}

void FullScreenViewerWnd::UpdateVideoViews(const std::vector<VideoShowSeq>& seats) { seats_ = seats; }
