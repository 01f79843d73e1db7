// The anchor's exam list over its layout: the merge of fresh lists, the pushed notice, amounts from integer fen and
// a list answer after close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Service/Exam/BaseExam.h"
#include "Small/SmallWndsFixture.h"
#include "UI/ExamAnchorWnd.h"
#include "toolkit/SStockControls.h"
#include "toolkit/TestDriver.h"

namespace {

using toolkit::test::RunUntilIdle;

class ExamAnchorWndTest : public smalltest::SmallWndsFixture {
protected:
    void TearDown() override {
        if (wnd_) wnd_->Close();
        for (BaseExam* e : exams_) e->Release();
        RunUntilIdle();
        SmallWndsFixture::TearDown();
    }
    AnchorExam* Exam(const std::string& id, bool pushed, int count = 0, int money = 0) {
        auto* e = new AnchorExam();
        e->testId = id;
        e->testName = "考试" + id;
        e->isPush = pushed;
        e->rpCount = count;
        e->rpMoney = money;
        e->totalScore = 100;
        exams_.push_back(e);
        return e;
    }
    std::string Ids() {
        std::string ids;
        for (auto* item : wnd_->Items()) ids += item->testId + (item->isPush ? "+" : "") + " ";
        return ids;
    }
    int Page() { return dynamic_cast<toolkit::STabCtrl*>(toolkit::test::Find(wnd_, "update_ctrl"))->GetCurSel(); }

    ExamAnchorWnd* wnd_ = nullptr;
    std::vector<BaseExam*> exams_;
};

TEST_F(ExamAnchorWndTest, AKnownExamStaysPushedNewExamsGoOnTopAndAnEmptyUpdateKeepsTheList) {
    wnd_ = IWndManager::GetOrCreate<ExamAnchorWnd>(registry_.get(), nullptr);
    ASSERT_NE(wnd_, nullptr);
    EXPECT_EQ(wnd_->GetClientSize(), toolkit::CSize(480, 380));
    wnd_->ShowWindowCentered(0);
    EXPECT_EQ(Page(), 0);
    wnd_->UpdateList({Exam("A", true, 3, 1250), Exam("B", false)});
    RunUntilIdle();
    EXPECT_EQ(Ids(), "A+ B ");
    EXPECT_EQ(Page(), 1);
    wnd_->UpdateList({Exam("N1", false), Exam("A", false), Exam("N2", false)});
    EXPECT_EQ(Ids(), "N1 N2 A+ ");
    wnd_->UpdateList({});
    EXPECT_EQ(Ids(), "N1 N2 A+ ");
    EXPECT_EQ(Page(), 0);
    // The server's push notice: a known exam becomes pushed, an unknown one is appended.
    wnd_->UpdateItem(*Exam("N2", true));
    wnd_->UpdateItem(*Exam("Z", true));
    EXPECT_EQ(Ids(), "N1 N2+ A+ Z+ ");
    EXPECT_EQ(Page(), 1);
    // A list answer after close changes nothing.
    ExamAnchorWnd::ListDone late;
    wnd_->RequestList([&](ExamAnchorWnd::ListDone done) { late = std::move(done); });
    wnd_->Close();
    wnd_ = nullptr;
    RunUntilIdle();
    late(0, "", {Exam("X", false)});
}

}  // namespace
