// The questionnaire statistics windows on the program's layouts: templates by question type, the choice lines,
// option bars, percentages and colours, cut option texts, the option area, the submission count, the detail button
// and the numbered answers under the measured question.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UI/QueResultText.h"
#include "UI/QueResultWnd.h"
#include "UI/ResultDetailWnd.h"
#include "UiTestEnv.h"
#include "toolkit/StrUtil.h"
#include "toolkit/TestDriver.h"

namespace {

using toolkit::test::TextUtf8;

// Fills the two statistics windows with records made here and reads the result back from the
// laid-out rows. Each test hands its records over with SetData, shows the window, releases its own
// references and runs the message loop until idle before it looks at any control. From then on the
// windows' references keep the records alive. Expected heights come from MeasureTextHeight, called
// with the settings the windows use, so they follow the font.
std::string Repeat(const std::string& piece, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += piece;
    return text;
}

// A question with options of the given rates (whole percent); maxRate as the service sets it.
QueResult* MakeQuestion(const std::string& seq, const std::string& type, const std::string& text,
                        const std::vector<int>& rates) {
    // The caller owns the returned question and must Release it; the options are handed to the
    // question and are not released separately.
    auto* q = new QueResult;
    q->seq = seq;
    q->questionType = type;
    q->question = text;
    // Starting at 1 keeps the largest rate above zero when all options are 0, since a bar's width
    // is its rate's share of this value.
    int maxRate = 1;
    for (int r : rates) maxRate = std::max(maxRate, r);
    for (size_t i = 0; i < rates.size(); ++i) {
        auto* s = new SectionUnit;
        s->index = static_cast<int>(i);
        s->sectionText = "选项" + std::to_string(i);
        s->selectRate = rates[i];
        // Twice the rate, so the head count and the percentage differ and cannot be mixed up: 25 %
        // goes with 50 people.
        s->selectTotal = rates[i] * 2;
        s->maxRate = maxRate;
        q->sectionArr.push_back(s);
    }
    return q;
}

class QueResultWndsTest : public uitest::UiFixture {};

// Types "1" to "4" map to templates 0 to 3, and anything else, including an empty type, falls back
// to 2. "12" shows that the whole string is compared, not just its first digit. Colour index 6
// gives the colour of index 0 again.
TEST(QueResultWndsRules, TemplateByTypeAndPalette) {
    struct Case {
        const char* type;
        int templ;
    } cases[] = {{"1", 0}, {"2", 1}, {"3", 2}, {"4", 3}, {"", 2}, {"9", 2}, {"12", 2}};
    for (const Case& c : cases) {
        QueResult q;
        q.questionType = c.type;
        EXPECT_EQ(ResultDetailWnd::QuestionType(q), c.templ) << c.type;
    }
    EXPECT_STREQ(ResultDetailWnd::BarColour(0), "#4DC6FF");
    EXPECT_STREQ(ResultDetailWnd::BarColour(6), "#4DC6FF");  // the seventh option
    EXPECT_STREQ(ResultDetailWnd::BarColour(5), "#FFD500");
}

TEST_F(QueResultWndsTest, ChoiceAndTextQuestionsShowTheirStatistics) {
    ResultDetailWnd* wnd = ResultDetailWnd::CreateWnd(nullptr);
    ASSERT_NE(wnd, nullptr);
    // Seven options, so that the last one runs past the sixth colour; 50 is the largest rate and
    // sets the full bar.
    QueResult* single = MakeQuestion("1", "1", "喜欢吗", {25, 50, 0, 7, 1, 2, 3});
    // 15 wide characters take 30 columns and 14 take 28. Only the first is over the limit for
    // showing a text whole, and it is then cut to 26 columns.
    single->sectionArr[1]->sectionText = Repeat("中", 15);
    single->sectionArr[2]->sectionText = Repeat("中", 14);
    QueResult* multi = MakeQuestion("2", "2", "选哪些", {0, 0, 0, 0});
    for (SectionUnit* s : multi->sectionArr) s->maxRate = 1;
    QueResult* text = MakeQuestion("3", "3", "说说看", {});
    // These are plain pointers without a reference of their own, so they may be read only while
    // the window still holds the questions, that is before Close.
    std::vector<QueResult*> asked;
    wnd->SetData({single, multi, text});
    wnd->Show("期末问卷", 12, [&](QueResult* q) { asked.push_back(q); });
    single->Release();
    multi->Release();
    text->Release();
    toolkit::test::RunUntilIdle();

    EXPECT_EQ(TextUtf8(toolkit::test::Find(wnd, "title")), "期末问卷");
    EXPECT_EQ(TextUtf8(toolkit::test::Find(wnd, "submit_count")), "提交问卷人数 : 12");
    auto* list = dynamic_cast<toolkit::SListView*>(toolkit::test::Find(wnd, "containor"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 3);

    toolkit::SWindow* row0 = list->GetItemPanel(0);
    EXPECT_EQ(TextUtf8(row0->FindChildByName("itemSeq")), "1. ");
    EXPECT_EQ(TextUtf8(row0->FindChildByName("itemQue")), "【单选题】喜欢吗");
    EXPECT_EQ(TextUtf8(list->GetItemPanel(1)->FindChildByName("itemQue")), "【多选题】选哪些");
    // The row is as high as its template, its measured question and 26 per option.
    EXPECT_EQ(list->GetRowHeight(0), 26 + ResultDetailWnd::QuestionHeight(*single));
    // The height is measured with the single-choice prefix for this multiple-choice question too.
    // Both prefixes are five wide characters, so they take up the same number of columns. The four
    // options add 4 * 26 = 104.
    EXPECT_EQ(ResultDetailWnd::QuestionHeight(*multi),
              MeasureTextHeight("【单选题】选哪些", 392, 6, true, false, 12, "微软雅黑") + 4 * 26);
    auto* options = dynamic_cast<toolkit::SListView*>(row0->FindChildByName("itemList"));
    ASSERT_NE(options, nullptr);
    ASSERT_EQ(options->GetItemCount(), 7);
    // Reads the width the layout gave the bar, so it is valid only once the message loop has run.
    auto bar = [](toolkit::SListView* opts, int i) {
        return opts->GetItemPanel(i)->FindChildByName("progress")->GetWindowRect().Width();
    };
    // 25 / 50 of the full 116 pixels is 58.
    EXPECT_EQ(bar(options, 0), 58);   // 25 of the largest 50
    EXPECT_EQ(bar(options, 1), 116);  // the largest
    EXPECT_EQ(TextUtf8(options->GetItemPanel(0)->FindChildByName("Percent")), "25%");
    EXPECT_EQ(TextUtf8(options->GetItemPanel(0)->FindChildByName("Peoples")), "(50人)");
    // The style holds a parsed colour value, so the palette's text form is converted before the
    // two are compared.
    toolkit::COLORREF first = 0;
    ASSERT_TRUE(toolkit::ParseColor("#4DC6FF", &first));
    EXPECT_EQ(options->GetItemPanel(6)->FindChildByName("progress")->GetStyle().crBg, first);
    // 15 wide characters are cut to 13 with the whole text as tip; 14 stay whole.
    toolkit::SWindow* cut = options->GetItemPanel(1)->FindChildByName("text");
    EXPECT_EQ(TextUtf8(cut), Repeat("中", 13) + "...");
    EXPECT_EQ(base::WideToUtf8(cut->GetToolTipText()), Repeat("中", 15));
    EXPECT_EQ(TextUtf8(options->GetItemPanel(2)->FindChildByName("text")), Repeat("中", 14));
    // Four options take 117 pixels at the bottom of their row; all-zero options draw no bar.
    toolkit::SWindow* row1 = list->GetItemPanel(1);
    auto* multiOptions = dynamic_cast<toolkit::SListView*>(row1->FindChildByName("itemList"));
    ASSERT_NE(multiOptions, nullptr);
    EXPECT_EQ(multiOptions->GetWindowRect().Height(), 117);
    EXPECT_EQ(multiOptions->GetWindowRect().bottom, row1->GetWindowRect().bottom);
    // A rate of 0 over a largest rate of 1 gives a width of 0.
    EXPECT_EQ(bar(multiOptions, 3), 0);

    // The row has to be scrolled into view before its panel is fetched and its button clicked.
    list->EnsureVisible(2);  // below the first two questions
    toolkit::SWindow* row2 = list->GetItemPanel(2);
    EXPECT_EQ(TextUtf8(row2->FindChildByName("itemSimp")), "说说看");
    // The click reaches the callback given to Show, which receives the question of the clicked
    // row; the text question is the third record.
    ASSERT_TRUE(toolkit::test::Click(row2->FindChildByName("btn_detail")));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]->question, "说说看");
    wnd->Close();
}

TEST_F(QueResultWndsTest, AnswersAreNumberedUnderTheMeasuredQuestion) {
    QueResultWnd* wnd = QueResultWnd::CreateWnd(nullptr);
    ASSERT_NE(wnd, nullptr);
    std::vector<SectionUnit*> answers;
    for (int i = 0; i < 2; ++i) {
        answers.push_back(new SectionUnit);
        answers.back()->index = i;
        // The second answer is long enough to wrap, which is what makes its row higher than the
        // first in the last check.
        answers.back()->sectionText = i == 0 ? "很好" : Repeat("长", 80);
    }
    wnd->SetData(answers);
    for (SectionUnit* a : answers) a->Release();
    const std::string question = Repeat("问", 60);
    wnd->ShowQuestion(question);
    toolkit::test::RunUntilIdle();
    // 406 is the width the question wraps at in this window, against 392 in the list of questions;
    // gap, weight and size are the same.
    const int height = MeasureTextHeight(question, 406, 6, true, false, 12, "微软雅黑");
    EXPECT_EQ(toolkit::test::Find(wnd, "que")->GetWindowRect().Height(), height);
    auto* list = dynamic_cast<toolkit::SListView*>(toolkit::test::Find(wnd, "answer"));
    ASSERT_NE(list, nullptr);
    // The answers start below the measured question, so the list has to move down as the question
    // grows; a fixed position would fail here.
    EXPECT_GE(list->GetWindowRect().top, 60 + height);
    ASSERT_EQ(list->GetItemCount(), 2);
    // Indexes start at 0 and the numbers shown at 1, so index 0 reads "1. ".
    EXPECT_EQ(TextUtf8(list->GetItemPanel(0)->FindChildByName("seq")), "1. ");
    EXPECT_EQ(TextUtf8(list->GetItemPanel(1)->FindChildByName("seq")), "2. ");
    EXPECT_EQ(TextUtf8(list->GetItemPanel(1)->FindChildByName("detail")), Repeat("长", 80));
    EXPECT_GT(list->GetRowHeight(1), list->GetRowHeight(0));
    wnd->Close();
}

}  // namespace
