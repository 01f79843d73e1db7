// The random call, its result card and the named roll call over the real chat-room service, the user file cache and
// the loopback platform, on the manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Service/App/IApp.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "UI/Controls/SListViewEx.h"
#include "UI/Controls/VerifyEdit.h"
#include "UI/MainWnd.h"
#include "UI/RandCallWnd.h"
#include "UI/RandOverWnd.h"
#include "UI/RollCallWnd.h"
#include "src/UI/RoomWndsFixture.h"
#include "support/ReplyGate.h"
#include "toolkit/Events.h"
#include "win/Clock.h"
#include "win/WindowState.h"

namespace {

using roomwndtest::Ids;
using roomwndtest::kSearchPath;
using roomwndtest::kViewersPath;
using roomwndtest::Member;
using roomwndtest::Page;
using sessiontest::Reply;

// Tests the rolling pick of a random member, the card that announces the result, and the list from
// which a member is called by name. The roll gets made-up candidates c0, c1 and so on, and time
// passes through Ms, so countdowns and timeouts are checked at exact moments. The named list gets
// its pages and search results from the loopback server: a test routes the reply, triggers the
// request and waits for the effect before reading the rows. An asterisk after an id in those rows
// means that the row has no call button.
std::vector<RandomUserInfo> Candidates(int n) {
    std::vector<RandomUserInfo> out;
    for (int i = 0; i < n; ++i) out.emplace_back("c" + std::to_string(i), "Cand " + std::to_string(i), "", 1, "Org");
    return out;
}

// Opens the windows through the registry, which returns the same window until it is closed. A test
// that needs fresh state therefore calls Close before it asks again.
class RollCallWndsTest : public roomwndtest::RoomWndsTest {
protected:
    RandCallWnd* Rand() { return IWndManager::GetOrCreate<RandCallWnd>(Registry()); }
    RollCallWnd* Roll() { return IWndManager::GetOrCreate<RollCallWnd>(Registry(), wnd->GetHwnd()); }
    SListViewEx* RandList(RandCallWnd* w) { return dynamic_cast<SListViewEx*>(In(w, "randcall_list")); }
    // Ticks the roll until its callback came (at most two full cycles); answers the calls counted.
    int RollUntilStopped(RandCallWnd* w, int* calls) {
        // With a cycle of 300 the limit is 30 * 2 + 4 = 64 steps of 10 ms. The four spare steps
        // make up for what the integer division cuts off.
        const int limit = w->GetRoll().cycle / 10 * 2 + 4;
        for (int i = 0; i < limit && *calls == 0; ++i) Ms(10);
        // Another 200 ms pass after the callback, so a second call would show up in the count. An
        // answer of 1 thus means exactly once.
        for (int i = 0; i < 20; ++i) Ms(10);
        return *calls;
    }
    VerifyEdit* SearchBox(RollCallWnd* w) { return dynamic_cast<VerifyEdit*>(In(w, "search_string")); }
    // The search box's text changes as typing changes it: the new text, then the edit's update notification.
    void Type(RollCallWnd* w, const std::string& text) {
        VerifyEdit* box = SearchBox(w);
        box->SetText(text);
        toolkit::EventRENotify update(box, toolkit::EN_UPDATE);
        box->FireEvent(update);
        toolkit::test::RunUntilIdle();
    }
    // Opens the roll call over pages routed in order; waits for the first page.
    RollCallWnd* OpenRollCall(std::vector<vktest::ServerReply> pages, RollCallWnd::CallFunc call = nullptr) {
        server.RouteSequence("POST", kViewersPath, std::move(pages));
        // Earlier requests are counted first, because a test may open the roll call a second time
        // on the same server.
        const size_t before = Requests(kViewersPath);
        RollCallWnd* w = Roll();
        EXPECT_NE(w, nullptr);
        if (!w) return nullptr;
        // Without a function from the test, a stand-by one answers true to whatever call is made.
        w->Show(call ? call : [](auto&&...) { return true; });
        // The wait also needs a row, so the first page must hold at least one member.
        EXPECT_TRUE(Until([&] { return Requests(kViewersPath) == before + 1 && !w->Rows().empty(); }));
        return w;
    }
};

TEST_F(RollCallWndsTest, TheRollAlwaysComesToRestWithTheChosenMemberInTheFrame) {
    const struct {
        const char* name;
        int candidates;
        const char* chosen;  // "" for one not among the candidates
        int height;
    } cases[] = {
        {"chosen first of five", 5, "c0", 60}, {"chosen third of five", 5, "c2", 60}, {"chosen missing", 5, "", 60},
        {"single candidate", 1, "c0", 60},     {"45-pixel rows", 4, "c3", 45},        {"7-pixel rows", 6, "c1", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RandCallWnd* w = Rand();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(win::GetWindowOwner(w->GetHwnd()), wnd->GetHwnd());
        SListViewEx* list = RandList(w);
        ASSERT_NE(list, nullptr);
        // The height is set before the members, so the resting position can be checked as a
        // multiple of it.
        list->SetAttribute(L"itemHeight", std::to_wstring(c.height), false);
        // A fixed seed makes the random place of a chosen member who is not among the candidates
        // predictable.
        w->SeedRandom(7);
        // A listed member is given by id alone, with the other fields empty. One who is not listed
        // brings a name and organisation too.
        const RandomUserInfo chosen =
            *c.chosen ? RandomUserInfo(c.chosen, "", "", 0, "") : RandomUserInfo("x9", "Chosen", "", 2, "Org X");
        const uint64_t before = win::NowMs();
        w->SetMembers(Candidates(c.candidates), chosen);
        EXPECT_EQ(w->GetRollingSince(), before);
        EXPECT_TRUE(w->IsWindowVisible());
        EXPECT_FALSE(Visible(w, "confirm_sel"));

        const std::vector<std::string> rows = w->RowIds();
        // The last three rows repeat the first ones so that the list can wrap, which leaves n rows
        // that really differ in place.
        const int n = static_cast<int>(rows.size()) - 3;
        int index = 0;
        while (index < n && rows[index] != chosen.userId) ++index;
        // Stops here if the chosen member is missing or n is not positive, which the divisions by
        // n below rely on.
        ASSERT_LT(index, n);
        if (!*c.chosen) {
            // The same seed gives the same first number, so the window must use its first draw for
            // the place. Another draw before it would break this check.
            std::mt19937 same(7);
            EXPECT_EQ(index, static_cast<int>(same() % c.candidates));
        }
        // With one candidate n is 1 and all the repeats are c0, hence the i % n.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(rows[n + i], rows[i % n]);

        // The roll runs for 50 ms without a stop request and must still be going.
        for (int i = 0; i < 5; ++i) Ms(10);
        EXPECT_TRUE(w->IsRolling());
        int calls = 0;
        // Only a call with code 0 and an empty text is counted, so any other answer would end as a
        // wrong count.
        w->StopRolling([&](int code, const std::string& text) { calls += code == 0 && text.empty(); });
        EXPECT_EQ(RollUntilStopped(w, &calls), 1);
        EXPECT_FALSE(w->IsRolling());
        EXPECT_TRUE(Visible(w, "confirm_sel"));
        // The list rests one row above the chosen member, which sits in the middle row under the frame.
        const int top = (index + n - 1) % n;
        EXPECT_EQ(list->GetScrollPos(), top * c.height);
        EXPECT_EQ(rows[top + 1], chosen.userId);
        // Closing takes the window out of the registry, so the next case starts with a new one.
        w->Close();
        EXPECT_EQ(Registry()->FindWnd(IWndManager::KeyOf<RandCallWnd>()), nullptr);
    }
}

TEST_F(RollCallWndsTest, ChosenFirstOfFiveRestsOnTheLastMemberAndCloseEndsTheRoll) {
    RandCallWnd* w = Rand();
    ASSERT_NE(w, nullptr);
    w->SetContext("ctx-1");
    w->SetMembers(Candidates(5), RandomUserInfo("c0", "", "", 0, ""));
    int calls = 0;
    // The stop request comes before any rolling time has passed and must still end in one
    // callback.
    w->StopRolling([&](int, const std::string&) { ++calls; });
    EXPECT_EQ(RollUntilStopped(w, &calls), 1);
    // The member before c0 is the last one, c4, so the list rests at 240 and shows c0 through the
    // repeated rows.
    EXPECT_EQ(RandList(w)->GetScrollPos(), 4 * 60);
    EXPECT_EQ(w->GetContext(), "ctx-1");

    RandCallWnd* again = Rand();
    // The window was not closed, so the registry returns it again, and it must accept a second
    // roll.
    ASSERT_EQ(again, w);
    w->SetMembers(Candidates(5), RandomUserInfo("c0", "", "", 0, ""));
    EXPECT_TRUE(w->IsRolling());
    // The window is made active first, so that closing it has an activation to give back to the
    // main window.
    win::SetActiveWindow(w->GetHwnd());
    w->Close();
    EXPECT_EQ(win::GetActiveWindow(), wnd->GetHwnd());
    for (int i = 0; i < 50; ++i) Ms(10);
    // The count is still that of the first roll: the second was closed while rolling, and 500 ms
    // later nothing has been called.
    EXPECT_EQ(calls, 1);
}

TEST_F(RollCallWndsTest, TheResultCardCountsDownAndCallsBackOnceASecondAfterZero) {
    // The flag decides only whether the countdown is visible. Its text and the callback run the
    // same in both cases.
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        RandOverWnd* w = IWndManager::GetOrCreate<RandOverWnd>(Registry());
        ASSERT_NE(w, nullptr);
        std::vector<std::string> done;
        w->SetContext("c");
        w->ShowResult(shown, "张三", "Org", "", 15,
                      [&](int code, const std::string& text) { done.push_back(std::to_string(code) + " " + text); });
        EXPECT_EQ(w->GetContext(), "c");
        EXPECT_TRUE(w->IsWindowVisible());
        EXPECT_EQ(Text(w, "title"), "恭喜张三获得与主播连麦的机会！");
        EXPECT_EQ(Text(w, "user_name"), "张三");
        EXPECT_EQ(Text(w, "user_company"), "Org");
        EXPECT_EQ(Visible(w, "conect_time"), shown);
        EXPECT_TRUE(Visible(w, "member_avatar_default"));
        // The first text is read before time moves, so the list ends up with 16 entries from 15s
        // down to 0s.
        std::vector<std::string> texts{Text(w, "conect_time")};
        for (int s = 0; s < 15; ++s) {
            Ms(1000);
            texts.push_back(Text(w, "conect_time"));
        }
        EXPECT_EQ(texts.front(), "15s");
        EXPECT_EQ(texts[1], "14s");
        EXPECT_EQ(texts.back(), "0s");
        // Reaching 0s does not call back yet. The callback comes one second later, 16 seconds
        // after the start for a count of 15.
        EXPECT_TRUE(done.empty());
        Ms(1000);
        EXPECT_EQ(done, std::vector<std::string>{"0 success"});
        Ms(3000);
        EXPECT_EQ(done.size(), 1u);
        w->Close();
    }
    // Destroyed before its end: no callback.
    RandOverWnd* w = IWndManager::GetOrCreate<RandOverWnd>(Registry());
    ASSERT_NE(w, nullptr);
    int calls = 0;
    w->ShowResult(true, "A", "", "", 2, [&](int, const std::string&) { ++calls; });
    // A count of 2 would call back after 3 seconds; the card is closed after 1, and the 5 seconds
    // that follow go well past that point.
    Ms(1000);
    w->Close();
    Ms(5000);
    EXPECT_EQ(calls, 0);
}

TEST_F(RollCallWndsTest, ViewerPagesListByIdAndEndOnAShortPage) {
    Room("1");
    std::vector<std::string> first = Ids("v", 20, 20);
    // The page arrives in descending order, so the ascending rows checked below prove that the
    // window sorts by id.
    std::reverse(first.begin(), first.end());
    // The second page has 19 members, v000 to v018, one short of the 20 asked for, which marks it
    // as the last. Replacing v000 with the known v039 leaves 18 new ones, hence 20 + 18 = 38 rows.
    std::vector<std::string> second = Ids("v", 0, 19);
    second[0] = "v039";  // a repeat
    RollCallWnd* w = OpenRollCall({Reply("0", Page("viewArr", first)), Reply("0", Page("viewArr", second))});
    ASSERT_NE(w, nullptr);
    const auto req = server.RequestsTo(kViewersPath)[0];
    EXPECT_EQ(req.Query("roomId"), "R1");
    EXPECT_EQ(req.Query("curPage"), "0");
    EXPECT_EQ(req.Query("numPerPage"), "20");
    EXPECT_EQ(w->Rows(), Ids("v", 20, 20));
    EXPECT_EQ(w->GetNextPage(), 1);
    EXPECT_TRUE(w->IsWindowVisible());

    auto* list = dynamic_cast<toolkit::SListView*>(In(w, "rollcall_list"));
    ASSERT_NE(list, nullptr);
    // Scrolling to the bottom is what makes the window ask for the next page.
    list->SetScrollPos(list->GetScrollMax());
    ASSERT_TRUE(Until([&] { return w->Rows().size() == 38; }));
    EXPECT_EQ(server.RequestsTo(kViewersPath).back().Query("curPage"), "1");
    std::vector<std::string> all = Ids("v", 1, 18);
    for (const std::string& id : Ids("v", 20, 20)) all.push_back(id);
    EXPECT_EQ(w->Rows(), all);
    // The number stays at 1 after the short page, where the full page before had raised it.
    EXPECT_EQ(w->GetNextPage(), 1);
    // The list goes to the top first, so that reaching the bottom is a real scroll again. Still no
    // third request may follow.
    list->SetScrollPos(0);
    list->SetScrollPos(list->GetScrollMax());
    Settle();
    EXPECT_EQ(Requests(kViewersPath), 2u);
}

TEST_F(RollCallWndsTest, MembersOnOrAroundTheStageHaveNoCallButton) {
    ChatRoomDetail* detail = Room("1");
    ASSERT_NE(detail, nullptr);
    // Puts p1, q1 and k1 into three different places of the room's state. Only v1 keeps its button
    // in the rows below.
    detail->anchorApplies.emplace_back("p1", "", "");
    detail->preparedViewers.emplace_back("q1", "", "");
    detail->currentPrepareCheck = std::make_unique<PreparePlayUser>("k1", "", "");
    const std::vector<std::string> ids{"a1", "k1", "p1", "q1", "s1", "u1", "v1"};
    RollCallWnd* w = OpenRollCall({Reply("0", Page("viewArr", ids))});
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Rows(), (std::vector<std::string>{"a1*", "k1*", "p1*", "q1*", "s1*", "u1*", "v1"}));
    // The window is closed before the room changes, so the second list is built by a new window
    // from the new state.
    w->Close();

    // In a secret room only the user's own row has none.
    detail->liveKind = 1;
    w = OpenRollCall({Reply("0", Page("viewArr", ids))});
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Rows(), (std::vector<std::string>{"a1", "k1", "p1", "q1", "s1", "u1*", "v1"}));
}

TEST_F(RollCallWndsTest, ACallAnsweredTrueHidesTheRowsButtonAndFalseKeepsIt) {
    Room("1");
    std::vector<std::string> calls;
    // The callback reads this by reference, so changing it between the clicks changes what the
    // next call answers.
    bool answer = false;
    RollCallWnd* w = OpenRollCall(
        {Reply("0", Page("viewArr", {"v1", "v2"}))},
        [&](const std::string& id, const std::string& name, const std::string& third, const std::string& photo) {
            calls.push_back(id + "|" + name + "|" + third + "|" + photo);
            return answer;
        });
    ASSERT_NE(w, nullptr);
    auto* list = dynamic_cast<toolkit::SListView*>(In(w, "rollcall_list"));
    ASSERT_NE(list, nullptr);
    toolkit::SWindow* call0 = list->GetItemPanel(0)->FindChildByName("btn_call");
    ASSERT_NE(call0, nullptr);
    toolkit::test::Click(call0);
    EXPECT_TRUE(call0->IsVisible());
    answer = true;
    toolkit::test::Click(call0);
    EXPECT_FALSE(call0->IsVisible());
    // The neighbouring row keeps its button, so the answer affects only the row that was clicked.
    EXPECT_TRUE(list->GetItemPanel(1)->FindChildByName("btn_call")->IsVisible());
    EXPECT_EQ(calls, (std::vector<std::string>{"v1|Name v1||", "v1|Name v1||"}));
    EXPECT_EQ(w->Rows(), (std::vector<std::string>{"v1*", "v2"}));
}

TEST_F(RollCallWndsTest, SearchTipsResultsAndTheFullListBack) {
    Room("1");
    RollCallWnd* w = OpenRollCall({Reply("0", Page("viewArr", {"v1", "v2", "v3"}))});
    ASSERT_NE(w, nullptr);

    // Empty text: the tip, hidden after 3 s.
    toolkit::test::Click(In(w, "btn_search"));
    EXPECT_TRUE(Visible(w, "search_fail_tip"));
    EXPECT_EQ(Text(w, "search_fail_tip"), RollCallWnd::kTipEmpty);
    // The tip must last through 2999 ms and vanish with the next one.
    Ms(2999);
    EXPECT_TRUE(Visible(w, "search_fail_tip"));
    Ms(1);
    EXPECT_FALSE(Visible(w, "search_fail_tip"));
    EXPECT_EQ(Requests(kSearchPath), 0u);

    // Typing empties the list until a search is made.
    Type(w, "张");
    EXPECT_TRUE(w->Rows().empty());

    server.Route("POST", kSearchPath, Reply("1001", Json::Value(), "boom"));
    toolkit::test::Click(In(w, "btn_search"));
    ASSERT_TRUE(Until([&] { return Visible(w, "search_fail_tip"); }));
    // The window shows its own text for a failed search, not the message from the reply.
    EXPECT_EQ(Text(w, "search_fail_tip"), RollCallWnd::kTipFailed);
    EXPECT_EQ(server.RequestsTo(kSearchPath).back().Query("search"), "张");

    // A newer tip is not hidden by the older one's timer.
    Ms(2000);
    server.Route("POST", kSearchPath, Reply("0", Page("viewerArr", {})));
    toolkit::test::Click(In(w, "btn_search"));
    // The wait is for the text, because the failure tip, only 2 seconds old, is still visible and
    // visibility would prove nothing.
    ASSERT_TRUE(Until([&] { return Text(w, "search_fail_tip") == RollCallWnd::kTipNone; }));
    // Counted from the failure tip, this is 3500 ms: its own timer has run out, but the newer tip
    // is only 1500 ms old and must stay. It goes at 3000 ms of its own age.
    Ms(1500);
    EXPECT_TRUE(Visible(w, "search_fail_tip"));
    Ms(1500);
    EXPECT_FALSE(Visible(w, "search_fail_tip"));

    // A result: its members in reply order, the failed avatar replaced by the default file.
    Json::Value found;
    // The order v9, a1 is not sorted, so the rows below show that search results keep the reply's
    // order, unlike the viewer pages. The second member's avatar cannot be loaded.
    found["viewerArr"].append(Member("v9", ServeAvatar("v9.png")));
    found["viewerArr"].append(Member("a1", MissingAvatar("a1.png")));
    server.Route("POST", kSearchPath, Reply("0", found));
    toolkit::test::Click(In(w, "btn_search"));
    ASSERT_TRUE(Until([&] { return w->Rows().size() == 2; }));
    EXPECT_EQ(w->Rows(), (std::vector<std::string>{"v9", "a1*"}));
    EXPECT_NE(w->RowAt(0)->avatarPath.find("v9"), std::string::npos);
    EXPECT_EQ(w->RowAt(1)->avatarPath, Get<IApp>()->GetUiResDir() + "soui/image/avatar_male_30x30.png");

    // Deleting the text brings the full list back; found members were not added to it.
    Type(w, "");
    EXPECT_EQ(w->Rows(), (std::vector<std::string>{"v1", "v2", "v3"}));
}

TEST_F(RollCallWndsTest, AStaleSearchIsDroppedAndTheRoomIsReleasedHoweverTheWindowCloses) {
    ChatRoomDetail* detail = Room("1");
    ASSERT_NE(detail, nullptr);
    const int32_t held = detail->RefCount();
    RollCallWnd* w = OpenRollCall({Reply("0", Page("viewArr", {"v1"}))});
    ASSERT_NE(w, nullptr);
    // The open window holds one reference to the room, which it must give back on closing.
    EXPECT_EQ(detail->RefCount(), held + 1);

    vktest::ReplyGate gate;
    // The gate holds the search reply back, so the text can be changed while the request is still
    // open.
    server.RouteHandler("POST", kSearchPath, gate.Hold(Reply("0", Page("viewerArr", {"v7"}))));
    Type(w, "old");
    toolkit::test::Click(In(w, "btn_search"));
    ASSERT_TRUE(gate.WaitForHeld(1));
    // Changing the text makes the waiting reply outdated before it is let through.
    Type(w, "new");
    gate.Open();
    // Gives the released reply time to arrive, so that the empty rows show it was dropped and is
    // not just late.
    Settle();
    Settle();
    EXPECT_TRUE(w->Rows().empty());
    EXPECT_FALSE(Visible(w, "search_fail_tip"));

    // Closed by the controller, not by its button.
    w->Close();
    // The count is back at its starting value, although no button was clicked to close the window.
    EXPECT_EQ(detail->RefCount(), held);
}

}  // namespace
