// The rating dialog run modally over its layout: score tips, the commit button, the comment limit, the answers by
// commit, close and cancel, and the registry forgetting the dialog after its run.
#include <gtest/gtest.h>

#include "ModalScript.h"
#include "Small/SmallWndsFixture.h"
#include "UI/PopupTip.h"
#include "UI/RateDialog.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"
#include "toolkit/SRichEdit.h"
#include "toolkit/SSliderBar.h"
#include "toolkit/SStockControls.h"
#include "toolkit/TestDriver.h"

namespace {

// Moves a slider to `pos` as a drag does: the value, then the position event.
void Slide(toolkit::SWindow* slider, int pos) {
    // The cast gives null for a control that is not a slider, and the ASSERT then leaves Slide
    // before the pointer is used.
    auto* bar = dynamic_cast<toolkit::SSliderBar*>(slider);
    ASSERT_NE(bar, nullptr);
    bar->SetValue(pos);
    toolkit::EventSliderPos evt(bar, pos);
    bar->FireEvent(evt);
}

// What the callback of the latest run delivered. A test that runs the dialog more than once must
// put a fresh Answer in place before each run, or calls would add up.
struct Answer {
    int calls = 0;
    int result = -1;
    std::string score;
    std::string comment;
    bool anonymous = false;
};

// Runs the dialog modally without a user. Because ShowModal returns only when the dialog has
// ended, a test first queues its clicks and checks as script steps and then calls Run, and one of
// the steps has to end the dialog. The callback stores its values in answer_, which the test reads
// after Run. Steps capture the test's locals by reference, which holds because Run finishes before
// the test function does.
class RateDialogTest : public smalltest::SmallWndsFixture {
protected:
    void SetUp() override {
        SmallWndsFixture::SetUp();
        script_ = uitest::ModalScript::Install();
    }
    void TearDown() override {
        // A run that ends too early leaves steps behind, and their checks would otherwise be
        // skipped without notice.
        EXPECT_EQ(script_->StepsLeft(), 0u);
        uitest::ModalScript::Uninstall();
        SmallWndsFixture::TearDown();
    }
    RateDialog* Open() {
        // The registry creates the dialog, or returns the one still open, so a new dialog appears
        // only after the former run has ended.
        RateDialog* dlg = IWndManager::GetOrCreate<RateDialog>(registry_.get(), nullptr);
        EXPECT_NE(dlg, nullptr);
        return dlg;
    }
    int Run(RateDialog* dlg) {
        // The return value and the callback's result are two separate reports of the same outcome;
        // the tests check both.
        return dlg->ShowModal([this](int result, const std::string& score, const std::string& comment, bool anon) {
            answer_.calls++;
            answer_.result = result;
            answer_.score = score;
            answer_.comment = comment;
            answer_.anonymous = anon;
            // The dialog is still registered while its opener hears the answer.
            EXPECT_NE(registry_->FindWnd(IWndManager::KeyOf<RateDialog>()), nullptr);
        });
    }
    static toolkit::SWindow* Ctl(RateDialog* dlg, const char* name) { return toolkit::test::Find(dlg, name); }

    std::shared_ptr<uitest::ModalScript> script_;
    Answer answer_;
};

TEST_F(RateDialogTest, SliderPositionsShowTheirTipsAndZeroCannotBeCommitted) {
    static const char* const kTips[] = {
        "请给本场直播评分",       "特别差，1分都嫌多",        "很差，2分完全是给面子",   "不好，直播水准还有待提升",
        "一般般，离及格还差一些", "还行吧，进步空间还很大",   "还可以，6分给主播鼓励下", "很不错，很有感染力",
        "很好，学习完收获很多",   "非常棒，还差一点就完美了", "完美，大咖主播就是你了",
    };
    RateDialog* dlg = Open();
    script_->Then([&] {
        EXPECT_EQ(dlg->GetClientSize(), toolkit::CSize(335, 353));
        EXPECT_TRUE(Ctl(dlg, "isAnonymous")->IsChecked());
        EXPECT_TRUE(Ctl(dlg, "btn_commit")->IsDisabled());
        EXPECT_FALSE(Ctl(dlg, "content")->IsFocused());
        auto* slider = dynamic_cast<toolkit::SSliderBar*>(Ctl(dlg, "rate_slider"));
        auto* tab = dynamic_cast<toolkit::STabCtrl*>(Ctl(dlg, "tip_tab"));
        ASSERT_NE(slider, nullptr);
        ASSERT_NE(tab, nullptr);
        // Zero comes last, so the commit button is seen to go from enabled back to disabled, and
        // the click after the loop meets a disabled button. The score serves directly as the index
        // of the tab page and of the tip text.
        for (int score : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}) {
            Slide(slider, score);
            EXPECT_EQ(toolkit::test::TextUtf8(Ctl(dlg, "rate_text")), std::to_string(score));
            EXPECT_EQ(tab->GetCurSel(), score);
            toolkit::SWindow* page = tab->GetItem(score);
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(toolkit::test::TextUtf8(page->GetChild(0)), kTips[score]) << score;
            EXPECT_EQ(Ctl(dlg, "btn_commit")->IsDisabled(), score == 0) << score;
        }
        // A disabled commit does nothing: the run goes on until the close button.
        toolkit::test::Click(Ctl(dlg, "btn_commit"));
    });
    // Closing is a step of its own: a failed ASSERT in the step above leaves only that step, and
    // the run can still end here.
    script_->Then([&] { toolkit::test::Click(Ctl(dlg, "btn_close")); });
    EXPECT_EQ(Run(dlg), RateDialog::kClosed);
    EXPECT_EQ(answer_.calls, 1);
    EXPECT_EQ(answer_.result, RateDialog::kClosed);
    EXPECT_EQ(answer_.score, "");
    EXPECT_EQ(registry_->FindWnd(IWndManager::KeyOf<RateDialog>()), nullptr);
}

TEST_F(RateDialogTest, CommitAnswersScoreCommentAndAnonymousFlag) {
    struct Case {
        std::wstring comment;
        bool untickAnonymous;
    } cases[] = {{L"讲得很好", false}, {L"", true}};
    // The second case has an empty comment, which shows that a score alone is enough to commit.
    for (const Case& c : cases) {
        answer_ = Answer();
        RateDialog* dlg = Open();
        script_->Then([&] {
            // The score has to be set before the commit step, since the button is disabled at 0.
            Slide(Ctl(dlg, "rate_slider"), 8);
            if (!c.comment.empty()) toolkit::test::Type(Ctl(dlg, "content"), c.comment);
            // The box starts ticked, so a single click clears it and the answer must come back as
            // not anonymous.
            if (c.untickAnonymous) toolkit::test::Click(Ctl(dlg, "isAnonymous"));
        });
        script_->Then([&] { toolkit::test::Click(Ctl(dlg, "btn_commit")); });
        EXPECT_EQ(Run(dlg), RateDialog::kCommitted);
        EXPECT_EQ(answer_.calls, 1);
        EXPECT_EQ(answer_.result, RateDialog::kCommitted);
        EXPECT_EQ(answer_.score, "8");
        EXPECT_EQ(answer_.comment, base::WideToUtf8(c.comment));
        EXPECT_EQ(answer_.anonymous, !c.untickAnonymous);
        EXPECT_EQ(registry_->FindWnd(IWndManager::KeyOf<RateDialog>()), nullptr);
    }
}

TEST_F(RateDialogTest, CancelCloseAndTheInterfaceCloseAnswerTwoWithEmptyTexts) {
    // The two names with the btn_ prefix are controls to click; the other two select a branch in
    // the second step.
    for (const char* how : {"btn_cancel", "btn_close", "Close", "WM_CLOSE"}) {
        answer_ = Answer();
        RateDialog* dlg = Open();
        // Only one dialog at a time: the registry hands the open one back.
        EXPECT_EQ(IWndManager::GetOrCreate<RateDialog>(registry_.get(), nullptr), dlg);
        script_->Then([&] {
            // A score and a comment are entered first, so the empty texts in the answer prove that
            // they were dropped and not merely never set.
            Slide(Ctl(dlg, "rate_slider"), 6);
            toolkit::test::Type(Ctl(dlg, "content"), L"不会提交");
        });
        // The loop variable is captured by value, the rest by reference.
        script_->Then([&, how] {
            const std::string way = how;
            if (way == "Close") {
                dlg->Close();
                dlg->Close();  // a second close changes nothing
            } else if (way == "WM_CLOSE") {
                // Takes the window-message route, where the case above calls the method directly.
                dlg->SendMessage(win::WM_CLOSE);
            } else {
                toolkit::test::Click(Ctl(dlg, how));
            }
        });
        EXPECT_EQ(Run(dlg), RateDialog::kClosed) << how;
        EXPECT_EQ(answer_.calls, 1) << how;
        EXPECT_EQ(answer_.score, "") << how;
        EXPECT_EQ(answer_.comment, "") << how;
        EXPECT_EQ(registry_->FindWnd(IWndManager::KeyOf<RateDialog>()), nullptr);
    }
}

TEST_F(RateDialogTest, TheTwoHundredAndFirstCharacterIsRefusedWithATip) {
    RateDialog* dlg = Open();
    std::wstring kept;
    std::wstring tip;
    int tipsBefore = 0;
    script_->Then([&] {
        // The tip count is compared with this starting value, so tips left over from elsewhere do
        // not disturb the check.
        tipsBefore = PopupTip::LiveCount();
        // Exactly 200 characters sit on the limit and must raise no tip; the next step checks that
        // before it types number 201.
        toolkit::test::Type(Ctl(dlg, "content"), std::wstring(200, L'好'));
    });
    script_->Then([&] {
        EXPECT_EQ(PopupTip::LiveCount(), tipsBefore);
        toolkit::test::Type(Ctl(dlg, "content"), L"多");
    });
    script_->Then([&] {
        // The text is copied out while the dialog is open and compared after the run.
        kept = toolkit::test::Text(Ctl(dlg, "content"));
        // Also guards the calls to back() below, which need at least one tip in the list.
        ASSERT_EQ(PopupTip::LiveCount(), tipsBefore + 1);
        tip = PopupTip::Shown().back().text;
        EXPECT_EQ(PopupTip::Shown().back().durationMs, 1500);
        EXPECT_EQ(PopupTip::Shown().back().kind, PopupTip::kNormal);
        toolkit::test::Click(Ctl(dlg, "btn_cancel"));
    });
    EXPECT_EQ(Run(dlg), RateDialog::kClosed);
    EXPECT_EQ(kept, std::wstring(200, L'好'));
    EXPECT_EQ(tip, L"最多只能输入200字哦~");
}

TEST_F(RateDialogTest, LayoutRendersWithVisiblePixels) {
    RateDialog* dlg = Open();
    int visible = 0;
    toolkit::CSize size;
    script_->Then([&] {
        visible = VisiblePixels(dlg, "user_rate_dlg.png", &size);
        // Ends the modal run, so that Run returns and the values taken in this step can be
        // checked.
        dlg->Close();
    });
    Run(dlg);
    EXPECT_EQ(size, toolkit::CSize(335, 353));
    // More than half of the 335 by 353 = 118255 pixels must be visible, so at least 59128.
    EXPECT_GT(visible, 335 * 353 / 2);
}

}  // namespace
