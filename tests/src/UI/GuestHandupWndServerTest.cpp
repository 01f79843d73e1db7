// The presenter's hand-up list over the main window fixture: the list merge, the count-down and the connected time on
// the manual clock, the busy rows, the switch that only its opener ticks, and its drawing.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Service/ChatRoom/RaiseHandleUserInfo.h"
#include "UI/GuestHandupWnd.h"
#include "UI/MyMsgBox.h"
#include "src/UI/LiveAnswer/LiveAnswerTestEnv.h"
#include "src/UI/ModalScript.h"
#include "src/UI/RoomWndsFixture.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"
#include "toolkit/TestDriver.h"
#include "win/Clock.h"
#include "win/WindowState.h"

namespace {

// Feeds the hand-up window lists of described viewers, clicks its controls and moves a manual
// clock, then reads the rows, texts and callbacks back. An entry is a plain description that
// SetList turns into the reference-counted record the window takes, and RowCtl and RowText find
// what that record became on screen. Requests leave the window through its handlers together with
// a Done callback; a test that keeps the callback holds the request open, and calling it later
// ends the request. The records stay referenced by the fixture until TearDown.
struct Entry {
    // The constructor is not explicit, so the tests can write a viewer as {"a"} inside a braced
    // list. Such an entry is asking, has time 0 and gets its name later in SetList.
    Entry(const char* userId, std::string userName = "", int state = GuestHandupWnd::kAsking, int64_t since = 0)
        : id(userId), name(std::move(userName)), status(state), createTime(since) {}
    std::string id;
    std::string name;
    int status;
    int64_t createTime;
};

class GuestHandupWndTest : public roomwndtest::RoomWndsTest {
protected:
    // Runs for each test, including those that installed no script, and lets go of the fixture's
    // own record references before the base fixture is torn down.
    void TearDown() override {
        for (RaiseHandleUserInfo* e : held_) e->Release();
        uitest::ModalScript::Uninstall();
        RoomWndsTest::TearDown();
    }
    // EXPECT_NE does not leave the function, so a missing window comes back as null and the
    // calling test has to assert on it.
    GuestHandupWnd* Open(bool allowed = false) {
        GuestHandupWnd* w = IWndManager::GetOrCreate<GuestHandupWnd>(Registry());
        EXPECT_NE(w, nullptr);
        if (w) w->ShowWithAllow(allowed);
        return w;
    }
    void SetList(GuestHandupWnd* w, const std::vector<Entry>& entries) {
        std::vector<RaiseHandleUserInfo*> list;
        for (const Entry& e : entries) {
            auto* info = new RaiseHandleUserInfo;
            info->userId = e.id;
            info->userName = e.name.empty() ? "Name " + e.id : e.name;
            info->userPhoto = "http://photos/" + e.id;
            info->status = e.status;
            info->createTime = e.createTime;
            // The reference that comes with new is kept here and released in TearDown, so the raw
            // pointers in the list stay valid for the whole test.
            held_.push_back(info);
            list.push_back(info);
        }
        w->SetHandupList(list);
        toolkit::test::RunUntilIdle();
    }
    // A missing list, row or control gives null and a failed expectation that names the control,
    // so this helper suits only controls that must be there.
    toolkit::SWindow* RowCtl(GuestHandupWnd* w, int row, const char* name) {
        auto* list = dynamic_cast<toolkit::SListView*>(In(w, "handup_list"));
        toolkit::SItemPanel* panel = list ? list->GetItemPanel(row) : nullptr;
        toolkit::SWindow* ctl = panel ? panel->FindChildByName(name) : nullptr;
        EXPECT_NE(ctl, nullptr) << name;
        return ctl;
    }
    std::string RowText(GuestHandupWnd* w, int row, const char* name) {
        return toolkit::test::TextUtf8(RowCtl(w, row, name));
    }
    // Whole seconds, the unit that the tests use for createTime.
    static int64_t NowSeconds() { return win::WallMs() / 1000; }

    std::vector<RaiseHandleUserInfo*> held_;
};

TEST_F(GuestHandupWndTest, AnUpdateKeepsKnownViewersInPlaceAppendsNewcomersAndDropsTheMissing) {
    GuestHandupWnd* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->IsWindowVisible());
    EXPECT_EQ(win::GetWindowOwner(w->GetHwnd()), wnd->GetHwnd());
    // The steps build on each other. In the third, a, b, c meets d, c, e, a: b goes, a and c keep
    // their order, then d and e follow in the order they came, giving a, c, d, e.
    const struct {
        const char* name;
        std::vector<Entry> entries;
        std::vector<std::string> shown;
    } steps[] = {
        {"first list", {{"a"}, {"b"}, {"c"}}, {"a", "b", "c"}},
        {"reordered", {{"c"}, {"b"}, {"a"}}, {"a", "b", "c"}},
        {"one gone, two new", {{"d"}, {"c", "C2"}, {"e"}, {"a"}}, {"a", "c", "d", "e"}},
        {"all new", {{"x"}}, {"x"}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        SetList(w, s.entries);
        EXPECT_EQ(w->MemberIds(), s.shown);
        EXPECT_TRUE(w->IsTicking());
    }
    SetList(w, {{"a"}, {"c", "C2"}});
    EXPECT_EQ(RowText(w, 1, "user_name"), "C2");
    EXPECT_EQ(RowText(w, 1, "item_id"), "c");

    SetList(w, {});
    EXPECT_TRUE(w->MemberIds().empty());
    // Ticking follows whether there are rows at all: the steps above tick with asking viewers
    // alone, and the empty list stops it.
    EXPECT_FALSE(w->IsTicking());
    // Opening again starts from an empty list.
    SetList(w, {{"a"}});
    w->ShowWithAllow(false);
    EXPECT_TRUE(w->MemberIds().empty());
}

TEST_F(GuestHandupWndTest, TheConfirmationCountsDownToZeroAndStaysWhileTheConnectedTimeRuns) {
    GuestHandupWnd* w = Open();
    ASSERT_NE(w, nullptr);
    // A row for each state: the confirmation starts now and so shows the full 15, and the
    // connection began 65 seconds ago and so shows 1:05.
    SetList(w, {{"wait", "", GuestHandupWnd::kWaiting, NowSeconds()},
                {"live", "", GuestHandupWnd::kConnected, NowSeconds() - 65},
                {"ask", "", GuestHandupWnd::kAsking, NowSeconds()}});
    // Gives the selected page of the row's agree_switch, or -1, which matches no expected page,
    // when the control is not a tab control.
    auto page = [&](int row) {
        auto* pages = dynamic_cast<toolkit::STabCtrl*>(RowCtl(w, row, "agree_switch"));
        return pages ? pages->GetCurSel() : -1;
    };
    EXPECT_EQ(page(0), 1);
    EXPECT_EQ(page(1), 2);
    EXPECT_EQ(page(2), 0);
    EXPECT_EQ(RowText(w, 0, "confirm_time"), "15");
    EXPECT_EQ(RowText(w, 1, "time_conected"), "1:05");
    // Ten steps of 500 ms are five seconds: 15 falls to 10 and 65 seconds grow to 70, shown as
    // 1:10.
    for (int i = 0; i < 10; ++i) Ms(500);
    EXPECT_EQ(RowText(w, 0, "confirm_time"), "10");
    EXPECT_EQ(RowText(w, 1, "time_conected"), "1:10");
    // Another 15 seconds make 20 in all, past the 15 of the confirmation, which must stop at 0 and
    // not go negative; the connected row reaches 85 seconds, 1:25.
    for (int i = 0; i < 30; ++i) Ms(500);
    EXPECT_EQ(RowText(w, 0, "confirm_time"), "0");
    EXPECT_EQ(RowText(w, 1, "time_conected"), "1:25");
    // Running out does not move the row to another page; its status has not changed.
    EXPECT_EQ(page(0), 1);
}

TEST_F(GuestHandupWndTest, ASecondAgreeWhileTheFirstRunsOnlySaysSo) {
    auto script = uitest::ModalScript::Install();
    GuestHandupWnd* w = Open();
    ASSERT_NE(w, nullptr);
    std::vector<std::string> agreed;
    std::vector<std::string> ended;
    GuestHandupWnd::Done pending;
    w->onAgree = [&](const std::string& id, const std::string& name, const std::string& photo,
                     GuestHandupWnd::Done done) {
        agreed.push_back(id + "|" + name + "|" + photo);
        // Keeping the callback instead of calling it leaves row a busy for the clicks that follow.
        pending = std::move(done);
    };
    w->onOver = [&](const std::string& id, GuestHandupWnd::Done done) {
        ended.push_back(id);
        // Answered inside the handler, so the row is free again before the click returns and a
        // second click gets through.
        done(0, "");
    };
    SetList(w, {{"a"}, {"b", "", GuestHandupWnd::kConnected, NowSeconds()}});
    toolkit::test::Click(RowCtl(w, 0, "btn_agree"));
    EXPECT_EQ(agreed, (std::vector<std::string>{"a|Name a|http://photos/a"}));

    std::vector<std::wstring> boxes;
    // The step is queued before the click because the box is modal: the step has to run while the
    // box is open and close it.
    script->Then([&] {
        auto* box = dynamic_cast<MyMsgBox*>(toolkit::test::InnermostModal());
        ASSERT_NE(box, nullptr);
        boxes.push_back(box->GetContent());
        box->OnBtnClick(1);
    });
    toolkit::test::Click(RowCtl(w, 0, "btn_agree"));
    EXPECT_EQ(boxes, (std::vector<std::wstring>{L"正在操作中，请稍候再试"}));
    EXPECT_EQ(agreed.size(), 1u);

    // The other row is not busy; its end answers at once.
    toolkit::test::Click(RowCtl(w, 1, "btn_over"));
    toolkit::test::Click(RowCtl(w, 1, "btn_over"));
    EXPECT_EQ(ended, (std::vector<std::string>{"b", "b"}));

    // A result of 1 ends the request as well, so the row takes the next click and the handler runs
    // a second time.
    pending(1, "");
    pending = nullptr;
    toolkit::test::Click(RowCtl(w, 0, "btn_agree"));
    EXPECT_EQ(agreed.size(), 2u);
    EXPECT_EQ(script->StepsLeft(), 0u);
}

TEST_F(GuestHandupWndTest, TheSwitchAsksItsOpenerAndKeepsItsTickUntilTheOpenerSetsIt) {
    GuestHandupWnd* w = Open(true);
    ASSERT_NE(w, nullptr);
    std::vector<std::string> asked;
    GuestHandupWnd::Done pending;
    w->onAllowOn = [&](GuestHandupWnd::Done done) {
        asked.push_back("on");
        pending = std::move(done);
    };
    w->onAllowOff = [&](GuestHandupWnd::Done done) {
        asked.push_back("off");
        pending = std::move(done);
    };
    toolkit::SWindow* allow = In(w, "allow");
    ASSERT_NE(allow, nullptr);
    EXPECT_TRUE(w->IsAllowChecked());
    toolkit::test::Click(allow);
    EXPECT_EQ(asked, (std::vector<std::string>{"off"}));
    // The click only asks; the tick still shows the old state until the opener sets it.
    EXPECT_TRUE(w->IsAllowChecked());
    // While the switch is out a click does nothing.
    toolkit::test::Click(allow);
    EXPECT_EQ(asked.size(), 1u);
    // The answer ends the wait and the opener then changes the tick itself, so the next click asks
    // for the opposite, "on".
    pending(0, "");
    w->SetAllowChecked(false);
    EXPECT_FALSE(w->IsAllowChecked());
    toolkit::test::Click(allow);
    EXPECT_EQ(asked, (std::vector<std::string>{"off", "on"}));
    EXPECT_FALSE(w->IsAllowChecked());

    // Closed while the switch is out: the late answer finds the window gone.
    w->Close();
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(IWndManager::Find<GuestHandupWnd>(Registry()), nullptr);
    pending(0, "");
}

TEST_F(GuestHandupWndTest, TheWindowDrawsItsListAndSwitch) {
    GuestHandupWnd* w = Open(true);
    ASSERT_NE(w, nullptr);
    // One row in each state, so that the picture covers the asking, waiting and connected pages
    // together.
    SetList(w, {{"a"},
                {"b", "", GuestHandupWnd::kWaiting, NowSeconds()},
                {"c", "", GuestHandupWnd::kConnected, NowSeconds()}});
    const toolkit::CRect rc = w->GetNativeWindowRect();
    EXPECT_EQ(rc.Width(), 380);
    EXPECT_EQ(rc.Height(), 302);
    liveanswertest::ExpectRendered(w, "guest_handup.png");
    w->Close();
    toolkit::test::RunUntilIdle();
}

}  // namespace
