// The competition quiz's control window: question rows and their buttons, the rebuild after a push, the guards and
// their toasts, the button under the list through the competition's states, both rankings with the 50-person cut,
// and rows that keep their questions through the service's reorder and a new description.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "LiveAnswerTestEnv.h"
#include "Manager/IWndManager.h"
#include "Service/LiveAnswer/LiveAnswerJson.h"
#include "UI/Controls/MyImageMaskWnd.h"
#include "UI/LiveAnswer/LiveAnswerCompetitionViewList.h"
#include "UI/PopupTip.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "src/UI/UiTestEnv.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"
#include "toolkit/TestDriver.h"
#include "win/Clock.h"

namespace {

using liveanswertest::Parse;
using ViewList = LiveAnswerCompetitionViewList;

// Five questions, none pushed yet.
std::string Quiz(int answerType) {
    // The ids run from c1 to c5 and match the row index plus one, so row 2 is c3. The caller
    // chooses the answer type, and no question carries a pushed flag.
    std::string list;
    for (int i = 1; i <= 5; ++i) {
        if (!list.empty()) list += ",";
        // For i = 3 this gives id c3, the title "第3题 A&B" and sort 3. The ampersand is there on
        // purpose: a control that took it for a shortcut mark would not display it.
        list += base::StrFormat(
            R"({"questionId":"c%d","questionName":"第%d题 A&B","questionType":"1","sort":%d,"answerTimes":10,)"
            R"("questionScore":10,"options":[{"optionId":"a","optionContent":"甲","isCorrect":1}]})",
            i, i, i);
    }
    return base::StrFormat(R"({"answerType":%d,"questionCount":5,"questionList":[%s]})", answerType, list.c_str());
}

// The list only asks for things through its callbacks. The fixture notes each request as a short
// string, flag or count, and keeps the completion for ending the competition, so a test decides
// when and how that request is answered. Pushed flags are set directly on the shared quiz, in the
// service's place.
class LiveAnswerCompetitionViewListTest : public uitest::UiFixture {
protected:
    void SetUp() override {
        uitest::UiFixture::SetUp();
        app_->RegisterWindowClass<toolkit::MyImageMaskWnd>();  // the program registers it at start-up
        owner_ = new WndBase();
        ASSERT_NE(owner_->Create(nullptr, 100, 100, 900, 700), nullptr);
        ASSERT_TRUE(owner_->CreateChildren(R"(<button name="btn_live_answer" pos="300,300,@80,@30"/>)"));
        parent_ = toolkit::test::Find(owner_, "btn_live_answer");
        registry_ = liveanswertest::UseWndManager();
        // Read afresh for each test, because Push changes the questions.
        quiz_ = LiveAnswerJson::ReadLiveQueInfo(Parse(Quiz(2)));
        ASSERT_EQ(quiz_->questionList.size(), 5u);
    }
    void TearDown() override {
        clock_->Advance(1500);  // warning toasts end with their tests
        toolkit::test::RunUntilIdle();
        quiz_->Release();
        if (owner_->IsWindow()) owner_->DestroyWindow();
        uitest::UiFixture::TearDown();
    }
    // Returns null if no window could be made, which the callers assert on. The handlers are set
    // on each call, so a window opened after a Close reports to the same records.
    ViewList* Open() {
        ViewList* wnd = GetOrCreateBox<ViewList>(registry_, parent_);
        if (!wnd) return nullptr;
        wnd->SetOnSelectQuestion([this](QueUnit* q, bool last, bool team) {
            // The flags print as 0 or 1, so "c3 0 1" reads: question c3, not the last, team
            // competition.
            selected_.push_back(base::StrFormat("%s %d %d", q->questionId.c_str(), last, team));
        });
        wnd->SetOnViewResult([this](QueUnit* q, bool team) {
            viewed_.push_back(base::StrFormat("%s %d", q->questionId.c_str(), team));
        });
        wnd->SetOnEndCompetition([this](ViewList::Completion c) { end_ = std::move(c); });
        wnd->SetOnPublishPersonScores([this](bool all) { scores_.push_back(all); });
        wnd->SetOnPublishTeamResult([this] { teamResults_++; });
        return wnd;
    }
    // Hiding leaves the list in the registry and only Close removes it, so this tells a hidden
    // list from a closed one.
    bool Registered() { return registry_->FindWnd(IWndManager::KeyOf<ViewList>()) != nullptr; }
    // The row as a user sees it: scrolled into view first (the list makes rows only for what shows).
    static toolkit::SItemPanel* Row(ViewList* wnd, const char* list, int i) {
        auto* lv = wnd->FindChildByName2<toolkit::SListView>(list);
        if (lv) lv->EnsureVisible(i);
        return lv ? lv->GetItemPanel(i) : nullptr;
    }
    // Counts every row of the list, the footer included.
    static int Rows(ViewList* wnd, const char* list) {
        return wnd->FindChildByName2<toolkit::SListView>(list)->GetItemCount();
    }
    // Reads what a static control displays, so ampersands and composed texts are checked as the
    // user sees them. A missing child gives "<missing>" and never a null access.
    static std::string Text(toolkit::SWindow* w, const char* name) {
        toolkit::SWindow* c = w->FindChildByName(name);
        if (auto* t = dynamic_cast<toolkit::SStatic*>(c)) return base::WideToUtf8(t->GetDisplayText());
        return c ? toolkit::test::TextUtf8(c) : "<missing>";
    }
    // Gives -1 when the tab control or something above it is hidden, so "no button" and "not on
    // the shown page" can both be expected as a value. Use GetCurSel directly to learn the
    // selection of a hidden control.
    static int Page(toolkit::SWindow* w, const char* tab) {
        auto* t = w->FindChildByName2<toolkit::STabCtrl>(tab);
        return t && t->IsVisible(true) ? t->GetCurSel() : -1;
    }
    // The id must be one of the quiz's own, since the result is used without a check. Rows already
    // built keep their old buttons until the list is shown again.
    void Push(const char* id) { quiz_->FindQuestion(id)->isPush = true; }

    // With time standing still, toasts do not run out during a test and can be counted.
    win::ScopedManualClock clock_;
    WndBase* owner_ = nullptr;
    toolkit::SWindow* parent_ = nullptr;
    IWndManager* registry_ = nullptr;
    LiveQueInfo* quiz_ = nullptr;
    std::vector<std::string> selected_, viewed_;
    std::vector<bool> scores_;
    int teamResults_ = 0;
    ViewList::Completion end_;
};

TEST_F(LiveAnswerCompetitionViewListTest, RowsPushAndViewTheirQuestionsAndARowIsRebuiltOncePushed) {
    ViewList* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    // The last two arguments are the competition's state and stage, as named in the table of the
    // button test below.
    wnd->ShowTeamCompetition(quiz_, 1, 1001);
    ASSERT_TRUE(wnd->IsWindowVisible());
    // The expected place is worked out from the button's screen rectangle and the window's own
    // size, so it holds for any position of the owner.
    const toolkit::CPoint centred =
        giftbox::CentredOver(giftbox::ScreenRectOf(parent_), wnd->GetNativeWindowRect().Size());
    EXPECT_EQ(wnd->GetNativeWindowRect().TopLeft(), centred);
    EXPECT_EQ(wnd->GetNativeWindowRect().Size(), toolkit::CSize(350, 480));
    auto* tab = wnd->FindChildByName2<toolkit::STabCtrl>("tab_ctrl");
    EXPECT_EQ(tab->GetItemCount(), 3);
    ASSERT_EQ(Rows(wnd, "list_liveanswer"), 5);
    toolkit::SItemPanel* third = Row(wnd, "list_liveanswer", 2);
    EXPECT_EQ(Text(third, "text_liveanswer_title"), "第3题 A&B");
    EXPECT_EQ(Page(third, "tab_send_btn"), 0);
    EXPECT_EQ(Text(third, "btn_send"), "推送");
    liveanswertest::ExpectRendered(wnd, "live_answer_competition_viewlist.png");

    // The result button of a question not pushed does nothing; its push button asks for it and hides the list.
    third->FindChildByName("btn_view_result")->FireCommand();
    EXPECT_TRUE(viewed_.empty());
    ASSERT_TRUE(toolkit::test::Click(third->FindChildByName("btn_send")));
    EXPECT_EQ(selected_, std::vector<std::string>{"c3 0 1"});
    EXPECT_FALSE(wnd->IsWindowVisible());
    EXPECT_TRUE(Registered());

    // The third question was pushed: its row now offers the result with a greyed title.
    Push("c3");
    wnd->MoveWindow(20, 30, 350, 480);  // the user moved the list: it stays there
    wnd->ShowTeamCompetition(quiz_, 1, 1001);
    // Only the first showing centres the list. Showing it again keeps the place the user gave it.
    EXPECT_EQ(wnd->GetNativeWindowRect().TopLeft(), toolkit::CPoint(20, 30));
    // Fetched again because the row was rebuilt, so the panel taken earlier must not be used any
    // more.
    third = Row(wnd, "list_liveanswer", 2);
    EXPECT_EQ(Page(third, "tab_send_btn"), 1);
    EXPECT_EQ(Text(third, "btn_view_result"), "查看结果");
    EXPECT_TRUE(third->FindChildByName("text_liveanswer_title")->IsDisabled());
    // A neighbour that was not pushed keeps its normal title, so the grey belongs to the one row
    // and not to the list.
    EXPECT_FALSE(Row(wnd, "list_liveanswer", 1)->FindChildByName("text_liveanswer_title")->IsDisabled());
    ASSERT_TRUE(toolkit::test::Click(third->FindChildByName("btn_view_result")));
    EXPECT_EQ(viewed_, std::vector<std::string>{"c3 1"});
    EXPECT_FALSE(wnd->IsWindowVisible());

    // Four of five pushed: the fifth is the last.
    Push("c1");
    Push("c2");
    Push("c4");
    wnd->ShowTeamCompetition(quiz_, 1, 1001);
    ASSERT_TRUE(toolkit::test::Click(Row(wnd, "list_liveanswer", 4)->FindChildByName("btn_send")));
    // The last flag is worked out from what is still to be pushed: with c1 to c4 done only c5 is
    // left, which gives 1, where c3 with nothing pushed before it gave 0.
    EXPECT_EQ(selected_.back(), "c5 1 1");

    // The close button only hides.
    wnd->ShowTeamCompetition(quiz_, 1, 1001);
    ASSERT_TRUE(toolkit::test::Click(wnd->FindChildByName("btn_close")));
    EXPECT_FALSE(wnd->IsWindowVisible());
    EXPECT_TRUE(Registered());
    wnd->Close();
    EXPECT_FALSE(Registered());
}

TEST_F(LiveAnswerCompetitionViewListTest, GuardsWarnBeforeAnyPushAndAfterTheEnd) {
    ViewList* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    wnd->ShowTeamCompetition(quiz_, 1, 1001);
    // The tests count toasts relative to this number, so any that were already alive do not
    // matter.
    const int tips = PopupTip::LiveCount();
    ASSERT_TRUE(toolkit::test::Click(wnd->FindChildByName("btn_team_over")));
    EXPECT_FALSE(end_);
    EXPECT_EQ(PopupTip::LiveCount(), tips + 1) << "请先推送至少一道题";

    Push("c2");
    wnd->ShowTeamCompetition(quiz_, 1, 1001);
    ASSERT_TRUE(toolkit::test::Click(wnd->FindChildByName("btn_team_over")));
    // Asserted before the call, because an empty std::function throws when it is called.
    ASSERT_TRUE(end_);
    end_(4, "结束失败");  // a failure leaves the list shown
    EXPECT_TRUE(wnd->IsWindowVisible());
    // After the failure the same button asks again, and the new completion replaces the one
    // already used.
    ASSERT_TRUE(toolkit::test::Click(wnd->FindChildByName("btn_team_over")));
    end_(0, "");
    EXPECT_FALSE(wnd->IsWindowVisible());
    // A successful end hides the list but leaves it registered, so it can be shown again with the
    // final state.
    EXPECT_TRUE(Registered());

    // Ended: pushing warns and asks nothing.
    wnd->ShowTeamCompetition(quiz_, ViewList::kCompetitionOver, 1002);
    ASSERT_TRUE(toolkit::test::Click(Row(wnd, "list_liveanswer", 0)->FindChildByName("btn_send")));
    EXPECT_TRUE(selected_.empty());
    EXPECT_TRUE(wnd->IsWindowVisible());
    // One toast for ending too early and one for pushing too late. The clock has not moved, so the
    // first still counts.
    EXPECT_EQ(PopupTip::LiveCount(), tips + 2) << "答题已结束，该题不能再推送";

    // A late completion of a closed list reaches nothing.
    wnd->ShowTeamCompetition(quiz_, 1, 1001);
    ASSERT_TRUE(toolkit::test::Click(wnd->FindChildByName("btn_team_over")));
    wnd->Close();
    ViewList* successor = Open();
    successor->ShowTeamCompetition(quiz_, 1, 1001);
    // The successor has asked for nothing, so end_ still belongs to the closed list. A success
    // reaching the successor would hide it, as it did above.
    end_(0, "");
    EXPECT_TRUE(successor->IsWindowVisible());
    successor->Close();
}

TEST_F(LiveAnswerCompetitionViewListTest, TheButtonUnderTheListFollowsTheCompetition) {
    // A person competition passes only its state to the window, so the stage in its rows just
    // fills the table and the failure message. For a team, state 2 offers page 2 at stage 1002 and
    // no button at stage 1003.
    struct Case {
        bool team;
        int state;
        int stage;
        int page;  // -1: no button
    } cases[] = {
        {false, 1, 1001, 0}, {false, 2, 1003, 0}, {true, 1, 1001, 1}, {true, 2, 1002, 2}, {true, 2, 1003, -1},
    };
    // Every case gets a new window, so no button is left over from the case before.
    for (const Case& c : cases) {
        ViewList* wnd = Open();
        ASSERT_NE(wnd, nullptr);
        if (c.team) {
            wnd->ShowTeamCompetition(quiz_, c.state, c.stage);
        } else {
            wnd->ShowPersonCompetition(quiz_, c.state);
        }
        EXPECT_EQ(Page(wnd, "tab_btn"), c.page) << c.team << " " << c.state << " " << c.stage;
        wnd->Close();
    }

    // Publishing the person scores: false until every question was pushed; the team result has no guard.
    ViewList* wnd = Open();
    wnd->ShowPersonCompetition(quiz_, 1);
    Push("c1");
    wnd->ShowPersonCompetition(quiz_, 1);
    // One of five questions is pushed, so the request goes out with false.
    ASSERT_TRUE(toolkit::test::Click(wnd->FindChildByName("btn_person_send_result")));
    // The list is not shown again after this, yet the next click reports true: the flags are read
    // at the click and not when the list is built.
    for (QueUnit* q : quiz_->questionList) q->isPush = true;
    ASSERT_TRUE(toolkit::test::Click(wnd->FindChildByName("btn_person_send_result")));
    EXPECT_EQ(scores_, (std::vector<bool>{false, true}));
    wnd->Close();
    wnd = Open();
    wnd->ShowTeamCompetition(quiz_, 2, 1002);
    ASSERT_TRUE(toolkit::test::Click(wnd->FindChildByName("btn_team_over_send_result")));
    EXPECT_EQ(teamResults_, 1);
    wnd->Close();
}

// Fifty is the edge in both directions: 49 persons give 49 rows, 50 give 50 and a footer, and 73
// also give 50 and a footer, so 51 rows in both cases.
TEST_F(LiveAnswerCompetitionViewListTest, PersonRankingShowsFiftyAtMostWithAFooterFromFiftyOn) {
    ViewList* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    wnd->ShowPersonCompetition(quiz_, 1);
    auto* tab = wnd->FindChildByName2<toolkit::STabCtrl>("tab_ctrl");
    ASSERT_EQ(tab->GetItemCount(), 2) << "a person competition has no team ranking";
    EXPECT_EQ(static_cast<toolkit::STabPage*>(tab->GetItem(1))->GetTitle(), L"个人排行");
    // The team page is taken out when the list is first shown. A second showing must find it gone
    // and not remove the next page in its place.
    wnd->ShowPersonCompetition(quiz_, 1);
    EXPECT_EQ(tab->GetItemCount(), 2) << "removed once";
    EXPECT_EQ(Page(wnd->FindChildByName("page_person_ranking"), "tab_person_ranking"), -1) << "not the shown page";
    // Read past the hidden page: before any ranking arrives the inner tab already stands on page
    // 1, its notice for an empty ranking.
    EXPECT_EQ(wnd->FindChildByName2<toolkit::STabCtrl>("tab_person_ranking")->GetCurSel(), 1) << "尚未有排行";

    struct Case {
        int persons;
        int rows;
        bool footer;
    } cases[] = {{0, 0, false}, {49, 49, false}, {50, 51, true}, {73, 51, true}};
    for (const Case& c : cases) {
        Json::Value body;
        // Set as an array explicitly, so the case without persons sends an empty list and not a
        // missing one.
        body["list"] = Json::Value(Json::arrayValue);
        for (int i = 1; i <= c.persons; ++i) {
            Json::Value p;
            p["rank"] = i;
            p["name"] = base::StrFormat("学员%d&", i);
            // Scores fall as ranks rise, so rank 1 has 99 points, which the first row must show.
            p["score"] = 100 - i;
            body["list"].append(p);
        }
        SingleRankInfo* rank = LiveAnswerJson::ReadSingleRankInfo(body);
        // Each call replaces the ranking before it, so the cases can share one window and the row
        // counts do not add up.
        wnd->SetPersonRank(rank);
        rank->Release();  // the window holds its own reference
        ASSERT_EQ(Rows(wnd, "list_person_ranking"), c.rows) << c.persons;
        auto* ranking = wnd->FindChildByName2<toolkit::STabCtrl>("tab_person_ranking");
        EXPECT_EQ(ranking->GetCurSel(), c.persons == 0 ? 1 : 0) << c.persons;
        // Without persons there is no first or last row to look at.
        if (c.rows == 0) continue;
        toolkit::SItemPanel* first = Row(wnd, "list_person_ranking", 0);
        EXPECT_EQ(Text(first, "text_number"), "1");
        EXPECT_EQ(Text(first, "text_name"), "学员1&");
        EXPECT_EQ(Text(first, "text_score"), "99分");
        // No picture address was given, so the default picture stays.
        EXPECT_TRUE(first->FindChildByName("img_avatar_default")->IsVisible());
        EXPECT_FALSE(first->FindChildByName("img_avatar")->IsVisible());
        // For 49 persons this is row 48, still a person on page 0. For 50 and 73 it is row 50, the
        // footer on page 1.
        toolkit::SItemPanel* last = Row(wnd, "list_person_ranking", c.rows - 1);
        EXPECT_EQ(last->FindChildByName2<toolkit::STabCtrl>("tab_person_ranking_person")->GetCurSel(), c.footer ? 1 : 0)
            << c.persons;
        // The data behind the row is checked too, so the page shown and the stored footer flag
        // cannot drift apart.
        EXPECT_EQ(wnd->PersonRows().GetItem(c.rows - 1)->isFooter, c.footer);
    }
    tab->SetCurSel(1);
    liveanswertest::ExpectRendered(wnd, "live_answer_competition_viewlist_persons.png");
    wnd->Close();
}

// The third team has rank 1 like the first, but none of its members answered. It therefore gets a
// dash for its rank, an empty score and no mark, which shows that the rank alone does not decide.
TEST_F(LiveAnswerCompetitionViewListTest, TeamRowsShowRankScoreAndMarkOnlyForTeamsWhoseMembersAnswered) {
    ViewList* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    wnd->ShowTeamCompetition(quiz_, 1, 1001);
    TeamRankInfo* rank = LiveAnswerJson::ReadTeamRankInfo(Parse(R"({"award":"100米粒","firstTeamCount":1,"list":[
      {"rank":1,"teamId":"t1","teamName":"飞&鹰","averageScore":90,"teamPersons":6,"isHaveMemberAnswer":1},
      {"rank":2,"teamId":"t2","teamName":"猎豹","averageScore":70,"teamPersons":5,"isHaveMemberAnswer":1},
      {"rank":1,"teamId":"t3","teamName":"海豚","averageScore":0,"teamPersons":4,"isHaveMemberAnswer":0}]})"));
    wnd->SetTeamRank(rank);
    rank->Release();
    EXPECT_EQ(wnd->FindChildByName2<toolkit::STabCtrl>("tab_team_ranking")->GetCurSel(), 0);
    // The award from the ranking is set into the sentence above the list.
    EXPECT_EQ(Text(wnd, "text_team_award"), "最终成绩排名第一的战队将瓜分奖励100米粒");
    ASSERT_EQ(Rows(wnd, "list_team_ranking"), 3);
    // The expected texts carry what the row adds to the data: the suffix after the team's name,
    // the label before the head count and the unit after the score.
    struct Expect {
        const char* number;
        const char* name;
        const char* persons;
        const char* score;
        bool mark;
    } rows[] = {{"1", "飞&鹰战队", "战队人数 6", "90分", true},
                {"2", "猎豹战队", "战队人数 5", "70分", false},
                {"-", "海豚战队", "战队人数 4", "", false}};
    for (int i = 0; i < 3; ++i) {
        toolkit::SItemPanel* row = Row(wnd, "list_team_ranking", i);
        EXPECT_EQ(Text(row, "text_number"), rows[i].number) << i;
        EXPECT_EQ(Text(row, "text_team_name"), rows[i].name) << i;
        EXPECT_EQ(Text(row, "text_team_people_num"), rows[i].persons) << i;
        EXPECT_EQ(Text(row, "text_score"), rows[i].score) << i;
        EXPECT_EQ(row->FindChildByName("img_first_team")->IsVisible(), rows[i].mark) << i;
    }
    wnd->FindChildByName2<toolkit::STabCtrl>("tab_ctrl")->SetCurSel(1);
    liveanswertest::ExpectRendered(wnd, "live_answer_competition_viewlist_teams.png");

    // Null clears the ranking: the rows go and the tab turns to page 1, the empty notice.
    wnd->SetTeamRank(nullptr);
    EXPECT_EQ(Rows(wnd, "list_team_ranking"), 0);
    EXPECT_EQ(wnd->FindChildByName2<toolkit::STabCtrl>("tab_team_ranking")->GetCurSel(), 1);
    wnd->Close();
}

TEST_F(LiveAnswerCompetitionViewListTest, RowsKeepTheirQuestionsThroughAReorderAndANewDescription) {
    ViewList* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    // Pushed before the first showing, so row 0 is built with a result button while row 1 keeps
    // its push button.
    Push("c1");
    wnd->ShowTeamCompetition(quiz_, 1, 1001);
    // The service publishes c2: pushed questions move behind the others, then a new description replaces the cache.
    Push("c2");
    // The order is now c3, c4, c5, c1, c2, with both groups keeping their own order. A row that
    // looked up its question by index would send c4 from row 1.
    std::stable_partition(quiz_->questionList.begin(), quiz_->questionList.end(),
                          [](const QueUnit* q) { return !q->isPush; });
    EXPECT_EQ(quiz_->questionList[0]->questionId, "c3");
    // The fixture gives up its reference while the rows are still shown, so the rows must keep the
    // old questions alive themselves.
    quiz_->Release();
    quiz_ = LiveAnswerJson::ReadLiveQueInfo(Parse(Quiz(2)));

    // The shown rows still push their own questions.
    ASSERT_TRUE(toolkit::test::Click(Row(wnd, "list_liveanswer", 1)->FindChildByName("btn_send")));
    EXPECT_EQ(selected_, std::vector<std::string>{"c2 0 1"});
    EXPECT_EQ(wnd->QuestionRows().GetItem(1)->question->questionId, "c2");
    Row(wnd, "list_liveanswer", 0)->FindChildByName("btn_view_result")->FireCommand();  // the list is hidden now
    EXPECT_EQ(viewed_, std::vector<std::string>{"c1 1"});

    // Shown again with the new description: its rows.
    wnd->ShowTeamCompetition(quiz_, 1, 1001);
    // Pointers are compared, because both descriptions contain a c2 and the id alone could not
    // tell a new row from an old one.
    EXPECT_EQ(wnd->QuestionRows().GetItem(1)->question, quiz_->questionList[1]);
    wnd->Close();
}

}  // namespace
