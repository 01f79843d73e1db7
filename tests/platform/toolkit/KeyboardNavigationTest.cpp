// Keyboard navigation between controls: Tab and Shift+Tab follow the tree's order over visible, enabled, focusable
// controls and wrap; controls that want Tab keep it; Space and Enter click the focused button; a focus cue shows
// only after keyboard focus.
#include <gtest/gtest.h>

#include "ToolkitFixture.h"
#include "toolkit/SListView.h"
#include "toolkit/SRichEdit.h"

namespace toolkit {
namespace {

// Builds the same window of mixed controls for each test, drives it with simulated keys and
// clicks, and reads the result back mostly as the focused control's name. Four of the controls are
// tab stops at the start: account, secret, remember and login. The others are hidden, disabled,
// inside a disabled parent or plain text. The base fixture is set up before the host is created
// and torn down after the host is destroyed.
class KeyboardNavigationTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        ASSERT_NE(host_.Create(nullptr, 0, 0, 300, 300), nullptr);
        ASSERT_TRUE(host_.CreateChildren(R"(
            <edit name="account" pos="10,10,-10,@30"/>
            <edit name="secret" pos="10,50,-10,@30" password="1"/>
            <window name="row" pos="10,90,-10,@40">
              <check name="remember" pos="0,0,@100,@30"/>
              <button name="hidden_btn" pos="110,0,@60,@30" visible="0"/>
              <button name="off_btn" pos="180,0,@60,@30" enable="0"/>
            </window>
            <window name="off_panel" pos="10,140,-10,@30" enable="0"><button name="inside_off" pos="0,0,@60,@30"/></window>
            <text name="label" pos="10,180,@100,@20">not a stop</text>
            <button name="login" pos="10,210,-10,@40">登录</button>)"));
    }
    void TearDown() override {
        host_.DestroyWindow();
        ToolkitFixture::TearDown();
    }
    std::string Focused() {
        // With nothing focused the lookup gives null and the answer is an empty name, which a
        // focused control without a name would give too.
        SWindow* w = SWindow::FromSwnd(host_.GetFocus());
        return w ? w->GetName() : "";
    }

    SHostWnd host_;
};

TEST_F(KeyboardNavigationTest, TabVisitsVisibleEnabledFocusableControlsInOrderAndWraps) {
    std::vector<std::string> order;
    for (SWindow* w : host_.GetTabOrder()) order.push_back(w->GetName());
    EXPECT_EQ(order, (std::vector<std::string>{"account", "secret", "remember", "login"}));
    std::vector<std::string> visited;
    // Nothing is focused yet, so the first Tab lands on the first stop, and the fifth press over
    // four stops shows the wrap back to account.
    for (int i = 0; i < 5; ++i) {
        test::Tab(&host_);
        visited.push_back(Focused());
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"account", "secret", "remember", "login", "account"}));
    visited.clear();
    // Focus stands on account here, so the first backward step already wraps, to login.
    for (int i = 0; i < 3; ++i) {
        test::Tab(&host_, true);
        visited.push_back(Focused());
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"login", "remember", "secret"}));
    // A Shift left down in the host would turn the next plain Tab around.
    EXPECT_FALSE(host_.IsShiftDown());
    // Typing goes to the control Tab focused; the Tab itself is not typed.
    test::Tab(&host_, true);
    ASSERT_EQ(Focused(), "account");
    // Posted messages wait in the queue until RunUntilIdle dispatches them, so the text is read
    // after that call. The tab character is dropped and just the "a" arrives.
    host_.PostMessage(win::WM_CHAR, L'\t', 1);
    host_.PostMessage(win::WM_CHAR, L'a', 1);
    test::RunUntilIdle();
    EXPECT_EQ(test::TextUtf8(host_.FindChildByName("account")), "a");
    EXPECT_EQ(Focused(), "account");
}

TEST_F(KeyboardNavigationTest, StateChangesTakeControlsInAndOutOfTheOrder) {
    host_.FindChildByName("secret")->SetVisible(false);
    // inside_off is enabled itself and was kept out by its parent alone, so enabling the panel is
    // enough to make it a stop between remember and login.
    host_.FindChildByName("off_panel")->EnableWindow(true);
    std::vector<std::string> order;
    for (SWindow* w : host_.GetTabOrder()) order.push_back(w->GetName());
    EXPECT_EQ(order, (std::vector<std::string>{"account", "remember", "inside_off", "login"}));
    // A focused control that goes away leaves Tab to start from the first stop.
    host_.FindChildByName("login")->SetFocus();
    host_.FindChildByName("login")->DestroyWindow();
    test::Tab(&host_);
    EXPECT_EQ(Focused(), "account");
}

TEST_F(KeyboardNavigationTest, AControlThatWantsTabKeepsIt) {
    // The new edit goes behind the existing children, so without wantTab a Tab from it would wrap
    // to account.
    ASSERT_TRUE(host_.CreateChildren(R"(<edit name="notes" pos="10,260,-10,@30" multiLines="1" wantTab="1"/>)"));
    SWindow* notes = host_.FindChildByName("notes");
    EXPECT_TRUE(notes->WantsTab());
    notes->SetFocus();
    test::Tab(&host_);
    EXPECT_EQ(Focused(), "notes");
    // Ctrl+Tab is not navigation either.
    host_.FindChildByName("account")->SetFocus();
    // Control stays down around the Tab key, so the host sees the two together; focus must not
    // move on to secret.
    test::KeyDown(&host_, VK_CONTROL);
    test::SendKey(&host_, VK_TAB);
    test::KeyUp(&host_, VK_CONTROL);
    EXPECT_EQ(Focused(), "account");
}

TEST_F(KeyboardNavigationTest, SpaceAndEnterClickTheFocusedButton) {
    int commands = 0;
    host_.FindChildByName("login")->SubscribeEvent(EVT_CMD, [&](EventArgs*) {
        commands++;
        return true;
    });
    SWindow* remember = host_.FindChildByName("remember");
    remember->SetFocus();
    // Each key counts as one click on the check box: Space turns it on and Enter turns it off
    // again.
    test::SendKey(&host_, VK_SPACE);
    EXPECT_TRUE(remember->IsChecked());
    test::SendKey(&host_, VK_RETURN);
    EXPECT_FALSE(remember->IsChecked());
    // The next stop after remember is login, because the controls between them are hidden,
    // disabled or plain text.
    test::Tab(&host_);
    ASSERT_EQ(Focused(), "login");
    test::SendKey(&host_, VK_RETURN);
    test::SendKey(&host_, VK_SPACE);
    EXPECT_EQ(commands, 2);
    // The button keeps its subscriber but is disabled now, so the key must not raise a third
    // command.
    host_.FindChildByName("login")->EnableWindow(false);
    test::SendKey(&host_, VK_SPACE);
    EXPECT_EQ(commands, 2);
}

TEST_F(KeyboardNavigationTest, AFocusCueShowsOnlyAfterKeyboardFocus) {
    SWindow* login = host_.FindChildByName("login");
    CRect rc = login->GetWindowRect();
    // Renders the host and counts the pixels with non-zero alpha on one row, two below the
    // button's top edge and four in from either side. The index relies on the host being 300 wide
    // with four bytes to a pixel, alpha last. If the host's width in SetUp changes, the 300 here
    // must change with it.
    auto cuePixels = [&] {
        std::shared_ptr<IBitmap> bmp = host_.Render();
        int n = 0;
        const uint8_t* px = bmp->GetPixelBits();
        for (int x = rc.left + 4; x < rc.right - 4; ++x) {
            if (px[((rc.top + 2) * 300 + x) * 4 + 3] != 0) n++;
        }
        return n;
    };
    test::Click(login);
    EXPECT_EQ(Focused(), "login");
    EXPECT_FALSE(host_.IsKeyboardFocus());
    EXPECT_EQ(cuePixels(), 0);
    // One step back and one forward ends on the same button, but now with focus that came from the
    // keyboard.
    test::Tab(&host_, true);
    test::Tab(&host_);
    EXPECT_EQ(Focused(), "login");
    EXPECT_TRUE(host_.IsKeyboardFocus());
    int dotted = cuePixels();
    // The button spans 10 to 290, so the scanned row has 280 - 8 = 272 pixels. A solid line would
    // fill them all and fail the next check, while a missing cue would fail this one.
    EXPECT_GT(dotted, 10);
    EXPECT_LT(dotted, rc.Width() - 8);  // dotted, not a solid line
}

TEST_F(KeyboardNavigationTest, AListIsAStopAndItsKeysMoveTheSelection) {
    struct Rows : ILvAdapter {
        int getCount() override { return 3; }
        void getView(int, SItemPanel* row, const pugi::xml_node& templ) override { row->InitFromTemplate(templ); }
    };
    ASSERT_TRUE(host_.CreateChildren(R"(<listview name="lv" pos="10,260,-10,-0">
        <template itemHeight="10"><text name="t" pos="0,0,-0,-0"/></template></listview>)"));
    auto* lv = host_.FindChildByName2<SListView>("lv");
    lv->SetAdapter(std::make_shared<Rows>());
    // The list was added last, so login is the stop just before it.
    host_.FindChildByName("login")->SetFocus();
    test::Tab(&host_);
    EXPECT_EQ(Focused(), "lv");
    test::SendKey(&host_, VK_DOWN);
    // Two presses end on index 1: the first picks row 0 and the second moves on to row 1.
    test::SendKey(&host_, VK_DOWN);
    EXPECT_EQ(lv->GetSel(), 1);
}

}  // namespace
}  // namespace toolkit
