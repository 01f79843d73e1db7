/*
 * Drives the quiz from question to question with a small state machine: state_ decides what the
 * one main button does. A press in PushQuestion hands the question to onPushQuestion and, on
 * success, starts the base's count-down; the base then collects and shows the statistics, and
 * OnStatisticsShown arms PublishAnswer. Publishing leads to Continue, which either returns to
 * PushQuestion with the next question or, after the last, calls onFinish and closes. A failed
 * collection leads to Recollect. The shown question and its result are held by the base, the quiz
 * by this class.
 */
#include "UI/LiveAnswer/LiveAnswerDoingAnswer.h"

#include "Service/Timer/ITimer.h"
#include "UI/PopupTip.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"

namespace {
const char kEmptyQuiz[] = "题目为空，无法进行答题";
const wchar_t kAnswering[] = L"答题中";
const wchar_t kPublish[] = L"公布答案";
const wchar_t kPush[] = L"推送题目";
const wchar_t kNext[] = L"查看下一题";
const wchar_t kRanking[] = L"查看排行榜";
constexpr int kSecondMs = 1000;
constexpr int kContinueDelayTicks = 5;
}  // namespace

LiveAnswerDoingAnswer* LiveAnswerDoingAnswer::CreateWnd(toolkit::SWindow* parent) {
    auto* wnd = new LiveAnswerDoingAnswer(parent);
    if (!wnd->CreateBox(0, 0)) return nullptr;  // the final message deleted the object
    return wnd;
}

LiveAnswerDoingAnswer::LiveAnswerDoingAnswer(toolkit::SWindow* parent) : LiveAnswerQuestionBox(parent) {}

LiveAnswerDoingAnswer::~LiveAnswerDoingAnswer() { ReleaseQuiz(); }

void LiveAnswerDoingAnswer::ReleaseQuiz() {
    base::SafeRelease(quiz_);
    quiz_ = nullptr;
}

bool LiveAnswerDoingAnswer::OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) {
    LiveAnswerQuestionBox::OnInitDialog(focusWnd, initParam);
    ReleaseQuiz();
    // Callbacks are cleared here and in the base's version, so the owner has to set them after the
    // window was initialised.
    onFinish = nullptr;
    onNextQuestion = nullptr;
    return false;
}

bool LiveAnswerDoingAnswer::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                                 win::LRESULT& result) {
    const bool handled = LiveAnswerQuestionBox::ProcessWindowMessage(hwnd, msg, wp, lp, result);
    // The quiz goes after the base's handling, so code run by the destroyed event can still read
    // it through GetQuiz.
    if (msg == win::WM_DESTROY) ReleaseQuiz();
    return handled;
}

void LiveAnswerDoingAnswer::SetQuizInfo(LiveQueInfo* quiz, int role) {
    state_ = State::PushQuestion;
    // The new reference is taken before the old one is dropped, because the same quiz may be
    // passed again and could otherwise be freed in between.
    if (quiz) quiz->AddRef();
    ReleaseQuiz();
    quiz_ = quiz;
    role_ = role;
    if (auto* total = FindChildByName("text_total_topic")) {
        total->SetWindowText(base::Utf8ToWide(base::StrFormat("%d", quiz_ ? quiz_->questionCount : 0)));
    }
    if (!quiz_ || quiz_->questionList.empty()) {
        PopupTip::ShowWarning(std::string(kEmptyQuiz), nullptr);
        Close();
        return;
    }
    // A question already on show stays the current one; the first of the list is taken only when
    // there is none.
    if (role_ == 1) ShowQuestionView(question_ ? question_ : quiz_->questionList.front());
    ShowCenter();
}

void LiveAnswerDoingAnswer::ShowQuestionById(const std::string& questionId) {
    if (!quiz_) return;
    if (QueUnit* question = quiz_->FindQuestion(questionId)) ShowQuestionView(question);
}

void LiveAnswerDoingAnswer::StartAnswering() {
    if (!question_) return;
    SetMainButton(kAnswering, false);
    StartCountdown();
}

void LiveAnswerDoingAnswer::ShowResult(AnswerResultEx* result) {
    if (!result) return;
    if (!question_ || question_->questionId != result->questionId) ShowQuestionById(result->questionId);
    ShowStatistics(result);
}

void LiveAnswerDoingAnswer::OnStatisticsShown() {
    SetMainButton(kPublish, true);
    state_ = State::PublishAnswer;
}

// Finds the shown question by pointer, not by id. With a list of A, B, C, showing B gives C;
// showing C gives null because the loop stops at B. Writing i + 1 < size keeps an empty list from
// wrapping the unsigned size below zero.
QueUnit* LiveAnswerDoingAnswer::NextQuestion() const {
    if (!quiz_ || !question_) return nullptr;
    const auto& list = quiz_->questionList;
    for (size_t i = 0; i + 1 < list.size(); ++i) {
        if (list[i] == question_) return list[i + 1];
    }
    return nullptr;
}

void LiveAnswerDoingAnswer::OnMainButton() {
    // Disabled before any request goes out, so a second click cannot send it twice; a completion
    // that reports a failure enables the button again.
    if (btnMain_) btnMain_->EnableWindow(false, true);
    auto alive = AliveCheck();
    switch (state_) {
        case State::PushQuestion:
            if (!onPushQuestion || !question_) return;
            onPushQuestion(question_, [this, alive](int code, const std::string&) {
                if (!alive()) return;
                if (code != 0) {
                    if (btnMain_) btnMain_->EnableWindow(true, true);
                    return;
                }
                StartAnswering();
            });
            return;
        case State::PublishAnswer:
            if (!onPublishAnswer || !result_) return;
            onPublishAnswer(result_, [this, alive](int code, const std::string& text) {
                if (!alive()) return;
                if (code != 0) {
                    if (btnMain_) btnMain_->EnableWindow(true, true);
                    PopupTip::ShowWarning(text, nullptr);
                    return;
                }
                state_ = State::Continue;
                if (btnMain_) btnMain_->SetWindowText(std::wstring(NextQuestion() ? kNext : kRanking));
                // The pause shares timerId_ with the count-down, so an older timer is stopped
                // first. Five ticks of 1000 ms then keep the button, already captioned for the
                // next step, disabled for about five seconds.
                KillTimer();
                if (timer_) {
                    timerId_ = timer_->SetTimer(
                        kSecondMs, kContinueDelayTicks, [](uint64_t) {},
                        [this] {
                            timerId_ = 0;
                            if (btnMain_) btnMain_->EnableWindow(true, true);
                        });
                } else if (btnMain_) {
                    btnMain_->EnableWindow(true, true);
                }
            });
            return;
        case State::Continue: {
            if (QueUnit* next = NextQuestion()) {
                if (role_ == 1) ShowQuestionView(next);
                SetMainButton(kPush, true);
                state_ = State::PushQuestion;
                // The window has already moved on to the next question, so the completion passed
                // here ignores its outcome.
                if (onNextQuestion) onNextQuestion(next, [](int, const std::string&) {});
                return;
            }
            if (!onFinish) return;
            onFinish(false, [this, alive](int code, const std::string&) {
                if (!alive()) return;
                if (code != 0) {
                    if (btnMain_) btnMain_->EnableWindow(true, true);
                    return;
                }
                state_ = State::PushQuestion;
                Close();
            });
            return;
        }
        case State::Recollect:
            Collect();
            return;
        case State::EndQuiz:
            return;
    }
}

bool LiveAnswerDoingAnswer::_HandleEvent(toolkit::EventArgs* evt) {
    if (evt->GetID() == toolkit::EVT_CMD) {
        if (evt->nameFrom == "btn_show_topic") {
            OnMainButton();
            return true;
        }
        if (evt->nameFrom == "btn_close") {
            Close();
            return true;
        }
    }
    return LiveAnswerQuestionBox::_HandleEvent(evt);
}
