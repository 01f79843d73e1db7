// The stream-quality picker over its real layout: heights, rows and pages by quality, choices, deferred hide.
#include <vector>

#include "SmallWndsFixture.h"
#include "UI/Small/StreamQualityChangedWnd.h"
#include "toolkit/SStockControls.h"
#include "win/WindowState.h"

namespace {

class StreamQualityChangedWndTest : public smalltest::SmallWndsFixture {
protected:
    // GetOrCreate hands back the window already in the registry, so a second call in the same test
    // gives the same picker and creates no new one.
    StreamQualityChangedWnd* Picker() { return IWndManager::GetOrCreate<StreamQualityChangedWnd>(registry_.get()); }
    toolkit::STabCtrl* Row(StreamQualityChangedWnd* wnd, const char* name) {
        return wnd->FindChildByName2<toolkit::STabCtrl>(name);
    }
    // The button on the page its row shows.
    toolkit::SWindow* Button(StreamQualityChangedWnd* wnd, const char* row, const char* name) {
        // Both pages of a row carry a button of the same name, so the search starts from the
        // selected page. A search from the row could find the button on the hidden page.
        toolkit::STabCtrl* tab = Row(wnd, row);
        return tab->GetItem(tab->GetCurSel())->FindChildByName(name);
    }
};

TEST_F(StreamQualityChangedWndTest, HeightsRowsAndPagesFollowTheQualities) {
    // Available 3 and 1 show all three rows (height 90), 2 drops the top row (62) and 0 leaves
    // only the low one (40). Current is 1 for high, 2 for normal and 4 for low; that row is on
    // page 0 and the others on page 1, so {2, 4} gives pages 1, 1, 0. Hidden rows get their page
    // too: {0, 1} expects page 0 on the high row it hides.
    struct Case {
        int available;
        int current;
        int height;
        bool highShown, normalShown;
        int highPage, normalPage, lowPage;
    } cases[] = {
        {3, 1, 90, true, true, 0, 1, 1},  {1, 2, 90, true, true, 1, 0, 1},   {2, 4, 62, false, true, 1, 1, 0},
        {2, 2, 62, false, true, 1, 0, 1}, {0, 4, 40, false, false, 1, 1, 0}, {0, 1, 40, false, false, 0, 1, 1},
    };
    StreamQualityChangedWnd* wnd = Picker();
    ASSERT_NE(wnd, nullptr);
    EXPECT_FALSE(wnd->IsWindowVisible());
    // One window serves all the cases, so each Show must undo the rows, pages and height left by
    // the one before.
    for (const Case& c : cases) {
        wnd->Show(300, 200, c.available, c.current, nullptr);
        const std::string at = std::to_string(c.available) + "/" + std::to_string(c.current);
        EXPECT_TRUE(wnd->IsWindowVisible()) << at;
        toolkit::CRect rc = wnd->GetNativeWindowRect();
        EXPECT_EQ(rc.Size(), toolkit::CSize(100, c.height)) << at;
        EXPECT_EQ(rc.TopLeft(), toolkit::CPoint(300, 200)) << at;
        EXPECT_EQ(Row(wnd, "window_hight")->IsVisible(), c.highShown) << at;
        EXPECT_EQ(Row(wnd, "window_normal")->IsVisible(), c.normalShown) << at;
        EXPECT_TRUE(Row(wnd, "window_low")->IsVisible()) << at;
        EXPECT_EQ(Row(wnd, "window_hight")->GetCurSel(), c.highPage) << at;
        EXPECT_EQ(Row(wnd, "window_normal")->GetCurSel(), c.normalPage) << at;
        EXPECT_EQ(Row(wnd, "window_low")->GetCurSel(), c.lowPage) << at;
        toolkit::CSize size;
        EXPECT_GT(VisiblePixels(wnd, "stream_quality_" + std::to_string(c.height) + ".png", &size), 0) << at;
        EXPECT_EQ(size, toolkit::CSize(100, c.height)) << at;
        // The only row left is the smooth one, and it is inside the window.
        toolkit::CRect low = Row(wnd, "window_low")->GetWindowRect();
        EXPECT_GE(low.top, 0) << at;
        EXPECT_LE(low.bottom, c.height) << at;
    }
    EXPECT_EQ(Row(wnd, "window_low")->GetItem(0)->FindChildByName("btn_low")->GetWindowText(), L"流畅");
    wnd->DestroyWindow();
}

TEST_F(StreamQualityChangedWndTest, AChoiceHidesThePickerAndReportsItsNumber) {
    struct Case {
        const char* row;
        const char* button;
        // The reported numbers 0, 1, 2 are not the 1, 2, 4 that Show takes as the current quality.
        int reported;
    } cases[] = {{"window_hight", "btn_high", 0}, {"window_normal", "btn_normal", 1}, {"window_low", "btn_low", 2}};
    StreamQualityChangedWnd* wnd = Picker();
    ASSERT_NE(wnd, nullptr);
    for (const Case& c : cases) {
        std::vector<int> got;
        // Current 4 puts the low row on page 0 and the other two on page 1, so the clicks reach
        // buttons on both kinds of page. Comparing the whole vector also proves that the callback
        // ran exactly once.
        wnd->Show(10, 10, 3, 4, [&](int q) { got.push_back(q); });
        ASSERT_TRUE(toolkit::test::Click(Button(wnd, c.row, c.button))) << c.button;
        EXPECT_EQ(got, std::vector<int>{c.reported}) << c.button;
        EXPECT_FALSE(wnd->IsWindowVisible()) << c.button;
    }
    // Without a callback a choice only hides.
    wnd->Show(10, 10, 3, 1, nullptr);
    ASSERT_TRUE(toolkit::test::Click(Button(wnd, "window_low", "btn_low")));
    EXPECT_FALSE(wnd->IsWindowVisible());
    // A choice hides the window but does not destroy it, which is why the loop above can show it
    // again.
    EXPECT_TRUE(wnd->IsWindow());
    wnd->DestroyWindow();
}

TEST_F(StreamQualityChangedWndTest, LosingTheFocusHidesThroughAZeroTimer) {
    StreamQualityChangedWnd* wnd = Picker();
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(Picker(), wnd);
    wnd->Show(10, 10, 3, 1, nullptr);
    // SendMessage returns after the message is handled, so a picker still visible here shows that
    // the hide was put off to the one pending timer.
    wnd->SendMessage(win::WM_KILLFOCUS, 0, 0);
    EXPECT_TRUE(wnd->IsWindowVisible());
    EXPECT_EQ(timer_.Pending(), 1u);
    RunZeroTimers();
    EXPECT_FALSE(wnd->IsWindowVisible());
    // A hide still pending when the window goes reaches nothing.
    wnd->Show(10, 10, 3, 1, nullptr);
    wnd->SendMessage(win::WM_KILLFOCUS, 0, 0);
    wnd->Close();
    // Closing must take the pending timer with it, since its tick would otherwise come after the
    // window is gone.
    EXPECT_EQ(timer_.Pending(), 0u);
    EXPECT_EQ(registry_->FindWnd(IWndManager::KeyOf<StreamQualityChangedWnd>()), nullptr);
    toolkit::test::RunUntilIdle();
}

}  // namespace
