// The pass quiz's ranking window and the team competition's award window over records read from quiz replies.
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "LiveAnswerTestEnv.h"
#include "Manager/IWndManager.h"
#include "Module/ModuleManager.h"
#include "Service/LiveAnswer/LiveAnswerJson.h"
#include "UI/LiveAnswer/LiveAnswerRankinglist.h"
#include "UI/LiveAnswer/LiveAnswerTeamAward.h"
#include "src/UI/UiTestEnv.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"
#include "toolkit/TestDriver.h"
#include "win/Clock.h"

namespace {

using liveanswertest::Parse;

// Works on a window as well as on a single list row, since names such as "text_name" have to be
// looked up within their row. A missing control yields a text that no expectation matches.
std::wstring Shown(toolkit::SWindow* root, const char* name) {
    auto* w = root->FindChildByName2<toolkit::SStatic>(name);
    return w ? w->GetDisplayText() : L"<missing>";
}

// Shared by the ranking and the award window. Both are opened through the registry over the same
// button, and the manual clock lets the teardown run out warning toasts without real waiting.
class LiveAnswerRankingTest : public uitest::UiFixture {
protected:
    void SetUp() override {
        uitest::UiFixture::SetUp();
        owner_ = new WndBase();
        ASSERT_NE(owner_->Create(nullptr, 100, 100, 800, 700), nullptr);
        ASSERT_TRUE(owner_->CreateChildren(R"(<button name="btn_live_answer" pos="300,300,@80,@30"/>)"));
        parent_ = toolkit::test::Find(owner_, "btn_live_answer");
        registry_ = liveanswertest::UseWndManager();
        ASSERT_NE(registry_, nullptr);
    }
    void TearDown() override {
        clock_->Advance(1500);  // warning toasts end with their tests
        toolkit::test::RunUntilIdle();
        if (owner_->IsWindow()) owner_->DestroyWindow();
        uitest::UiFixture::TearDown();
    }
    win::ScopedManualClock clock_;
    WndBase* owner_ = nullptr;
    toolkit::SWindow* parent_ = nullptr;
    IWndManager* registry_ = nullptr;
};

// The operator's path: the publish button is shown and the close button hidden until publishing
// succeeds. A failed reply brings the publish button back for another click; a successful one
// leaves it disabled and shows the close button.
TEST_F(LiveAnswerRankingTest, RankingListsThePassedWithTheirTimesAndPublishesForTheOperator) {
    RankInfo* info = LiveAnswerJson::ReadRankInfo(Parse(R"({"award":"100米粒&红包","totalPass":12999,"rankList":[
        {"rank":1,"empName":"张三丰太极宗师","answerTakeTimes":5},
        {"rank":2,"empName":"李四","answerTakeTimes":82},
        {"rank":3,"empName":"王五","answerTakeTimes":600}]})"));
    auto* wnd = GetOrCreateBox<LiveAnswerRankinglist>(registry_, parent_);
    ASSERT_NE(wnd, nullptr);
    RankInfo* published = nullptr;
    LiveAnswerRankinglist::Completion done;
    // The record is kept as a bare pointer without a reference of its own, so it may be read only
    // while the window that passed it is open.
    wnd->SetOnPublishRanking([&](RankInfo* r, LiveAnswerRankinglist::Completion c) {
        published = r;
        done = std::move(c);
    });
    wnd->ShowRanking(info, 1);
    info->Release();  // the window holds its own reference
    // 12999 is cut to one decimal, not rounded: 1.2999万 becomes 1.2万.
    EXPECT_EQ(Shown(wnd, "text_person"), L"共有1.2万人闯关成功");
    EXPECT_EQ(Shown(wnd, "text_mili_award"), L"瓜分：100米粒&红包");
    EXPECT_EQ(wnd->FindChildByName2<toolkit::STabCtrl>("tab_list_rankinglist")->GetCurSel(), 0);
    auto* list = wnd->FindChildByName2<toolkit::SListView>("list_rankinglist");
    // The row panels are fetched after the loop has run idle, so that the list has had its chance
    // to lay them out.
    toolkit::test::RunUntilIdle();
    // The seven-character name is cut to six. Times are given in seconds and shown as minutes and
    // two-digit seconds: 5 is 0'05'', 82 is 1'22'' and 600 is 10'00''.
    struct Row {
        const wchar_t* number;
        const wchar_t* name;
        const wchar_t* time;
    } rows[] = {{L"1", L"张三丰太极宗", L"0'05''"}, {L"2", L"李四", L"1'22''"}, {L"3", L"王五", L"10'00''"}};
    for (int i = 0; i < 3; ++i) {
        toolkit::SWindow* row = list->GetItemPanel(i);
        ASSERT_NE(row, nullptr) << i;
        EXPECT_EQ(Shown(row, "text_number"), rows[i].number);
        EXPECT_EQ(Shown(row, "text_name"), rows[i].name);
        EXPECT_EQ(Shown(row, "text_time"), rows[i].time);
    }
    toolkit::SWindow* show = wnd->FindChildByName("btn_show");
    toolkit::SWindow* close = wnd->FindChildByName("btn_close");
    EXPECT_TRUE(show->IsVisible());
    EXPECT_FALSE(close->IsVisible());
    EXPECT_EQ(wnd->GetNativeWindowRect().Height(), 500);
    liveanswertest::ExpectRendered(wnd, "live_answer_rankinglist.png");

    toolkit::test::Click(show);
    ASSERT_TRUE(done);
    EXPECT_EQ(published->rankList.size(), 3u);
    EXPECT_TRUE(show->IsDisabled());
    done(5, "发布失败");  // failure: usable again
    EXPECT_FALSE(show->IsDisabled());
    // This click hands over a new completion, which replaces the one already used in `done`.
    toolkit::test::Click(show);
    done(0, "");
    EXPECT_TRUE(show->IsDisabled());
    EXPECT_TRUE(close->IsVisible());
    toolkit::test::Click(close);
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(registry_->FindWnd(IWndManager::KeyOf<LiveAnswerRankinglist>()), nullptr);
    // `done` outlives its window here, so the completion has to notice that the window has gone
    // and must not reach into it.
    done(0, "");  // a late completion of the closed window changes nothing
}

// An observer has nothing to publish, so the close button is there from the start and the window
// is 470 high instead of the operator's 500.
TEST_F(LiveAnswerRankingTest, AnObserverSeesTheEmptyPageAndTheWindowIsShortenedOnce) {
    RankInfo* info = LiveAnswerJson::ReadRankInfo(Parse(R"({"award":"0","totalPass":0,"rankList":[]})"));
    auto* wnd = GetOrCreateBox<LiveAnswerRankinglist>(registry_, parent_);
    ASSERT_NE(wnd, nullptr);
    wnd->ShowRanking(info, 0);
    EXPECT_EQ(Shown(wnd, "text_person"), L"共有0人闯关成功");
    EXPECT_EQ(wnd->FindChildByName2<toolkit::STabCtrl>("tab_list_rankinglist")->GetCurSel(), 1);
    EXPECT_FALSE(wnd->FindChildByName("btn_show")->IsVisible());
    EXPECT_TRUE(wnd->FindChildByName("btn_close")->IsVisible());
    EXPECT_EQ(wnd->GetNativeWindowRect().Height(), 470);
    // Showing the record again must neither take off another 30, which would give 440, nor add a
    // reference: the count stays at 2, one for the test and one for the window.
    wnd->ShowRanking(info, 0);
    EXPECT_EQ(wnd->GetNativeWindowRect().Height(), 470);
    EXPECT_EQ(info->RefCount(), 2);
    wnd->Close();
    EXPECT_EQ(info->RefCount(), 1);  // released with the window
    info->Release();
}

// One case has three teams sharing first place, the other a single winner. The tie line is shown
// for the first only. The teams differ in size, so the number of members plays no part in the tie.
TEST_F(LiveAnswerRankingTest, AwardListsTiedTeamsGrowsAndReportsPublishOnce) {
    struct Case {
        const char* json;
        int rows;
        bool tie;
        // 312 − 244 = 68 is the growth for two more rows together with the tie line.
        int height;
    } cases[] = {
        {R"({"award":"300米粒","list":[{"teamName":"红队","teamPersons":4},{"teamName":"蓝队","teamPersons":5},
            {"teamName":"绿队","teamPersons":3}]})",
         3, true, 312},
        {R"({"award":"300米粒","list":[{"teamName":"红队","teamPersons":4}]})", 1, false, 244},
    };
    for (const Case& c : cases) {
        TeamRankInfo* info = LiveAnswerJson::ReadTeamRankInfo(Parse(c.json));
        auto* wnd = GetOrCreateBox<LiveAnswerTeamAward>(registry_, parent_);
        ASSERT_NE(wnd, nullptr);
        std::vector<std::pair<int, std::string>> reports;
        // `reports` lives for one pass of the loop and is captured by reference; the window is
        // closed before the pass ends.
        wnd->ShowAward(info, [&](int code, const std::string& text) { reports.emplace_back(code, text); });
        info->Release();
        toolkit::test::RunUntilIdle();
        EXPECT_EQ(wnd->GetNativeWindowRect().Size(), toolkit::CSize(380, c.height));
        EXPECT_EQ(wnd->FindChildByName("text_mulpitle_first")->IsVisible(), c.tie);
        EXPECT_EQ(Shown(wnd, "text_team_award"), L"共同瓜分：300米粒");
        auto* list = wnd->FindChildByName2<toolkit::SListView>("list_team_ranking");
        EXPECT_EQ(list->GetAdapter()->getCount(), c.rows);
        ASSERT_NE(list->GetItemPanel(0), nullptr);
        // The row puts the team's name and its number of members into one text: 红队 with 4 members.
        EXPECT_EQ(Shown(list->GetItemPanel(0), "text_team_name"), L"红队战队/4名队员参与");
        liveanswertest::ExpectRendered(wnd, "live_answer_team_award.png");
        toolkit::SWindow* ok = wnd->FindChildByName("btn_ok");
        toolkit::test::Click(ok);
        // The first click disables the button, so the second adds no report. The window stays open
        // for its opener, which may enable the button again or close the window.
        toolkit::test::Click(ok);
        EXPECT_EQ(reports, (std::vector<std::pair<int, std::string>>{{1, ""}}));
        wnd->EnableButton(true);
        EXPECT_FALSE(ok->IsDisabled());
        // Closing here lets the next case open a new window instead of getting this one, already
        // grown, from the registry.
        wnd->Close();
    }
}

}  // namespace
