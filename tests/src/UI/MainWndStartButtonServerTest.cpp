// The presenter's start button in a room where nobody is live takes the presenter's click itself: the viewers' tool
// bar beside it (laid over the whole bar) hides for him, and shows for a viewer.
#include <gtest/gtest.h>

#include "UI/MainWnd.h"
#include "src/UI/MainWndPanelsFixture.h"
#include "toolkit/TestDriver.h"

namespace {

using MainWndStartButtonServerTest = MainWndPanelsTest;

TEST_F(MainWndStartButtonServerTest, TheAnchorsStartButtonTakesAClickOverTheViewersBar) {
    Room("1", "");
    room->RefreshAcl();
    ShowRoomPage();
    toolkit::SWindow* start = Ctl("btn_start2");
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(start->IsVisible(true));
    EXPECT_FALSE(Ctl("guest_bar")->IsVisible(true));
    const size_t starts = log.Count("Start OnLive rmDetail");
    ASSERT_TRUE(toolkit::test::Click(start));
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(log.Count("Start OnLive rmDetail"), starts + 1) << "the click reached the start button";

    // A viewer has no start button; his bar shows.
    Room("3", "u1");
    room->RefreshAcl();
    ShowRoomPage();
    EXPECT_FALSE(Ctl("btn_start2")->IsVisible(true));
    EXPECT_TRUE(Ctl("guest_bar")->IsVisible(true));
}

}  // namespace
