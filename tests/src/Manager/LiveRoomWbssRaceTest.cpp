// Whiteboard pages reach the room's views on the UI thread: a page rendered by the library arrives through one post,
// only in whiteboard mode; the full-screen viewer takes it in view 1; the capture window only while the board or a
// pushed document is shared; pages faster than the UI thread are drawn newest first, once; and pages keep arriving
// from another thread while the UI thread resizes and clears the big view; a page the library hands over is drawn from
// its own buffer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "Manager/IWndManager.h"
#include "UI/FullScreenViewerWnd.h"
#include "src/Manager/LiveRoomWbssFixture.h"
#include "toolkit/TestDriver.h"

namespace {

class LiveRoomWbssRace : public liveroomtest::LiveRoomWbssFixture {};

TEST_F(LiveRoomWbssRace, ARenderedPageReachesTheBigViewOnTheUiThreadOnlyInWhiteboardMode) {
    VKLiveWbss::IDoc* doc = VKLiveWbss::IDoc::GetInstance();
    int opened = -1;
    doc->OpenBoard([&](int code, std::string) { opened = code; });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return opened != -1; }));
    ASSERT_EQ(opened, 0);
    doc->SetViewSize(640, 360);
    // Outside whiteboard mode the page is dropped.
    doc->Render();
    trdtest::PumpOnce();
    EXPECT_EQ(big->GetPagesDrawn(), 0);
    big->EnableInput(true);
    // A page rendered on the library's worker arrives on the UI thread.
    std::thread worker([doc] { doc->Render(); });
    worker.join();
    EXPECT_EQ(big->GetPagesDrawn(), 0);  // nothing is drawn off the UI thread
    ASSERT_TRUE(trdtest::PumpUntil([&] { return big->GetPagesDrawn() == 1; }));
    EXPECT_GT(big->GetSrcWidth(), 0);
    // The blank board is drawn over the canvas, opaque.
    EXPECT_EQ(big->CanvasPixel(10, 10) >> 24, 0xFFu);
    EXPECT_NE(big->CanvasPixel(big->GetViewSize().cx / 2, big->GetViewSize().cy / 2), BitmapWnd::kBackground);
    doc->Close();
    big->EnableInput(false);
}

TEST_F(LiveRoomWbssRace, ThePagesGoToTheViewerOrTheBigViewAndToTheCaptureWindowOnlyWhenPushed) {
    big->EnableInput(true);
    const struct {
        int share;
        int mode;
        bool captured;
    } cases[] = {
        {AV_SHARE_EXIT_OK, 0, false}, {AV_SHARE_DOC_OK, 0, true},   {AV_SHARE_DOC_OK, 1, false},
        {AV_SHARE_BOARD_OK, 0, true}, {AV_SHARE_BOARD_OK, 1, true}, {AV_SHARE_WINDOW_SCREEN_OK, 0, false},
    };
    int width = 40;
    int drawn = big->GetPagesDrawn();
    for (const auto& c : cases) {
        av->SetShareStateForTesting(c.share);
        Peer::DocShareMode(mgr) = c.mode;
        std::vector<uint32_t> page = Page(++width, 30, 0xFF204060u);
        Push(page, width, 30);
        ASSERT_TRUE(trdtest::PumpUntil([&] { return big->GetPagesDrawn() == drawn + 1; }));
        drawn = big->GetPagesDrawn();
        EXPECT_EQ(CaptureSize().first == width, c.captured) << c.share << "/" << c.mode;
    }
    // With the full-screen viewer open, its view 1 gets the pages instead of the big view.
    FullScreenViewerWnd* viewer = IWndManager::GetOrCreate<FullScreenViewerWnd>(Get<IWndManager>());
    ASSERT_NE(viewer, nullptr);
    std::vector<uint32_t> page = Page(64, 36, 0xFF204060u);
    Push(page, 64, 36);
    ASSERT_NE(viewer->GetView(1), nullptr);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return viewer->GetView(1)->GetSrcWidth() == 64; }));
    EXPECT_EQ(viewer->GetView(1)->GetSrcHeight(), 36);
    EXPECT_EQ(big->GetPagesDrawn(), drawn);
    viewer->Close();
    toolkit::test::RunUntilIdle();
    // Outside whiteboard mode nothing is drawn anywhere, the capture window included.
    big->EnableInput(false);
    av->SetShareStateForTesting(AV_SHARE_BOARD_OK);
    std::vector<uint32_t> late = Page(99, 30, 0xFF204060u);
    Push(late, 99, 30);
    trdtest::PumpOnce();
    EXPECT_EQ(big->GetPagesDrawn(), drawn);
    EXPECT_NE(CaptureSize().first, 99);
}

TEST_F(LiveRoomWbssRace, PagesFasterThanTheUiThreadAreDrawnNewestFirstOnce) {
    big->EnableInput(true);
    const int before = big->GetPagesDrawn();
    std::vector<std::vector<uint32_t>> pages;
    for (uint32_t c : {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF336699u}) pages.push_back(Page(320, 180, c));
    // Four pages from the library's thread before the UI thread runs once.
    std::thread worker([&] {
        for (auto& page : pages) Push(page, 320, 180);
    });
    worker.join();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return big->GetPagesDrawn() > before; }));
    trdtest::PumpOnce();
    EXPECT_EQ(big->GetPagesDrawn(), before + 1);
    EXPECT_TRUE(Near(Centre(), 0xFF336699u)) << std::hex << Centre();
}

TEST_F(LiveRoomWbssRace, APageHandedOverIsDrawnFromTheLibrarysBufferAndLetGoOnceDrawn) {
    big->EnableInput(true);
    const int before = big->GetPagesDrawn();
    const std::vector<uint32_t> pixels = Page(320, 180, 0xFF336699u);
    std::shared_ptr<uint8_t[]> buffer(new uint8_t[pixels.size() * 4]);
    std::memcpy(buffer.get(), pixels.data(), pixels.size() * 4);
    const WbssPage page = std::move(buffer);
    // Handed over on the library's thread, as the document hands its rendered pages.
    std::thread worker([&] { Peer::WbssFrameSink(mgr).Deliver(320, 180, page); });
    worker.join();
    EXPECT_EQ(page.use_count(), 2);  // the controller waits with the library's buffer itself, not a copy
    ASSERT_TRUE(trdtest::PumpUntil([&] { return big->GetPagesDrawn() > before; }));
    EXPECT_TRUE(Near(Centre(), 0xFF336699u)) << std::hex << Centre();
    EXPECT_EQ(page.use_count(), 1);  // drawn: the controller keeps nothing of it
    big->EnableInput(false);
}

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
    EXPECT_TRUE(Near(Centre(), 0xFF123456u)) << std::hex << Centre();
    EXPECT_EQ(CaptureSize(), std::make_pair(200, 100));
    doc->Close();
    big->EnableInput(false);
}

}  // namespace
