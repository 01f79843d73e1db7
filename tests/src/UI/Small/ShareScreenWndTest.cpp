// The screen-sharing picker over its real layout: choices, a choice after focus loss, the 50 ms hide, rendering.
#include <vector>

#include "SmallWndsFixture.h"
#include "UI/Small/ShareScreenWnd.h"
#include "win/WindowState.h"

namespace {

// Shows the picker at given points, clicks its buttons and checks the reported kind together with
// the moment it hides. A choice reports and hides within the click, while losing the focus drops
// the callback and leaves the window up until a timer ends it. The clock is moved by hand, so the
// delay is tested to the millisecond without waiting. The picker is reused between showings until
// it is closed or destroyed.
class ShareScreenWndTest : public smalltest::SmallWndsFixture {
protected:
    ShareScreenWnd* Picker() { return IWndManager::GetOrCreate<ShareScreenWnd>(registry_.get()); }
};

TEST_F(ShareScreenWndTest, EachButtonHidesThePickerAndReportsItsKind) {
    struct Case {
        const char* button;
        const char* label;
        int reported;
    } cases[] = {
        {"btn_share_desktop", "分享桌面", 0}, {"btn_share_wnd", "分享窗口", 1}, {"btn_share_region", "分享区域", 2}};
    ShareScreenWnd* wnd = Picker();
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(Picker(), wnd);
    EXPECT_FALSE(wnd->IsWindowVisible());
    for (const Case& c : cases) {
        std::vector<int> got;
        // Each showing brings its own callback, which matters because the vector it fills lives
        // for one pass only.
        wnd->ShowAt(400, 300, [&](int kind) { got.push_back(kind); });
        EXPECT_TRUE(wnd->IsWindowVisible()) << c.button;
        EXPECT_EQ(wnd->GetNativeWindowRect(), toolkit::CRect(400, 300, 510, 428)) << c.button;
        toolkit::SWindow* button = wnd->FindChildByName(c.button);
        ASSERT_NE(button, nullptr) << c.button;
        EXPECT_EQ(std::string(button->GetObjectClass()), "iconTextButton") << c.button;
        EXPECT_EQ(toolkit::test::TextUtf8(button), c.label) << c.button;
        ASSERT_TRUE(toolkit::test::Click(button)) << c.button;
        EXPECT_EQ(got, std::vector<int>{c.reported}) << c.button;
        // No timer has run since the click, so the picker has to hide as part of handling the
        // choice.
        EXPECT_FALSE(wnd->IsWindowVisible()) << c.button;
    }
    // Without a callback a choice only hides.
    wnd->ShowAt(0, 0, nullptr);
    ASSERT_TRUE(toolkit::test::Click(wnd->FindChildByName("btn_share_wnd")));
    EXPECT_FALSE(wnd->IsWindowVisible());
    wnd->ShowAt(0, 0, nullptr);
    wnd->Hide();
    EXPECT_FALSE(wnd->IsWindowVisible());
    wnd->Close();
    EXPECT_EQ(registry_->FindWnd(IWndManager::KeyOf<ShareScreenWnd>()), nullptr);
}

TEST_F(ShareScreenWndTest, AChoiceAfterTheFocusLeftReportsNothingAndTheHideFollowsIn50Ms) {
    ShareScreenWnd* wnd = Picker();
    ASSERT_NE(wnd, nullptr);
    std::vector<int> got;
    wnd->ShowAt(100, 100, [&](int kind) { got.push_back(kind); });
    // Sent directly, so the window handles the loss before the next line. It stays visible and can
    // still be clicked, but its callback is already gone.
    wnd->SendMessage(win::WM_KILLFOCUS, 0, 0);
    EXPECT_TRUE(wnd->IsWindowVisible());
    ASSERT_TRUE(toolkit::test::Click(wnd->FindChildByName("btn_share_desktop")));
    EXPECT_TRUE(got.empty());
    // Shown again before the hide: the old hide does not reach the new showing.
    wnd->ShowAt(100, 100, [&](int kind) { got.push_back(kind); });
    wnd->SendMessage(win::WM_KILLFOCUS, 0, 0);
    // At 49 ms the hide is not yet due, and one more millisecond reaches 50. The loop has to run
    // after each step for a due timer to act.
    clock_->Advance(49);
    toolkit::test::RunUntilIdle();
    EXPECT_TRUE(wnd->IsWindowVisible());
    clock_->Advance(1);
    toolkit::test::RunUntilIdle();
    EXPECT_FALSE(wnd->IsWindowVisible());
    EXPECT_TRUE(got.empty());
    // A hide pending at destruction goes with the window.
    wnd->ShowAt(100, 100, nullptr);
    wnd->SendMessage(win::WM_KILLFOCUS, 0, 0);
    wnd->DestroyWindow();
    // No timer may be left for a destroyed window. Moving the clock by the full 50 ms afterwards
    // would bring out one that was missed.
    EXPECT_EQ(timer_.Pending(), 0u);
    clock_->Advance(50);
    toolkit::test::RunUntilIdle();
}

TEST_F(ShareScreenWndTest, RendersItsSizeWithVisiblePixels) {
    ShareScreenWnd* wnd = Picker();
    ASSERT_NE(wnd, nullptr);
    wnd->ShowAt(0, 0, nullptr);
    toolkit::CSize size;
    EXPECT_GT(VisiblePixels(wnd, "share_screen.png", &size), 110 * 128 / 2);
    EXPECT_EQ(size, toolkit::CSize(110, 128));
    // Each button draws its icon at its left and its text right of it: ink on the popup's light background.
    std::shared_ptr<toolkit::IBitmap> shot = wnd->Render();
    ASSERT_NE(shot, nullptr);
    for (const char* name : {"btn_share_desktop", "btn_share_wnd", "btn_share_region"}) {
        const toolkit::CRect button = wnd->FindChildByName(name)->GetWindowRect();
        // The background is sampled 4 left of each button at mid-height, outside both areas that
        // are searched for ink.
        const toolkit::COLORREF paper =
            uitest::PixelAt(*shot, toolkit::CPoint(button.left - 4, button.CenterPoint().y));
        // The first 20 columns are taken as the icon and the text starts at 24, so the gap of 4
        // keeps one from being counted as the other.
        const toolkit::CRect icon(button.left, button.top, button.left + 20, button.bottom);
        const toolkit::CRect text(button.left + 24, button.top, button.right, button.bottom);
        EXPECT_GT(uitest::InkIn(*shot, icon, paper), 10) << name << ": its icon";
        EXPECT_GT(uitest::InkIn(*shot, text, paper), 30) << name << ": its text";
    }
    wnd->DestroyWindow();
}

}  // namespace
