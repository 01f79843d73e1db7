// Going on air over the live-room fixture: the refusals of StartOnLive, taking the free stage through the count-down
// and the platform's up call, applying while another anchor presents (the question, the platform's apply, the room
// notice and the 180 s wait), and every client's answer to the start-play and stop-play notices of the real
// chat-room service: the new presenter's role change, device check, the opens by connect type and room mode, the
// anchor report, the microphone volume and the green screen, failures leaving with their box; a stop closing the own
// play and resetting the page; the assistant's window. Boxes go through the modal script; time runs on the manual
// clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/MemAskData.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "UI/AssistantWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "base/TextConv.h"
#include "src/LogCapture.h"
#include "src/Manager/LiveRoomManagerTestPeer.h"
#include "src/Manager/MainWndOf.h"
#include "src/UI/ModalScript.h"
#include "support/LiveRoomFixture.h"
#include "toolkit/TestDriver.h"
#include "win/Clock.h"
#include "win/WindowState.h"

namespace {

using NS_VelkanliveSdk::ScriptedSdk;
using Peer = LiveRoomManagerTestPeer;

constexpr const char* kAnchorsPath = "/learn/app/clientapi/live/rotatingplay/anchors.do";
constexpr const char* kUpPath = "/learn/app/clientapi/live/rotatingplay/anchor/up.do";
constexpr const char* kApplyPath = "/learn/app/clientapi/live/rotatingplay/anchor/apply.do";
constexpr const char* kDownPath = "/learn/app/clientapi/live/rotatingplay/anchor/down.do";
constexpr const char* kUseScreenPath = "/learn/app/clientapi/live/screen/useScreen.do";
// The controller sets the microphone volume itself (not by the user).
constexpr const char* kMicVolumeLine = "m_bControlByUI :0";
constexpr const char* kHiddenCameraLine = "ExecuteOpenCameraWithHide";
constexpr int kApplyWaitMs = 180000;

const std::wstring kTextNoGrab = L"当前禁止抢麦，请耐心等待助教抱麦";
const std::wstring kTextApplied = L"您已提交过申请";
const std::wstring kTextTakeOver = L"当前有主播在直播，确认申请替Ta上麦直播吗?";
const std::wstring kTextApplySent = L"已提交申请，请耐心等待主播审核";

// A request's parameter, from its form or its query.
std::string Param(const vktest::RecordedRequest& request, const std::string& key) {
    const std::string form = request.Form(key);
    return form.empty() ? request.Query(key) : form;
}

using liveroomtest::Answer;
using liveroomtest::Into;

class LiveRoomOnAirTest : public liveroomtest::LiveRoomFixture {
protected:
    void SetUp() override {
        LiveRoomFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(LoadUi());
        script = uitest::ModalScript::Install();
        mgr->ShowMainWnd();
        ASSERT_NE(MainOf(mgr), nullptr);
        const Json::Value none(Json::objectValue);
        server.Route("POST", kDownPath, sessiontest::Reply("0", none));
        server.Route("POST", kUpPath, sessiontest::Reply("0", none));
        server.Route("POST", kApplyPath, sessiontest::Reply("0", none));
        server.Route("POST", kUseScreenPath, sessiontest::Reply("0", none));
        ServeLiveAnchor("");
        PopupTip::ClearShown();
    }
    void TearDown() override {
        EXPECT_EQ(script->StepsLeft(), 0u);
        uitest::ModalScript::Uninstall();
        LiveRoomFixture::TearDown();
    }

    // The platform names `live` as the room's presenter ("" nobody).
    void ServeLiveAnchor(const std::string& live) {
        Json::Value body;
        body["anchorId"] = live;
        body["onlineTime"] = 0;
        server.Route("POST", kAnchorsPath, sessiontest::Reply("0", body));
    }
    // The room "R1" (anchors "a1" and the user "u1", `live` presenting) with the microphone grab switched on.
    ChatRoomDetail* Room(const std::string& live, int liveMode, const std::string& identity = "1") {
        ChatRoomDetail* room = EnterSeatRoom(live, identity, liveMode);
        if (room) {
            room->anchorApplyOpen = true;
            room->anchorReportInterval = 60;
        }
        return room;
    }
    void ExitAvRoom() {
        Answer exited;
        Get<IAVService>()->ExitRoom(Into(exited));
        ASSERT_TRUE(trdtest::PumpUntil([&] { return exited.calls > 0; }));
    }
    // Leaves the room of a case without the leave sequence (the presenter's report and media side end too).
    void EndCase() {
        chat->KillAnchorReport();
        ASSERT_NO_FATAL_FAILURE(ExitAvRoom());
        LeaveParsedRoom();
        Turns();
    }
    // Answers the next box with `button`, keeping its text.
    void AnswerBox(int button) {
        script->Then([this, button] {
            auto* box = dynamic_cast<MyMsgBox*>(toolkit::test::InnermostModal());
            ASSERT_NE(box, nullptr);
            boxTexts.push_back(box->GetContent());
            box->OnBtnClick(button);
        });
    }
    static std::vector<std::wstring> Toasts() {
        std::vector<std::wstring> texts;
        for (const PopupTip::Record& r : PopupTip::Shown()) texts.push_back(r.text);
        return texts;
    }
    void Turns(int n = 8) {
        for (int i = 0; i < n; ++i) trdtest::PumpOnce();
    }
    // The room page, on which the count-down plays.
    void ShowRoomPage() {
        MainOf(mgr)->ShowLiveRoom("Room R1");
        toolkit::test::RunUntilIdle();
    }
    bool CountDownShown() {
        toolkit::SWindow* count = toolkit::test::Find(MainOf(mgr), "down.count");
        return count && count->IsVisible();
    }
    // Lets the count-down run to its end on the manual clock, until `answer` came.
    bool RunCountDown(const Answer& answer) {
        for (int i = 0; i < 1000 && answer.calls == 0 && CountDownShown(); ++i) {
            clock->Advance(20);
            for (int j = 0; j < 3; ++j) trdtest::PumpOnce();
            toolkit::test::RunUntilIdle();
        }
        return trdtest::PumpUntil([&] { return answer.calls > 0; });
    }
    bool OnAir() {
        return trdtest::PumpUntil([&] { return ChatRoomServiceTestPeer::AnchorReportTimer(chat) != 0; });
    }
    size_t SdkCount(const std::string& op) {
        sdk->WaitIdle();
        return sdk->CallsOf(op + "(").size();
    }
    // The start-play notice the room's service hands on, for the user taking the stage.
    void StartNotice(ConnectType connect, bool greenScreen, const std::string& userId = "u1") {
        chat->OnStartPlayNotify("R1", userId, userId, "", "", Type_AnchorApply, connect, greenScreen);
    }

    std::shared_ptr<uitest::ModalScript> script;
    std::vector<std::wstring> boxTexts;
    LogCapture log;
};

TEST_F(LiveRoomOnAirTest, StartOnLiveRefusesOutsideARoomWithTheSwitchOffAndWhileAnAudioApplicationWaits) {
    const struct {
        const char* name;
        bool room;
        bool grab;
        bool pending;
        std::vector<std::wstring> toasts;
    } rows[] = {
        {"outside a room", false, true, false, {}},
        {"grab switched off", true, false, false, {kTextNoGrab}},
        {"audio application waiting", true, true, true, {kTextApplied}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PopupTip::ClearShown();
        if (row.room) {
            ChatRoomDetail* room = Room("a1", 1);
            ASSERT_NE(room, nullptr);
            room->anchorApplyOpen = row.grab;
        }
        Peer::ApplyPending(mgr) = row.pending;
        Answer done;
        mgr->OnAir().StartOnLive({}, Into(done));
        EXPECT_EQ(done.calls, 1);
        EXPECT_EQ(done.code, 1);
        EXPECT_EQ(done.text, "");
        EXPECT_EQ(Toasts(), row.toasts);
        Turns();
        EXPECT_TRUE(server.RequestsTo(kAnchorsPath).empty());
        EXPECT_EQ(Peer::ApplyPending(mgr), row.pending);
        LeaveParsedRoom();
    }
}

// Nobody presents in an audio room: no preview, the count-down, the up call, and the local start notice takes the
// user on air with the microphone only.
TEST_F(LiveRoomOnAirTest, TakingTheFreeStageCountsDownGoesUpAndComesOnAirWithTheMicrophone) {
    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    ASSERT_NE(Room("", 1), nullptr);
    ShowRoomPage();
    Answer done;
    mgr->OnAir().StartOnLive({}, Into(done));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return CountDownShown(); })) << log.All();
    EXPECT_EQ(server.RequestsTo(kAnchorsPath).size(), 1u);
    EXPECT_TRUE(server.RequestsTo(kUpPath).empty()) << "the up call waits for the count-down";
    ASSERT_TRUE(RunCountDown(done)) << log.All();
    EXPECT_EQ(done.code, 0) << done.text;
    ASSERT_EQ(server.RequestsTo(kUpPath).size(), 1u);
    EXPECT_EQ(Param(server.RequestsTo(kUpPath)[0], "roomId"), "R1");
    EXPECT_EQ(Param(server.RequestsTo(kUpPath)[0], "anchorId"), "u1");

    ASSERT_TRUE(OnAir()) << log.All();
    EXPECT_EQ(chat->GetCurRoom()->liveAnchor.userId, "u1");
    EXPECT_TRUE(log.Contains("ChangeRound.av code:0")) << log.All();
    EXPECT_TRUE(log.Contains("OnStartPlayNotify CheckDevicesList code:0")) << log.All();
    EXPECT_EQ(SdkCount("openCamera"), 0u);
    EXPECT_EQ(SdkCount("openMic"), 1u);
    EXPECT_TRUE(log.Contains(kMicVolumeLine)) << log.All();
    EXPECT_TRUE(Toasts().empty());
    EXPECT_FALSE(CountDownShown());
}

TEST_F(LiveRoomOnAirTest, ACancelledCountDownAnswersOneQuietlyAndARefusedUpToastsThePlatformsText) {
    ASSERT_NE(Room("", 1), nullptr);
    ShowRoomPage();
    Answer cancelled;
    mgr->OnAir().StartOnLive({}, Into(cancelled));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return CountDownShown(); }));
    MainOf(mgr)->CancelDownCount();
    EXPECT_EQ(cancelled.calls, 1);
    EXPECT_EQ(cancelled.code, 1);
    EXPECT_TRUE(Toasts().empty());

    Json::Value none(Json::objectValue);
    server.Route("POST", kUpPath, sessiontest::Reply("7", none, "no stage"));
    Answer refused;
    mgr->OnAir().StartOnLive({}, Into(refused));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return CountDownShown(); }));
    ASSERT_TRUE(RunCountDown(refused));
    EXPECT_EQ(refused.code, 7);
    ASSERT_FALSE(refused.text.empty());
    ASSERT_EQ(PopupTip::Shown().size(), 1u);
    EXPECT_EQ(PopupTip::Shown()[0].text, base::Utf8ToWide(refused.text));
    EXPECT_EQ(PopupTip::Shown()[0].kind, PopupTip::kWarning);
    EXPECT_EQ(server.RequestsTo(kUpPath).size(), 1u);
    EXPECT_EQ(chat->GetCurRoom()->liveAnchor.userId, "");
}

TEST_F(LiveRoomOnAirTest, ApplyingWhileAnotherPresentsAsksSendsTheApplicationAndWaitsAtMostThreeMinutes) {
    ServeLiveAnchor("a1");
    ASSERT_NE(Room("a1", 1), nullptr);

    // Declined: nothing is sent.
    AnswerBox(2);
    Answer declined;
    mgr->OnAir().StartOnLive({}, Into(declined));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return declined.calls > 0; }));
    EXPECT_EQ(declined.code, 2);
    EXPECT_EQ(boxTexts, std::vector<std::wstring>{kTextTakeOver});
    EXPECT_TRUE(server.RequestsTo(kApplyPath).empty());

    // Confirmed: the platform's apply, the room notice 4101 and the toast.
    AnswerBox(1);
    Answer applied;
    mgr->OnAir().StartOnLive({}, Into(applied));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return applied.calls > 0; }));
    EXPECT_EQ(applied.code, 0) << applied.text;
    ASSERT_EQ(server.RequestsTo(kApplyPath).size(), 1u);
    EXPECT_EQ(Param(server.RequestsTo(kApplyPath)[0], "anchorId"), "u1");
    const std::vector<Json::Value> sent = Sent("SendCustomMessage", 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["userAction"].asString(), "4101");
    EXPECT_EQ(Toasts(), std::vector<std::wstring>{kTextApplySent});
    EXPECT_TRUE(Peer::ApplyPending(mgr));

    // A second try in the audio room only reminds; a later application restarts the wait.
    Answer again;
    mgr->OnAir().StartOnLive({}, Into(again));
    EXPECT_EQ(again.code, 1);
    EXPECT_EQ(Toasts().back(), kTextApplied);
    clock->Advance(100000);
    Turns();
    // The presenter's stage changes hands meanwhile, which ends the application; the user applies again.
    chat->OnPlayStarted.Fire("R1", "a1", "Anchor One", "", "", Type_AnchorApply, Connect_Video, false);
    EXPECT_FALSE(Peer::ApplyPending(mgr));
    AnswerBox(1);
    Answer second;
    mgr->OnAir().StartOnLive({}, Into(second));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return second.calls > 0; }));
    EXPECT_TRUE(Peer::ApplyPending(mgr));
    clock->Advance(kApplyWaitMs - 100000);
    Turns();
    EXPECT_TRUE(Peer::ApplyPending(mgr)) << "the first application's wait no longer runs";
    clock->Advance(100000 - 1);
    Turns();
    EXPECT_TRUE(Peer::ApplyPending(mgr));
    clock->Advance(1);
    Turns();
    EXPECT_FALSE(Peer::ApplyPending(mgr));
    EXPECT_EQ(Peer::ApplyTimer(mgr), 0u);

    // Refused by the platform: its code and text, no toast, nothing pending.
    server.Route("POST", kApplyPath, sessiontest::Reply("9", Json::Value(Json::objectValue), "full"));
    PopupTip::ClearShown();
    AnswerBox(1);
    Answer refused;
    mgr->OnAir().StartOnLive({}, Into(refused));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return refused.calls > 0; }));
    EXPECT_EQ(refused.code, 9);
    EXPECT_TRUE(Toasts().empty());
    EXPECT_FALSE(Peer::ApplyPending(mgr));
    EXPECT_EQ(Sent("SendCustomMessage", 2).size(), 2u);
}

TEST_F(LiveRoomOnAirTest, LeavingTheRoomEndsAPendingApplication) {
    ServeLiveAnchor("a1");
    ASSERT_NE(Room("a1", 1, "3"), nullptr);
    AnswerBox(1);
    Answer applied;
    mgr->OnAir().StartOnLive({}, Into(applied));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return applied.calls > 0; }));
    ASSERT_TRUE(Peer::ApplyPending(mgr));
    ASSERT_NE(Peer::ApplyTimer(mgr), 0u);
    Answer left;
    Peer::PauseLiveRoomInner(mgr, Into(left), Pause_Normal);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return left.calls > 0; }));
    EXPECT_EQ(Peer::ApplyTimer(mgr), 0u);
    EXPECT_FALSE(Peer::ApplyPending(mgr));
}

// The new presenter's opens: a visible camera when the notice names a connect type, the hidden camera in a video
// room without one, the microphone alone in an audio room; the user's own volume kept; the green screen only with
// the notice's flag.
TEST_F(LiveRoomOnAirTest, TheStartNoticeOpensTheDevicesByConnectTypeAndRoomMode) {
    Get<IConfig>()->UserStore()->SetString("green.screen.id", "G7");
    const struct {
        int liveMode;
        ConnectType connect;
        bool greenScreen;
        bool controlByUi;
        size_t cameraOpens;
        bool hidden;
    } rows[] = {
        {0, Connect_Video, false, false, 1, false},
        {0, Connect_Audio, true, true, 1, true},
        {1, Connect_Audio, true, false, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << row.liveMode << " connect " << row.connect);
        ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
        ASSERT_NE(Room("", row.liveMode), nullptr);
        Peer::ControlByUI(mgr) = row.controlByUi;
        server.ClearRequests();
        LogCapture rowLog;
        const size_t cameras = SdkCount("openCamera");
        const size_t mics = SdkCount("openMic");
        StartNotice(row.connect, row.greenScreen);
        ASSERT_TRUE(OnAir()) << rowLog.All();
        EXPECT_EQ(SdkCount("openCamera") - cameras, row.cameraOpens);
        EXPECT_EQ(SdkCount("openMic") - mics, 1u);
        EXPECT_EQ(rowLog.Contains(kHiddenCameraLine), row.hidden) << rowLog.All();
        EXPECT_EQ(rowLog.Contains(kMicVolumeLine), !row.controlByUi);
        Turns();
        if (row.greenScreen) {
            ASSERT_TRUE(trdtest::PumpUntil([&] { return !server.RequestsTo(kUseScreenPath).empty(); }));
            EXPECT_EQ(Param(server.RequestsTo(kUseScreenPath)[0], "screenId"), "G7");
        } else {
            Turns();
            EXPECT_TRUE(server.RequestsTo(kUseScreenPath).empty());
        }
        EXPECT_EQ(toolkit::test::TextUtf8(toolkit::test::Find(MainOf(mgr), "text_name_on_live_guest")), "主播：u1");
        ASSERT_NO_FATAL_FAILURE(EndCase());
    }
}

TEST_F(LiveRoomOnAirTest, AFailedDeviceCheckOrOpenLeavesTheRoomWithItsBox) {
    const struct {
        const char* name;
        int cameras;
        int mics;
        const char* failing;  // an SDK step answered with an error, or null
        std::wstring text;
    } rows[] = {
        {"no microphone", 2, 0, nullptr, L"请检查您的麦克风是否正常,请稍后重试"},
        {"no camera", 0, 2, nullptr, L"请检查您的摄像头是否正常,请稍后重试"},
        {"camera open", 2, 2, "openCamera", L"请检查您的摄像头是否正常,请稍后重试"},
        {"push", 2, 2, "startPushStream", L"推流失败,网络不好，请切换网络或重试"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(EnterAvRoom(row.cameras, row.mics));
        ASSERT_NE(Room("", 0), nullptr);
        if (row.failing && std::string(row.failing) == "startPushStream") {
            sdk->ScriptAnswer(row.failing, ScriptedSdk::Answer{8, "", false});
        } else if (row.failing) {
            sdk->ScriptResult(row.failing, -7);
        }
        Peer::Busy(mgr) = true;
        boxTexts.clear();
        AnswerBox(1);
        StartNotice(Connect_Video, false);
        ASSERT_TRUE(trdtest::PumpUntil([&] { return !boxTexts.empty() && chat->GetCurRoom() == nullptr; }));
        EXPECT_EQ(boxTexts, std::vector<std::wstring>{row.text});
        EXPECT_FALSE(Peer::Busy(mgr));
        ASSERT_TRUE(trdtest::PumpUntil([&] { return !Peer::Pausing(mgr); }));
        EXPECT_EQ(ChatRoomServiceTestPeer::AnchorReportTimer(chat), 0u);
        sdk->ScriptResult("openCamera", 0);
        sdk->ScriptAnswer("startPushStream", ScriptedSdk::Answer{});
        ASSERT_NO_FATAL_FAILURE(ExitAvRoom());
    }
}

TEST_F(LiveRoomOnAirTest, NoticesOfAnotherRoomAreIgnored) {
    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    ASSERT_NE(Room("", 0), nullptr);
    chat->OnPlayStarted.Fire("R2", "u1", "User u1", "", "", Type_AnchorApply, Connect_Video, false);
    chat->OnPlayStopped.Fire("R2", "u1", Type_AnchorApply, false, true, Member_RoomAdmin);
    Turns();
    clock->Advance(1000);
    Turns();
    EXPECT_FALSE(log.Contains("OnStartPlayNotify type:")) << log.All();
    EXPECT_FALSE(log.Contains("On Stop Live Notify")) << log.All();
    EXPECT_EQ(SdkCount("ChangeRoleWhenRound"), 0u);
    EXPECT_EQ(Peer::StopLiveTimer(mgr), 0u);
}

// An assistant takes the presenter down: the own play closes, the page is reset, and half a second later the box
// tells the user.
TEST_F(LiveRoomOnAirTest, TheStopNoticeClosesTheOwnPlayResetsThePageAndTheAssistantsStopIsToldAfterHalfASecond) {
    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    ASSERT_NE(Room("", 0), nullptr);
    StartNotice(Connect_Video, false);
    ASSERT_TRUE(OnAir());
    Turns();
    Peer::PullStreamQuality(mgr) = 2;
    Peer::ApplyPending(mgr) = true;
    const size_t micCloses = SdkCount("closeMic");
    LogCapture stopLog;
    chat->OnStopPlayNotify("R1", "u1", Type_AnchorApply, Member_RoomAdmin, false);
    EXPECT_TRUE(stopLog.Contains("On Stop Live Notify isSelfAsPlayViewer:0")) << stopLog.All();
    EXPECT_EQ(ChatRoomServiceTestPeer::AnchorReportTimer(chat), 0u);
    EXPECT_EQ(Peer::PullStreamQuality(mgr), 0);
    EXPECT_FALSE(Peer::ApplyPending(mgr));
    EXPECT_EQ(toolkit::test::TextUtf8(toolkit::test::Find(MainOf(mgr), "text_name_on_live_guest")), "主播：--");
    EXPECT_TRUE(stopLog.Contains("OnSignInSwitched room:R1 open:0")) << stopLog.All();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return SdkCount("closeMic") > micCloses; })) << stopLog.All();

    clock->Advance(499);
    Turns();
    EXPECT_TRUE(boxTexts.empty());
    AnswerBox(1);
    clock->Advance(1);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !boxTexts.empty(); }));
    EXPECT_EQ(boxTexts, std::vector<std::wstring>{L"助教将您下麦结束直播"});
    EXPECT_EQ(Peer::StopLiveTimer(mgr), 0u);
    ASSERT_NO_FATAL_FAILURE(ExitAvRoom());
}

TEST_F(LiveRoomOnAirTest, TheAssistantsWindowFollowsTheAnchorsAndAPendingQuestionIsWithdrawn) {
    ASSERT_NE(Room("", 0, "4"), nullptr);
    auto* assistant = IWndManager::GetOrCreate<AssistantWnd>(Get<IWndManager>());
    ASSERT_NE(assistant, nullptr);
    std::vector<MemAskData*> rows;
    for (const char* id : {"a1", "u1"}) {
        auto* row = new MemAskData;
        row->userId = id;
        row->state = std::string(id) == "u1" ? 0 : 1;
        rows.push_back(row);
    }
    assistant->SetAnchorList(rows);
    for (MemAskData* row : rows) row->Release();
    auto state = [assistant](const std::string& id) {
        for (const MemAskData* row : assistant->AnchorRows()) {
            if (row->userId == id) return std::make_pair(row->state, row->tick);
        }
        return std::make_pair(-1, uint64_t{0});
    };
    const uint64_t now = win::NowMs();
    chat->OnPlayStarted.Fire("R1", "a1", "Anchor One", "", "", Type_AnchorApply, Connect_Video, false);
    EXPECT_EQ(state("a1"), std::make_pair(0, now));
    EXPECT_EQ(state("u1").first, 1);
    EXPECT_EQ(assistant->AnchorRows().front()->userId, "a1");
    // A member who is no anchor changes no row.
    chat->OnPlayStarted.Fire("R1", "v9", "", "", "", Type_ViewerApply, Connect_Video, false);
    EXPECT_EQ(state("v9").first, -1);
    EXPECT_EQ(assistant->AnchorRows().size(), 2u);

    // A question still open about the decision is withdrawn by the stop notice.
    script->Then([this] { chat->OnPlayStopped.Fire("R1", "a1", Type_AnchorApply, false, false, Member_Anchor); });
    MyMsgBox* question = Peer::ConfirmBox(mgr);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->DoModal(MainOf(mgr)->GetHwnd(), L"?", L"", 1), 2);
    EXPECT_EQ(state("a1").first, 1);
    assistant->Close();
    toolkit::test::RunUntilIdle();
}

}  // namespace
