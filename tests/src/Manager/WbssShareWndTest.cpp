// The whiteboard capture window: transparent and off-screen, sized and placed by each page before the page is
// copied into it, and drawing any number of pages keeps no device context.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Manager/WbssShareWnd.h"
#include "win/Gdi.h"
#include "win/Window.h"
#include "win/WindowState.h"

namespace {

// Pixels count up from `first`, so a copy that is shifted, flipped or has the wrong row length
// shows up as a wrong value. For 8 x 4 and 0x100 they run from 0xFF000100 to 0xFF00011F.
std::vector<uint32_t> Page(int width, int height, uint32_t first) {
    std::vector<uint32_t> page(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < page.size(); ++i) page[i] = 0xFF000000u | (first + static_cast<uint32_t>(i));
    return page;
}

TEST(WbssShareWndTest, ItStaysInvisibleOffScreenAndTakesEachPagesSizeBeforeTheCopy) {
    WbssShareWnd wnd;
    ASSERT_TRUE(wnd.IsWindow());
    const win::HWND hwnd = wnd.GetHwnd();
    EXPECT_EQ(win::GetWindowStyle(hwnd), win::WS_POPUP | win::WS_VISIBLE | win::WS_MINIMIZEBOX);
    EXPECT_EQ(win::GetWindowExStyle(hwnd), win::WS_EX_LAYERED | win::WS_EX_TOOLWINDOW);
    // Starting at 255 proves that the 0 checked below was really written by the call.
    uint8_t alpha = 255;
    win::DWORD flags = 0;
    ASSERT_TRUE(win::GetLayeredWindowAttributes(hwnd, nullptr, &alpha, &flags));
    EXPECT_EQ(alpha, 0);
    EXPECT_EQ(flags, win::LWA_ALPHA);
    win::RECT rc;
    win::GetWindowRect(hwnd, &rc);
    EXPECT_EQ(rc.right - rc.left, 0);  // made with an empty rectangle

    // The sizes grow and then shrink, so the window has to follow the page in both directions.
    const struct { int width, height; } sizes[] = {{8, 4}, {16, 9}, {3, 2}};
    for (const auto& s : sizes) {
        const std::vector<uint32_t> page = Page(s.width, s.height, 0x100);
        wnd.Draw(s.width, s.height, page.data());
        win::GetWindowRect(hwnd, &rc);
        // Just outside the desktop's top-left corner, at the page's size.
        EXPECT_EQ(rc.left, -s.width);
        EXPECT_EQ(rc.top, -s.height);
        EXPECT_EQ(rc.right, 0);
        EXPECT_EQ(rc.bottom, 0);
        int width = 0, height = 0;
        const std::vector<uint32_t> shown = win::test::WindowPixels(hwnd, &width, &height);
        ASSERT_EQ(width, s.width);
        ASSERT_EQ(height, s.height);
        // The window's pixels come back with a zero top byte, so the page's 0xFF is masked off:
        // 0xFF00011F is expected as 0x0000011F.
        for (size_t i = 0; i < page.size(); ++i) ASSERT_EQ(shown[i], page[i] & 0x00FFFFFF) << i;
        win::GetLayeredWindowAttributes(hwnd, nullptr, &alpha, nullptr);
        EXPECT_EQ(alpha, 0);
    }
    // Nothing for a missing page or a size with a zero.
    wnd.Draw(0, 5, Page(1, 1, 0).data());
    wnd.Draw(4, 4, nullptr);
    win::GetWindowRect(hwnd, &rc);
    // The last real page was 3 wide. A left edge still at -3 shows that neither of the two calls
    // above moved the window.
    EXPECT_EQ(rc.left, -3);
}

TEST(WbssShareWndTest, AThousandPagesLeaveTheDeviceContextCountUnchanged) {
    WbssShareWnd wnd;
    ASSERT_TRUE(wnd.IsWindow());
    const std::vector<uint32_t> small = Page(64, 36, 0);
    const std::vector<uint32_t> large = Page(128, 72, 0);
    // The count is taken before the first Draw, so an object that Draw makes once and keeps is
    // caught as well as one leaked on each call.
    const int before = win::test::LiveGdiObjects();
    for (int i = 0; i < 1000; ++i) {
        // Alternating sizes force a resize on each call. The last index, 999, is odd, so the
        // window must end at the large 128 x 72 checked below.
        const bool big = i % 2 == 1;
        wnd.Draw(big ? 128 : 64, big ? 72 : 36, big ? large.data() : small.data());
    }
    EXPECT_EQ(win::test::LiveGdiObjects(), before);
    int width = 0, height = 0;
    win::test::WindowPixels(wnd.GetHwnd(), &width, &height);
    EXPECT_EQ(width, 128);
    EXPECT_EQ(height, 72);
}

TEST(WbssShareWndTest, TheWindowGoesWithItsObject) {
    // The count is compared with this starting value rather than with zero, so windows that exist
    // for other reasons do not matter. The inner block ends the object's life before the last
    // check.
    const size_t before = win::test::WindowCount();
    {
        WbssShareWnd wnd;
        EXPECT_EQ(win::test::WindowCount(), before + 1);
    }
    EXPECT_EQ(win::test::WindowCount(), before);
}

}  // namespace
