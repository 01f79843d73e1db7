// The pass quiz's question window on the manual clock: the operator's button states with success and failure, the
// count-down and the delayed collection, statistics, the empty quiz, late completions and held records.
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
#include "UI/LiveAnswer/LiveAnswerDoingAnswer.h"
#include "base/TextConv.h"
#include "src/UI/UiTestEnv.h"
#include "toolkit/SStockControls.h"
#include "toolkit/TestDriver.h"
#include "win/Clock.h"

namespace {

using liveanswertest::Parse;

// Two questions: q1 with three options (B right), q2 multiple choice with seven options.
const char kQuiz[] = R"({"activityName":"闯关","answerType":1,"questionCount":2,"questionList":[
  {"questionId":"q1","questionName":"1+1=?","questionType":"1","sort":1,"answerTimes":10,"options":[
    {"optionId":"a","optionContent":"1"},{"optionId":"b","optionContent":"2","isCorrect":1},
    {"optionId":"c","optionContent":"3&4"}]},
  {"questionId":"q2","questionName":"选出偶数","questionType":"2","sort":2,"answerTimes":0,"options":[
    {"optionId":"a","optionContent":"1"},{"optionId":"b","optionContent":"2","isCorrect":1},
    {"optionId":"c","optionContent":"3"},{"optionId":"d","optionContent":"4","isCorrect":1},
    {"optionId":"e","optionContent":"5"},{"optionId":"f","optionContent":"6","isCorrect":1},
    {"optionId":"g","optionContent":"7"}]}]})";

// Builds the reply a collection would deliver. `counts` follows the order of the question's
// options. The caller owns the returned reference and releases it after handing the record to the
// completion.
AnswerResultEx* Result(const std::string& id, int correct, int error, std::vector<int> counts) {
    auto* r = new AnswerResultEx();
    r->questionId = id;
    r->correctCount = correct;
    r->errorCount = error;
    for (int n : counts) r->options.push_back({"", n, "", false});
    return r;
}

// Opens the question window over a button of a plain owner window. The window's requests go out
// through its `on...` callbacks; the tests keep the completions they receive and call them by
// hand, so a reply can succeed, fail or come too late at a chosen moment.
class LiveAnswerDoingAnswerTest : public uitest::UiFixture {
protected:
    void SetUp() override {
        uitest::UiFixture::SetUp();
        owner_ = new WndBase();
        ASSERT_NE(owner_->Create(nullptr, 100, 100, 900, 700), nullptr);
        ASSERT_TRUE(owner_->CreateChildren(R"(<button name="btn_live_answer" pos="300,300,@80,@30"/>)"));
        parent_ = toolkit::test::Find(owner_, "btn_live_answer");
        registry_ = liveanswertest::UseWndManager();
        quiz_ = LiveAnswerJson::ReadLiveQueInfo(Parse(kQuiz));
        ASSERT_EQ(quiz_->questionList.size(), 2u);
    }
    void TearDown() override {
        clock_->Advance(1500);  // warning toasts end with their tests
        toolkit::test::RunUntilIdle();
        // Gives up the fixture's own reference; a test that replaces `quiz_` must therefore leave
        // a valid record in it.
        quiz_->Release();
        if (owner_->IsWindow()) owner_->DestroyWindow();
        uitest::UiFixture::TearDown();
    }
    LiveAnswerDoingAnswer* Open() { return GetOrCreateBox<LiveAnswerDoingAnswer>(registry_, parent_); }
    // Asks the registry instead of the window, because a pointer to a closed window may no longer
    // be used.
    bool Registered() { return registry_->FindWnd(IWndManager::KeyOf<LiveAnswerDoingAnswer>()) != nullptr; }
    // Moves the clock first and then runs the message loop, so that work falling due in this step
    // has been handled before the next expectation.
    void Tick(int ms) {
        clock_->Advance(ms);
        toolkit::test::RunUntilIdle();
    }
    // Static controls give the text they display; other controls, such as the main button, go
    // through the test driver. An unknown name yields "<missing>", which fails the comparison
    // instead of dereferencing null.
    static std::string Text(toolkit::SHostWnd* w, const char* name) {
        auto* t = w->FindChildByName2<toolkit::SStatic>(name);
        if (t) return base::WideToUtf8(t->GetDisplayText());
        toolkit::SWindow* c = w->FindChildByName(name);
        return c ? toolkit::test::TextUtf8(c) : "<missing>";
    }

    win::ScopedManualClock clock_;
    WndBase* owner_ = nullptr;
    toolkit::SWindow* parent_ = nullptr;
    IWndManager* registry_ = nullptr;
    LiveQueInfo* quiz_ = nullptr;
};

// Walks one question through push, count-down, collection, publishing and the step to the next.
// One button drives all of it, so its text and enabled state tell the stage. A completion code of
// 0 is success; other codes used here are failures that leave the stage open to another try.
TEST_F(LiveAnswerDoingAnswerTest, TheOperatorPushesCountsDownCollectsPublishesAndMovesOn) {
    LiveAnswerDoingAnswer* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    LiveAnswerQuestionBox::Completion push, publish;
    LiveAnswerQuestionBox::CollectCompletion collect;
    std::vector<std::string> collected;
    std::vector<std::string> nexts;
    wnd->onPushQuestion = [&](QueUnit*, LiveAnswerQuestionBox::Completion c) { push = std::move(c); };
    wnd->onCollectAnswers = [&](const std::string& id, LiveAnswerQuestionBox::CollectCompletion c) {
        collected.push_back(id);
        collect = std::move(c);
    };
    wnd->onPublishAnswer = [&](AnswerResultEx*, LiveAnswerQuestionBox::Completion c) { publish = std::move(c); };
    // The completion is dropped here, yet the window shows q2 right after the click: moving on
    // does not wait for a reply.
    wnd->onNextQuestion = [&](QueUnit* q, LiveAnswerQuestionBox::Completion) { nexts.push_back(q->questionId); };
    wnd->SetQuizInfo(quiz_, 1);
    toolkit::SWindow* main = wnd->FindChildByName("btn_show_topic");
    EXPECT_EQ(Text(wnd, "text_total_topic"), "2");
    EXPECT_EQ(Text(wnd, "text_topic_desc"), "1+1=?");
    EXPECT_EQ(Text(wnd, "text_2"), "3&4");
    EXPECT_EQ(wnd->FindChildByName2<toolkit::STabCtrl>("tab_1")->GetCurSel(), 1);  // the right answer's mark
    EXPECT_FALSE(wnd->FindChildByName("window_topic_3")->IsVisible());
    // 54 for each visible option plus a fixed part: 3 × 54 + 200 = 362. Elsewhere in these tests
    // the fixed part is 160 for an observer without results, and showing results adds 40 for
    // operator and observer alike.
    EXPECT_EQ(wnd->GetNativeWindowRect().Height(), 3 * 54 + 200);
    liveanswertest::ExpectRendered(wnd, "live_answer_doing.png");

    // Push: failure leaves the button usable; success starts the count-down.
    toolkit::test::Click(main);
    EXPECT_TRUE(main->IsDisabled());
    push(3, "网络异常");
    EXPECT_FALSE(main->IsDisabled());
    EXPECT_EQ(Text(wnd, "btn_show_topic"), "推送题目");
    toolkit::test::Click(main);
    push(0, "");
    EXPECT_EQ(Text(wnd, "btn_show_topic"), "答题中");
    EXPECT_EQ(Text(wnd, "text_time_count"), "10s");
    // Ten steps of one second take the text from "10s" to "0s". Reaching zero does not collect
    // yet; the operator's window waits a further 5 s, checked below to the millisecond with 4999 +
    // 1.
    for (int s = 9; s >= 0; --s) {
        Tick(1000);
        EXPECT_EQ(Text(wnd, "text_time_count"), std::to_string(s) + "s");
    }
    EXPECT_EQ(Text(wnd, "btn_show_topic"), "收集答案中");
    Tick(4999);
    EXPECT_TRUE(collected.empty());
    Tick(1);
    EXPECT_EQ(collected, std::vector<std::string>{"q1"});

    // Collection: failure offers a second try.
    collect(3, "网络异常", nullptr);
    EXPECT_EQ(Text(wnd, "btn_show_topic"), "重新收集答案");
    // The second try asks at once: no time passes between this click and the next expectation, so
    // the 5 s wait is not repeated.
    toolkit::test::Click(main);
    EXPECT_EQ(collected.size(), 2u);
    // Nobody answered, the case in which an option's share has no total to divide by. The bar must
    // then be 0 wide and the texts must show 0.
    AnswerResultEx* r1 = Result("q1", 0, 0, {0, 0, 0});
    collect(0, "", r1);
    // The test gives up its reference although the publish step still follows, so the window has
    // to hold the result itself.
    r1->Release();
    EXPECT_EQ(Text(wnd, "text_answer_peoples"), "0人参与答题");
    EXPECT_EQ(Text(wnd, "text_answer_people_1"), "0");  // "%s" without "人" in this window
    EXPECT_EQ(wnd->FindChildByName("img_rate_0")->GetWindowRect().Width(), 0);
    EXPECT_EQ(wnd->GetNativeWindowRect().Height(), 3 * 54 + 240);
    EXPECT_EQ(Text(wnd, "btn_show_topic"), "公布答案");

    // Publish: failure shows its text and stays; success waits 5 s before "查看下一题" is usable.
    toolkit::test::Click(main);
    publish(5, "发布失败");
    EXPECT_FALSE(main->IsDisabled());
    toolkit::test::Click(main);
    publish(0, "");
    EXPECT_EQ(Text(wnd, "btn_show_topic"), "查看下一题");
    EXPECT_TRUE(main->IsDisabled());
    // Four seconds must not be enough and the fifth must be, which fixes the wait at 5 s. The
    // button already carries its new text while it is still disabled.
    for (int s = 0; s < 4; ++s) Tick(1000);
    EXPECT_TRUE(main->IsDisabled());
    Tick(1000);
    EXPECT_FALSE(main->IsDisabled());
    toolkit::test::Click(main);
    EXPECT_EQ(nexts, std::vector<std::string>{"q2"});
    EXPECT_EQ(wnd->GetQuestion()->questionId, "q2");
    EXPECT_EQ(Text(wnd, "btn_show_topic"), "推送题目");
    EXPECT_TRUE(wnd->FindChildByName("window_topic_5")->IsVisible());  // seven options show six
    EXPECT_EQ(wnd->GetNativeWindowRect().Height(), 6 * 54 + 200);
    wnd->Close();
}

// q2 has an answering time of 0 and is shown to an observer, so the count-down starts at "0s" and
// only the observer's 1 s delay separates the start from the collection.
TEST_F(LiveAnswerDoingAnswerTest, NoAnsweringTimeCollectsAndMultipleChoiceShowsItsLines) {
    LiveAnswerDoingAnswer* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    LiveAnswerQuestionBox::CollectCompletion collect;
    wnd->onCollectAnswers = [&](const std::string&, LiveAnswerQuestionBox::CollectCompletion c) {
        collect = std::move(c);
    };
    wnd->SetQuizInfo(quiz_, 0);  // observer: nothing shown until told
    wnd->ShowQuestionById("q2");
    EXPECT_FALSE(wnd->FindChildByName("btn_show_topic")->IsVisible());
    EXPECT_EQ(wnd->GetNativeWindowRect().Height(), 6 * 54 + 160);
    wnd->StartAnswering();
    EXPECT_EQ(Text(wnd, "text_time_count"), "0s");
    Tick(999);
    EXPECT_FALSE(collect);
    Tick(1);  // an observer collects 1 s later
    // Asserted, not just expected: calling an empty std::function on the next lines would throw.
    ASSERT_TRUE(collect);
    // 15000 right and 5000 wrong answers make 20000 participants. From ten thousand on the text
    // counts in 万 with one decimal, giving "1.5万" and "2.0万", while 5000 stays in full. The
    // letters BDF are the positions of the right options b, d and f.
    AnswerResultEx* r = Result("q2", 15000, 5000, {1, 15000, 0, 0, 0, 0, 0});
    collect(0, "", r);
    r->Release();
    EXPECT_TRUE(wnd->FindChildByName("window_multiple_answer")->IsVisible());
    EXPECT_EQ(Text(wnd, "text_multiple_answer_0"), "BDF：1.5万人");
    EXPECT_EQ(Text(wnd, "text_multiple_answer_1"), "其它：5000人");
    EXPECT_EQ(Text(wnd, "text_answer_peoples"), "2.0万人参与答题");
    EXPECT_EQ(wnd->GetNativeWindowRect().Height(), 6 * 54 + 200);
    wnd->Close();
}

TEST_F(LiveAnswerDoingAnswerTest, EmptyQuizClosesAndLateCompletionsReachNeitherTheClosedWindowNorItsSuccessor) {
    LiveQueInfo* empty = LiveAnswerJson::ReadLiveQueInfo(Parse(R"({"questionCount":0,"questionList":[]})"));
    LiveAnswerDoingAnswer* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    wnd->SetQuizInfo(empty, 1);
    // SetQuizInfo closes the window by itself when there are no questions, so `wnd` is not touched
    // after that call.
    EXPECT_FALSE(Registered());
    empty->Release();
    Tick(1500);  // the warning toast ends

    wnd = Open();
    LiveAnswerQuestionBox::Completion push;
    wnd->onPushQuestion = [&](QueUnit*, LiveAnswerQuestionBox::Completion c) { push = std::move(c); };
    wnd->SetQuizInfo(quiz_, 1);
    toolkit::test::Click(wnd->FindChildByName("btn_show_topic"));
    wnd->Close();
    // The successor has the same class and registry key as the closed window, so neither may be
    // used to decide whom a late completion belongs to.
    LiveAnswerDoingAnswer* successor = Open();
    successor->SetQuizInfo(quiz_, 1);
    push(0, "");  // the closed window's completion
    EXPECT_EQ(Text(successor, "btn_show_topic"), "推送题目");
    // A push wrongly taken as the successor's would have started a count-down and left a timer
    // waiting.
    EXPECT_EQ(timer_.Pending(), 0u);
    successor->Close();
}

TEST_F(LiveAnswerDoingAnswerTest, TheShownQuestionOutlivesAReorderAndANewDescription) {
    LiveAnswerDoingAnswer* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    std::vector<std::string> pushed;
    wnd->onPushQuestion = [&](QueUnit* q, LiveAnswerQuestionBox::Completion) { pushed.push_back(q->questionId); };
    wnd->SetQuizInfo(quiz_, 1);
    QueUnit* shown = wnd->GetQuestion();
    std::swap(quiz_->questionList[0], quiz_->questionList[1]);  // the service reorders its list
    quiz_->Release();                                           // and replaces its description
    // The new description contains the same ids, so an id alone could not tell the old question
    // from the new one. The pointer comparison below shows that the window still holds the very
    // unit it displayed, kept alive after the old description was released.
    quiz_ = LiveAnswerJson::ReadLiveQueInfo(Parse(kQuiz));
    toolkit::test::Click(wnd->FindChildByName("btn_show_topic"));
    EXPECT_EQ(pushed, std::vector<std::string>{"q1"});
    EXPECT_EQ(wnd->GetQuestion(), shown);
    wnd->Close();
}

}  // namespace
