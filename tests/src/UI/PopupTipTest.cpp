// Toasts and the count-down bubble over the program's layouts, on the manual clock.
#include <gtest/gtest.h>

#include "UI/EventHostWndMove.h"
#include "UI/PopupTip.h"
#include "UI/TimeCountBubbleTip.h"
#include "UiTestEnv.h"
#include "toolkit/SRenderTarget.h"
#include "toolkit/SStockControls.h"
#include "win/Clock.h"
#include "win/WindowState.h"

namespace {

// Toasts and the count-down bubble are created as real windows over the layouts, then checked for
// position, text, page and lifetime. Toast tests move time by advancing the manual clock and then
// draining the message queue, so a tip closes at an exact millisecond. A tip frees itself when its
// window goes, so window handles are copied beforehand and the live count, pending timers and
// event subscribers are read afterwards. The bubble tests fire the owner's move event by hand and
// compare the new place with the anchor.
class PopupTipTest : public uitest::UiFixture {
protected:
    // A 1 by 1 target is enough because the text is only measured here, not drawn.
    toolkit::CSize Measured(const std::wstring& text) {
        toolkit::SRenderTarget rt(1, 1);
        return rt.MeasureText(text);
    }
    // As a fixture member the clock is in place before SetUp and the test body run, so it already
    // governs a tip's timer when the tip is shown.
    win::ScopedManualClock clock_;
};

TEST_F(PopupTipTest, SizeFollowsTheTextAndTheTipClosesAtItsDurationAndIsFreed) {
    toolkit::SHostWnd owner;
    ASSERT_NE(owner.Create(nullptr, 100, 100, 800, 600), nullptr);
    std::wstring text = L"网络异常，请检查网络设置后重试";
    PopupTip* tip = PopupTip::Show(text, PopupTip::kNormal, 3000, owner.GetHwnd());
    ASSERT_NE(tip, nullptr);
    // Copied now because the tip is freed when it closes; later checks go through the handle and
    // must not touch the pointer.
    win::HWND hwnd = tip->GetHwnd();
    toolkit::CSize m = Measured(text);
    // The client area is the measured text plus 20 across and 30 down, so the expectation follows
    // the font's metrics.
    EXPECT_EQ(tip->GetClientSize(), toolkit::CSize(m.cx + 20, m.cy + 30));
    EXPECT_TRUE(win::GetWindowExStyle(hwnd) & win::WS_EX_TOPMOST);
    EXPECT_TRUE(tip->FindChildByName("bg_normal")->IsVisible());
    EXPECT_FALSE(tip->FindChildByName("bg_warn")->IsVisible());
    EXPECT_EQ(tip->FindChildByName("tip_text")->GetWindowText(), text);
    // Centred on the owner.
    toolkit::CRect rc = tip->GetNativeWindowRect();
    // The owner starts at 100,100 and is 800 by 600, so its centre is 100 + 400 = 500 and 100 +
    // 300 = 400. The vertical check allows 1 pixel because an odd tip height cannot be halved
    // evenly.
    EXPECT_EQ(rc.CenterPoint().x, 500);
    EXPECT_NEAR(rc.CenterPoint().y, 400, 1);
    EXPECT_EQ(PopupTip::LiveCount(), 1);

    // 2999 + 1 makes exactly the 3000 ms asked for: the tip must survive the first step and be
    // gone after the second.
    clock_->Advance(2999);
    toolkit::test::RunUntilIdle();
    EXPECT_TRUE(win::IsWindow(hwnd));
    clock_->Advance(1);
    toolkit::test::RunUntilIdle();
    EXPECT_FALSE(win::IsWindow(hwnd));
    EXPECT_EQ(PopupTip::LiveCount(), 0);
    EXPECT_EQ(timer_.Pending(), 0u);
    owner.DestroyWindow();
}

TEST_F(PopupTipTest, KindsSelectTheirBackgroundsAndPages) {
    struct Case {
        int kind;
        int subKind;
        bool warnBg;
        int page;
        const char* textCtl;
    } cases[] = {
        {1, 0, true, 0, "tip_text"},
        {5, 0, true, 0, "tip_text"},  // any other kind is a warning
        {2, 0, false, 1, "tip_text_tip"},
        {2, 1, false, 1, "tip_text_tip_warning"},
    };
    // Kind 2 goes through ShowAt, the call that takes a sub-kind; the sub-kind picks which text
    // control on page 1 is filled. The other rows use Show.
    for (const Case& c : cases) {
        PopupTip* tip = c.kind == 2
                            ? PopupTip::ShowAt(toolkit::CPoint(300, 300), L"提示", c.kind, c.subKind, 1500, nullptr)
                            : PopupTip::Show(L"提示", c.kind, nullptr);
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->FindChildByName("bg_warn")->IsVisible(), c.warnBg) << c.kind;
        EXPECT_EQ(tip->FindChildByName2<toolkit::STabCtrl>("tab_popup")->GetCurSel(), c.page) << c.kind;
        EXPECT_EQ(tip->FindChildByName(c.textCtl)->GetWindowText(), L"提示") << c.kind;
        // The Show calls above pass no duration, so for them 1500 is the default; for ShowAt it is
        // the value passed in.
        EXPECT_EQ(tip->GetDuration(), 1500);
        tip->DestroyWindow();  // frees it
    }
    EXPECT_EQ(PopupTip::LiveCount(), 0);
}

// The owner's handle is stale by the time the tip is shown. Centring then uses the 1600 by 900
// screen, giving 800,450, where the old owner's own centre would have been 50,50.
TEST_F(PopupTipTest, ADeadOwnerCentresTheTipOnTheScreen) {
    win::testing::SetScreenSize(1600, 900);
    toolkit::SHostWnd owner;
    win::HWND gone = owner.Create(nullptr, 0, 0, 100, 100);
    owner.DestroyWindow();
    PopupTip* tip = PopupTip::ShowWarning(std::string("警告"), gone);
    ASSERT_NE(tip, nullptr);
    toolkit::CRect rc = tip->GetNativeWindowRect();
    EXPECT_NEAR(rc.CenterPoint().x, 800, 1);
    EXPECT_NEAR(rc.CenterPoint().y, 450, 1);
    EXPECT_EQ(tip->GetKind(), PopupTip::kWarning);
    tip->DestroyWindow();
    // The screen size is set through a free function and outlasts this test, so it is put back for
    // those that follow.
    win::testing::SetScreenSize(1920, 1080);
}

// The point is in screen coordinates and marks the middle of the tip's top edge. With the parent
// at 200,100, a point taken as relative to the parent would put the top at 500 instead of 400.
TEST_F(PopupTipTest, ShowAtPlacesTheTipUnderThePointInsideItsParent) {
    toolkit::SHostWnd parent;
    ASSERT_NE(parent.Create(nullptr, 200, 100, 800, 600), nullptr);
    PopupTip* tip =
        PopupTip::ShowAt(toolkit::CPoint(600, 400), L"请先选择摄像头", PopupTip::kTabTip, 1, 1500, parent.GetHwnd());
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(win::GetAncestorParent(tip->GetHwnd()), parent.GetHwnd());
    toolkit::CRect rc = tip->GetNativeWindowRect();  // screen coordinates
    EXPECT_EQ(rc.top, 400);
    EXPECT_EQ(rc.left, 600 - rc.Width() / 2);
    clock_->Advance(1500);
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(PopupTip::LiveCount(), 0);
    parent.DestroyWindow();
}

// Closing at once, long before the 5000 ms are up, must cancel the timer as well; otherwise it
// would fire later for a tip that no longer exists.
TEST_F(PopupTipTest, ATipClosedWithItsOwnerDropsItsTimer) {
    PopupTip* tip = PopupTip::Show(L"x", 0, 5000, nullptr);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(timer_.Pending(), 1u);
    tip->SendMessage(win::WM_CLOSE);
    EXPECT_EQ(timer_.Pending(), 0u);
    clock_->Advance(5000);
    toolkit::test::RunUntilIdle();  // nothing reaches the freed tip (ASan would tell)
}

TEST_F(PopupTipTest, TipLayoutRendersAtItsMeasuredSize) {
    PopupTip* tip = PopupTip::Show(L"保存成功", 0, 1500, nullptr);
    ASSERT_NE(tip, nullptr);
    auto bmp = tip->Render();
    ASSERT_NE(bmp, nullptr);
    toolkit::CSize m = Measured(L"保存成功");
    EXPECT_EQ(bmp->Size(), toolkit::CSize(m.cx + 20, m.cy + 30));
    int visible = 0;
    // A pixel takes four bytes and the fourth is its alpha, so this counts the pixels that are not
    // fully transparent.
    for (int i = 0; i < bmp->Width() * bmp->Height(); ++i) visible += bmp->GetPixelBits()[i * 4 + 3] != 0;
    EXPECT_GT(visible, bmp->Width() * bmp->Height() / 2);
    // The text itself, light on the tip's dark paper inside the 10-pixel margins.
    const toolkit::COLORREF paper = uitest::PixelAt(*bmp, toolkit::CPoint(4, bmp->Height() / 2));
    // The paper colour is sampled at x = 4, left of the 10-pixel margin, so a glyph cannot be
    // picked as the reference.
    EXPECT_GT(uitest::InkIn(*bmp, toolkit::CRect(10, 10, bmp->Width() - 10, bmp->Height() - 10), paper), 40);
    EXPECT_TRUE(tip->RenderToPng(::testing::TempDir() + "/popup_tip.png"));
    tip->DestroyWindow();
}

class BubbleTest : public uitest::UiFixture {};

// The anchor is relative to the owner. Its distance from the bottom is 600 - 500 = 100, and the
// 160 wide tip is centred on it: left is 100 + 400 - 80 = 420.
TEST_F(BubbleTest, FollowsTheOwnerAndKeepsItsDistanceFromTheOwnersBottom) {
    toolkit::SHostWnd owner;
    ASSERT_NE(owner.Create(nullptr, 100, 50, 800, 600), nullptr);
    int closes = 0;
    TimeCountBubbleTip* tip = TimeCountBubbleTip::Show(400, 500, &owner, [&] { closes++; });
    ASSERT_NE(tip, nullptr);
    win::HWND hwnd = tip->GetHwnd();
    EXPECT_EQ(tip->GetClientSize(), toolkit::CSize(160, 43));
    EXPECT_EQ(tip->GetAnchorDistance(), 100);
    toolkit::CRect rc = tip->GetNativeWindowRect();
    EXPECT_EQ(rc.left, 100 + 400 - 80);
    EXPECT_EQ(rc.top, 50 + 500);
    EXPECT_EQ(toolkit::test::TextUtf8(tip->FindChildByName("text_last_count_time")), "00:00:00");
    tip->SetTime(L"01:02:03");
    EXPECT_EQ(toolkit::test::TextUtf8(tip->FindChildByName("text_last_count_time")), "01:02:03");

    // The owner grows and moves; its move event repositions the tip, keeping 100 from the bottom.
    owner.MoveWindow(300, 60, 800, 700);
    EventHostWndMove move(&owner);
    owner.FireEvent(move);
    rc = tip->GetNativeWindowRect();
    EXPECT_EQ(rc.left, 300 + 400 - 80);
    // The owner is now 700 high, so the tip sits 700 - 100 = 600 below its top, at 660. Keeping
    // the old offset of 500 would give 560.
    EXPECT_EQ(rc.top, 60 + 600);
    // The same anchor again does not move it.
    tip->MoveWindow(0, 0, 160, 43);
    // The tip was first moved away to 0,0, so any repositioning by this call would show.
    tip->SetAnchor(400, 500);
    EXPECT_EQ(tip->GetNativeWindowRect().TopLeft(), toolkit::CPoint(0, 0));

    // Its close button closes it, calls the callback once and frees it.
    toolkit::test::Click(tip->FindChildByName("btn_close"));
    EXPECT_FALSE(win::IsWindow(hwnd));
    EXPECT_EQ(closes, 1);
    // The tip must leave the owner's event set before it is freed, or the next move event would
    // call into a dead object.
    EXPECT_EQ(owner.GetEventSet()->subscriberCount(EventHostWndMove::EventID), 0u);
    owner.FireEvent(move);  // reaches nothing
    owner.DestroyWindow();
}

TEST_F(BubbleTest, CloseWithoutCallbackOnlyClosesAndAnOwnerlessTipWorks) {
    TimeCountBubbleTip* tip = TimeCountBubbleTip::Create(nullptr, nullptr);
    ASSERT_NE(tip, nullptr);
    win::HWND hwnd = tip->GetHwnd();
    auto bmp = tip->Render();
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->Size(), toolkit::CSize(160, 43));
    int visible = 0;
    for (int i = 0; i < bmp->Width() * bmp->Height(); ++i) visible += bmp->GetPixelBits()[i * 4 + 3] != 0;
    // The bubble has 160 * 43 = 6880 pixels; at least 4801 of them must be painted.
    EXPECT_GT(visible, 160 * 30);
    tip->Close();
    EXPECT_FALSE(win::IsWindow(hwnd));
}

TEST_F(BubbleTest, AnOwnerDestroyedFirstTakesTheTipWithIt) {
    // Held by pointer so the host object outlives its window: its event set is still read after
    // DestroyWindow, and only then is it deleted.
    auto owner = std::make_unique<toolkit::SHostWnd>();
    ASSERT_NE(owner->Create(nullptr, 0, 0, 300, 300), nullptr);
    TimeCountBubbleTip* tip = TimeCountBubbleTip::Show(10, 10, owner.get(), nullptr);
    ASSERT_NE(tip, nullptr);
    const win::HWND hwnd = tip->GetHwnd();
    // Owned windows go before their owner, as on the original platform; the tip leaves the owner's events.
    owner->DestroyWindow();
    EXPECT_FALSE(win::IsWindow(hwnd));
    EXPECT_EQ(owner->GetEventSet()->subscriberCount(EventHostWndMove::EventID), 0u);
    owner.reset();
}

}  // namespace
