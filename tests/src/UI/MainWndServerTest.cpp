// The main window over its real layouts, with the real chat-room service over the loopback platform (rooms made
// current with the room fixture), the logged-in session, the window registry, the whiteboard document and the
// manual clock; the real controller, and recording doubles of the quiz, ask-wall and group managers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "IDoc.h"
#include "IDocNetwork.h"
#include "Manager/IWndManager.h"
#include "Manager/WndManager.h"
#include "Service/ChatRoom/LiveUserInfo.h"
#include "Service/GroupDiscuss/GroupDiscussService.h"
#include "Service/Im/ConvSingle.h"
#include "Service/Im/ImMsg.h"
#include "Service/Im/MakeChatRoomTextMsg.h"
#include "Service/LiveAnswer/LiveAnswerService.h"
#include "UI/AnchorAskWnd.h"
#include "UI/BitmapWnd.h"
#include "UI/CPrizeGiftWnd.h"
#include "UI/Controls/ChatViewer.h"
#include "UI/Controls/ControlAttr.h"
#include "UI/Controls/GifPlayerTimes.h"
#include "UI/CoursewareMgrWnd.h"
#include "UI/ExamAnchorWnd.h"
#include "UI/ExamMainWnd.h"
#include "UI/ExamViewerWnd.h"
#include "UI/FullScreenViewerWnd.h"
#include "UI/GuestHandupWnd.h"
#include "UI/HideMainWindow.h"
#include "UI/LiveLotteryWnd.h"
#include "UI/LiveRecommendProductsViewList.h"
#include "UI/Login/LoginSecretWnd.h"
#include "UI/MainWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/QueAnchorWnd.h"
#include "UI/QueMainWnd.h"
#include "UI/QueViewerWnd.h"
#include "UI/RealNameVerifyWnd.h"
#include "UI/RecvRedPacketWnd.h"
#include "UI/SendRedPacketWnd.h"
#include "UI/SignInWnd.h"
#include "UI/Small/SliderWnd.h"
#include "UI/SoUILoader.h"
#include "UI/TimeCountBubbleTip.h"
#include "base/TextConv.h"
#include "src/LogCapture.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"
#include "src/Service/Doubles/FakeRoomManagers.h"
#include "src/Service/Im/ImEventLog.h"
#include "src/Service/LiveAnswer/LiveAnswerServiceTestPeer.h"
#include "src/UI/MainWndFixture.h"
#include "src/UI/MainWndPanelsFixture.h"
#include "src/UI/ModalScript.h"
#include "src/UI/UiTestEnv.h"
#include "toolkit/SApplication.h"
#include "toolkit/SBitmap.h"
#include "toolkit/SComponents.h"
#include "toolkit/SListView.h"
#include "toolkit/SRenderTarget.h"
#include "toolkit/SSkinPool.h"
#include "toolkit/SStockControls.h"
#include "toolkit/TestDriver.h"
#include "win/DesktopWindow.h"
#include "win/Display.h"
#include "win/WindowState.h"

namespace {

using toolkit::test::Find;

using MainWndServerTest = MainWndPanelsTest;

// ---- Frame ----

TEST_F(MainWndServerTest, FactoryTitlesCentresAndShowsTheOneWindow) {
    // The window under test was made by the fixture's SetUp, so this test reads a finished window
    // and makes none itself.
    EXPECT_EQ(wnd->GetWindowTitle(), L"Velkan互动直播");
    const toolkit::CRect rc = wnd->GetNativeWindowRect();
    // The margins centre 1366 x 768 on a 1920 x 1080 screen: (1920 - 1366) / 2 = 277 across and
    // (1080 - 768) / 2 = 156 down.
    EXPECT_EQ(rc, toolkit::CRect(277, 156, 277 + 1366, 156 + 768));
    EXPECT_TRUE(wnd->IsWindowVisible());
    // Asking the registry to get or create the main window gives back the one that stands already;
    // a second one would have another address and fail here.
    EXPECT_EQ(IWndManager::GetOrCreate<MainWnd>(Get<IWndManager>()), wnd);
    EXPECT_EQ(MainWnd::Instance(), wnd);
    EXPECT_EQ(wnd->GetBigView(), dynamic_cast<BitmapWnd*>(Ctl("video_view_big")));
    EXPECT_EQ(wnd->GetLiveRoomMaster(), Ctl("liveroom_master"));
    wnd->SetUserId("u1");
    EXPECT_EQ(wnd->GetUserId(), "u1");
    // The peer hands out the flag by reference, so the test can raise it without running an entry.
    // ReturnToList below must then lower it and also ask for the list again.
    LiveRoomManagerTestPeer::Entering(room) = true;
    EXPECT_TRUE(room->Entry().IsEnteringRoom());
    wnd->ReturnToList();
    EXPECT_FALSE(room->Entry().IsEnteringRoom());
    EXPECT_EQ(RoomCalls().back(), "ShowLiveList(1,1000)");
}

// The controller keeps whether an entry the user started is under way; the home page the window shows ends it, as
// going back to the list does.
TEST_F(MainWndServerTest, TheHomePageEndsTheEntryTheUserStarted) {
    // The flag is raised by hand first; without that the last check would hold even if
    // ShowHomePage left it alone.
    LiveRoomManagerTestPeer::Entering(room) = true;
    wnd->ShowHomePage();
    EXPECT_FALSE(room->Entry().IsEnteringRoom());
}

// On a 1280 x 1024 screen with a 40-pixel panel at its foot, the 1366 x 768 window cannot be centred on the screen
// without its left edge off it: it goes into the work area, its title bar reachable.
class MainWndSmallScreenTest : public MainWndPanelsTest {
protected:
    // The display and its monitor are set before the base SetUp, because that call opens the main
    // window and the window picks its place from the screen it finds then.
    void SetUp() override {
        win::test::SetPrimaryDisplay(win::DisplayConfig{1280, 1024, 32, 1});
        win::MonitorInfo monitor;
        monitor.handle = 0x10001;
        monitor.deviceName = "\\\\.\\DISPLAY1";
        monitor.monitorRect = win::RECT{0, 0, 1280, 1024};
        // The work area ends at 984, which is 1024 less the 40 pixels of the panel; its width
        // stays the full 1280.
        monitor.workRect = win::RECT{0, 0, 1280, 984};
        monitor.primary = true;
        win::test::SetMonitors({monitor});
        MainWndPanelsTest::SetUp();
    }
    // The window is torn down while the small display still stands, and the default display comes
    // back last, so that the next test does not open on 1280 x 1024.
    void TearDown() override {
        MainWndPanelsTest::TearDown();
        win::test::ResetDisplay();
    }
};

TEST_F(MainWndSmallScreenTest, TheWindowLargerThanTheScreenStandsInsideTheWorkArea) {
    // Centring on the screen gives (1280 - 1366) / 2 = -43 across and (1024 - 768) / 2 = 128 down.
    // The negative left edge is moved to 0 while 128 stays, since the bottom at 896 is still above
    // 984. The right edge lies 86 pixels past the screen, because the width does not fit.
    const toolkit::CRect rc = wnd->GetNativeWindowRect();
    EXPECT_EQ(rc, toolkit::CRect(0, 128, 1366, 128 + 768));
}

// The quiz, sign-in, lottery and mute buttons reach the controller's flows, which open their windows or ask the
// platform.
TEST_F(MainWndServerTest, TheRoomToolButtonsReachTheirFlows) {
    constexpr const char* kMutePath = "/learn/app/clientapi/live/liveRoomMute.do";
    constexpr const char* kUnmutePath = "/learn/app/clientapi/live/liveRoomUnmute.do";
    IWndManager* wnds = Get<IWndManager>();
    // The identity is "1" and the live anchor defaults to the logged-in user, so this half runs as
    // the presenter. The replies are routed before any click, since a click may send its request
    // at once.
    Room("1");
    server.Route("GET", "/learn/app/clientapi/live/room/lottery/queryLotteryList.do",
                 chatroomtest::Reply("8", Json::Value(), ""));
    server.Route("POST", kMutePath, chatroomtest::Reply("0", Json::Value(Json::objectValue)));
    server.Route("POST", kUnmutePath, chatroomtest::Reply("0", Json::Value(Json::objectValue)));
    Click("btn_que_anchor");
    Click("btn_exam_anchor");
    Click("btn_sign_in_anchor");
    Click("btn_lottery");
    EXPECT_NE(IWndManager::Find<QueAnchorWnd>(wnds), nullptr);
    EXPECT_NE(IWndManager::Find<ExamAnchorWnd>(wnds), nullptr);
    EXPECT_NE(IWndManager::Find<SignInWnd>(wnds), nullptr);
    EXPECT_NE(IWndManager::Find<LiveLotteryWnd>(wnds), nullptr);
    // The platform's answer is told to the room before the next request may go.
    const size_t told = sdk->CallsOf("SendCustomMessage(").size();
    // The mute is known to be finished when one more custom message has gone out than before the
    // click. Counting from a baseline keeps messages sent earlier in the test from ending the wait
    // too soon.
    Click("btn_mute_all");
    ASSERT_TRUE(PumpUntil([&] { return sdk->CallsOf("SendCustomMessage(").size() > told; }));
    EXPECT_EQ(server.RequestsTo(kMutePath).size(), 1u);
    Click("btn_mute_all_off");
    ASSERT_TRUE(PumpUntil([&] { return server.RequestsTo(kUnmutePath).size() == 1; }));
    Settle();
    // The presenter's windows are closed before the viewer's half, which checks that no sign-in
    // window exists: one left open here would be found there.
    IWndManager::Find<QueAnchorWnd>(wnds)->Close();
    IWndManager::Find<ExamAnchorWnd>(wnds)->Close();
    IWndManager::Find<SignInWnd>(wnds)->Close();
    IWndManager::Find<LiveLotteryWnd>(wnds)->Close();
    toolkit::test::RunUntilIdle();

    // The same user comes back as a viewer while "a1" presents. The sign-in is closed on the room
    // record before the button is clicked, as the click decides by that state.
    Room("3", "a1")->signInOpen = false;
    Click("btn_que_viewer");
    Click("btn_exam_viewer");
    Click("btn_sign_in_viewer");
    EXPECT_NE(IWndManager::Find<QueViewerWnd>(wnds), nullptr);
    EXPECT_NE(IWndManager::Find<ExamViewerWnd>(wnds), nullptr);
    EXPECT_EQ(IWndManager::Find<SignInWnd>(wnds), nullptr);
    // With the sign-in closed a viewer gets no window and nothing is asked.
    EXPECT_TRUE(server.RequestsTo("/learn/app/clientapi/live/signin/signedlist.do").empty());
    IWndManager::Find<QueViewerWnd>(wnds)->Close();
    IWndManager::Find<ExamViewerWnd>(wnds)->Close();
    toolkit::test::RunUntilIdle();
}

// Controls whose action is a recorded controller call are checked through RoomCalls, the others
// through the log line, the message box or the window they lead to. The steps share one room and
// one registry, so a window is closed before a later step that it would disturb, and the calls and
// boxes are cleared before they are read.
TEST_F(MainWndServerTest, EachForwardingRowCallsItsControllerSlot) {
    Room("1");
    // The money controls reach their written operations (whose flows are tested with the controller): the luck
    // draw's window first (an open red-packet window keeps it closed), then the red-packet window, the room's
    // payment and the effects.
    ClearRoomCalls();
    // FireCommand returns whether somebody consumed the command, so a button that is no longer
    // wired fails here before its effect is looked for.
    ASSERT_TRUE(Ctl("btn_luck_draw")->FireCommand());
    WndGroup* prizes = Get<IWndManager>()->FindGroup(IWndManager::KeyOf<CPrizeGiftWnd>());
    ASSERT_TRUE(prizes && prizes->Find(""));
    prizes->Find("")->Close();
    ASSERT_TRUE(Ctl("btn_send_red_packet")->FireCommand());
    SendRedPacketWnd* redPacket = IWndManager::Find<SendRedPacketWnd>(Get<IWndManager>());
    ASSERT_NE(redPacket, nullptr);
    redPacket->Close();
    ASSERT_TRUE(Ctl("btn_trail_payscore")->FireCommand());
    EXPECT_NE(LogLine("PayLiveRoom room:R1"), "");
    ASSERT_TRUE(Ctl("btn_effect")->FireCommand());
    EXPECT_NE(LogLine("UseEffect room:R1"), "");
    // None of the four money controls goes through a recorded room call, which is why two of them
    // are looked for in the log and two by their windows.
    EXPECT_TRUE(RoomCalls().empty());
    const struct {
        const char* control;
        const char* call;
    } rows[] = {
        // Last: returning to the list leaves the room.
        {"btn_main_refresh_list", "ShowLiveList(1,1000)"},
        {"btn_return_list", "ShowLiveList(1,1000)"},
        {"btn_return_list_guest", "ShowLiveList(1,1000)"},
        {"btn_anchor_end_liveing_guest", "ShowLiveList(1,1000)"},
    };
    // The calls are cleared per row, so that calls[0] is the first thing this button caused and
    // not something left by the row before.
    for (const auto& row : rows) {
        ClearRoomCalls();
        toolkit::SWindow* control = Ctl(row.control);
        ASSERT_NE(control, nullptr) << row.control;
        EXPECT_TRUE(control->FireCommand()) << row.control;
        const std::vector<std::string> calls = RoomCalls();
        ASSERT_FALSE(calls.empty()) << row.control;
        EXPECT_EQ(calls[0], row.call) << row.control;
        // Returning to the list leaves the room, whose leave calls steps of its own after the one forwarded call.
        if (calls[0].rfind("ShowLiveList", 0) != 0) EXPECT_EQ(calls.size(), 1u) << row.control;
        // Leaving the room may add calls after the first, but the list itself must be asked for
        // once: a button that is wired twice would give 2 here.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), row.call), 1) << row.control;
    }
    // The room again, once the leave of the list rows is over.
    ASSERT_TRUE(PumpUntil([&] { return !LiveRoomManagerTestPeer::Pausing(room); }));
    // The rows above left the room, and the buttons that follow need one. It is entered after the
    // pause of that leave has ended, so the leave cannot work on the new room.
    Room("1");
    // The courseware button reaches the controller, which opens the courseware window while nothing is presented.
    ASSERT_TRUE(Ctl("btn_courseware")->FireCommand());
    CoursewareMgrWnd* courseware = IWndManager::Find<CoursewareMgrWnd>(Get<IWndManager>());
    ASSERT_NE(courseware, nullptr);
    courseware->Close();
    toolkit::test::RunUntilIdle();
    // The share stops reach the controller's own operations; nothing is shared here.
    ClearRoomCalls();
    // Boxes gathers the texts since the last clear. After this clear the closed whiteboard gives
    // one box, and the same single text is expected again after the three other stops, which shows
    // that they asked the user nothing.
    boxes.shown.clear();
    ASSERT_TRUE(Ctl("tool_close")->FireCommand());
    EXPECT_EQ(Boxes(), "课件白板未开启|");
    ASSERT_TRUE(Ctl("btn_share_off")->FireCommand());
    EXPECT_NE(LogLine("ShareOff share state:0"), "");
    ASSERT_TRUE(Ctl("btn_music_off")->FireCommand());
    EXPECT_NE(LogLine("ShareMediaProcessOff accompany state:0"), "");
    ASSERT_TRUE(Ctl("btn_video_pause")->FireCommand());
    EXPECT_NE(LogLine("ShareMediaControl cmd_pause:-1,0!"), "");
    EXPECT_TRUE(RoomCalls().empty());
    EXPECT_EQ(Boxes(), "课件白板未开启|");
    // The request and product buttons open the controller's windows.
    for (const char* control : {"btn_anchor_play_ctrl", "btn_assistwnd"}) {
        // Both buttons lead to the same AnchorAskWnd. It stays open over both passes and is closed
        // after the product list has been checked.
        ASSERT_NE(Ctl(control), nullptr) << control;
        EXPECT_TRUE(Ctl(control)->FireCommand()) << control;
        EXPECT_NE(IWndManager::Find<AnchorAskWnd>(Get<IWndManager>()), nullptr) << control;
    }
    Json::Value products;
    Json::Value product;
    product["id"] = "p1";
    products["list"].append(product);
    // The reply must be in place before the button is pressed, because the list window fetches its
    // products when it opens. One product, "p1", is enough to see the reply arrive.
    server.Route("GET", "/learn/app/clientapi/live/recommend/products/mixList.do", chatroomtest::Reply("0", products));
    ASSERT_NE(Ctl("btn_recommend_products"), nullptr);
    EXPECT_TRUE(Ctl("btn_recommend_products")->FireCommand());
    auto* list = IWndManager::Find<LiveRecommendProductsViewList>(Get<IWndManager>());
    ASSERT_NE(list, nullptr);
    // The window exists at once but its products come with the platform's reply, so the count is
    // waited for and not read directly.
    ASSERT_TRUE(PumpUntil([&] { return list->Products().size() == 1; }));
    list->Close();
    if (auto* ask = IWndManager::Find<AnchorAskWnd>(Get<IWndManager>())) ask->Close();
    toolkit::test::RunUntilIdle();
    // The full-screen button opens the viewer, the license links their page windows.
    ASSERT_NE(Ctl("btn_zoom_in"), nullptr);
    EXPECT_TRUE(Ctl("btn_zoom_in")->FireCommand());
    auto* viewer = IWndManager::Find<FullScreenViewerWnd>(Get<IWndManager>());
    ASSERT_NE(viewer, nullptr);
    viewer->Close();
    for (const auto& [control, page] : {std::pair<const char*, const char*>{"btn_license_detail_school", "schoolProto"},
                                        {"btn_license_detail_tessera", "tesseraProto"}}) {
        ASSERT_NE(Ctl(control), nullptr) << control;
        EXPECT_TRUE(Ctl(control)->FireCommand()) << control;
        // The two licence pages are shown in QueMainWnd windows, so they are found in that type's
        // group, under the page's name as key. The group may not exist before a page has been
        // opened, hence the null check.
        WndGroup* pages = Get<IWndManager>()->FindGroup(IWndManager::KeyOf<QueMainWnd>());
        IWnd* opened = pages ? pages->Find(page) : nullptr;
        ASSERT_NE(opened, nullptr) << control;
        opened->Close();
    }
    toolkit::test::RunUntilIdle();
    // The pass-code button opens the controller's dialog (closed here from its own loop).
    int secretShown = 0;
    // The dialog runs its own loop inside FireCommand, so nothing after that call runs until it is
    // closed. The step that closes it has to be queued beforehand.
    auto script = uitest::ModalScript::Install();
    script->Then([&secretShown] {
        // The dialog is not in the registry here, so it is taken from the active window, whose
        // user data holds the host object. The dynamic_cast then makes sure that the active window
        // really is the pass-code dialog.
        auto* dlg = dynamic_cast<LoginSecretWnd*>(
            reinterpret_cast<toolkit::SHostWnd*>(win::GetWindowLongPtr(win::GetActiveWindow(), win::GWLP_USERDATA)));
        // An ASSERT inside the lambda leaves the lambda and not the test. The counter raised after
        // it, checked at the end, tells whether the step got this far.
        ASSERT_NE(dlg, nullptr);
        ++secretShown;
        toolkit::test::Click(dlg->FindChildByName("btn.close"));
    });
    EXPECT_TRUE(Ctl("btn_secret_login")->FireCommand());
    uitest::ModalScript::Uninstall();
    EXPECT_EQ(secretShown, 1);
    // The real-name link opens the verification window (the check is not limited to required cases).
    EXPECT_TRUE(Ctl("btn_no_read_name_verify")->FireCommand());
    auto* verify = IWndManager::Find<RealNameVerifyWnd>(Get<IWndManager>());
    ASSERT_NE(verify, nullptr);
    verify->Close();
    toolkit::test::RunUntilIdle();
    // The settings button reaches the controller, which refuses the settings window inside a room.
    ClearRoomCalls();
    boxes.shown.clear();
    ASSERT_TRUE(Ctl("btn_setting")->FireCommand());
    // The refusal is seen as a message box, and the empty list of calls after it shows that no
    // room step was started on the way.
    EXPECT_EQ(Boxes(), "不能在直播中修改设置|");
    EXPECT_TRUE(RoomCalls().empty());
    ASSERT_TRUE(Ctl("btn_live_answer")->FireCommand());
    // Create gives the recording double that the window's command also reaches, so its counter
    // shows that one start went through.
    EXPECT_EQ(FakeLiveAnswerManager::Create()->starts, 1);
    ASSERT_TRUE(Ctl("btn_im_que_anchor")->FireCommand());
    ASSERT_TRUE(Ctl("btn_im_que_viewer")->FireCommand());
    // The two buttons reach the same query and differ in its argument: true for the presenter's
    // button and false for the viewer's. The recorded order is the order of the two clicks.
    EXPECT_EQ(FakeImQueManager::Create()->queries, (std::vector<bool>{true, false}));
    // The presenter's raise-hand button opens the hand-up window.
    ASSERT_TRUE(Ctl("btn_raise_hand_admin")->FireCommand());
    auto* handup = IWndManager::Find<GuestHandupWnd>(Get<IWndManager>());
    ASSERT_NE(handup, nullptr);
    EXPECT_TRUE(handup->IsWindowVisible());
    handup->Close();
    toolkit::test::RunUntilIdle();
    // The raise-hand buttons reach the controller's written flow, which checks the devices once hand raising is on.
    Room("3")->viewerApplyOpen = true;
    for (const char* control : {"btn_raise_hand_viewer", "btn_raise_hand_viewer_off"}) {
        // Both buttons write the same log line, so the count before the click is the baseline. The
        // check of the devices ends later than the click, which is why the new line is waited for.
        const size_t checks = log.Count("RaiseHandleViewer CheckDevicesList code:");
        ASSERT_TRUE(Ctl(control)->FireCommand()) << control;
        EXPECT_TRUE(trdtest::PumpUntil([&] { return log.Count("RaiseHandleViewer CheckDevicesList code:") > checks; }))
            << control;
    }
}

TEST_F(MainWndServerTest, UnknownNamesFallThroughWhileBankAndVerifiedAreConsumed) {
    ClearRoomCalls();
    // FireCommand is false for a control whose name has no handler. The two names after it do have
    // one: the click is consumed, yet no call reaches the controller.
    EXPECT_FALSE(Ctl("text_room_topic")->FireCommand());
    EXPECT_TRUE(Ctl("btn_bank_system")->FireCommand());
    EXPECT_TRUE(Ctl("btn_read_name_verify")->FireCommand());
    EXPECT_TRUE(RoomCalls().empty());
    // The window's own commands consume their clicks.
    EXPECT_TRUE(Ctl("btn_start2")->FireCommand());
    EXPECT_TRUE(RoomCalls().empty());
    EXPECT_EQ(log.Count("Start OnLive rmDetail"), 1u) << "the controller's own start, refused outside a room";
}

TEST_F(MainWndServerTest, EndLiveButtonActsOnlyForTheAnchor) {
    // The presenting anchor is asked before going down (declined here); the others are not asked.
    for (const char* identity : {"1", "4", "3"}) {
        // The live anchor is "u1" in all three rooms, so the identity alone differs and the result
        // depends on the role, not on who presents.
        Room(identity);
        boxes.shown.clear();
        // Answer 2 declines the question. The presenter therefore stays in the live and the loop
        // can go on to the next identity.
        boxes.answers = {2};
        Ctl("btn_anchor_end_liveing")->FireCommand();
        // The expected text is chosen by comparing with a std::string, because comparing two const
        // char pointers would compare addresses. For "4" and "3" the expected text is empty, which
        // means that no box came up.
        EXPECT_EQ(Boxes(), identity == std::string("1") ? "确认下麦并结束直播吗？|" : "") << identity;
    }
    // The assistant's end control asks to end the live for everybody.
    Room("4");
    boxes.shown.clear();
    boxes.answers = {2};
    Ctl("btn_anchor_end_liveing_admin")->FireCommand();
    EXPECT_EQ(Boxes(), "结束直播将解散所有观众，确认结束并关闭本场直播吗？|");
}

TEST_F(MainWndServerTest, WhiteboardToolsSendTheirNumberAndZeroWhenUnticked) {
    // The helper uses ASSERT, which leaves the helper alone. The wrapper stops this test too, as
    // the tool numbers mean nothing without an open board.
    ASSERT_NO_FATAL_FAILURE(OpenBlankBoard());
    VKLiveWbss::IDoc* doc = VKLiveWbss::IDoc::GetInstance();

    ShowRoomPage();
    // The second argument, 1, presents a whiteboard and not courseware, which is why the closing
    // button reads "结束白板" below.
    wnd->SetShareWndless(true, 1);
    toolkit::test::RunUntilIdle();
    ASSERT_TRUE(Visible("doc_toolbar"));
    EXPECT_TRUE(Visible("btn_newpage"));
    EXPECT_EQ(Text("tool_close"), "结束白板");
    const struct {
        const char* name;
        int tool;
    } rows[] = {{"tool_pen", 1},  {"tool_mark", 2}, {"tool_laser", 3}, {"tool_circle", 4},
                {"tool_rect", 5}, {"tool_text", 6}, {"tool_arrow", 7}};
    for (const auto& row : rows) {
        ASSERT_TRUE(toolkit::test::Click(Ctl(row.name))) << row.name;
        toolkit::test::RunUntilIdle();
        EXPECT_TRUE(Ctl(row.name)->IsChecked()) << row.name;
        // The button's own tick and the tool held by the real document are checked together: the
        // first shows the click arrived, the second that its number was passed on. Going from one
        // row to the next replaces the tool without sending 0 in between.
        EXPECT_EQ(doc->GetTool(), row.tool) << row.name;
    }
    // A ticked tool clicked again is unticked and sends tool 0.
    ASSERT_TRUE(toolkit::test::Click(Ctl("tool_arrow")));
    toolkit::test::RunUntilIdle();
    EXPECT_FALSE(Ctl("tool_arrow")->IsChecked());
    EXPECT_EQ(doc->GetTool(), 0);
    // A tool is ticked again before the presenting ends, so that the loop below can show that the
    // end unticks it; the arrow was already unticked by hand.
    ASSERT_TRUE(toolkit::test::Click(Ctl("tool_pen")));
    wnd->SetShareWndless(false, 1);
    EXPECT_FALSE(Visible("doc_toolbar"));
    EXPECT_FALSE(Visible("btn_newpage"));
    for (const auto& row : rows) EXPECT_FALSE(Ctl(row.name)->IsChecked()) << row.name;
    // The document comes from GetInstance and is not owned by the window, so the board is closed
    // here and not left open for whoever uses the document next.
    doc->Close();
}

TEST_F(MainWndServerTest, SystemCloseAsksTheControllerToQuitAndDestroysNothing) {
    // Each close asks the controller to quit, which asks the user; cancelling keeps the window.
    auto script = uitest::ModalScript::Install();
    std::vector<std::wstring> asked;
    // One step is queued for each of the two closes, the title bar's button and WM_CLOSE. Both
    // questions are modal, so their answers must be waiting before the closes are sent.
    for (int i = 0; i < 2; ++i) {
        script->Then([&asked] {
            auto* box = dynamic_cast<MyMsgBox*>(toolkit::test::InnermostModal());
            ASSERT_NE(box, nullptr);
            asked.push_back(box->GetContent());
            // Button 2 is the cancel answer; the text is copied first, because the box goes away
            // once it is answered.
            box->OnBtnClick(2);
        });
    }
    const size_t before = log.Count("quit app do:0");
    ASSERT_TRUE(Ctl("btn_close")->FireCommand());
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(log.Count("quit app do:0"), before + 1);
    // SendMessage returns after the window has handled the message, including the question inside
    // it, so the log can be read without running the message loop.
    wnd->SendMessage(win::WM_CLOSE, 0, 0);
    EXPECT_EQ(log.Count("quit app do:0"), before + 2);
    EXPECT_EQ(asked, (std::vector<std::wstring>{L"是否退出？", L"是否退出？"}));
    // No step left over means that both questions were really shown; a close without a question
    // would leave one here.
    EXPECT_EQ(script->StepsLeft(), 0u);
    uitest::ModalScript::Uninstall();
    EXPECT_FALSE(log.Contains("app ready to quit"));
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
    // Maximised, the list keeps 12 pixels free at its right, and after the restore further down it
    // keeps 2. The margins are measured against the content window, so they do not depend on the
    // size of the screen.
    EXPECT_EQ(list->GetWindowRect().right, content->GetWindowRect().right - 12);
    EXPECT_EQ(list->GetWindowRect().left, content->GetWindowRect().left + 1);
    // The effects are placed over the new big view 200 ms later.
    toolkit::SWindow* ring = Ctl("effect_ring");
    const toolkit::CSize before = ring->GetWindowRect().Size();
    // The clock is moved by hand, so the delay can be checked to the millisecond: after 199 ms the
    // ring still has its old size, and one more millisecond completes the 200.
    Ms(199);
    EXPECT_EQ(ring->GetWindowRect().Size(), before);
    Ms(1);
    const toolkit::CRect big = Ctl("big_view")->GetWindowRect();
    // The ring must cover the big view both ways and may be larger, since effects keep their own
    // proportions and are not stretched to fit.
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
        // The button is looked for below its holder and not in the whole window, so that the one
        // belonging to this control is pressed.
        toolkit::SWindow* button = Ctl(row.holder)->FindChildByName(std::string(row.button));
        ASSERT_NE(button, nullptr);
        button->FireCommand();
        toolkit::test::RunUntilIdle();
        // Both popups are SliderWnd windows and share one group; the layout name is the key that
        // tells them apart.
        WndGroup* group = Get<IWndManager>()->FindGroup(IWndManager::KeyOf<SliderWnd>());
        ASSERT_NE(group, nullptr);
        auto* popup = dynamic_cast<SliderWnd*>(group->Find(row.key));
        ASSERT_NE(popup, nullptr) << row.key;
        EXPECT_TRUE(popup->IsWindowVisible()) << row.key;
        const toolkit::CRect rc = popup->GetNativeWindowRect();
        const toolkit::CRect b = button->GetWindowRect();
        // The popup's rectangle is in screen coordinates and the button's is relative to the
        // window, so the window's corner is added. The popup's middle lies dx right of the
        // button's left edge.
        EXPECT_EQ((rc.left + rc.right) / 2, wndRc.left + b.left + row.dx) << row.key;
        // The negative dy puts the popup's foot above the button: 4 pixels above its top for the
        // microphone and 8 for the player.
        EXPECT_EQ(rc.bottom, wndRc.top + b.top + row.dy) << row.key;
    }
}

TEST_F(MainWndServerTest, AccessRulesShowAndEnableByRole) {
    // The roles as rooms: the user's identity ("" no room), the presenter ("" nobody) and the live mode.
    struct Role {
        const char* name;
        const char* identity;
        const char* liveAnchor;
        int liveMode;
    };
    const Role roles[] = {
        {"anchor", "1", "", 0},  {"live anchor", "1", "u1", 0}, {"guest", "3", "a1", 0},
        {"admin", "4", "a1", 0}, {"no room", "", "", 0},        {"audio room", "1", "u1", 1},
    };
    // Per control: visible and enabled for each role in the order above ('-' hidden, 'd' shown disabled, 'e' shown
    // enabled, 's' shown).
    const struct {
        const char* control;
        // The character at position r belongs to roles[r]. For btn_share_screen, "de----" means
        // shown but disabled for the anchor who is not live, enabled for the live anchor, and
        // hidden for the other four, the audio room among them.
        const char* states;
    } rows[] = {
        {"liveroom_toolbar", "ss-s-s"},
        {"btn_share_screen", "de----"},
        {"btn_courseware_wbss2", "ee-e--"},
        {"btn_anchor_end_liveing", "-e---e"},
        {"btn_anchor_end_liveing_admin", "---e--"},
        {"role_guest_title", "--s---"},
        {"role_anchoradmin_title", "ss-s-s"},
        {"ckb_question", "--s---"},
        {"btn_return_list_guest", "--s---"},
        {"netwokuploadcpu", "ss----"},
        {"volume_control", "---s--"},
        {"anchor_mic_control", "-s---s"},
    };
    // A user without the company limit (the fixture's login sets it, which hides the picture share for everybody).
    ASSERT_EQ(DoLogout().code, 0);
    sessiontest::Result login;
    session->Login("alice", "Secret1", "", "AppName", false, true, sessiontest::Into(login));
    ASSERT_TRUE(Wait(login));
    ASSERT_EQ(login.code, 0) << login.text;
    ASSERT_FALSE(room->IsCompanyLimit());
    for (size_t r = 0; r < std::size(roles); ++r) {
        const Role& role = roles[r];
        // An empty identity stands for being in no room, so the current room is left and none is
        // entered.
        if (*role.identity) {
            Room(role.identity, role.liveAnchor, role.liveMode);
        } else {
            LeaveParsedRoom();
        }
        // The rules are applied again after the change of room, so that the states read below
        // belong to this role and not to the one before.
        room->RefreshAcl();
        for (const auto& row : rows) {
            toolkit::SWindow* w = Ctl(row.control);
            ASSERT_NE(w, nullptr) << row.control;
            const char want = row.states[r];
            EXPECT_EQ(w->IsVisible(), want != '-') << row.control << " for " << role.name;
            // Enabling is compared for 'd' and 'e' alone. An 's' leaves it open, and for a hidden
            // control it does not matter.
            if (want == 'd' || want == 'e') EXPECT_EQ(!w->IsDisabled(), want == 'e') << row.control << " " << role.name;
        }
    }
}

// ---- Display ----

TEST_F(MainWndServerTest, ResetRoomViewPutsTheRoomPageBackToItsStart) {
    // The page is first moved away from its start state by the calls below. Without them many of
    // the later checks would hold on a fresh page even if ResetRoomView did nothing.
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
    // This one goes the other way: the reset has to show the gift notice again, so it is hidden
    // beforehand.
    Ctl("gift_notify")->SetVisible(false, true);
    wnd->ResetRoomView();
    EXPECT_EQ(Text("text_member_count"), "0");
    EXPECT_EQ(Text("text_member_count2"), "0");
    EXPECT_EQ(Text("text_gift_count"), "0");
    EXPECT_EQ(Text("text_like_count2"), "0");
    // With no presenter known the label keeps its prefix and shows two dashes, in place of the
    // "Ann" set above.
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
    EXPECT_FALSE(Visible("window_group_discuss_entry"));
    EXPECT_EQ(Text("text_network"), "--ms");
    EXPECT_EQ(Text("text_live_duration_guest"), "00:00:00");
    EXPECT_FALSE(Visible("trail_bar"));
    EXPECT_FALSE(Visible("gift_goldbox"));
    EXPECT_FALSE(Visible("speech_count"));
    EXPECT_FALSE(Ctl("btn_stream_quality_changed")->IsDisabled());
    wnd->ShowHomePage();
    EXPECT_EQ(Text("text_room_topic"), "Velkan互动直播首页");
    // The main tab has the home page at 0 and the room page at 1. ResetRoomView left the page
    // itself alone, so ShowHomePage is what switches it.
    EXPECT_EQ(dynamic_cast<toolkit::STabCtrl*>(Ctl("main_tabctrl"))->GetCurSel(), 0);
}

TEST_F(MainWndServerTest, BadgesHideAtZeroAndBelow) {
    // The 5 comes first so that the badges are visible when the 0 arrives; the zero then has
    // something to hide. The -3 shows that a count below zero is treated like none.
    for (int n : {5, 0, -3}) {
        toolkit::SWindow* badge = wnd->SetHandupCount(n);
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->IsVisible(), n > 0) << n;
        wnd->SetExamCount(n);
        EXPECT_EQ(Visible("exam_count"), n > 0) << n;
        // The count read back is never below zero here: after -3 it is 0, so a caller does not
        // have to guard against a negative badge.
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
    // The logged-in user is "u1". Situations 20 and 21 are shown as announcements. Situation 7 is
    // shown when it comes in a single conversation and either the user is the live anchor or the
    // user sent it. Situation 3 stays off the bar even in a single conversation with the live
    // anchor.
    const struct {
        int situation;
        bool single;
        const char* liveAnchor;
        const char* sender;
        bool shown;
        const char* title;
    } rows[] = {
        {20, false, "a1", "s1", true, "公告:"}, {21, false, "a1", "s1", true, "公告:"},
        {7, false, "u1", "s1", false, ""},      {7, true, "u1", "s1", true, "助教提醒您:"},
        {7, true, "a1", "s1", false, ""},       {7, true, "a1", "u1", true, "助教提醒您:"},
        {3, true, "u1", "s1", false, ""},
    };
    for (const auto& row : rows) {
        Room("1", row.liveAnchor);
        ShowRoomPage();
        // A full display time passes before the row's message, so that a bar still standing from
        // an earlier row cannot be taken for this row's.
        Ms(30000);
        ASSERT_FALSE(Visible("anchor_assiant_msg"));
        Im::ImMsg* msg = MakeChatRoomTextMsg(row.situation, row.sender, "S", "R1", "第一行公告");
        if (row.single) {
            // Without this conversation the message is one to the whole room; the single
            // conversation is what separates the two rows with situation 7 under "u1". The test
            // gives up its own reference as soon as the message has the conversation.
            auto* conv = new Im::ConvSingle(row.sender, "R1");
            msg->SetConversation(conv);
            conv->Release();
        }
        wnd->AppendChatMessage(msg);
        // The test releases its reference right after the append, so the chat view has to keep its
        // own for the message list counted later.
        msg->Release();
        EXPECT_EQ(Visible("anchor_assiant_msg"), row.shown) << row.situation << " " << row.liveAnchor;
        if (!row.shown) continue;
        EXPECT_EQ(Text("public_title"), row.title);
        EXPECT_EQ(Text("public_content"), "第一行公告");
        // The bar is checked 1 ms before the thirty seconds are over and again once they are.
        Ms(29999);
        EXPECT_TRUE(Visible("anchor_assiant_msg"));
        Ms(1);
        EXPECT_FALSE(Visible("anchor_assiant_msg"));
    }
    auto* viewer = dynamic_cast<ChatViewer*>(Ctl("chat_viewer_all"));
    // The seven messages are all in the chat list, including those the bar did not show: the bar
    // is an extra place for a message and does not replace the chat. The count also shows that
    // entering the room again did not empty the list.
    EXPECT_EQ(viewer->GetMessages().size(), std::size(rows));
    // A long notice makes the bar taller; the close button hides it at once.
    const int shortHeight = Ctl("anchor_assiant_msg")->GetWindowRect().Height();
    // The text has 660 characters, far more than one line of the bar holds, so the bar has to grow
    // to show it.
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
    // The second cover is a real and readable picture of 1620 x 1620. Its tile must still fall
    // back to the colour, so what is tested is its size and not a broken file.
    ASSERT_TRUE(big.Init(1620, 1620, nullptr));
    ASSERT_TRUE(big.SaveToPng(huge));
    std::vector<LiveRoomViewData2*> items;
    for (int i = 0; i < 6; ++i) {
        auto* item = new LiveRoomViewData2;
        item->roomId = "R" + std::to_string(i);
        // Item 0 has a usable picture, item 1 the oversized one, and items 2 to 5 none.
        item->coverPath = i == 0 ? picture : i == 1 ? huge : "";
        // The flag alternates: items 0, 2 and 4 count as not loaded yet and must show the loading
        // mark, the odd ones must not. It is independent of whether the picture or the colour is
        // shown.
        item->coverLoaded = i % 2;
        items.push_back(item);
    }
    wnd->SetLiveList(items);
    toolkit::test::RunUntilIdle();
    auto* list = dynamic_cast<toolkit::SListView*>(Ctl("live_list"));
    // The first two entries are left empty, since the background colour is compared from index 2
    // on; the place in the table is the item's index.
    const char* colours[] = {"", "", "#fae29f", "#b4cce8", "#c6c4e0", "#e9b2b2"};
    for (int i = 0; i < 6; ++i) {
        list->EnsureVisible(i);  // a tile is made once it shows
        toolkit::SItemPanel* tile = list->GetItemPanel(i);
        ASSERT_NE(tile, nullptr) << i;
        // SetLiveItemCover gets the item alone and reaches the tile through it, so the tile has to
        // be attached before the call.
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
    // The test's references are dropped at the very end, as the loop above still reads the items.
    for (LiveRoomViewData2* item : items) item->Release();
}

}  // namespace

namespace {

// A frame of `w` x `h` pixels of one colour (0xAARRGGBB).
std::vector<uint32_t> Frame(int w, int h, uint32_t argb) { return std::vector<uint32_t>(size_t(w) * h, argb); }
// The pointer goes into the vector's own storage, so the frame must outlive the call it is passed
// to; a temporary would do for one statement only.
const uint8_t* Bytes(const std::vector<uint32_t>& f) { return reinterpret_cast<const uint8_t*>(f.data()); }

// The new object belongs to the caller, who has to release it; the tests do so once the room has
// taken the user.
LiveUserInfo* Member(const std::string& id, const std::string& name) {
    auto* m = new LiveUserInfo;
    m->userId = id;
    m->userName = name;
    return m;
}

VideoShowSeq Seat(int index, int connectType, const std::string& userId, bool hide, int memberType = 3,
                  bool closable = false) {
    // The member type and the closable flag are set after the construction, because the
    // constructor used here does not take them. The defaults describe a seat with member type 3
    // that cannot be closed.
    VideoShowSeq s(index, 1, connectType, userId, hide);
    s.memberType = memberType;
    s.closable = closable;
    return s;
}

TEST_F(MainWndServerTest, SeatsBindSlotsShowTheirButtonsAndCentreTheRow) {
    Room("1");
    // Just "m2" and "m4" are made members of the room. Seats of other users have no name to show,
    // which the checks of the name label below rely on.
    for (auto* m : {Member("m2", "王小明同学"), Member("m4", "Bob")}) {
        chat->AddRoomUser(m, false);
        m->Release();
    }
    ShowRoomPage();
    toolkit::SWindow* second = Ctl("second_view");
    // Two visible seats: the second shows in the second view.
    wnd->UpdateVideoViews({Seat(1, 1, "u1", false), Seat(2, 0, "m2", false, 3, true)});
    EXPECT_TRUE(second->IsVisible());
    EXPECT_FALSE(Visible("small_view_list"));
    // Seat 1 is the big view, so the slots count from the second seat: slot 1 is seat 2, here
    // drawn in the second view.
    EXPECT_EQ(wnd->GetSlotCanvas(1), second);
    // The five characters of the name are cut to the first three, followed by dots.
    EXPECT_EQ(toolkit::test::TextUtf8(second->FindChildByName("viewer_name")), "王小明...");
    EXPECT_TRUE(second->FindChildByName("btn_video_small_close")->IsVisible());
    EXPECT_TRUE(second->FindChildByName("btn_video_small_hide")->IsVisible());
    // Four visible seats, the third of them connected by video and the last one's member unknown.
    wnd->UpdateVideoViews(
        {Seat(1, 1, "u1", false), Seat(2, 0, "m2", false), Seat(3, 1, "m3", false, 3, true), Seat(4, 0, "zz", false)});
    EXPECT_FALSE(second->IsVisible());
    EXPECT_TRUE(Visible("small_view_list"));
    toolkit::SWindow* list = Ctl("small_view_list");
    // With more than two visible seats the small list takes over from the second view: slots 1 to
    // 3 hold seats 2 to 4, and GetSlotCanvas must now answer with the list's canvases.
    for (int slot = 1; slot <= 3; ++slot) {
        toolkit::SWindow* canvas = list->FindChildByName("video_view_small" + std::to_string(slot));
        EXPECT_EQ(wnd->GetSlotCanvas(slot), canvas) << slot;
        EXPECT_TRUE(Ctl(("video_view_small_" + std::to_string(slot)).c_str())->IsVisible()) << slot;
        // The switch button shows in slot 2, whose seat 3 has connect type 1; seats 2 and 4 have
        // type 0.
        EXPECT_EQ(canvas->FindChildByName("btn_video_small_switch")->IsVisible(), slot == 2) << slot;
        // Slot 1 holds "m2", a known member, so its name shows. "m3" and "zz" are not in the
        // room's user list, so their labels stay hidden.
        EXPECT_EQ(canvas->FindChildByName("viewer_name")->IsVisible(), slot == 1) << slot;
        EXPECT_EQ(canvas->FindChildByName("btn_video_small_close")->IsVisible(), slot == 2) << slot;
        // The close button carries the seat's number, one more than the slot, so slot 1 carries 2.
        // A handler shared by the slots can tell from it which seat is meant.
        EXPECT_EQ(canvas->FindChildByName("btn_video_small_close")->GetUserData(), uintptr_t(slot + 1)) << slot;
    }
    // The three containers stand side by side, centred on the list.
    const toolkit::CRect area = list->GetWindowRect();
    const toolkit::CRect first = Ctl("video_view_small_1")->GetWindowRect();
    // Each container is 206 wide, so the row of three is 618 and starts 309 left of the list's
    // middle.
    EXPECT_EQ(first.left, (area.left + area.right) / 2 - 206 * 3 / 2);
    EXPECT_EQ(Ctl("video_view_small_2")->GetWindowRect().left, first.left + 206);
    EXPECT_EQ(first.top, area.top + 17);
    // Hidden seats show their borders with the kind of member; the restore button brings the seat back.
    wnd->UpdateVideoViews({Seat(1, 1, "u1", false), Seat(2, 1, "a1", true, 1), Seat(3, 0, "m2", true)});
    EXPECT_TRUE(Visible("hide_view_border1"));
    EXPECT_TRUE(Visible("hide_view_border2"));
    // Two seats are hidden, so the third border has nothing to stand for.
    EXPECT_FALSE(Visible("hide_view_border3"));
    toolkit::SWindow* restore = Ctl("hide_view_border1")->FindChildByName("btn_video_small_restore");
    // The caption follows the member type: type 1 reads "主播窗" and type 3 "观众".
    EXPECT_EQ(toolkit::test::TextUtf8(restore), "主播窗");
    EXPECT_EQ(toolkit::test::TextUtf8(Ctl("hide_view_border2")->FindChildByName("btn_video_small_restore")), "观众");
    // The presenter's restore shows the seat again in the room's order.
    *chat->GetVideoSeqs(true) = {Seat(1, 1, "u1", false), Seat(2, 1, "a1", true, 1), Seat(3, 0, "m2", true)};
    // UpdateVideoViews changes what the window shows, while the button works on the order kept by
    // the chat service. That is why the same seats were also written there before the click.
    restore->FireCommand();
    EXPECT_FALSE((*chat->GetVideoSeqs(true))[1].hide);
    // The other hidden seat stays hidden: a border's button restores its own seat and not the
    // whole row.
    EXPECT_TRUE((*chat->GetVideoSeqs(true))[2].hide);
    // An audio-only live offers no hide button.
    Room("1", "u1", 1);
    wnd->UpdateVideoViews({Seat(1, 1, "u1", false), Seat(2, 1, "m2", false)});
    EXPECT_FALSE(second->FindChildByName("btn_video_small_hide")->IsVisible());
    // The presenter's switch exchanges the seat with the big view in the room's order.
    *chat->GetVideoSeqs(true) = {Seat(1, 1, "u1", false), Seat(2, 1, "m2", false)};
    second->FindChildByName("btn_video_small_switch")->FireCommand();
    // The two users have changed places in the service's order, so the former small seat is now
    // first and will be drawn in the big view.
    EXPECT_EQ((*chat->GetVideoSeqs(true))[0].userId, "m2");
    EXPECT_EQ((*chat->GetVideoSeqs(true))[1].userId, "u1");
}

TEST_F(MainWndServerTest, VideoFramesReachTheirCanvasAndClearingPaintsTheEmptyColour) {
    ShowRoomPage();
    BitmapWnd* big = wnd->GetBigView();
    ASSERT_NE(big, nullptr);
    const toolkit::CSize view = big->GetViewSize();
    // An empty view would have no middle pixel, so the size is checked before the pixels are read.
    ASSERT_GT(view.cx, 0);
    const auto frame = Frame(64, 48, 0xFF102030u);
    wnd->DrawVideoFrame(1, 64, 48, Bytes(frame));
    EXPECT_EQ(big->GetSrcWidth(), 64);
    // The middle is read because it lies inside the picture however the 64 x 48 frame is fitted
    // into the view; a pixel at the edge might belong to a border.
    EXPECT_EQ(big->CanvasPixel(view.cx / 2, view.cy / 2), 0xFF102030u);
    // Views 0 and 5 are not views.
    const auto other = Frame(32, 32, 0xFFFF0000u);
    wnd->DrawVideoFrame(0, 32, 32, Bytes(other));
    wnd->DrawVideoFrame(5, 32, 32, Bytes(other));
    // The frames for views 0 and 5 have another size and colour, so either would show if it had
    // been drawn into the big view.
    EXPECT_EQ(big->GetSrcWidth(), 64);
    EXPECT_EQ(big->CanvasPixel(view.cx / 2, view.cy / 2), 0xFF102030u);
    wnd->ClearVideoViews();
    EXPECT_EQ(big->CanvasPixel(view.cx / 2, view.cy / 2), BitmapWnd::kBackground);
    // The frame shows on the rendered window.
    wnd->DrawVideoFrame(1, 64, 48, Bytes(frame));
    std::shared_ptr<toolkit::IBitmap> shot = wnd->Render();
    ASSERT_NE(shot, nullptr);
    const toolkit::CRect rc = big->GetWindowRect();
    // The frame's 0xFF102030 is alpha, red, green, blue, hence the three separate values here. The
    // rendered window is compared with a tolerance and not exactly, unlike the canvas above.
    EXPECT_TRUE(uitest::Near(uitest::PixelAt(*shot, rc.CenterPoint()), toolkit::RGBA(0x10, 0x20, 0x30, 0xFF)));
}

TEST_F(MainWndServerTest, PresentingStateFollowsKindDocumentTypeAndPresenter) {
    // The toolbar shows for the presenting anchor with document type 0. With type 1 the share-off
    // control shows instead, for that anchor and for the assistant. A viewer and an anchor who is
    // not presenting get neither.
    const struct {
        const char* identity;
        const char* liveAnchor;
        int kind, docType;
        bool toolbar, shareOff;
        const char* close;
    } rows[] = {
        {"1", "u1", 1, 0, true, false, "结束白板"}, {"1", "u1", 0, 0, true, false, "结束课件"},
        {"1", "u1", 0, 1, false, true, nullptr},    {"3", "a1", 0, 0, false, false, nullptr},
        {"1", "a1", 0, 0, false, false, nullptr},   {"4", "a1", 0, 1, false, true, nullptr},
    };
    for (const auto& row : rows) {
        Room(row.identity, row.liveAnchor);
        // The presenting is ended before it is started, so that each row begins from the same
        // state whatever the row before left.
        wnd->SetShareWndless(false, row.kind, row.docType);
        wnd->SetShareWndless(true, row.kind, row.docType);
        EXPECT_TRUE(Ctl("btn_prev")->IsVisible());
        EXPECT_EQ(Ctl("doc_toolbar")->IsVisible(), row.toolbar) << row.identity << row.kind << row.docType;
        EXPECT_EQ(Ctl("anchor_share_off")->IsVisible(), row.shareOff) << row.identity << row.kind << row.docType;
        // A null text means that the toolbar does not show, so there is no caption to compare.
        if (row.close) EXPECT_EQ(Text("tool_close"), row.close);
        // For kind 0 the share-off caption is set whether or not the control is visible for this
        // role.
        if (row.kind == 0) EXPECT_EQ(Text("anchor_share_off_txt"), "结束课件");
        wnd->SetShareWndless(false, row.kind, row.docType);
        EXPECT_FALSE(Ctl("doc_toolbar")->IsVisible());
        EXPECT_FALSE(Ctl("btn_prev")->IsVisible());
    }
}

TEST_F(MainWndServerTest, MediaPositionsEndAndSeek) {
    Room("1");
    wnd->ShowMediaControls(true, false);
    EXPECT_TRUE(Visible("tab_player"));
    wnd->SetMediaDuration(100);
    // 100 seconds are 1 minute and 40 seconds; the minutes are padded with blanks to a fixed
    // width.
    EXPECT_EQ(Text("play_duration"), "   1:40");
    wnd->SetMediaPlayPos(10);
    EXPECT_EQ(Text("play_pos"), "   0:10");
    // A position behind the one shown is ignored, so the text stays at 0:10. Setting the duration
    // again starts over, after which the same 5 is accepted.
    wnd->SetMediaPlayPos(5);
    EXPECT_EQ(Text("play_pos"), "   0:10");
    wnd->SetMediaDuration(100);
    wnd->SetMediaPlayPos(5);
    EXPECT_EQ(Text("play_pos"), "   0:05");
    // The end pauses; the next position closes both shares, whose completions clear the end.
    wnd->SetMediaProgress(100);
    EXPECT_TRUE(wnd->IsMediaEnded());
    // Reaching the duration sends one pause to the controller and turns the button's tab to 0; the
    // shares are still open at this point.
    EXPECT_EQ(log.Count("ShareMediaControl cmd_pause:-1,0!"), 1u) << log.All();
    EXPECT_EQ(dynamic_cast<toolkit::STabCtrl*>(Ctl("play_pause"))->GetCurSel(), 0);
    const char* flowClose = "/learn/app/clientapi/live/webfile/flowClose.do";
    const char* stopAux = "/learn/app/clientapi/live/stopAuxStream.do";
    for (const char* path : {flowClose, stopAux}) {
        server.Route("*", path, chatroomtest::Reply("0", Json::Value(Json::objectValue)));
    }
    // The same position a second time is what closes the shares. The replies had to be routed
    // before it, since the end mark goes away only once the completions have run.
    wnd->SetMediaProgress(100);
    // The media file's stop closes the flow and the aux stream on the platform; then the music's stop (nothing
    // plays) answers at once.
    ASSERT_TRUE(PumpUntil([&] { return !wnd->IsMediaEnded(); })) << log.All();
    EXPECT_EQ(server.RequestsTo(flowClose).size(), 1u);
    // The aux stream's request may come after the end mark has gone, so it is waited for
    // separately.
    ASSERT_TRUE(PumpUntil([&] { return server.RequestsTo(stopAux).size() == 1; }));
    EXPECT_NE(LogLine("ShareMediaProcessOff accompany state:0"), "");
    // Play after the end starts from 0 (the controller refuses to play a file that is not paused).
    wnd->SetMediaProgress(100);
    boxes.shown.clear();
    Ctl("btn_video_play")->FireCommand();
    // Play after the end sends both the play command and a seek to 0. The box is the refusal of
    // the play, and the end mark is cleared in spite of it.
    EXPECT_EQ(log.Count("ShareMediaControl cmd_play:-1!"), 1u) << log.All();
    EXPECT_EQ(log.Count("ShareMediaControl cmd_seek:0"), 1u) << log.All();
    EXPECT_EQ(Boxes(), "正在暂停中，请稍候再试|");
    EXPECT_FALSE(wnd->IsMediaEnded());
    // Seeking: the slider's value over its range of the duration.
    wnd->SetMediaDuration(200);
    auto* slider = Ctl("progress_thumb");
    // The slider runs from 0 to 1000: 500 is the half of it, and half of 200 seconds gives the
    // seek to 100.
    toolkit::EventSliderPos seek(slider, 500);
    slider->FireEvent(seek);
    EXPECT_EQ(log.Count("ShareMediaControl cmd_seek:100"), 1u) << log.All();
    wnd->SetMediaProgress(50);
    // The way back uses the same scale: 50 of 200 seconds is a quarter, so the slider stands at
    // 250.
    EXPECT_EQ(dynamic_cast<toolkit::SProgress*>(slider)->GetValue(), 250);
}

TEST_F(MainWndServerTest, StartCountdownCompletesOnceAtItsEndOrOnCancel) {
    ShowRoomPage();
    std::vector<std::pair<int, std::string>> results;
    wnd->ShowDownCount([&](int code, const std::string& text) { results.emplace_back(code, text); });
    EXPECT_TRUE(Visible("down.count"));
    // The clock goes in steps of 10 ms for at most five seconds, so a countdown that never
    // completes fails the next check and does not hang the test.
    for (int i = 0; i < 500 && results.empty(); ++i) Ms(10);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], std::make_pair(0, std::string("success")));
    EXPECT_FALSE(Visible("down.count"));
    // A cancel after the end must not call the completion again.
    wnd->CancelDownCount();
    EXPECT_EQ(results.size(), 1u);
    wnd->ShowDownCount([&](int code, const std::string& text) { results.emplace_back(code, text); });
    // Cancelling completes at once with code 1 and an empty text, where the natural end gives 0
    // and "success". The caller is told either way.
    wnd->CancelDownCount();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1], std::make_pair(1, std::string()));
    // Five more seconds pass, the time allowed for the first countdown, to show that a cancelled
    // one does not complete later as well.
    for (int i = 0; i < 50; ++i) Ms(100);
    EXPECT_EQ(results.size(), 2u);
}

TEST_F(MainWndServerTest, EndCountdownShowsOneBubblePerRoomWithTheReminder) {
    ImEventLog shown(im);
    Room("1");
    ShowRoomPage();
    // 301 seconds are too early for the bubble; 91 brings it, together with one line in the chat.
    wnd->ShowEndCountdown(301);
    EXPECT_EQ(wnd->GetCountdownBubble(), nullptr);
    wnd->ShowEndCountdown(91);
    TimeCountBubbleTip* bubble = wnd->GetCountdownBubble();
    ASSERT_NE(bubble, nullptr);
    ASSERT_EQ(shown.lines.size(), 1u);
    EXPECT_EQ(shown.lines[0].text, "结束直播还有2分钟");
    // Later seconds update the same bubble and write no second reminder.
    wnd->ShowEndCountdown(90);
    EXPECT_EQ(shown.lines.size(), 1u);
    EXPECT_EQ(wnd->GetCountdownBubble(), bubble);
    bubble->Close();
    toolkit::test::RunUntilIdle();
    // Once the user has closed the bubble it stays closed for this room. ResetRoomView forgets
    // that, so the next call opens a new bubble and writes the second reminder, even for a time
    // already past.
    wnd->ShowEndCountdown(60);
    EXPECT_EQ(wnd->GetCountdownBubble(), nullptr);
    wnd->ResetRoomView();
    wnd->ShowEndCountdown(-5);
    EXPECT_NE(wnd->GetCountdownBubble(), nullptr);
    EXPECT_EQ(shown.lines.size(), 2u);
    wnd->CloseCountdownBubble();
    EXPECT_EQ(wnd->GetCountdownBubble(), nullptr);
    // The pairs fit rounding to the nearest minute with the exact half going down and one minute
    // as the least: 91 gives 2, 90 gives 1, 151 gives 3, and 20 and 0 give 1.
    for (auto [seconds, minutes] : {std::pair{91, 2}, {90, 1}, {20, 1}, {0, 1}, {300, 5}, {151, 3}})
        EXPECT_EQ(MainWnd::EndReminderMinutes(seconds), minutes) << seconds;
}

TEST_F(MainWndServerTest, DialogOwnerIsOneHiddenWindowPerRoomClosedWithItsDialogs) {
    // Outside a room the main window itself owns the dialogs; the hidden owner is made when a room
    // is current, and asking again gives the same one.
    EXPECT_EQ(wnd->GetDialogOwner(), wnd->GetHwnd());
    Room("1");
    const win::HWND owner = wnd->GetDialogOwner();
    ASSERT_NE(owner, wnd->GetHwnd());
    EXPECT_EQ(wnd->GetDialogOwner(), owner);
    EXPECT_EQ(win::GetWindowOwner(owner), wnd->GetHwnd());
    win::RECT rc;
    win::GetWindowRect(owner, &rc);
    EXPECT_EQ(rc.right - rc.left, 0);
    EXPECT_EQ(rc.bottom - rc.top, 0);
    EXPECT_TRUE(win::GetWindowText(owner).empty());
    // The dialog is created with the hidden window as owner. Closing that owner must take the
    // dialog's window along, though nobody closes the dialog itself.
    auto* dialog = new toolkit::SHostWnd();
    ASSERT_NE(dialog->Create(owner, 0, 0, 100, 100), nullptr);
    const win::HWND dialogHwnd = dialog->GetHwnd();
    wnd->CloseRoomDialogs();
    toolkit::test::RunUntilIdle();
    EXPECT_FALSE(win::IsWindow(owner));
    EXPECT_FALSE(win::IsWindow(dialogHwnd));
    // What is gone is the dialog's window, not the object, which the test made and therefore
    // deletes.
    delete dialog;
    // The registry keeps the hidden owner under the room's id; its entry must be gone too, or the
    // next request for the room would find a closed window.
    EXPECT_EQ(Get<IWndManager>()->FindGroup(IWndManager::KeyOf<HideMainWindow>())->Find("R1"), nullptr);
}

TEST_F(MainWndServerTest, MuteAllStateByRole) {
    // No room is current yet, so there is no role to choose a button for and both stay hidden.
    wnd->SetMuteAllState(true);
    EXPECT_FALSE(Visible("btn_mute_all"));
    EXPECT_FALSE(Visible("btn_mute_all_off"));
    // While the room is muted the button that ends the mute shows, otherwise the one that starts
    // it. The third row is an anchor who is not presenting: the button shows there but is
    // disabled.
    const struct {
        const char* identity;
        const char* liveAnchor;
        bool muted;
        bool onVisible, offVisible, enabled;
    } rows[] = {
        {"1", "u1", true, false, true, true},
        {"1", "u1", false, true, false, true},
        {"1", "a1", true, false, true, false},
        {"4", "a1", false, true, false, true},
    };
    for (const auto& row : rows) {
        Room(row.identity, row.liveAnchor);
        // Both buttons are enabled before the call, so a disabled state found afterwards comes
        // from SetMuteAllState and not from the row before.
        Ctl("btn_mute_all")->EnableWindow(true);
        Ctl("btn_mute_all_off")->EnableWindow(true);
        wnd->SetMuteAllState(row.muted);
        EXPECT_EQ(Ctl("btn_mute_all")->IsVisible(), row.onVisible) << row.identity << row.liveAnchor << row.muted;
        EXPECT_EQ(Ctl("btn_mute_all_off")->IsVisible(), row.offVisible) << row.identity << row.liveAnchor;
        EXPECT_EQ(!Ctl("btn_mute_all_off")->IsDisabled(), row.enabled) << row.identity << row.liveAnchor;
    }
    Room("3", "a1");
    wnd->SetMuteAllState(true);
    // A viewer gets no buttons to judge by: the input gives way to the mute text and the chat
    // window is disabled, and the end of the mute undoes both.
    EXPECT_FALSE(Ctl("chat_input")->IsVisible());
    EXPECT_TRUE(Ctl("text_mute_all")->IsVisible());
    EXPECT_TRUE(Ctl("window_chat")->IsDisabled());
    wnd->SetMuteAllState(false);
    EXPECT_TRUE(Ctl("chat_input")->IsVisible());
    EXPECT_FALSE(Ctl("window_chat")->IsDisabled());
}

TEST_F(MainWndServerTest, LiveQuizBlocksCommandsByItsKindAndStage) {
    // Without a room record there is no quiz to block for, so null is a permitted argument and
    // answers false.
    EXPECT_FALSE(wnd->CheckLiveAnswerBlocking(nullptr, "连麦", wnd->GetHwnd()));
    ChatRoomDetail* r = Room("1");
    // Two rows block, both with status 0: type 1 with a sponsor at stage 1000, and type 2 without
    // a sponsor at stage 1001. Type 2 with the values that block type 1 goes through, and so does
    // type 1 with those that block type 2.
    const struct {
        int answerType, answerStatus;
        const char* sponsor;
        int stage;
        bool blocked;
    } rows[] = {
        {0, 0, "x", 1001, false}, {1, 2, "x", 1001, false}, {1, 0, "", 1001, false},
        {1, 0, "x", 1000, true},  {2, 0, "", 1001, true},   {2, 0, "x", 1000, false},
    };
    const size_t windows = win::test::WindowCount();
    int toasts = 0;
    for (const auto& row : rows) {
        r->answerType = row.answerType;
        r->answerStatus = row.answerStatus;
        r->sponsorAnswerUser = row.sponsor;
        LiveAnswerServiceTestPeer::SetAnswerStage(LiveAnswerService::Create(), row.stage);
        EXPECT_EQ(wnd->CheckLiveAnswerBlocking(r, "屏幕分享", wnd->GetHwnd()), row.blocked)
            << row.answerType << " " << row.answerStatus << " " << row.sponsor << " " << row.stage;
        // The bool counts as 0 or 1, so the sum is the number of toasts expected. The window count
        // at the end then shows that a command let through opened nothing.
        toasts += row.blocked;
    }
    EXPECT_EQ(win::test::WindowCount(), windows + toasts);
}

// ---- Effects, announcements and rewards ----

TEST_F(MainWndServerTest, EffectsPlayByCodeAndCoverTheBigView) {
    // The code "1006" has no effect: nothing plays and no window, such as a toast, is opened for
    // it.
    ShowRoomPage();
    const size_t windows = win::test::WindowCount();
    wnd->Effects().PlayEffect("1006");
    EXPECT_FALSE(wnd->Effects().IsEffectPlaying());
    EXPECT_EQ(win::test::WindowCount(), windows);
    wnd->Effects().PlayEffect("1002");
    EXPECT_TRUE(Visible("effect_ring"));
    EXPECT_TRUE(wnd->Effects().IsEffectPlaying());
    // An effect ends by itself as the clock moves; the loop gives it at most six seconds.
    // HideEffects below ends one at once, without moving the clock.
    for (int i = 0; i < 600 && wnd->Effects().IsEffectPlaying(); ++i) Ms(10);
    EXPECT_FALSE(wnd->Effects().IsEffectPlaying());
    wnd->Effects().PlayEffect("1001");
    wnd->Effects().HideEffects();
    EXPECT_FALSE(wnd->Effects().IsEffectPlaying());
    // Placement: the big view of 1280 x 720 and of 1000 x 800 (the window around it: 200 + 310 beside, 50 + 84 +
    // 56 around).
    const struct {
        int w, h;
        // The large effects keep 16:9 and cover the view: for 1000 x 800 the height decides, and
        // 800 * 16 / 9 gives 1422. The light is twice as wide as high: 1440 for 720 and 1600 for
        // 800.
        toolkit::CSize large, light;
    } rows[] = {{1280, 720, {1280, 720}, {1440, 720}}, {1000, 800, {1422, 800}, {1600, 800}}};
    for (const auto& row : rows) {
        wnd->MoveWindow(0, 0, row.w + 510, row.h + 190);
        toolkit::test::RunUntilIdle();
        // The expected sizes hold for exactly this big view, so the layout around it is checked
        // first; if a panel's width changes, the test stops here.
        ASSERT_EQ(Ctl("big_view")->GetWindowRect().Size(), toolkit::CSize(row.w, row.h));
        // The effects follow a new window size after the same 200 ms as after maximising.
        Ms(200);
        for (const char* name : {"effect_ring", "effect_congratulation", "effect_heart", "effect_hand"})
            EXPECT_EQ(Ctl(name)->GetWindowRect().Size(), row.large) << name << " " << row.w;
        EXPECT_EQ(Ctl("effect_light")->GetWindowRect().Size(), row.light) << row.w;
        EXPECT_EQ(Ctl("effect_light")->GetWindowRect().top, Ctl("big_view")->GetWindowRect().top);
    }
}

TEST_F(MainWndServerTest, AnnouncementsFillTwoLanesAndTheThirdWaits) {
    ShowRoomPage();
    auto data = [](const wchar_t* winner) {
        BroadcastData d;
        d.winnerName = winner;
        // The prize name holds characters that have a meaning in markup, so the announcements are
        // also built from text that would need escaping there.
        d.prizeName = L"奖品 <A&B>";
        return d;
    };
    wnd->Effects().EnqueueBroadcast(data(L"甲"));
    wnd->Effects().EnqueueBroadcast(data(L"乙"));
    wnd->Effects().EnqueueBroadcast(data(L"丙"));
    // The first goes to lane 1 and the second to lane 2. The third queues behind the first, so
    // lane 1 has length 2 while two announcements have been put up: a lane's length includes the
    // one that waits.
    EXPECT_EQ(wnd->Effects().LaneLength(1), 2u);
    EXPECT_EQ(wnd->Effects().LaneLength(2), 1u);
    EXPECT_EQ(wnd->Effects().AnnouncementCount(), 2u);
    // The third starts when there is room in its lane, which is waited for up to a minute of the
    // manual clock.
    for (int i = 0; i < 600 && wnd->Effects().AnnouncementCount() < 3; ++i) Ms(100);
    EXPECT_EQ(wnd->Effects().AnnouncementCount(), 3u);
    // The first has left the lane and the third is now alone in it. The count stays at 3, more
    // than the lanes can still hold, so it is not the number of queued entries.
    EXPECT_EQ(wnd->Effects().LaneLength(1), 1u);
    wnd->Effects().ClearRoomExtras();
    EXPECT_EQ(wnd->Effects().AnnouncementCount(), 0u);
    EXPECT_EQ(wnd->Effects().LaneLength(1) + wnd->Effects().LaneLength(2), 0u);
    // After the clearing the lanes are filled from the first one again, and the new announcement
    // shows at once.
    wnd->Effects().EnqueueBroadcast(data(L"丁"));
    EXPECT_EQ(wnd->Effects().AnnouncementCount(), 1u);
    EXPECT_EQ(wnd->Effects().LaneLength(1), 1u);
}

TEST_F(MainWndServerTest, RewardsCloseTheirQuestionnaireOrExamAndOpenTheCard) {
    IWndManager* registry = Get<IWndManager>();
    // Two questionnaires are open, so that the reward for "Q1" can be seen to close its own window
    // and leave "Q2" alone.
    ASSERT_NE(IWndManager::GetOrCreate<QueMainWnd>(registry, wnd->GetHwnd(), "Q1"), nullptr);
    ASSERT_NE(IWndManager::GetOrCreate<QueMainWnd>(registry, wnd->GetHwnd(), "Q2"), nullptr);
    wnd->Effects().ShowQueRewardPacket("Q1", 150);
    WndGroup* ques = registry->FindGroup(IWndManager::KeyOf<QueMainWnd>());
    EXPECT_EQ(ques->Find("Q1"), nullptr);
    EXPECT_NE(ques->Find("Q2"), nullptr);
    const WndEntry* entry = registry->FindWnd(IWndManager::KeyOf<RecvRedPacketWnd>());
    ASSERT_NE(entry, nullptr);
    auto* card = dynamic_cast<RecvRedPacketWnd*>(entry->wnd);
    EXPECT_EQ(card->GetAmount(), 150);
    EXPECT_EQ(card->GetDescription(), "已完成问卷，获得红包奖励");
    // The card is tied to the room's main area and not to the questionnaire, which is already
    // closed by then.
    EXPECT_EQ(card->GetAnchor(), Ctl("liveroom_master"));
    ASSERT_NE(IWndManager::GetOrCreate<ExamMainWnd>(registry, wnd->GetHwnd(), "E1"), nullptr);
    wnd->Effects().ShowExamRewardPacket("E1", 200, 92.04f);
    EXPECT_EQ(registry->FindGroup(IWndManager::KeyOf<ExamMainWnd>())->Find("E1"), nullptr);
    // The card is looked up again and the old pointer is not reused, since the second reward may
    // have replaced the window.
    card = dynamic_cast<RecvRedPacketWnd*>(registry->FindWnd(IWndManager::KeyOf<RecvRedPacketWnd>())->wnd);
    EXPECT_EQ(card->GetDescription(), "考试分数：92分，获得红包奖励！");
    EXPECT_EQ(card->GetAmount(), 200);
    // Scores are rounded to one decimal and a zero decimal is dropped: 92.04 becomes 92.0 and is
    // written "92", while 92.06 becomes "92.1".
    for (auto [score, text] : {std::pair{85.0f, "85"}, {92.04f, "92"}, {92.06f, "92.1"}})
        EXPECT_EQ(MainWndEffects::ScoreText(score), text) << score;
}

TEST_F(MainWndServerTest, BothPagesRenderForAnchorGuestAndAdmin) {
    // The live anchor, and a guest and an admin while another anchor presents.
    const struct {
        const char* name;
        const char* identity;
        const char* liveAnchor;
    } roles[] = {{"anchor", "1", "u1"}, {"guest", "3", "a1"}, {"admin", "4", "a1"}};
    for (const auto& role : roles) {
        Room(role.identity, role.liveAnchor);
        room->RefreshAcl();
        for (int page : {0, 1}) {
            if (page == 0) wnd->ShowHomePage();
            if (page == 1) ShowRoomPage();
            toolkit::test::RunUntilIdle();
            std::shared_ptr<toolkit::IBitmap> shot = wnd->Render();
            ASSERT_NE(shot, nullptr);
            EXPECT_EQ(shot->Size(), toolkit::CSize(1366, 768));
            const std::string file = std::string("mainw_") + role.name + "_" + std::to_string(page) + ".png";
            EXPECT_TRUE(wnd->RenderToPng((std::filesystem::path(::testing::TempDir()) / file).string()));
            int visible = 0;
            const uint8_t* px = shot->GetPixelBits();
            // A pixel has four bytes with the alpha last, so this counts the pixels that are not
            // fully transparent; more than half of the 1366 x 768 must have been painted.
            for (int i = 0; i < shot->Width() * shot->Height(); ++i) visible += px[i * 4 + 3] != 0;
            EXPECT_GT(visible, 1366 * 768 / 2) << role.name << " " << page;
            // Something is drawn on the page, not only its background.
            const toolkit::COLORREF paper = uitest::PixelAt(*shot, toolkit::CPoint(5, 400));
            // The colour at one plain point is taken as the paper, and more than 2000 pixels have
            // to differ from it. A page that rendered as a bare background would pass the count
            // above but not this.
            EXPECT_GT(uitest::InkIn(*shot, toolkit::CRect(0, 0, 1366, 768), paper), 2000) << role.name << " " << page;
        }
    }
}

}  // namespace

namespace {

// Every visible named text control of `root`'s tree that holds text, with the rectangle it draws in.
void NamedTexts(toolkit::SWindow* root, std::vector<toolkit::SWindow*>* out) {
    // The walk goes depth first and adds to what the vector already holds. The root itself is not
    // examined.
    for (size_t i = 0; i < root->GetChildrenCount(); ++i) {
        toolkit::SWindow* child = root->GetChild(i);
        // A hidden control is skipped with everything below it, because its children are not drawn
        // either and would have no record to compare with.
        if (!child->IsVisible(true)) continue;
        if (child->IsClass("text") && !child->GetName().empty() && !child->GetWindowText().empty())
            out->push_back(child);
        // The walk also goes below a text control, as such a control may have children of its own.
        NamedTexts(child, out);
    }
}

TEST_F(MainWndServerTest, NoNamedTextOfTheRoomPageDrawsOutsideItsRectangle) {
    const struct {
        const char* name;
        const char* identity;
        const char* liveAnchor;
    } roles[] = {{"anchor", "1", "u1"}, {"guest", "3", "a1"}, {"admin", "4", "a1"}};
    for (const auto& role : roles) {
        SCOPED_TRACE(role.name);
        Room(role.identity, role.liveAnchor);
        room->RefreshAcl();
        ShowRoomPage();
        // What a room shows: its counters, an enterprise app's long name and the room number, a long employee text,
        // the live's time and figures.
        wnd->SetMemberCount("1024");
        wnd->SetGiftCount("88");
        wnd->SetLikeCount("12345");
        // The name and the employee text are long on purpose: short ones would fit their
        // rectangles whether or not the drawing cuts them.
        wnd->SetAppInfo("Velkan互动直播企业培训学院", "40001",
                        "员工号 E2024-0000012345 华东区销售与客户服务培训部讲师组组长");
        wnd->SetDurationText("01:02:03");
        wnd->SetNetworkLatency(38);
        wnd->SetUploadSpeed(1600);
        wnd->SetCpuUsage(12);
        toolkit::test::RunUntilIdle();
        // The log is emptied and switched on around this one rendering, so that the records belong
        // to this role's page. They are copied before the next role empties it again.
        toolkit::SRenderTarget::ClearTextLog();
        toolkit::SRenderTarget::SetTextLogging(true);
        std::shared_ptr<toolkit::IBitmap> shot = wnd->Render();
        toolkit::SRenderTarget::SetTextLogging(false);
        ASSERT_NE(shot, nullptr);
        const std::vector<toolkit::TextDrawRecord> drawn = toolkit::SRenderTarget::TextLog();
        std::vector<toolkit::SWindow*> texts;
        NamedTexts(wnd, &texts);
        ASSERT_FALSE(texts.empty());
        int checked = 0;
        std::map<std::string, toolkit::CRect> inked;  // where each named text's lines went
        for (toolkit::SWindow* text : texts) {
            const toolkit::CRect box = text->GetChildrenLayoutRect();
            for (const toolkit::TextDrawRecord& r : drawn) {
                // A record does not say which control drew it, so the two are matched by the
                // rectangle the text was laid out in.
                if (r.rect != box) continue;
                ++checked;
                inked[text->GetName()] = r.drawn;
                EXPECT_TRUE(r.drawn.left >= box.left && r.drawn.right <= box.right && r.drawn.top >= box.top &&
                            r.drawn.bottom <= box.bottom)
                    << text->GetName() << " \"" << base::WideToUtf8(r.shown) << "\" in (" << box.left << "," << box.top
                    << ")-(" << box.right << "," << box.bottom << ") drawn over (" << r.drawn.left << "," << r.drawn.top
                    << ")-(" << r.drawn.right << "," << r.drawn.bottom << ")";
            }
        }
        // If the rectangles stopped matching, the loop above would check nothing and still pass;
        // the least count guards against that.
        EXPECT_GE(checked, 10);
        // The watermark: the room id on the name's line, after it; the employee on the line below.
        ASSERT_EQ(inked.count("txt_app_name") + inked.count("txt_room_id") + inked.count("text_app_employee"), 3u);
        // Equal tops put the room id on the name's line, and its left edge past the name's right
        // edge keeps the two from overlapping, even with the long name set above.
        EXPECT_EQ(inked["txt_room_id"].top, inked["txt_app_name"].top);
        EXPECT_GT(inked["txt_room_id"].left, inked["txt_app_name"].right);
        EXPECT_GE(inked["text_app_employee"].top, inked["txt_app_name"].bottom);
    }
}

TEST_F(MainWndServerTest, TheViewersRoomPageShowsTheColumnLeftOfTheVideoInTheRoomsDarkSkin) {
    // A viewer's page: no presenter's toolbar in the left column.
    Room("3", "a1");
    room->RefreshAcl();
    ShowRoomPage();
    // The column is worth looking at only with the toolbar hidden; a toolbar there would cover the
    // background that is sampled.
    ASSERT_FALSE(Ctl("liveroom_toolbar")->IsVisible(true));
    std::shared_ptr<toolkit::IBitmap> shot = wnd->Render();
    ASSERT_NE(shot, nullptr);
    EXPECT_TRUE(wnd->RenderToPng((std::filesystem::path(::testing::TempDir()) / "mainw_viewer_room.png").string()));
    // The column from the title bar down, as dark as the room around it.
    for (int y = 60; y < 768; y += 50) {
        // The samples form a grid over the 200 pixels left of the video: x at 10, 55, 100, 145 and
        // 190 for every 50 rows from 60 to 760.
        for (int x = 10; x < 200; x += 45) {
            const toolkit::COLORREF c = uitest::PixelAt(*shot, toolkit::CPoint(x, y));
            // The largest of the three channels must stay below 0x40, so a bright tint in a single
            // channel fails as well as a light grey.
            EXPECT_LT(std::max({toolkit::GetRValue(c), toolkit::GetGValue(c), toolkit::GetBValue(c)}), 0x40)
                << x << "," << y << " " << std::hex << c;
        }
    }
}

TEST_F(MainWndServerTest, RealNameStateShowsItsButtonAndText) {
    const char* kPath = "/learn/app/clientapi/user/verify/getUserRealNameVerifyStatus.do";
    const struct {
        int status;
        bool verified;
        const char* text;
    } rows[] = {{1, true, nullptr}, {0, false, "未实名认证"}, {2, false, "实名认证审核中"}, {-1, false, "认证失败"}};
    for (const auto& row : rows) {
        Json::Value body;
        body["status"] = row.status;
        // The same answer is routed for both methods, so the test does not depend on which one the
        // session uses.
        server.Route("GET", kPath, chatroomtest::Reply("0", body));
        server.Route("POST", kPath, chatroomtest::Reply("0", body));
        sessiontest::Result r;
        session->getUserRealNameVerifyStatus(sessiontest::Into(r));
        ASSERT_TRUE(Wait(r));
        ASSERT_EQ(r.code, 0) << r.text;
        // The window takes no status as argument: it reads the one the session has just fetched,
        // so the request has to be finished before this call.
        wnd->UpdateRealNameState();
        EXPECT_EQ(Visible("btn_read_name_verify"), row.verified) << row.status;
        EXPECT_EQ(Visible("btn_no_read_name_verify"), !row.verified) << row.status;
        if (row.text) EXPECT_EQ(Text("btn_no_read_name_verify"), row.text) << row.status;
        // Under review the button asks nothing of the controller; otherwise its check opens the verification window.
        Ctl("btn_no_read_name_verify")->FireCommand();
        auto* verify = IWndManager::Find<RealNameVerifyWnd>(Get<IWndManager>());
        // FireCommand also works on a hidden control, so the verified row expects the window too;
        // status 2 alone opens none.
        EXPECT_EQ(verify != nullptr, row.status != 2) << row.status;
        // The window is closed before the next row, since the row under review would otherwise
        // find the one left from the row before.
        if (verify) verify->Close();
        toolkit::test::RunUntilIdle();
    }
}

TEST_F(MainWndServerTest, AnEffectThatCannotBeLoadedShowsTheMemoryToast) {
    ShowRoomPage();
    // A still picture under the effect's skin name: the effect has no animation to play.
    toolkit::SApplication* app = toolkit::SApplication::getSingletonPtr();
    // An image-list skin is a valid skin but has no frames to play, so the effect fails on the
    // kind of the skin and not on a missing name.
    std::shared_ptr<toolkit::ISkinObj> still = app->CreateSkinByName("imglist");
    ASSERT_NE(still, nullptr);
    still->SetAttribute(L"name", L"skin_effect_heartx3", false);
    still->SetAttribute(L"src", L"imgx:room_goldbox.png", false);
    app->GetBuiltinSkinPool()->AddSkin(still);
    // The toast is counted as a window, so the number before the effect is needed: one more
    // afterwards, with the heart still hidden, is the toast.
    const size_t windows = win::test::WindowCount();
    wnd->Effects().PlayEffect("1004");
    EXPECT_FALSE(Visible("effect_heart"));
    EXPECT_EQ(win::test::WindowCount(), windows + 1);
    // The skin pool belongs to the application and outlives this test; left there, the still
    // picture would stand in for the real effect in later tests.
    app->GetBuiltinSkinPool()->RemoveSkin("skin_effect_heartx3");
}

}  // namespace
