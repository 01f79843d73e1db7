/*
 * Shows one question and takes it through answering to its statistics. ShowQuestionView lays out
 * the option rows and must come first, since the later steps do nothing without question_.
 * StartCountdown ticks the answering time down, waits a short delay and calls Collect, which asks
 * onCollectAnswers for the result and passes it to ShowStatistics; that ends in the
 * OnStatisticsShown hook, where a subclass chooses the next step. CollectNow skips the waiting.
 * The count-down and the delay share timerId_, so one timer runs at a time, and question_ and
 * result_ each hold a reference until they are replaced or the window goes.
 */
#include "UI/LiveAnswer/LiveAnswerQuestionBox.h"

#include <algorithm>

#include "Module/ModuleManager.h"
#include "Service/Timer/ITimer.h"
#include "UI/LiveAnswer/LiveAnswerText.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "toolkit/SStockControls.h"

namespace {
const char kLayout[] = "layout:live_answer_doing";
const char kSeconds[] = "%ds";
const char kNumber[] = "%d";
const char kPeoples[] = "%s人参与答题";
const char kMultipleRight[] = "%s：%s人";
const char kMultipleOther[] = "其它：%s人";
const char kRateBar[] = "0,0,@%d,-0";
const char kMultipleType[] = "2";
const wchar_t kIdle[] = L"#999999";
const wchar_t kCounting[] = L"#f55848";
const wchar_t kPush[] = L"推送题目";
const wchar_t kCollecting[] = L"收集答案中";
const wchar_t kRecollect[] = L"重新收集答案";
constexpr int kRowHeight = 54;
constexpr int kOperatorDelayMs = 5000;
constexpr int kObserverDelayMs = 1000;
constexpr int kSecondMs = 1000;

// Caps the count at kMaxOptions, the number of rows looked up at initialisation, so loops up to it
// stay inside the control arrays.
int OptionCount(size_t n) { return static_cast<int>(std::min<size_t>(n, LiveAnswerQuestionBox::kMaxOptions)); }

void SetPage(toolkit::SWindow* tab, int page) {
    if (auto* t = dynamic_cast<toolkit::STabCtrl*>(tab)) t->SetCurSel(page);
}
void Show(toolkit::SWindow* w, bool visible) {
    if (w) w->SetVisible(visible, true);
}
void SetText(toolkit::SWindow* w, const std::wstring& text) {
    if (w) w->SetWindowText(text);
}
}  // namespace

LiveAnswerQuestionBox::LiveAnswerQuestionBox(toolkit::SWindow* parent) : GiftMessageBoxBase(kLayout, parent) {}

LiveAnswerQuestionBox::~LiveAnswerQuestionBox() {
    *alive_ = false;
    ReleaseRecords();
}

bool LiveAnswerQuestionBox::OnInitDialog(win::HWND, win::LPARAM) {
    btnMain_ = FindChildByName("btn_show_topic");
    btnClose_ = FindChildByName("btn_close");
    timeCountLine_ = FindChildByName("window_time_count");
    timeCount_ = FindChildByName("text_time_count");
    peoples_ = FindChildByName("text_answer_peoples");
    multipleAnswer_ = FindChildByName("window_multiple_answer");
    for (int i = 0; i < kMaxOptions; ++i) {
        rows_[i] = FindChildByName(base::StrFormat("window_topic_%d", i));
        rates_[i] = FindChildByName(base::StrFormat("img_rate_%d", i));
        letters_[i] = FindChildByName(base::StrFormat("tab_%d", i));
        texts_[i] = FindChildByName(base::StrFormat("text_%d", i));
        counts_[i] = FindChildByName(base::StrFormat("text_answer_people_%d", i));
    }
    countdown_ = 10;
    timerId_ = 0;
    ReleaseRecords();
    onPushQuestion = nullptr;
    onCollectAnswers = nullptr;
    onPublishAnswer = nullptr;
    timer_ = Get<ITimer>();
    return false;
}

bool LiveAnswerQuestionBox::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                                 win::LRESULT& result) {
    if (msg == win::WM_DESTROY) {
        // The base's destroy handling fires the destroyed event; records and the timer go with the window.
        const bool handled = GiftMessageBoxBase::ProcessWindowMessage(hwnd, msg, wp, lp, result);
        *alive_ = false;
        ReleaseRecords();
        // The timer callbacks capture this without an alive check, so they must be stopped before
        // the object goes.
        KillTimer();
        return handled;
    }
    return GiftMessageBoxBase::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

// Runs at initialisation, on WM_DESTROY and in the destructor; nulling the pointers keeps a
// repeated call from releasing the same reference twice.
void LiveAnswerQuestionBox::ReleaseRecords() {
    base::SafeRelease(question_);
    question_ = nullptr;
    base::SafeRelease(result_);
    result_ = nullptr;
}

void LiveAnswerQuestionBox::KillTimer() {
    if (timerId_ && timer_) timer_->KillTimer(timerId_);
    timerId_ = 0;
}

// Gives a check that can outlive the window: it captures a weak pointer to the flag, not this. It
// answers false once the flag was cleared on WM_DESTROY, even while the object still exists, and
// also after the object is gone.
std::function<bool()> LiveAnswerQuestionBox::AliveCheck() const {
    std::weak_ptr<bool> alive = alive_;
    return [alive] {
        const auto token = alive.lock();
        return token && *token;
    };
}

void LiveAnswerQuestionBox::SetMainButton(const wchar_t* text, bool enabled) {
    if (!btnMain_) return;
    btnMain_->SetWindowText(std::wstring(text));
    btnMain_->EnableWindow(enabled, true);
}

void LiveAnswerQuestionBox::SetCountText(int seconds) {
    SetText(timeCount_, base::Utf8ToWide(base::StrFormat(kSeconds, seconds)));
}

void LiveAnswerQuestionBox::ShowQuestionView(QueUnit* question) {
    if (!question) return;
    // Add before release: SetQuizInfo may pass question_ itself, whose last reference could
    // otherwise go before it is shown again.
    question->AddRef();
    base::SafeRelease(question_);
    question_ = question;
    const int n = OptionCount(question->options.size());
    // Runs over all rows, not just the first n, so that rows, bars and counts left by an earlier
    // question disappear.
    for (int i = 0; i < kMaxOptions; ++i) {
        Show(rows_[i], i < n);
        Show(rates_[i], false);
        SetPage(letters_[i], 0);
        Show(counts_[i], false);
    }
    Show(peoples_, false);
    Show(multipleAnswer_, false);
    if (timeCount_) timeCount_->SetAttribute(L"colorText", kIdle, false);
    SetMainButton(kPush, role_ == 1);
    Show(btnMain_, role_ == 1);
    Show(timeCountLine_, true);
    // Four options make 4 * 54 + 200 = 416 for the operator and 376 for others, who have no main
    // button; ShowStatistics adds 40 to either.
    SetHeight(n * kRowHeight + (role_ == 1 ? 200 : 160));

    SetCountText(question->answerTimes);
    SetText(FindChildByName("text_topic_desc"), liveanswer::ShownText(question->questionName));
    SetText(FindChildByName("text_current_topic"), base::Utf8ToWide(base::StrFormat(kNumber, question->sort)));
    for (int i = 0; i < n; ++i) {
        SetText(texts_[i], liveanswer::ShownText(question->options[i].optionContent));
        if (question->options[i].isCorrect) SetPage(letters_[i], 1);
    }
    OnQuestionShown(question);
}

// Restarts cleanly, as a running count-down or delay is killed first. With answerTimes 30 there
// are 30 one-second ticks, then the operator's window waits 5 s more and an observer's 1 s, so
// Collect runs after about 35 or 31 seconds. A negative time counts as 0.
void LiveAnswerQuestionBox::StartCountdown() {
    if (!question_) return;
    KillTimer();
    const int seconds = std::max(question_->answerTimes, 0);
    if (timeCount_) timeCount_->SetAttribute(L"colorText", kCounting, false);
    countdown_ = seconds;
    SetCountText(seconds);
    auto afterCountdown = [this] {
        if (btnMain_) btnMain_->SetWindowText(std::wstring(kCollecting));
        timerId_ = timer_ ? timer_->SetOnceTimer(role_ == 1 ? kOperatorDelayMs : kObserverDelayMs,
                                                 [this](uint64_t) {
                                                     timerId_ = 0;
                                                     Collect();
                                                 })
                          : 0;
    };
    // No answering time: a timer of no ticks would never end, so the collection's delay starts at once.
    if (seconds == 0 || !timer_) {
        afterCountdown();
        return;
    }
    timerId_ = timer_->SetTimer(
        kSecondMs, seconds,
        [this](uint64_t) {
            --countdown_;
            SetCountText(countdown_);
        },
        afterCountdown);
}

void LiveAnswerQuestionBox::CollectNow() {
    // Without this a pending count-down or delay would collect a second time later.
    KillTimer();
    Show(timeCountLine_, false);
    SetMainButton(kCollecting, false);
    Collect();
}

void LiveAnswerQuestionBox::Collect() {
    if (!question_) return;
    if (!onCollectAnswers) return;
    auto alive = AliveCheck();
    onCollectAnswers(question_->questionId, [this, alive](int code, const std::string&, AnswerResultEx* result) {
        if (!alive()) return;
        // A success code without a result counts as a failure too. The Recollect state makes the
        // next press of the main button call Collect again.
        if (code != 0 || !result) {
            SetMainButton(kRecollect, true);
            state_ = State::Recollect;
            return;
        }
        ShowStatistics(result);
    });
}

void LiveAnswerQuestionBox::ShowStatistics(AnswerResultEx* result) {
    if (!result || !question_) return;
    result->AddRef();
    base::SafeRelease(result_);
    result_ = result;
    const int n = OptionCount(question_->options.size());
    Show(peoples_, true);
    SetCountText(0);
    SetHeight(n * kRowHeight + (role_ == 1 ? 240 : 200));

    if (question_->questionType != kMultipleType) {
        // Bounded by both lists, since the result may carry fewer options than the question.
        for (int i = 0; i < n && i < static_cast<int>(result->options.size()); ++i) {
            const std::string count = liveanswer::FormatPeopleCount(result->options[i].answerNum);
            SetText(counts_[i], base::Utf8ToWide(base::StrFormat(PeopleFormat(), count.c_str())));
            Show(counts_[i], true);
        }
    } else {
        Show(multipleAnswer_, true);
        std::string letters;
        for (int i = 0; i < n; ++i) {
            // Letters follow the row order: options 0 and 2 correct give "AC".
            if (question_->options[i].isCorrect) letters += static_cast<char>('A' + i);
        }
        SetText(FindChildByName("text_multiple_answer_0"),
                base::Utf8ToWide(base::StrFormat(kMultipleRight, letters.c_str(),
                                                 liveanswer::FormatPeopleCount(result->correctCount).c_str())));
        SetText(FindChildByName("text_multiple_answer_1"),
                base::Utf8ToWide(
                    base::StrFormat(kMultipleOther, liveanswer::FormatPeopleCount(result->errorCount).c_str())));
    }
    // Widened before the addition, so the sum is formed in 64 bits.
    const int64_t participants = static_cast<int64_t>(result->correctCount) + result->errorCount;
    SetText(peoples_, base::Utf8ToWide(base::StrFormat(kPeoples, liveanswer::FormatPeopleCount(participants).c_str())));
    for (int i = 0; i < n; ++i) {
        const int answers = i < static_cast<int>(result->options.size()) ? result->options[i].answerNum : 0;
        // The divisor is at least 1, so no participants gives empty bars, not a division by zero.
        // 30 answers of 120 participants give 0.25, a bar of 100 in a row 400 wide; the clamp
        // keeps a count above the total from overrunning the row.
        double share = static_cast<double>(answers) / static_cast<double>(std::max<int64_t>(participants, 1));
        share = std::clamp(share, 0.0, 1.0);
        const int rowWidth = rows_[i] ? rows_[i]->GetWindowRect().Width() : 0;
        if (rates_[i]) {
            rates_[i]->SetAttributeUtf8("pos", base::StrFormat(kRateBar, static_cast<int>(rowWidth * share)));
            rates_[i]->SetVisible(true, true);
        }
    }
    if (btnMain_) btnMain_->EnableWindow(true, true);
    Show(timeCountLine_, false);
    // Called last, so the caption and state a subclass sets are not overwritten by the steps
    // above.
    OnStatisticsShown();
}
