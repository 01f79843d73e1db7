// The command check box: clicks and Space fire its command and never change its mark; other keys are consumed.
#include <gtest/gtest.h>

#include "UI/Controls/CheckBoxCtrl.h"
#include "src/UI/UiTestEnv.h"
#include "toolkit/SRichEdit.h"

namespace ctrltest {
namespace {

// Drives two command check boxes in a real host window with simulated clicks, drags and keys, and
// counts the EVT_CMD events that result. The fixture builds the layout, finds one box by name and
// the other by position, and gives each box and the host its own counter. A test acts, lets the
// message queue run until idle, then compares the counters and the mark. Counters start at 0 per
// test, so tests that run several rounds zero them again.
class CheckBoxCtrlTest : public uitest::UiFixture {
protected:
    void SetUp() override {
        uitest::UiFixture::SetUp();
        app_->RegisterWindowClass<CheckBoxCtrl>();
        owned_ = std::make_unique<toolkit::SHostWnd>();
        ASSERT_TRUE(owned_->Create(nullptr, 0, 0, 300, 200));
        ASSERT_TRUE(owned_->CreateChildren(R"(<mycheckbox name="allow" pos="10,10,@100,@20" text="allow"/>)"
                                           R"(<mycheckbox pos="10,50,@100,@20" text="anon"/>)"
                                           R"(<button name="other" pos="10,100,@100,@20"/>)"));
        toolkit::test::RunUntilIdle();
        host_ = owned_.get();
        named_ = host_->FindChildByName2<CheckBoxCtrl>("allow");
        // The second box has neither name nor id, so it is reached by its index: child 1 is the
        // second element of the layout above, and reordering the elements breaks this lookup.
        anon_ = dynamic_cast<CheckBoxCtrl*>(host_->GetChild(1));
        ASSERT_NE(named_, nullptr);
        ASSERT_NE(anon_, nullptr);
        for (CheckBoxCtrl* box : {named_, anon_}) {
            int* count = box == named_ ? &namedCommands_ : &anonCommands_;
            // The handler copies the pointer to the chosen counter, not the loop variable, so it
            // stays valid after the loop. The comma expression counts first and then yields true
            // as the handler's result.
            box->SubscribeEvent(toolkit::EVT_CMD, [count](toolkit::EventArgs*) { return ++*count, true; });
        }
        host_->SubscribeEvent(toolkit::EVT_CMD, [this](toolkit::EventArgs*) { return ++hostCommands_, true; });
    }
    void TearDown() override {
        // The window goes before the base fixture is torn down.
        owned_.reset();
        uitest::UiFixture::TearDown();
    }
    std::unique_ptr<toolkit::SHostWnd> owned_;
    toolkit::SHostWnd* host_ = nullptr;
    CheckBoxCtrl* named_ = nullptr;
    CheckBoxCtrl* anon_ = nullptr;
    int namedCommands_ = 0, anonCommands_ = 0, hostCommands_ = 0;
};

TEST_F(CheckBoxCtrlTest, IsACheckBoxOfItsOwnClassName) {
    EXPECT_STREQ(named_->GetObjectClass(), "mycheckbox");
    EXPECT_TRUE(named_->IsClass("mycheckbox"));
    EXPECT_TRUE(named_->IsClass("check"));
    EXPECT_TRUE(named_->IsClass("button"));
    EXPECT_FALSE(named_->IsClass("radio"));
}

TEST_F(CheckBoxCtrlTest, AClickFiresOneCommandAndLeavesTheMarkToTheOwner) {
    for (bool checked : {false, true}) {
        SCOPED_TRACE(checked);
        namedCommands_ = 0;
        // Both starting marks are tried, because a click that set the mark to a fixed value would
        // go unnoticed in one of the two rounds.
        named_->SetCheck(checked);
        ASSERT_TRUE(toolkit::test::Click(named_));
        toolkit::test::RunUntilIdle();
        EXPECT_EQ(namedCommands_, 1);
        EXPECT_EQ(named_->IsChecked(), checked);
        // The button was released: the box holds neither the capture nor the focus.
        EXPECT_FALSE(named_->IsCaptured());
        EXPECT_FALSE(named_->IsFocused());
    }
}

TEST_F(CheckBoxCtrlTest, PressInsideAndReleaseOutsideFiresNothing) {
    const toolkit::CRect rc = named_->GetWindowRect();
    // The press lands at the box's centre, (60, 20); the release at (250, 150) is over no control
    // of the layout.
    ASSERT_TRUE(toolkit::test::Drag(host_, rc.CenterPoint(), toolkit::CPoint(250, 150)));
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(namedCommands_, 0);
    EXPECT_FALSE(named_->IsChecked());
    EXPECT_FALSE(named_->IsCaptured());
}

TEST_F(CheckBoxCtrlTest, KeysAndClicksByTable) {
    struct Case {
        const char* what;
        bool anon;
        unsigned vk;  // 0: a click
        int commands;
    } cases[] = {
        {"named box, Space", false, toolkit::VK_SPACE, 1},
        {"named box, Enter", false, toolkit::VK_RETURN, 0},
        {"named box, letter", false, 'A', 0},
        {"box without id and name, click", true, 0, 0},
        {"box without id and name, Space", true, toolkit::VK_SPACE, 1},
        {"box without id and name, Enter", true, toolkit::VK_RETURN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        namedCommands_ = anonCommands_ = hostCommands_ = 0;
        CheckBoxCtrl* box = c.anon ? anon_ : named_;
        if (c.vk == 0) {
            ASSERT_TRUE(toolkit::test::Click(box));
        } else {
            // The key is sent to the host, so the box must hold the focus first; otherwise the
            // rows expecting 0 commands would pass without testing it.
            box->SetFocus();
            ASSERT_TRUE(box->IsFocused());
            ASSERT_TRUE(toolkit::test::SendKey(host_, c.vk));
        }
        toolkit::test::RunUntilIdle();
        EXPECT_EQ(c.anon ? anonCommands_ : namedCommands_, c.commands);
        EXPECT_EQ(c.anon ? namedCommands_ : anonCommands_, 0);
        EXPECT_EQ(hostCommands_, 0);
        EXPECT_FALSE(box->IsChecked());
    }
}

}  // namespace
}  // namespace ctrltest
