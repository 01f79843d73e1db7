// What the live quiz's two question windows share on the layout "live_answer_doing": showing one question with up
// to six options, the answering count-down, collecting the answers and showing their statistics. The windows hold a
// counted reference to the question and to the result they show, so a question on screen stays that question
// whatever the quiz service does to its list.
//
// Threads: UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Service/LiveAnswer/AnswerResult.h"
#include "Service/LiveAnswer/QueUnit.h"
#include "UI/GiftMessageBoxBase.h"

class ITimer;

class LiveAnswerQuestionBox : public GiftMessageBoxBase {
public:
    using Completion = std::function<void(int code, const std::string& text)>;
    using CollectCompletion = std::function<void(int code, const std::string& text, AnswerResultEx* result)>;

    static constexpr int kMaxOptions = 6;

    // Callbacks that the live-quiz manager fills; an empty one is not called.
    std::function<void(QueUnit*, Completion)> onPushQuestion;
    std::function<void(const std::string& questionId, CollectCompletion)> onCollectAnswers;
    std::function<void(AnswerResultEx*, Completion)> onPublishAnswer;

    QueUnit* GetQuestion() const { return question_; }
    AnswerResultEx* GetResult() const { return result_; }
    int GetRole() const { return role_; }

protected:
    enum class State { PushQuestion, PublishAnswer, Continue, Recollect, EndQuiz };

    LiveAnswerQuestionBox(toolkit::SWindow* parent);
    ~LiveAnswerQuestionBox() override;

    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

    // Shows `question` (a reference is held; the previous one is released).
    void ShowQuestionView(QueUnit* question);
    // The answering count-down of the shown question, then the delayed collection.
    void StartCountdown();
    // Asks for the shown question's statistics; failure offers "重新收集答案".
    void Collect();
    // Shows `result` (a reference is held) against the shown question.
    void ShowStatistics(AnswerResultEx* result);
    // Hides the count-down, disables the main button with "收集答案中" and collects.
    void CollectNow();

    // Hooks of the two windows.
    virtual void OnQuestionShown(QueUnit*) {}
    virtual void OnStatisticsShown() = 0;
    virtual const char* PeopleFormat() const = 0;  // "%s人" or "%s"

    // A completion guard: true while the window that asked still exists.
    std::function<bool()> AliveCheck() const;
    void SetMainButton(const wchar_t* text, bool enabled);
    void KillTimer();

    int role_ = 1;
    State state_ = State::PushQuestion;
    int countdown_ = 10;
    uint64_t timerId_ = 0;
    QueUnit* question_ = nullptr;       // one reference held
    AnswerResultEx* result_ = nullptr;  // one reference held
    ITimer* timer_ = nullptr;

    toolkit::SWindow* btnMain_ = nullptr;
    toolkit::SWindow* btnClose_ = nullptr;
    toolkit::SWindow* timeCountLine_ = nullptr;
    toolkit::SWindow* timeCount_ = nullptr;
    toolkit::SWindow* peoples_ = nullptr;
    toolkit::SWindow* multipleAnswer_ = nullptr;
    std::array<toolkit::SWindow*, kMaxOptions> rows_{};
    std::array<toolkit::SWindow*, kMaxOptions> rates_{};
    std::array<toolkit::SWindow*, kMaxOptions> letters_{};
    std::array<toolkit::SWindow*, kMaxOptions> texts_{};
    std::array<toolkit::SWindow*, kMaxOptions> counts_{};

private:
    void SetCountText(int seconds);
    void ReleaseRecords();

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
