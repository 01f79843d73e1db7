// Roll call and random call in the real controller: the presenter's call-name context (its phase steps, the silent
// time limits on the manual clock, the rolling window a reset closes), the guards, the draw, the whole random call at
// the presenter's client, the rolling and result windows of the watching clients, the called viewer's device check
// and the roll-call window's pick; the other clients' messages enter where IM traffic enters the client.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Manager/Room/CallNameContext.h"
#include "Service/App/IApp.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "UI/PopupTip.h"
#include "UI/RandCallWnd.h"
#include "UI/RandOverWnd.h"
#include "UI/RollCallWnd.h"
#include "src/LogCapture.h"
#include "src/Manager/LiveRoomManagerTestPeer.h"
#include "src/Manager/LiveRoomMicLinkSupport.h"
#include "support/LiveRoomFixture.h"
#include "toolkit/SListView.h"

namespace {

using Peer = LiveRoomManagerTestPeer;

// Works on the phase context alone, with no server traffic: the test cases call SetPhase directly
// and let the manual clock run out its limits.
class LiveRoomCallNameTest : public liveroomtest::LiveRoomFixture {
protected:
    // Fetched from the manager at each use, never kept in a local: a reset starts the context
    // afresh, so a pointer taken before it may be stale.
    CallNameContext* Ctx() { return Peer::CallName(mgr); }
    // Moves the clock in one jump, then pumps four turns, so that a due timer runs and the work it
    // posts in its turn is done before the caller looks.
    void AdvanceMs(int ms) {
        clock->Advance(ms);
        for (int i = 0; i < 4; ++i) trdtest::PumpOnce();
    }
};

TEST_F(LiveRoomCallNameTest, APhaseMovesOnlyOneStepAtATimeUnlessForcedAndFourStartsAfresh) {
    ASSERT_NE(Ctx(), nullptr);
    EXPECT_EQ(Ctx()->phase, CallNameContext::kIdle);
    // The rows build on each other: each starts from the phase the row before left, beginning at
    // idle, which is -1. So {2, false} is refused because the phase is then 0, while {1, false}
    // right after it is accepted and starts the timer. Inserting or reordering a row changes what
    // the later ones mean.
    const struct {
        int phase;
        bool force;
        bool accepted;
        int after;
        bool timer;
    } steps[] = {
        {1, false, false, -1, false},  // a skip is refused
        {-1, false, true, -1, false},  // the same phase
        {0, true, true, 0, false},     // forced: no timer
        {2, false, false, 0, false},  {1, false, true, 1, true},
        {1, false, true, 1, true},  // the same phase keeps its timer
        {3, false, false, 1, true},   {2, false, true, 2, true},
        {3, true, true, 3, false},  // forcing kills the timer and starts none
        {-1, true, true, -1, false},
    };
    uint64_t lastTimer = 0;
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const uint64_t before = Ctx()->timerId;
        EXPECT_EQ(Ctx()->SetPhase(steps[i].phase, steps[i].force), steps[i].accepted);
        EXPECT_EQ(Ctx()->phase, steps[i].after);
        // Checked after refused steps too: the refused jump from 1 to 3 must leave the timer of
        // phase 1 running.
        EXPECT_EQ(Ctx()->timerId != 0, steps[i].timer);
        if (!steps[i].accepted || (steps[i].phase == steps[i].after && before == Ctx()->timerId)) continue;
        if (steps[i].timer) {
            EXPECT_NE(Ctx()->timerId, lastTimer) << "a new step runs a new timer";
            lastTimer = Ctx()->timerId;
        }
    }
    // Brings the context to phase 1 with a running timer and then fills its fields, so the reset
    // has something to clear in each of them.
    Ctx()->SetPhase(0, true);
    Ctx()->SetPhase(1);
    Ctx()->userId = "v1";
    Ctx()->userName = "Viewer";
    Ctx()->context = "ctx";
    // The reset is accepted from phase 1 without force, and it ends in idle rather than in a phase
    // of its own.
    EXPECT_TRUE(Ctx()->SetPhase(CallNameContext::kReset));
    ASSERT_NE(Ctx(), nullptr);
    EXPECT_EQ(Ctx()->phase, CallNameContext::kIdle);
    EXPECT_EQ(Ctx()->timerId, 0u);
    EXPECT_EQ(Ctx()->userId, "");
    EXPECT_EQ(Ctx()->userName, "");
    EXPECT_EQ(Ctx()->context, "");
    // The old context's timer went with it.
    AdvanceMs(60000);
    EXPECT_EQ(Ctx()->phase, CallNameContext::kIdle);
}

TEST_F(LiveRoomCallNameTest, ARollingCallGivesUpAfter15sAndAnyLaterStepAfter30sSilently) {
    // Emptied once here and read once at the end, so the final check covers the three timeouts
    // together.
    PopupTip::ClearShown();
    // The forced step to 0 starts no timer, so the 15 s count from the step to 1.
    ASSERT_TRUE(Ctx()->SetPhase(0, true));
    ASSERT_TRUE(Ctx()->SetPhase(1));
    Ctx()->userId = "v1";
    // 14999 ms and then 1 ms pin the limit to exactly 15000 ms: still rolling just before it, idle
    // on it.
    AdvanceMs(14999);
    EXPECT_EQ(Ctx()->phase, 1);
    AdvanceMs(1);
    EXPECT_EQ(Ctx()->phase, CallNameContext::kIdle);
    // Giving up clears the called user as well as the phase, as a reset does.
    EXPECT_EQ(Ctx()->userId, "");

    ASSERT_TRUE(Ctx()->SetPhase(0, true));
    ASSERT_TRUE(Ctx()->SetPhase(1));
    // Uses up 10 of the 15 s of phase 1. The step to 2 must replace that limit: if the old timer
    // lived on, it would fire 5 s later, well inside the 29999 ms waited next.
    AdvanceMs(10000);
    ASSERT_TRUE(Ctx()->SetPhase(2));
    AdvanceMs(29999);
    EXPECT_EQ(Ctx()->phase, 2);
    AdvanceMs(1);
    EXPECT_EQ(Ctx()->phase, CallNameContext::kIdle);

    // Forcing to 2 skips the rolling phase and runs no timer, so the 30 s measured below belong to
    // phase 3 alone.
    ASSERT_TRUE(Ctx()->SetPhase(2, true));
    ASSERT_TRUE(Ctx()->SetPhase(3));
    AdvanceMs(30000);
    EXPECT_EQ(Ctx()->phase, CallNameContext::kIdle);
    EXPECT_TRUE(PopupTip::Shown().empty());
}

TEST_F(LiveRoomCallNameTest, AResetClosesTheRollingWindowOfItsOwnCheckOnly) {
    ASSERT_NO_FATAL_FAILURE(LoadUi());
    IWndManager* windows = Get<IWndManager>();
    // Looks the window up by its key each time instead of using the pointer, which must not be
    // touched once the window has closed.
    auto isOpen = [windows] { return windows->FindWnd(IWndManager::KeyOf<RandCallWnd>()) != nullptr; };
    RandCallWnd* rolling = IWndManager::GetOrCreate<RandCallWnd>(windows);
    ASSERT_NE(rolling, nullptr);
    rolling->SetContext("ctx-1");

    Ctx()->context = "ctx-2";
    Ctx()->SetPhase(CallNameContext::kReset);
    // The window is expected to stay, so there is no event to wait for; a few turns are pumped to
    // give a wrong close the time to happen.
    for (int i = 0; i < 4; ++i) trdtest::PumpOnce();
    EXPECT_TRUE(isOpen());

    // The context has to be set again, since the reset above left it empty. Now it equals the
    // window's own, and the reset takes the window with it.
    Ctx()->context = "ctx-1";
    Ctx()->SetPhase(CallNameContext::kReset);
    EXPECT_TRUE(trdtest::PumpUntil([&] { return !isOpen(); }));
}

constexpr const char* kRandomPath = "/learn/app/clientapi/live/rollcall/random.do";
constexpr const char* kInvitePath = "/learn/app/clientapi/live/viewer/invite.do";
constexpr const char* kUpPath = "/learn/app/clientapi/live/viewer/up.do";
constexpr const char* kViewersPath = "/learn/app/clientapi/live/queryLiveRoomViewers.do";

// Runs the call from end to end: the platform's answers are routed at the test server, the
// messages of other clients are fed in as commands, and the tests read the outcome from sent
// messages, toasts and windows. Message 4107 announces the roll, 4105 carries the check of the
// called viewer and 4106 says that a check has passed.
class CallNameFlowTest : public liveroomtest::MicLinkFixture {
protected:
    CallNameContext* Ctx() { return Peer::CallName(mgr); }
    IWndManager* Registry() { return Get<IWndManager>(); }
    // Null means the window is not open; the tests rely on this to see it close. Look it up again
    // after each pump, since a turn may destroy it.
    RandCallWnd* Rolling() { return IWndManager::Find<RandCallWnd>(Registry()); }
    RandOverWnd* Result() { return IWndManager::Find<RandOverWnd>(Registry()); }
    // Texts in the order shown since the last ClearShown, so comparing the whole vector also
    // proves that no further toast came up.
    std::vector<std::wstring> Toasts() {
        std::vector<std::wstring> texts;
        for (const auto& r : PopupTip::Shown()) texts.push_back(r.text);
        return texts;
    }
    // Candidates of the platform's random call, by id.
    void RouteCandidates(const std::vector<std::string>& ids) {
        Json::Value body(Json::objectValue);
        body["viewArr"] = Json::Value(Json::arrayValue);
        for (const std::string& id : ids) {
            Json::Value u;
            u["userId"] = id;
            u["userName"] = "Name " + id;
            u["userPhoto"] = "";
            u["sex"] = "M";
            body["viewArr"].append(u);
        }
        Route(kRandomPath, "0", body);
    }
    // Payload of message 4107 as the presenter's client sends it: the drawn viewer and the names
    // to roll through. The draw is already made when the watching clients get it.
    static Json::Value RollCall(const std::string& chosen, const std::vector<std::string>& ids) {
        Json::Value p(Json::objectValue);
        p["selectedUserId"] = chosen;
        p["randomUsers"] = Json::Value(Json::arrayValue);
        for (const std::string& id : ids) {
            Json::Value u;
            u["userId"] = id;
            u["userName"] = "Name " + id;
            p["randomUsers"].append(u);
        }
        return p;
    }
    // Payload of message 4106. The context ties it to the check sent as 4105, and a result window
    // closes on the context it was opened for.
    static Json::Value Passed(const std::string& context, const std::string& userId) {
        Json::Value p(Json::objectValue);
        p["context"] = context;
        p["userId"] = userId;
        p["applyType"] = "viewerInvited";
        return p;
    }
    // Lets the roll tick on for `ms`.
    void Roll(int ms) {
        // Ticks in steps of 10 ms with a turn after each, so the animation gets its frames:
        // Roll(1000) gives 100 of them, where AdvanceMs would make one jump. An amount that is no
        // multiple of 10 is rounded up, 15 to 20.
        for (int t = 0; t < ms; t += 10) {
            clock->Advance(10);
            trdtest::PumpOnce();
        }
        Turns();
    }
};

TEST_F(CallNameFlowTest, ARandomCallIsRefusedByTheRoomStateOrWhenNoViewerCanBeDrawn) {
    ChatRoomDetail* room = EnterSeatRoom("u1", "1");
    ASSERT_NE(room, nullptr);
    // Each row breaks one condition and keeps the others at values that allow a call, so the toast
    // can be put down to that condition.
    struct Case {
        const char* name;
        int discuss;
        bool raiseHand;
        const char* live;
        bool pending;
        int seats;
        const wchar_t* toast;
    } cases[] = {
        {"speech stage", Discuss_Speech, false, "u1", false, 0, L"小组发言阶段，不能进行点名操作"},
        {"hand raising on", Discuss_None, true, "u1", false, 0, L"开启举手时不能进行点名操作"},
        {"nobody live", Discuss_None, false, "", false, 0, L"没有主播在麦上，不能进行点名"},
        {"a check pending", Discuss_None, false, "u1", true, 0, L"有用户正在连麦中，请稍候进行点名操作"},
        {"two on the microphone", Discuss_None, false, "u1", false, 2, L"上麦学员达到最大值"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every field a row controls is written again on each pass, so nothing from the row before
        // can cause the refusal.
        room->discussStatus = c.discuss;
        room->viewerApplyOpen = c.raiseHand;
        room->liveAnchor.userId = c.live;
        room->currentPrepareCheck.reset();
        if (c.pending) room->currentPrepareCheck = std::make_unique<PreparePlayUser>("v9", "Nine", "");
        room->preparedViewers.clear();
        // Seats s0 and s1 for the last row. Two seated viewers are the limit; the next test case
        // calls with one seated and goes through.
        for (int i = 0; i < c.seats; ++i) room->preparedViewers.emplace_back("s" + std::to_string(i), "S", "");
        PopupTip::ClearShown();
        mgr->MicLink().AnchorRandCall();
        EXPECT_EQ(Toasts(), (std::vector<std::wstring>{c.toast}));
        EXPECT_EQ(Ctx()->phase, CallNameContext::kIdle);
    }
    room->discussStatus = Discuss_None;
    room->viewerApplyOpen = false;
    room->liveAnchor.userId = "u1";
    room->currentPrepareCheck.reset();
    room->preparedViewers.clear();
    // Lets a request that was queued by mistake reach the server before the count is read: a
    // refused call must not ask the platform at all.
    Turns();
    EXPECT_EQ(Requests(kRandomPath), 0u);

    // The platform fails without a text; then it names only staff, the seated and the user himself.
    Route(kRandomPath, "500", Json::Value(Json::objectValue), "");
    PopupTip::ClearShown();
    mgr->MicLink().AnchorRandCall();
    // The call stands at phase 0 while the platform's answer is awaited; the failure then takes it
    // back to idle.
    EXPECT_EQ(Ctx()->phase, 0);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Ctx()->phase == CallNameContext::kIdle; }));
    EXPECT_EQ(Toasts(), (std::vector<std::wstring>{L"服务器异常引起的点名操作失败"}));

    // The draw must pass over a viewer already on the microphone. With a1 and s1 as staff, u1 as
    // the user himself and v2 seated, none of the four candidates is left.
    room->preparedViewers.emplace_back("v2", "V2", "", Type_ViewerApply);
    RouteCandidates({"a1", "s1", "u1", "v2"});
    PopupTip::ClearShown();
    mgr->MicLink().AnchorRandCall();
    // The count is 2 because the failed call above made the first request. Waiting for both
    // conditions makes sure the second answer has been dealt with.
    ASSERT_TRUE(
        trdtest::PumpUntil([&] { return Requests(kRandomPath) == 2 && Ctx()->phase == CallNameContext::kIdle; }));
    Turns();
    EXPECT_EQ(Toasts(), (std::vector<std::wstring>{L"直播间暂时还没有可连麦的观众，不能使用点名"}));
    // With nobody drawn, the roll must not be announced to the room.
    EXPECT_EQ(CountSent("SendCustomMessage", "4107"), 0u);
}

TEST_F(CallNameFlowTest, ARandomCallRollsInvitesTheDrawnViewerAndPutsItUp) {
    ASSERT_NO_FATAL_FAILURE(WithWindows());
    ChatRoomDetail* room = EnterSeatRoom("u1", "1");
    ASSERT_NE(room, nullptr);
    room->preparedViewers.emplace_back("v2", "V2", "", Type_ViewerApply);
    // Of these six only v1 and v3 can be drawn: a1 and s1 are staff, u1 is the presenter and v2 is
    // seated.
    RouteCandidates({"a1", "v1", "s1", "u1", "v2", "v3"});
    Route(kInvitePath, "0");
    Route(kUpPath, "0");
    // Fixes the draw so that runs repeat. The check below still accepts either v1 or v3, so it
    // does not depend on how the seed maps to a viewer.
    Peer::SeedCallNameDraw(mgr, 5);
    mgr->MicLink().AnchorRandCall();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return CountSent("SendCustomMessage", "4107") == 1; }));
    const Json::Value notice = LastParam("SendCustomMessage", "4107");
    const std::string chosen = notice["selectedUserId"].asString();
    EXPECT_TRUE(chosen == "v1" || chosen == "v3") << chosen;
    // The rolling list keeps all six names; staff, the seated and the presenter are left out of
    // the draw, not out of the show.
    EXPECT_EQ(notice["randomUsers"].size(), 6u);
    EXPECT_EQ(Ctx()->phase, 1);
    EXPECT_EQ(Ctx()->userId, chosen);

    // A second call while the first rolls.
    {
        LogCapture log;
        PopupTip::ClearShown();
        mgr->MicLink().AnchorRandCall();
        EXPECT_EQ(Toasts(), (std::vector<std::wstring>{L"正在点名，请稍候进行操作"}));
        // The refusal also logs the phase it ran into, here 1, the rolling one.
        EXPECT_TRUE(log.Contains("pahse = 1")) << log.All();
    }

    // The own notice comes back: the roll, then the invitation 4.5 s later.
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        toolkit::test::RunUntilIdle();
        return Rolling() && Rolling()->IsRolling();
    }));
    // No invitation may go out while the names still roll; the clock has not moved yet, so the 4.5
    // s are still ahead. They fit into the 15 s limit of phase 1.
    EXPECT_EQ(Requests(kInvitePath), 0u);
    AdvanceMs(4500);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return CountSent("SendCustomMessage", "4105") == 1; }));
    EXPECT_EQ(LastTo(kInvitePath).Query("userId"), chosen);
    EXPECT_EQ(LastTo(kInvitePath).Query("source"), "1");
    const Json::Value check = LastParam("SendCustomMessage", "4105");
    EXPECT_EQ(check["applyType"].asString(), "viewerInvited");
    EXPECT_EQ(check["userId"].asString(), chosen);
    // The context of this check is the thread through the rest of the call: the phase context,
    // both windows and the viewer's answer must carry the same one.
    const std::string context = check["context"].asString();

    // Its own check comes back: the roll stops on the chosen viewer, rests 1.5 s, and the result card follows.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Ctx()->phase == 3; }));
    EXPECT_EQ(Ctx()->context, context);
    // Gives the roll its frames to run out on the chosen viewer. The window is still open
    // afterwards but at rest, and has taken over the context of the check.
    Roll(1000);
    ASSERT_NE(Rolling(), nullptr);
    EXPECT_FALSE(Rolling()->IsRolling());
    EXPECT_EQ(Rolling()->GetContext(), context);
    AdvanceMs(1500);
    EXPECT_EQ(Rolling(), nullptr);
    ASSERT_NE(Result(), nullptr);
    EXPECT_EQ(Result()->GetContext(), context);

    // The viewer accepts with sound: up on the platform, and the call is over.
    Ready(chosen, context, "viewerInvited", "0");
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Requests(kUpPath) == 1; }));
    EXPECT_EQ(LastTo(kUpPath).Query("source"), "1");
    EXPECT_EQ(LastTo(kUpPath).Query("type"), "0");
    // The presenter's call ends with the viewer going up on the platform, before the 4106 message
    // is fed in; that message is what the result card is checked against.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Ctx()->phase == CallNameContext::kIdle; }));
    Command(chosen, "4106", Passed(context, chosen));
    EXPECT_EQ(Result(), nullptr);
}

TEST_F(CallNameFlowTest, WatchingViewersSeeThemselvesFirstAndTheResultUntilTheCheckOfTheirCallPasses) {
    ASSERT_NO_FATAL_FAILURE(WithWindows());
    // The user u1 is now a watching viewer, and a1 presents.
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    Command("a1", "4107", RollCall("v2", {"v1", "v2", "v3"}));
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        toolkit::test::RunUntilIdle();
        return Rolling() != nullptr;
    }));
    const std::vector<std::string> rows = Rolling()->RowIds();
    ASSERT_GE(rows.size(), 4u);
    // The notice names v1, v2 and v3 but not u1: the client puts its own user on top of the list
    // by itself.
    EXPECT_EQ(rows[0], "u1");
    // The last three rows are left out of the count, so u1 may show up there again. The size check
    // above keeps end() - 3 inside the list and the first row inside the count.
    EXPECT_EQ(std::count(rows.begin(), rows.end() - 3, "u1"), 1);

    // A roll younger than 3 s closes at once when the check arrives.
    Command("a1", "4105", Check("v2", "c7", "viewerInvited"));
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        toolkit::test::RunUntilIdle();
        return Result() != nullptr;
    }));
    EXPECT_EQ(Rolling(), nullptr);
    EXPECT_EQ(Result()->GetContext(), "c7");
    // Names the right viewer but another context, so the result must stay open.
    Command("a1", "4106", Passed("other", "v2"));
    EXPECT_NE(Result(), nullptr);
    Command("v2", "4106", Passed("c7", "v2"));
    EXPECT_EQ(Result(), nullptr);

    // A longer roll stops on the chosen viewer and closes 1.5 s after it rests.
    Command("a1", "4107", RollCall("v3", {"v1", "v2", "v3"}));
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        toolkit::test::RunUntilIdle();
        return Rolling() != nullptr && Rolling()->IsRolling();
    }));
    // Exactly 3000 ms, the shortest roll that counts as long: it has to slow down and stop instead
    // of closing at once.
    Roll(3000);
    Command("a1", "4105", Check("v3", "c8", "viewerInvited"));
    // The check is taken once the called viewer's picture is fetched, on another thread; its result window comes with
    // it. Only then does the roll begin to stop.
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        toolkit::test::RunUntilIdle();
        return Result() != nullptr;
    }));
    Roll(1000);
    ASSERT_NE(Rolling(), nullptr);
    EXPECT_FALSE(Rolling()->IsRolling());
    AdvanceMs(1500);
    EXPECT_EQ(Rolling(), nullptr);
    ASSERT_NE(Result(), nullptr);
    Command("v3", "4106", Passed("c8", "v3"));
    EXPECT_EQ(Result(), nullptr);

    // A roll not yet stopped keeps no check of its own: any check that passes closes it.
    Command("a1", "4107", RollCall("v1", {"v1", "v2"}));
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        toolkit::test::RunUntilIdle();
        return Rolling() != nullptr;
    }));
    // No check has arrived for this roll, so there is no context to compare and the foreign one
    // closes the window too.
    Command("v2", "4106", Passed("c-other", "v2"));
    EXPECT_EQ(Rolling(), nullptr);
}

TEST_F(CallNameFlowTest, TheCalledViewerWithoutMicrophoneIsToldAndSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(WithWindows());
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    // The media side has not entered a room: no microphone list.
    AnswerMsgBox();
    // The check names u1, the user of this client, so it takes the path of the called viewer and
    // looks at the microphone instead of just showing a result.
    Command("a1", "4105", Check("u1", "c9", "viewerInvited"));
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        toolkit::test::RunUntilIdle();
        return !boxTexts.empty();
    }));
    EXPECT_EQ(boxTexts, (std::vector<std::wstring>{L"主播刚点名与您连麦不成功,请检查您的麦克风是否正常"}));
    // Having told the user, the client must not answer the presenter as if it were ready.
    EXPECT_EQ(CountSent("SendC2CCustomMessage", "4100"), 0u);
}

TEST_F(CallNameFlowTest, TheRollCallPickRefusesASeatedViewerAndClosingTheWindowGivesTheCallUp) {
    ASSERT_NO_FATAL_FAILURE(WithWindows());
    ChatRoomDetail* room = EnterSeatRoom("u1", "1");
    ASSERT_NE(room, nullptr);
    room->discussStatus = Discuss_None;
    Json::Value page(Json::objectValue);
    page["viewArr"] = Json::Value(Json::arrayValue);
    for (const char* id : {"v1", "v2"}) {
        Json::Value m;
        m["userId"] = id;
        m["userName"] = std::string("Name ") + id;
        page["viewArr"].append(m);
    }
    // Routed before the call starts, because opening the window loads the list of viewers from
    // here.
    Route(kViewersPath, "0", page);
    Route(kInvitePath, "0");
    mgr->MicLink().AnchorRollCall();
    // Picking by hand has no rolling part, so the call goes straight to phase 2.
    EXPECT_EQ(Ctx()->phase, 2);
    // The window exists as soon as the call returns, but its rows come with the platform's answer,
    // hence the wait below.
    auto* roll = IWndManager::Find<RollCallWnd>(Registry());
    ASSERT_NE(roll, nullptr);
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        toolkit::test::RunUntilIdle();
        return roll->Rows().size() == 2;
    }));
    auto* list = dynamic_cast<toolkit::SListView*>(toolkit::test::Find(roll, "rollcall_list"));
    ASSERT_NE(list, nullptr);
    // The first one went on the microphone since the list came.
    room->preparedViewers.emplace_back("v1", "V1", "", Type_ViewerApply);
    PopupTip::ClearShown();
    toolkit::test::Click(list->GetItemPanel(0)->FindChildByName("btn_call"));
    EXPECT_EQ(Toasts(), (std::vector<std::wstring>{L"该用户已经在麦上"}));
    // A refused pick leaves the list unmarked and the call not running, so another viewer can be
    // picked right away.
    EXPECT_EQ(roll->Rows(), (std::vector<std::string>{"v1", "v2"}));
    EXPECT_FALSE(Peer::CallNameRunning(mgr));

    toolkit::test::Click(list->GetItemPanel(1)->FindChildByName("btn_call"));
    // The star marks the row of the viewer being called.
    EXPECT_EQ(roll->Rows(), (std::vector<std::string>{"v1", "v2*"}));
    EXPECT_TRUE(Peer::CallNameRunning(mgr));
    EXPECT_EQ(Ctx()->userId, "v2");
    ASSERT_TRUE(trdtest::PumpUntil([&] { return CountSent("SendCustomMessage", "4105") == 1; }));
    EXPECT_EQ(LastTo(kInvitePath).Query("source"), "1");

    // Closed while v2 has not answered yet: the call must be given up at once, not left to run
    // into its 30 s limit.
    roll->Close();
    Turns();
    EXPECT_EQ(IWndManager::Find<RollCallWnd>(Registry()), nullptr);
    EXPECT_EQ(Ctx()->phase, CallNameContext::kIdle);
}

TEST_F(CallNameFlowTest, AnAvatarThatCannotBeFetchedGivesTheDefaultPictureOnTheUiThread) {
    server.Route("GET", "/avatars/missing.png", vktest::ServerReply::Status(404));
    std::vector<std::string> paths;
    // Two ways to have no picture, a URL the server answers with 404 and no URL at all; both must
    // end in the same default file.
    for (const std::string& url : {server.HttpUrl() + "/avatars/missing.png", std::string()}) {
        Peer::DownloadAvatar(mgr, url, [&paths](const std::string& path) { paths.push_back(path); });
    }
    // The callback must not run inside DownloadAvatar itself, even where there is nothing to
    // fetch, so callers can count on the same order in both cases.
    EXPECT_TRUE(paths.empty()) << "answers come in a later turn";
    ASSERT_TRUE(trdtest::PumpUntil([&] { return paths.size() == 2; }));
    const std::string fallback = Get<IApp>()->GetUiResDir() + "soui/image/avatar_default.png";
    EXPECT_EQ(paths, (std::vector<std::string>{fallback, fallback}));
}

}  // namespace
