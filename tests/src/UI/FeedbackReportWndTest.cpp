// The problem report's dialog over its layout: the send button from 10 characters, the counter up to 200, the
// answers of send and close, and a render with visible pixels.
#include <gtest/gtest.h>

#include "ModalScript.h"
#include "Small/SmallWndsFixture.h"
#include "UI/FeedbackReportWnd.h"
#include "toolkit/TestDriver.h"

namespace {

// Runs the real dialog modally and steers it with a script of steps. The steps are queued before
// DoModal and run inside it, so they may hold the local dialog by reference. TearDown demands that
// no step is left, which catches a dialog that ended early, and removes the script before the base
// fixture goes.
class FeedbackReportWndTest : public smalltest::SmallWndsFixture {
protected:
    void SetUp() override {
        SmallWndsFixture::SetUp();
        script_ = uitest::ModalScript::Install();
    }
    void TearDown() override {
        EXPECT_EQ(script_->StepsLeft(), 0u);
        uitest::ModalScript::Uninstall();
        SmallWndsFixture::TearDown();
    }
    static toolkit::SWindow* Ctl(FeedbackReportWnd& dlg, const char* name) { return toolkit::test::Find(&dlg, name); }

    std::shared_ptr<uitest::ModalScript> script_;
};

TEST_F(FeedbackReportWndTest, SendNeedsTenCharactersTheCounterStopsAt200AndSendAnswersTheText) {
    FeedbackReportWnd dlg;
    script_->Then([&] {
        EXPECT_EQ(dlg.GetClientSize(), toolkit::CSize(540, 410));
        toolkit::CSize size;
        EXPECT_GT(VisiblePixels(&dlg, "feedback_report.png", &size), 0);
        EXPECT_EQ(size, toolkit::CSize(540, 410));
        EXPECT_TRUE(Ctl(dlg, "btn.send")->IsDisabled());
        EXPECT_FALSE(Ctl(dlg, "content")->IsFocused());
        // Nine characters, one below the limit, so the next step must still find the send button
        // disabled.
        toolkit::test::Type(Ctl(dlg, "content"), L"一二三四五六七八九");
    });
    // Typed characters arrive through the queue: each step sees the ones typed by the step before.
    script_->Then([&] {
        EXPECT_EQ(toolkit::test::TextUtf8(Ctl(dlg, "text_textNum")), "9");
        EXPECT_TRUE(Ctl(dlg, "btn.send")->IsDisabled());
        toolkit::test::Type(Ctl(dlg, "content"), L"十");
    });
    script_->Then([&] {
        EXPECT_EQ(toolkit::test::TextUtf8(Ctl(dlg, "text_textNum")), "10");
        EXPECT_FALSE(Ctl(dlg, "btn.send")->IsDisabled());
        // With the ten already there this would make 310 characters; the counter must stop at 200.
        toolkit::test::Type(Ctl(dlg, "content"), std::wstring(300, L'x'));
    });
    script_->Then([&] { EXPECT_EQ(toolkit::test::TextUtf8(Ctl(dlg, "text_textNum")), "200"); });
    script_->Then([&] { toolkit::test::Click(Ctl(dlg, "btn.send")); });
    EXPECT_EQ(dlg.DoModal(nullptr), FeedbackReportWnd::kSent);
    // rfind with position 0 is a prefix test: the text starts with the ten typed characters
    // followed by the first x, so the cut falls at the end.
    EXPECT_EQ(dlg.Text().rfind("一二三四五六七八九十x", 0), 0u) << dlg.Text();
}

TEST_F(FeedbackReportWndTest, CloseAnswersTwoWithoutText) {
    FeedbackReportWnd dlg;
    // Eleven characters would be enough to send, so the empty Text afterwards comes from closing
    // and not from input that was too short.
    script_->Then([&] { toolkit::test::Type(Ctl(dlg, "content"), L"这段文字不会被提交出去"); });
    script_->Then([&] { toolkit::test::Click(Ctl(dlg, "btn.close")); });
    EXPECT_EQ(dlg.DoModal(nullptr), FeedbackReportWnd::kClosed);
    EXPECT_EQ(dlg.Text(), "");
}

}  // namespace
