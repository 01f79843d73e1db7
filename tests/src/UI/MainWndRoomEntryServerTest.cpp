// The main window over a room entered for real: EnterRoom gathers the room from the platform, the window shows it
// and acts by the role and the anchor the entry brought, and a left room leaves the window without one.
#include <gtest/gtest.h>

#include <string>

#include "UI/MainWnd.h"
#include "src/Service/ChatRoom/ChatRoomEntryFixture.h"
#include "src/Service/Im/ImEventLog.h"
#include "src/UI/MainWndFixture.h"
#include "toolkit/SStockControls.h"

namespace {

using toolkit::test::Find;

class MainWndRoomEntryTest : public MainWndFixture<chatroomtest::ChatRoomEntryTest> {
protected:
    void SetUp() override {
        ChatRoomEntryTest::SetUp();
        OpenMainWnd([this] { ASSERT_NO_FATAL_FAILURE(Start()); });
    }
    toolkit::SWindow* Ctl(const char* name) { return Find(wnd, name); }
    std::string Text(const char* name) { return toolkit::test::TextUtf8(Ctl(name)); }
};

TEST_F(MainWndRoomEntryTest, ARoomEnteredForRealIsShownByItsRoleAndItsAnchorUntilItIsLeft) {
    // A viewer of "R1", whose live anchor is "a1".
    ChatRoomDetail* entered = EnterForReal(chatroomtest::RoomBody("R1", "3"));
    ASSERT_NE(entered, nullptr);
    chat->OnRoomEntered();
    wnd->ShowLiveRoom(entered->roomName);
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(Text("text_room_topic"), "Room R1");
    EXPECT_EQ(Text("text_room_topic2"), "Room R1");
    EXPECT_EQ(dynamic_cast<toolkit::STabCtrl*>(Ctl("main_tabctrl"))->GetCurSel(), 1);

    // A room-wide mute reaches a viewer's chat controls.
    wnd->SetMuteAllState(true);
    EXPECT_FALSE(Ctl("chat_input")->IsVisible());
    EXPECT_TRUE(Ctl("text_mute_all")->IsVisible());
    wnd->SetMuteAllState(false);
    EXPECT_TRUE(Ctl("chat_input")->IsVisible());

    // The end reminder goes into the room's chat under the live anchor the entry brought.
    ImEventLog shown(im);
    wnd->ShowEndCountdown(91);
    ASSERT_EQ(shown.lines.size(), 1u);
    EXPECT_EQ(shown.lines[0].sender, "a1");
    EXPECT_EQ(shown.lines[0].text, "结束直播还有2分钟");
    wnd->CloseCountdownBubble();

    sessiontest::Result left;
    chat->LeaveRoom(sessiontest::Into(left));
    Settle();
    EXPECT_EQ(chat->GetCurRoom(), nullptr);
    // Without a room the mute buttons go and no reminder is written.
    wnd->ResetRoomView();
    wnd->SetMuteAllState(true);
    EXPECT_FALSE(Ctl("btn_mute_all")->IsVisible());
    EXPECT_FALSE(Ctl("btn_mute_all_off")->IsVisible());
    wnd->ShowEndCountdown(91);
    EXPECT_EQ(shown.lines.size(), 1u);
}

}  // namespace
