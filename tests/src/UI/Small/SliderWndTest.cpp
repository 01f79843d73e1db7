// The volume popup over its real layouts: inverted values, placement, focus loss, registry membership, rendering.
#include <vector>

#include "SmallWndsFixture.h"
#include "UI/Small/SliderWnd.h"
#include "toolkit/SSliderBar.h"
#include "win/WindowState.h"

namespace {

// Checks a vertical slider whose own value runs from the top, while callers give and receive a
// volume that runs from the bottom. ShowAt turns the volume into a position by subtracting it from
// the maximum, and ValueChanged turns it back for its handlers. Windows are kept in a registry
// group under their layout id, so the same id returns the same window until that one is destroyed.
// The tests therefore destroy what they open, and the last ones compare the picture and the group
// against this behaviour.
class SliderWndTest : public smalltest::SmallWndsFixture {
protected:
    // The id is the key within the group and also selects the layout, so different ids give
    // separate windows.
    SliderWnd* Open(const std::string& id) { return IWndManager::GetOrCreate<SliderWnd>(registry_.get(), nullptr, id); }
};

TEST_F(SliderWndTest, ShowAtInvertsTheValueAndSitsAboveThePoint) {
    SliderWnd* wnd = Open("layout:volume_ctrl");
    ASSERT_NE(wnd, nullptr);
    ASSERT_NE(wnd->Slider(), nullptr);
    EXPECT_EQ(wnd->GetId(), "layout:volume_ctrl");
    EXPECT_FALSE(wnd->IsWindowVisible());
    EXPECT_EQ(wnd->Slider()->GetValue(), 0);
    EXPECT_TRUE(win::GetWindowExStyle(wnd->GetHwnd()) & win::WS_EX_TOOLWINDOW);
    EXPECT_EQ(wnd->Slider()->GetToolTipText(), L"音量调整");

    wnd->ShowAt(30, 500, 400);
    // With the default maximum of 100, a volume of 30 becomes 100 - 30 = 70, counted from the top.
    EXPECT_EQ(wnd->Slider()->GetValue(), 70);
    EXPECT_TRUE(wnd->IsWindowVisible());
    toolkit::CRect rc = wnd->GetNativeWindowRect();
    EXPECT_EQ(rc.Size(), toolkit::CSize(36, 92));
    // The popup is centred on x and ends at y: 36 wide around 500 covers 482 to 518, and 92 high
    // above 400 starts at 308.
    EXPECT_EQ(rc.left + rc.Width() / 2, 500);
    EXPECT_EQ(rc.bottom, 400);
    wnd->DestroyWindow();
}

TEST_F(SliderWndTest, DraggingTheThumbToTheTopReportsTheMaximum) {
    SliderWnd* wnd = Open("layout:ytx_volume_ctrl");
    ASSERT_NE(wnd, nullptr);
    wnd->ShowAt(30, 300, 300);
    std::vector<int> reported;
    wnd->ValueChanged += [&](int v) { reported.push_back(v); };
    toolkit::CRect thumb = wnd->Slider()->GetThumbRect();
    // The target lies above the window, so the thumb stops at the end of the rail: position 0,
    // reported as 100 - 0 = 100.
    ASSERT_TRUE(toolkit::test::Drag(wnd, thumb.CenterPoint(), toolkit::CPoint(thumb.CenterPoint().x, -20)));
    ASSERT_FALSE(reported.empty());
    // A drag may report several values on its way, so the last one is what counts.
    EXPECT_EQ(reported.back(), 100);
    EXPECT_EQ(wnd->Slider()->GetValue(), 0);
    // A press near the bottom of the rail is nearly silent.
    toolkit::CRect rail = wnd->Slider()->GetClientRect();
    ASSERT_TRUE(toolkit::test::ClickAt(wnd, toolkit::CPoint(rail.CenterPoint().x, rail.bottom - 1)));
    EXPECT_EQ(reported.back(), 0);
    wnd->DestroyWindow();
}

TEST_F(SliderWndTest, SetMaxChangesTheRangeTheInversionUses) {
    SliderWnd* wnd = Open("layout:mic_ctrl");
    ASSERT_NE(wnd, nullptr);
    // Set before ShowAt, which uses the maximum for its subtraction: 200 - 50 = 150.
    wnd->SetMax(200);
    wnd->ShowAt(50, 100, 100);
    EXPECT_EQ(wnd->Slider()->GetValue(), 150);
    wnd->DestroyWindow();
}

TEST_F(SliderWndTest, LosingTheFocusHidesIt) {
    SliderWnd* wnd = Open("layout:volume_ctrl");
    ASSERT_NE(wnd, nullptr);
    wnd->ShowAt(30, 300, 300);
    wnd->SendMessage(win::WM_KILLFOCUS, 0, 0);
    // Hidden as soon as the message has been handled, with no timer in between, and only hidden:
    // the window still exists and can be shown again.
    EXPECT_FALSE(wnd->IsWindowVisible());
    EXPECT_TRUE(wnd->IsWindow());
    wnd->DestroyWindow();
}

TEST_F(SliderWndTest, ADestroyedSliderLeavesTheRegistry) {
    SliderWnd* first = Open("layout:volume_ctrl");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Open("layout:volume_ctrl"), first);
    SliderWnd* other = Open("layout:mic_ctrl");
    EXPECT_NE(other, first);
    bool fired = false;
    first->destroyHandlers += [&] { fired = true; };
    first->Close();
    // Checked straight after Close, without running the loop, so the destroy handlers have to run
    // inside that call.
    EXPECT_TRUE(fired);
    WndGroup* group = registry_->FindGroup(IWndManager::KeyOf<SliderWnd>());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Find("layout:volume_ctrl"), nullptr);
    // The new window is checked for being alive and not compared with the old pointer, because a
    // new object may get the same address.
    SliderWnd* again = Open("layout:volume_ctrl");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->IsWindow());
    again->DestroyWindow();
    other->DestroyWindow();
    // The group is still read after its last window has gone, so it has to outlive its members.
    EXPECT_TRUE(group->Empty());
}

TEST_F(SliderWndTest, EveryLayoutRendersItsSizeWithVisiblePixels) {
    // The colours of the slider's own pictures: thumb, the filled part below it and the rail above it.
    const toolkit::COLORREF thumbColour = PictureCentre("slider_thumb.png", 3, 0);
    const toolkit::COLORREF filledColour = PictureCentre("slider_pos.png");
    const toolkit::COLORREF railColour = PictureCentre("slider_rail.png");
    const toolkit::COLORREF windowColour = PictureCentre("slider_bg.png");
    for (const char* id : {"layout:volume_ctrl", "layout:ytx_volume_ctrl", "layout:mic_ctrl"}) {
        SCOPED_TRACE(id);
        SliderWnd* wnd = Open(id);
        ASSERT_NE(wnd, nullptr);
        // A volume of 40 puts the slider at 60, which leaves rail on both sides of the thumb to
        // sample.
        wnd->ShowAt(40, 200, 200);
        toolkit::CSize size;
        // Adding 7 skips the "layout:" prefix, so the first picture is named "volume_ctrl.png".
        EXPECT_GT(VisiblePixels(wnd, std::string(id + 7) + ".png", &size), 36 * 92 / 2);
        EXPECT_EQ(size, toolkit::CSize(36, 92));
        std::shared_ptr<toolkit::IBitmap> shot = wnd->Render();
        ASSERT_NE(shot, nullptr);
        const toolkit::CRect thumb = wnd->Slider()->GetThumbRect();
        const toolkit::CRect rail = wnd->Slider()->GetClientRect();
        const int x = rail.CenterPoint().x;
        EXPECT_TRUE(uitest::Near(uitest::PixelAt(*shot, thumb.CenterPoint()), thumbColour))
            << std::hex << uitest::PixelAt(*shot, thumb.CenterPoint());
        // Each sample lies midway between the thumb and an end of the rail. The part below the
        // thumb is the filled one, as the volume grows upwards.
        const toolkit::COLORREF below = uitest::PixelAt(*shot, toolkit::CPoint(x, (thumb.bottom + rail.bottom) / 2));
        const toolkit::COLORREF above = uitest::PixelAt(*shot, toolkit::CPoint(x, (rail.top + thumb.top) / 2));
        EXPECT_TRUE(uitest::Near(below, filledColour)) << std::hex << below;
        EXPECT_TRUE(uitest::Near(above, railColour)) << std::hex << above;
        EXPECT_FALSE(uitest::Near(above, windowColour, 4)) << "the rail is not the window's own background";
        wnd->DestroyWindow();
    }
}

}  // namespace
