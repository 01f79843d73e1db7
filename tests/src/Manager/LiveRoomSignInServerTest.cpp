// Sign-in and the lottery window through the controller over the real chat-room and IM services: the sign-in
// requests on the loopback platform server, the room notice 4109 sent and received through the scripted media
// library, the sign-in window's state, boxes through the modal script, the host's refresh on the manual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "UI/LiveLotteryWnd.h"
#include "UI/PopupTip.h"
#include "UI/SignInWnd.h"
#include "src/Manager/LiveRoomMicLinkSupport.h"
#include "toolkit/TestDriver.h"

namespace {

// Routes and request counts are keyed by these paths, so a check for zero requests depends on the
// spelling matching what the controller asks for.
constexpr const char* kOpenPath = "/learn/app/clientapi/live/signin/open.do";
constexpr const char* kClosePath = "/learn/app/clientapi/live/signin/close.do";
constexpr const char* kSignInPath = "/learn/app/clientapi/live/signin/signning.do";
constexpr const char* kSignedListPath = "/learn/app/clientapi/live/signin/signedlist.do";
constexpr const char* kIsSignedPath = "/learn/app/clientapi/live/signin/isSigned.do";
constexpr const char* kLotteryListPath = "/learn/app/clientapi/live/room/lottery/queryLotteryList.do";

// A test scripts the platform's answers with RouteSigned and RouteSwitch, feeds the room notice in
// with Switch, and reads the outcome back through Window, Tips and Lines.
class LiveRoomSignInTest : public liveroomtest::MicLinkFixture {
protected:
    // The base fixture has to be up before the windows are made. A fatal failure inside
    // WithWindows returns from that function alone, so the macro is what stops SetUp here.
    // Emptying the tip record last lets Tips() hold what the test itself caused.
    void SetUp() override {
        MicLinkFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(WithWindows());
        PopupTip::ClearShown();
    }
    // The signed list with `count` members and the own user's state.
    void RouteSigned(int count, bool own) {
        // One count feeds both the number and the member list, so the label and the tiles can be
        // checked against each other: a count of 2 sends signedInCount 2 with members s0 and s1.
        // The own user's state travels in a second reply, so both routes are set together.
        Json::Value body;
        body["signedInCount"] = count;
        body["totalCount"] = 40;
        body["signTiming"] = 65;
        // Typed as an array up front, so a count of 0 sends an empty list and not null.
        body["signedlist"] = Json::Value(Json::arrayValue);
        for (int i = 0; i < count; ++i) {
            Json::Value m;
            m["userId"] = "s" + std::to_string(i);
            m["userName"] = "S" + std::to_string(i);
            m["userPhoto"] = "";
            body["signedlist"].append(m);
        }
        Route(kSignedListPath, "0", body);
        Json::Value isSigned;
        isSigned["result"] = own;
        Route(kIsSignedPath, "0", isSigned);
    }
    // The body says true even for a refusal, so the code and the message alone tell the cases
    // apart.
    void RouteSwitch(const char* path, const char* code, const std::string& message = "ok") {
        Json::Value body;
        body["result"] = true;
        Route(path, code, body, message);
    }
    // Looked up afresh on each call and null when no window is found; tests that close the window
    // must not keep an earlier pointer.
    SignInWnd* Window() { return IWndManager::Find<SignInWnd>(Get<IWndManager>()); }
    std::vector<std::wstring> Tips() {
        std::vector<std::wstring> out;
        for (const auto& r : PopupTip::Shown()) out.push_back(r.text);
        return out;
    }
    // Delivers notice 4109 as an incoming room command; roomId lets a test name a room other than
    // the one entered.
    void Switch(const std::string& roomId, bool enable) {
        Json::Value p(Json::objectValue);
        p["enable"] = enable;
        Command("a1", "4109", p, roomId);
    }
    // The chat lines sent to the room: "NickName: Content".
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        // The 4109 notices go out through the same SendCustomMessage call, so chat lines are
        // picked out by their userAction.
        for (const Json::Value& e : Sent("SendCustomMessage")) {
            if (e["userAction"].asString() == "7")
                out.push_back(e["NickName"].asString() + ": " + e["Content"].asString());
        }
        return out;
    }
};

TEST_F(LiveRoomSignInTest, AViewerFindingSignInClosedGetsTheTipAndNoWindowAHostGetsTheClosedWindow) {
    ChatRoomDetail* room = EnterSeatRoom("a1", "3");
    ASSERT_NE(room, nullptr);
    mgr->Exams().OpenSignInWnd(false);
    Turns();
    EXPECT_EQ(Tips(), std::vector<std::wstring>{L"主播尚未开签到功能"});
    EXPECT_EQ(Window(), nullptr);
    EXPECT_EQ(Requests(kSignedListPath), 0u);

    // The same room entry is turned into the host's in place. Sign-in is still closed, so the
    // window opens showing 0 without asking for the signed list.
    room->identity = Member_Anchor;
    mgr->Exams().OpenSignInWnd(true);
    Turns();
    ASSERT_NE(Window(), nullptr);
    EXPECT_FALSE(Window()->IsSignInOpen());
    EXPECT_TRUE(toolkit::test::Find(Window(), "ckb_sign_in_enable")->IsVisible());
    EXPECT_EQ(toolkit::test::TextUtf8(toolkit::test::Find(Window(), "signed_numb")), "0");
    EXPECT_EQ(Requests(kSignedListPath), 0u);
}

TEST_F(LiveRoomSignInTest, SwitchingTellsTheRoomOnSuccessAndOnAnOpenAnsweredMinus34) {
    ASSERT_NE(EnterSeatRoom("u1", "1"), nullptr);
    // Code -34 counts as success for an open, so the room is told and no tip shows, but for a
    // close it is a refusal whose message is toasted. Code 7 with an empty message shows no tip at
    // all.
    const struct {
        bool open;
        const char* code;
        const char* message;
        bool sent;
        const wchar_t* tip;  // null: none
    } cases[] = {
        {true, "0", "ok", true, nullptr},          {true, "-34", "open already", true, nullptr},
        {true, "7", "refused", false, L"refused"}, {true, "7", "", false, nullptr},
        {false, "0", "ok", true, nullptr},         {false, "-34", "closed already", false, L"closed already"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.open ? "open " : "close ") + c.code);
        RouteSwitch(c.open ? kOpenPath : kClosePath, c.code, c.message);
        PopupTip::ClearShown();
        // Sends and requests add up over the rows, so each row compares against the counts taken
        // just before its switch.
        const size_t sent = CountSent("SendCustomMessage", "4109");
        const size_t asked = Requests(c.open ? kOpenPath : kClosePath);
        mgr->Exams().SwitchSignIn(c.open);
        // Waiting for the request first keeps the checks for no notice and no tip from passing
        // before the platform was even asked.
        ASSERT_TRUE(trdtest::PumpUntil([&] { return Requests(c.open ? kOpenPath : kClosePath) > asked; }));
        if (c.tip) ASSERT_TRUE(trdtest::PumpUntil([&] { return !Tips().empty(); }));
        Settle();
        Turns();
        if (c.sent) {
            ASSERT_TRUE(trdtest::PumpUntil([&] { return CountSent("SendCustomMessage", "4109") == sent + 1; }));
            EXPECT_EQ(LastParam("SendCustomMessage", "4109")["enable"].asBool(), c.open);
        } else {
            EXPECT_EQ(CountSent("SendCustomMessage", "4109"), sent);
        }
        EXPECT_EQ(Tips(), c.tip ? std::vector<std::wstring>{c.tip} : std::vector<std::wstring>{});
    }
}

TEST_F(LiveRoomSignInTest, AViewersOpenWindowClosesOnTheNoticeOfItsRoomAndOnlyOkSignsIn) {
    ChatRoomDetail* room = EnterSeatRoom("a1", "3");
    ASSERT_NE(room, nullptr);
    // Set directly on the room, so sign-in is open without a notice having raised the question
    // box.
    room->signInOpen = true;
    RouteSigned(2, false);
    mgr->Exams().OpenSignInWnd(false);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Window() != nullptr; }));
    Turns();
    EXPECT_EQ(Window()->SignedTileCount(), 2);
    EXPECT_EQ(toolkit::test::TextUtf8(toolkit::test::Find(Window(), "signed_numb")), "2");
    EXPECT_TRUE(toolkit::test::Find(Window(), "btn_sign_in")->IsVisible());

    // Another room's notice: nothing.
    Switch("R2", false);
    // The same foreign room again, this time through the service's notification and with an open,
    // the direction that would raise the question.
    chat->OnSignInSwitchNotify("R2", true);
    Turns();
    EXPECT_NE(Window(), nullptr);
    EXPECT_TRUE(boxTexts.empty());

    // The own room's: the window closes, the question comes; anything but OK signs nothing.
    AnswerMsgBox(2);
    Switch("R1", true);
    EXPECT_EQ(Window(), nullptr);
    EXPECT_EQ(boxTexts, std::vector<std::wstring>{L"主播已打开签到，是否签到？"});
    EXPECT_EQ(Requests(kSignInPath), 0u);

    // OK signs in: the toast and the chat line.
    Route(kSignInPath, "0");
    AnswerMsgBox(1);
    Switch("R1", true);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !Tips().empty(); }));
    EXPECT_EQ(Requests(kSignInPath), 1u);
    EXPECT_EQ(Tips(), std::vector<std::wstring>{L"签到了"});
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !Lines().empty(); }));
    // Compared from the separator on, so the check does not depend on the nickname.
    EXPECT_EQ(Lines().back().substr(Lines().back().find(": ")), ": 签到了");
    // Closing asks nothing.
    Switch("R1", false);
    // Two boxes in total: the declined question and the accepted one. The closing notice added
    // none.
    EXPECT_EQ(boxTexts.size(), 2u);

    // A refused sign-in.
    PopupTip::ClearShown();
    // SignIn is called directly here, so no question box needs an answer.
    Route(kSignInPath, "5");
    mgr->Exams().SignIn();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !Tips().empty(); }));
    EXPECT_EQ(Tips(), std::vector<std::wstring>{L"签到失败"});
}

TEST_F(LiveRoomSignInTest, TheHostWindowRefreshesEveryThirtySecondsOnlyWhileOpenAndSwitchedOn) {
    ChatRoomDetail* room = EnterSeatRoom("u1", "1");
    ASSERT_NE(room, nullptr);
    room->signInOpen = true;
    RouteSigned(1, false);
    mgr->Exams().OpenSignInWnd(true);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Window() != nullptr; }));
    Turns();
    EXPECT_TRUE(Window()->IsSignInOpen());
    EXPECT_EQ(Requests(kSignedListPath), 1u);

    // The list grows from 1 to 3 members, so the tile count shows that the refresh reached the
    // window.
    RouteSigned(3, false);
    // Stops one millisecond short of the interval: 29,999 ms leaves the count at 1, and the next
    // millisecond completes 30,000 and brings the second request.
    AdvanceMs(29'999);
    EXPECT_EQ(Requests(kSignedListPath), 1u);
    AdvanceMs(1);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Window()->SignedTileCount() == 3; }));
    EXPECT_EQ(Requests(kSignedListPath), 2u);

    // Switched off (the room's notice): the ticks ask nothing.
    Switch("R1", false);
    EXPECT_FALSE(Window()->IsSignInOpen());
    AdvanceMs(30'000);
    EXPECT_EQ(Requests(kSignedListPath), 2u);
    // On again, then closed: nothing either.
    Switch("R1", true);
    RouteSigned(2, false);
    AdvanceMs(30'000);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Window()->SignedTileCount() == 2; }));
    // The count goes from 2 to 3, so switching on again asked nothing by itself and the one new
    // request came from the tick.
    EXPECT_EQ(Requests(kSignedListPath), 3u);
    Window()->Close();
    Turns();
    // Two full intervals, so a refresh that outlived the window would show up as further requests.
    AdvanceMs(60'000);
    EXPECT_EQ(Requests(kSignedListPath), 3u);
}

// Code 9 from the signed list gets its own text, sign-in not open, while code 3 gets the query
// failure text. Neither leaves a window behind, and each box needs its answer scripted before the
// opening that raises it.
TEST_F(LiveRoomSignInTest, SignedListFailuresShowTheirBoxes) {
    ChatRoomDetail* room = EnterSeatRoom("a1", "3");
    ASSERT_NE(room, nullptr);
    room->signInOpen = true;
    Route(kSignedListPath, "9");
    AnswerMsgBox(1);
    mgr->Exams().OpenSignInWnd(false);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !boxTexts.empty(); }));
    Route(kSignedListPath, "3");
    AnswerMsgBox(1);
    mgr->Exams().OpenSignInWnd(false);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return boxTexts.size() == 2; }));
    EXPECT_EQ(boxTexts, (std::vector<std::wstring>{L"签到未开启", L"查询签到信息失败"}));
    EXPECT_EQ(Window(), nullptr);
}

TEST_F(LiveRoomSignInTest, TheLotteryWindowOpensOnceWithOneQueryAndNeverWithoutARoom) {
    // No room has been entered yet, so the call must end without a window or a query.
    mgr->Exams().OpenLiveLotteryWnd();
    Turns();
    EXPECT_EQ(IWndManager::Find<LiveLotteryWnd>(Get<IWndManager>()), nullptr);
    EXPECT_EQ(Requests(kLotteryListPath), 0u);

    ASSERT_NE(EnterSeatRoom("u1", "1"), nullptr);
    server.Route("GET", kLotteryListPath, sessiontest::Reply("8", Json::Value(), "no lotteries"));
    mgr->Exams().OpenLiveLotteryWnd();
    // The window is there as soon as the call returns, before the platform's refusal arrives; the
    // refusal is toasted and leaves the window open with an empty list.
    auto* wnd = IWndManager::Find<LiveLotteryWnd>(Get<IWndManager>());
    ASSERT_NE(wnd, nullptr);
    // Called while the first window is open, so it must not send a second query; the count of 1
    // below checks that.
    mgr->Exams().OpenLiveLotteryWnd();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !Tips().empty(); }));
    Turns();
    EXPECT_EQ(Requests(kLotteryListPath), 1u);
    EXPECT_EQ(Tips(), std::vector<std::wstring>{L"no lotteries"});
    EXPECT_TRUE(wnd->Lotteries().empty());
    // Closed: the next opening asks again.
    wnd->Close();
    Turns();
    mgr->Exams().OpenLiveLotteryWnd();
    // The count is cumulative, so 2 means the reopening sent exactly one query of its own.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Requests(kLotteryListPath) == 2; }));
}

}  // namespace
