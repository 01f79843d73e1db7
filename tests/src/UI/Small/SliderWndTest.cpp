// The volume popup over its real layouts: inverted values, placement, focus loss, registry membership, rendering.
#include <vector>

#include "SmallWndsFixture.h"
#include "UI/Small/SliderWnd.h"
#include "toolkit/SSliderBar.h"
#include "win/WindowState.h"

namespace {

class SliderWndTest : public smalltest::SmallWndsFixture {
protected:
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
    EXPECT_EQ(wnd->Slider()->GetValue(), 70);
    EXPECT_TRUE(wnd->IsWindowVisible());
    toolkit::CRect rc = wnd->GetNativeWindowRect();
    EXPECT_EQ(rc.Size(), toolkit::CSize(36, 92));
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
    ASSERT_TRUE(toolkit::test::Drag(wnd, thumb.CenterPoint(), toolkit::CPoint(thumb.CenterPoint().x, -20)));
    ASSERT_FALSE(reported.empty());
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
    EXPECT_TRUE(fired);
    WndGroup* group = registry_->FindGroup(IWndManager::KeyOf<SliderWnd>());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Find("layout:volume_ctrl"), nullptr);
    SliderWnd* again = Open("layout:volume_ctrl");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->IsWindow());
    again->DestroyWindow();
    other->DestroyWindow();
    EXPECT_TRUE(group->Empty());
}

TEST_F(SliderWndTest, EveryLayoutRendersItsSizeWithVisiblePixels) {
    for (const char* id : {"layout:volume_ctrl", "layout:ytx_volume_ctrl", "layout:mic_ctrl"}) {
        SliderWnd* wnd = Open(id);
        ASSERT_NE(wnd, nullptr) << id;
        wnd->ShowAt(40, 200, 200);
        toolkit::CSize size;
        EXPECT_GT(VisiblePixels(wnd, std::string(id + 7) + ".png", &size), 36 * 92 / 2) << id;
        EXPECT_EQ(size, toolkit::CSize(36, 92)) << id;
        wnd->DestroyWindow();
    }
}

}  // namespace
