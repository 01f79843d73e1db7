// The viewer's exam list over its layout: score texts, reward amounts from integer fen, covers by status, the merge
// of fresh lists and the open callback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Service/App/IApp.h"
#include "Service/Exam/BaseExam.h"
#include "Small/BoxWndsFixture.h"
#include "UI/ExamPublishedDialog.h"
#include "UI/ExamViewerWnd.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"
#include "toolkit/TestDriver.h"

namespace {

using toolkit::test::RunUntilIdle;

TEST(ExamViewerTexts, ScoresShowOneDecimalWithoutTrailingZero) {
    // 85.55f is stored slightly above 85.55 and rounds to 85.6; 60.04 rounds to 60.0 and loses its
    // zero. A score of 0.000001 counts as none, so HasScore keeps a margin above zero instead of
    // comparing with exactly 0.
    struct Case {
        float score;
        const char* text;
        bool scored;
    } cases[] = {
        {85, "85分", true},        {85.55f, "85.6分", true}, {0, "0分", false},
        {0.000001f, "0分", false}, {60.04f, "60分", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExamViewerWnd::ScoreText(c.score), c.text) << c.score;
        EXPECT_EQ(ExamViewerWnd::HasScore(c.score), c.scored) << c.score;
    }
}

class ExamViewerWndTest : public smalltest::BoxWndsFixture {
protected:
    // wnd_ stays null in the tests of the pushed question, which open no list.
    void TearDown() override {
        if (wnd_) wnd_->Close();
        for (BaseExam* e : exams_) e->Release();
        RunUntilIdle();
        BoxWndsFixture::TearDown();
    }
    // Status 1 is a passed exam. With status 0 the score decides: 85 means taken but not passed, 0
    // means not taken.
    ViewerExam* Exam(const std::string& id, int status, float score, int count = 0, int money = 0) {
        auto* e = new ViewerExam();
        e->testId = id;
        e->testName = "考试" + id;
        e->testStatus = status;
        e->score = score;
        e->rpCount = count;
        e->rpMoney = money;
        exams_.push_back(e);
        return e;
    }
    // A plus marks a passed exam, so a passed A above an open B reads "A+ B ".
    std::string Ids() {
        std::string ids;
        for (auto* item : wnd_->Items()) ids += item->testId + (item->passed ? "+" : "") + " ";
        return ids;
    }

    // Gives null after reporting which row or control is missing.
    toolkit::SWindow* RowCtl(int row, const char* name) {
        auto* list = dynamic_cast<toolkit::SListView*>(toolkit::test::Find(wnd_, "exam_list"));
        toolkit::SWindow* panel = list && row < list->GetItemCount() ? list->GetItemPanel(row) : nullptr;
        EXPECT_NE(panel, nullptr) << row;
        toolkit::SWindow* ctl = panel ? panel->FindChildByName(name) : nullptr;
        EXPECT_NE(ctl, nullptr) << row << " " << name;
        return ctl;
    }

    ExamViewerWnd* wnd_ = nullptr;
    std::vector<BaseExam*> exams_;
};

TEST_F(ExamViewerWndTest, TheListMergesKeepsPassedExamsAndIgnoresALateAnswer) {
    wnd_ = IWndManager::GetOrCreate<ExamViewerWnd>(registry_.get(), nullptr);
    ASSERT_NE(wnd_, nullptr);
    EXPECT_EQ(wnd_->GetClientSize(), toolkit::CSize(480, 380));
    std::vector<std::string> opened;
    wnd_->SetOnOpenExam([&](const std::string& id, const std::string& name) { opened.push_back(id + name); });
    wnd_->ShowWindowCentered();
    auto* pages = dynamic_cast<toolkit::STabCtrl*>(toolkit::test::Find(wnd_, "update_ctrl"));
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->GetCurSel(), 0);
    wnd_->UpdateList({Exam("A", 1, 0), Exam("B", 0, 85, 2, 550), Exam("C", 0, 0, 3, 1250)});
    RunUntilIdle();
    EXPECT_EQ(pages->GetCurSel(), 1);
    EXPECT_EQ(Ids(), "A+ B C ");
    // 2 times 550 is 1100 fen, shown as 11 without decimals; 3 times 1250 is 3750 fen, shown as
    // 37.5.
    EXPECT_EQ(wnd_->Items()[1]->amountText, "11");
    EXPECT_EQ(wnd_->Items()[2]->amountText, "37.5");
    EXPECT_EQ(wnd_->Items()[1]->scoreText, "85分");
    // A stays passed though the server now says otherwise; N is new and goes on top; C is gone.
    wnd_->UpdateList({Exam("B", 0, 85), Exam("N", 0, 0), Exam("A", 0, 0)});
    RunUntilIdle();
    // A stays above B although the fresh list names B first: known exams keep the order in which
    // they were shown.
    EXPECT_EQ(Ids(), "N A+ B ");
    // An empty answer keeps the rows and shows the empty page.
    wnd_->UpdateList({});
    EXPECT_EQ(Ids(), "N A+ B ");
    EXPECT_EQ(pages->GetCurSel(), 0);
    // A list answer after close is ignored.
    ExamViewerWnd::ListDone late;
    wnd_->RequestList([&](ExamViewerWnd::ListDone done) { late = std::move(done); });
    wnd_->Close();
    // Keeps TearDown from closing the window again.
    wnd_ = nullptr;
    RunUntilIdle();
    // The answer brings an exam, but the window is gone; the call has to return without touching
    // it.
    late(0, "", {Exam("X", 0, 0)});
    EXPECT_TRUE(opened.empty());
}

TEST_F(ExamViewerWndTest, ThePushedExamQuestionMapsGoToExamToZeroAndAnyOtherEndToTwoOnce) {
    // Renders the first shown question to a PNG before the answerer ends it.
    struct Snapshot : toolkit::IIdleHandler {
        BoxAnswerer* boxes = nullptr;
        // -1 means that no picture was taken yet. The first one replaces it, so the second
        // question is not rendered over it.
        int visible = -1;
        toolkit::CSize size;
        // The picture has to come before the answerer's turn, because that ends the question and
        // takes the box away.
        bool OnIdle() override {
            auto* box = dynamic_cast<MyMsgBox*>(toolkit::test::InnermostModal());
            if (visible < 0 && box && box->IsShown()) visible = VisiblePixels(box, "exam_published.png", &size);
            return boxes->OnIdle();
        }
    } snapshot;
    snapshot.boxes = &boxes_;
    // The fixture's answerer leaves the loop and is called through the snapshot instead; if it
    // stayed registered, it could end the question before the picture is taken.
    Get<IApp>()->RemoveIdle(&boxes_);
    Get<IApp>()->AddIdle(&snapshot);
    // Used up in order: the first question gets 1 and must report 0, the second gets 2 and must
    // report 2.
    boxes_.answers = {1, 2};
    for (int expected : {0, 2}) {
        // Both rounds use the id "T1". The second can only ask anew because the first dialog has
        // left the group by then.
        auto* dialog = IWndManager::GetOrCreate<ExamPublishedDialog>(registry_.get(), nullptr, "T1");
        ASSERT_NE(dialog, nullptr);
        int destroyed = 0;
        dialog->destroyHandlers += [&] { ++destroyed; };
        std::vector<int> results;
        dialog->Show([&](int result, const std::string& text) {
            results.push_back(result);
            EXPECT_EQ(text, "");
        });
        // Checked right after Show without running the loop, so Show returns only when the
        // question has ended. The dialog is destroyed by then and its pointer must not be used any
        // more.
        EXPECT_EQ(results, std::vector<int>{expected});
        EXPECT_EQ(destroyed, 1);
        // The group itself outlives its last dialog here; only the entry is gone.
        EXPECT_EQ(registry_->FindGroup(IWndManager::KeyOf<ExamPublishedDialog>())->Find("T1"), nullptr);
    }
    ASSERT_EQ(boxes_.shown.size(), 2u);
    EXPECT_EQ(boxes_.shown[0].content, L"老师推送了一份考试，立即去做考试？");
    EXPECT_EQ(boxes_.shown[0].title, L"考试推送");
    EXPECT_GT(snapshot.visible, 0);
    EXPECT_GT(snapshot.size.cx, 0);
    // The snapshot is a local object, so it must leave the loop before the test returns.
    Get<IApp>()->RemoveIdle(&snapshot);
}

// A question made but never shown (the room closes its group first) goes with the close: its destroyed event fires
// once and the group forgets it.
TEST_F(ExamViewerWndTest, ThePushedExamQuestionClosedBeforeItShowsGoesAtOnce) {
    auto* dialog = IWndManager::GetOrCreate<ExamPublishedDialog>(registry_.get(), nullptr, "T2");
    ASSERT_NE(dialog, nullptr);
    int destroyed = 0;
    dialog->destroyHandlers += [&] { ++destroyed; };
    dialog->Close();
    // The close destroys the dialog within the call; the loop has not run yet.
    EXPECT_EQ(destroyed, 1);
    const WndGroup* group = registry_->FindGroup(IWndManager::KeyOf<ExamPublishedDialog>());
    // Without a shown question the group may be missing altogether, which is as good as an empty
    // one.
    EXPECT_TRUE(group == nullptr || group->Find("T2") == nullptr);
    RunUntilIdle();
    // The loop has now run, so a question that was merely queued would have appeared.
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(ExamViewerWndTest, RowsShowScoreOrTheAnswerButtonCoversByStatusAndBothClicksOpenTheExam) {
    wnd_ = IWndManager::GetOrCreate<ExamViewerWnd>(registry_.get(), nullptr);
    ASSERT_NE(wnd_, nullptr);
    std::vector<std::string> opened;
    wnd_->SetOnOpenExam([&](const std::string& id, const std::string& name) { opened.push_back(id + " " + name); });
    // The three rows cover the three states: P is passed, F has a score without having passed, and
    // N's score of 0.000001 counts as not taken.
    wnd_->UpdateList({Exam("P", 1, 90, 3, 1250), Exam("F", 0, 85.55f), Exam("N", 0, 0.000001f, 666, 19999)});
    wnd_->ShowWindowCentered();
    RunUntilIdle();
    // The cover pages are 2 for passed, 1 for taken but not passed and 0 for not taken. The
    // amounts are count times money in fen, and an exam without packets shows 0.
    struct Row {
        const char* title;
        const char* score;  // null: not taken, the answer button shows
        const char* amount;
        int cover;
    } rows[] = {
        {"考试P", "90分", "37.5", 2},
        {"考试F", "85.6分", "0", 1},
        {"考试N", nullptr, "133193.34", 0},
    };
    for (int i = 0; i < 3; ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(toolkit::test::TextUtf8(RowCtl(i, "exam_title")), r.title);
        EXPECT_EQ(toolkit::test::TextUtf8(RowCtl(i, "exam_amount")), r.amount) << i;
        EXPECT_EQ(RowCtl(i, "exam_score")->IsVisible(), r.score != nullptr) << i;
        EXPECT_EQ(RowCtl(i, "btn_answer")->IsVisible(), r.score == nullptr) << i;
        // The text is compared only for rows with a score, as a null pointer cannot be compared
        // with a string.
        if (r.score) EXPECT_EQ(toolkit::test::TextUtf8(RowCtl(i, "exam_score")), r.score);
        EXPECT_EQ(dynamic_cast<toolkit::STabCtrl*>(RowCtl(i, "cover_img_ctrl"))->GetCurSel(), r.cover) << i;
    }

    ASSERT_TRUE(toolkit::test::Click(RowCtl(2, "btn_answer")));
    RunUntilIdle();
    EXPECT_EQ(opened.size(), 1u);
    ASSERT_TRUE(toolkit::test::Click(RowCtl(1, "cover_img_ctrl")));
    RunUntilIdle();
    // The answer button and the cover lead to the same callback, and each click adds exactly one
    // entry.
    EXPECT_EQ(opened, (std::vector<std::string>{"N 考试N", "F 考试F"}));

    // A passed exam keeps its passed cover when a fresh list says otherwise.
    wnd_->UpdateList({Exam("P", 0, 50), Exam("F", 0, 85.55f), Exam("N", 0, 0)});
    RunUntilIdle();
    EXPECT_EQ(dynamic_cast<toolkit::STabCtrl*>(RowCtl(0, "cover_img_ctrl"))->GetCurSel(), 2);
    // Only the passed state is kept; the score is taken from the fresh record, so 90 becomes 50
    // under the passed cover.
    EXPECT_EQ(toolkit::test::TextUtf8(RowCtl(0, "exam_score")), "50分");

    toolkit::CSize size;
    EXPECT_GT(VisiblePixels(wnd_, "exam_viewer_list.png", &size), 0);
    EXPECT_EQ(size, toolkit::CSize(480, 380));
}

TEST_F(ExamViewerWndTest, AClickOnARowsTitleOpensItsExamOnce) {
    wnd_ = IWndManager::GetOrCreate<ExamViewerWnd>(registry_.get(), nullptr);
    ASSERT_NE(wnd_, nullptr);
    std::vector<std::string> opened;
    wnd_->SetOnOpenExam([&](const std::string& id, const std::string& name) { opened.push_back(id + " " + name); });
    wnd_->UpdateList({Exam("P", 1, 90), Exam("N", 0, 0)});
    wnd_->ShowWindowCentered();
    RunUntilIdle();
    // Pressed and released on the title text, as a user clicks it.
    ASSERT_TRUE(toolkit::test::Click(RowCtl(1, "exam_title")));
    RunUntilIdle();
    // One entry means that the click on the title was not reported a second time by the row around
    // it.
    EXPECT_EQ(opened, (std::vector<std::string>{"N 考试N"}));
    ASSERT_TRUE(toolkit::test::Click(RowCtl(0, "exam_title")));
    RunUntilIdle();
    // The passed exam opens from its title as well, again with a single entry.
    EXPECT_EQ(opened, (std::vector<std::string>{"N 考试N", "P 考试P"}));
}

}  // namespace
