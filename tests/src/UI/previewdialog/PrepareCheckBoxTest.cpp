// The count-down questions of going on stage, run modally over the program's layouts: answers by button, by the
// count-down and by destruction, with the timers of the application running inside the modal run.
#include <gtest/gtest.h>

#include "../ModalScript.h"
#include "../Small/SmallWndsFixture.h"
#include "UI/previewdialog/PrepareCheckBox.h"
#include "UI/previewdialog/PrepareCheckSelectBox.h"
#include "toolkit/TestDriver.h"
#include "win/WindowState.h"

namespace {

// Runs the count-down boxes modally and checks the code each way of ending returns. A modal call
// blocks the test, so what should happen meanwhile is queued on the script first, and DoModalBox
// then plays the steps from inside its loop. Time comes from the fixture's clock, which the steps
// move on, so fifteen seconds need no real waiting. After the call the tests look at the returned
// code, the seconds left and the pending timers.
class PrepareCheckBoxTest : public smalltest::SmallWndsFixture {
protected:
    void SetUp() override {
        SmallWndsFixture::SetUp();
        script_ = uitest::ModalScript::Install();
    }
    void TearDown() override {
        // A step left over means the box ended earlier than the test planned, so its later checks
        // never ran.
        EXPECT_EQ(script_->StepsLeft(), 0u);
        uitest::ModalScript::Uninstall();
        SmallWndsFixture::TearDown();
    }
    // Queues `n` seconds of the count-down, one second a step.
    void Seconds(int n) {
        // Separate steps let the modal loop handle one tick before the next second passes; a
        // single jump of n seconds would not show the counting.
        for (int i = 0; i < n; ++i) script_->Then([this] { clock_->Advance(1000); });
    }
    // Queues a click on the control named `name` of `box`.
    void ClickLater(toolkit::SHostWnd* box, const char* name) {
        // The control is looked up when the step runs, because the box has no controls to find
        // until the modal run has built its window. Only the pointer `name` is captured, so the
        // text must live until then; string literals do.
        script_->Then([box, name] {
            toolkit::SWindow* button = toolkit::test::Find(box, name);
            ASSERT_NE(button, nullptr) << name;
            EXPECT_TRUE(button->IsVisible(true)) << name;
            toolkit::test::Click(button);
        });
    }

    std::shared_ptr<uitest::ModalScript> script_;
};

TEST_F(PrepareCheckBoxTest, UnansweredBoxEndsAfterItsSecondsAndShowsThemCountingDown) {
    PrepareCheckBox box;
    std::string shown;
    script_->Then([&] {
        EXPECT_EQ(toolkit::test::TextUtf8(toolkit::test::Find(&box, "title")), "上麦申请");
        EXPECT_EQ(toolkit::test::TextUtf8(toolkit::test::Find(&box, "content")), "主播邀请您上麦");
        EXPECT_EQ(toolkit::test::TextUtf8(toolkit::test::Find(&box, "overtime")), "15");
        EXPECT_EQ(box.GetClientSize(), toolkit::CSize(380, 230));
        EXPECT_FALSE(toolkit::test::Find(&box, "btn_cancel")->IsVisible(true));
    });
    Seconds(14);
    // 14 of the 15 seconds are gone here, so the label should read 1. The next second ends the
    // box, hence the copy into `shown`.
    script_->Then([&] { shown = toolkit::test::TextUtf8(toolkit::test::Find(&box, "overtime")); });
    Seconds(1);
    EXPECT_EQ(box.DoModalBox(nullptr, "上麦申请", "主播邀请您上麦", 15), PrepareCheckBox::kTimeout);
    EXPECT_EQ(shown, "1");
    EXPECT_EQ(box.GetSecondsLeft(), 0);
    EXPECT_EQ(timer_.Pending(), 0u);
}

TEST_F(PrepareCheckBoxTest, ButtonsAndDestructionGiveTheirCodesAndKillTheCountDown) {
    struct Case {
        int audioOnly;  // -1: the plain box
        const char* button;
        int code;
    } cases[] = {
        {-1, "btn_ok", PrepareCheckBox::kOk},
        {-1, "btn_close", PrepareCheckBox::kCancel},
        {-1, nullptr, PrepareCheckBox::kCancel},
        {0, "btn_audio", PrepareCheckSelectBox::kAudio},
        {0, "btn_video", PrepareCheckSelectBox::kVideo},
        {0, "btn_close", PrepareCheckSelectBox::kCancel},
        {0, nullptr, PrepareCheckSelectBox::kCancel},
        // The audio-only form is the one-button box; its confirm button answers a voice link.
        {1, "btn_ok", PrepareCheckSelectBox::kAudio},
        {1, "btn_close", PrepareCheckSelectBox::kCancel},
    };
    // A fresh box per row, since a box that has ended would carry its old seconds and code into
    // the next case.
    for (const Case& c : cases) {
        std::unique_ptr<PrepareCheckBox> box = c.audioOnly < 0 ? std::make_unique<PrepareCheckBox>()
                                                               : std::make_unique<PrepareCheckSelectBox>(c.audioOnly);
        Seconds(3);
        if (c.button) {
            ClickLater(box.get(), c.button);
        } else {
            // The reference to `box` stays valid because the step is played within this pass of
            // the loop, during DoModalBox.
            script_->Then([&] { box->DestroyWindow(); });
        }
        EXPECT_EQ(box->DoModalBox(nullptr, "点名", "恭喜您获得上台与主播连麦互动的机会", 15), c.code)
            << c.audioOnly << " " << (c.button ? c.button : "destroyed");
        // Three of fifteen seconds were played before the answer, and an answer stops the count:
        // 15 - 3 = 12.
        EXPECT_EQ(box->GetSecondsLeft(), 12);
        EXPECT_EQ(timer_.Pending(), 0u);
        // Both -1 (plain box) and 1 (audio only) use the one-button layout; 0 alone gives the
        // select layout.
        const bool single = c.audioOnly != 0;
        EXPECT_EQ(box->GetLayoutResId(), single ? "layout:prepare_check_box" : "layout:prepare_check_select_box");
    }
}

TEST_F(PrepareCheckBoxTest, SelectBoxTimesOutWithFourAndItsOwnerComesBack) {
    toolkit::SHostWnd owner;
    win::HWND ownerHwnd = owner.Create(nullptr, 0, 0, 600, 400);
    ASSERT_NE(ownerHwnd, nullptr);
    bool ownerDisabled = false;
    // The owner is disabled only during the modal run, so its state is sampled from a step and
    // compared after the call.
    script_->Then([&] { ownerDisabled = !win::IsWindowEnabled(ownerHwnd); });
    Seconds(15);
    EXPECT_EQ(PrepareCheckSelectBox::DoModalBox(ownerHwnd, 0, "点名", "恭喜", 15), PrepareCheckSelectBox::kTimeout);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(win::IsWindowEnabled(ownerHwnd));
    owner.DestroyWindow();
}

TEST_F(PrepareCheckBoxTest, BothLayoutsRenderWithVisiblePixels) {
    for (int audioOnly : {1, 0}) {
        PrepareCheckSelectBox box(audioOnly);
        int visible = 0;
        toolkit::CSize size;
        script_->Then([&] {
            // The picture is taken while the box is open; the click that follows ends the modal
            // run.
            visible = VisiblePixels(&box, audioOnly ? "prepare_check_box.png" : "prepare_check_select_box.png", &size);
            toolkit::test::Click(toolkit::test::Find(&box, "btn_close"));
        });
        EXPECT_EQ(box.DoModalBox(nullptr, "上麦申请", "主播邀请您上麦", 15), PrepareCheckSelectBox::kCancel);
        EXPECT_EQ(size, toolkit::CSize(380, 230)) << audioOnly;
        // At least half the area must be painted: more than 43700 of 87400 pixels.
        EXPECT_GT(visible, 380 * 230 / 2) << audioOnly;
    }
}

}  // namespace
