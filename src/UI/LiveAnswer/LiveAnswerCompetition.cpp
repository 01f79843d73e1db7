/*
 * Takes one competition question from push to published answer with a single main button, whose
 * next action is held in state_. A push that succeeds starts the countdown; once the statistics
 * are shown, the button publishes the answer or ends the quiz, and after publishing it returns to
 * the list or ends a team competition. The requests are answered through completions, which check
 * that the window is still alive before they touch it.
 */
#include "UI/LiveAnswer/LiveAnswerCompetition.h"

#include "UI/PopupTip.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"
#include "toolkit/SStockControls.h"

namespace {
const char kScore[] = "%d分";
const wchar_t kAnswering[] = L"答题中";
const wchar_t kCollecting[] = L"收集答案中";
const wchar_t kPublish[] = L"公布答案";
const wchar_t kContinue[] = L"继续推题";
const wchar_t kEnd[] = L"结束答题";
const wchar_t kBackToLive[] = L"返回直播";
constexpr int kScorePage = 1;
}  // namespace

LiveAnswerCompetition* LiveAnswerCompetition::CreateWnd(toolkit::SWindow* parent) {
    auto* wnd = new LiveAnswerCompetition(parent);
    if (!wnd->CreateBox(0, 0)) return nullptr;  // the final message deleted the object
    return wnd;
}

LiveAnswerCompetition::LiveAnswerCompetition(toolkit::SWindow* parent) : LiveAnswerQuestionBox(parent) {}

bool LiveAnswerCompetition::OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) {
    LiveAnswerQuestionBox::OnInitDialog(focusWnd, initParam);
    isLastQuestion_ = isTeamMode_ = endAfterCollect_ = false;
    // Initialisation clears both handlers, so SetOnContinue and SetOnEndQuiz have to be called
    // after it.
    onContinue_ = nullptr;
    onEndQuiz_ = nullptr;
    if (auto* tab = FindChildByName2<toolkit::STabCtrl>("tab_topicNum_score")) tab->SetCurSel(kScorePage);
    return false;
}

void LiveAnswerCompetition::ShowQuestion(QueUnit* question, bool isLastQuestion, bool isTeamMode) {
    isLastQuestion_ = isLastQuestion;
    isTeamMode_ = isTeamMode;
    state_ = State::PushQuestion;
    // Set before the question is shown, because OnQuestionShown shows and enables the close button
    // for role 1.
    role_ = 1;
    ShowQuestionView(question);
    ShowCenter();
}

void LiveAnswerCompetition::OnQuestionShown(QueUnit* question) {
    if (auto* score = FindChildByName("text_score")) {
        // A questionScore of 5 gives "5分".
        score->SetWindowText(base::Utf8ToWide(base::StrFormat(kScore, question->questionScore)));
    }
    if (btnClose_) {
        btnClose_->SetVisible(role_ == 1, true);
        btnClose_->EnableWindow(role_ == 1, true);
    }
}

void LiveAnswerCompetition::CollectAnswersNow() {
    if (btnClose_) btnClose_->SetVisible(false, true);
    CollectNow();
}

void LiveAnswerCompetition::CollectAnswersAndEnd() {
    // Set before collecting, since OnStatisticsShown reads it to choose between publishing and
    // ending. In this class it is cleared again by OnInitDialog.
    endAfterCollect_ = true;
    CollectAnswersNow();
}

void LiveAnswerCompetition::ShowResult(AnswerResultEx* result) {
    ShowStatistics(result);
    if (btnClose_) btnClose_->SetVisible(false, true);
    // Set after ShowStatistics, so this text and state replace whatever OnStatisticsShown may have
    // chosen; the next click then goes to CloseAndContinue.
    SetMainButton(kBackToLive, true);
    state_ = State::Continue;
}

void LiveAnswerCompetition::OnStatisticsShown() {
    SetMainButton(endAfterCollect_ ? kEnd : kPublish, true);
    state_ = endAfterCollect_ ? State::EndQuiz : State::PublishAnswer;
}

void LiveAnswerCompetition::EnableMain(bool enable) {
    if (btnMain_) btnMain_->EnableWindow(enable, true);
}

void LiveAnswerCompetition::CloseAndContinue(bool isLast) {
    // Close deletes the window: what the call needs is taken first.
    auto onContinue = onContinue_;
    Close();
    if (onContinue) onContinue(isLast);
}

void LiveAnswerCompetition::OnMainButton() {
    // Disabled before the request goes out, so a second click cannot send it again while the
    // answer is pending.
    EnableMain(false);
    auto alive = AliveCheck();
    switch (state_) {
        case State::PushQuestion:
            if (btnClose_) btnClose_->EnableWindow(false, true);
            if (!onPushQuestion || !question_) return;
            onPushQuestion(question_, [this, alive](int code, const std::string&) {
                if (!alive()) return;
                if (code != 0) {
                    // state_ is still PushQuestion after a failure, so enabling the buttons lets
                    // the operator push the same question again or close.
                    EnableMain(true);
                    if (btnClose_) btnClose_->EnableWindow(true, true);
                    return;
                }
                if (btnClose_) btnClose_->SetVisible(false, true);
                // state_ is not advanced here; the disabled button is what prevents a second push
                // during the countdown.
                SetMainButton(kAnswering, false);
                StartCountdown();
            });
            return;
        case State::PublishAnswer:
            if (!onPublishAnswer || !result_) return;
            onPublishAnswer(result_, [this, alive](int code, const std::string& text) {
                if (!alive()) return;
                // Enabled on both outcomes: after a failure state_ is still PublishAnswer and the
                // click retries, after a success it takes the state chosen below.
                EnableMain(true);
                if (code != 0) {
                    PopupTip::ShowWarning(text, nullptr);
                    return;
                }
                // Both flags are needed: the last question of a team competition ends the quiz,
                // while the last one of a personal competition continues to the list with isLast
                // true.
                const bool end = isTeamMode_ && isLastQuestion_;
                SetMainButton(end ? kEnd : kContinue, true);
                state_ = end ? State::EndQuiz : State::Continue;
            });
            return;
        case State::Continue:
            CloseAndContinue(isLastQuestion_);
            return;
        case State::Recollect:
            SetMainButton(kCollecting, false);
            Collect();
            return;
        case State::EndQuiz:
            if (!onEndQuiz_) return;
            onEndQuiz_([this, alive](int code, const std::string&) {
                if (!alive()) return;
                if (code != 0) {
                    EnableMain(true);
                    return;
                }
                // Close deletes the window, so nothing of it may be used after this call.
                Close();
            });
            return;
    }
}

bool LiveAnswerCompetition::_HandleEvent(toolkit::EventArgs* evt) {
    if (evt->GetID() == toolkit::EVT_CMD) {
        if (evt->nameFrom == "btn_show_topic") {
            OnMainButton();
            return true;
        }
        // Unlike the Continue state, this reports false even when the last question is shown.
        if (evt->nameFrom == "btn_close") {
            // The close button also returns to the list.
            CloseAndContinue(false);
            return true;
        }
    }
    return LiveAnswerQuestionBox::_HandleEvent(evt);
}
