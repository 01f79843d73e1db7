// The luck-draw window on its own: placement, the count-down and its timer, the result page's delay and the prize
// picture. Its join and address-form buttons go to the live-room controller and are tested through it.
#include <gtest/gtest.h>

#include <string>

#include "UI/CPrizeGiftWnd.h"
#include "src/UI/LiveAnswer/LiveAnswerTestEnv.h"
#include "src/UI/UiTestEnv.h"
#include "toolkit/SStockControls.h"
#include "toolkit/TestDriver.h"
#include "win/Clock.h"
#include "win/Display.h"
#include "win/WindowState.h"

namespace {

class CPrizeGiftWndTest : public uitest::UiFixture {
protected:
    // The display is set before any window is created, because the draw window takes its place
    // from the primary screen's size.
    void SetUp() override {
        uitest::UiFixture::SetUp();
        win::test::SetPrimaryDisplay(win::DisplayConfig{1600, 900, 32, 1});
        owner_ = new WndBase();
        ASSERT_NE(owner_->Create(nullptr, 100, 100, 800, 600), nullptr);
    }
    // The queue is run after DestroyWindow so the owner can get its final message and delete
    // itself while the display and base fixture are still in place.
    void TearDown() override {
        if (owner_->IsWindow()) owner_->DestroyWindow();
        toolkit::test::RunUntilIdle();
        win::test::ResetDisplay();
        uitest::UiFixture::TearDown();
    }
    // Moves the clock one second at a time and empties the queue in between, so every tick is
    // handled before the next falls due.
    void Seconds(int n) {
        for (int i = 0; i < n; ++i) {
            clock_->Advance(1000);
            toolkit::test::RunUntilIdle();
        }
    }
    static std::string LeftTime(CPrizeGiftWnd* wnd) {
        return toolkit::test::TextUtf8(wnd->FindChildByName("text_left_time"));
    }
    static int Page(CPrizeGiftWnd* wnd) {
        return wnd->FindChildByName2<toolkit::STabCtrl>("tab_switch_prize")->GetCurSel();
    }

    win::ScopedManualClock clock_;
    WndBase* owner_ = nullptr;  // deletes itself at its final message
};

TEST_F(CPrizeGiftWndTest, ShownTopmostInTheMiddleOfThePrimaryScreenAndRendered) {
    CPrizeGiftWnd* wnd = CPrizeGiftWnd::CreateWnd(owner_->GetHwnd(), "L1");
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(wnd->GetId(), "L1");
    EXPECT_TRUE(wnd->IsWindowVisible());
    EXPECT_EQ(wnd->GetOwner(), owner_->GetHwnd());
    EXPECT_TRUE(win::GetWindowExStyle(wnd->GetHwnd()) & win::WS_EX_TOPMOST);
    // The centre of 1600x900 is (800, 450) and the window is 360x420, so it reaches 180 and 210
    // from there; the owner's position plays no part.
    EXPECT_EQ(wnd->GetNativeWindowRect(), toolkit::CRect(800 - 180, 450 - 210, 800 + 180, 450 + 210));
    EXPECT_EQ(Page(wnd), 0);
    liveanswertest::ExpectRendered(wnd, "luck_draw_wnd.png");
    wnd->Close();
}

TEST_F(CPrizeGiftWndTest, CountdownShowsEachSecondThenKillsItsTimer) {
    CPrizeGiftWnd* wnd = CPrizeGiftWnd::CreateWnd(owner_->GetHwnd(), "L2");
    ASSERT_NE(wnd, nullptr);
    // A negative count shows the end text and 0 shows no check of the label, but neither may start
    // a timer.
    wnd->StartCountdown(-1);
    EXPECT_EQ(LeftTime(wnd), "直播结束");
    EXPECT_EQ(timer_.Pending(), 0u);
    wnd->StartCountdown(0);
    EXPECT_EQ(timer_.Pending(), 0u);

    wnd->StartCountdown(5);
    EXPECT_EQ(LeftTime(wnd), "5S");
    EXPECT_EQ(timer_.Pending(), 1u);
    // The timer is still pending when "0S" appears, so a count of 5 takes six ticks to end.
    for (const char* shown : {"4S", "3S", "2S", "1S", "0S"}) {
        Seconds(1);
        EXPECT_EQ(LeftTime(wnd), shown);
        EXPECT_EQ(timer_.Pending(), 1u);
    }
    Seconds(1);  // the tick at 0 ends the count-down
    EXPECT_EQ(LeftTime(wnd), "0S");
    EXPECT_EQ(timer_.Pending(), 0u);
    EXPECT_EQ(wnd->Countdown(), 0);
    wnd->Close();
}

TEST_F(CPrizeGiftWndTest, ASecondCountdownReplacesTheFirstAndTheWindowsEndKillsIt) {
    CPrizeGiftWnd* wnd = CPrizeGiftWnd::CreateWnd(owner_->GetHwnd(), "L3");
    ASSERT_NE(wnd, nullptr);
    wnd->StartCountdown(10);
    Seconds(2);
    wnd->StartCountdown(3);
    EXPECT_EQ(timer_.Pending(), 1u);
    // A first timer left running would take a second step here and show "1S".
    Seconds(1);
    EXPECT_EQ(LeftTime(wnd), "2S");  // one step a second, not two

    // Destroyed during the count-down (not through Close): no tick reaches the deleted window.
    wnd->DestroyWindow();
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(timer_.Pending(), 0u);
    // The clock runs on past the window's end; a timer left behind would call into the deleted
    // object.
    Seconds(3);

    wnd = CPrizeGiftWnd::CreateWnd(owner_->GetHwnd(), "L4");
    ASSERT_NE(wnd, nullptr);
    wnd->StartCountdown(30);
    // Stops the count-down and starts the page delay, so Close has that delay to cancel. The check
    // after it runs no messages first, so the timer must be gone when Close returns.
    wnd->ShowResultPage(3);
    wnd->Close();
    EXPECT_EQ(timer_.Pending(), 0u);
    Seconds(2);
}

TEST_F(CPrizeGiftWndTest, ResultPageFollowsThePreparedPageAfterOneSecond) {
    CPrizeGiftWnd* wnd = CPrizeGiftWnd::CreateWnd(owner_->GetHwnd(), "L5");
    ASSERT_NE(wnd, nullptr);
    wnd->StartCountdown(20);
    wnd->ShowResultPage(2);
    EXPECT_EQ(Page(wnd), 1);
    EXPECT_EQ(timer_.Pending(), 1u);  // the count-down stopped, the delay runs
    // 999 ms and then 1 ms pin the change to exactly 1000 ms after the call.
    clock_->Advance(999);
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(Page(wnd), 1);
    clock_->Advance(1);
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(Page(wnd), 2);
    EXPECT_EQ(timer_.Pending(), 0u);
    EXPECT_EQ(wnd->ResultPage(), 2);

    toolkit::SWindow* img = wnd->FindChildByName("lottery_prize_goods");
    ASSERT_NE(img, nullptr);
    // The missing file comes first, so the good picture after it also shows that a hidden control
    // is made visible again.
    wnd->SetPrizeImage(testing::TempDir() + "no_such_prize.png");
    EXPECT_FALSE(img->IsVisible());
    wnd->SetPrizeImage(uitest::ResourcesDir() + "/imgx/room_goldbox.png");
    EXPECT_TRUE(img->IsVisible());
    ASSERT_NE(img->GetSkin(), nullptr);
    wnd->Close();
}

}  // namespace
