// The two on-stage request windows over the room windows' fixture, driven through their own operations with a
// recording action: the confirmation count-down on the manual clock, the answers that move a row, the anchor order
// and the on-microphone update, the busy clicks, the permit switch, the online anchor's record left to its other
// holder, and their drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Service/ChatRoom/MemAskData.h"
#include "UI/AnchorAskWnd.h"
#include "UI/AssistantWnd.h"
#include "UI/PopupTip.h"
#include "src/UI/LiveAnswer/LiveAnswerTestEnv.h"
#include "src/UI/RoomWndsFixture.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"
#include "win/Clock.h"

namespace {

// One call of a window's action, with its answer kept to give later.
struct Call {
    int action;
    // A bare pointer with no reference added, so it is fit for comparing with a row the test still
    // holds. For kActionSetPermit the slot carries a number and must not be dereferenced.
    MemAskData* item;
    // Kept so that a test can answer late, several times or not at all; it is empty when the
    // window passes no callback.
    AskDone done;
};

class AskWndsTest : public roomwndtest::RoomWndsTest {
protected:
    // Gives back the reference that Row() kept for every record, before the base fixture takes
    // down its own part.
    void TearDown() override {
        for (MemAskData* row : rows_) row->Release();
        RoomWndsTest::TearDown();
    }
    // The lambda holds this fixture's address and appends to calls without answering, so a window
    // stays waiting until the test runs the stored done.
    AskAction Recorder() {
        return [this](int action, MemAskData* item, AskDone done) { calls.push_back({action, item, std::move(done)}); };
    }
    // A new record starts with one reference, which rows_ keeps until TearDown, so a test can
    // still read a row after the window has replaced its list. An empty name becomes "Name " plus
    // the id: "r1" gives "Name r1".
    MemAskData* Row(const std::string& id, int state = 0, uint64_t tick = 0, const std::string& name = "") {
        auto* row = new MemAskData;
        row->userId = id;
        row->userName = name.empty() ? "Name " + id : name;
        row->state = state;
        row->tick = tick;
        rows_.push_back(row);
        return row;
    }
    // Goes from the list to the row's panel to the named child, and gives null when the list is
    // not an SListView, the row has no panel or the panel has no such child.
    toolkit::SWindow* RowCtl(toolkit::SHostWnd* w, const char* list, int row, const char* name) {
        auto* view = dynamic_cast<toolkit::SListView*>(In(w, list));
        toolkit::SItemPanel* panel = view ? view->GetItemPanel(row) : nullptr;
        return panel ? panel->FindChildByName(name) : nullptr;
    }
    std::string RowText(toolkit::SHostWnd* w, const char* list, int row, const char* name) {
        return toolkit::test::TextUtf8(RowCtl(w, list, row, name));
    }
    // Uses EXPECT_NE with a null check because ASSERT_NE returns without a value and cannot stand
    // in a function that returns one; the callers assert on the result.
    AnchorAskWnd* OpenAnchor() {
        AnchorAskWnd* w = IWndManager::GetOrCreate<AnchorAskWnd>(Registry());
        EXPECT_NE(w, nullptr);
        if (w) w->SetOnlineAnchor(Row("a0", 0, 0, "Online"), Recorder());
        return w;
    }
    // StartRefresh asks for the permit state at once, so after this calls[0] is that query and a
    // test's own clicks count from calls[1].
    AssistantWnd* OpenAssistant() {
        AssistantWnd* w = IWndManager::GetOrCreate<AssistantWnd>(Registry());
        EXPECT_NE(w, nullptr);
        if (w) w->StartRefresh(Recorder());
        return w;
    }
    // -1 means the row has no tab control, which keeps that case apart from page 0.
    static int Page(const MemAskData* row) { return row->switchCtrl ? row->switchCtrl->GetCurSel() : -1; }

    std::vector<Call> calls;
    std::vector<MemAskData*> rows_;
};

TEST_F(AskWndsTest, TheCountDownShowsAtMostFifteenAndEndsByTheRemainder) {
    AnchorAskWnd* w = OpenAnchor();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->IsWindowVisible());
    EXPECT_EQ(Text(w, "online_anchor_name"), "Online");
    const uint64_t now = win::NowMs();
    // confirm_time shows whole seconds held between 0 and 15: 20000 ms is 20, shown as 15, and
    // 1500 ms is 1. After the one-second tick 1500 has become 500 and 500 has become -500; both
    // count as 0 seconds left and turn the row to page 2, while 19000 keeps page 1.
    struct Case {
        const char* name;
        int64_t aheadMs;
        const char* shown;
        int afterTickPage;  // the row's page after one second
        bool tracked;
    } cases[] = {
        {"20 s ahead", 20000, "15", 1, true},
        {"past by 0.5 s", -500, "0", 1, false},  // already below -999 ms at the tick: only the tracking ends
        {"due in 0.5 s", 500, "0", 2, false},
        {"due in 1.5 s", 1500, "1", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sum is made in signed 64 bits because aheadMs can be negative, then cast back to the
        // unsigned tick.
        MemAskData* row = Row("r", 1, static_cast<uint64_t>(static_cast<int64_t>(win::NowMs()) + c.aheadMs));
        w->SetAskList({row});
        EXPECT_EQ(RowText(w, "ask_list", 0, "confirm_time"), c.shown);
        EXPECT_EQ(w->ConfirmingRow(), row);
        Ms(1000);
        EXPECT_EQ(Page(row), c.afterTickPage);
        EXPECT_EQ(w->ConfirmingRow() != nullptr, c.tracked);
        EXPECT_EQ(w->IsOperating(), c.tracked);
        // When page 2 comes up the label has been put back to 15, not left at 0.
        if (c.afterTickPage == 2) EXPECT_EQ(RowText(w, "ask_list", 0, "confirm_time"), "15");
        // The 20 s case ends with the flag still set, so it is cleared before the next case.
        w->SetOperating(false);
    }
    (void)now;
}

TEST_F(AskWndsTest, AgreeAnswersMoveTheRowAndAConfirmedRowKeepsItsPage) {
    AnchorAskWnd* w = OpenAnchor();
    ASSERT_NE(w, nullptr);
    MemAskData* row = Row("r1");
    w->SetAskList({row});
    EXPECT_EQ(Text(w, "ask_numb"), "1");
    ASSERT_TRUE(toolkit::test::Click(RowCtl(w, "ask_list", 0, "btn_agree")));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].action, AnchorAskWnd::kActionAgree);
    EXPECT_EQ(calls[0].item, row);
    // Set by hand, so the checks below show which answers leave the flag on and which clear it.
    w->SetOperating(true);
    const uint64_t deadline = win::NowMs() + 15000;
    // The last argument has several meanings: 1 and 2 are results, while a large value is the
    // deadline in milliseconds, stored as the row's tick to start the count-down on page 1.
    calls[0].done(0, "", static_cast<intptr_t>(deadline));
    EXPECT_EQ(Page(row), 1);
    EXPECT_EQ(row->tick, deadline);
    EXPECT_EQ(RowText(w, "ask_list", 0, "confirm_time"), "15");
    // The same callback is run again as the next answer; 2 confirms the row but leaves the window
    // operating.
    calls[0].done(0, "", 2);
    EXPECT_EQ(row->state, 3);
    EXPECT_EQ(Page(row), 3);
    EXPECT_TRUE(w->IsOperating());
    // The deadline passes for a row already on page 3: the flag ends, but the page must not turn
    // to 2 as it does for a row still counting down.
    Ms(15000);
    EXPECT_EQ(Page(row), 3);
    EXPECT_FALSE(w->IsOperating());
    // The up answer (1) or a failure clears the flag.
    w->SetOperating(true);
    calls[0].done(0, "", 1);
    EXPECT_FALSE(w->IsOperating());
    w->SetOperating(true);
    calls[0].done(5, "", 0);
    EXPECT_FALSE(w->IsOperating());
    // "下麦" calls the leave action without a row or an answer.
    ASSERT_TRUE(toolkit::test::Click(In(w, "btn_nonlive")));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].action, AnchorAskWnd::kActionLeave);
    EXPECT_EQ(calls[1].item, nullptr);
    EXPECT_FALSE(calls[1].done);
    // An answer after the window closed is dropped.
    AskDone late = calls[0].done;
    w->Close();
    Settle();
    // No check follows; the call has just to return without using the window that Close and Settle
    // have ended.
    late(0, "", 2);
}

TEST_F(AskWndsTest, TheOnlineAnchorsRecordStaysWithItsOtherHolder) {
    AnchorAskWnd* w = IWndManager::GetOrCreate<AnchorAskWnd>(Registry());
    ASSERT_NE(w, nullptr);
    // Made by hand and not through Row(), since both references are given back in this test and
    // rows_ would release the record once more.
    auto* anchor = new MemAskData;
    anchor->userName = "Shared";
    anchor->AddRef();  // another holder
    w->SetOnlineAnchor(anchor, Recorder());
    anchor->Release();
    EXPECT_EQ(anchor->userName, "Shared");
    anchor->Release();
    w->Close();
    Settle();
}

TEST_F(AskWndsTest, AnchorsAreOrderedAndAnOnMicUpdateMarksTheOthersOff) {
    AssistantWnd* w = OpenAssistant();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].action, AssistantWnd::kActionQueryPermit);
    calls[0].done(0, "", 1);
    EXPECT_TRUE(w->IsPermitChecked());
    // Given out of order on purpose: the list sorts by state 0, 1, 2 and drops the row with state
    // 7. 125000 ms on the microphone is 125 s, shown as "2 : 05".
    w->SetAnchorList({Row("left", 2), Row("odd", 7), Row("off", 1), Row("on", 0, win::NowMs() - 125000)});
    std::vector<std::string> ids;
    for (const MemAskData* r : w->AnchorRows()) ids.push_back(r->userId);
    EXPECT_EQ(ids, (std::vector<std::string>{"on", "off", "left"}));
    EXPECT_EQ(RowText(w, "anchor_list", 0, "up_time"), "2 : 05");
    Ms(1000);
    EXPECT_EQ(RowText(w, "anchor_list", 0, "up_time"), "2 : 06");

    auto* update = new MemAskData;
    update->userId = "off";
    update->state = 0;
    update->tick = win::NowMs();
    w->UpdateAnchorListItem(update);
    // The test's reference goes right after the call, so the checks below run without the test
    // holding the update record.
    update->Release();
    ids.clear();
    std::vector<int> states;
    for (const MemAskData* r : w->AnchorRows()) {
        ids.push_back(r->userId);
        states.push_back(r->state);
    }
    // "off" took state 0 from the update and moved to the front, and the former on-microphone row
    // fell from 0 to 1.
    EXPECT_EQ(ids, (std::vector<std::string>{"off", "on", "left"}));
    EXPECT_EQ(states, (std::vector<int>{0, 1, 2}));
}

TEST_F(AskWndsTest, ASecondClickWhileBusyOnlyShowsWhatRunsAndAFailedSwitchIsPutBack) {
    AssistantWnd* w = OpenAssistant();
    ASSERT_NE(w, nullptr);
    calls[0].done(0, "", 0);
    w->SetAnchorList({Row("on", 0, win::NowMs(), "一二三四五六"), Row("off", 1, 0, "一二三四五六七")});
    ASSERT_TRUE(toolkit::test::Click(RowCtl(w, "anchor_list", 1, "btn_onlive")));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].action, AssistantWnd::kActionOnMic);
    // A name of seven characters is cut to six plus "..."; the six-character name of the other row
    // is shown whole further down.
    EXPECT_EQ(w->BusyText(), L"正在处理【一二三四五六...】的上麦，请稍后");
    PopupTip::ClearShown();
    ASSERT_TRUE(toolkit::test::Click(RowCtl(w, "anchor_list", 0, "btn_nonlive")));
    EXPECT_EQ(calls.size(), 2u);
    ASSERT_EQ(PopupTip::Shown().size(), 1u);
    EXPECT_EQ(PopupTip::Shown()[0].text, L"正在处理【一二三四五六...】的上麦，请稍后");
    // A failed up keeps the rows and frees the window.
    calls[1].done(3, "no", 0);
    EXPECT_FALSE(w->IsOperating());
    EXPECT_EQ(w->AnchorRows()[0]->userId, "on");
    ASSERT_TRUE(toolkit::test::Click(RowCtl(w, "anchor_list", 0, "btn_nonlive")));
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(w->BusyText(), L"正在处理【一二三四五六】的下麦，请稍后");
    calls[2].done(0, "", 0);
    EXPECT_EQ(w->AnchorRows()[0]->state, 1);

    // The permit switch: a refusal puts the box back.
    dynamic_cast<toolkit::STabCtrl*>(In(w, "ask_switch"))->SetCurSel(1);
    ASSERT_TRUE(toolkit::test::Click(In(w, "btn_permit")));
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[3].action, AssistantWnd::kActionSetPermit);
    // The item argument carries the wanted switch value, 1 for on, cast to a pointer.
    EXPECT_EQ(reinterpret_cast<intptr_t>(calls[3].item), 1);
    EXPECT_TRUE(w->IsPermitChecked());
    // The box already shows the new state while the request runs, so a non-zero code has to take
    // it back.
    calls[3].done(1, "", 0);
    EXPECT_FALSE(w->IsPermitChecked());
}

TEST_F(AskWndsTest, BothWindowsRenderAtTheirSizes) {
    AnchorAskWnd* a = OpenAnchor();
    ASSERT_NE(a, nullptr);
    // One plain row and one with 9 s left, so the picture holds both kinds of row.
    a->SetAskList({Row("r1"), Row("r2", 1, win::NowMs() + 9000)});
    EXPECT_EQ(a->GetNativeWindowRect().Width(), 406);
    EXPECT_EQ(a->GetNativeWindowRect().Height(), 363);
    liveanswertest::ExpectRendered(a, "ask_anchor_list.png");
    AssistantWnd* s = OpenAssistant();
    ASSERT_NE(s, nullptr);
    s->SetAnchorList({Row("on", 0, win::NowMs()), Row("off", 1)});
    s->SetAskList({Row("q1")});
    EXPECT_EQ(s->GetNativeWindowRect().Width(), 406);
    EXPECT_EQ(s->GetNativeWindowRect().Height(), 375);
    liveanswertest::ExpectRendered(s, "ask_assistant_list.png");
}

}  // namespace
