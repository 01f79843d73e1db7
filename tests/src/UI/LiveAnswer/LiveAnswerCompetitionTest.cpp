// The competition quiz's question window: each main-button state with success and failure, the close button, the
// end after collection, the team's last question, and late completions.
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
#include "UI/LiveAnswer/LiveAnswerCompetition.h"
#include "base/TextConv.h"
#include "src/UI/UiTestEnv.h"
#include "toolkit/SStockControls.h"
#include "toolkit/TestDriver.h"
#include "win/Clock.h"

namespace {

using liveanswertest::Parse;

// Option "a" is the correct one and the score of 20 comes back as the text "20分". Result() below
// reuses the ids c1, a and b, so a change here must be made there too.
const char kQuiz[] = R"({"answerType":3,"questionCount":1,"questionList":[
  {"questionId":"c1","questionName":"谁最快","questionType":"1","sort":1,"answerTimes":3,"questionScore":20,
   "options":[{"optionId":"a","optionContent":"甲","isCorrect":1},{"optionId":"b","optionContent":"乙"}]}]})";

// The fixture plays the service. The window's requests are answered by nobody but the test: Open
// stores each completion, and the test calls it later with the code and text it wants, where 0
// means success and any other code a failure. That lets a test look at the window while a request
// is pending.
class LiveAnswerCompetitionTest : public uitest::UiFixture {
protected:
    void SetUp() override {
        uitest::UiFixture::SetUp();
        owner_ = new WndBase();
        // The quiz window is opened against a button inside a real owner window, so both must
        // exist before Open is called.
        ASSERT_NE(owner_->Create(nullptr, 100, 100, 900, 700), nullptr);
        ASSERT_TRUE(owner_->CreateChildren(R"(<button name="btn_live_answer" pos="300,300,@80,@30"/>)"));
        parent_ = toolkit::test::Find(owner_, "btn_live_answer");
        registry_ = liveanswertest::UseWndManager();
        quiz_ = LiveAnswerJson::ReadLiveQueInfo(Parse(kQuiz));
        ASSERT_EQ(quiz_->questionList.size(), 1u);
    }
    void TearDown() override {
        clock_->Advance(1500);  // warning toasts end with their tests
        toolkit::test::RunUntilIdle();
        // Drops the reference that ReadLiveQueInfo handed to the fixture.
        quiz_->Release();
        if (owner_->IsWindow()) owner_->DestroyWindow();
        uitest::UiFixture::TearDown();
    }
    // Wires the callbacks anew on every call, so it also serves for a window made after the
    // previous one closed. The handlers capture the fixture, and each new request overwrites the
    // completion stored before it.
    LiveAnswerCompetition* Open() {
        auto* wnd = GetOrCreateBox<LiveAnswerCompetition>(registry_, parent_);
        wnd->onPushQuestion = [this](QueUnit*, LiveAnswerQuestionBox::Completion c) { push_ = std::move(c); };
        wnd->onCollectAnswers = [this](const std::string&, LiveAnswerQuestionBox::CollectCompletion c) {
            collect_ = std::move(c);
        };
        wnd->onPublishAnswer = [this](AnswerResultEx*, LiveAnswerQuestionBox::Completion c) {
            publish_ = std::move(c);
        };
        wnd->SetOnContinue([this](bool last) { continued_.push_back(last); });
        wnd->SetOnEndQuiz([this](LiveAnswerQuestionBox::Completion c) { end_ = std::move(c); });
        return wnd;
    }
    // Closing the window takes it out of the registry, so a missing entry is how the tests see
    // that it has closed.
    bool Registered() { return registry_->FindWnd(IWndManager::KeyOf<LiveAnswerCompetition>()) != nullptr; }
    // Static controls are read through the text they display, other controls through the test
    // driver. A child that does not exist gives "<missing>", so the comparison fails with a
    // readable message where a null pointer would end the run.
    static std::string Text(toolkit::SHostWnd* w, const char* name) {
        auto* t = w->FindChildByName2<toolkit::SStatic>(name);
        if (t) return base::WideToUtf8(t->GetDisplayText());
        toolkit::SWindow* c = w->FindChildByName(name);
        return c ? toolkit::test::TextUtf8(c) : "<missing>";
    }
    // Three right and one wrong answer make the 4 participants and the bars of 3/4 and 1/4 checked
    // later. The caller owns the returned reference and must release it.
    AnswerResultEx* Result() {
        auto* r = new AnswerResultEx();
        r->questionId = "c1";
        r->correctCount = 3;
        r->errorCount = 1;
        r->options = {{"a", 3, "", true}, {"b", 1, "", false}};
        return r;
    }
    // Pushes, counts down and collects the shown question.
    void RunToStatistics(LiveAnswerCompetition* wnd) {
        toolkit::test::Click(wnd->FindChildByName("btn_show_topic"));
        // The click has to come first, because it is what fills push_ for this question.
        push_(0, "");
        // The clock moves in steps of one second with the queue emptied in between, so work due at
        // each second runs before the next one begins.
        for (int i = 0; i < 3; ++i) {
            clock_->Advance(1000);
            toolkit::test::RunUntilIdle();
        }
        clock_->Advance(5000);
        toolkit::test::RunUntilIdle();
        ASSERT_TRUE(collect_);
        AnswerResultEx* r = Result();
        // The caller's reference is released right after the call, while the window's statistics
        // are still read later, so the window may not rely on it.
        collect_(0, "", r);
        r->Release();
    }

    // Time moves only through Advance. As a member it is in place before SetUp creates a window.
    win::ScopedManualClock clock_;
    WndBase* owner_ = nullptr;
    toolkit::SWindow* parent_ = nullptr;
    IWndManager* registry_ = nullptr;
    LiveQueInfo* quiz_ = nullptr;
    LiveAnswerQuestionBox::Completion push_, publish_, end_;
    LiveAnswerQuestionBox::CollectCompletion collect_;
    // One entry per continue call, holding its flag. An empty list shows that the window never
    // asked to continue.
    std::vector<bool> continued_;
};

// The end is offered only when the question is both the last and a team's. A person's last
// question still offers to continue and passes true on, so the caller can tell.
TEST_F(LiveAnswerCompetitionTest, PublishingOffersContinueToAPersonAndEndToATeamsLastQuestion) {
    struct Case {
        bool last;
        bool team;
        const char* offered;
    } cases[] = {{true, true, "结束答题"}, {true, false, "继续推题"}, {false, true, "继续推题"}};
    for (const Case& c : cases) {
        // Cleared so that the comparison at the end of the pass sees this window's calls alone.
        continued_.clear();
        LiveAnswerCompetition* wnd = Open();
        ASSERT_NE(wnd, nullptr);
        wnd->ShowQuestion(quiz_->questionList[0], c.last, c.team);
        EXPECT_EQ(Text(wnd, "text_score"), "20分");
        EXPECT_EQ(wnd->FindChildByName2<toolkit::STabCtrl>("tab_topicNum_score")->GetCurSel(), 1);
        toolkit::SWindow* close = wnd->FindChildByName("btn_close");
        toolkit::SWindow* main = wnd->FindChildByName("btn_show_topic");
        EXPECT_TRUE(close->IsVisible());

        // Push failure: both buttons usable again.
        toolkit::test::Click(main);
        EXPECT_TRUE(close->IsDisabled());
        push_(3, "网络异常");
        EXPECT_FALSE(main->IsDisabled());
        EXPECT_FALSE(close->IsDisabled());
        RunToStatistics(wnd);
        EXPECT_FALSE(close->IsVisible());
        EXPECT_EQ(Text(wnd, "text_answer_people_0"), "3人");
        EXPECT_EQ(Text(wnd, "text_answer_peoples"), "4人参与答题");
        // Bars: 3 of 4 and 1 of 4 of the option row's width.
        toolkit::test::RunUntilIdle();
        // The row must have a width, or bars of 0 would match 0. For a row of 401 the bars are 300
        // and 100, since the cast cuts 300.75 and 100.25 down, and the expected values have to be
        // cut the same way.
        const int row = wnd->FindChildByName("window_topic_0")->GetWindowRect().Width();
        EXPECT_GT(row, 0);
        EXPECT_EQ(wnd->FindChildByName("img_rate_0")->GetWindowRect().Width(), static_cast<int>(row * 0.75));
        EXPECT_EQ(wnd->FindChildByName("img_rate_1")->GetWindowRect().Width(), static_cast<int>(row * 0.25));
        EXPECT_TRUE(wnd->FindChildByName("img_rate_1")->IsVisible());
        EXPECT_EQ(Text(wnd, "btn_show_topic"), "公布答案");

        // A failed publish leaves the label and the enabled button as they were, so the same click
        // tries again.
        toolkit::test::Click(main);
        publish_(5, "发布失败");
        EXPECT_EQ(Text(wnd, "btn_show_topic"), "公布答案");
        EXPECT_FALSE(main->IsDisabled());
        toolkit::test::Click(main);
        publish_(0, "");
        EXPECT_EQ(Text(wnd, "btn_show_topic"), c.offered);
        toolkit::test::Click(main);
        // Converted to std::string because comparing two char pointers would compare addresses and
        // not the words.
        if (std::string(c.offered) == "结束答题") {
            end_(1, "");  // failure: stays
            EXPECT_TRUE(Registered());
            EXPECT_FALSE(main->IsDisabled());
            toolkit::test::Click(main);
            end_(0, "");
            EXPECT_FALSE(Registered());
            EXPECT_TRUE(continued_.empty());
        } else {
            EXPECT_FALSE(Registered());
            // Exactly one call with the case's own flag: true for a person's last question, false
            // for a team's earlier one.
            EXPECT_EQ(continued_, std::vector<bool>{c.last});
        }
    }
}

// The window is shown as a team's last question, yet the close button reports false: closing skips
// the question and does not pass the last flag on.
TEST_F(LiveAnswerCompetitionTest, CloseButtonContinuesWithFalseAndCollectAndEndOffersTheEnd) {
    LiveAnswerCompetition* wnd = Open();
    wnd->ShowQuestion(quiz_->questionList[0], true, true);
    toolkit::test::Click(wnd->FindChildByName("btn_close"));
    EXPECT_FALSE(Registered());
    EXPECT_EQ(continued_, std::vector<bool>{false});

    wnd = Open();
    wnd->ShowQuestion(quiz_->questionList[0], false, true);
    // Nothing was pushed here. The window goes straight to collecting, so the countdown must be
    // hidden and collect_ is filled without a click.
    wnd->CollectAnswersAndEnd();
    EXPECT_EQ(Text(wnd, "btn_show_topic"), "收集答案中");
    EXPECT_FALSE(wnd->FindChildByName("window_time_count")->IsVisible());
    // A failure comes with no result object. The main button then becomes the retry, and its click
    // stores a fresh completion in collect_.
    collect_(4, "服务器错误", nullptr);
    EXPECT_EQ(Text(wnd, "btn_show_topic"), "重新收集答案");
    toolkit::test::Click(wnd->FindChildByName("btn_show_topic"));
    AnswerResultEx* r = Result();
    collect_(0, "", r);
    r->Release();
    // The end is offered although the question was shown as not the last, because the quiz was
    // told to end.
    EXPECT_EQ(Text(wnd, "btn_show_topic"), "结束答题");

    // ShowResult: back to the live room.
    r = Result();
    wnd->ShowResult(r);
    r->Release();
    EXPECT_EQ(Text(wnd, "btn_show_topic"), "返回直播");
    EXPECT_TRUE(wnd->GetNativeWindowRect().Height() == 2 * 54 + 240);
    liveanswertest::ExpectRendered(wnd, "live_answer_doing_result.png");
    toolkit::test::Click(wnd->FindChildByName("btn_show_topic"));
    // The list was not cleared in between: the first false is from the close button, the second
    // from going back to the live room.
    EXPECT_EQ(continued_, (std::vector<bool>{false, false}));
}

TEST_F(LiveAnswerCompetitionTest, ALateCompletionChangesNeitherTheClosedWindowNorItsSuccessor) {
    LiveAnswerCompetition* wnd = Open();
    wnd->ShowQuestion(quiz_->questionList[0], false, false);
    toolkit::test::Click(wnd->FindChildByName("btn_show_topic"));
    // A copy, so the closed window's completion stays callable whatever the successor's handlers
    // put into push_.
    auto latePush = push_;
    wnd->Close();
    LiveAnswerCompetition* successor = Open();
    successor->ShowQuestion(quiz_->questionList[0], false, false);
    latePush(0, "");
    EXPECT_EQ(Text(successor, "btn_show_topic"), "推送题目");
    // A successful push starts a countdown in a live window. No pending timer shows that neither
    // window started one.
    EXPECT_EQ(timer_.Pending(), 0u);
    successor->Close();
}

}  // namespace
