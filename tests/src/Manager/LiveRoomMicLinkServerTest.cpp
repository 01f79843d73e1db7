// A viewer's mic-link through hand raising, over the real controller, chat-room, IM and media services: the
// presenter's invitation answered at the viewer's client, the switch notices, the presenter's hand-up window and the
// invitation of a hand-raiser; the other clients' messages enter where IM traffic enters the client.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "UI/GuestHandupWnd.h"
#include "UI/PopupTip.h"
#include "src/Manager/LiveRoomManagerTestPeer.h"
#include "src/Manager/LiveRoomMicLinkSupport.h"
#include "support/ReplyGate.h"

namespace {

using Peer = LiveRoomManagerTestPeer;
using liveroomtest::Answer;

// Plays the mic-link exchange from both of its ends, with u1 as the local user. As a viewer, u1
// receives injected 4105 invitations and 4108 switch notices, and the tests read back the 4100
// request and the 4106 announcement from the messages recorded by the media SDK. As presenter, u1
// calls the controller, and platform requests, room messages and toasts are compared. Message and
// request counts run on through a test, so an expected total builds on the earlier steps.
constexpr const char* kInvitePath = "/learn/app/clientapi/live/viewer/invite.do";
constexpr const char* kUpPath = "/learn/app/clientapi/live/viewer/up.do";
constexpr const char* kOpenPath = "/learn/app/clientapi/live/raisehand/open.do";

class LiveRoomMicLinkTest : public liveroomtest::MicLinkFixture {
protected:
    // The records pile up in display order until PopupTip::ClearShown, so a test clears them
    // before the step whose toasts it compares.
    std::vector<std::wstring> Toasts() {
        std::vector<std::wstring> texts;
        for (const auto& r : PopupTip::Shown()) texts.push_back(r.text);
        return texts;
    }
};

// The four cases cover the viewer's own choice up to the 4100 request. The two parts after the
// loop cover the presenter's reply to that request: code 0 joins and announces, code 2 does
// neither.
TEST_F(LiveRoomMicLinkTest, TheInvitedViewerChoosesSoundOrVideoAndJoinsOnceThePresenterAnswers) {
    // ClickInBox and AnswerMsgBox use the script installed here, so this comes first. The macro is
    // needed because a failed ASSERT inside a helper returns from the helper alone.
    ASSERT_NO_FATAL_FAILURE(WithWindows());
    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    const struct {
        const char* name;
        const char* button;   // null: the 15 seconds run out
        const char* connect;  // null: nothing is sent
        // Expected group status: 1 after video, 0 after sound, and -1 where the value set before
        // the case must stay untouched.
        int groupStatus;
    } cases[] = {
        {"video", "btn_video", "1", 1},
        {"sound", "btn_audio", "0", 0},
        {"closed", "btn_close", nullptr, -1},
        {"no choice", nullptr, nullptr, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this reset the 0 left by "sound" would carry over into "closed", which expects
        // -1.
        Peer::GroupStatus(mgr) = -1;
        boxTexts.clear();
        const size_t requests = CountSent("SendC2CCustomMessage", "4100");
        // The answer is queued before the command arrives, because the invitation box takes its
        // steps from the script while Command is still running.
        if (c.button) {
            ClickInBox(c.button);
        } else {
            // While the count-down box is active the step moves the clock one second and queues
            // itself again. Twenty such turns cover the 15 seconds of overTime; the message box
            // that follows is then answered with button 1.
            AnswerMsgBox(1, 20);
        }
        const std::string context = std::string("ctx-") + c.name;
        Command("a1", "4105", Check("u1", context, "viewerApply"));
        EXPECT_EQ(script->StepsLeft(), 0u);
        EXPECT_EQ(Peer::GroupStatus(mgr), c.groupStatus);
        if (!c.connect) {
            EXPECT_EQ(CountSent("SendC2CCustomMessage", "4100"), requests);
            continue;
        }
        ASSERT_TRUE(trdtest::PumpUntil([&] { return CountSent("SendC2CCustomMessage", "4100") == requests + 1; }));
        // The request goes to the inviter, not to the room, and carries back the invitation's
        // context and applyType so that the two can be matched.
        EXPECT_EQ(SentTo().back(), "a1");
        const Json::Value ready = LastParam("SendC2CCustomMessage", "4100");
        EXPECT_EQ(ready["context"].asString(), context);
        EXPECT_EQ(ready["applyType"].asString(), "viewerApply");
        EXPECT_EQ(ready["connectType"].asString(), c.connect);
    }
    // boxTexts was emptied at the start of the last case, so this single text belongs to the
    // choice that ran out.
    EXPECT_EQ(boxTexts, (std::vector<std::wstring>{L"主播刚同意了您的举手申请，您未连上"}));

    // The presenter's client accepts: the guest join, then the room is told.
    const size_t joins = SdkCount("StartSlaveJoinLive");
    ClickInBox("btn_video");
    Command("a1", "4105", Check("u1", "ctx-ok", "viewerApply"));
    // "video" and "sound" sent one request apiece, so this one is the third. It must be out before
    // AnswerReady, which copies the id of the last request; too early, it would answer an older
    // one.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return CountSent("SendC2CCustomMessage", "4100") == 3; }));
    ASSERT_NO_FATAL_FAILURE(AnswerReady("a1", 0));
    EXPECT_TRUE(trdtest::PumpUntil([&] { return SdkCount("StartSlaveJoinLive") == joins + 1; }));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return CountSent("SendCustomMessage", "4106") == 1; }));
    const Json::Value passed = LastParam("SendCustomMessage", "4106");
    EXPECT_EQ(passed["context"].asString(), "ctx-ok");
    EXPECT_EQ(passed["userId"].asString(), "u1");
    EXPECT_EQ(passed["applyType"].asString(), "viewerApply");

    // It refuses: a box, and no join.
    boxTexts.clear();
    ClickInBox("btn_audio");
    Command("a1", "4105", Check("u1", "ctx-late", "viewerApply"));
    // Queued after Command, when the invitation box is done. With no seconds allowed, this step
    // fails if it runs while a box other than a message box is active.
    AnswerMsgBox();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return CountSent("SendC2CCustomMessage", "4100") == 4; }));
    ASSERT_NO_FATAL_FAILURE(AnswerReady("a1", 2));
    EXPECT_EQ(boxTexts, (std::vector<std::wstring>{L"连麦失败，可能是网络问题"}));
    // Both totals still stand where the accepted invitation left them, so the refusal caused
    // neither a guest join nor a room announcement.
    EXPECT_EQ(SdkCount("StartSlaveJoinLive"), joins + 1);
    EXPECT_EQ(CountSent("SendCustomMessage", "4106"), 1u);
}

// Each command breaks one condition of a valid invitation: the first names another user, the
// second another room, and the third comes from v5 instead of the presenter a1.
TEST_F(LiveRoomMicLinkTest, InvitationsOfOthersOtherRoomsOrSentByAViewerOpenNothing) {
    ASSERT_NO_FATAL_FAILURE(WithWindows());
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    // No step is scripted: a box opened here fails the test.
    Command("a1", "4105", Check("v9", "c1", "viewerApply"));
    Command("a1", "4105", Check("u1", "c2", "viewerApply"), "R2");
    Command("v5", "4105", Check("u1", "c3", "viewerApply"));
    EXPECT_EQ(CountSent("SendC2CCustomMessage", "4100"), 0u);
}

TEST_F(LiveRoomMicLinkTest, TheSwitchNoticeUpdatesTheHandUpWindowAndOnStageRequestsEndWithTheirSwitch) {
    ASSERT_NO_FATAL_FAILURE(WithWindows());
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    // The window is created before the notices arrive, so the test sees an open window being
    // updated rather than one initialised from the room.
    GuestHandupWnd* handup = IWndManager::GetOrCreate<GuestHandupWnd>(Get<IWndManager>());
    ASSERT_NE(handup, nullptr);
    auto notice = [](const char* applyType, bool enable) {
        Json::Value p(Json::objectValue);
        p["applyType"] = applyType;
        p["enable"] = enable;
        return p;
    };
    Command("a1", "4108", notice("viewerApply", true));
    EXPECT_TRUE(handup->IsAllowChecked());
    // A viewer's notice changes nothing.
    Command("v5", "4108", notice("viewerApply", false));
    EXPECT_TRUE(handup->IsAllowChecked());
    // s1 does not hold the seat, yet its notice counts while v5's did not: the rule looks at more
    // than the seated presenter. The window and the room's own flag must change together.
    Command("s1", "4108", notice("viewerApply", false));
    EXPECT_FALSE(handup->IsAllowChecked());
    EXPECT_FALSE(chat->GetCurRoom()->viewerApplyOpen);

    // Set by hand as if a request were waiting. Switching anchorApply on leaves it pending;
    // switching it off drops it, as there is nothing left to wait for.
    Peer::ApplyPending(mgr) = true;
    Command("a1", "4108", notice("anchorApply", true));
    EXPECT_TRUE(Peer::ApplyPending(mgr));
    Command("a1", "4108", notice("anchorApply", false));
    EXPECT_FALSE(Peer::ApplyPending(mgr));
    handup->Close();
}

TEST_F(LiveRoomMicLinkTest, ThePresenterOpensTheHandUpWindowWhoseSwitchGoesThroughThePlatform) {
    ASSERT_NO_FATAL_FAILURE(WithWindows());
    ChatRoomDetail* room = EnterSeatRoom("u1", "3");
    ASSERT_NE(room, nullptr);
    // u1 holds the seat here but entered with identity "3", a viewer, so the call opens no window.
    mgr->MicLink().OpenGuestHandupWnd();
    EXPECT_EQ(IWndManager::Find<GuestHandupWnd>(Get<IWndManager>()), nullptr);

    // The room object is changed in place, so the same room now passes the identity check. The
    // switch is set to off to give the tick a known start.
    room->identity = Member_Anchor;
    room->viewerApplyOpen = false;
    std::vector<int> listEvents;
    auto onList = [&listEvents](int count) { listEvents.push_back(count); };
    // Subscribed just around the call, because the handler refers to a local vector. Opening must
    // raise the event once, with a count of 0 for the empty list.
    chat->OnStageListChanged += onList;
    mgr->MicLink().OpenGuestHandupWnd();
    chat->OnStageListChanged -= onList;
    auto* handup = IWndManager::Find<GuestHandupWnd>(Get<IWndManager>());
    ASSERT_NE(handup, nullptr);
    EXPECT_TRUE(handup->IsWindowVisible());
    EXPECT_FALSE(handup->IsAllowChecked());
    EXPECT_EQ(listEvents, (std::vector<int>{0}));

    // The tick follows the room once the platform switched and the room was told: while the platform's answer is
    // held, the tick stays off.
    vktest::ReplyGate gate;
    server.RouteHandler("POST", kOpenPath, gate.Hold(sessiontest::Reply("0", Json::Value(Json::objectValue), "ok")));
    toolkit::test::Click(toolkit::test::Find(handup, "allow"));
    // The request has reached the server but has no answer yet. Running the toolkit until idle
    // gives a tick set too early the chance to show before the check.
    ASSERT_TRUE(gate.WaitForHeld(1));
    toolkit::test::RunUntilIdle();
    EXPECT_FALSE(handup->IsAllowChecked());
    gate.Open();
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        toolkit::test::RunUntilIdle();
        return handup->IsAllowChecked();
    }));
    // One request in all: the tick that follows the room's notice does not post the switch a
    // second time.
    EXPECT_EQ(Requests(kOpenPath), 1u);
    handup->Close();
}

// No windows are loaded here, since refusals appear as toasts. The first part covers refusals
// decided locally, the second a refusal by the platform.
TEST_F(LiveRoomMicLinkTest, InvitingAHandRaiserIsRefusedWhileAnotherIsInvitedOrWhenSeated) {
    ChatRoomDetail* room = EnterSeatRoom("u1", "1");
    ASSERT_NE(room, nullptr);
    struct Case {
        const char* name;
        int pendingType;  // 0: no invitation pending
        bool seated;
        int discuss;
        const wchar_t* toast;
    } cases[] = {
        {"speech stage", 0, false, Discuss_Speech, L"小组发言阶段，不能进行举手操作"},
        {"raise-hand invitation pending", Type_ViewerApply, false, Discuss_None,
         L"用户Nine正在被举手邀请上麦中，请稍候进行操作"},
        {"roll-call invitation pending", Type_ViewerInvited, false, Discuss_None,
         L"用户Nine正在被点名邀请上麦中，请稍候进行操作"},
        {"already seated", 0, true, Discuss_None, L"该学员已经在麦上，不能重复连麦"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one room object, so stage, pending invitation and seated viewers are set
        // anew each time; a leftover would trigger the wrong refusal.
        room->discussStatus = c.discuss;
        room->currentPrepareCheck.reset();
        if (c.pendingType) {
            // The pending invitation belongs to v9, named Nine, while v1 is being invited. The
            // toast must therefore name Nine, with wording that depends on the pending type.
            room->currentPrepareCheck =
                std::make_unique<PreparePlayUser>("v9", "Nine", "", static_cast<PlayType>(c.pendingType));
        }
        room->preparedViewers.clear();
        if (c.seated) room->preparedViewers.emplace_back("v1", "V1", "", Type_ViewerApply);
        PopupTip::ClearShown();
        Answer done;
        Peer::InviteHandRaiser(mgr, "v1", "V1", "", Into(done));
        // Checked without pumping: a local refusal answers before the call returns. The callback
        // gets code 1 and no text, as the reason is already on screen.
        EXPECT_EQ(done.calls, 1);
        EXPECT_EQ(done.code, 1);
        EXPECT_EQ(done.text, "");
        EXPECT_EQ(Toasts(), (std::vector<std::wstring>{c.toast}));
    }
    // The last case left discussStatus at Discuss_None, so with these two cleared the local checks
    // pass and the next call reaches the platform.
    room->currentPrepareCheck.reset();
    room->preparedViewers.clear();
    Turns();
    EXPECT_EQ(Requests(kInvitePath), 0u);

    // The platform refuses: its text, and nothing more.
    Route(kInvitePath, "1001", Json::Value(Json::objectValue), "denied");
    PopupTip::ClearShown();
    Answer refused;
    Peer::InviteHandRaiser(mgr, "v1", "V1", "", Into(refused));
    ASSERT_TRUE(WaitFor(refused));
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(Toasts(), (std::vector<std::wstring>{L"denied"}));
    EXPECT_EQ(CountSent("SendCustomMessage", "4105"), 0u);
}

// The order is invite.do, then the 4105 notice to the room, then the member's 4100 request, then
// up.do. The second invitation stops after the notice.
TEST_F(LiveRoomMicLinkTest, AnInvitedHandRaiserGoesUpWithTheChosenConnectionOrTheInvitationTimesOut) {
    ASSERT_NE(EnterSeatRoom("u1", "1"), nullptr);
    Route(kInvitePath, "0");
    Route(kUpPath, "0");
    Answer up;
    Peer::InviteHandRaiser(mgr, "v1", "V1", "http://photos/v1", Into(up));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return CountSent("SendCustomMessage", "4105") == 1; }));
    EXPECT_EQ(LastTo(kInvitePath).Query("userId"), "v1");
    EXPECT_EQ(LastTo(kInvitePath).Query("source"), "0");
    const Json::Value check = LastParam("SendCustomMessage", "4105");
    EXPECT_EQ(check["userId"].asString(), "v1");
    EXPECT_EQ(check["userAvatar"].asString(), "http://photos/v1");
    EXPECT_EQ(check["applyType"].asString(), "viewerApply");
    // The reply must carry the context from the notice just sent. Its connect value "1" comes out
    // again as type=1 in the up.do request.
    Ready("v1", check["context"].asString(), "viewerApply", "1");
    ASSERT_TRUE(WaitFor(up));
    EXPECT_EQ(up.code, 0);
    EXPECT_EQ(LastTo(kUpPath).Query("type"), "1");
    EXPECT_EQ(LastTo(kUpPath).Query("source"), "0");

    // Nobody answers for 15 seconds.
    PopupTip::ClearShown();
    Answer late;
    Peer::InviteHandRaiser(mgr, "v2", "V2", "", Into(late));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return CountSent("SendCustomMessage", "4105") == 2; }));
    // At most 16 steps of one second, enough to pass the 15-second limit. Pumping after each step
    // lets the timers run in order, and the loop stops at the first answer.
    for (int i = 0; i < 16 && late.calls == 0; ++i) AdvanceMs(1000);
    ASSERT_EQ(late.calls, 1);
    EXPECT_EQ(late.code, 1);
    EXPECT_EQ(Toasts(), (std::vector<std::wstring>{L"连麦处理超时，对方可能暂时不在"}));
    // Still the one request made for v1: an invitation that times out does not go on to up.do.
    EXPECT_EQ(Requests(kUpPath), 1u);
}

}  // namespace
