// The pass quiz's question window. The operator (role 1) steps through the quiz's questions with the main button:
// push, then (after the answering count-down and the collection) publish, then the next question or the ranking.
// Everybody else (role 0) sees the question, the count-down and the statistics without the button.
//
// Threads: UI thread only.
#pragma once

#include <functional>

#include "Service/LiveAnswer/LiveQueInfo.h"
#include "UI/LiveAnswer/LiveAnswerQuestionBox.h"

class LiveAnswerDoingAnswer : public LiveAnswerQuestionBox {
public:
    static LiveAnswerDoingAnswer* CreateWnd(toolkit::SWindow* parent);

    std::function<void(bool, Completion)> onFinish;
    std::function<void(QueUnit*, Completion)> onNextQuestion;

    // Holds `quiz` (a reference is added) and, for the operator, shows its first question; an empty list shows
    // "题目为空，无法进行答题" and closes the window.
    void SetQuizInfo(LiveQueInfo* quiz, int role);
    // Shows the quiz's question with this id; an unknown id changes nothing.
    void ShowQuestionById(const std::string& questionId);
    // The shown question's answering count-down.
    void StartAnswering();
    void CollectAnswersNow() { CollectNow(); }
    // Switches to the result's question when another is shown, then shows the statistics.
    void ShowResult(AnswerResultEx* result);

    LiveQueInfo* GetQuiz() const { return quiz_; }

protected:
    explicit LiveAnswerDoingAnswer(toolkit::SWindow* parent);
    ~LiveAnswerDoingAnswer() override;
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;
    void OnStatisticsShown() override;
    const char* PeopleFormat() const override { return "%s"; }

private:
    void OnMainButton();
    // The question after the shown one in the quiz's list, or null when it is the last.
    QueUnit* NextQuestion() const;
    void ReleaseQuiz();

    LiveQueInfo* quiz_ = nullptr;  // one reference held
};
