// The quiz start window: its start and pay forms, what its buttons report, and its single registered window.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "LiveAnswerTestEnv.h"
#include "Manager/IWndManager.h"
#include "Module/ModuleManager.h"
#include "UI/LiveAnswer/LiveAnswerStartAnswer.h"
#include "src/UI/UiTestEnv.h"
#include "toolkit/SStockControls.h"
#include "toolkit/TestDriver.h"

namespace {

// Opens the start window over a button near the lower edge of its owner. The button's screen
// rectangle is (400, 600) 80 × 30 with its centre at (440, 615), from which the expected window
// positions follow.
class LiveAnswerStartAnswerTest : public uitest::UiFixture {
protected:
    void SetUp() override {
        uitest::UiFixture::SetUp();
        owner_ = new WndBase();
        ASSERT_NE(owner_->Create(nullptr, 100, 100, 800, 600), nullptr);
        ASSERT_TRUE(owner_->CreateChildren(R"(<button name="btn_live_answer" pos="300,500,@80,@30"/>)"));
        parent_ = toolkit::test::Find(owner_, "btn_live_answer");
        registry_ = liveanswertest::UseWndManager();
        ASSERT_NE(registry_, nullptr);
    }
    void TearDown() override {
        if (owner_->IsWindow()) owner_->DestroyWindow();
        uitest::UiFixture::TearDown();
    }
    // Returns the registered window if there is one, otherwise a new one, which stays hidden until
    // one of its Show methods is called.
    LiveAnswerStartAnswer* Open() { return GetOrCreateBox<LiveAnswerStartAnswer>(registry_, parent_); }
    std::wstring Shown(LiveAnswerStartAnswer* wnd, const char* name) {
        auto* text = wnd->FindChildByName2<toolkit::SStatic>(name);
        return text ? text->GetDisplayText() : L"<missing>";
    }
    // The callback writes into the fixture, so reports of several forms in one test add up in
    // `reports_` in the order they arrive.
    GiftMessageBoxBase::ResultCallback Record() {
        return [this](int code, const std::string& text) { reports_.emplace_back(code, text); };
    }

    WndBase* owner_ = nullptr;  // deletes itself at its final message
    toolkit::SWindow* parent_ = nullptr;
    IWndManager* registry_ = nullptr;
    std::vector<std::pair<int, std::string>> reports_;
};

TEST_F(LiveAnswerStartAnswerTest, StartFormsShowTitleAndRewardAndStartReportsOnce) {
    LiveAnswerStartAnswer* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(Open(), wnd);  // one window per class
    EXPECT_FALSE(wnd->IsWindowVisible());
    EXPECT_EQ(wnd->GetOwner(), owner_->GetHwnd());

    wnd->ShowOfflineReward("R&D 闯关赛", "笔记本&书", Record());
    EXPECT_TRUE(wnd->IsWindowVisible());
    EXPECT_EQ(Shown(wnd, "text_title"), L"R&D 闯关赛");
    EXPECT_EQ(Shown(wnd, "text_line1"), L"线下奖励");
    EXPECT_EQ(Shown(wnd, "text_line2"), L"笔记本&书");
    // Centred on (440, 615): 440 − 150 = 290 and 615 − 160 = 455.
    EXPECT_EQ(wnd->GetNativeWindowRect(), toolkit::CRect(290, 455, 590, 775));  // 300 × 320 over (400, 600) 80 × 30
    liveanswertest::ExpectRendered(wnd, "live_answer_start.png");

    // A second form on the window already shown replaces the texts and the callback. A reward of 0
    // is written out as "0米粒", not left blank.
    wnd->ShowCashReward("抢答", 0, Record());
    EXPECT_EQ(Shown(wnd, "text_line1"), L"现金奖励");
    EXPECT_EQ(Shown(wnd, "text_line2"), L"0米粒");
    EXPECT_EQ(toolkit::test::TextUtf8(wnd->FindChildByName("btn_start")), "发起答题");

    toolkit::SWindow* start = wnd->FindChildByName("btn_start");
    toolkit::test::Click(start);
    // The first click has disabled both buttons, so this one reports nothing. Switching forms has
    // not reported anything either, which leaves a single entry with code 1.
    toolkit::test::Click(start);
    EXPECT_EQ(reports_, (std::vector<std::pair<int, std::string>>{{1, ""}}));
    EXPECT_TRUE(wnd->FindChildByName("btn_close")->IsDisabled());
    wnd->EnableButtons(true);
    EXPECT_FALSE(start->IsDisabled());
    EXPECT_FALSE(wnd->FindChildByName("btn_close")->IsDisabled());
    wnd->Close();
    EXPECT_EQ(registry_->FindWnd(IWndManager::KeyOf<LiveAnswerStartAnswer>()), nullptr);
}

// The balance is divided by 100 and shown with two decimals, 1250 as 12.50 and 300 as 3.00, while
// the reward of 20 is shown as it is. The two forms differ in the button's text: pay or recharge.
TEST_F(LiveAnswerStartAnswerTest, PayAndRechargeFormsShowTheBalanceInHundredths) {
    struct Case {
        bool recharge;
        int64_t balanceFen;
        const wchar_t* balance;
        const char* button;
    } cases[] = {{false, 1250, L"我的米粒：12.50米粒", "支付"}, {true, 300, L"我的米粒：3.00米粒", "充值"}};
    for (const Case& c : cases) {
        LiveAnswerStartAnswer* wnd = Open();
        ASSERT_NE(wnd, nullptr);
        if (c.recharge) {
            wnd->ShowRecharge("付费答题", 20, c.balanceFen, Record());
        } else {
            wnd->ShowPay("付费答题", 20, c.balanceFen, Record());
        }
        EXPECT_EQ(Shown(wnd, "text_line1"), L"现金奖励：20米粒");
        EXPECT_EQ(Shown(wnd, "text_line2"), c.balance);
        EXPECT_EQ(Shown(wnd, "text_desc"), L"完成支付后，主播或助教都可进入直播间");
        EXPECT_EQ(toolkit::test::TextUtf8(wnd->FindChildByName("btn_start")), c.button);
        const toolkit::CRect rc = wnd->GetNativeWindowRect();
        EXPECT_EQ(rc.Height(), 280);
        // Centring at the final height of 280 would give a top of 615 − 140 = 475; the expected
        // 455 is the top of the 320 high window, so only the lower edge moves.
        EXPECT_EQ(rc.TopLeft(), toolkit::CPoint(290, 455));  // centred at 320 high, then shortened in place
        liveanswertest::ExpectRendered(wnd, "live_answer_start_pay.png");
        // The window must go before the next pass, or Open would return this shortened one again.
        wnd->Close();
    }
}

TEST_F(LiveAnswerStartAnswerTest, CloseReportsZeroBeforeTheWindowGoesAndStartWithoutCallbackCloses) {
    LiveAnswerStartAnswer* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    bool aliveAtReport = false;
    wnd->ShowCashReward("抢答", 5, [&](int code, const std::string& text) {
        reports_.emplace_back(code, text);
        // Looked up during the report: the opener must still find the window registered while it
        // handles the code 0. Afterwards the window has gone without any Close from the test.
        aliveAtReport = registry_->FindWnd(IWndManager::KeyOf<LiveAnswerStartAnswer>()) != nullptr;
    });
    toolkit::test::Click(wnd->FindChildByName("btn_close"));
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(reports_, (std::vector<std::pair<int, std::string>>{{0, ""}}));
    EXPECT_TRUE(aliveAtReport);
    EXPECT_EQ(registry_->FindWnd(IWndManager::KeyOf<LiveAnswerStartAnswer>()), nullptr);

    wnd = Open();
    ASSERT_NE(wnd, nullptr);
    // With no callback there is no opener to close the window after the start button, so the click
    // has to close it. With a callback, as in the first test, it stays open.
    wnd->ShowOfflineReward("抢答", "奖品", nullptr);
    toolkit::test::Click(wnd->FindChildByName("btn_start"));
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(registry_->FindWnd(IWndManager::KeyOf<LiveAnswerStartAnswer>()), nullptr);
}

}  // namespace
