// The competition quiz's question window, always for the operator: push the question, and after the answering
// count-down and the collection publish the answer, then return to the competition list (onContinue) or end a team
// competition after its last question (onEndQuiz).
//
// Threads: UI thread only.
#pragma once

#include <functional>

#include "UI/LiveAnswer/LiveAnswerQuestionBox.h"

class LiveAnswerCompetition : public LiveAnswerQuestionBox {
public:
    static LiveAnswerCompetition* CreateWnd(toolkit::SWindow* parent);

    // Shows `question` (a reference is held) for the operator and the window over its parent control.
    void ShowQuestion(QueUnit* question, bool isLastQuestion, bool isTeamMode);
    void CollectAnswersNow();
    // As CollectAnswersNow; the statistics then offer "结束答题".
    void CollectAnswersAndEnd();
    // Shows the statistics of the shown question and offers "返回直播".
    void ShowResult(AnswerResultEx* result);
    void SetOnContinue(std::function<void(bool isLastQuestion)> fn) { onContinue_ = std::move(fn); }
    void SetOnEndQuiz(std::function<void(Completion)> fn) { onEndQuiz_ = std::move(fn); }

protected:
    explicit LiveAnswerCompetition(toolkit::SWindow* parent);
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;
    void OnQuestionShown(QueUnit* question) override;
    void OnStatisticsShown() override;
    const char* PeopleFormat() const override { return "%s人"; }

private:
    void OnMainButton();
    // Closes the window (which deletes it), then calls onContinue with `isLast`.
    void CloseAndContinue(bool isLast);
    void EnableMain(bool enable);

    bool isLastQuestion_ = false;
    bool isTeamMode_ = false;
    bool endAfterCollect_ = false;
    std::function<void(bool)> onContinue_;
    std::function<void(Completion)> onEndQuiz_;
};
