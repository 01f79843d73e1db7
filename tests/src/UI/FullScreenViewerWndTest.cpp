// The full-screen viewer on its layout: made top-most over the primary screen and shown, the small views a seat list
// shows, frames for each view number, a new frame size, clearing, the caption, Escape and the close button, and a
// rendering of the screen's size.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "UI/BitmapWnd.h"
#include "UI/FullScreenViewerWnd.h"
#include "UiTestEnv.h"
#include "toolkit/SBitmap.h"
#include "win/Display.h"
#include "win/InputState.h"
#include "win/WindowState.h"

namespace {

constexpr uint32_t kEmpty = 0xFF222324;

class FullScreenViewerWndTest : public uitest::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        app_->RegisterWindowClass<BitmapWnd>();
        win::test::SetPrimaryDisplay({1024, 640, 32, 1});
        wnd_ = FullScreenViewerWnd::CreateWnd();
        ASSERT_NE(wnd_, nullptr);
        hwnd_ = wnd_->GetHwnd();
        toolkit::test::RunUntilIdle();
    }
    void TearDown() override {
        if (win::IsWindow(hwnd_)) win::DestroyWindow(hwnd_);
        toolkit::test::RunUntilIdle();
        win::test::ResetDisplay();
        UiFixture::TearDown();
    }
    // Whether each small view (1 to 3) shows.
    std::vector<bool> SmallShown() {
        std::vector<bool> shown;
        for (int view = 2; view <= 4; ++view) shown.push_back(wnd_->GetView(view)->IsVisible(true));
        return shown;
    }
    static std::vector<uint32_t> Frame(int width, int height, uint32_t argb) {
        return std::vector<uint32_t>(static_cast<size_t>(width) * height, argb);
    }
    static const uint8_t* Bytes(const std::vector<uint32_t>& frame) {
        return reinterpret_cast<const uint8_t*>(frame.data());
    }

    FullScreenViewerWnd* wnd_ = nullptr;  // deletes itself at its final message
    win::HWND hwnd_ = nullptr;
};

TEST_F(FullScreenViewerWndTest, ItOpensShownAndTopMostOverThePrimaryScreenWithoutAnOwner) {
    EXPECT_TRUE(wnd_->IsWindowVisible());
    EXPECT_EQ(wnd_->GetNativeWindowRect(), toolkit::CRect(0, 0, 1024, 640));
    EXPECT_NE(win::GetWindowExStyle(hwnd_) & win::WS_EX_TOPMOST, 0u);
    EXPECT_EQ(wnd_->GetOwner(), nullptr);
    // The big view fills the window; the small views sit in a row from the bottom-right corner, hidden.
    EXPECT_EQ(wnd_->GetView(1)->GetWindowRect(), toolkit::CRect(0, 0, 1024, 640));
    EXPECT_EQ(wnd_->GetView(1)->GetViewSize(), toolkit::CSize(1024, 640));
    EXPECT_EQ(wnd_->GetView(2)->GetWindowRect(), toolkit::CRect(824, 440, 1024, 640));
    EXPECT_EQ(wnd_->GetView(3)->GetWindowRect(), toolkit::CRect(624, 440, 824, 640));
    EXPECT_EQ(wnd_->GetView(4)->GetWindowRect(), toolkit::CRect(424, 440, 624, 640));
    EXPECT_EQ(SmallShown(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(wnd_->GetView(0), nullptr);
    EXPECT_EQ(wnd_->GetView(5), nullptr);
}

TEST_F(FullScreenViewerWndTest, SmallViewsShowForTheirSeatsUnlessTheSeatIsHidden) {
    struct Case {
        const char* what;
        std::vector<VideoShowSeq> seats;
        std::vector<bool> shown;
    };
    const Case cases[] = {
        {"presenter only", {{1, 1, 1, "a1", false}}, {false, false, false}},
        {"seat 3 hidden", {{1, 1, 1, "a1", false}, {3, 1, 1, "v1", true}}, {false, false, false}},
        {"seat 3 shown", {{1, 1, 1, "a1", false}, {3, 1, 1, "v1", false}}, {false, true, false}},
        {"all seats",
         {{1, 1, 1, "a1", true}, {2, 4, 1, "a1", false}, {3, 1, 1, "v1", false}, {4, 1, 1, "v2", false}},
         {true, true, true}},
        {"numbers outside 1..4",
         {{0, 1, 1, "x", false}, {5, 1, 1, "y", false}, {-1, 1, 1, "z", false}},
         {false, false, false}},
        {"empty list", {}, {false, false, false}},
    };
    for (const Case& c : cases) {
        // Every case starts from all small views shown: the list alone decides.
        wnd_->UpdateVideoViews({{2, 1, 1, "p", false}, {3, 1, 1, "q", false}, {4, 1, 1, "r", false}});
        ASSERT_EQ(SmallShown(), (std::vector<bool>{true, true, true}));
        wnd_->UpdateVideoViews(c.seats);
        EXPECT_EQ(SmallShown(), c.shown) << c.what;
        EXPECT_TRUE(wnd_->GetView(1)->IsVisible(true)) << c.what;
    }
}

TEST_F(FullScreenViewerWndTest, FramesReachTheirViewAndOtherViewNumbersDrawNothing) {
    wnd_->UpdateVideoViews({{1, 1, 1, "a1", false}, {2, 1, 1, "v1", false}});
    const auto red = Frame(64, 48, 0xFFCC0000u);
    const auto green = Frame(64, 48, 0xFF00AA00u);
    for (int view : {0, 5, -1, 99}) wnd_->DrawFrame(view, 64, 48, Bytes(red));
    for (int view = 1; view <= 4; ++view) {
        EXPECT_EQ(wnd_->GetView(view)->GetSrcWidth(), 0) << view;
        EXPECT_EQ(wnd_->GetView(view)->CanvasPixel(100, 100), kEmpty) << view;
    }
    // The big view shows the frame with bars; small view 1 shows its square cut.
    wnd_->DrawFrame(1, 64, 48, Bytes(red));
    wnd_->DrawFrame(2, 64, 48, Bytes(green));
    EXPECT_EQ(wnd_->GetView(1)->CanvasPixel(512, 320), 0xFFCC0000u);
    EXPECT_EQ(wnd_->GetView(1)->CanvasPixel(10, 320), kEmpty);  // a bar beside a 4:3 frame on a wider screen
    EXPECT_EQ(wnd_->GetView(2)->GetSrcRect(), toolkit::CRect(8, 0, 56, 48));
    EXPECT_EQ(wnd_->GetView(2)->CanvasPixel(100, 100), 0xFF00AA00u);
    EXPECT_EQ(wnd_->GetView(2)->CanvasPixel(0, 0), 0xFF00AA00u);
    // A hidden small view takes the size but draws nothing; null pixels are ignored.
    wnd_->DrawFrame(3, 64, 48, Bytes(green));
    EXPECT_EQ(wnd_->GetView(3)->CanvasPixel(100, 100), kEmpty);
    wnd_->DrawFrame(1, 32, 24, nullptr);
    EXPECT_EQ(wnd_->GetView(1)->GetSrcWidth(), 64);
}

TEST_F(FullScreenViewerWndTest, ANewFrameSizeResizesTheSourceOnceAndARefusedSizeDrawsNothing) {
    BitmapWnd* big = wnd_->GetView(1);
    const auto first = Frame(64, 48, 0xFF112233u);
    const int before = wnd_->InvalidateCount();
    wnd_->DrawFrame(1, 64, 48, Bytes(first));
    const int newSize = wnd_->InvalidateCount() - before;
    EXPECT_EQ(big->GetSrcWidth(), 64);
    EXPECT_EQ(big->GetSrcHeight(), 48);
    const int again = wnd_->InvalidateCount();
    wnd_->DrawFrame(1, 64, 48, Bytes(first));
    const int sameSize = wnd_->InvalidateCount() - again;
    // The same size only draws; the new size also laid the frame out again.
    EXPECT_EQ(sameSize, 1);
    EXPECT_EQ(newSize, sameSize + 1);

    // A taller frame: the whole picture, fitted anew.
    const auto tall = Frame(30, 60, 0xFF445566u);
    wnd_->DrawFrame(1, 30, 60, Bytes(tall));
    EXPECT_EQ(big->GetSrcWidth(), 30);
    EXPECT_EQ(big->GetDstRect(), toolkit::CRect(352, 0, 672, 640));
    EXPECT_EQ(big->CanvasPixel(512, 320), 0xFF445566u);
    EXPECT_EQ(big->CanvasPixel(200, 320), kEmpty);

    // A size the view refuses keeps the old size, and the pixels (not of that size) are not drawn.
    const auto empty = Frame(1, 1, 0xFFFFFFFFu);
    wnd_->DrawFrame(1, 0, 60, Bytes(empty));
    wnd_->DrawFrame(1, -4, 2, Bytes(empty));
    EXPECT_EQ(big->GetSrcWidth(), 30);
    EXPECT_EQ(big->CanvasPixel(512, 320), 0xFF445566u);
}

TEST_F(FullScreenViewerWndTest, ClearViewsEmptiesEveryViewAndKeepsWhichShow) {
    wnd_->UpdateVideoViews({{1, 1, 1, "a1", false}, {2, 1, 1, "v1", false}, {4, 1, 1, "v2", false}});
    const auto frame = Frame(40, 40, 0xFF0000FFu);
    for (int view = 1; view <= 4; ++view) wnd_->DrawFrame(view, 40, 40, Bytes(frame));
    EXPECT_EQ(wnd_->GetView(1)->CanvasPixel(512, 320), 0xFF0000FFu);
    EXPECT_EQ(wnd_->GetView(4)->CanvasPixel(100, 100), 0xFF0000FFu);
    wnd_->ClearViews();
    for (int view = 1; view <= 4; ++view) EXPECT_EQ(wnd_->GetView(view)->CanvasPixel(100, 100), kEmpty) << view;
    EXPECT_EQ(SmallShown(), (std::vector<bool>{true, false, true}));
    // A new seat list clears as well and then decides what shows.
    for (int view = 1; view <= 4; ++view) wnd_->DrawFrame(view, 40, 40, Bytes(frame));
    wnd_->UpdateVideoViews({});
    EXPECT_EQ(wnd_->GetView(1)->CanvasPixel(512, 320), kEmpty);
    EXPECT_EQ(SmallShown(), (std::vector<bool>{false, false, false}));
}

TEST_F(FullScreenViewerWndTest, TheCaptionNamesTheApplicationThenTheRoom) {
    auto* name = wnd_->FindChildByName("txt_app_name");
    auto* room = wnd_->FindChildByName("txt_room_id");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(room, nullptr);
    wnd_->SetAppInfo("趣学堂", "R1001");
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(name->GetWindowText(), L"趣学堂:");
    EXPECT_EQ(room->GetWindowText(), L"R1001");
    EXPECT_EQ(name->GetWindowRect().left, 14);
    EXPECT_EQ(name->GetWindowRect().top, 8);
    // The room id follows the name on its line.
    EXPECT_EQ(room->GetWindowRect().top, 8);
    EXPECT_GT(room->GetWindowRect().left, name->GetWindowRect().left + 20);
    EXPECT_LE(room->GetWindowRect().left, name->GetWindowRect().right + 8);
    const int shortLeft = room->GetWindowRect().left;
    wnd_->SetAppInfo("A much longer application name", "R1001");
    toolkit::test::RunUntilIdle();
    EXPECT_GT(room->GetWindowRect().left, shortLeft);
}

TEST_F(FullScreenViewerWndTest, EscapeClosesOtherKeysDoNot) {
    int destroyed = 0;
    wnd_->destroyHandlers += [&] { ++destroyed; };
    wnd_->SendMessage(win::WM_KEYDOWN, 'A', 0);
    wnd_->SendMessage(win::WM_KEYDOWN, win::VK_RETURN, 0);
    EXPECT_TRUE(win::IsWindow(hwnd_));
    wnd_->SendMessage(win::WM_KEYDOWN, win::VK_ESCAPE, 0);
    toolkit::test::RunUntilIdle();
    EXPECT_FALSE(win::IsWindow(hwnd_));
    EXPECT_EQ(destroyed, 1);
}

TEST_F(FullScreenViewerWndTest, TheCloseButtonCloses) {
    auto* button = wnd_->FindChildByName("btn_close");
    ASSERT_NE(button, nullptr);
    // 40 x 40, 58 pixels from the right edge and 18 from the top.
    EXPECT_EQ(button->GetWindowRect(), toolkit::CRect(1024 - 58, 18, 1024 - 18, 58));
    const toolkit::CPoint centre = button->GetWindowRect().CenterPoint();
    wnd_->SendMessage(win::WM_LBUTTONDOWN, win::MK_LBUTTON, win::MAKELPARAM(centre.x, centre.y));
    if (win::IsWindow(hwnd_)) wnd_->SendMessage(win::WM_LBUTTONUP, 0, win::MAKELPARAM(centre.x, centre.y));
    toolkit::test::RunUntilIdle();
    EXPECT_FALSE(win::IsWindow(hwnd_));
}

TEST_F(FullScreenViewerWndTest, ItRendersAPictureOfTheScreensSize) {
    wnd_->UpdateVideoViews({{1, 1, 1, "a1", false}, {2, 1, 1, "v1", false}, {3, 1, 1, "v2", false}});
    wnd_->SetAppInfo("趣学堂", "R1001");
    wnd_->DrawFrame(1, 64, 48, Bytes(Frame(64, 48, 0xFFCC3300u)));
    wnd_->DrawFrame(2, 40, 40, Bytes(Frame(40, 40, 0xFF00AA00u)));
    toolkit::test::RunUntilIdle();
    const std::string png = (std::filesystem::path(::testing::TempDir()) / "full_screen_viewer.png").string();
    ASSERT_TRUE(wnd_->RenderToPng(png));
    toolkit::SBitmap shot;
    ASSERT_EQ(shot.LoadFromFile(png), 0);
    EXPECT_EQ(shot.Width(), 1024);
    EXPECT_EQ(shot.Height(), 640);
    // The big view's frame, its bar, small view 1's frame, small view 2 empty, and the caption's white text.
    EXPECT_TRUE(uitest::Near(uitest::PixelAt(shot, {300, 200}), toolkit::RGBA(0xCC, 0x33, 0x00, 0xFF)));
    EXPECT_TRUE(uitest::Near(uitest::PixelAt(shot, {40, 200}), toolkit::RGBA(0x22, 0x23, 0x24, 0xFF)));
    EXPECT_TRUE(uitest::Near(uitest::PixelAt(shot, {920, 540}), toolkit::RGBA(0x00, 0xAA, 0x00, 0xFF)));
    EXPECT_TRUE(uitest::Near(uitest::PixelAt(shot, {720, 540}), toolkit::RGBA(0x22, 0x23, 0x24, 0xFF)));
    const toolkit::COLORREF empty = toolkit::RGBA(0x22, 0x23, 0x24, 0xFF);
    EXPECT_GT(uitest::InkIn(shot, toolkit::CRect(14, 8, 80, 28), empty), 20);  // over the bar left of the frame
    // The leave button draws its marks near the top-right corner, over the bar right of the frame.
    EXPECT_GT(uitest::InkIn(shot, toolkit::CRect(1024 - 58, 18, 1024 - 18, 58), empty), 20);
    EXPECT_EQ(uitest::InkIn(shot, toolkit::CRect(1024 - 14, 60, 1024, 100), empty), 0);
}

}  // namespace
