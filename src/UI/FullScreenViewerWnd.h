// The full-screen viewer of the room's live video ("layout:full_screen_viewer"): one big view and up to three small
// views, with the application name and the room id in a caption. The controller opens it, hands it the seats and
// every frame while it is open, and clears or closes it with the live. Escape or "btn_close" closes it.
//
// Threads: UI thread only: frames of every source, whiteboard pages too, are moved to the UI thread before they
// reach it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Service/ChatRoom/VideoShowSeq.h"
#include "UI/RoomWnd.h"

class BitmapWnd;
class IChatRoom;

class FullScreenViewerWnd : public RoomWnd {
public:
    // The colour of an empty view (0xAARRGGBB).
    static constexpr uint32_t kEmptyColour = 0xFF222324;
    // Views: 1 the big view, 2 to 4 the small views 1 to 3.
    static constexpr int kViewCount = 4;

    FullScreenViewerWnd();

    // The registry's creator: made without an owner, initialised, then placed top-most over the whole primary screen
    // and shown. Null when its native window could not be made.
    static FullScreenViewerWnd* CreateWnd();

    // One frame of `width` x `height` 32-bit pixels for the view `view` (1..4; other numbers are ignored). A new
    // size becomes the view's source size first; a size the view refuses draws nothing.
    void DrawFrame(int view, int width, int height, const uint8_t* pixels);
    // Clears every view and shows the small views whose seat (2..4) is not hidden; the big view stays visible.
    void UpdateVideoViews(const std::vector<VideoShowSeq>& seats);
    // The caption: "<application name>:" followed by the room id (UTF-8 texts).
    void SetAppInfo(const std::string& appName, const std::string& roomId);
    // Clears all four views to the empty colour; which views show is unchanged.
    void ClearViews();

    // The canvas of view `view` (1..4), or null.
    BitmapWnd* GetView(int view) const;

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

private:
    IChatRoom* chatRoom_ = nullptr;
    toolkit::SWindow* appNameText_ = nullptr;
    toolkit::SWindow* roomIdText_ = nullptr;
    std::array<BitmapWnd*, kViewCount> views_{};
};
