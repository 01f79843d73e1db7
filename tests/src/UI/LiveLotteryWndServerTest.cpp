// The anchor's lottery window over the main window, with the real controller publishing lotteries and asking for
// winners on the loopback platform: the list and empty pages, the start of a lottery with each duration and the custom
// duration's checks, the winners page, and the running lottery's count-down on the manual clock, also across a refilled
// list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "Service/ChatRoom/LotteryItem.h"
#include "Service/ChatRoom/LotteryWinnerItem.h"
#include "UI/Controls/VerifyEdit.h"
#include "UI/LiveLotteryWnd.h"
#include "UI/PopupTip.h"
#include "base/TextConv.h"
#include "src/UI/LiveAnswer/LiveAnswerTestEnv.h"
#include "src/UI/RoomWndsFixture.h"
#include "support/ReplyGate.h"
#include "support/SourcePaths.h"
#include "toolkit/Events.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"

namespace {

// Drives the anchor's lottery window through its three pages by clicking named children and
// reading back what the rows show. The fixture makes the records and keeps one reference to each,
// so a count of 1 after a close shows that the window dropped its own. Publishes and winner
// queries travel to the test server, whose answers are routed before the click that needs them.
// Nearly each action is followed by running the message loop until idle, because the window
// applies part of its work through messages. The count-down moves only when a test advances the
// clock.
constexpr toolkit::COLORREF kGrey = toolkit::RGBA(0x99, 0x99, 0x99, 255);
constexpr const char* kLotteryPushPath = "/learn/app/clientapi/live/room/lottery/lotteryPush.do";
constexpr const char* kWinnersPath = "/learn/app/clientapi/live/room/lottery/queryLotteryWinning.do";

class LiveLotteryWndTest : public roomwndtest::RoomWndsTest {
protected:
    void SetUp() override {
        RoomWndsTest::SetUp();
        // The shown tips are kept behind static calls, so those of an earlier test would otherwise
        // be counted in this one.
        PopupTip::ClearShown();
    }
    void TearDown() override {
        // Gives back the fixture's reference to each record. Pointers returned by the record
        // makers must not be used after this.
        for (auto* r : records_) r->Release();
        RoomWndsTest::TearDown();
    }
    // Goes through the registry, which keeps the window under its type's key. The tests later look
    // up that key to learn whether the window is still open.
    LiveLotteryWnd* Open() { return IWndManager::GetOrCreate<LiveLotteryWnd>(Registry()); }
    // Makes a record with the given status: 0 is not started, 1 running and 2 ended. A running
    // lottery with -1 seconds has no time limit. The first reference stays with `records_`, and
    // the window's references come on top of it.
    LotteryItem* Lottery(const std::string& id, int status, int seconds) {
        auto* l = new LotteryItem;
        l->lotteryId = id;
        l->lotteryName = "抽奖" + id;
        l->lotteryStatus = status;
        l->remainingTime = seconds;
        records_.push_back(l);
        return l;
    }
    // Derives the other texts from the name, so a row can be checked from the name alone. `photo`
    // is a local path, and an empty one stands for a winner without a picture.
    LotteryWinnerItem* Winner(const std::string& name, const std::string& photo) {
        auto* w = new LotteryWinnerItem;
        w->userName = name;
        w->orgName = name + "的学校";
        w->prizeName = "奖品" + name;
        w->localPhoto = photo;
        records_.push_back(w);
        return w;
    }
    static toolkit::SItemPanel* Row(LiveLotteryWnd* w, const char* list, int i) {
        return w->FindChildByName2<toolkit::SListView>(list)->GetItemPanel(i);
    }
    using RoomWndsTest::In;
    // Searches within one row, since the rows repeat the same child names. The using-declaration
    // above is needed beside it: without it this overload would hide the base's `In`, which takes
    // a window.
    static toolkit::SWindow* In(toolkit::SItemPanel* row, const char* name) { return row->FindChildByName(name); }
    static std::string RowText(toolkit::SItemPanel* row, const char* name) {
        return toolkit::test::TextUtf8(In(row, name));
    }
    // Answers the selected page of the named tab control. "tab_top" chooses between the list,
    // duration and winners pages; inside them "tab_lottery" and "tab_winner" show their list at 0
    // and the empty page at 1.
    static int Page(LiveLotteryWnd* w, const char* tab) {
        return w->FindChildByName2<toolkit::STabCtrl>(tab)->GetCurSel();
    }
    // An ASSERT in a helper leaves only the helper. After a failed click the calling test still
    // goes on, so its later failures may merely follow from this one.
    void ClickRowButton(LiveLotteryWnd* w, int i, const char* button) {
        ASSERT_TRUE(toolkit::test::Click(In(Row(w, "lottery_list", i), button))) << button;
        toolkit::test::RunUntilIdle();
    }
    void Click(LiveLotteryWnd* w, const char* name) {
        ASSERT_TRUE(toolkit::test::Click(In(w, name))) << name;
        toolkit::test::RunUntilIdle();
    }
    // Answers null when the child is missing or is not a `VerifyEdit`; the callers use the result
    // without a check.
    VerifyEdit* Edit(LiveLotteryWnd* w) { return dynamic_cast<VerifyEdit*>(In(w, "edit_duration")); }
    // Types into the duration edit as a user does: the new text, then the edit's update notification.
    void TypeDuration(LiveLotteryWnd* w, const std::string& text) {
        VerifyEdit* box = Edit(w);
        box->SetWindowText(base::Utf8ToWide(text));
        toolkit::EventRENotify update(box, toolkit::EN_UPDATE);
        box->FireEvent(update);
        toolkit::test::RunUntilIdle();
    }
    // The centre of the window is the centre of the main window.
    void ExpectCentredOnMain(LiveLotteryWnd* w) {
        const toolkit::CRect main = wnd->GetNativeWindowRect();
        const toolkit::CRect rc = w->GetNativeWindowRect();
        // Compares sums of opposite edges, which are twice the centres, so nothing is halved. The
        // allowed 1 covers an odd difference in size: a window 301 wide over a main window from 0
        // to 600 may lie at 149 to 450, giving 599 against 600.
        EXPECT_LE(std::abs((rc.left + rc.right) - (main.left + main.right)), 1);
        EXPECT_LE(std::abs((rc.top + rc.bottom) - (main.top + main.bottom)), 1);
    }

    // Holds both kinds of record by their common counted base, one reference each, until
    // `TearDown`.
    std::vector<base::RefObj*> records_;
};

TEST_F(LiveLotteryWndTest, ListShowsEachLotteryByItsStatusAndAnEmptyListTheEmptyPage) {
    LiveLotteryWnd* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->IsWindowVisible());
    EXPECT_EQ(w->GetOwner(), wnd->GetHwnd());
    ExpectCentredOnMain(w);
    EXPECT_EQ(Page(w, "tab_top"), LiveLotteryWnd::kListPage);

    // Covers the three statuses and the running lottery without a limit. L3 has status 1 like L1,
    // but its -1 seconds must hide the time label while the winners button stays.
    w->SetLotteryList({Lottery("L0", 0, 0), Lottery("L1", 1, 30), Lottery("L2", 2, 0), Lottery("L3", 1, -1)});
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(Page(w, "tab_lottery"), 0);
    const std::tuple<int, std::string, bool, std::string, bool> rows[] = {{0, "L0", false, "", true},
                                                                          {1, "L1", true, "剩余:30S", false},
                                                                          {2, "L2", true, "已结束", false},
                                                                          {3, "L3", false, "", false}};
    for (const auto& [i, id, timeShown, time, start] : rows) {
        toolkit::SItemPanel* row = Row(w, "lottery_list", i);
        ASSERT_NE(row, nullptr) << i;
        EXPECT_EQ(RowText(row, "item_id"), id);
        EXPECT_EQ(RowText(row, "name"), "抽奖" + id);
        EXPECT_EQ(In(row, "time")->IsVisible(), timeShown) << i;
        // The text is compared only where the label is visible; what a hidden label holds is left
        // open.
        if (timeShown) EXPECT_EQ(RowText(row, "time"), time) << i;
        EXPECT_EQ(In(row, "btn_start")->IsVisible(), start) << i;
        EXPECT_EQ(In(row, "btn_winner")->IsVisible(), !start) << i;
    }
    EXPECT_EQ(In(Row(w, "lottery_list", 2), "time")->GetStyle().crText[0], kGrey);
    liveanswertest::ExpectRendered(w, "live_lottery_wnd.png");

    // An update replaces the lottery of its id and appends a new one.
    LotteryItem* started = Lottery("L0", 1, 60);
    // L0 is already listed, so its row changes from a start button to a running time. L4 is
    // unknown and makes the fifth entry.
    w->UpdateLottery(started);
    w->UpdateLottery(Lottery("L4", 0, 0));
    ASSERT_EQ(w->Lotteries().size(), 5u);
    // Comparing pointers shows that the list now holds the new record itself, not the old one with
    // its fields overwritten.
    EXPECT_EQ(w->Lotteries()[0], started);
    EXPECT_EQ(RowText(Row(w, "lottery_list", 0), "time"), "剩余:60S");

    w->SetLotteryList({});
    EXPECT_EQ(Page(w, "tab_lottery"), 1);
    w->SetLotteryList({Lottery("L5", 0, 0)});
    EXPECT_EQ(Page(w, "tab_lottery"), 0);
    // Calls for the empty page directly while L5 is still the list's content, so the page does not
    // depend on a refill here.
    w->ShowEmptyLotteryPage();
    EXPECT_EQ(Page(w, "tab_lottery"), 1);
    w->Close();
    toolkit::test::RunUntilIdle();
    // The one reference left is the fixture's. The loop has to run after `Close` before this is
    // read, as the window gives up its records while it is being destroyed.
    EXPECT_EQ(started->RefCount(), 1) << "the closed window let its records go";
}

// Publishes through each fixed duration against a refusing platform, then tries the custom
// duration's limits, and lastly lets one publish succeed. The window must outlive every refusal
// and go away on the success.
TEST_F(LiveLotteryWndTest, StartingALotterySendsTheCheckedDurationAndClosesOnlyOnSuccess) {
    LiveLotteryWnd* w = Open();
    ASSERT_NE(w, nullptr);
    // Taken while the list page is showing, as the height to compare with once the duration page
    // has shrunk the window.
    const int listHeight = w->GetNativeWindowRect().Height();
    w->SetLotteryList({Lottery("L0", 0, 0)});
    toolkit::test::RunUntilIdle();
    ClickRowButton(w, 0, "btn_start");
    EXPECT_EQ(w->ChosenLottery(), "L0");
    EXPECT_EQ(Page(w, "tab_top"), LiveLotteryWnd::kDurationPage);
    EXPECT_EQ(Text(w, "title"), "活动持续时间");
    EXPECT_EQ(w->GetNativeWindowRect().Height(), listHeight - LiveLotteryWnd::kDurationPageShorter);
    ExpectCentredOnMain(w);
    EXPECT_TRUE(w->IsWindowVisible());

    // The platform refuses each publish: the controller tells the user and the window stays.
    ASSERT_NE(EnterSeatRoom("u1", "1"), nullptr);
    // Answers every publish with the failure code "1" until the route is set again further down.
    server.Route("POST", kLotteryPushPath, chatroomtest::Reply("1", Json::Value(Json::objectValue), "失败"));
    // Waits until the server has seen n publishes in total and answers the body of the last one.
    // The count runs over the whole test, hence the `++pushes` at each use. On a time-out it
    // answers a null value, whose fields read as "" and 0, so the comparisons fail instead of
    // reading a missing request.
    const auto published = [this](size_t n) {
        EXPECT_TRUE(Until([&] { return server.RequestsTo(kLotteryPushPath).size() == n; }));
        const auto requests = server.RequestsTo(kLotteryPushPath);
        return requests.size() == n ? chatroomtest::JsonOf(requests.back().body.c_str()) : Json::Value();
    };
    // "rdo_time_no" has to send -1, the same value that marks a running lottery without a limit in
    // the list.
    const std::pair<const char*, int> durations[] = {
        {"rdo_time_60", 60}, {"rdo_time_120", 120}, {"rdo_time_no", -1}, {"rdo_time_30", 30}};
    size_t pushes = 0;
    for (const auto& [radio, seconds] : durations) {
        PopupTip::ClearShown();
        Click(w, radio);
        Click(w, "btn_issue");
        const Json::Value body = published(++pushes);
        EXPECT_EQ(body["lotteryId"].asString(), "L0") << radio;
        EXPECT_EQ(body["remainingTime"].asInt(), seconds) << radio;
        // The tip proves that the refusal has come back. Without this wait the next check could
        // pass merely because the answer was still on its way.
        ASSERT_TRUE(Until([] { return !PopupTip::Shown().empty(); })) << radio;
        EXPECT_NE(Registry()->FindWnd(IWndManager::KeyOf<LiveLotteryWnd>()), nullptr) << "a failure stays";
    }

    // The custom duration: the edit is usable only while its box is checked, and cleared when another is.
    EXPECT_TRUE(Edit(w)->IsDisabled(true));
    Click(w, "rdo_time_diy");
    EXPECT_FALSE(Edit(w)->IsDisabled(true));
    // An empty text and a number below the minimum get different warnings. 9 is the largest
    // refused value; 10 is accepted further down.
    const std::tuple<std::string, std::string> refused[] = {{"", "请输入抽奖活动持续时间"},
                                                            {"9", "抽奖持续时间不能小于10S"}};
    for (const auto& [typed, warning] : refused) {
        ClearRoomCalls();
        PopupTip::ClearShown();
        TypeDuration(w, typed);
        Click(w, "btn_issue");
        // A refused duration must be stopped before the controller is asked, so no room call may
        // be recorded.
        EXPECT_TRUE(RoomCalls().empty()) << typed;
        ASSERT_EQ(PopupTip::Shown().size(), 1u) << typed;
        EXPECT_EQ(base::WideToUtf8(PopupTip::Shown()[0].text), warning);
        EXPECT_EQ(PopupTip::Shown()[0].kind, PopupTip::kWarning);
        EXPECT_EQ(PopupTip::Shown()[0].durationMs, LiveLotteryWnd::kToastMs);
    }
    // Leaves a valid number in the edit, so that the switch to a fixed duration has something to
    // clear.
    TypeDuration(w, "45");
    Click(w, "rdo_time_60");
    EXPECT_TRUE(Edit(w)->IsDisabled(true));
    EXPECT_EQ(Edit(w)->GetText(), "");
    Click(w, "rdo_time_diy");
    // The smallest accepted duration, directly above the refused 9.
    TypeDuration(w, "10");
    Json::Value success;
    success["isSuccess"] = true;
    // Takes the place of the refusing route. It must be set before the click, since the publish
    // goes out from there.
    server.Route("POST", kLotteryPushPath, chatroomtest::Reply("0", success));
    Click(w, "btn_issue");
    EXPECT_EQ(published(++pushes)["remainingTime"].asInt(), 10);
    // Polls, because the window closes only after the platform's answer has come back, not within
    // the click.
    EXPECT_TRUE(Until([&] { return Registry()->FindWnd(IWndManager::KeyOf<LiveLotteryWnd>()) == nullptr; }))
        << "a success closes";
}

TEST_F(LiveLotteryWndTest, TheDurationEditTakesAtMostFiveDigits) {
    LiveLotteryWnd* w = Open();
    ASSERT_NE(w, nullptr);
    w->SetLotteryList({Lottery("L0", 0, 0)});
    toolkit::test::RunUntilIdle();
    ClickRowButton(w, 0, "btn_start");
    Click(w, "rdo_time_diy");
    // The order matters, as each typing starts from the text kept before it. "1234a" gives
    // "12345", the previous text, and not "1234", so a bad character undoes the whole change
    // instead of being removed. "x" follows the empty text and therefore leaves it empty. A
    // leading zero, as in "07", is kept.
    const std::pair<const char*, const char*> typing[] = {
        {"1", "1"}, {"12345", "12345"}, {"123456", "12345"}, {"1234a", "12345"}, {"", ""}, {"x", ""}, {"07", "07"}};
    for (const auto& [typed, kept] : typing) {
        TypeDuration(w, typed);
        EXPECT_EQ(Edit(w)->GetText(), kept) << typed;
    }
    w->Close();
}

TEST_F(LiveLotteryWndTest, WinnersPageAsksTheControllerAndShowsPhotosOrTheDefault) {
    LiveLotteryWnd* w = Open();
    ASSERT_NE(w, nullptr);
    w->SetLotteryList({Lottery("L0", 0, 0), Lottery("L2", 2, 0)});
    toolkit::test::RunUntilIdle();
    // The platform's answer is held: the page waits, filled below by hand.
    ASSERT_NE(EnterSeatRoom("u1", "1"), nullptr);
    // Holds the platform's reply back so that the loading picture can be seen. An immediate answer
    // would fill the page before the checks.
    vktest::ReplyGate gate;
    Json::Value none;
    none["data"] = Json::Value(Json::arrayValue);
    server.RouteHandler("GET", kWinnersPath, gate.Hold(chatroomtest::Reply("0", none)));
    ClickRowButton(w, 1, "btn_winner");
    // Once one request is held it has surely reached the server, so reading the last entry of the
    // request list below is valid.
    ASSERT_TRUE(gate.WaitForHeld(1));
    EXPECT_EQ(server.RequestsTo(kWinnersPath).back().Query("lotteryId"), "L2");
    EXPECT_EQ(Page(w, "tab_top"), LiveLotteryWnd::kWinnersPage);
    EXPECT_EQ(Text(w, "title"), "中奖名单");
    EXPECT_EQ(w->GetNativeWindowRect().Size(),
              toolkit::CSize(LiveLotteryWnd::kWinnersWidth, LiveLotteryWnd::kWinnersHeight));
    ExpectCentredOnMain(w);
    EXPECT_TRUE(Visible(w, "image_loading"));

    const std::string photo = vktest::SourceRoot() + "/resources/soui/image/avatar_female_30x30.png";
    // Kept in a variable because this winner's photo is set later, after the row has been built
    // without one.
    LotteryWinnerItem* later = Winner("李四", "");
    w->SetWinnerList({Winner("张三", photo), later, Winner("王五", "/no/such/photo.png")});
    toolkit::test::RunUntilIdle();
    EXPECT_FALSE(Visible(w, "image_loading"));
    EXPECT_EQ(Page(w, "tab_winner"), 0);
    // The default picture has to appear both for an empty path (李四) and for a path that names no
    // file (王五).
    const std::tuple<int, std::string, bool> rows[] = {{0, "张三", true}, {1, "李四", false}, {2, "王五", false}};
    for (const auto& [i, name, shown] : rows) {
        toolkit::SItemPanel* row = Row(w, "winner_list", i);
        ASSERT_NE(row, nullptr) << i;
        EXPECT_EQ(RowText(row, "userName"), name);
        EXPECT_EQ(RowText(row, "orgName"), name + "的学校");
        EXPECT_EQ(RowText(row, "prizeName"), "奖品" + name);
        EXPECT_EQ(In(row, "photo")->IsVisible(), shown) << i;
        EXPECT_EQ(In(row, "photo_def")->IsVisible(), !shown) << i;
    }
    // A photo that arrives later shows in its row.
    later->localPhoto = photo;
    // The record was changed in place, and the row shows the photo after this call without the
    // list being filled again.
    w->UpdateWinner(later);
    EXPECT_TRUE(In(Row(w, "winner_list", 1), "photo")->IsVisible());
    liveanswertest::ExpectRendered(w, "live_lottery_wnd_winners.png");

    w->ShowEmptyWinnerPage();
    EXPECT_EQ(Page(w, "tab_winner"), 1);
    // Fills one winner first, so that the empty list has a page to switch away from. Otherwise the
    // page would still be 1 from the call above.
    w->SetWinnerList({Winner("赵六", "")});
    w->SetWinnerList({});
    EXPECT_EQ(Page(w, "tab_winner"), 1);
    w->Close();
}

// Starts at three seconds and steps the clock one second at a time: 2, 1, then the ended text. The
// third second also writes the end into the record.
TEST_F(LiveLotteryWndTest, TheRunningLotteryCountsDownToItsEndInGrey) {
    LiveLotteryWnd* w = Open();
    ASSERT_NE(w, nullptr);
    LotteryItem* running = Lottery("L1", 1, 3);
    w->SetLotteryList({Lottery("L0", 0, 0), running});
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(w->RunningLottery(), running);
    // Fetched once and read after each tick, so the ticks must change this label in place.
    toolkit::SWindow* time = In(Row(w, "lottery_list", 1), "time");
    for (const char* shown : {"剩余:2S", "剩余:1S"}) {
        Seconds(1);
        toolkit::test::RunUntilIdle();
        EXPECT_EQ(toolkit::test::TextUtf8(time), shown);
    }
    Seconds(1);
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(toolkit::test::TextUtf8(time), "已结束");
    EXPECT_EQ(time->GetStyle().crText[0], kGrey);
    // The count-down writes to the shared record, not only to the label: status 1 has become 2
    // without any word from the server.
    EXPECT_EQ(running->lotteryStatus, 2);
    EXPECT_EQ(running->remainingTime, 0);
    Seconds(2);
    // Two more ticks would have made this -2, and passing through -1 would have turned the ended
    // lottery into one without a limit.
    EXPECT_EQ(running->remainingTime, 0) << "an ended lottery is not counted";

    // Without a limit: no label, and no end.
    LotteryItem* open = Lottery("L9", 1, -1);
    w->SetLotteryList({open});
    toolkit::test::RunUntilIdle();
    Seconds(5);
    toolkit::test::RunUntilIdle();
    EXPECT_FALSE(In(Row(w, "lottery_list", 0), "time")->IsVisible());
    EXPECT_EQ(open->lotteryStatus, 1);
    // Five seconds of counting would have left -6; -1 must stay untouched because it is a marker
    // and not an amount.
    EXPECT_EQ(open->remainingTime, -1);
    w->Close();
}

TEST_F(LiveLotteryWndTest, ARefilledListKeepsCountingTheRunningLotteryInItsOwnRow) {
    LiveLotteryWnd* w = Open();
    ASSERT_NE(w, nullptr);
    w->SetLotteryList({Lottery("L0", 0, 0), Lottery("L1", 1, 20), Lottery("L2", 0, 0)});
    toolkit::test::RunUntilIdle();
    Seconds(2);
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(RowText(Row(w, "lottery_list", 1), "time"), "剩余:18S");

    // The refill (as the server now has it) moves the running lottery to the first row and reuses its old row for
    // a lottery not started; the old record's row goes.
    LotteryItem* refreshed = Lottery("L1", 1, 17);
    // The new record says 17 while the old one stood at 18. After one more second 16 must show; 17
    // would mean that the old record was still being counted.
    w->SetLotteryList({refreshed, Lottery("L2", 0, 0)});
    toolkit::test::RunUntilIdle();
    Seconds(1);
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(w->RunningLottery(), refreshed);
    EXPECT_EQ(RowText(Row(w, "lottery_list", 0), "time"), "剩余:16S");
    // Row 1 showed the running lottery's time before the refill, so a tick that still wrote to the
    // old row would appear here.
    EXPECT_FALSE(In(Row(w, "lottery_list", 1), "time")->IsVisible()) << "the reused row shows no other time";
    EXPECT_EQ(RowText(Row(w, "lottery_list", 1), "item_id"), "L2");

    // A refill without the running lottery: its count goes on in the record only.
    w->SetLotteryList({Lottery("L5", 0, 0)});
    toolkit::test::RunUntilIdle();
    Seconds(1);
    toolkit::test::RunUntilIdle();
    EXPECT_FALSE(In(Row(w, "lottery_list", 0), "time")->IsVisible());
    EXPECT_EQ(refreshed->remainingTime, 15);

    // Closed during the count-down: the tick dies with the window.
    w->Close();
    toolkit::test::RunUntilIdle();
    Seconds(2);
    // Two seconds passed after the close, so a tick still alive would have left 13.
    EXPECT_EQ(refreshed->remainingTime, 15);
    // The window had kept its own reference for counting outside the list; the close must release
    // that one too.
    EXPECT_EQ(refreshed->RefCount(), 1);
}

}  // namespace
