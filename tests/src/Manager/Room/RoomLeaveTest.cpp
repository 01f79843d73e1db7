// The room's leave sequence driven through its interface, without the main window or the toolkit: a double of the
// controller it belongs to (the busy gate, the room and what the leave asks of the other features, recorded) and a
// double of the view it sees; real chat-room, audio/video (over the scripted media library), voice-meeting, timer and
// settings services from the live-room fixture. Time runs on the manual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Manager/Room/IRoomHost.h"
#include "Manager/Room/IRoomLeave.h"
#include "Manager/Room/RoomDevices.h"
#include "Manager/Room/RoomLeave.h"
#include "Manager/Room/RoomServices.h"
#include "Service/AV/IAVService.h"
#include "Service/App/IApp.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/GroupDiscuss/IGroupDiscuss.h"
#include "Service/LiveAnswer/ILiveAnswer.h"
#include "Service/Thread/ITrd.h"
#include "Service/Timer/ITimer.h"
#include "Service/TreasureBox/ITreasureBox.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/SessionUserInfo.h"
#include "Service/Ytx/IYuntx.h"
#include "UI/View/ILeaveView.h"
#include "src/LogCapture.h"
#include "src/Manager/Room/RoomHostDouble.h"
#include "support/LiveRoomFixture.h"

namespace {

using liveroomtest::Answer;
using liveroomtest::Into;
using NS_VelkanliveSdk::ScriptedSdk;

constexpr int kStepLimitMs = 2000;

// What the leave sees of the main window: every call recorded by name.
class LeaveViewDouble : public ILeaveView {
public:
    win::HWND GetHwnd() const override { return nullptr; }
    win::HWND GetDialogOwner() override { return nullptr; }
    bool ShowWindow(int) override {
        calls.push_back("ShowWindow");
        return true;
    }
    void ShowHomePage() override { calls.push_back("ShowHomePage"); }
    void CancelDownCount() override { calls.push_back("CancelDownCount"); }
    void ResetToolScroll() override { calls.push_back("ResetToolScroll"); }
    void SetMicTipVisible(bool) override { calls.push_back("SetMicTipVisible"); }
    void CloseRoomDialogs() override { calls.push_back("CloseRoomDialogs"); }
    void ClearRoomExtras() override { calls.push_back("ClearRoomExtras"); }

    std::vector<std::string> calls;
};

// The controller as the leave reaches it: the real services, the chat-room service's current room, its own busy
// gate and devices feature, and a record of what the leave asks of the features still in the controller.
class LeaveHostDouble : public RoomHostDouble {
public:
    LeaveHostDouble() : devices(*this) {
        svc.app = Get<IApp>();
        svc.trd = Get<ITrd>();
        svc.timer = Get<ITimer>();
        svc.config = Get<IConfig>();
        svc.av = Get<IAVService>();
        svc.chatRoom = Get<IChatRoom>();
        svc.wndManager = Get<IWndManager>();
        svc.userSession = Get<IUserSession>();
        svc.groupDiscuss = Get<IGroupDiscuss>();
        svc.liveAnswer = Get<ILiveAnswer>();
        svc.treasureBox = Get<ITreasureBox>();
        svc.yuntx = Get<IYuntx>();
    }
    ~LeaveHostDouble() = default;

    const RoomServices& Services() const override { return svc; }
    IRoomView* View() const override { return nullptr; }
    ChatRoomDetail* CurRoom() const override { return svc.chatRoom ? svc.chatRoom->GetCurRoom() : nullptr; }
    std::string LiveAnchorId(const ChatRoomDetail& room) const override { return room.liveAnchor.userId; }
    std::string SelfId() const override { return svc.userSession ? svc.userSession->GetUserInfo().userId : ""; }
    bool IsPlainViewer() const override { return false; }
    bool IsBusy() const override { return busy; }
    void SetBusy(bool value) override { busy = value; }
    void PostUi(std::function<void()> task, std::source_location from) override {
        svc.trd->Post(
            ITrd::kUiThread, [task = std::move(task)](void*) { task(); }, nullptr, from);
    }

    IRoomLeave& Leave() override { return *leave; }
    IRoomDevices& Devices() override { return devices; }

    ILeaveView* LeaveView() const override { return view; }
    void SetMediaSharing(bool sharing) override {
        calls.push_back(sharing ? "SetMediaSharing(1)" : "SetMediaSharing(0)");
    }
    void SetPushMedia(bool push) override { calls.push_back(push ? "SetPushMedia(1)" : "SetPushMedia(0)"); }
    void RestoreMicVolume() override { calls.push_back("RestoreMicVolume"); }
    void ViewerStopPlayLocal(const std::string&, PreparePlayUser, std::function<void(int, const std::string&)> done,
                             PauseReason) override {
        calls.push_back("ViewerStopPlayLocal");
        if (done) done(0, "");
    }
    void ForgetRoomOnLeave() override { calls.push_back("ForgetRoomOnLeave"); }
    void EndCallNameRun() override { calls.push_back("EndCallNameRun"); }
    void CancelConfirmBox() override { calls.push_back("CancelConfirmBox"); }
    void CloseLuckDraw() override { calls.push_back("CloseLuckDraw"); }
    void ClosePreviewDlg() override { calls.push_back("ClosePreviewDlg"); }
    void CloseCoursewareMgr() override { calls.push_back("CloseCoursewareMgr"); }
    bool IsRatingOwed(const ChatRoomDetail&) const override { return false; }
    bool IsRatingDue(const ChatRoomDetail&) const override { return false; }
    void ShowRateDialog(ChatRoomDetail*) override { calls.push_back("ShowRateDialog"); }
    void ShowReusableBox(const std::wstring&) override { calls.push_back("ShowReusableBox"); }
    MainSettingWnd* SettingWnd() const override { return nullptr; }
    int GroupStatus() const override { return -1; }
    bool HasCoursewareWnd() const override { return false; }
    PreviewDialog* PreviewDlg() const override { return nullptr; }

    bool Called(const std::string& name) const {
        for (const std::string& call : calls) {
            if (call == name) return true;
        }
        return false;
    }

    RoomServices svc;
    RoomDevices devices;
    RoomLeave* leave = nullptr;
    ILeaveView* view = nullptr;
    bool busy = false;
    std::vector<std::string> calls;
};

class RoomLeaveTest : public liveroomtest::LiveRoomFixture {
protected:
    void SetUp() override {
        LiveRoomFixture::SetUp();
        Get<IConfig>()->GlobalStore()->SetInt(RoomLeave::kLeaveStepWaitKey, kStepLimitMs);
        host = std::make_unique<LeaveHostDouble>();
        object = std::make_unique<RoomLeave>(*host);
        host->leave = object.get();
        host->view = &view;
    }
    void TearDown() override {
        object.reset();
        host.reset();
        LiveRoomFixture::TearDown();
    }

    IRoomLeave& Leave() { return *object; }
    // The room "R1" entered as a viewer, its media side too.
    void EnterRoom() {
        ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
        ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    }
    void Turns(int n = 8) {
        for (int i = 0; i < n; ++i) trdtest::PumpOnce();
    }

    LeaveViewDouble view;
    std::unique_ptr<LeaveHostDouble> host;
    std::unique_ptr<RoomLeave> object;
    LogCapture log;
};

TEST_F(RoomLeaveTest, ALeaveWhoseStepsAllAnswerLeavesTheRoomAndReportsOnALaterTurn) {
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    Answer left;
    Leave().PauseLiveRoomInner(Into(left), Pause_Normal);
    EXPECT_TRUE(Leave().IsPausing());
    EXPECT_EQ(left.calls, 0) << "the report never arrives inside the call";
    ASSERT_TRUE(trdtest::PumpUntil([&] { return left.calls > 0; })) << log.All();
    Turns();
    EXPECT_EQ(left.calls, 1);
    EXPECT_EQ(left.code, 0) << left.text;
    EXPECT_EQ(chat->GetCurRoom(), nullptr);
    EXPECT_FALSE(Leave().IsPausing());
    EXPECT_FALSE(host->busy);
    EXPECT_EQ(view.calls, std::vector<std::string>{"CancelDownCount"});
    // The media room's exit before the chat room's leave, the room forgotten, then the roll call ended with the report.
    EXPECT_EQ(host->calls, (std::vector<std::string>{"SetPushMedia(0)", "SetMediaSharing(0)", "ForgetRoomOnLeave",
                                                     "EndCallNameRun"}));
    EXPECT_FALSE(log.Contains("no answer within")) << log.All();
}

TEST_F(RoomLeaveTest, AStepThatNeverAnswersCountsAsTimedOutAtTheStepLimitAndItsLateAnswerIsIgnored) {
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    sdk->ScriptAnswer("leaveRoom", ScriptedSdk::Answer{0, "", true});
    Answer left;
    Leave().PauseLiveRoomInner(Into(left), Pause_Normal);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return sdk->HeldCount("leaveRoom") == 1; }));
    Turns();
    EXPECT_EQ(left.calls, 0);
    EXPECT_TRUE(Leave().IsPausing());
    clock->Advance(kStepLimitMs - 1);
    Turns();
    EXPECT_EQ(left.calls, 0) << "not before the limit";
    clock->Advance(1);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return left.calls > 0; })) << log.All();
    EXPECT_TRUE(log.Contains("leave step ExitRoom: no answer within 2000 ms")) << log.All();
    // The sequence went on past the silent step: the chat room was left, and its answer is the sequence's.
    EXPECT_EQ(left.code, 0) << left.text;
    EXPECT_EQ(chat->GetCurRoom(), nullptr);
    EXPECT_FALSE(Leave().IsPausing());

    ASSERT_TRUE(sdk->ReleaseHeld("leaveRoom", 0, ""));
    ASSERT_TRUE(
        trdtest::PumpUntil([&] { return log.Contains("leave step ExitRoom: answer (0) after its time limit"); }));
    Turns();
    EXPECT_EQ(left.calls, 1);
}

TEST_F(RoomLeaveTest, ASecondLeaveWhileOneRunsIsRefused) {
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    sdk->ScriptAnswer("leaveRoom", ScriptedSdk::Answer{0, "", true});
    Answer first;
    Leave().PauseLiveRoomInner(Into(first), Pause_Normal);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return sdk->HeldCount("leaveRoom") == 1; }));

    // The sequence itself answers a second run (1, "") at once.
    Answer second;
    Leave().PauseLiveRoomInner(Into(second), Pause_Normal);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.code, 1);
    EXPECT_EQ(log.Count("Pause LiveRoom Inner 1"), 1u) << log.All();

    // The user's ways out find the busy gate set and start nothing (no box, no second sequence).
    host->busy = true;
    const size_t starts = log.Count("Pause LiveRoom Inner");
    Answer paused;
    Leave().PauseLiveRoom(Into(paused));
    Answer ended;
    Leave().EndLive(Into(ended));
    Leave().Quit();
    EXPECT_EQ(paused.calls, 0);
    EXPECT_EQ(ended.calls, 1);
    EXPECT_EQ(ended.code, 1);
    EXPECT_TRUE(log.Contains("quit app do:1")) << log.All();
    EXPECT_FALSE(log.Contains("<<<<<<<<<<app ready to quit>>>>>>>>>>"));
    EXPECT_EQ(log.Count("Pause LiveRoom Inner"), starts);
    EXPECT_FALSE(host->Called("ShowRateDialog"));
    host->busy = false;

    ASSERT_TRUE(sdk->ReleaseHeld("leaveRoom", 0, ""));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return first.calls > 0; })) << log.All();
    EXPECT_EQ(first.code, 0);
    EXPECT_EQ(chat->GetCurRoom(), nullptr);
    EXPECT_EQ(second.calls, 1);
}

TEST_F(RoomLeaveTest, TheObjectGoingWhileAStepIsPendingEndsTheSequenceWithoutTouchingIt) {
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    sdk->ScriptAnswer("leaveRoom", ScriptedSdk::Answer{0, "", true});
    Answer left;
    Leave().PauseLiveRoomInner(Into(left), Pause_Normal);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return sdk->HeldCount("leaveRoom") == 1; }));
    host->leave = nullptr;
    object.reset();
    host->calls.clear();

    // The pending step answers into a gone object: the caller still gets its one report, and nothing of the object
    // runs (the address sanitizer watches the rest).
    ASSERT_TRUE(sdk->ReleaseHeld("leaveRoom", 0, ""));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return left.calls > 0; })) << log.All();
    EXPECT_EQ(left.code, 0);
    clock->Advance(kStepLimitMs);
    Turns();
    EXPECT_EQ(left.calls, 1);
    EXPECT_TRUE(host->calls.empty()) << host->calls.front();
    EXPECT_FALSE(log.Contains("no answer within"));
}

}  // namespace
