// The questionnaire lists of anchor and viewer on the program's layouts, callbacks bound by the test with scripted
// completions: the merge of new lists, pushed questionnaires, the reward window's completions, busy refusals, covers
// asked once per item and never landing on a row that shows another questionnaire, rewards in yuan and answered ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModalScript.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/QueAnchorWnd.h"
#include "UI/QueViewerWnd.h"
#include "UiTestEnv.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"
#include "toolkit/TestDriver.h"
#include "win/WindowState.h"

namespace {

using toolkit::test::TextUtf8;

AnchorQue* Anchor(const std::string& id, bool pushed, const std::string& pic = "") {
    auto* r = new AnchorQue;
    r->intgId = id;
    r->intgTitle = "问卷" + id;
    r->isPush = pushed;
    r->intgPic = pic;
    r->rpCount = 3;
    r->rpMoney = 1250;
    return r;
}

ViewerQue* Viewer(const std::string& id, int status) {
    auto* r = new ViewerQue;
    r->intgId = id;
    r->intgTitle = "问卷" + id;
    r->intgStatus = status;
    r->rpCount = 3;
    r->rpMoney = 1250;
    return r;
}

template <class R>
void ReleaseAll(const std::vector<R*>& records) {
    for (R* r : records) r->Release();
}

std::vector<std::string> Ids(const std::vector<QueAnchorWnd::MemberViewData*>& items) {
    std::vector<std::string> ids;
    for (const auto* i : items) ids.push_back(i->intgId + (i->isPush ? "+" : ""));
    return ids;
}

// 1 shown, 0 hidden, -1 no such control in the row.
int Shown(toolkit::SWindow* row, const char* name) {
    toolkit::SWindow* w = row->FindChildByName(name);
    return w ? static_cast<int>(w->IsVisible()) : -1;
}

int Page(toolkit::SHostWnd* wnd, const char* name) {
    auto* tabs = dynamic_cast<toolkit::STabCtrl*>(toolkit::test::Find(wnd, name));
    return tabs ? tabs->GetCurSel() : -1;
}

class QueListWndsTest : public uitest::UiFixture {
protected:
    void SetUp() override {
        uitest::UiFixture::SetUp();
        PopupTip::ClearShown();
    }
    std::string LastToast() {
        return PopupTip::Shown().empty() ? std::string() : base::WideToUtf8(PopupTip::Shown().back().text);
    }
};

TEST_F(QueListWndsTest, AnchorListMergesKeepsPushedStateAndInsertsPushedOnes) {
    QueAnchorWnd* wnd = QueAnchorWnd::CreateWnd(nullptr);
    ASSERT_NE(wnd, nullptr);
    std::vector<AnchorQue*> first = {Anchor("A", false), Anchor("B", true)};
    wnd->UpdateList(first);
    ReleaseAll(first);
    EXPECT_EQ(Page(wnd, "update_ctrl"), 1);
    wnd->UpdateItem(
        *std::unique_ptr<AnchorQue, void (*)(AnchorQue*)>(Anchor("A", true), [](AnchorQue* r) { r->Release(); }));
    // A known one stays pushed while the server still says otherwise; new ones on top in the server's order.
    std::vector<AnchorQue*> second = {Anchor("C", false), Anchor("A", false), Anchor("D", false), Anchor("B", false)};
    wnd->UpdateList(second);
    ReleaseAll(second);
    EXPECT_EQ(Ids(wnd->Items()), (std::vector<std::string>{"C", "D", "A+", "B+"}));
    // A questionnaire pushed that the list does not know comes on top.
    AnchorQue* e = Anchor("E", true);
    wnd->UpdateItem(*e);
    e->Release();
    EXPECT_EQ(Ids(wnd->Items()).front(), "E+");
    toolkit::test::RunUntilIdle();
    auto* list = dynamic_cast<toolkit::SListView*>(toolkit::test::Find(wnd, "que_list"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 5);
    EXPECT_EQ(TextUtf8(list->GetItemPanel(1)->FindChildByName("que_title")), "问卷C");
    EXPECT_EQ(TextUtf8(list->GetItemPanel(1)->FindChildByName("que.packet.amount")), "37.5");
    auto* switcher = dynamic_cast<toolkit::STabCtrl*>(list->GetItemPanel(0)->FindChildByName("btn_switch"));
    ASSERT_NE(switcher, nullptr);
    EXPECT_EQ(switcher->GetCurSel(), 1);
    // An empty list shows the empty page.
    wnd->UpdateList({});
    EXPECT_EQ(Page(wnd, "update_ctrl"), 0);
    wnd->Close();
}

TEST_F(QueListWndsTest, RewardCompletionsUpdateTheItemAndFreeItOnClose) {
    QueAnchorWnd* wnd = QueAnchorWnd::CreateWnd(nullptr);
    ASSERT_NE(wnd, nullptr);
    std::vector<QueAnchorWnd::PacketDone> dones;
    std::vector<std::string> asked;
    wnd->SetOnConfigPacket([&](const std::string& id, int money, int count, QueAnchorWnd::PacketDone done) {
        asked.push_back(id + ":" + std::to_string(money) + "x" + std::to_string(count));
        dones.push_back(std::move(done));
    });
    std::vector<AnchorQue*> records = {Anchor("A", false)};
    wnd->UpdateList(records);
    ReleaseAll(records);
    toolkit::test::RunUntilIdle();
    auto* list = dynamic_cast<toolkit::SListView*>(toolkit::test::Find(wnd, "que_list"));
    toolkit::SWindow* link = list->GetItemPanel(0)->FindChildByName("que.packet.config");
    ASSERT_TRUE(toolkit::test::Click(link));
    ASSERT_EQ(asked, std::vector<std::string>{"A:1250x3"});
    // Busy: a second operation is refused.
    ASSERT_TRUE(toolkit::test::Click(link));
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(LastToast(), "正在操作中，请稍候再试");
    dones[0](5, "", "", 1, 1);  // other codes change nothing
    EXPECT_EQ(wnd->Items()[0]->rpMoney, 1250);
    dones[0](0, "", "rp1", 2000, 5);
    EXPECT_EQ(wnd->Items()[0]->rpMoney, 2000);
    EXPECT_EQ(TextUtf8(list->GetItemPanel(0)->FindChildByName("que.packet.amount")), "100");
    dones[0](2, "", "", 0, 0);  // the reward window closed: free again
    ASSERT_TRUE(toolkit::test::Click(link));
    EXPECT_EQ(asked.size(), 2u);
    wnd->Close();
    dones.clear();  // the completions held the item until here
}

TEST_F(QueListWndsTest, CoversAreAskedOnceAndNeverLandOnAnotherQuestionnairesRow) {
    QueViewerWnd* wnd = QueViewerWnd::CreateWnd(nullptr);
    ASSERT_NE(wnd, nullptr);
    std::vector<std::pair<std::string, quelist::CoverDone>> covers;
    wnd->SetOnLoadCover([&](const std::string& url, quelist::CoverDone done) { covers.emplace_back(url, done); });
    std::vector<ViewerQue*> records = {Viewer("A", 0), Viewer("B", 1)};
    records[0]->intgPic = "http://pics/a.png";
    wnd->UpdateList(records);
    ReleaseAll(records);
    toolkit::test::RunUntilIdle();
    auto* list = dynamic_cast<toolkit::SListView*>(toolkit::test::Find(wnd, "que_list"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(covers.size(), 1u);  // B has no picture: its loading animation goes at once
    // (The loading animation follows coverLoaded; its skin class is the program loader's, not this fixture's.)
    EXPECT_TRUE(wnd->Items()[1]->coverLoaded);
    EXPECT_FALSE(wnd->Items()[0]->coverLoaded);
    EXPECT_EQ(TextUtf8(list->GetItemPanel(0)->FindChildByName("que_amount")), "37.5");
    auto* done = dynamic_cast<toolkit::STabCtrl*>(list->GetItemPanel(1)->FindChildByName("btn_switch"));
    EXPECT_EQ(done->GetCurSel(), 1);  // answered: the disabled "已完成"

    // A new questionnaire comes on top, so the first row now shows C; A's late cover must not land there.
    std::vector<ViewerQue*> more = {Viewer("C", 0), Viewer("A", 0), Viewer("B", 1)};
    wnd->UpdateList(more);
    ReleaseAll(more);
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(covers.size(), 1u);  // asked once per item: the new items have no picture
    covers[0].second(false, "");   // a cover that failed leaves the default picture
    EXPECT_EQ(TextUtf8(list->GetItemPanel(0)->FindChildByName("que_title")), "问卷C");
    EXPECT_TRUE(wnd->Items()[1]->coverLoaded);  // A, now in the second row
    EXPECT_EQ(Shown(list->GetItemPanel(1), "que_cover_default"), 1);

    std::vector<std::string> answered;
    wnd->SetOnAnswer([&](const std::string& id, const std::string& title) { answered.push_back(id + "|" + title); });
    ASSERT_TRUE(toolkit::test::Click(list->GetItemPanel(0)->FindChildByName("btn_answer")));
    EXPECT_EQ(answered, std::vector<std::string>{"C|问卷C"});
    wnd->Close();
}

// Answers the message box shown now with `answer`, noting its text and title.
void AnswerBox(int answer, std::vector<std::string>* seen) {
    auto* host =
        reinterpret_cast<toolkit::SHostWnd*>(win::GetWindowLongPtr(win::GetActiveWindow(), win::GWLP_USERDATA));
    auto* box = dynamic_cast<MyMsgBox*>(host);
    ASSERT_NE(box, nullptr);
    seen->push_back(base::WideToUtf8(box->GetContent()) + "|" + base::WideToUtf8(box->GetTitle()));
    box->OnBtnClick(answer);
}

TEST_F(QueListWndsTest, PublishAsksThenMarksPushedOrWarnsAndResultsPointToTheBackOffice) {
    auto script = uitest::ModalScript::Install();
    QueAnchorWnd* wnd = QueAnchorWnd::CreateWnd(nullptr);
    ASSERT_NE(wnd, nullptr);
    std::vector<QueAnchorWnd::Done> dones;
    std::vector<std::string> published;
    wnd->SetOnPublish([&](const std::string& id, QueAnchorWnd::Done done) {
        published.push_back(id);
        dones.push_back(std::move(done));
    });
    int results = 0;
    wnd->SetOnShowResult([&](const std::string&, const std::string&, QueAnchorWnd::Done) { ++results; });
    std::vector<AnchorQue*> records = {Anchor("A", false), Anchor("B", false), Anchor("C", false), Anchor("D", false)};
    wnd->UpdateList(records);
    ReleaseAll(records);
    toolkit::test::RunUntilIdle();
    wnd->ShowWindow(win::SW_SHOW);
    auto* list = dynamic_cast<toolkit::SListView*>(toolkit::test::Find(wnd, "que_list"));
    ASSERT_NE(list, nullptr);
    std::vector<std::string> boxes;
    auto publish = [&](int row, int answer) {
        script->Then([&boxes, answer] { AnswerBox(answer, &boxes); });
        list->EnsureVisible(row);
        ASSERT_TRUE(toolkit::test::Click(list->GetItemPanel(row)->FindChildByName("btn_publish")));
    };
    publish(0, 2);  // cancelled: nothing asked
    EXPECT_TRUE(published.empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "确定推送该问卷吗？|");
    struct Case {
        int code;
        std::string text, toast;
        bool pushed;
    } cases[] = {{0, "", "推送成功", true},
                 {-40, "", "问卷已被推送", true},
                 {7, "不在直播中", "不在直播中", false},
                 {7, "", "推送失败", false}};
    for (int i = 0; i < 4; ++i) {
        publish(i, 1);
        ASSERT_EQ(published.size(), static_cast<size_t>(i + 1));
        publish(i, 1);  // busy while the first runs
        EXPECT_EQ(published.size(), static_cast<size_t>(i + 1));
        EXPECT_EQ(LastToast(), "正在操作中，请稍候再试");
        dones[i](cases[i].code, cases[i].text);
        EXPECT_EQ(LastToast(), cases[i].toast) << cases[i].code;
        EXPECT_EQ(PopupTip::Shown().back().kind, cases[i].pushed ? PopupTip::kNormal : PopupTip::kWarning);
        EXPECT_EQ(wnd->Items()[i]->isPush, cases[i].pushed) << cases[i].code;
    }
    auto* switcher = dynamic_cast<toolkit::STabCtrl*>(list->GetItemPanel(0)->FindChildByName("btn_switch"));
    EXPECT_EQ(switcher->GetCurSel(), 1);
    // "结果" points to the back office and calls nothing.
    script->Then([&boxes] { AnswerBox(2, &boxes); });
    list->EnsureVisible(0);
    ASSERT_TRUE(toolkit::test::Click(list->GetItemPanel(0)->FindChildByName("btn_show_result")));
    EXPECT_EQ(boxes.back(), "请登陆中台查询结果|提示");
    EXPECT_EQ(results, 0);
    wnd->Close();
    EXPECT_EQ(script->StepsLeft(), 0u);
    uitest::ModalScript::Uninstall();
}

}  // namespace
