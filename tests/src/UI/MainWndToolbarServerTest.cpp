// The main window's room toolbar over the real chat-room service, session and whiteboard document on the loopback
// platform: the status bar, the treasure box, the stream quality, the fault feedback, the whiteboard pages, the live
// duration on the manual clock, the group-discussion entry and the lecturer page with its authorisation.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "IDoc.h"
#include "IDocNetwork.h"
#include "Manager/IWndManager.h"
#include "Service/AV/AVService.h"
#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/LiveUserInfo.h"
#include "Service/GroupDiscuss/IGroupDiscuss.h"
#include "UI/Controls/ControlAttr.h"
#include "UI/Controls/MotionImageWnd.h"
#include "UI/Controls/SIconTextButton.h"
#include "UI/Controls/SpeechBtn.h"
#include "UI/FeedbackReporter.h"
#include "UI/GiftPrizeBoxes.h"
#include "UI/Small/StreamQualityChangedWnd.h"
#include "src/Service/Doubles/FakeRoomManagers.h"
#include "src/UI/FeedbackDialogScript.h"
#include "src/UI/MainWndPanelsFixture.h"
#include "src/UI/UiTestEnv.h"
#include "support/ReplyGate.h"
#include "toolkit/SListView.h"

namespace {

// The tests route replies on these two paths and then count the requests sent to them, so a
// refused or cancelled action shows as an unchanged count.
constexpr const char* kLecturersPath = "/learn/app/clientapi/live/secret/lecturerList.do";
constexpr const char* kAuthorizePath = "/learn/app/clientapi/live/secret/authorizeLecturer.do";

// Expected colours go through the same ReadColor parser the controls' attributes use, so no test
// depends on the channel order inside a COLORREF. Text that doesn't parse records a failure with
// the text itself but lets the test go on.
toolkit::COLORREF Hex(const char* text) {
    toolkit::COLORREF c = 0;
    EXPECT_TRUE(ctrlattr::ReadColor(base::Utf8ToWide(text), &c)) << text;
    return c;
}

// Adds access to the lecturer page on top of the panels fixture. Lecturer(i) reads the data held
// by the adapter and LecturerRow(i) the row drawn for it, so a test can check that both agree on
// the same index.
class MainWndToolbarTest : public MainWndPanelsTest {
protected:
    SPswLiveUserInfo* Lecturer(int i) { return wnd->GetLecturerAdapter()->GetItem(i); }
    toolkit::SItemPanel* LecturerRow(int i) {
        return dynamic_cast<toolkit::SListView*>(Ctl("lv_lecturer_list"))->GetItemPanel(i);
    }
    // Builds the platform's reply from id and status pairs. The other fields derive from the id:
    // {"L2", 0} becomes enterpriseId "E-L2", name "Name L2" and status "0", sent as a string.
    // `data` is made an array first, so that no rows still gives an empty list rather than a null.
    Json::Value Lecturers(std::vector<std::pair<std::string, int>> rows) {
        Json::Value body;
        body["data"] = Json::Value(Json::arrayValue);
        for (const auto& [id, status] : rows) {
            Json::Value l;
            l["userId"] = id;
            l["enterpriseId"] = "E-" + id;
            l["name"] = "Name " + id;
            l["status"] = std::to_string(status);
            body["data"].append(l);
        }
        return body;
    }
    // Opens the lecturer page of a password room whose role type is `secretType`, listing `rows`.
    void OpenLecturers(ChatRoomDetail* r, int secretType, std::vector<std::pair<std::string, int>> rows) {
        // The role type goes on the room before the page is opened, because the buttons in the
        // rows and the recovery button depend on it when the list is shown.
        r->secretType = secretType;
        server.Route("GET", kLecturersPath, chatroomtest::Reply("0", Lecturers(rows)));
        // A test may open the page more than once, and the server keeps the earlier requests. Only
        // a count above this one proves that the list was fetched again.
        const size_t before = server.RequestsTo(kLecturersPath).size();
        // Unchecking first makes the next SetCheck(true) a real change even when the page is still
        // open from an earlier call.
        Ctl("ctrl_lecturer_list2")->SetCheck(false);
        Ctl("ctrl_lecturer_list2")->SetCheck(true);
        // The request alone isn't enough, as its reply may still be on the way, and the row count
        // alone could match the previous list. Both have to hold before the rows are read.
        ASSERT_TRUE(PumpUntil([&] {
            return server.RequestsTo(kLecturersPath).size() > before &&
                   wnd->GetLecturerAdapter()->getCount() == static_cast<int>(rows.size());
        }));
        Settle();
        toolkit::test::RunUntilIdle();
    }
};

TEST_F(MainWndToolbarTest, TheStatusBarPicksItsPageAndColourByTheValue) {
    // The rows sit on the borders of each range: 199 ms is still normal, 200 turns orange and 400
    // red. Upload values are divided by 8 and cut to a whole number, so 7200 shows 900kB/s, 899
    // shows 112 and 499 shows 62. The CPU has no page control, so its null `tab` leaves the `page`
    // value unchecked.
    struct Row {
        void (MainWnd::*set)(int);
        int value;
        const char* text;
        const char* label;
        const char* tab;
        int page;
        const char* colour;
    } rows[] = {
        {&MainWnd::SetNetworkLatency, 199, "199ms", "text_network", "tabctrol_network", 0, "#999999"},
        {&MainWnd::SetNetworkLatency, 200, "200ms", "text_network", "tabctrol_network", 1, "#FF8839"},
        {&MainWnd::SetNetworkLatency, 400, "400ms", "text_network", "tabctrol_network", 2, "#FF5A56"},
        // Nothing measured (the engine answers -1): no figure, never a negative one.
        {&MainWnd::SetNetworkLatency, -1, "--ms", "text_network", "tabctrol_network", 0, "#999999"},
        {&MainWnd::SetNetworkLatency, 0, "0ms", "text_network", "tabctrol_network", 0, "#999999"},
        {&MainWnd::SetUploadSpeed, 7200, "900kB/s", "text_download", "tabctrol_upload", 0, "#999999"},
        {&MainWnd::SetUploadSpeed, 899, "112kB/s", "text_download", "tabctrol_upload", 1, "#FF8839"},
        {&MainWnd::SetUploadSpeed, 499, "62kB/s", "text_download", "tabctrol_upload", 2, "#FF5A56"},
        {&MainWnd::SetCpuUsage, -5, " 0%", "text_cpu", nullptr, 0, "#999999"},
        {&MainWnd::SetCpuUsage, 80, "80%", "text_cpu", nullptr, 2, "#FF5A56"},
    };
    // The rows run in order on one window, each starting from what the last one left. That is why
    // -1 and 0 follow 400: they also prove that the red colour and page 2 are taken back.
    for (const Row& row : rows) {
        (wnd->*row.set)(row.value);
        EXPECT_EQ(Text(row.label), row.text) << row.value;
        EXPECT_EQ(Colour(row.label), Hex(row.colour)) << row.value;
        if (row.tab) EXPECT_EQ(Page(row.tab), row.page) << row.value;
    }
    // This relies on the last row of the table being the 80% one: the CPU's name label has to take
    // the same red as its figure.
    EXPECT_EQ(Colour("text_cpu_name"), Hex("#FF5A56"));
    // The reset starts from the state the table left: upload on page 2 and red, CPU red. A new
    // last row for either of them changes what the checks below prove.
    wnd->ResetRoomView();
    EXPECT_EQ(Text("text_network"), "--ms");
    EXPECT_EQ(Text("text_download"), "--kB/s");
    EXPECT_EQ(Text("text_cpu"), "--");
    EXPECT_EQ(Page("tabctrol_network"), 0);
    EXPECT_EQ(Page("tabctrol_upload"), 0);
    for (const char* name : {"text_network", "text_download", "text_cpu_name", "text_cpu"}) {
        EXPECT_EQ(Colour(name), Hex("#999999")) << name;
    }
}

TEST_F(MainWndToolbarTest, TheTreasureBoxShowsThePictureOfItsKind) {
    Room("3", "a1");
    ShowRoomPage();
    // The box is only on screen once a countdown has been set, and the comparison below needs it
    // there, since it reads the pixels of the rendered page.
    wnd->SetGoldBoxCountdown(125);
    toolkit::test::RunUntilIdle();
    toolkit::SWindow* box = Ctl("small_goldbox_static");
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->IsVisible(true));
    // The box's pixels as the room page draws them.
    auto drawn = [&] {
        // If nothing was rendered the loop is skipped and the result is empty. Two empty results
        // are equal, so the EXPECT_NE checks below fail instead of passing on missing pictures.
        std::shared_ptr<toolkit::IBitmap> shot = wnd->Render();
        std::vector<toolkit::COLORREF> pixels;
        const toolkit::CRect rc = box->GetWindowRect();
        for (int y = rc.top; shot && y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x) pixels.push_back(uitest::PixelAt(*shot, toolkit::CPoint(x, y)));
        return pixels;
    };
    // Taken before SetGoldBoxImage is called, as the reference that each kind must differ from.
    const std::vector<toolkit::COLORREF> first = drawn();
    std::vector<std::vector<toolkit::COLORREF>> kinds;
    for (int kind : {0, 1, 4}) {
        SCOPED_TRACE(kind);
        wnd->SetGoldBoxImage(kind);
        // Both controls get the picture, the still one shown during the countdown and the moving
        // one. Only the still one is compared by pixels, so the other is checked by its image and
        // size alone.
        for (const char* name : {"small_goldbox_static", "small_goldbox_motion"}) {
            auto* image = dynamic_cast<toolkit::MotionImageWnd*>(Ctl(name));
            ASSERT_NE(image, nullptr);
            ASSERT_NE(image->GetImage(), nullptr);
            EXPECT_EQ(image->GetImage()->Size(), toolkit::CSize(44, 44)) << name;
        }
        kinds.push_back(drawn());
        EXPECT_NE(kinds.back(), first);  // not the picture the box had before its kind was known
    }
    // Each kind its own picture.
    EXPECT_NE(kinds[0], kinds[1]);
    EXPECT_NE(kinds[0], kinds[2]);
    EXPECT_NE(kinds[1], kinds[2]);
}

TEST_F(MainWndToolbarTest, TreasureBoxTrialBarAndTheirCommand) {
    Room("3", "a1");
    // 125 seconds are two minutes and five seconds, shown as 02:05 on page 0 of the box. A
    // countdown of 0 then turns it to page 1.
    wnd->SetGoldBoxCountdown(125);
    EXPECT_EQ(Text("text_time"), "02:05");
    EXPECT_EQ(Page("tab_small_goldbox"), 0);
    EXPECT_TRUE(Visible("gift_goldbox"));
    wnd->SetGoldBoxCountdown(0);
    EXPECT_EQ(Page("tab_small_goldbox"), 1);
    wnd->SetTrialInfo(5, 30);
    EXPECT_TRUE(Visible("trail_bar"));
    EXPECT_EQ(Text("text_freeminiute"), "可免费试看5分钟");
    EXPECT_EQ(Text("btn_trail_payscore"), "使用30积分支付");

    // Before the count-down is over the controller's box says so; the icon waits for that box before it asks again.
    const size_t opened = log.Count("OpenGoldBox state:");
    // The second click comes while the box opened by the first is still up, so the log may grow by
    // one entry only.
    Click("btn_goldbox_click_me");
    Click("btn_goldbox_click_me");
    EXPECT_EQ(log.Count("OpenGoldBox state:"), opened + 1);
    auto* wait = IWndManager::Find<GiftMsgBoxOpenGoldBox>(Get<IWndManager>());
    ASSERT_NE(wait, nullptr);
    // The box has to be closed and the queue run empty before the next click, otherwise the icon
    // would still be waiting for it and the count would stay at one.
    toolkit::test::Click(wait->FindChildByName("btn_close"));
    toolkit::test::RunUntilIdle();
    Click("btn_goldbox_click_me");
    EXPECT_EQ(log.Count("OpenGoldBox state:"), opened + 2);
    // Closes the second box if there is one, so that no window stays open over the checks that
    // follow.
    if (auto* again = IWndManager::Find<GiftMsgBoxOpenGoldBox>(Get<IWndManager>())) again->Close();
    toolkit::test::RunUntilIdle();

    wnd->ShowHomePage();
    EXPECT_FALSE(Visible("trail_bar"));
    EXPECT_FALSE(Visible("gift_goldbox"));
}

TEST_F(MainWndToolbarTest, TheStreamQualityPopupSitsAboveItsButtonAndChangesOnlyToAnotherQuality) {
    Room("3", "a1");
    wnd->SetStreamQualityParams(3, 2);
    Click("btn_stream_quality_changed");
    auto* popup = IWndManager::GetOrCreate<StreamQualityChangedWnd>(Get<IWndManager>());
    ASSERT_TRUE(popup->IsWindowVisible());
    // The button's rectangle is relative to the main window while the popup's is on the screen, so
    // the main window's origin is added. The popup is 90 high and overlaps the button by 10: with
    // the button's top at 700 in the window, the popup starts at 620.
    const toolkit::CRect button = Ctl("btn_stream_quality_changed")->GetWindowRect();
    const toolkit::CRect main = wnd->GetNativeWindowRect();
    EXPECT_EQ(popup->GetNativeWindowRect().TopLeft(),
              toolkit::CPoint(main.left + button.left, main.top + button.top - 90 + 10));
    ClearRoomCalls();
    popup->FindChildByName("btn_normal")->FireCommand();
    toolkit::test::RunUntilIdle();
    EXPECT_TRUE(RoomCalls().empty()) << "the quality in use";
    // No stream of the presenter is pulled yet: the controller's change fails.
    Click("btn_stream_quality_changed");
    // The failed change must not mark high as the quality in use: the same choice is made again
    // below, once a stream is there, and has to reach the SDK.
    popup->FindChildByName("btn_high")->FireCommand();
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(Toasts(), "切换流失败|");
    // Pulling the presenter's camera, the change goes through.
    sdk->SetNumberedDevices(NS_VelkanliveSdk::AV_DEVICE_CAMERA, "cam", 1);
    sdk->SetNumberedDevices(NS_VelkanliveSdk::AV_DEVICE_MICROPHONE, "mic", 1);
    // -1000 stands for "not answered yet", so the wait ends on any result, and a failed entry is
    // then reported by the check for 0 instead of running into the time limit.
    int entered = -1000;
    Get<IAVService>()->EnterRoom("R1", "", false, "", "", "", "file", [&entered](int c, std::string) { entered = c; });
    ASSERT_TRUE(PumpUntil([&] { return entered != -1000; }));
    ASSERT_EQ(entered, 0);
    // The stream belongs to a1, the presenter the room was set up with. The update arrives
    // asynchronously, so the test waits for HasRemoteStream before it asks for a change of
    // quality.
    sdk->RaiseStreamUpdate(NS_VelkanliveSdk::ROOM_STREAM_ADDED, "R1",
                           {NS_VelkanliveSdk::ScriptedSdk::StreamRecord("a1", "s1", 1)});
    ASSERT_TRUE(PumpUntil([&] { return Get<IAVService>()->HasRemoteStream(); }));
    Click("btn_stream_quality_changed");
    popup->FindChildByName("btn_high")->FireCommand();
    toolkit::test::RunUntilIdle();
    sdk->WaitIdle();
    EXPECT_EQ(sdk->CallsOf("ChangePullStreamQuality(s1,1)").size(), 1u);
    // The toasts add up over the test, so the unchanged text means that the successful change
    // showed no second failure.
    EXPECT_EQ(Toasts(), "切换流失败|");
    Click("btn_stream_quality_changed");
    popup->FindChildByName("btn_high")->FireCommand();
    toolkit::test::RunUntilIdle();
    sdk->WaitIdle();
    // The search is for the call's name without arguments, so a repeated change to any stream or
    // quality would raise the count above one.
    EXPECT_EQ(sdk->CallsOf("ChangePullStreamQuality(").size(), 1u) << "high is now in use";
    // Only the low quality offered: a 40-high popup.
    wnd->SetStreamQualityParams(0, 4);
    Click("btn_stream_quality_changed");
    // The same placing as before with the smaller height: 40 minus the overlap of 10 puts the
    // popup's top 30 above the button's.
    EXPECT_EQ(popup->GetNativeWindowRect().top, main.top + button.top - 40 + 10);
}

TEST_F(MainWndToolbarTest, FeedbackIsRefusedToTheLiveAnchorAndStartedOtherwise) {
    Room("1", "u1");
    // The room's live anchor is the user himself here, so the command ends in a message box and no
    // dialog is opened. The box stays in the list and is counted again at the end.
    Click("btn_feedback_report");
    EXPECT_EQ(Boxes(), "请结束直播后进行故障反馈，否则会占用您的网络|");
    EXPECT_EQ(boxes.shown[0].type, 0u);
    // Otherwise both commands open the report's dialog on the main window (closed here: nothing is sent).
    auto script = uitest::ModalScript::Install();
    std::vector<win::HWND> owners;
    // One script is queued for each of the two commands below, because each opens its own modal
    // dialog. StepsLeft() being 0 then proves that both dialogs came up, and `owners` holds the
    // window each was opened on.
    uitest::ScriptFeedbackDialog(*script, L"", &owners);
    uitest::ScriptFeedbackDialog(*script, L"", &owners);
    Room("3", "a1");
    Click("btn_feedback_report");
    Click("btn.list.feedback.report");
    EXPECT_EQ(script->StepsLeft(), 0u);
    uitest::ModalScript::Uninstall();
    EXPECT_EQ(owners, (std::vector<win::HWND>{wnd->GetHwnd(), wnd->GetHwnd()}));
    EXPECT_FALSE(FeedbackReporter::Instance().IsBusy());
    // Still only the refusal from the first part: neither of the two later commands showed a box.
    EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST_F(MainWndToolbarTest, WhiteboardPagesStopAtTenAndThePageButtonsFollowThePage) {
    ASSERT_NO_FATAL_FAILURE(OpenBlankBoard());
    VKLiveWbss::IDoc* doc = VKLiveWbss::IDoc::GetInstance();
    while (doc->PageCount() < 9) doc->AddBoardPage();
    // Adding the tenth page also moves to it, so the tag reads 10/10, next is disabled and
    // previous is not. Ten is the last number allowed: the click after it leaves the count alone
    // and shows a toast.
    Click("btn_newpage");
    EXPECT_EQ(doc->PageCount(), 10);
    EXPECT_TRUE(Visible("page_tag"));
    EXPECT_EQ(toolkit::test::TextUtf8(Ctl("page_tag")->FindChildByName("page_no")), "10/10");
    EXPECT_TRUE(Ctl("btn_next")->IsDisabled());
    EXPECT_FALSE(Ctl("btn_prev")->IsDisabled());
    Click("btn_newpage");
    EXPECT_EQ(doc->PageCount(), 10);
    EXPECT_EQ(Toasts(), "已达上限，最多支持10页电子白板|");
    doc->Close();

    // With -1 as the second argument the plain page_tag is shown. When it equals the page, as in
    // (3, 3, 5), page_tag2 takes its place and adds the note that this page is being presented.
    // The first and last page disable the button that would lead past them.
    wnd->UpdateDocPageButtons(1, -1, 1);
    EXPECT_TRUE(Ctl("btn_prev")->IsDisabled());
    EXPECT_TRUE(Ctl("btn_next")->IsDisabled());
    EXPECT_TRUE(Visible("page_tag"));
    EXPECT_FALSE(Visible("page_tag2"));
    EXPECT_EQ(toolkit::test::TextUtf8(Ctl("page_tag")->FindChildByName("page_no")), "1/1");
    wnd->UpdateDocPageButtons(3, 3, 5);
    EXPECT_FALSE(Ctl("btn_prev")->IsDisabled());
    EXPECT_FALSE(Ctl("btn_next")->IsDisabled());
    EXPECT_FALSE(Visible("page_tag"));
    EXPECT_TRUE(Visible("page_tag2"));
    EXPECT_EQ(toolkit::test::TextUtf8(Ctl("page_tag2")->FindChildByName("page_no")), "3/5 当前演示");

    // Page turns and presenting are guarded until their completion: the presenter's page turn in picture sharing and
    // the board's flow wait for the platform here.
    Room("1")->discussStatus = Discuss_None;
    LiveRoomManagerTestPeer::DocShareMode(room) = 1;
    auto* av = dynamic_cast<AVService*>(Get<IAVService>());
    ASSERT_NE(av, nullptr);
    // The share state is set by hand so that the page buttons take the picture-sharing way, which
    // asks the platform, without a real share running.
    av->SetShareStateForTesting(AV_SHARE_DOC_OK);
    const char* pageUp = "/learn/app/clientapi/live/webfile/pageUp.do";
    const char* flowOpen = "/learn/app/clientapi/live/webfile/flowOpen.do";
    // Holding the replies keeps each operation unfinished for as long as the test needs. Without
    // the gate the first reply could arrive before the second click, and the guard would never be
    // tried.
    vktest::ReplyGate gate;
    server.RouteHandler("*", pageUp, gate.Hold(chatroomtest::Reply("0", Json::Value(Json::objectValue))));
    server.RouteHandler("*", flowOpen, gate.Hold(chatroomtest::Reply("9", Json::Value(Json::objectValue), "no")));
    // Both buttons send to the pageUp path and share one guard, so the second click is dropped
    // while the first is waiting. The count of one request further down checks this.
    Click("btn_next");
    Click("btn_prev");
    ASSERT_TRUE(gate.WaitForHeld(1));
    av->SetShareStateForTesting(AV_SHARE_EXIT_OK);
    Click("btn_courseware_wbss_board");
    Click("btn_courseware_wbss_board");
    // Two held replies are one page turn and one opening of the flow. Had a doubled click got
    // through, the exact request counts below would show it.
    ASSERT_TRUE(gate.WaitForHeld(2));
    gate.Open();
    // The flow is answered with an error, so a tip is expected. The room must also have stopped
    // being busy, since a click made while the guard is still set would be dropped.
    ASSERT_TRUE(PumpUntil([&] { return !PopupTip::Shown().empty() && !LiveRoomManagerTestPeer::Busy(room); }));
    EXPECT_EQ(gate.Held(), 0u);
    EXPECT_EQ(server.RequestsTo(pageUp).size(), 1u);
    EXPECT_EQ(server.RequestsTo(flowOpen).size(), 1u);
    av->SetShareStateForTesting(AV_SHARE_DOC_OK);
    // The guard has to be released on completion: this click sends the second page request.
    Click("btn_prev");
    ASSERT_TRUE(PumpUntil([&] { return server.RequestsTo(pageUp).size() == 2; }));
    av->SetShareStateForTesting(AV_SHARE_EXIT_OK);
}

TEST_F(MainWndToolbarTest, TheDurationFollowsTheManualClockAndResets) {
    wnd->StartDurationTimer();
    wnd->StartDurationTimer();  // a running clock is kept
    // 3:04:05 is 11045 seconds, which the 5-second steps reach exactly after 2209 rounds. A target
    // that isn't a multiple of 5 would be overshot.
    for (int i = 0; i < 3 * 3600 + 4 * 60 + 5; i += 5) Ms(5000);
    EXPECT_NE(Text("text_live_duration_guest").find("03:04:05"), std::string::npos) << Text("text_live_duration_guest");
    EXPECT_NE(LogLine("start. oldId: 0").find("[durationTime]"), std::string::npos) << log.All();
    wnd->StopDurationTimer();
    EXPECT_EQ(Text("text_live_duration_guest"), "00:00:00");
    wnd->StartDurationTimer();
    // The hours go on past a day: 25 hours show as 25:00:00 and don't wrap to 01:00:00.
    Ms(25 * 3600 * 1000);
    EXPECT_EQ(Text("text_live_duration_guest"), "25:00:00");
    wnd->ResetDuration();
    EXPECT_EQ(Text("text_live_duration_guest"), "00:00:00");
    // ResetDuration stops the clock as well as clearing the text. If it were still running, the
    // label would read 00:00:02 here.
    Ms(2000);
    EXPECT_EQ(Text("text_live_duration_guest"), "00:00:00");
}

TEST_F(MainWndToolbarTest, TheGroupEntryShowsItsTitlesCountsAndStepsByStatusAndRole) {
    ChatRoomDetail* r = Room("3", "a1");
    wnd->SetSpeechCount(0);
    EXPECT_FALSE(Visible("speech_count"));
    wnd->SetSpeechCount(99);
    EXPECT_EQ(Text("speech_count"), "99");
    wnd->SetSpeechCount(100);
    EXPECT_EQ(Text("speech_count"), "99+");
    EXPECT_TRUE(Visible("speech_count"));
    // The first number is the groups and the second the people. With nobody in them the general
    // title is shown instead of a count.
    wnd->SetDiscussTitle(3, 0);
    EXPECT_EQ(Text("discussing_title"), "分组讨论");
    wnd->SetDiscussTitle(3, 5);
    EXPECT_EQ(Text("discussing_title"), "3组5人");

    wnd->OnGroupDiscussStatus(0);
    EXPECT_EQ(Page("group_discussing_speech"), 0);
    // The countdown is raised on the service and read from the window, so this also checks the way
    // between them. A negative rest is shown as 00:00.
    Get<IGroupDiscuss>()->OnCountdown(125);
    EXPECT_EQ(Text("discussing_left"), "倒计时：02:05");
    Get<IGroupDiscuss>()->OnCountdown(-5);
    EXPECT_EQ(Text("discussing_left"), "倒计时：00:00");
    EXPECT_TRUE(Visible("window_group_discuss_entry"));
    EXPECT_EQ(Text("text_anchor_not_in"), "分组讨论中");
    wnd->OnGroupDiscussStatus(1);
    EXPECT_EQ(Page("group_discussing_speech"), 2);
    wnd->SetGroupSpeakingCount(0);
    EXPECT_EQ(toolkit::test::TextUtf8(Ctl("group_speech_viewer")->FindChildByName("speech_text")), "申请发言");
    wnd->SetGroupSpeakingCount(4);
    EXPECT_EQ(toolkit::test::TextUtf8(Ctl("group_speech_viewer")->FindChildByName("speech_text")), "4人正在发言");
    wnd->OnGroupDiscussStatus(-1);
    EXPECT_FALSE(Visible("window_group_discuss_entry"));
    EXPECT_EQ(Text("text_anchor_not_in"), "当前无人直播");

    // btn_group_step by the room's discussion status, the role and the live anchor.
    FakeGroupManager* group = FakeGroupManager::Create();
    // The role decides while the status is 0: 2 and 3 leave the live room for their group, 1 and 4
    // open the presenter's control window. At status 1 a viewer needs a live anchor for his window
    // to open, and at status 2 the step does nothing.
    struct Case {
        int status;
        const char* identity;
        const char* liveAnchor;
        const char* call;  // "" nothing
    } cases[] = {
        {0, "3", "a1", "LeaveLiveForGroup"},
        {0, "2", "a1", "LeaveLiveForGroup"},
        {0, "1", "a1", "OpenAnchorCtrlWnd"},
        {0, "4", "a1", "OpenAnchorCtrlWnd"},
        {1, "4", "a1", "OpenAnchorCtrlWnd"},
        {1, "1", "u1", "OpenAnchorCtrlWnd"},
        {1, "3", "", ""},
        {1, "3", "a1", "OpenViewerCtrlWnd"},
        {2, "1", "u1", ""},
    };
    for (const Case& c : cases) {
        // Room() is called anew for each case, so `r` has to be taken from it before the status is
        // set.
        r = Room(c.identity, c.liveAnchor);
        r->discussStatus = c.status;
        group->calls.clear();
        Click("btn_group_step");
        // The whole list is compared, so a case that expects nothing fails on any call, and the
        // others fail on an extra one.
        const std::vector<std::string> want =
            std::string(c.call).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call};
        EXPECT_EQ(group->calls, want) << c.status << "/" << c.identity << "/" << c.liveAnchor;
    }
    group->calls.clear();
    // The room is still at status 2 from the last case, where the step button did nothing. This
    // button opens the presenter's window all the same.
    Click("btn_group_discuss");
    EXPECT_EQ(group->calls, (std::vector<std::string>{"OpenAnchorCtrlWnd"}));

    // Hiding the speech button releases a held button first.
    auto* speech = dynamic_cast<toolkit::SpeechBtn*>(Ctl("speech_mic_ctrl"));
    wnd->ShowSpeechButton(true);
    EXPECT_TRUE(speech->IsVisible());
    speech->SetUserData(1);  // held down as push-to-talk
    group->calls.clear();
    wnd->ShowSpeechButton(false);
    EXPECT_FALSE(speech->IsVisible());
    // Searched for instead of compared as a whole, because only the release of the held button
    // matters here and not what else the manager was asked.
    EXPECT_NE(std::find(group->calls.begin(), group->calls.end(), "CloseSpeech"), group->calls.end());
}

TEST_F(MainWndToolbarTest, LecturersListWithButtonsOnlyForTheGrantingRoleAndUpdateByUserId) {
    ChatRoomDetail* r = Room("1", "a1");
    // Role type 2 sees the list without any buttons. With type 1 each row offers just one of the
    // two: cancel for L1, who has status 1, and grant for L2, who has 0.
    OpenLecturers(r, 2, {{"L1", 1}});
    EXPECT_FALSE(Visible("btn_recovery_auth"));
    EXPECT_FALSE(LecturerRow(0)->FindChildByName("btn_auth")->IsVisible());
    EXPECT_FALSE(LecturerRow(0)->FindChildByName("btn_auth_cancel")->IsVisible());
    OpenLecturers(r, 1, {{"L1", 1}, {"L2", 0}});
    EXPECT_TRUE(Visible("btn_recovery_auth"));
    EXPECT_EQ(Text(LecturerRow(0), "text_member_name"), "Name L1");
    EXPECT_FALSE(LecturerRow(0)->FindChildByName("btn_auth")->IsVisible());
    EXPECT_TRUE(LecturerRow(0)->FindChildByName("btn_auth_cancel")->IsVisible());
    EXPECT_TRUE(LecturerRow(1)->FindChildByName("btn_auth")->IsVisible());
    // These fields of the row aren't copies of what was set above: the room's secretType is 1
    // while the row has 2, and L2's own status is 0 while its authorizeStatus is 1.
    EXPECT_EQ(Lecturer(1)->secretType, 2);
    EXPECT_EQ(Lecturer(1)->authorizeStatus, 1);

    // Add, update and remove by user id.
    auto* l3 = new SPswLiveUserInfo;
    l3->userId = "L3";
    l3->name = "Three";
    wnd->UpdateLecturerList(l3, 0);
    // Changed after the object was handed over and with no further update. The list keeps the
    // object itself, so "Third" is found in it below.
    l3->name = "Third";
    auto* copy = new SPswLiveUserInfo;
    copy->userId = "L1";
    copy->name = "One again";
    copy->status = 1;
    // L1 is already listed, so its entry is replaced in place and the count stays at 3 (L1, L2,
    // L3) instead of growing to 4.
    wnd->UpdateLecturerList(copy, 0);
    EXPECT_EQ(wnd->GetLecturerAdapter()->getCount(), 3);
    EXPECT_EQ(Lecturer(0)->name, "One again");
    // Operation 1 removes the entry with the same user id, which moves L2 to index 0 and L3 to
    // index 1.
    wnd->UpdateLecturerList(copy, 1);
    copy->Release();
    ASSERT_EQ(wnd->GetLecturerAdapter()->getCount(), 2);
    EXPECT_EQ(Lecturer(0)->userId, "L2");
    EXPECT_EQ(Lecturer(1)->name, "Third");
    l3->Release();
    wnd->SetLecturerState("L2", 1);
    EXPECT_EQ(Lecturer(0)->status, 1);
    // An operation other than add or remove leaves the list as it is.
    wnd->UpdateLecturerList(Lecturer(0), 7);
    EXPECT_EQ(wnd->GetLecturerAdapter()->getCount(), 2);
}

TEST_F(MainWndToolbarTest, AuthorisingIsOneAtATimeAndAsksThePresenterFirst) {
    ChatRoomDetail* r = Room("1", "a1");
    OpenLecturers(r, 1, {{"L1", 1}, {"L2", 0}});
    // Someone holds the rights: refused with its box, nothing sent.
    LecturerRow(1)->FindChildByName("btn_auth")->FireCommand();
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(Boxes(), "请先取消当前授权，或一键收回直播间授权后再试|");
    EXPECT_EQ(boxes.shown[0].title, L"授权");
    EXPECT_TRUE(server.RequestsTo(kAuthorizePath).empty());

    // Cancelling L1's rights: asked, cancelled sends nothing; confirmed sends status 0.
    boxes.shown.clear();
    // The scripted answers are the button results: 2 is cancel and 1 is confirm.
    boxes.answers = {2};
    LecturerRow(0)->FindChildByName("btn_auth_cancel")->FireCommand();
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(Boxes(), "确定取消当前讲师授权吗？|");
    EXPECT_TRUE(server.RequestsTo(kAuthorizePath).empty());
    server.Route("POST", kAuthorizePath, chatroomtest::Reply("0", Json::Value()));
    boxes.answers = {1};
    LecturerRow(0)->FindChildByName("btn_auth_cancel")->FireCommand();
    // The row changes only after the platform has accepted, so the test waits for it before it
    // looks at the request.
    ASSERT_TRUE(PumpUntil([&] { return Lecturer(0)->status == 0; }));
    EXPECT_EQ(LastTo(kAuthorizePath).Query("userId"), "L1");
    EXPECT_EQ(LastTo(kAuthorizePath).Query("status"), "0");

    // The presenter is asked and taken off stage before the request.
    r = Room("1", "u1");
    // Nobody in this list holds the rights, so the refusal from the first part doesn't apply and
    // the question to the live presenter is reached.
    OpenLecturers(r, 1, {{"L1", 0}, {"L2", 0}});
    boxes.shown.clear();
    boxes.answers = {1};
    const std::string anchorDown = "/learn/app/clientapi/live/rotatingplay/anchor/down.do";
    server.Route("POST", anchorDown, chatroomtest::Reply("0", Json::Value()));
    // Cancelling L1's rights has already sent a request to this path, so the new one is counted
    // from here.
    const size_t before = server.RequestsTo(kAuthorizePath).size();
    LecturerRow(1)->FindChildByName("btn_auth")->FireCommand();
    EXPECT_EQ(Boxes(), "授权后，当前直播会自动下麦，请确定是否授权？|");
    ASSERT_TRUE(PumpUntil([&] { return server.RequestsTo(anchorDown).size() == 1; })) << "the presenter went down";
    ASSERT_TRUE(PumpUntil([&] { return Lecturer(1)->status == 1; }));
    EXPECT_EQ(server.RequestsTo(kAuthorizePath).size(), before + 1);
    EXPECT_EQ(LastTo(kAuthorizePath).Query("userId"), "L2");
    EXPECT_EQ(LastTo(kAuthorizePath).Query("enterpriseId"), "E-L2");
    EXPECT_EQ(LastTo(kAuthorizePath).Query("status"), "1");

    // A failure shows the server's text and leaves the row.
    server.Route("POST", kAuthorizePath, chatroomtest::Reply("1001", Json::Value(), "没有权限"));
    // The request is sent and refused with 1001. Waiting for the toast makes sure the reply has
    // been handled before the row is found still at status 1.
    boxes.answers = {1};
    LecturerRow(1)->FindChildByName("btn_auth_cancel")->FireCommand();
    ASSERT_TRUE(PumpUntil([&] { return Toasts().find("没有权限") != std::string::npos; })) << Toasts();
    EXPECT_EQ(Lecturer(1)->status, 1);
}

}  // namespace

namespace {

TEST_F(MainWndToolbarTest, ViewerTipsRoomExtrasAndSharingStates) {
    ChatRoomDetail* r = Room("3", "a1");
    wnd->ShowLiveRoom("Room R1");
    toolkit::test::RunUntilIdle();
    wnd->SetRaiseHandState(true, true);
    EXPECT_TRUE(Visible("btn_raise_hand_viewer_off"));
    EXPECT_FALSE(Visible("btn_raise_hand_viewer"));
    wnd->SetRaiseHandState(false, true);
    EXPECT_TRUE(Visible("btn_raise_hand_viewer"));

    // The tips stand 50 above their buttons, 9 in from the left, as tab tips of 1500 ms.
    Ctl("btn_sign_in_viewer")->SetVisible(true, true);
    toolkit::test::RunUntilIdle();
    wnd->ShowRaiseHandRedDot(true, true);
    wnd->ShowSignInTip("签到开始", true);
    ASSERT_EQ(PopupTip::Shown().size(), 2u);
    EXPECT_EQ(PopupTip::Shown()[0].text, L"主播允许举手啦！");
    EXPECT_EQ(PopupTip::Shown()[0].subKind, 0);
    EXPECT_EQ(PopupTip::Shown()[1].kind, PopupTip::kTabTip);
    EXPECT_EQ(PopupTip::Shown()[1].subKind, 1);
    EXPECT_EQ(PopupTip::Shown()[1].durationMs, 1500);
    EXPECT_EQ(PopupTip::Shown()[1].parent, wnd->GetHwnd());
    EXPECT_TRUE(Visible("red_raise_hand_viewer"));

    // The extras of an entered room: products and the lottery for the presenter's side (the controller asks the
    // platform there only), questions by the room.
    constexpr const char* kDetailForAnchorPath = "/learn/app/clientapi/live/room/queryDetailForAnchor.do";
    Json::Value lottery;
    lottery["hasConfigLottery"] = 1;
    // The presenter's path is answered before the viewer enters too. Its count is checked only at
    // the end, after both entries, so a total of one proves that the viewer's entry didn't ask
    // there.
    server.Route("GET", kDetailForAnchorPath, chatroomtest::Reply("0", lottery));
    r->isForbidAsk = true;
    constexpr const char* kDetailForViewerPath = "/learn/app/clientapi/live/room/queryDetailForViewer.do";
    Json::Value noLottery;
    noLottery["isCanLottery"] = 0;
    server.Route("GET", kDetailForViewerPath, chatroomtest::Reply("0", noLottery));
    ClearRoomCalls();
    wnd->OnRoomEntered();
    EXPECT_TRUE(RoomCallNames().empty());
    ASSERT_TRUE(PumpUntil([&] { return server.RequestsTo(kDetailForViewerPath).size() == 1; }));
    EXPECT_TRUE(Ctl("ckb_question")->IsDisabled());
    EXPECT_FALSE(Ctl("btn_lottery")->IsVisible()) << "a viewer's room has no lottery of its own";
    EXPECT_FALSE(Ctl("recommend_products")->IsVisible());
    // A fresh room without isForbidAsk, which is why the question box is enabled again below.
    r = Room("1");
    // The room's products are counted on the platform: two show the entry.
    Json::Value products;
    for (const char* id : {"p1", "p2"}) {
        Json::Value item;
        item["id"] = id;
        products["list"].append(item);
    }
    server.Route("GET", "/learn/app/clientapi/live/recommend/products/mixList.do", chatroomtest::Reply("0", products));
    ClearRoomCalls();
    wnd->OnRoomEntered();
    ASSERT_TRUE(PumpUntil([&] { return Ctl("recommend_products")->IsVisible(); }));
    EXPECT_FALSE(Ctl("ckb_question")->IsDisabled());
    ASSERT_TRUE(PumpUntil([&] { return Ctl("btn_lottery")->IsVisible(); }));
    EXPECT_EQ(server.RequestsTo(kDetailForAnchorPath).size(), 1u);

    for (const char* name : {"btn_share_screen", "btn_share_media"}) {
        auto* button = dynamic_cast<toolkit::SIconTextButton*>(Ctl(name));
        ASSERT_NE(button, nullptr) << name;
        if (std::string(name) == "btn_share_screen") wnd->SetShareScreenActive(true);
        if (std::string(name) == "btn_share_media") wnd->SetShareMediaActive(true);
        EXPECT_EQ(button->GetFixState(), 1) << name;
    }
    // An active share button has the fixed state 1; ending the share gives -1, not 0.
    wnd->SetShareScreenActive(false);
    EXPECT_EQ(dynamic_cast<toolkit::SIconTextButton*>(Ctl("btn_share_screen"))->GetFixState(), -1);
    wnd->ShowAudioAnchorOnLive(true);
    EXPECT_TRUE(Visible("text_audio_anchor_onlive"));
    EXPECT_TRUE(Visible("gif_audio_anchor_onlive"));
    wnd->EnableCoursewareButton(false);
    EXPECT_TRUE(Ctl("btn_courseware_wbss2")->IsDisabled());
}

TEST_F(MainWndToolbarTest, TheListAndTheRoomsMemberAndLecturerPagesRender) {
    // The six rooms differ in status (0 to 3, then 0 and 1 again), in being the user's own and in
    // having video, so the one picture covers the different kinds of entry.
    std::vector<LiveRoomViewData2*> rooms;
    for (int i = 0; i < 6; ++i) {
        auto* r = new LiveRoomViewData2;
        r->roomId = "R" + std::to_string(i);
        r->roomName = "直播间 " + std::to_string(i);
        r->status = i % 4;
        r->startTime = 1700000000000;
        r->isMyRoom = i % 2 == 0;
        r->isNotVideo = i == 1;
        rooms.push_back(r);
    }
    wnd->SetLiveList(rooms);
    // The test gives up its own references once the list has been set; the home page is still
    // rendered from these rooms afterwards.
    for (auto* r : rooms) r->Release();
    ChatRoomDetail* r = Room("1");
    std::vector<std::shared_ptr<toolkit::IBitmap>> shots;
    wnd->ShowHomePage();
    toolkit::test::RunUntilIdle();
    shots.push_back(wnd->Render());
    EXPECT_TRUE(wnd->RenderToPng((std::filesystem::path(::testing::TempDir()) / "mainw_list_filled.png").string()));

    server.Route("POST", "/learn/app/clientapi/live/queryLiveRoomViewers.do", chatroomtest::Reply("0", [] {
                     Json::Value body;
                     for (int i = 0; i < 8; ++i) {
                         Json::Value m;
                         m["userId"] = "m" + std::to_string(i);
                         m["userName"] = "成员 " + std::to_string(i);
                         body["viewArr"].append(m);
                     }
                     return body;
                 }()));
    wnd->ShowLiveRoom("Room R1");
    Ctl("ctrl_member_list")->SetCheck(true);
    ASSERT_TRUE(PumpUntil([&] { return wnd->GetMemberAdapter()->getCount() == 8; }));
    shots.push_back(wnd->Render());
    EXPECT_TRUE(wnd->RenderToPng((std::filesystem::path(::testing::TempDir()) / "mainw_members.png").string()));
    OpenLecturers(r, 1, {{"L1", 1}, {"L2", 0}});
    shots.push_back(wnd->Render());
    EXPECT_TRUE(wnd->RenderToPng((std::filesystem::path(::testing::TempDir()) / "mainw_lecturers.png").string()));
    for (size_t i = 0; i < shots.size(); ++i) {
        ASSERT_NE(shots[i], nullptr) << i;
        EXPECT_EQ(shots[i]->Size(), toolkit::CSize(1366, 768)) << i;
        // The background is read from the picture itself, so the check holds for whatever colour
        // the page has. The threshold of 2000 is tiny against the 1,049,088 pixels of a shot and
        // only tells a drawn page from an empty one.
        const toolkit::COLORREF paper = uitest::PixelAt(*shots[i], toolkit::CPoint(5, 400));
        EXPECT_GT(uitest::InkIn(*shots[i], toolkit::CRect(0, 0, 1366, 768), paper), 2000) << i;
    }
    // The rows' texts are drawn in the right column.
    const toolkit::CRect column = Ctl("lv_lecturer_list")->GetWindowRect();
    // shots[2] is the lecturer page. Its background is taken from the list's bottom right corner,
    // below the two rows, because the list may have another colour than the page around it.
    const toolkit::COLORREF listPaper =
        uitest::PixelAt(*shots[2], toolkit::CPoint(column.right - 2, column.bottom - 2));
    EXPECT_GT(uitest::InkIn(*shots[2], column, listPaper), 50);
}

}  // namespace
