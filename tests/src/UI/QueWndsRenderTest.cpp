// The questionnaire windows render from their layouts at their sizes, drawing more than their background.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "UI/QueAnchorWnd.h"
#include "UI/QueMainWnd.h"
#include "UI/QueResultWnd.h"
#include "UI/QueViewerWnd.h"
#include "UI/ResultDetailWnd.h"
#include "UiTestEnv.h"
#include "toolkit/TestDriver.h"

namespace {

// Checks that five windows draw something at their expected sizes. The windows are created in
// turn, and each goes through Check, which lets pending work finish, renders the window, saves the
// picture and counts the pixels that differ from one sampled background colour. The result detail
// window is first given a question with three options, so that it has content to draw. The windows
// stay open side by side until the loop at the end of the test closes them.
class QueWndsRenderTest : public uitest::UiFixture {
protected:
    // Renders `host`, keeps the picture as a PNG and checks its size and that it draws more than its background.
    static void Check(toolkit::SHostWnd* host, const std::string& name, toolkit::CSize size, int ink = 300) {
        SCOPED_TRACE(name);
        // A failed ASSERT leaves only Check, so the test goes on with the next window; the closing
        // loop therefore tests for null again.
        ASSERT_NE(host, nullptr);
        toolkit::test::RunUntilIdle();
        std::shared_ptr<toolkit::IBitmap> shot = host->Render();
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(shot->Size(), size);
        EXPECT_TRUE(host->RenderToPng((std::filesystem::path(::testing::TempDir()) / (name + ".png")).string()));
        // The background colour is read at mid-width, 20 pixels above the bottom edge: (235, 370)
        // for a 470 by 390 window. A layout that draws something at that spot would make the ink
        // count meaningless.
        const toolkit::COLORREF paper = uitest::PixelAt(*shot, toolkit::CPoint(size.cx / 2, size.cy - 20));
        EXPECT_GT(uitest::InkIn(*shot, toolkit::CRect(0, 0, size.cx, size.cy), paper), ink);
    }
};

TEST_F(QueWndsRenderTest, EveryWindowRendersAtItsSize) {
    QueAnchorWnd* anchor = QueAnchorWnd::CreateWnd(nullptr);
    Check(anchor, "que_anchor_list", toolkit::CSize(470, 390));
    QueViewerWnd* viewer = QueViewerWnd::CreateWnd(nullptr);
    Check(viewer, "que_viewer_list", toolkit::CSize(470, 390));
    QueMainWnd* page = QueMainWnd::CreateWnd(nullptr, "Q1");
    Check(page, "que_main", toolkit::CSize(405, 470), 150);  // title and close button; the page is not loaded
    ResultDetailWnd* detail = ResultDetailWnd::CreateWnd(nullptr);
    ASSERT_NE(detail, nullptr);
    auto* question = new QueResult;
    question->seq = "1";
    question->questionType = "1";
    question->question = "本节课的难度如何？";
    for (int i = 0; i < 3; ++i) {
        auto* option = new SectionUnit;
        option->index = i;
        option->sectionText = i == 0 ? "简单" : i == 1 ? "适中" : "困难";
        // The rates become 20, 40 and 60, so the last option reaches maxRate. The totals 2, 3 and
        // 4 add up to the 9 given to Show.
        option->selectRate = 20 + 20 * i;
        option->selectTotal = 2 + i;
        option->maxRate = 60;
        question->sectionArr.push_back(option);
    }
    detail->SetData({question});
    // Gives up the test's own reference once SetData has the question; the pointer must not be
    // used after this.
    question->Release();
    detail->Show("课堂问卷", 9, nullptr);
    Check(detail, "answer_detail", toolkit::CSize(470, 470));
    QueResultWnd* answers = QueResultWnd::CreateWnd(nullptr);
    Check(answers, "que_result", toolkit::CSize(470, 470));
    for (IWnd* wnd : std::initializer_list<IWnd*>{anchor, viewer, page, detail, answers})
        if (wnd) wnd->Close();
}

}  // namespace
