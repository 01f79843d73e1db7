// The main window over its real layouts, with the real chat-room service over the loopback platform (rooms made
// current with the room fixture), the logged-in session, the window registry, the whiteboard document and the
// manual clock; the controller and the quiz, ask-wall and group managers are recording doubles.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "IDoc.h"
#include "Manager/WndManager.h"
#include "Service/ChatRoom/LiveUserInfo.h"
#include "Service/GroupDiscuss/GroupDiscussService.h"
#include "Service/Im/ConvSingle.h"
#include "Service/Im/ImMsg.h"
#include "Service/Im/MakeChatRoomTextMsg.h"
#include "UI/BitmapWnd.h"
#include "UI/Controls/ControlAttr.h"
#include "UI/Controls/ChatViewer.h"
#include "UI/Controls/GifPlayerTimes.h"
#include "UI/ExamMainWnd.h"
#include "UI/HideMainWindow.h"
#include "UI/MainWnd.h"
#include "UI/QueMainWnd.h"
#include "UI/RecvRedPacketWnd.h"
#include "UI/Small/SliderWnd.h"
#include "UI/SoUILoader.h"
#include "UI/TimeCountBubbleTip.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"
#include "src/Service/Doubles/FakeLiveRoomManager.h"
#include "src/Service/Doubles/FakeRoomManagers.h"
#include "src/UI/UiTestEnv.h"
#include "base/TextConv.h"
#include "toolkit/SBitmap.h"
#include "toolkit/SComponents.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"
#include "win/DesktopWindow.h"
#include "win/WindowState.h"

namespace {

using toolkit::test::Find;

class MainWndServerTest : public chatroomtest::ChatRoomServerTest {
protected:
    void SetUp() override {
        ChatRoomServerTest::SetUp();
        toolkit::test::RunUntilIdle();
        AddRow<WndManager>();
        AddRow<FakeLiveRoomManager>();
        AddRow<FakeLiveAnswer>();
        AddRow<FakeLiveAnswerManager>();
        AddRow<FakeImQueManager>();
        AddRow<FakeGroupManager>();
        AddRow<GroupDiscussService>();
        ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
        loader.Load();
        loader.SetUiResDir(uitest::ResourcesDir());
        ASSERT_TRUE(loader.LoadApp(nullptr));
        wnd = IWndManager::GetOrCreate<MainWnd>(Get<IWndManager>());
        ASSERT_NE(wnd, nullptr);
        room = FakeLiveRoomManager::Create();
    }
    void TearDown() override {
        if (MainWnd::Instance()) MainWnd::Instance()->Close();
        toolkit::test::RunUntilIdle();
        ChatRoomServerTest::TearDown();
        loader.UnLoad();
        toolkit::SComponents::Reset();
        toolkit::test::RunUntilIdle();
    }

    toolkit::SWindow* Ctl(const char* name) { return Find(wnd, name); }
    bool Visible(const char* name) {
        toolkit::SWindow* w = Ctl(name);
        EXPECT_NE(w, nullptr) << name;
        return w && w->IsVisible();
    }
    std::string Text(const char* name) { return toolkit::test::TextUtf8(Ctl(name)); }
    // Moves the manual clock on and lets the UI thread's timers and animations run.
    void Ms(int ms) {
        clock->Advance(ms);
        for (int i = 0; i < 3; ++i) trdtest::PumpOnce();
        toolkit::test::RunUntilIdle();
    }
    // The room "R1" with the user "u1" in `identity`, `liveAnchor` live.
    ChatRoomDetail* Room(const std::string& identity, const std::string& liveAnchor = "u1", int liveMode = 0) {
        ChatRoomDetail* r = EnterSeatRoom(liveAnchor, identity, liveMode);
        EXPECT_NE(r, nullptr);
        return r;
    }
    void ShowRoomPage() {
        wnd->ShowLiveRoom("Room R1");
        toolkit::test::RunUntilIdle();
    }

    SoUILoader loader;
    MainWnd* wnd = nullptr;
    FakeLiveRoomManager* room = nullptr;
};

// ---- Frame ----

TEST_F(MainWndServerTest, FactoryTitlesCentresAndShowsTheOneWindow) {
    EXPECT_EQ(wnd->GetWindowTitle(), L"Velkan互动直播");
    const toolkit::CRect rc = wnd->GetNativeWindowRect();
    EXPECT_EQ(rc, toolkit::CRect(277, 156, 277 + 1366, 156 + 768));
    EXPECT_TRUE(wnd->IsWindowVisible());
    EXPECT_EQ(IWndManager::GetOrCreate<MainWnd>(Get<IWndManager>()), wnd);
    EXPECT_EQ(MainWnd::Instance(), wnd);
    EXPECT_EQ(wnd->GetBigView(), dynamic_cast<BitmapWnd*>(Ctl("video_view_big")));
    EXPECT_EQ(wnd->GetLiveRoomMaster(), Ctl("liveroom_master"));
    wnd->SetUserId("u1");
    EXPECT_EQ(wnd->GetUserId(), "u1");
    wnd->SetEnteringRoom(true);
    EXPECT_TRUE(wnd->IsEnteringRoom());
    wnd->ReturnToList();
    EXPECT_FALSE(wnd->IsEnteringRoom());
    EXPECT_EQ(room->calls.back(), "ShowLiveList(1,1000)");
}

TEST_F(MainWndServerTest, EachForwardingRowCallsItsControllerSlot) {
    Room("1");
    const struct {
        const char* control;
        const char* call;
    } rows[] = {
        {"btn_setting", "OpenSettingWnd()"},
        {"btn_courseware", "OpenCoursewareMgr()"},
        {"btn_raise_hand_admin", "OpenGuestHandupWnd()"},
        {"btn_anchor_end_liveing_admin", "EndLive()"},
        {"btn_share_off", "ShareOff()"},
        {"btn_music_off", "ShareMediaProcessOff()"},
        {"btn_raise_hand_viewer", "RaiseHandleViewer(1)"},
        {"btn_raise_hand_viewer_off", "RaiseHandleViewer(0)"},
        {"btn_que_anchor", "OpenQueAnchorWnd()"},
        {"btn_que_viewer", "OpenQueViewerWnd()"},
        {"btn_exam_anchor", "OpenExamAnchorWnd()"},
        {"btn_exam_viewer", "OpenExamViewerWnd()"},
        {"btn_sign_in_anchor", "OpenSignInWnd(1)"},
        {"btn_sign_in_viewer", "OpenSignInWnd(0)"},
        {"btn_lottery", "OpenLiveLotteryWnd()"},
        {"btn_send_red_packet", "OpenSendRedPacketWnd()"},
        {"btn_zoom_in", "OpenFullScreenViewer()"},
        {"btn_license_detail_school", "OpenSchoolProtoPage()"},
        {"btn_license_detail_tessera", "OpenTesseraProtoPage()"},
        {"btn_anchor_play_ctrl", "ShowApplyWnd()"},
        {"btn_assistwnd", "ShowApplyWnd()"},
        {"btn_trail_payscore", "PayLiveRoom()"},
        {"btn_effect", "UseEffect()"},
        {"tool_close", "ShareDocBoardOff()"},
        {"btn_recommend_products", "ShowRecommendProducts()"},
        {"btn_luck_draw", "OpenSendLuckDrawWnd()"},
        {"btn_secret_login", "OpenLoginSecretWnd()"},
        {"btn_main_refresh_list", "ShowLiveList(1,1000)"},
        {"btn_return_list", "ShowLiveList(1,1000)"},
        {"btn_return_list_guest", "ShowLiveList(1,1000)"},
        {"btn_anchor_end_liveing_guest", "ShowLiveList(1,1000)"},
        {"btn_mute_all", "MuteRoom(R1,1)"},
        {"btn_mute_all_off", "MuteRoom(R1,0)"},
        {"btn_video_pause", "ShareMediaControl(1,0)"},
        {"btn_no_read_name_verify", "CheckRealNameVerify(0)"},
    };
    for (const auto& row : rows) {
        room->ClearCalls();
        toolkit::SWindow* control = Ctl(row.control);
        ASSERT_NE(control, nullptr) << row.control;
        EXPECT_TRUE(control->FireCommand()) << row.control;
        ASSERT_EQ(room->calls.size(), 1u) << row.control;
        EXPECT_EQ(room->calls[0], row.call) << row.control;
    }
    ASSERT_TRUE(Ctl("btn_live_answer")->FireCommand());
    EXPECT_EQ(FakeLiveAnswerManager::Create()->starts, 1);
    ASSERT_TRUE(Ctl("btn_im_que_anchor")->FireCommand());
    ASSERT_TRUE(Ctl("btn_im_que_viewer")->FireCommand());
    EXPECT_EQ(FakeImQueManager::Create()->queries, (std::vector<bool>{true, false}));
}

TEST_F(MainWndServerTest, UnknownNamesFallThroughWhileBankAndVerifiedAreConsumed) {
    room->ClearCalls();
    EXPECT_FALSE(Ctl("text_room_topic")->FireCommand());
    EXPECT_TRUE(Ctl("btn_bank_system")->FireCommand());
    EXPECT_TRUE(Ctl("btn_read_name_verify")->FireCommand());
    EXPECT_TRUE(room->calls.empty());
    // The commands of the panels are kept for them.
    EXPECT_TRUE(Ctl("btn_start2")->FireCommand());
    ASSERT_NE(wnd->SkeletonArgs("OnBtnStartLive"), nullptr);
    EXPECT_TRUE(room->calls.empty());
}

TEST_F(MainWndServerTest, EndLiveButtonActsOnlyForTheAnchor) {
    for (const char* identity : {"1", "4", "3"}) {
        Room(identity);
        room->ClearCalls();
        Ctl("btn_anchor_end_liveing")->FireCommand();
        EXPECT_EQ(room->calls, identity == std::string("1") ? std::vector<std::string>{"StopPlaySelf(1)"}
                                                            : std::vector<std::string>{})
            << identity;
    }
}

TEST_F(MainWndServerTest, WhiteboardToolsSendTheirNumberAndZeroWhenUnticked) {
    VKLiveWbss::IDoc* doc = VKLiveWbss::IDoc::GetInstance();
    ShowRoomPage();
    wnd->SetShareWndless(true, 1);
    toolkit::test::RunUntilIdle();
    ASSERT_TRUE(Visible("doc_toolbar"));
    EXPECT_EQ(Text("tool_close"), "结束白板");
    const struct {
        const char* name;
        int tool;
    } rows[] = {{"tool_pen", 1},  {"tool_mark", 2}, {"tool_laser", 3}, {"tool_circle", 4},
                {"tool_rect", 5}, {"tool_text", 6}, {"tool_arrow", 7}};
    for (const auto& row : rows) {
        ASSERT_TRUE(toolkit::test::Click(Ctl(row.name))) << row.name;
        toolkit::test::RunUntilIdle();
        EXPECT_EQ(doc->GetTool(), row.tool) << row.name;
    }
    ASSERT_TRUE(toolkit::test::Click(Ctl("tool_arrow")));
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(doc->GetTool(), 0);
    wnd->SetShareWndless(false, 1);
    EXPECT_FALSE(Visible("doc_toolbar"));
    for (const auto& row : rows) EXPECT_FALSE(Ctl(row.name)->IsChecked()) << row.name;
}

TEST_F(MainWndServerTest, SystemCloseAsksTheControllerToQuitAndDestroysNothing) {
    room->ClearCalls();
    ASSERT_TRUE(Ctl("btn_close")->FireCommand());
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(room->calls, std::vector<std::string>{"Quit()"});
    wnd->SendMessage(win::WM_CLOSE, 0, 0);
    EXPECT_EQ(room->calls.size(), 2u);
    EXPECT_TRUE(wnd->IsWindow());
    // Suspend and resume change nothing.
    EXPECT_GE(win::testing::BroadcastPowerEvent(win::PBT_APMSUSPEND), 1);
    win::testing::BroadcastPowerEvent(win::PBT_APMRESUMEAUTOMATIC);
    EXPECT_TRUE(wnd->IsWindowVisible());
}

TEST_F(MainWndServerTest, MaximiseAndRestoreMoveTheListAndPlaceTheEffectsLater) {
    toolkit::SWindow* list = Ctl("live_list");
    toolkit::SWindow* content = Ctl("livelist_content");
    ASSERT_TRUE(Ctl("btn_max")->FireCommand());
    toolkit::test::RunUntilIdle();
    EXPECT_TRUE(wnd->IsZoomed());
    EXPECT_TRUE(Visible("btn_restore"));
    EXPECT_FALSE(Visible("btn_max"));
    EXPECT_EQ(list->GetWindowRect().right, content->GetWindowRect().right - 12);
    EXPECT_EQ(list->GetWindowRect().left, content->GetWindowRect().left + 1);
    // The effects are placed over the new big view 200 ms later.
    toolkit::SWindow* ring = Ctl("effect_ring");
    const toolkit::CSize before = ring->GetWindowRect().Size();
    Ms(199);
    EXPECT_EQ(ring->GetWindowRect().Size(), before);
    Ms(1);
    const toolkit::CRect big = Ctl("big_view")->GetWindowRect();
    EXPECT_EQ(ring->GetWindowRect().Width() >= big.Width() && ring->GetWindowRect().Height() >= big.Height(), true);
    ASSERT_TRUE(Ctl("btn_restore")->FireCommand());
    toolkit::test::RunUntilIdle();
    EXPECT_FALSE(wnd->IsZoomed());
    EXPECT_TRUE(Visible("btn_max"));
    EXPECT_EQ(list->GetWindowRect().right, content->GetWindowRect().right - 2);
    ASSERT_TRUE(Ctl("btn_min")->FireCommand());
    EXPECT_TRUE(win::IsIconic(wnd->GetHwnd()));
}

TEST_F(MainWndServerTest, VolumePopupsAppearAtTheirButtons) {
    Room("1");
    const toolkit::CRect wndRc = wnd->GetNativeWindowRect();
    const struct {
        const char* holder;
        const char* button;
        const char* key;
        int dx, dy;
    } rows[] = {{"anchor_mic_control", "btn_mic_control", "layout:mic_ctrl", 12, -4},
                {"volume_control", "btn_volume_player", "layout:volume_ctrl", 6, -8}};
    for (const auto& row : rows) {
        toolkit::SWindow* button = Ctl(row.holder)->FindChildByName(std::string(row.button));
        ASSERT_NE(button, nullptr);
        button->FireCommand();
        toolkit::test::RunUntilIdle();
        WndGroup* group = Get<IWndManager>()->FindGroup(IWndManager::KeyOf<SliderWnd>());
        ASSERT_NE(group, nullptr);
        auto* popup = dynamic_cast<SliderWnd*>(group->Find(row.key));
        ASSERT_NE(popup, nullptr) << row.key;
        EXPECT_TRUE(popup->IsWindowVisible()) << row.key;
        const toolkit::CRect rc = popup->GetNativeWindowRect();
        const toolkit::CRect b = button->GetWindowRect();
        EXPECT_EQ((rc.left + rc.right) / 2, wndRc.left + b.left + row.dx) << row.key;
        EXPECT_EQ(rc.bottom, wndRc.top + b.top + row.dy) << row.key;
    }
}

TEST_F(MainWndServerTest, AccessRulesShowAndEnableByRole) {
    struct Role {
        const char* name;
        bool anchor, guest, admin, noLive, selfLive, otherLive, audio;
    };
    const Role roles[] = {
        {"anchor", true, false, false, true, false, false, false},
        {"live anchor", true, false, false, false, true, false, false},
        {"guest", false, true, false, false, false, true, false},
        {"admin", false, false, true, false, false, true, false},
        {"no room", false, false, false, false, false, false, false},
        {"audio room", true, false, false, false, true, false, true},
    };
    // Per control: visible and enabled for each role in the order above ('-' hidden, 'd' shown disabled, 'e' shown
    // enabled, 's' shown).
    const struct {
        const char* control;
        const char* states;
    } rows[] = {
        {"liveroom_toolbar", "ss--s-"},        {"btn_share_screen", "de----"},
        {"btn_courseware_wbss2", "ee-e--"},    {"btn_anchor_end_liveing", "-e---e"},
        {"btn_anchor_end_liveing_admin", "---e--"}, {"role_guest_title", "--s---"},
        {"role_anchoradmin_title", "ss-s-s"},  {"ckb_question", "--s---"},
        {"btn_return_list_guest", "--s---"},   {"netwokuploadcpu", "ss----"},
        {"volume_control", "--ss--"},          {"anchor_mic_control", "-s---s"},
    };
    for (size_t r = 0; r < std::size(roles); ++r) {
        const Role& role = roles[r];
        room->anchor = role.anchor;
        room->guest = role.guest;
        room->admin = role.admin;
        room->noLive = role.noLive;
        room->selfLive = role.selfLive;
        room->otherLive = role.otherLive;
        room->audioMode = role.audio;
        room->RefreshAcl();
        for (const auto& row : rows) {
            toolkit::SWindow* w = Ctl(row.control);
            ASSERT_NE(w, nullptr) << row.control;
            const char want = row.states[r];
            EXPECT_EQ(w->IsVisible(), want != '-') << row.control << " for " << role.name;
            if (want == 'd' || want == 'e') EXPECT_EQ(!w->IsDisabled(), want == 'e') << row.control << " " << role.name;
        }
    }
}

// ---- Display ----

TEST_F(MainWndServerTest, ResetRoomViewPutsTheRoomPageBackToItsStart) {
    Room("3");
    ShowRoomPage();
    wnd->SetMemberCount("12");
    wnd->SetGuestAnchorName("Ann");
    wnd->ShowShareOffButton(true);
    wnd->ShowMediaControls(true, false);
    wnd->SetMicTipVisible(true);
    wnd->SetMuteAllState(true);
    wnd->SetHandupCount(3);
    Ctl("ckb_question")->SetCheck(true);
    Ctl("gift_notify")->SetVisible(false, true);
    wnd->ResetRoomView();
    EXPECT_EQ(Text("text_member_count"), "0");
    EXPECT_EQ(Text("text_member_count2"), "0");
    EXPECT_EQ(Text("text_gift_count"), "0");
    EXPECT_EQ(Text("text_like_count2"), "0");
    EXPECT_EQ(Text("text_name_on_live_guest"), "主播：--");
    EXPECT_FALSE(Visible("anchor_share_off"));
    EXPECT_FALSE(Visible("tab_player"));
    EXPECT_FALSE(Visible("btn_mic_tip"));
    EXPECT_FALSE(Visible("handup_count"));
    EXPECT_TRUE(Visible("chat_input"));
    EXPECT_FALSE(Visible("text_mute_all"));
    EXPECT_FALSE(Ctl("window_chat")->IsDisabled());
    EXPECT_FALSE(Ctl("ckb_question")->IsChecked());
    EXPECT_TRUE(Ctl("ctrl_chat_viewer_all")->IsChecked());
    EXPECT_TRUE(Visible("gift_notify"));
    EXPECT_FALSE(Visible("doc_toolbar"));
    EXPECT_FALSE(Visible("btn_prev"));
    EXPECT_EQ(Text("anchor_share_off_txt"), "结束共享");
    ASSERT_NE(wnd->SkeletonArgs("OnGroupDiscussStatus"), nullptr);
    EXPECT_EQ(*wnd->SkeletonArgs("OnGroupDiscussStatus"), "-1");
    EXPECT_NE(wnd->SkeletonArgs("ResetStatusBar"), nullptr);
    EXPECT_EQ(*wnd->SkeletonArgs("EnableStreamQualityButton"), "1");
    wnd->ShowHomePage();
    EXPECT_EQ(Text("text_room_topic"), "Velkan互动直播首页");
    EXPECT_EQ(dynamic_cast<toolkit::STabCtrl*>(Ctl("main_tabctrl"))->GetCurSel(), 0);
}

TEST_F(MainWndServerTest, BadgesHideAtZeroAndBelow) {
    for (int n : {5, 0, -3}) {
        toolkit::SWindow* badge = wnd->SetHandupCount(n);
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->IsVisible(), n > 0) << n;
        wnd->SetExamCount(n);
        EXPECT_EQ(Visible("exam_count"), n > 0) << n;
        EXPECT_EQ(wnd->GetExamCount(), n > 0 ? n : 0) << n;
        wnd->SetQueCount(n);
        EXPECT_EQ(Visible("que_count"), n > 0) << n;
        wnd->SetAnchorApplyCount(n);
        EXPECT_EQ(Visible("anchor_apply_count"), n > 0) << n;
    }
    wnd->SetHandupCount(7);
    EXPECT_EQ(Text("handup_count"), "7");
}

TEST_F(MainWndServerTest, NoticeBarShowsAnnouncementsAndRemindersForThirtySeconds) {
    const struct {
        int situation;
        bool single;
        const char* liveAnchor;
        const char* sender;
        bool shown;
        const char* title;
    } rows[] = {
        {20, false, "a1", "s1", true, "公告:"},     {21, false, "a1", "s1", true, "公告:"},
        {7, false, "u1", "s1", false, ""},          {7, true, "u1", "s1", true, "助教提醒您:"},
        {7, true, "a1", "s1", false, ""},           {7, true, "a1", "u1", true, "助教提醒您:"},
        {3, true, "u1", "s1", false, ""},
    };
    for (const auto& row : rows) {
        Room("1", row.liveAnchor);
        ShowRoomPage();
        Ms(30000);
        ASSERT_FALSE(Visible("anchor_assiant_msg"));
        Im::ImMsg* msg = MakeChatRoomTextMsg(row.situation, row.sender, "S", "R1", "第一行公告");
        if (row.single) {
            auto* conv = new Im::ConvSingle(row.sender, "R1");
            msg->SetConversation(conv);
            conv->Release();
        }
        wnd->AppendChatMessage(msg);
        msg->Release();
        EXPECT_EQ(Visible("anchor_assiant_msg"), row.shown) << row.situation << " " << row.liveAnchor;
        if (!row.shown) continue;
        EXPECT_EQ(Text("public_title"), row.title);
        EXPECT_EQ(Text("public_content"), "第一行公告");
        Ms(29999);
        EXPECT_TRUE(Visible("anchor_assiant_msg"));
        Ms(1);
        EXPECT_FALSE(Visible("anchor_assiant_msg"));
    }
    auto* viewer = dynamic_cast<ChatViewer*>(Ctl("chat_viewer_all"));
    EXPECT_EQ(viewer->GetMessages().size(), std::size(rows));
    // A long notice makes the bar taller; the close button hides it at once.
    const int shortHeight = Ctl("anchor_assiant_msg")->GetWindowRect().Height();
    Im::ImMsg* longMsg = MakeChatRoomTextMsg(20, "s1", "S", "R1", std::string(60, 'x') + std::string(600, 'y'));
    wnd->AppendChatMessage(longMsg);
    longMsg->Release();
    toolkit::test::RunUntilIdle();
    EXPECT_GT(Ctl("anchor_assiant_msg")->GetWindowRect().Height(), shortHeight);
    Ctl("msg_btn_close")->FireCommand();
    EXPECT_FALSE(Visible("anchor_assiant_msg"));
}

TEST_F(MainWndServerTest, TileCoversShowTheImageOrAColourByIndex) {
    const std::string picture = uitest::ResourcesDir() + "/imgx/room_goldbox.png";
    const std::string huge = (std::filesystem::path(::testing::TempDir()) / "huge_cover.png").string();
    toolkit::SBitmap big;
    ASSERT_TRUE(big.Init(1620, 1620, nullptr));
    ASSERT_TRUE(big.SaveToPng(huge));
    std::vector<LiveRoomViewData2*> items;
    for (int i = 0; i < 6; ++i) {
        auto* item = new LiveRoomViewData2;
        item->roomId = "R" + std::to_string(i);
        item->coverPath = i == 0 ? picture : i == 1 ? huge : "";
        item->coverLoaded = i % 2;
        items.push_back(item);
    }
    wnd->SetLiveList(items);
    toolkit::test::RunUntilIdle();
    auto* list = dynamic_cast<toolkit::SListView*>(Ctl("live_list"));
    const char* colours[] = {"", "", "#fae29f", "#b4cce8", "#c6c4e0", "#e9b2b2"};
    for (int i = 0; i < 6; ++i) {
        toolkit::SItemPanel* tile = list->GetItemPanel(i);
        ASSERT_NE(tile, nullptr) << i;
        items[i]->tile = tile;
        wnd->SetLiveItemCover(items[i]);
        const bool image = i == 0;
        EXPECT_EQ(tile->FindChildByName("live_cover")->IsVisible(), image) << i;
        toolkit::SWindow* fallback = tile->FindChildByName("default_cover");
        EXPECT_EQ(fallback->IsVisible(), !image) << i;
        if (i >= 2) {
            toolkit::COLORREF want = 0;
            ASSERT_TRUE(ctrlattr::ReadColor(base::Utf8ToWide(colours[i]), &want));
            EXPECT_EQ(fallback->GetStyle().crBg, want) << i;
        }
        EXPECT_EQ(tile->FindChildByName("live_loading")->IsVisible(), items[i]->coverLoaded == 0) << i;
    }
    for (LiveRoomViewData2* item : items) item->Release();
}

}  // namespace
