// The red-packet reward windows of exams and questionnaires over their layouts: input checks read with saturation,
// totals from integer fen, balance and top-up page, configure and refund with scripted completions (late, after
// close), and the first balance that closes the window.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Small/BoxWndsFixture.h"
#include "UI/Controls/VerifyEdit.h"
#include "UI/ExamConfigPacketWnd.h"
#include "UI/PopupTip.h"
#include "UI/QueConfigPacketWnd.h"
#include "toolkit/SStockControls.h"
#include "toolkit/TestDriver.h"
#include "win/WindowState.h"

namespace {

using toolkit::test::RunUntilIdle;

// The windows' callbacks only store their completions here. A test plays the platform by calling a
// stored completion when it chooses, which may be late or after the window has closed.
class PacketConfigWndsTest : public smalltest::BoxWndsFixture {
protected:
    void SetUp() override {
        // The record of shown tips is shared between tests, so it is emptied before each one.
        BoxWndsFixture::SetUp();
        PopupTip::ClearShown();
    }
    void TearDown() override {
        for (IWnd* w : {static_cast<IWnd*>(exam_), static_cast<IWnd*>(que_)}) {
            // After a destruction the stored pointer is no longer valid, so Close is called only
            // when none was counted. This is enough because a test creates just one of the two
            // windows.
            if (w && destroyed_ == 0) w->Close();
        }
        RunUntilIdle();
        BoxWndsFixture::TearDown();
    }
    ExamConfigPacketWnd* Exam(int totalScore = 100) {
        exam_ = IWndManager::GetOrCreate<ExamConfigPacketWnd>(registry_.get(), nullptr, "t1");
        exam_->destroyHandlers += [this] { destroyed_++; };
        Bind(exam_);
        exam_->SetOnConfig([this](const std::string& id, int money, int count, int limit, PacketConfigWnd::Done done) {
            // Written as id:money x count @ limit with the money in fen, so three packets of 12.50
            // from a limit of 60 read "t1:1250x3@60".
            configs_.push_back(id + ":" + std::to_string(money) + "x" + std::to_string(count) + "@" +
                               std::to_string(limit));
            dones_.push_back(std::move(done));
        });
        // Kept for OpenWithBalance, which passes it on when it shows the exam's configure page.
        totalScore_ = totalScore;
        return exam_;
    }
    QueConfigPacketWnd* Que() {
        que_ = IWndManager::GetOrCreate<QueConfigPacketWnd>(registry_.get(), nullptr, "q1");
        que_->destroyHandlers += [this] { destroyed_++; };
        Bind(que_);
        que_->SetOnConfig([this](const std::string& id, int money, int count, PacketConfigWnd::Done done) {
            configs_.push_back(id + ":" + std::to_string(money) + "x" + std::to_string(count));
            dones_.push_back(std::move(done));
        });
        return que_;
    }
    void Bind(PacketConfigWnd* wnd) {
        wnd->SetOnRefresh([this](PacketConfigWnd::BalanceDone done) { balances_.push_back(std::move(done)); });
        wnd->SetOnPay([this](PacketConfigWnd::Done done) { pays_.push_back(std::move(done)); });
        // Refund completions go into the same vector as configure completions, so dones_.back()
        // belongs to whichever was asked for last.
        wnd->SetOnReconfig([this](const std::string& id, PacketConfigWnd::Done done) {
            refunds_.push_back(id);
            dones_.push_back(std::move(done));
        });
        // The control helpers below look in this window, so Exam or Que must run before any of
        // them.
        current_ = wnd;
    }
    // Opens the configure page with `balance` fen read successfully.
    void OpenWithBalance(int balance) {
        if (current_ == exam_) {
            exam_->ShowConfigPage(totalScore_);
        } else {
            que_->ShowConfigPage();
        }
        // Showing the page asks for the balance by itself, and nothing before it may have done so.
        // That makes this helper good for one call per test.
        ASSERT_EQ(balances_.size(), 1u);
        balances_.back()(0, "", balance);
        RunUntilIdle();
    }
    toolkit::SWindow* Ctl(const char* name) { return toolkit::test::Find(current_, name); }
    std::string Text(const char* name) { return toolkit::test::TextUtf8(Ctl(name)); }
    void Retype(const char* edit, const std::wstring& text) {
        auto* e = dynamic_cast<VerifyEdit*>(Ctl(edit));
        ASSERT_NE(e, nullptr) << edit;
        e->SetSel(0, -1);
        // The selected text is removed with a backspace key, so an empty replacement still clears
        // the field and sends the edit a real change.
        toolkit::test::Type(e, std::wstring(1, static_cast<wchar_t>(toolkit::VK_BACK)));
        if (!text.empty()) toolkit::test::Type(e, text);
        RunUntilIdle();
    }
    void Paste(const char* edit, const std::wstring& text) {
        auto* e = dynamic_cast<VerifyEdit*>(Ctl(edit));
        e->SetSel(0, -1);
        // The text arrives in one piece instead of key by key, so the check has to deal with a
        // long number as a whole.
        e->ReplaceSel(text);
        RunUntilIdle();
    }
    // Fires the control's command as a click does, also while it is disabled.
    void Click(const char* name) {
        toolkit::EventCmd evt(Ctl(name));
        Ctl(name)->FireEvent(evt);
        RunUntilIdle();
    }
    // The pages are compared by index: in "pages.ctrl" 0 is the configure page and 1 the
    // configured one.
    int Page(const char* tabs) { return dynamic_cast<toolkit::STabCtrl*>(Ctl(tabs))->GetCurSel(); }
    bool Enabled(const char* name) { return !Ctl(name)->IsDisabled(); }
    bool Visible() { return win::IsWindowVisible(current_->GetHwnd()); }

    ExamConfigPacketWnd* exam_ = nullptr;
    QueConfigPacketWnd* que_ = nullptr;
    PacketConfigWnd* current_ = nullptr;
    int totalScore_ = 100;
    int destroyed_ = 0;
    std::vector<std::string> configs_;
    std::vector<std::string> refunds_;
    std::vector<PacketConfigWnd::Done> dones_;
    std::vector<PacketConfigWnd::BalanceDone> balances_;
    std::vector<PacketConfigWnd::Done> pays_;
};

TEST_F(PacketConfigWndsTest, InputIsCheckedAndSaturatedWhileItIsRead) {
    Exam(100);
    OpenWithBalance(0);
    struct Case {
        const char* edit;
        std::wstring typed;
        bool paste;
        const char* shown;
        // The last row's -1 stands for an empty limit and keeps it apart from a typed 0, which is
        // a valid limit. An empty count simply reads as 0.
        int value;  // count, money in fen or limit
    } cases[] = {
        {"edit_count", L"700", false, "666", 666},
        {"edit_count", L"1234567890123456789012345", true, "666", 666},
        {"edit_count", L"6a", false, "6", 6},
        {"edit_count", L"", false, "", 0},
        {"edit_unit_price", L"250", false, "200", 20000},
        {"edit_unit_price", L"12.05", false, "12.05", 1205},
        {"edit_unit_price", L".5", false, "0.5", 50},
        {"edit_unit_price", L"1.234", false, "1.23", 123},
        {"edit_unit_price", L"1.2.", false, "1.2", 120},
        {"edit_unit_price", L"1a", false, "1", 100},
        {"edit_unit_price", L"99999999999999999999999.5", true, "200", 20000},
        {"edit_score_limit", L"120", false, "100", 100},
        {"edit_score_limit", L"60", false, "60", 60},
        {"edit_score_limit", L"1234567890123456789012345", true, "100", 100},
        {"edit_score_limit", L"", false, "", -1},
    };
    // Values above the maximum are cut to it, such as 250 to 200 or 20000 fen. Characters that do
    // not fit are dropped, so "1.234" stays "1.23" and ".5" becomes "0.5" or 50 fen. The 25-digit
    // rows would overflow an int if they were not capped while being read.
    for (const Case& c : cases) {
        if (c.paste) {
            // The field is emptied first, so the pasted text is all it holds.
            Retype(c.edit, L"");
            Paste(c.edit, c.typed);
        } else {
            Retype(c.edit, c.typed);
        }
        EXPECT_EQ(Text(c.edit), c.shown) << Text(c.edit);
        const std::string edit = c.edit;
        // The getters are read next to the shown text, so a field cannot display one value and
        // report another.
        const int value = edit == "edit_count"        ? exam_->Count()
                          : edit == "edit_unit_price" ? exam_->Money()
                                                      : exam_->LimitScore();
        EXPECT_EQ(value, c.value) << c.shown;
    }
}

TEST_F(PacketConfigWndsTest, TotalsBalanceAndTheConfigureButton) {
    Exam(100);
    EXPECT_FALSE(Visible());
    OpenWithBalance(3000);
    EXPECT_TRUE(Visible());
    EXPECT_EQ(current_->GetClientSize(), toolkit::CSize(350, 432));
    EXPECT_EQ(Text("mili.balance"), "30");
    Retype("edit_count", L"3");
    // Three packets of 1250 fen make 3750 fen, shown as 37.50 with two decimals. The sum is kept
    // in whole fen, so no rounding comes in.
    Retype("edit_unit_price", L"12.5");
    EXPECT_EQ(Text("text_total_price"), "37.50");
    EXPECT_EQ(Text("text_total_rmb"), "(RMB:37.50)");
    EXPECT_EQ(Page("pay.ctrl"), 1);       // 3000 fen is below 3750
    EXPECT_FALSE(Enabled("btn.config"));  // no limit typed yet
    // A limit of 0 counts as filled in, unlike an empty field, and it was the last thing the
    // button waited for.
    Retype("edit_score_limit", L"0");
    EXPECT_TRUE(Enabled("btn.config"));
    Retype("edit_count", L"0");
    EXPECT_FALSE(Enabled("btn.config"));
    // A click that still arrives configures nothing with 0 packets.
    Click("btn.config");
    EXPECT_TRUE(configs_.empty());
    // Two packets cost 2500 fen, which the balance of 3000 covers, so the pay control goes back
    // from page 1 to page 0.
    Retype("edit_count", L"2");
    EXPECT_EQ(Page("pay.ctrl"), 0);  // 2500 fen are covered
}

TEST_F(PacketConfigWndsTest, ConfigureShowsTheConfiguredPageAndLateAnswersChangeNothing) {
    Exam(100);
    OpenWithBalance(10000);
    Retype("edit_count", L"3");
    Retype("edit_unit_price", L"12.5");
    Retype("edit_score_limit", L"60");
    Click("btn.config");
    ASSERT_EQ(configs_, std::vector<std::string>{"t1:1250x3@60"});
    // The button stays off while a configure request is unanswered, so a second click cannot spend
    // the money twice.
    EXPECT_FALSE(Enabled("btn.config"));
    // A refusal gives the button back and shows the platform's text as a warning, and the typed
    // values are still there for the second click.
    dones_.back()(7, "余额不足");
    RunUntilIdle();
    EXPECT_TRUE(Enabled("btn.config"));
    ASSERT_FALSE(PopupTip::Shown().empty());
    EXPECT_EQ(PopupTip::Shown().back().text, L"余额不足");
    EXPECT_EQ(PopupTip::Shown().back().kind, PopupTip::kWarning);
    EXPECT_EQ(PopupTip::Shown().back().durationMs, 1500);
    Click("btn.config");
    // This is the second click's own completion, since each request stores a new one.
    dones_.back()(0, "");
    RunUntilIdle();
    EXPECT_EQ(Page("pages.ctrl"), 1);
    EXPECT_EQ(Text("exam.config.count"), "红包3个");
    EXPECT_EQ(Text("exam.config.money"), "金额37.50元");
    EXPECT_EQ(Text("exam.config.limit"), "60分以上最先达标的将先获得红包");

    // Refund: asked, then back on the configure page with the balance read again.
    boxes_.answers = {1};
    // The scripted answer 1 confirms the question, and the refund is asked for at once with the
    // test's ID.
    Click("btn.reconfig");
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].content, L"该考试已经有奖金了，点击确定退还原来的奖金，重新注入");
    EXPECT_EQ(boxes_.shown[0].type, 1u);
    ASSERT_EQ(refunds_, std::vector<std::string>{"t1"});
    EXPECT_FALSE(Enabled("btn.reconfig"));
    dones_.back()(0, "");
    RunUntilIdle();
    // A successful refund makes the window read the balance again. Only after that answer do the
    // checks expect the configure page with an empty count.
    ASSERT_EQ(balances_.size(), 2u);
    balances_.back()(0, "", 5000);
    RunUntilIdle();
    EXPECT_EQ(Page("pages.ctrl"), 0);
    EXPECT_EQ(Text("edit_count"), "");
    EXPECT_EQ(Text("mili.balance"), "50");

    // Pay reads the balance whatever the top-up page answered; answers after close change nothing.
    Click("btn.pay");
    ASSERT_EQ(pays_.size(), 1u);
    // The code 5 is not treated as a failure here: the balance is read again in any case, because
    // money may have been added before the page closed.
    pays_.back()(5, "closed");
    RunUntilIdle();
    ASSERT_EQ(balances_.size(), 3u);
    // A copy of the unanswered completion is kept so that it can be called after the window is
    // gone.
    PacketConfigWnd::BalanceDone late = balances_.back();
    exam_->Close();
    RunUntilIdle();
    EXPECT_EQ(destroyed_, 1);
    // Counted after the close, so that any further tip would have to come from the two late
    // answers below.
    const size_t toasts = PopupTip::Shown().size();
    late(3, "网络异常", 0);
    // The completion of the very first configure request is called once more, now with success.
    // With the window destroyed it must neither switch pages nor show a tip.
    dones_.front()(0, "");
    RunUntilIdle();
    EXPECT_EQ(PopupTip::Shown().size(), toasts);
    // The window was registered under the ID "t1" within the group of its type, and closing it
    // removes that entry.
    EXPECT_EQ(registry_->FindGroup(IWndManager::KeyOf<ExamConfigPacketWnd>())->Find("t1"), nullptr);
}

TEST_F(PacketConfigWndsTest, AFailedFirstBalanceClosesTheWindow) {
    Que();
    que_->ShowConfigPage();
    ASSERT_EQ(balances_.size(), 1u);
    // Without a first balance the window has nothing to show, so it closes by itself. The tip with
    // the error text is recorded all the same.
    balances_.back()(4, "服务器错误", 0);
    RunUntilIdle();
    EXPECT_EQ(destroyed_, 1);
    ASSERT_FALSE(PopupTip::Shown().empty());
    EXPECT_EQ(PopupTip::Shown().back().text, L"服务器错误");
}

TEST_F(PacketConfigWndsTest, QuestionnaireRewardShowsItsConfiguredPage) {
    Que();
    // The money is per packet: 2000 fen times 5 packets gives 10000 fen, shown as 100.00. The
    // configured page opens directly, with no balance answered first.
    que_->ShowConfigured(2000, 5);
    EXPECT_TRUE(Visible());
    EXPECT_EQ(Page("pages.ctrl"), 1);
    EXPECT_EQ(Text("que.config.count"), "红包5个");
    EXPECT_EQ(Text("que.config.money"), "金额100.00元");
    toolkit::CSize size;
    // Renders the page to the named picture and counts what is visible, so a layout that loads but
    // draws nothing would fail here.
    EXPECT_GT(VisiblePixels(que_, "que_config_packet.png", &size), 0);
    EXPECT_EQ(size, toolkit::CSize(350, 432));
}

}  // namespace
