// The screen shares over the live-room fixture: the question before a new share replaces a running one, the desktop,
// window and region shares with their flows on the loopback platform and their captures over the real audio/video
// service and the scripted media library, their stops and the courseware and whiteboard stops, and the retried close
// of a flow on the manual clock. Boxes go through the modal script; the pickers are answered through their stored
// start callbacks.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "UI/BitmapWnd.h"
#include "UI/CaptureRegionWnd.h"
#include "UI/CaptureWindowWnd.h"
#include "UI/MainWnd.h"
#include "src/Manager/LiveRoomShareFixture.h"
#include "src/Manager/MainWndOf.h"
#include "win/DesktopWindow.h"

namespace {

using liveroomtest::Answer;
using liveroomtest::Into;
using namespace liveroomtest;

const std::wstring kAskScreenAndMusic = L"正在分享屏幕和音乐，确定结束当前分享吗？";
const std::wstring kAskDocAndMusic = L"正在分享课件和音乐，确定结束当前分享吗？";
const std::wstring kAskBoardAndMusic = L"正在分享电子白板和音乐，确定结束当前分享吗？";
const std::wstring kAskMusic = L"正在分享音乐，确定结束当前分享音乐吗？";
const std::wstring kAskVideo = L"正在分享视频，确定结束当前分享视频吗？";
const std::wstring kAskScreen = L"正在分享屏幕，确定结束当前分享屏幕吗？";
const std::wstring kAskDoc = L"正在课件演示，确定结束当前课件演示吗？";
const std::wstring kAskBoard = L"正在演示电子白板，确定结束当前电子白板吗？";
const std::wstring kInProgress = L"正在处理中，请稍候再试";

class LiveRoomShareTest : public LiveRoomShareFixture {
protected:
    win::HWND SharedWindow() const { return reinterpret_cast<win::HWND>(kSharedWindow); }
    CaptureWindowWnd* WindowPicker() { return IWndManager::Find<CaptureWindowWnd>(Get<IWndManager>()); }
    CaptureRegionWnd* RegionPicker() { return IWndManager::Find<CaptureRegionWnd>(Get<IWndManager>()); }
    bool Minimized() { return win::IsIconic(MainOf(mgr)->GetHwnd()); }
    // Starts the share of `kind` (1 desktop, 2 region, 4 window) and picks what the pickers offer.
    void StartShare(int kind) {
        if (kind == 1) return mgr->Shares().ShareDesktop();
        if (kind == 4) {
            mgr->Shares().ShareWnd();
            ASSERT_NE(WindowPicker(), nullptr);
            auto pick = WindowPicker()->TakeStartCallback();
            ASSERT_TRUE(pick);
            return pick(SharedWindow());
        }
        mgr->Shares().ShareRegion();
        ASSERT_NE(RegionPicker(), nullptr);
        auto pick = RegionPicker()->TakeStartCallback();
        ASSERT_TRUE(pick);
        const win::RECT region{10, 20, 650, 500};
        pick(&region);
    }
    // Waits until the share state is `state` and the controller is idle.
    bool SharedAs(int state) {
        return trdtest::PumpUntil([&] {
            toolkit::test::RunUntilIdle();
            return av->GetShareState(true) == state && !Peer::Busy(mgr);
        });
    }
};

// One row of the question table: the share asked for, the running share and music, the answer to the box (0 when
// none shows), the box's text, which stops ran (as the platform and the log saw them) and the answer.
TEST_F(LiveRoomShareTest, ConfirmStopShareAsksOrAnswersByTheRunningShareAndMusic) {
    ASSERT_NE(Room(), nullptr);
    Peer::DocShareMode(mgr) = 1;  // a document stop shows as the platform's web-file close
    const struct {
        int kind;
        int share;
        int music;
        int button;
        std::wstring box;
        std::string stops;
        int result;
    } rows[] = {
        {1, 0, 0, 0, L"", "", 0},
        {32, 0, 0, 0, L"", "", 0},
        {64, 0, 0, 0, L"", "", 0},
        {64, 0, 64, 0, L"", "", 1},
        {4, 4, 0, 0, L"", "", 1},
        {32, 32, 0, 0, L"", "", 1},
        {2, -1, 0, 1, kInProgress, "", 1},
        {64, -1, 0, 1, kInProgress, "", 1},
        {64, 0, -1, 1, kInProgress, "", 1},
        {32, -1, 64, 1, kAskMusic, "music", 1},
        {32, 0, 64, 2, kAskMusic, "", 1},
        {4, 1, 0, 1, kAskScreen, "screen", 1},
        {1, 2, 64, 2, kAskScreen, "", 1},
        {8, 32, 0, 1, kAskVideo, "media", 1},
        {64, 32, 0, 1, kAskVideo, "media", 1},
        {64, 32, 0, 2, kAskVideo, "", 1},
        {16, 8, 0, 1, kAskDoc, "doc", 1},
        {8, 16, 0, 1, kAskBoard, "board", 1},
        {32, 4, 64, 1, kAskScreenAndMusic, "screen+music", 1},
        {32, 8, 64, 1, kAskDocAndMusic, "doc+music", 1},
        {32, 16, 64, 1, kAskBoardAndMusic, "board+music", 1},
        {32, 16, 64, 2, kAskBoardAndMusic, "", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "kind " << row.kind << " share " << row.share << " music " << row.music
                                        << " button " << row.button);
        server.ClearRequests();
        boxTexts.clear();
        LogCapture rowLog;
        av->SetShareStateForTesting(row.share);
        av->SetAccompanyStateForTesting(row.music);
        if (row.button != 0) AnswerBox(row.button);
        Answer done;
        mgr->Shares().ConfirmStopShare(row.kind, Into(done));
        EXPECT_EQ(done.calls, 1);
        EXPECT_EQ(done.code, row.result);
        EXPECT_EQ(done.text, "");
        EXPECT_EQ(boxTexts, row.box.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{row.box});
        // What the stops did: the web-file close of a document, the flow close of the screen (logged by ShareOff),
        // the media file (with its aux-stream stop) or the board, and the music's stop.
        auto stops = [&] {
            std::string seen;
            auto add = [&seen](const char* s) { seen += (seen.empty() ? "" : "+") + std::string(s); };
            if (Requests(kWebFileClosePath) > 0) add("doc");
            if (rowLog.Contains("ShareOff share state:")) {
                add("screen");
            } else if (Requests(kStopAuxPath) > 0) {
                add("media");
            } else if (Requests(kFlowClosePath) > 0) {
                add("board");
            }
            if (rowLog.Contains("ShareMediaProcessOff accompany state:64")) add("music");
            return seen;
        };
        trdtest::PumpUntil([&] {
            toolkit::test::RunUntilIdle();
            return stops() == row.stops && !Peer::Busy(mgr);
        });
        Turns();
        EXPECT_EQ(stops(), row.stops) << rowLog.All();
        EXPECT_FALSE(Peer::Busy(mgr));
    }
    av->SetShareStateForTesting(0);
    av->SetAccompanyStateForTesting(0);

    // A running group discussion answers 1 with its own toast, before anything else.
    PopupTip::ClearShown();
    av->SetShareStateForTesting(1);
    chat->GetCurRoom()->discussStatus = Discuss_Running;
    Answer blocked;
    mgr->Shares().ConfirmStopShare(1, Into(blocked));
    EXPECT_EQ(blocked.code, 1);
    EXPECT_EQ(Toasts(), std::vector<std::wstring>{L"正在进行分组讨论,请先结束后再试"});
    av->SetShareStateForTesting(0);
}

// Each share: the question (nothing runs), the picker, the flow of its type, the capture, the share button and the
// report; the stop closes the flow, then the capture, and answers (0, "").
TEST_F(LiveRoomShareTest, EachScreenShareAnnouncesItsFlowCapturesReportsAndStopsAgain) {
    ASSERT_NO_FATAL_FAILURE(RoomWithAv());
    const struct {
        int kind;
        const char* flowType;
        const char* sdkOpen;
        bool minimizes;
        std::string call;
    } rows[] = {
        {1, "0", "openScreenShare", true, "openScreenShare(screen-1,0,0,0,0,10)"},
        {4, "2", "openWindowShare", false, "openWindowShare(112,0)"},
        {2, "1", "openScreenShare", false, "openScreenShare(screen-1,10,20,650,500,10)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        server.ClearRequests();
        sdk->ClearCalls();
        ASSERT_NO_FATAL_FAILURE(StartShare(row.kind));
        ASSERT_TRUE(SharedAs(row.kind)) << log.All();
        EXPECT_EQ(FlowTypes(), std::vector<std::string>{row.flowType});
        ASSERT_TRUE(trdtest::PumpUntil([&] { return Requests(kReportPath) == 1; }));
        EXPECT_EQ(ShareRequests(), (std::vector<std::string>{"flowOpen.do", "playOrShare.do"}));
        Json::Value report;
        ASSERT_TRUE(Json::Reader().parse(server.RequestsTo(kReportPath)[0].body, report));
        EXPECT_EQ(report["roomId"].asString(), "R1");
        EXPECT_EQ(report["roomName"].asString(), "Room R1");
        EXPECT_EQ(report["reportType"].asInt(), 1);
        const auto opens = sdk->CallsOf(std::string(row.sdkOpen) + "(");
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_EQ(opens[0].text, row.call);
        EXPECT_EQ(ShareButtonState("btn_share_screen"), 1);
        // The window picker gives the main window back; only the desktop share leaves it minimised.
        EXPECT_EQ(Minimized(), row.minimizes);
        MainOf(mgr)->Restore();

        Answer stopped;
        mgr->Shares().ShareOff(Into(stopped));
        ASSERT_TRUE(trdtest::PumpUntil([&] { return stopped.calls > 0; }));
        EXPECT_EQ(stopped.code, 0);
        EXPECT_EQ(stopped.text, "");
        EXPECT_EQ(av->GetShareState(true), 0);
        EXPECT_EQ(ShareRequests(), (std::vector<std::string>{"flowOpen.do", "playOrShare.do", "flowClose.do"}));
        EXPECT_EQ(ShareButtonState("btn_share_screen"), -1);
        EXPECT_FALSE(Peer::Busy(mgr));
    }
}

// A new share while another runs asks first; the running share ends, the new one waits for the user's next start.
TEST_F(LiveRoomShareTest, ANewShareEndsTheRunningOneOnlyWhenTheUserAgreesAndStartsLater) {
    ASSERT_NO_FATAL_FAILURE(RoomWithAv());
    ASSERT_NO_FATAL_FAILURE(StartShare(1));
    ASSERT_TRUE(SharedAs(1));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Requests(kReportPath) == 1; }));
    server.ClearRequests();

    AnswerBox(2);
    mgr->Shares().ShareWnd();
    EXPECT_EQ(boxTexts, std::vector<std::wstring>{kAskScreen});
    EXPECT_EQ(WindowPicker(), nullptr);
    Turns();
    EXPECT_EQ(av->GetShareState(true), 1);

    AnswerBox(1);
    mgr->Shares().ShareWnd();
    EXPECT_EQ(WindowPicker(), nullptr) << "the window share starts only when the user asks again";
    ASSERT_TRUE(SharedAs(0));
    EXPECT_EQ(ShareRequests(), std::vector<std::string>{"flowClose.do"});

    ASSERT_NO_FATAL_FAILURE(StartShare(4));
    ASSERT_TRUE(SharedAs(4));
    EXPECT_EQ(FlowTypes(), std::vector<std::string>{"2"});
}

TEST_F(LiveRoomShareTest, AClosedPickerOrALeftRoomOpensNoFlowAndLeavesTheControllerFree) {
    ASSERT_NO_FATAL_FAILURE(RoomWithAv());
    for (bool leave : {false, true}) {
        SCOPED_TRACE(leave);
        // The window picker: closed without a choice, or answered after the room was left.
        mgr->Shares().ShareWnd();
        EXPECT_TRUE(Minimized());
        ASSERT_NE(WindowPicker(), nullptr);
        EXPECT_TRUE(WindowPicker()->IsWindowVisible());
        if (leave) LeaveParsedRoom();
        WindowPicker()->TakeStartCallback()(leave ? SharedWindow() : nullptr);
        EXPECT_FALSE(Minimized());

        // The region picker.
        mgr->Shares().ShareRegion();
        ASSERT_NE(RegionPicker(), nullptr);
        const win::RECT region{0, 0, 100, 100};
        RegionPicker()->TakeStartCallback()(leave ? &region : nullptr);
        Turns();
        EXPECT_FALSE(Peer::Busy(mgr));
        EXPECT_EQ(Requests(kFlowOpenPath), 0u);
        EXPECT_EQ(av->GetShareState(true), 0);
        if (!leave) {
            // A room left before the desktop's question is answered opens nothing either.
            LeaveParsedRoom();
            mgr->Shares().ShareDesktop();
            Turns();
            EXPECT_EQ(Requests(kFlowOpenPath), 0u);
            EXPECT_FALSE(Peer::Busy(mgr));
            ASSERT_NE(Room(), nullptr);
        }
    }
}

// A failed capture closes the flow again, closes the picker and shows its box; the share button stays off and the
// desktop share is not reported. A window capture answering 8209 is a share.
TEST_F(LiveRoomShareTest, AFailedCaptureClosesTheFlowAndThePickerAndShowsItsBox) {
    ASSERT_NO_FATAL_FAILURE(RoomWithAv());
    const struct {
        int kind;
        const char* sdkOpen;
        int sdkCode;
        std::wstring box;
        int state;
        std::vector<std::string> requests;
    } rows[] = {
        {1, "openScreenShare", -5, L"分享失败", 0, {"flowOpen.do", "flowClose.do"}},
        {2, "openScreenShare", -5, L"分享失败", 0, {"flowOpen.do", "playOrShare.do", "flowClose.do"}},
        {4, "openWindowShare", -5, L"分享窗口失败", 0, {"flowOpen.do", "flowClose.do"}},
        {4, "openWindowShare", 8209, L"", 4, {"flowOpen.do", "playOrShare.do"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.kind << " " << row.sdkCode);
        server.ClearRequests();
        boxTexts.clear();
        sdk->ScriptResult(row.sdkOpen, row.sdkCode);
        if (!row.box.empty()) AnswerBox(1);
        ASSERT_NO_FATAL_FAILURE(StartShare(row.kind));
        ASSERT_TRUE(trdtest::PumpUntil([&] {
            toolkit::test::RunUntilIdle();
            return !Peer::Busy(mgr) && ShareRequests().size() >= row.requests.size();
        }));
        Turns();
        // The region's report goes out beside its capture, so it may reach the platform before or after the close.
        std::vector<std::string> requests = ShareRequests();
        std::sort(requests.begin(), requests.end());
        std::vector<std::string> expected = row.requests;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(requests, expected);
        EXPECT_EQ(ShareRequests().front(), "flowOpen.do");
        EXPECT_EQ(boxTexts, row.box.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{row.box});
        EXPECT_EQ(av->GetShareState(true), row.state);
        EXPECT_EQ(ShareButtonState("btn_share_screen"), row.state ? 1 : -1);
        if (row.kind == 2) EXPECT_EQ(RegionPicker(), nullptr);
        if (row.kind == 4) EXPECT_EQ(WindowPicker() != nullptr, row.state == 4) << "only a failure closes the picker";
        sdk->ScriptResult(row.sdkOpen, 0);
        MainOf(mgr)->Restore();
    }
}

TEST_F(LiveRoomShareTest, AFailedFlowOpenToastsThePlatformsTextAndCapturesNothing) {
    ASSERT_NO_FATAL_FAILURE(RoomWithAv());
    server.Route("POST", kFlowOpenPath, sessiontest::Reply("7", Json::Value(Json::objectValue), "no flow today"));
    for (int kind : {1, 4, 2}) {
        SCOPED_TRACE(kind);
        PopupTip::ClearShown();
        ASSERT_NO_FATAL_FAILURE(StartShare(kind));
        ASSERT_TRUE(trdtest::PumpUntil([&] {
            toolkit::test::RunUntilIdle();
            return !PopupTip::Shown().empty();
        }));
        EXPECT_EQ(Toasts(), std::vector<std::wstring>{L"no flow today"});
        EXPECT_EQ(PopupTip::Shown()[0].durationMs, 1500);
        EXPECT_EQ(PopupTip::Shown()[0].kind, PopupTip::kWarning);
        EXPECT_FALSE(Peer::Busy(mgr));
        EXPECT_EQ(av->GetShareState(true), 0);
        if (kind == 2) EXPECT_EQ(RegionPicker(), nullptr) << "the region picker closes";
        MainOf(mgr)->Restore();
        Turns();
    }
    EXPECT_EQ(SdkCount("openScreenShare") + SdkCount("openWindowShare"), 0u);
}

// The stops' boxes show only for the wrong state, in each stop's order of checks; ShareOff dispatches by the state.
TEST_F(LiveRoomShareTest, EachStopShowsItsBoxOnlyForTheWrongStateAndShareOffDispatchesByState) {
    using Op = std::function<void(ILiveRoomManager::ResultCallback)>;
    const Op desktopOff = [this](auto done) { mgr->Shares().ShareDesktopOff(done); };
    const Op wndOff = [this](auto done) { mgr->Shares().ShareWndOff(done); };
    const Op regionOff = [this](auto done) { mgr->Shares().ShareRegionOff(done); };
    const Op docOff = [this](auto done) { mgr->Courseware().ShareDocOff(done); };
    const Op boardOff = [this](auto done) { mgr->Courseware().ShareWhiteBoardOff(done); };
    const Op docBoardOff = [this](auto done) { mgr->Courseware().ShareDocBoardOff(done); };
    const Op shareOff = [this](auto done) { mgr->Shares().ShareOff(done); };
    const struct {
        const char* name;
        Op op;
        bool room;
        int state;
        std::wstring box;
    } rows[] = {
        {"desktop, window shared", desktopOff, true, 4, L"共享桌面未开启"},
        {"desktop, no room", desktopOff, false, 4, L"共享桌面未开启"},
        {"desktop, shared, no room", desktopOff, false, 1, L""},
        {"window, no room", wndOff, false, 4, L"共享窗口未开启"},
        {"window, desktop shared", wndOff, true, 1, L"共享窗口未开启"},
        {"region, no room", regionOff, false, 1, L""},
        {"region, desktop shared", regionOff, true, 1, L"共享区域未开启"},
        {"document, board shared", docOff, true, 16, L"课件演示未开启"},
        {"document, no room", docOff, false, 1, L""},
        {"board, document shared", boardOff, true, 8, L"白板演示未开启"},
        {"document or board, nothing", docBoardOff, true, 0, L"课件白板未开启"},
        {"share off, nothing", shareOff, true, 0, L""},
        {"share off, no room", shareOff, false, 1, L""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.room) {
            ASSERT_NE(Room(), nullptr);
        } else {
            LeaveParsedRoom();
        }
        av->SetShareStateForTesting(row.state);
        boxTexts.clear();
        if (!row.box.empty()) AnswerBox(1);
        Answer done;
        row.op(Into(done));
        EXPECT_EQ(done.calls, 1);
        EXPECT_EQ(done.code, 1);
        EXPECT_EQ(done.text, "");
        EXPECT_EQ(boxTexts, row.box.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{row.box});
        Turns();
        EXPECT_EQ(Requests(kFlowClosePath), 0u);
    }
    // A busy controller answers 1 without a box.
    ASSERT_NE(Room(), nullptr);
    av->SetShareStateForTesting(4);
    Peer::Busy(mgr) = true;
    for (const Op& op : {desktopOff, wndOff, regionOff, docOff, boardOff}) {
        Answer done;
        op(Into(done));
        EXPECT_EQ(done.code, 1);
    }
    Peer::Busy(mgr) = false;
    av->SetShareStateForTesting(0);
}

// The document stop follows the share mode: pictures close the platform's web file, a pushed document its flow; the
// board stop closes the flow; both close the document, the capture and the big view's whiteboard mode.
TEST_F(LiveRoomShareTest, TheDocumentAndBoardStopsFollowTheShareModeAndLeaveWhiteboardMode) {
    ASSERT_NE(Room(), nullptr);
    BitmapWnd* view = MainOf(mgr)->GetBigView();
    ASSERT_NE(view, nullptr);
    const struct {
        int state;
        int mode;
        std::string request;
    } rows[] = {
        {8, 1, "close.do"},
        {8, 0, "flowClose.do"},
        {16, 1, "flowClose.do"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.state << " mode " << row.mode);
        server.ClearRequests();
        av->SetShareStateForTesting(row.state);
        Peer::DocShareMode(mgr) = row.mode;
        view->EnableInput(true);
        chat->GetCurRoom()->filePageNo = 3;
        Answer done;
        mgr->Courseware().ShareDocBoardOff(Into(done));
        EXPECT_TRUE(Peer::Busy(mgr));
        ASSERT_TRUE(trdtest::PumpUntil([&] { return done.calls > 0; }));
        EXPECT_EQ(done.code, 0);
        EXPECT_EQ(ShareRequests(), std::vector<std::string>{row.request});
        EXPECT_FALSE(view->IsInputEnabled());
        EXPECT_EQ(chat->GetCurRoom()->filePageNo, row.state == 8 ? 0 : 3);
        EXPECT_FALSE(Peer::Busy(mgr));
    }
    // The platform's refusal: toasted and answered, the share stays.
    server.Route("POST", kWebFileClosePath, sessiontest::Reply("9", Json::Value(Json::objectValue), "not yours"));
    av->SetShareStateForTesting(8);
    Peer::DocShareMode(mgr) = 1;
    view->EnableInput(true);
    Answer refused;
    mgr->Courseware().ShareDocOff(Into(refused));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return refused.calls > 0; }));
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.text, "not yours");
    EXPECT_EQ(Toasts(), std::vector<std::wstring>{L"not yours"});
    EXPECT_TRUE(view->IsInputEnabled());
    EXPECT_FALSE(Peer::Busy(mgr));
    av->SetShareStateForTesting(0);
}

TEST_F(LiveRoomShareTest, AFailedFlowCloseKeepsTheCaptureAndReportsThePlatformsAnswer) {
    ASSERT_NO_FATAL_FAILURE(RoomWithAv());
    ASSERT_NO_FATAL_FAILURE(StartShare(1));
    ASSERT_TRUE(SharedAs(1));
    server.Route("POST", kFlowClosePath, sessiontest::Reply("5", Json::Value(Json::objectValue), "try later"));
    Answer done;
    mgr->Shares().ShareOff(Into(done));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return done.calls > 0; }));
    EXPECT_EQ(done.code, 5);
    EXPECT_EQ(done.text, "try later");
    EXPECT_EQ(Toasts(), std::vector<std::wstring>{L"try later"});
    EXPECT_EQ(av->GetShareState(true), 1);
    EXPECT_FALSE(Peer::Busy(mgr));
}

// ---- The retried flow close ----

class FlowCloseRetryTest : public LiveRoomShareTest {
protected:
    vktest::ServerReply Failure() { return sessiontest::Reply("3", Json::Value(Json::objectValue), "busy"); }
    vktest::ServerReply Success() { return sessiontest::Reply("0", Json::Value(Json::objectValue)); }
    // Waits until the controller handled the `n`-th failure (it logs each retry it schedules or its giving up).
    bool Failures(size_t n) {
        return trdtest::PumpUntil([&] { return log.Count("CloseWebFileFlow room:R1 failed") >= n; });
    }
};

TEST_F(FlowCloseRetryTest, AFailedCloseIsRepeatedAfterTheDelayUntilThePlatformAccepts) {
    ASSERT_NE(Room(), nullptr);
    server.RouteSequence("POST", kFlowClosePath, {Failure(), Failure(), Failure(), Success()});
    Answer done;
    Peer::CloseWebFileFlowRetry(mgr, "R1", Into(done));
    for (size_t n = 1; n <= 3; ++n) {
        ASSERT_TRUE(Failures(n)) << log.All();
        EXPECT_EQ(Requests(kFlowClosePath), n);
        clock->Advance(999);
        Turns();
        EXPECT_EQ(Requests(kFlowClosePath), n) << "the next try waits for the delay";
        clock->Advance(1);
        ASSERT_TRUE(trdtest::PumpUntil([&] { return Requests(kFlowClosePath) == n + 1; }));
    }
    ASSERT_TRUE(trdtest::PumpUntil([&] { return done.calls > 0; }));
    Turns();
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.code, 0);
    EXPECT_EQ(Requests(kFlowClosePath), 4u);
}

// A platform that keeps failing: the share's close gives up at the limit with the last failure, logged, and the
// controller is free again.
TEST_F(FlowCloseRetryTest, APlatformThatAlwaysFailsIsAskedUpToTheLimitAndTheControllerIsFreed) {
    ASSERT_NO_FATAL_FAILURE(RoomWithAv());
    Get<IConfig>()->GlobalStore()->SetInt(RoomShares::kFlowCloseRetryLimitKey, 3);
    server.Route("POST", kFlowClosePath, Failure());
    sdk->ScriptResult("openWindowShare", -5);
    AnswerBox(1);
    ASSERT_NO_FATAL_FAILURE(StartShare(4));
    for (size_t n = 1; n <= 4; ++n) {
        ASSERT_TRUE(Failures(n)) << log.All();
        EXPECT_EQ(Peer::Busy(mgr), n < 4);
        clock->Advance(1000);
        Turns();
    }
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Requests(kFlowClosePath), 4u);
    EXPECT_TRUE(log.Contains("CloseWebFileFlow room:R1 failed 4 times, last code:3")) << log.All();
    clock->Advance(5000);
    Turns();
    EXPECT_EQ(Requests(kFlowClosePath), 4u);
    EXPECT_EQ(boxTexts, std::vector<std::wstring>{L"分享窗口失败"});
}

TEST_F(FlowCloseRetryTest, LeavingTheRoomEndsTheRepeatsWithOneAnswer) {
    ASSERT_NE(Room(), nullptr);
    server.Route("POST", kFlowClosePath, Failure());
    Answer done;
    Peer::CloseWebFileFlowRetry(mgr, "R1", Into(done));
    ASSERT_TRUE(Failures(1));
    LeaveParsedRoom();
    clock->Advance(1000);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return done.calls > 0; }));
    clock->Advance(10000);
    Turns();
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.code, 1);
    EXPECT_EQ(done.text, "");
    EXPECT_EQ(Requests(kFlowClosePath), 1u);

    // A room that is not the current one counts as ended.
    Answer other;
    Peer::CloseWebFileFlowRetry(mgr, "R9", Into(other));
    EXPECT_EQ(other.calls, 1);
    EXPECT_EQ(other.code, 1);
}

}  // namespace
