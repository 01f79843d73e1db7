// The live quiz's two modal confirmations: pages, placement over the parent control, what each button reports and
// in which order, and the end of the run.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "LiveAnswerTestEnv.h"
#include "UI/LiveAnswer/LiveAnswerOverGame.h"
#include "UI/LiveAnswer/LiveAnswerSendAnswer2Viewer.h"
#include "src/UI/UiTestEnv.h"
#include "toolkit/SHostWnd.h"
#include "toolkit/SStockControls.h"
#include "toolkit/TestDriver.h"

namespace {

// The modal call blocks the test body, so checks have to run from inside the dialog's own loop;
// this handler carries them there. The function is moved out of `fn` before it is called, so a
// later or nested idle pass finds `fn` empty and the action runs once.
struct FnIdle : toolkit::IIdleHandler {
    std::function<void()> fn;
    bool OnIdle() override {
        if (fn) std::exchange(fn, nullptr)();
        return false;
    }
};

// Holds the owner window and the control the dialogs are placed over. The anchor's screen
// rectangle is the owner's origin plus its position: (200 + 300, 100 + 200), 100 × 40, with its
// centre at (550, 320); the expected dialog rectangles follow from that centre.
class LiveAnswerConfirmDialogTest : public uitest::UiFixture {
protected:
    void SetUp() override {
        uitest::UiFixture::SetUp();
        ASSERT_NE(owner_.Create(nullptr, 200, 100, 800, 600), nullptr);
        ASSERT_TRUE(owner_.CreateChildren(R"(<button name="anchor" pos="300,200,@100,@40"/>)"));
        anchor_ = toolkit::test::Find(&owner_, "anchor");
    }
    void TearDown() override {
        owner_.DestroyWindow();
        uitest::UiFixture::TearDown();
    }
    // Runs `action` once the dialog's modal loop is idle.
    void OnceShown(toolkit::SHostDialog& dlg, std::function<void()> action) {
        // There is one slot for all dialogs of a test, so a second call before the first action
        // has run would replace it. Call this before the Show method, which does not return until
        // the dialog has ended.
        idle_.fn = std::move(action);
        dlg.GetMsgLoop()->AddIdleHandler(&idle_);
    }
    toolkit::SHostWnd owner_;
    toolkit::SWindow* anchor_ = nullptr;
    // A fixture member, so that it outlives the dialogs on the test's stack whose loops keep a
    // pointer to it.
    FnIdle idle_;
    std::vector<std::pair<int, std::string>> reports_;
    LiveAnswerConfirmDialog::ResultCallback Record() {
        return [this](int code, const std::string& text) { reports_.emplace_back(code, text); };
    }
};

TEST_F(LiveAnswerConfirmDialogTest, PublishDialogPicksItsPageSitsOverTheControlAndReportsOkOnce) {
    struct Case {
        bool allPushed;
        int page;
        const char* title;
    } cases[] = {{false, 0, "发送成绩单给到观众"}, {true, 1, "所有题目都推送完了"}};
    for (const Case& c : cases) {
        reports_.clear();
        LiveAnswerSendAnswer2Viewer dlg(anchor_);
        // Counted over the whole run: enabling the buttons again and closing from within the loop
        // must still give a single destruction.
        int destroyed = 0;
        dlg.destroyHandlers += [&] { destroyed++; };
        OnceShown(dlg, [&] {
            auto* tab = dlg.FindChildByName2<toolkit::STabCtrl>("tab");
            ASSERT_NE(tab, nullptr);
            EXPECT_EQ(tab->GetCurSel(), c.page);
            // The title is looked up inside the expected page, not from the dialog, so the text is
            // tied to the page that is selected.
            EXPECT_EQ(toolkit::test::TextUtf8(tab->GetItem(c.page)->FindChildByName("txt_title")), c.title);
            // 330 × 160 centred over the control at screen (500, 300) 100 × 40.
            EXPECT_EQ(dlg.GetNativeWindowRect(), toolkit::CRect(385, 240, 715, 400));
            liveanswertest::ExpectRendered(&dlg, "live_answer_sendanswer2viewer.png");
            toolkit::SWindow* ok = dlg.FindChildByName("btn_ok");
            toolkit::test::Click(ok);
            toolkit::test::Click(ok);  // disabled now: nothing more
            EXPECT_TRUE(ok->IsDisabled());
            EXPECT_TRUE(dlg.FindChildByName("btn_cancel")->IsDisabled());
            EXPECT_TRUE(dlg.IsModalRunning());  // stays until its opener closes it
            dlg.EnableButtons(true);
            EXPECT_FALSE(ok->IsDisabled());
            dlg.Close();
        });
        const int code = c.allPushed ? dlg.ShowAllPushed(owner_.GetHwnd(), Record())
                                     : dlg.ShowPublishScores(owner_.GetHwnd(), Record());
        // This is the result of the modal run, not the button's code. The cancel test gets 1 here
        // as well, while its callback receives 0.
        EXPECT_EQ(code, 1);
        EXPECT_EQ(reports_, (std::vector<std::pair<int, std::string>>{{1, ""}}));
        EXPECT_EQ(destroyed, 1);
        EXPECT_FALSE(dlg.IsWindow());
    }
}

TEST_F(LiveAnswerConfirmDialogTest, CancelReportsZeroBeforeTheDialogEnds) {
    {
        LiveAnswerSendAnswer2Viewer dlg(anchor_);
        bool runningAtReport = false;
        OnceShown(dlg, [&] { toolkit::test::Click(dlg.FindChildByName("btn_cancel")); });
        // The callback's `code` is the button's and hides the outer `code`, which is the run's
        // result. The action clicks cancel without calling Close, so the return of this call also
        // shows that cancel ends the dialog by itself.
        const int code = dlg.ShowPublishScores(owner_.GetHwnd(), [&](int code, const std::string& text) {
            reports_.emplace_back(code, text);
            // Sampled inside the callback because the order is the point: once the Show method has
            // returned, the dialog is gone in either order.
            runningAtReport = dlg.IsModalRunning() && dlg.IsWindowVisible();
        });
        EXPECT_EQ(code, 1);
        EXPECT_TRUE(runningAtReport);
        EXPECT_EQ(reports_, (std::vector<std::pair<int, std::string>>{{0, ""}}));
    }
    struct Case {
        const char* button;
        int reported;
    } cases[] = {{"btn_cancel", 0}, {"btn_ok", 1}};
    for (const Case& c : cases) {
        reports_.clear();
        LiveAnswerOverGame dlg(anchor_);
        bool runningAtReport = false;
        OnceShown(dlg, [&] {
            // This dialog is 330 × 180 over the same centre (550, 320): 550 − 165 = 385 and 320 −
            // 90 = 230.
            EXPECT_EQ(dlg.GetNativeWindowRect(), toolkit::CRect(385, 230, 715, 410));
            liveanswertest::ExpectRendered(&dlg, "live_answer_over_answer.png");
            // Unlike OK in the publish dialog, both buttons of this one end the run without a
            // Close from the opener.
            toolkit::test::Click(dlg.FindChildByName(c.button));
        });
        const int code = dlg.Show(owner_.GetHwnd(), [&](int code, const std::string& text) {
            reports_.emplace_back(code, text);
            runningAtReport = dlg.IsModalRunning();
        });
        EXPECT_EQ(code, 1) << c.button;
        EXPECT_TRUE(runningAtReport) << c.button;
        EXPECT_EQ(reports_, (std::vector<std::pair<int, std::string>>{{c.reported, ""}})) << c.button;
    }
}

// Two ways to end without a report: Close from the opener with no button pressed, and OK with a
// null callback. Both runs return 1, and a run that failed to end would keep the test inside Show.
TEST_F(LiveAnswerConfirmDialogTest, TheOpenerEndsTheRunWithCloseAndAnEmptyCallbackIsSkipped) {
    LiveAnswerOverGame dlg(anchor_);
    OnceShown(dlg, [&] { dlg.Close(); });
    EXPECT_EQ(dlg.Show(owner_.GetHwnd(), nullptr), 1);
    LiveAnswerOverGame other(anchor_);
    OnceShown(other, [&] { toolkit::test::Click(other.FindChildByName("btn_ok")); });
    EXPECT_EQ(other.Show(owner_.GetHwnd(), nullptr), 1);
}

}  // namespace
