// Whiteboard pages arrive from the library's threads while the UI thread resizes and clears the big view: each page
// crosses to the UI thread in one post, so the views are only ever touched there, and the newest page is the one
// drawn last.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "src/Manager/LiveRoomWbssFixture.h"

namespace {

class LiveRoomWbssRace : public liveroomtest::LiveRoomWbssFixture {};

TEST_F(LiveRoomWbssRace, PagesFromOtherThreadsAreDrawnOnTheUiThreadWhileItReshapesTheView) {
    constexpr int kPages = 300;
    VKLiveWbss::IDoc* doc = VKLiveWbss::IDoc::GetInstance();
    int opened = -1;
    doc->OpenBoard([&](int code, std::string) { opened = code; });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return opened != -1; }));
    ASSERT_EQ(opened, 0);
    doc->SetViewSize(320, 180);
    big->EnableInput(true);
    av->SetShareStateForTesting(AV_SHARE_BOARD_OK);

    std::vector<std::vector<uint32_t>> pages;
    for (int i = 0; i < kPages; ++i) pages.push_back(Page(160 + i % 3, 90, 0xFF000000u | static_cast<uint32_t>(i)));
    std::atomic<bool> done{false};
    std::thread pusher([&] {
        for (int i = 0; i < kPages; ++i) Push(pages[i], 160 + i % 3, 90);
        done = true;
    });
    const toolkit::CRect home = big->GetWindowRect();
    int turn = 0;
    while (!done) {
        ++turn;
        big->Move(toolkit::CRect(home.left, home.top, home.right - turn % 7, home.bottom - turn % 5));
        big->Clear(BitmapWnd::kBackground);
        trdtest::PumpOnce();
    }
    pusher.join();
    big->Move(home);
    // The last page pushed, drawn once more after everything else, is what the view and the capture window show.
    std::vector<uint32_t> last = Page(200, 100, 0xFF123456u);
    const int drawn = big->GetPagesDrawn();
    Push(last, 200, 100);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return big->GetPagesDrawn() > drawn; }));
    EXPECT_EQ(big->CanvasPixel(big->GetViewSize().cx / 2, big->GetViewSize().cy / 2), 0xFF123456u);
    EXPECT_EQ(CaptureSize(), std::make_pair(200, 100));
    doc->Close();
    big->EnableInput(false);
}

}  // namespace
