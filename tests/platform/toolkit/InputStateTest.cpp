// The left button's state kept from routed mouse messages.
#include <gtest/gtest.h>

#include "ToolkitFixture.h"
#include "toolkit/KeyState.h"
#include "toolkit/SHostWnd.h"

namespace toolkit {
namespace {

// Drives one host with mouse messages and reads the left button back through GetKeyState, where a
// negative result means down and zero or more means up. The state carries over between steps, so
// each expectation rests on the messages sent before it.
class InputStateTest : public ToolkitFixture {};

TEST_F(InputStateTest, LeftButtonStateFollowsRoutedMouseMessages) {
    SHostWnd host;
    ASSERT_NE(host.Create(nullptr, 0, 0, 100, 100), nullptr);
    test::SetLButtonDown(false);
    EXPECT_GE(GetKeyState(VK_LBUTTON), 0);
    host.SendMessage(win::WM_LBUTTONDOWN, MK_LBUTTON, win::MAKELPARAM(10, 10));
    EXPECT_LT(GetKeyState(VK_LBUTTON), 0);
    host.SendMessage(win::WM_MOUSEMOVE, MK_LBUTTON, win::MAKELPARAM(12, 10));
    EXPECT_LT(GetKeyState(VK_LBUTTON), 0);
    host.SendMessage(win::WM_LBUTTONUP, 0, win::MAKELPARAM(12, 10));
    EXPECT_GE(GetKeyState(VK_LBUTTON), 0);
    // The button was just released, yet a move whose flags carry MK_LBUTTON puts it down again: a
    // move's flags set the state too.
    host.SendMessage(win::WM_MOUSEMOVE, MK_LBUTTON, win::MAKELPARAM(12, 10));
    EXPECT_LT(GetKeyState(VK_LBUTTON), 0);
    host.SendMessage(win::WM_MOUSEMOVE, 0, win::MAKELPARAM(12, 10));
    EXPECT_GE(GetKeyState(VK_LBUTTON), 0);
    EXPECT_EQ(GetKeyState(0x02), 0);
    host.DestroyWindow();
}

}  // namespace
}  // namespace toolkit
