// The anchor's exam list over its layout: the merge of fresh lists, the pushed notice, amounts from integer fen,
// the row buttons (push with its answers, results, reward) with scripted completions, the reward link in secret and
// no-pay rooms, and answers that arrive late or after close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Service/Exam/BaseExam.h"
#include "Small/BoxWndsFixture.h"
#include "UI/ExamAnchorWnd.h"
#include "UI/IAclToken.h"
#include "UI/PopupTip.h"
#include "base/TextConv.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"
#include "toolkit/TestDriver.h"

namespace {

using toolkit::test::RunUntilIdle;

// Allows everything but paying, unless `allowPay`.
class PayToken : public IAclToken {
public:
    explicit PayToken(bool allowPay) : allowPay_(allowPay) {}
    int IsLow() override { return 0; }
    int IsAnchor() override { return 1; }
    int IsGuest() override { return 0; }
    int IsAdmin() override { return 0; }
    int IsMultiAnchor() override { return 0; }
    int IsNoLive() override { return 0; }
    int IsSelfLive() override { return 1; }
    int IsOtherLive() override { return 0; }
    int IsHalden() override { return 0; }
    int IsSchoolLive() override { return 0; }
    // The one answer that depends on the instance. A test hands two such tokens to the same window
    // in turn, so what changes on the rows between them comes from this value alone.
    int IsAllowCharged() override { return allowPay_ ? 1 : 0; }
    int IsAllowYuntx() override { return 1; }
    int IsAudioMode() override { return 0; }
    int IsRoomMute() override { return 0; }
    int IsCompanyLimit() override { return 0; }
    int IsLiveAnswerPass() override { return 0; }
    int IsLiveAnswerBattle() override { return 0; }
    int IsFerrand() override { return 0; }
    int IsCorvel() override { return 0; }
    int IsPasswordRoom() override { return 0; }
    int IsAuthRole() override { return 0; }

private:
    bool allowPay_;
};

// The window's callbacks only record their call and keep the completion, so a test decides when an
// answer comes, with which code, and whether that is after the window closed. wnd_ points to the
// open window or is null; a test that closes the window for good sets it to null, or TearDown
// would close it a second time.
class ExamAnchorWndTest : public smalltest::BoxWndsFixture {
protected:
    void SetUp() override {
        BoxWndsFixture::SetUp();
        // The toast records are reached through the class and not through an object of this test,
        // so without this LastToast could read a toast of the test before.
        PopupTip::ClearShown();
    }
    void TearDown() override {
        if (wnd_) wnd_->Close();
        // The records are released only after the window closed. The loop then runs before the
        // base class tears down, so that queued work can still finish.
        for (BaseExam* e : exams_) e->Release();
        RunUntilIdle();
        BoxWndsFixture::TearDown();
    }
    // The money is the fen of one packet, so the shown amount is money times count: 1250 and 3
    // give 3750 fen, shown as 37.5. The returned pointer is borrowed; exams_ keeps it for the
    // Release in TearDown. The limit of 60 and the total of 100 reappear in the recorded config
    // call.
    AnchorExam* Exam(const std::string& id, bool pushed, int count = 0, int money = 0, const std::string& examId = "") {
        auto* e = new AnchorExam();
        e->testId = id;
        e->testName = "考试" + id;
        e->isPush = pushed;
        e->rpCount = count;
        e->rpMoney = money;
        e->limitScore = 60;
        e->totalScore = 100;
        e->examId = examId;
        exams_.push_back(e);
        return e;
    }
    // The list window with its three callbacks recording their calls and keeping their completions.
    void Open() {
        wnd_ = IWndManager::GetOrCreate<ExamAnchorWnd>(registry_.get(), nullptr);
        ASSERT_NE(wnd_, nullptr);
        // The completion is stored and not called, so the exam stays busy until a test runs it
        // through pushes_.back().
        wnd_->SetOnPush([this](const std::string& id, ExamAnchorWnd::PushDone done) {
            calls_.push_back("push " + id);
            pushes_.push_back(std::move(done));
        });
        wnd_->SetOnShowResult([this](const std::string& examId, const std::string& name, ExamAnchorWnd::Done done) {
            calls_.push_back("result " + examId + " " + name);
            results_.push_back(std::move(done));
        });
        // Recorded as money x count @ limit / total: 1250 fen, 3 packets and a limit of 60 out of
        // 100 read "config A 1250x3@60/100".
        wnd_->SetOnConfigPacket(
            [this](const std::string& id, int money, int count, int limit, int total, ExamAnchorWnd::ConfigDone done) {
                calls_.push_back("config " + id + " " + std::to_string(money) + "x" + std::to_string(count) + "@" +
                                 std::to_string(limit) + "/" + std::to_string(total));
                configs_.push_back(std::move(done));
            });
    }
    // A plus marks a pushed exam and a space ends each entry, so a pushed A above an unpushed B
    // reads "A+ B ". It reads the window's items and not the drawn rows.
    std::string Ids() {
        std::string ids;
        for (auto* item : wnd_->Items()) ids += item->testId + (item->isPush ? "+" : "") + " ";
        return ids;
    }
    // 0 is the page for an empty list and 1 the page with the rows. Page 0 can show while Items()
    // still holds exams, since an empty update switches the page but keeps them.
    int Page() { return dynamic_cast<toolkit::STabCtrl*>(toolkit::test::Find(wnd_, "update_ctrl"))->GetCurSel(); }
    // A missing row or control is reported with its row and name and gives null. The row is
    // compared with the item count before its panel is asked for.
    toolkit::SWindow* RowCtl(int row, const char* name) {
        auto* list = dynamic_cast<toolkit::SListView*>(toolkit::test::Find(wnd_, "exam_list"));
        toolkit::SWindow* panel = list && row < list->GetItemCount() ? list->GetItemPanel(row) : nullptr;
        EXPECT_NE(panel, nullptr) << row;
        toolkit::SWindow* ctl = panel ? panel->FindChildByName(name) : nullptr;
        EXPECT_NE(ctl, nullptr) << row << " " << name;
        return ctl;
    }
    std::string RowText(int row, const char* name) { return toolkit::test::TextUtf8(RowCtl(row, name)); }
    // btn_switch is a tab control: page 0 for an exam still to be pushed, page 1 for a pushed one.
    int RowPage(int row) { return dynamic_cast<toolkit::STabCtrl*>(RowCtl(row, "btn_switch"))->GetCurSel(); }
    // Clicks a row's button; `answer` ends the question it may ask.
    void ClickRow(int row, const char* name, int answer = 2) {
        // Set before the click so that the answer is waiting when the question opens. 1 confirms
        // and 2 cancels; with the default of 2, a question the test did not expect pushes nothing.
        boxes_.answers = {answer};
        toolkit::SWindow* ctl = RowCtl(row, name);
        ASSERT_NE(ctl, nullptr);
        ASSERT_TRUE(toolkit::test::Click(ctl));
        RunUntilIdle();
    }
    // A leading "!" marks a warning, so one string checks both the kind and the text. Each read
    // also checks the display time. Without a toast the result is empty.
    static std::string LastToast() {
        if (PopupTip::Shown().empty()) return "";
        const PopupTip::Record& r = PopupTip::Shown().back();
        EXPECT_EQ(r.durationMs, ExamAnchorWnd::kToastMs);
        return (r.kind == PopupTip::kWarning ? "!" : "") + base::WideToUtf8(r.text);
    }

    ExamAnchorWnd* wnd_ = nullptr;
    std::vector<BaseExam*> exams_;
    std::vector<std::string> calls_;
    // Kept in the order of the calls, so back() belongs to the latest push.
    std::vector<ExamAnchorWnd::PushDone> pushes_;
    std::vector<ExamAnchorWnd::Done> results_;
    std::vector<ExamAnchorWnd::ConfigDone> configs_;
};

TEST_F(ExamAnchorWndTest, AKnownExamStaysPushedNewExamsGoOnTopAndAnEmptyUpdateKeepsTheList) {
    Open();
    EXPECT_EQ(wnd_->GetClientSize(), toolkit::CSize(480, 380));
    wnd_->ShowWindowCentered(0);
    EXPECT_EQ(Page(), 0);
    wnd_->UpdateList({Exam("A", true, 3, 1250), Exam("B", false)});
    RunUntilIdle();
    EXPECT_EQ(Ids(), "A+ B ");
    EXPECT_EQ(Page(), 1);
    wnd_->UpdateList({Exam("N1", false), Exam("A", false), Exam("N2", false)});
    // N1 and N2 are unknown and go on top in the order of the fresh list. A keeps its pushed mark
    // although its new record says unpushed, and B is dropped because the list no longer has it.
    EXPECT_EQ(Ids(), "N1 N2 A+ ");
    wnd_->UpdateList({});
    // An empty answer leaves the items alone, so the notice below still finds N2 and marks it
    // instead of appending it.
    EXPECT_EQ(Ids(), "N1 N2 A+ ");
    EXPECT_EQ(Page(), 0);
    // The server's push notice: a known exam becomes pushed, an unknown one is appended.
    wnd_->UpdateItem(*Exam("N2", true));
    wnd_->UpdateItem(*Exam("Z", true));
    EXPECT_EQ(Ids(), "N1 N2+ A+ Z+ ");
    // The notice also brings back the page with the rows, which the empty update had left.
    EXPECT_EQ(Page(), 1);
    // A list answer after close changes nothing.
    ExamAnchorWnd::ListDone late;
    // RequestList hands its completion to the requester, which keeps it here so that it can run
    // after the window is gone.
    wnd_->RequestList([&](ExamAnchorWnd::ListDone done) { late = std::move(done); });
    wnd_->Close();
    wnd_ = nullptr;
    RunUntilIdle();
    // The call itself is the check: it must return without reaching for the closed window, and no
    // rows are left to compare.
    late(0, "", {Exam("X", false)});
}

TEST_F(ExamAnchorWndTest, PushAsksFirstAndEachAnswerHasItsToast) {
    Open();
    wnd_->ShowWindowCentered(0);
    wnd_->UpdateList({Exam("E0", false)});
    RunUntilIdle();

    // Cancelled: nothing is pushed.
    ClickRow(0, "btn_publish", 2);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].content, L"确定推送该考试吗？");
    EXPECT_EQ(boxes_.shown[0].title, L"");
    EXPECT_EQ(boxes_.shown[0].type, 1u);
    // One question was shown and no call recorded, so the push callback waits for the
    // confirmation.
    EXPECT_TRUE(calls_.empty());

    // 0 and -42 both leave the exam pushed, and -51 leaves it unpushed; these three have fixed
    // texts and are no warnings, so the "ok" that comes with 0 is not shown. Code 7 shows the text
    // it brings as a warning, or a fixed one when that text is empty.
    struct Case {
        int code;
        const char* text;
        const char* toast;
        bool pushed;
    } cases[] = {
        {0, "ok", "推送成功", true},
        {-42, "", "考试已被推送", true},
        {-51, "", "考试已结束，不能再推送", false},
        {7, "没有权限", "!没有权限", false},
        {7, "", "!推送失败", false},
    };
    // One exam per answer, each alone in the list (row 0).
    for (int i = 0; i < 5; ++i) {
        const Case& c = cases[i];
        const std::string id = "E" + std::to_string(i);
        // The list holds one unknown id, so the merge drops the exam of the round before and row 0
        // is the new one.
        wnd_->UpdateList({Exam(id, false)});
        RunUntilIdle();
        ASSERT_EQ(Ids(), id + " ");
        ClickRow(0, "btn_publish", 1);
        ASSERT_EQ(calls_.size(), static_cast<size_t>(i + 1));
        EXPECT_EQ(calls_.back(), "push " + id);
        if (i == 0) {
            // A second push of an exam whose push runs is refused after the question.
            ClickRow(0, "btn_publish", 1);
            EXPECT_EQ(calls_.size(), 1u);
            EXPECT_EQ(LastToast(), "正在操作中，请稍候再试");
        }
        pushes_.back()(c.code, c.text, "EX" + std::to_string(i));
        RunUntilIdle();
        EXPECT_EQ(LastToast(), c.toast) << c.code;
        const ExamAnchorWnd::MemberViewData* item = wnd_->Items()[0];
        EXPECT_EQ(item->isPush, c.pushed) << c.code;
        // Only code 0 takes over the exam id given to the completion. With -42 the exam counts as
        // pushed while its id stays empty, and without an id its results cannot be opened.
        EXPECT_EQ(item->examId, c.code == 0 ? "EX0" : "") << c.code;
        // Failures free the exam as well, or its row would refuse further clicks.
        EXPECT_FALSE(item->busy);
        EXPECT_EQ(RowPage(0), c.pushed ? 1 : 0) << c.code;
    }
    // The last exam's busy mark is gone: it can be pushed again.
    ClickRow(0, "btn_publish", 1);
    // Five pushes from the loop and this one; the refused second click of the first round added no
    // call.
    EXPECT_EQ(calls_.size(), 6u);
    EXPECT_EQ(calls_.back(), "push E4");

    // An answer after close shows nothing and touches no window.
    wnd_->Close();
    wnd_ = nullptr;
    RunUntilIdle();
    // Counted after the close, so the comparison covers only the late answer. That answer is a
    // success, which shows a toast while the window is open.
    const size_t toasts = PopupTip::Shown().size();
    pushes_.back()(0, "ok", "EX9");
    RunUntilIdle();
    EXPECT_EQ(PopupTip::Shown().size(), toasts);
}

TEST_F(ExamAnchorWndTest, ResultsNeedThePushedExamsIdAndRunOneAtATime) {
    Open();
    wnd_->ShowWindowCentered(0);
    // Both are pushed, but only B has an exam id, and the id is what opens the way to the results.
    wnd_->UpdateList({Exam("A", true), Exam("B", true, 0, 0, "EX-B")});
    RunUntilIdle();
    ClickRow(0, "btn_show_result");
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(LastToast(), "考试推送成功后，才可以查看考试成绩");
    EXPECT_TRUE(boxes_.shown.empty());

    ClickRow(1, "btn_show_result");
    // The callback gets the exam id EX-B and not the test id B.
    ASSERT_EQ(calls_, std::vector<std::string>{"result EX-B 考试B"});
    ClickRow(1, "btn_show_result");
    EXPECT_EQ(calls_.size(), 1u);
    EXPECT_EQ(LastToast(), "正在操作中，请稍候再试");
    // The completion ends the busy state, so the next click asks for the results again.
    results_.back()(0, "");
    ClickRow(1, "btn_show_result");
    EXPECT_EQ(calls_.size(), 2u);
    results_.back()(0, "");
}

TEST_F(ExamAnchorWndTest, RewardCompletionsRefillTheRowUntilTheRewardWindowCloses) {
    Open();
    wnd_->ShowWindowCentered(0);
    wnd_->UpdateList({Exam("A", false, 3, 1250), Exam("B", false, 666, 19999)});
    RunUntilIdle();
    // 3 times 1250 is 3750 fen, shown as 37.5 without a trailing zero; 666 times 19999 is 13319334
    // fen and needs both decimals.
    EXPECT_EQ(RowText(0, "exam.packet.amount"), "37.5");
    EXPECT_EQ(RowText(1, "exam.packet.amount"), "133193.34");
    EXPECT_EQ(RowText(0, "exam_title"), "考试A");

    ClickRow(0, "exam.packet.config");
    ASSERT_EQ(calls_, std::vector<std::string>{"config A 1250x3@60/100"});
    ClickRow(0, "exam.packet.config");
    EXPECT_EQ(calls_.size(), 1u);
    EXPECT_EQ(LastToast(), "正在操作中，请稍候再试");
    // One completion serves the reward window for as long as it is open: code 0 reports new values
    // and may come repeatedly, 7 reports a failure, and 2 the closing.
    ExamAnchorWnd::ConfigDone done = configs_.back();
    done(0, "", "rp1", 2000, 5, 80);  // configured
    RunUntilIdle();
    // 2000 times 5 is 10000 fen, shown as 100, and the 80 lands in limitScore.
    EXPECT_EQ(RowText(0, "exam.packet.amount"), "100");
    EXPECT_EQ(wnd_->Items()[0]->limitScore, 80);
    done(7, "余额不足", "", 1, 1, 1);  // a failure changes nothing
    EXPECT_EQ(RowText(0, "exam.packet.amount"), "100");
    done(0, "", "", 0, 0, 0);  // refunded
    RunUntilIdle();
    EXPECT_EQ(RowText(0, "exam.packet.amount"), "0");
    // Neither the successes nor the failure freed the exam; only the closing below does.
    EXPECT_TRUE(wnd_->Items()[0]->busy);

    // The reward window closed: the exam is free again, however many copies of the completion say so.
    ExamAnchorWnd::ConfigDone copy = done;
    done(2, "", "", 0, 0, 0);
    copy(2, "", "", 0, 0, 0);
    // After the closing, new values are ignored: 5 times 5 would be 25 fen, but the amount stays
    // 0.
    done(0, "", "", 5, 5, 5);
    EXPECT_FALSE(wnd_->Items()[0]->busy);
    EXPECT_EQ(RowText(0, "exam.packet.amount"), "0");
    ClickRow(0, "exam.packet.config");
    // The refund left zeros in money, count and limit, and the next call passes them on. The total
    // score is not part of the completion and is still 100.
    EXPECT_EQ(calls_.back(), "config A 0x0@0/100");
    configs_.back()(2, "", "", 0, 0, 0);
}

TEST_F(ExamAnchorWndTest, ALateAnswerForAReusedRowLeavesTheOtherExamsRowIntact) {
    Open();
    wnd_->ShowWindowCentered(0);
    wnd_->UpdateList({Exam("A", false), Exam("B", false)});
    RunUntilIdle();
    ClickRow(0, "btn_publish", 1);
    ClickRow(0, "exam.packet.config");
    ASSERT_EQ(calls_.size(), 1u);  // busy with the push
    // Push and reward share the exam's busy mark, so the config click added no call, and the one
    // kept completion is that of A's push.
    ASSERT_EQ(pushes_.size(), 1u);
    // A fresh list puts a new exam on top: row 0 now shows N, and A's old record is no longer listed.
    wnd_->UpdateList({Exam("N", false, 1, 100), Exam("A", false), Exam("B", false)});
    RunUntilIdle();
    ASSERT_EQ(Ids(), "N A B ");
    ASSERT_EQ(RowText(0, "exam_title"), "考试N");
    // This completion belongs to A, which was in row 0 when its push began. If it filled the row
    // by that old position, N's row would get A's title, amount and page.
    pushes_.back()(0, "ok", "EX-A");
    RunUntilIdle();
    EXPECT_EQ(RowText(0, "exam_title"), "考试N");
    // One packet of 100 fen is shown as 1.
    EXPECT_EQ(RowText(0, "exam.packet.amount"), "1");
    EXPECT_EQ(RowPage(0), 0);
    EXPECT_EQ(RowText(1, "exam_title"), "考试A");
    // The toast still comes: the window is open, and only the rows have moved.
    EXPECT_EQ(LastToast(), "推送成功");
}

TEST_F(ExamAnchorWndTest, TheRewardLinkStaysHiddenInASecretRoomAndPayTextsFollowTheRoomsPayRule) {
    Open();
    // The controller fills the cached list before it shows the window with the room's kind.
    wnd_->UpdateList({Exam("A", false, 3, 1250), Exam("B", false)});
    RunUntilIdle();
    // The argument is the room's kind: 2 hides the reward link, while 0 further down leaves it to
    // the pay rule. Rows filled before this call have to follow it too.
    wnd_->ShowWindowCentered(2);
    EXPECT_FALSE(RowCtl(0, "exam.packet.config")->IsVisible());
    PayToken pay(true);
    // The token is turned into an IAclToken pointer before it becomes an integer, because the
    // integer carries no type and the address must already be that of the interface. Paying is
    // allowed here, yet the secret room still keeps the link hidden.
    wnd_->Notify(0, reinterpret_cast<intptr_t>(static_cast<IAclToken*>(&pay)));
    for (int row : {0, 1}) EXPECT_FALSE(RowCtl(row, "exam.packet.config")->IsVisible()) << row;
    // The secret room hides only the link; the amount follows the pay rule.
    EXPECT_TRUE(RowCtl(0, "exam.packet.amount")->IsVisible());
    wnd_->UpdateItem(*Exam("Z", false));  // appended: every row is filled again
    RunUntilIdle();
    for (int row : {0, 1, 2}) EXPECT_FALSE(RowCtl(row, "exam.packet.config")->IsVisible()) << row;
    wnd_->Close();
    RunUntilIdle();

    // An ordinary room where paying is not allowed: the amounts and the link go; allowed again, they come back.
    Open();
    wnd_->UpdateList({Exam("A", false, 3, 1250)});
    wnd_->ShowWindowCentered(0);
    RunUntilIdle();
    EXPECT_TRUE(RowCtl(0, "exam.packet.config")->IsVisible());
    PayToken noPay(false);
    wnd_->Notify(0, reinterpret_cast<intptr_t>(static_cast<IAclToken*>(&noPay)));
    // Without paying the amount goes too, unlike in the secret room.
    EXPECT_FALSE(RowCtl(0, "exam.packet.amount")->IsVisible());
    EXPECT_FALSE(RowCtl(0, "exam.packet.config")->IsVisible());
    // A refill of the row keeps it hidden.
    wnd_->UpdateItem(*Exam("A", false));
    EXPECT_FALSE(RowCtl(0, "exam.packet.config")->IsVisible());
    wnd_->Notify(0, reinterpret_cast<intptr_t>(static_cast<IAclToken*>(&pay)));
    EXPECT_TRUE(RowCtl(0, "exam.packet.amount")->IsVisible());
    EXPECT_TRUE(RowCtl(0, "exam.packet.config")->IsVisible());

    toolkit::CSize size;
    EXPECT_GT(VisiblePixels(wnd_, "exam_anchor_list.png", &size), 0);
    EXPECT_EQ(size, toolkit::CSize(480, 380));
}

}  // namespace
