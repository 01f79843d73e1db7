// The live indicators and the small room operations over the live-room fixture: the network and processor
// indicators on one timer each, stopped by the play's stop and the leave; the leave after the anchor's report ended,
// waiting in one-second steps while the controller is busy; pull quality; the pass-code dialog; the real-name check
// without its window; the anchor's lottery details, publishing and winners; a recommended product; a lecturer's
// authorisation. Real chat-room, session and audio/video services over the loopback server and the scripted media
// library; time on the manual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/LotteryWinnerItem.h"
#include "UI/LiveLotteryWnd.h"
#include "UI/Login/LoginSecretWnd.h"
#include "UI/PopupTip.h"
#include "UI/RealNameVerifyWnd.h"
#include "UI/View/RecommendProductsContext.h"
#include "base/TextConv.h"
#include "src/LogCapture.h"
#include "src/Manager/LiveRoomManagerTestPeer.h"
#include "src/Manager/MainWndOf.h"
#include "src/UI/ModalScript.h"
#include "support/LiveRoomFixture.h"
#include "toolkit/SBitmap.h"
#include "toolkit/TestDriver.h"
#include "win/WindowState.h"

namespace {

using NS_VelkanliveSdk::ScriptedSdk;
using Peer = LiveRoomManagerTestPeer;

constexpr const char* kRealNamePath = "/learn/app/clientapi/user/verify/getUserRealNameVerifyStatus.do";
constexpr const char* kDetailForAnchorPath = "/learn/app/clientapi/live/room/queryDetailForAnchor.do";
constexpr const char* kLotteryPushPath = "/learn/app/clientapi/live/room/lottery/lotteryPush.do";
constexpr const char* kWinnersPath = "/learn/app/clientapi/live/room/lottery/queryLotteryWinning.do";
constexpr const char* kOpenProductPath = "/learn/app/clientapi/live/recommend/products/open.do";

using liveroomtest::Answer;
using liveroomtest::Into;

// Each test runs against a shown main window with a modal script in place, and reads results back
// from three sides: the window's texts, the calls the scripted media library recorded, and the
// captured log. Controller state that has no public access is read and set through the peer.
class LiveRoomIndicatorsTest : public liveroomtest::LiveRoomFixture {
protected:
    void SetUp() override {
        LiveRoomFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(LoadUi());
        script = uitest::ModalScript::Install();
        mgr->ShowMainWnd();
        ASSERT_NE(MainOf(mgr), nullptr);
        // The shown tips are kept statically, beyond one test. Without this reset, a wait for a
        // non-empty list or a count of exactly one tip could be satisfied by an earlier test's
        // toast.
        PopupTip::ClearShown();
    }
    void TearDown() override {
        // Read before the script is uninstalled. A step left over means a dialog the test expected
        // never ran, which would otherwise go unnoticed.
        EXPECT_EQ(script->StepsLeft(), 0u);
        uitest::ModalScript::Uninstall();
        LiveRoomFixture::TearDown();
    }

    std::string Text(const char* name) { return toolkit::test::TextUtf8(toolkit::test::Find(MainOf(mgr), name)); }
    // Waits for the library to go idle first, so calls still queued are counted. Calls are
    // recorded as name(arguments); the added bracket ends the name, so a longer operation name
    // starting with the same letters is not counted.
    size_t SdkCount(const std::string& op) {
        sdk->WaitIdle();
        return sdk->CallsOf(op + "(").size();
    }
    // Leaves the room through the leave sequence and waits for its report.
    void Leave() {
        // The answer is written into this local, so the wait below must see it arrive before the
        // function returns. A failed assertion here only leaves this helper, which is why callers
        // wrap it in ASSERT_NO_FATAL_FAILURE.
        Answer left;
        Peer::PauseLiveRoomInner(mgr, Into(left), Pause_Normal);
        ASSERT_TRUE(trdtest::PumpUntil([&] { return left.calls > 0; }));
    }
    static std::vector<std::wstring> Toasts() {
        std::vector<std::wstring> texts;
        for (const PopupTip::Record& r : PopupTip::Shown()) texts.push_back(r.text);
        return texts;
    }
    // Moves the clock second by second: each second asks the media library `op` exactly once more.
    void TicksEachSecond(const std::string& op, size_t seconds) {
        // Counted relative to the calls already made, so a test can use this more than once. With
        // 2 earlier calls and 3 seconds, the expected totals are 3, 4 and 5.
        const size_t before = SdkCount(op);
        for (size_t i = 1; i <= seconds; ++i) {
            clock->Advance(1000);
            // First waits until the tick's call has arrived, then turns the loop further and
            // demands the exact number. A second timer left running would give 2 calls in the
            // first second: the wait passes, the equality below fails.
            ASSERT_TRUE(trdtest::PumpUntil([&] { return SdkCount(op) >= before + i; })) << op << " second " << i;
            Turns();
            ASSERT_EQ(SdkCount(op), before + i) << op << " second " << i;
        }
    }
    // Pumps a fixed number of times without waiting for a condition. It is used before checks that
    // something did not happen, to give a late or repeated answer the chance to show up.
    void Turns(int n = 8) {
        for (int i = 0; i < n; ++i) trdtest::PumpOnce();
    }
    // The session's stored real-name status becomes `status` through its own request.
    void StoreVerifyStatus(int status) {
        // The route stays in place after this helper returns, so a test that wants the platform to
        // answer something else later must call ServeVerifyStatus again afterwards.
        ServeVerifyStatus(status);
        Answer stored;
        session->getUserRealNameVerifyStatus(Into(stored));
        ASSERT_TRUE(trdtest::PumpUntil([&] { return stored.calls > 0; }));
        ASSERT_EQ(session->GetPersonInfo().verifyStatus, status);
    }
    // Changes only what the platform will answer. The status stored in the session stays as it was
    // until the next request. The number travels as a string, so -1 is sent as "-1".
    void ServeVerifyStatus(int status) {
        Json::Value body;
        body["status"] = std::to_string(status);
        server.Route("GET", kRealNamePath, sessiontest::Reply("0", body));
    }

    std::shared_ptr<uitest::ModalScript> script;
    // Captures for the whole test and is not reset between its phases, so counts add up: a line
    // expected once after the first phase must still count 1 after a second phase that should not
    // log it.
    LogCapture log;
};

TEST_F(LiveRoomIndicatorsTest, TheNetworkIndicatorsTickOnOneTimerFromThePlaysStartToItsStopOrTheLeave) {
    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    ASSERT_NE(EnterSeatRoom("u1", "1"), nullptr);
    // The delay is shown as it is, 250 as "250ms", while the bandwidth is divided by eight: 4000 /
    // 8 gives "500kB/s".
    sdk->ScriptDouble("GetPingLatency", 250);
    sdk->ScriptResult("GetPushBandwidth", 4000);
    chat->OnAnchorPlayStarted.Fire();
    const uint64_t first = Peer::PlayTickTimer(mgr);
    chat->OnAnchorPlayStarted.Fire();
    // Checked before the comparison, because a timer id of 0, meaning none is running, would also
    // differ from the first id.
    ASSERT_NE(Peer::PlayTickTimer(mgr), 0u);
    EXPECT_NE(Peer::PlayTickTimer(mgr), first) << "a second start replaces the running timer";
    // Also proves that the first timer is gone: if both ran, each second would bring two latency
    // calls.
    ASSERT_NO_FATAL_FAILURE(TicksEachSecond("GetPingLatency", 3));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Text("text_network") == "250ms"; })) << Text("text_network");
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Text("text_download") == "500kB/s"; })) << Text("text_download");
    // Bandwidth is asked once per tick like the delay, 3 calls for 3 ticks. This count may lag
    // behind the latency calls, hence the pumping.
    EXPECT_TRUE(trdtest::PumpUntil([&] { return SdkCount("GetPushBandwidth") == 3u; })) << SdkCount("GetPushBandwidth");

    chat->OnAnchorPlayStopped.Fire();
    EXPECT_EQ(Peer::PlayTickTimer(mgr), 0u);
    Seconds(2);
    EXPECT_EQ(SdkCount("GetPingLatency"), 3u);

    // The leave stops it too (the service tells of the stop after leaving).
    chat->OnAnchorPlayStarted.Fire();
    // Makes sure a timer runs again, so that the 0 after the leave is the leave's doing and not
    // left from the stop above.
    ASSERT_NE(Peer::PlayTickTimer(mgr), 0u);
    ASSERT_NO_FATAL_FAILURE(Leave());
    EXPECT_EQ(Peer::PlayTickTimer(mgr), 0u);
    // Outside a room a start notice starts nothing.
    chat->OnAnchorPlayStarted.Fire();
    EXPECT_EQ(Peer::PlayTickTimer(mgr), 0u);
}

TEST_F(LiveRoomIndicatorsTest, ADelayNotMeasuredYetShowsNoFigureUntilOneIs) {
    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    ASSERT_NE(EnterSeatRoom("u1", "1"), nullptr);
    // The engine answers -1 while its probe has no echo of the stream's host.
    sdk->ScriptDouble("GetPingLatency", -1);
    ASSERT_NE(MainOf(mgr), nullptr);
    // A figure put there by hand, so that "--ms" further down must come from a tick and cannot be
    // the text the window started with.
    MainOf(mgr)->SetNetworkLatency(77);
    chat->OnAnchorPlayStarted.Fire();
    ASSERT_NO_FATAL_FAILURE(TicksEachSecond("GetPingLatency", 2));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Text("text_network") != "77ms"; }));
    EXPECT_EQ(Text("text_network"), "--ms");
    sdk->ScriptDouble("GetPingLatency", 3);
    // After three measured ticks the window shows exactly 3, so the earlier -1 answers left no
    // trace in the figure.
    ASSERT_NO_FATAL_FAILURE(TicksEachSecond("GetPingLatency", 3));
    EXPECT_TRUE(trdtest::PumpUntil([&] { return Text("text_network") == "3ms"; })) << Text("text_network");
    chat->OnAnchorPlayStopped.Fire();
}

TEST_F(LiveRoomIndicatorsTest, TheProcessorIndicatorRunsOnOneTimerUntilTheLeave) {
    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    ASSERT_NE(EnterSeatRoom("u1", "1"), nullptr);
    sdk->ScriptResult("GetSysStatusInfo", 72);
    Peer::StartCpuMonitor(mgr);
    // The second start must not add a timer: with two of them TicksEachSecond would count two
    // calls in one second.
    Peer::StartCpuMonitor(mgr);
    ASSERT_NO_FATAL_FAILURE(TicksEachSecond("GetSysStatusInfo", 2));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Text("text_cpu") == "72%"; })) << Text("text_cpu");
    ASSERT_NO_FATAL_FAILURE(Leave());
    EXPECT_EQ(Peer::CpuTickTimer(mgr), 0u);
    Seconds(2);
    // Still the 2 calls from before the leave, although two more seconds have passed.
    EXPECT_EQ(SdkCount("GetSysStatusInfo"), 2u);
}

TEST_F(LiveRoomIndicatorsTest, TheEndedReportLeavesWithReasonThreeOnceTheControllerIsIdleAskingEverySecond) {
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    // The peer gives the controller's own busy flag by reference, so the test can hold the
    // controller busy without starting a real operation.
    Peer::Busy(mgr) = true;
    chat->OnAnchorReportEnded.Fire();
    EXPECT_NE(Peer::ReportEndTimer(mgr), 0u);
    // Two steps pass while busy: the room must stay and the log must show no attempt to leave,
    // only the waiting going on.
    Seconds(2);
    EXPECT_NE(chat->GetCurRoom(), nullptr);
    EXPECT_FALSE(log.Contains("StopPlaySelfInner reason:"));
    Peer::Busy(mgr) = false;
    Seconds(1);
    // Waits for the room to be gone and for the leave to be over, since the busy flag and the
    // timer checked below have their final values only after a finished leave.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return chat->GetCurRoom() == nullptr && !Peer::Pausing(mgr); }));
    EXPECT_EQ(log.Count("StopPlaySelfInner reason:3"), 1u) << log.All();
    EXPECT_FALSE(Peer::Busy(mgr));
    EXPECT_EQ(Peer::ReportEndTimer(mgr), 0u);

    // A room left while waiting ends the waiting.
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    Peer::Busy(mgr) = true;
    chat->OnAnchorReportEnded.Fire();
    LeaveParsedRoom();
    // The flag drops after the room has gone, so busyness no longer holds the next step back. Only
    // the missing room can keep a second leave from starting; the count stays at the 1 from the
    // first half.
    Peer::Busy(mgr) = false;
    Seconds(2);
    EXPECT_EQ(Peer::ReportEndTimer(mgr), 0u);
    EXPECT_EQ(log.Count("StopPlaySelfInner reason:3"), 1u);
}

TEST_F(LiveRoomIndicatorsTest, PullQualityNeedsAPresentersStreamAndARefusalKeepsTheQuality) {
    // With no room the answer is there when the call returns, so nothing is pumped before the
    // checks.
    Answer none;
    mgr->Picture().ChangePullStreamQuality(4, Into(none));
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(none.text, "context is error");

    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    // A room whose presenter is empty is refused like no room at all, with code 1. A presenter
    // without a stream, further down, gets -1 instead.
    ASSERT_NE(EnterSeatRoom("", "3"), nullptr);
    Answer nobody;
    mgr->Picture().ChangePullStreamQuality(4, Into(nobody));
    EXPECT_EQ(nobody.code, 1);
    EXPECT_EQ(nobody.text, "context is error");

    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    // A known starting value, different from the requested 4, so a refusal that still stored the
    // new quality would be seen.
    Peer::PullStreamQuality(mgr) = 2;
    Answer noStream;
    mgr->Picture().ChangePullStreamQuality(4, Into(noStream));
    EXPECT_EQ(noStream.code, -1);
    EXPECT_EQ(Peer::PullStreamQuality(mgr), 2);

    sdk->RaiseStreamUpdate(NS_VelkanliveSdk::ROOM_STREAM_ADDED, "R1", {ScriptedSdk::StreamRecord("a1", "s1", 1)});
    // The stream notice reaches the service through the message loop; asking for the new quality
    // before that would be refused as in the case above.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Get<IAVService>()->HasRemoteStream(); }));
    Answer changed;
    mgr->Picture().ChangePullStreamQuality(4, Into(changed));
    EXPECT_EQ(changed.calls, 1);
    EXPECT_EQ(changed.code, 0);
    EXPECT_EQ(changed.text, "");
    EXPECT_EQ(Peer::PullStreamQuality(mgr), 4);
    EXPECT_EQ(sdk->CallsOf("ChangePullStreamQuality(s1,4)").size(), 1u);
}

TEST_F(LiveRoomIndicatorsTest, ThePassCodeDialogIsNotOpenedWhileBusyAndItsCloseAnswersItsCode) {
    // While busy the caller is answered at once with code 0 and no dialog runs; no modal step is
    // scripted for this call. A dialog closed by the user answers 1 instead.
    Peer::Busy(mgr) = true;
    Answer busy;
    mgr->Picture().OpenLoginSecretWnd(Into(busy));
    EXPECT_EQ(busy.calls, 1);
    EXPECT_EQ(busy.code, 0);
    Peer::Busy(mgr) = false;

    bool shown = false;
    // Must be scripted before the dialog is opened: the call below runs the dialog modally and
    // returns only after this step has closed it. That is also why the results can be checked
    // straight after the call.
    script->Then([&shown] {
        auto* dlg = dynamic_cast<LoginSecretWnd*>(
            reinterpret_cast<toolkit::SHostWnd*>(win::GetWindowLongPtr(win::GetActiveWindow(), win::GWLP_USERDATA)));
        ASSERT_NE(dlg, nullptr);
        shown = true;
        toolkit::test::Click(dlg->FindChildByName("btn.close"));
    });
    Answer closed;
    mgr->Picture().OpenLoginSecretWnd(Into(closed));
    EXPECT_TRUE(shown);
    EXPECT_EQ(closed.calls, 1);
    EXPECT_EQ(closed.code, 1);
    EXPECT_EQ(closed.text, "");
}

// The real-name check without its window: every case decided by the flag and the room, and the status asked again
// for a user under review.
TEST_F(LiveRoomIndicatorsTest, TheRealNameCheckAnswersFromTheRoomOrTheRefreshedStatus) {
    // The first four rows pass without a request: a stored status of 1, or one of three exemptions
    // although the stored status is 0. The others store 2, so the platform is asked again and its
    // answer decides: 1 passes, -1 and 0 share one text, 2 has its own, and 7 refuses with an
    // empty text. The marker is -100 because -1 and 0 are real answers here.
    const struct {
        const char* name;
        int stored;
        bool school;
        int kind;
        std::string identity;
        int refreshed;  // the status the platform answers (-100: no request expected)
        int code;
        std::string text;
    } rows[] = {
        {"verified", 1, false, 0, "1", -100, 0, ""},
        {"school live", 0, true, 0, "1", -100, 0, ""},
        {"pass-code room", 0, false, 1, "1", -100, 0, ""},
        {"assistant", 0, false, 0, "4", -100, 0, ""},
        {"review passed", 2, false, 0, "1", 1, 0, ""},
        {"review refused", 2, false, 0, "1", -1, 1, "请完成主播实名认证后再尝试"},
        {"not verified", 2, false, 0, "1", 0, 1, "请完成主播实名认证后再尝试"},
        {"still under review", 2, false, 0, "1", 2, 1, "人工认证中"},
        {"unknown", 2, false, 0, "1", 7, 1, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The order matters: storing the status sends a request of its own and leaves its answer
        // routed. The refreshed answer is therefore set after it, and the recorded requests are
        // cleared last, so only the check's own request is counted.
        ASSERT_NO_FATAL_FAILURE(StoreVerifyStatus(row.stored));
        ChatRoomDetail* room = EnterSeatRoom("a1", row.identity);
        ASSERT_NE(room, nullptr);
        room->isSchoolLive = row.school;
        room->liveKind = row.kind;
        if (row.refreshed != -100) ServeVerifyStatus(row.refreshed);
        server.ClearRequests();
        Answer done;
        mgr->Picture().CheckRealNameVerify(Into(done), true);
        ASSERT_TRUE(trdtest::PumpUntil([&] { return done.calls > 0; }));
        Turns();
        EXPECT_EQ(done.calls, 1);
        EXPECT_EQ(done.code, row.code);
        EXPECT_EQ(done.text, row.text);
        EXPECT_EQ(server.RequestsTo(kRealNamePath).size(), row.refreshed == -100 ? 0u : 1u);
        LeaveParsedRoom();
    }
    // A failed status request hands its code and text on.
    ASSERT_NO_FATAL_FAILURE(StoreVerifyStatus(2));
    ASSERT_NE(EnterSeatRoom("a1", "1"), nullptr);
    server.Route("GET", kRealNamePath, sessiontest::Reply("3", Json::Value(Json::objectValue), "busy"));
    Answer failed;
    mgr->Picture().CheckRealNameVerify(Into(failed), true);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return failed.calls > 0; }));
    EXPECT_NE(failed.code, 0);
    // A failed request leaves the stored status untouched.
    EXPECT_EQ(session->GetPersonInfo().verifyStatus, 2);
}

TEST_F(LiveRoomIndicatorsTest, WithoutTheFlagTheVerificationWindowOpensAlsoForAVerifiedUserAndItsEndAsksAgain) {
    ASSERT_NO_FATAL_FAILURE(StoreVerifyStatus(1));
    ASSERT_NE(EnterSeatRoom("a1", "1"), nullptr);
    // The platform now differs from the stored 1. The refusal expected at the end can only come
    // from a new request after the window closes, since the stored status would have answered 0.
    ServeVerifyStatus(2);
    server.ClearRequests();
    Answer done;
    mgr->Picture().CheckRealNameVerify(Into(done), false);
    auto* wnd = IWndManager::Find<RealNameVerifyWnd>(Get<IWndManager>());
    ASSERT_NE(wnd, nullptr);
    Turns();
    // While the window is open the caller waits and the platform is not asked; closing the window
    // starts both.
    EXPECT_EQ(done.calls, 0);
    EXPECT_TRUE(server.RequestsTo(kRealNamePath).empty());
    wnd->Close();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return done.calls > 0; }));
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.code, 1);
    EXPECT_EQ(done.text, "人工认证中");
}

TEST_F(LiveRoomIndicatorsTest, TheAnchorsLotteryDetailsAreAskedOnlyOnTheAnchorSide) {
    Json::Value body;
    body["hasConfigLottery"] = 1;
    server.Route("GET", kDetailForAnchorPath, sessiontest::Reply("0", body));
    // The answer's code carries the value of hasConfigLottery here and is no error code. A viewer
    // gets 0 without a request; the presenter's and the assistant's identities get the platform's
    // 1.
    const struct {
        std::string identity;
        int value;
        size_t requests;
    } rows[] = {{"3", 0, 0}, {"1", 1, 1}, {"4", 1, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.identity);
        ASSERT_NE(EnterSeatRoom("a1", row.identity), nullptr);
        server.ClearRequests();
        Answer done;
        mgr->Picture().QueryRoomDetailForAnchor(Into(done));
        ASSERT_TRUE(trdtest::PumpUntil([&] { return done.calls > 0; }));
        EXPECT_EQ(done.code, row.value);
        EXPECT_EQ(server.RequestsTo(kDetailForAnchorPath).size(), row.requests);
    }
    // The assistant's room from the last row is still current, so the request is really made. Its
    // error 5 is not handed on: the caller gets 0, the same as for a room without a lottery.
    server.Route("GET", kDetailForAnchorPath, sessiontest::Reply("5", Json::Value(Json::objectValue), "no"));
    Answer failed;
    mgr->Picture().QueryRoomDetailForAnchor(Into(failed));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return failed.calls > 0; }));
    EXPECT_EQ(failed.code, 0);
}

TEST_F(LiveRoomIndicatorsTest, ARefusedLotteryPushOnlyToastsAndWinnersGetTheirRowsAlsoWithoutAPhoto) {
    ASSERT_NE(EnterSeatRoom("u1", "1"), nullptr);
    server.Route("POST", kLotteryPushPath, sessiontest::Reply("6", Json::Value(Json::objectValue), "not now"));
    Answer refused;
    mgr->Picture().PushLottery("L1", "30", Into(refused));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !PopupTip::Shown().empty(); }));
    Turns();
    // The caller is told of a success only. Code waiting for this answer after a refusal would
    // wait forever.
    EXPECT_EQ(refused.calls, 0);
    Json::Value pushed;
    pushed["isSuccess"] = true;
    server.Route("POST", kLotteryPushPath, sessiontest::Reply("0", pushed));
    Answer published;
    mgr->Picture().PushLottery("L1", "30", Into(published));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return published.calls > 0; }));
    EXPECT_EQ(published.code, 0);

    // 8 x 8 pixels of four bytes, 256 in all, saved as a real PNG so that the served photo is a
    // valid picture.
    const std::vector<uint8_t> pixels(8 * 8 * 4, 0x80);
    toolkit::SBitmap picture;
    ASSERT_TRUE(picture.Init(8, 8, pixels.data()));
    ASSERT_TRUE(picture.SaveToPng(tmp.File("winner.png")));
    server.Route("GET", "/photos/w1.png", vktest::ServerReply::Bytes(tmp.Read("winner.png"), "image/png"));
    Json::Value winners;
    Json::Value first;
    first["userName"] = "Winner One";
    first["photo"] = server.HttpUrl() + "/photos/w1.png";
    winners["data"].append(first);
    Json::Value second;
    second["userName"] = "Winner Two";
    winners["data"].append(second);
    server.Route("GET", kWinnersPath, sessiontest::Reply("0", winners));
    // Opened before the query, because the winners' rows are read from this window.
    auto* wnd = IWndManager::GetOrCreate<LiveLotteryWnd>(Get<IWndManager>());
    ASSERT_NE(wnd, nullptr);
    // Passes the answer object of the refused push again. It still has 0 calls, so a single answer
    // from the query would show.
    mgr->Picture().QueryLotteryWinning("L1", Into(refused));
    // The size is tested first, so the row at index 0 is read only once it exists. The photo's
    // local path is waited for as well, as it takes a request of its own.
    ASSERT_TRUE(
        trdtest::PumpUntil([&] { return wnd->Winners().size() == 2 && !wnd->Winners()[0]->localPhoto.empty(); }));
    Turns();
    EXPECT_EQ(wnd->Winners()[1]->userName, "Winner Two");
    EXPECT_EQ(wnd->Winners()[1]->localPhoto, "");
    EXPECT_EQ(refused.calls, 0) << "the winners' query answers nobody";

    // The refused push has already left a tip; without clearing it the wait below would end before
    // the failed query had toasted.
    PopupTip::ClearShown();
    server.Route("GET", kWinnersPath, sessiontest::Reply("4", Json::Value(Json::objectValue), "gone"));
    mgr->Picture().QueryLotteryWinning("L1", Into(refused));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !PopupTip::Shown().empty(); }));
    EXPECT_EQ(refused.calls, 0);
    wnd->Close();
    toolkit::test::RunUntilIdle();
}

TEST_F(LiveRoomIndicatorsTest, ARecommendedProductIsBusyWhileItOpensAndAFailureToasts) {
    // Reference counted: the test owns the first reference and gives it back with Release at the
    // end.
    auto* product = new RecommendProductsContext;
    product->id = "P1";
    mgr->Picture().OpenRecommendProduct(product);
    EXPECT_FALSE(product->busy) << "no room: nothing";

    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    server.Route("GET", kOpenProductPath, sessiontest::Reply("8", Json::Value(Json::objectValue), "sold out"));
    mgr->Picture().OpenRecommendProduct(product);
    EXPECT_TRUE(product->busy);
    // The running request holds a second reference, so the product outlives a caller that lets go
    // meanwhile. After the answer the count is back to 1.
    EXPECT_EQ(product->RefCount(), 2);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !product->busy; }));
    EXPECT_EQ(product->RefCount(), 1);
    EXPECT_EQ(PopupTip::Shown().size(), 1u);
    constexpr const char* kProductsPath = "/learn/app/clientapi/live/recommend/products/mixList.do";
    // A failed opening does not ask for the list again. The list's route is set up only after this
    // check.
    EXPECT_TRUE(server.RequestsTo(kProductsPath).empty());
    Json::Value noProducts;
    noProducts["list"] = Json::Value(Json::arrayValue);
    server.Route("GET", kProductsPath, sessiontest::Reply("0", noProducts));

    server.Route("GET", kOpenProductPath, sessiontest::Reply("0", Json::Value(Json::objectValue)));
    mgr->Picture().OpenRecommendProduct(product);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !product->busy; }));
    // The list is shown again, freshly asked.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return server.RequestsTo(kProductsPath).size() == 1; }));
    // Still the one toast of the failure: a successful opening adds none.
    EXPECT_EQ(PopupTip::Shown().size(), 1u);
    product->Release();
}

TEST_F(LiveRoomIndicatorsTest, ALecturersAuthorisationIsKeptForTheUserOnly) {
    ChatRoomDetail* room = EnterSeatRoom("a1", "1");
    ASSERT_NE(room, nullptr);
    room->authorizeStatus = 0;
    // Names the presenter, not the user, so the room's status must stay 0. The second notice names
    // the user "u1" and sets it to 1. Both take effect before Fire returns, so nothing is pumped.
    chat->OnSecretAuthorizeNotify.Fire("a1", Authorize_Granted);
    EXPECT_EQ(chat->GetCurRoom()->authorizeStatus, 0);
    chat->OnSecretAuthorizeNotify.Fire("u1", Authorize_Granted);
    EXPECT_EQ(chat->GetCurRoom()->authorizeStatus, 1);
    EXPECT_FALSE(log.Contains("StopPlaySelfInner reason:")) << "not presenting";
}

}  // namespace
