// The live quiz of a lesson: the anchor starts the demo room's pass quiz and pushes its question; the question
// reaches the viewer's client inside the anchor's stream; the anchor ends the question itself instead of waiting for
// its answering time, sees the statistics, publishes the answer and the pass list, which ends the quiz.
//
//   quiz-ask          (anchor) the quiz button, the start dialog's start, the question window's push
//   quiz-see          (viewer) the pushed question arrived in the anchor's stream; a viewer's client opens no quiz
//                     window (viewers answer outside this program)
//   quiz-end [N]      (anchor) collect now; the right option counts N answers (default 1); publish the answer, then
//                     the pass list; the room's quiz is over
#include <json/reader.h>

#include <memory>
#include <optional>
#include <string>

#include "Manager/IWndManager.h"
#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/LiveAnswer/ILiveAnswer.h"
#include "UI/LiveAnswer/LiveAnswerDoingAnswer.h"
#include "UI/LiveAnswer/LiveAnswerRankinglist.h"
#include "UI/LiveAnswer/LiveAnswerStartAnswer.h"
#include "parties/PartySteps.h"
#include "support/ClientLogFile.h"
#include "toolkit/TestDriver.h"

namespace party {
namespace {

// The question window's main button and its texts along the pass quiz (UTF-8).
constexpr char kMainButton[] = "btn_show_topic";
constexpr char kAnswering[] = "答题中";
constexpr char kPublish[] = "公布答案";
constexpr char kToRanking[] = "查看排行榜";
// What the statistics show.
constexpr char kParticipants[] = "text_answer_peoples";
constexpr char kRightOptionCount[] = "text_answer_people_0";
// The lines the quiz service writes for every live message the client's stream player hands on: "LiveAnswer recv:"
// with the text as it came, then, for a percent-encoded one, "LiveAnswer recv decode:" with the decoded text.
constexpr char kStreamLine[] = "LiveAnswer recv";
constexpr char kQuestionPushed[] = "1001";
// After publishing the answer the question window lets its operator go on once its own 5-second count-down ran.
constexpr int kAfterPublishMs = 20000;

template <class Wnd>
Wnd* Open() {
    return IWndManager::Find<Wnd>(Get<IWndManager>());
}

ChatRoomDetail* Room() {
    IChatRoom* chat = Get<IChatRoom>();
    return chat ? chat->GetCurRoom() : nullptr;
}

// Clicks the control `name` of the window `Wnd` (UI thread).
template <class Wnd>
bool ClickIn(const char* name) {
    Wnd* wnd = Open<Wnd>();
    toolkit::SWindow* control = wnd ? wnd->FindChildByName(name) : nullptr;
    if (!control || !control->IsVisible(true) || control->IsDisabled(true)) return false;
    toolkit::test::Click(control);
    return true;
}

std::string MainButtonText() {
    auto* wnd = Open<LiveAnswerDoingAnswer>();
    toolkit::SWindow* button = wnd ? wnd->FindChildByName(kMainButton) : nullptr;
    return button ? toolkit::test::TextUtf8(button) : std::string();
}

bool MainButtonReady(const char* text) {
    auto* wnd = Open<LiveAnswerDoingAnswer>();
    toolkit::SWindow* button = wnd ? wnd->FindChildByName(kMainButton) : nullptr;
    return button && button->IsVisible(true) && !button->IsDisabled(true) && toolkit::test::TextUtf8(button) == text;
}

StepResult QuizAsk(Party& p, const Args&) {
    if (!p.Click("btn_live_answer")) return Fail("no quiz button: " + p.Why());
    if (!p.WaitUntil([] { return Open<LiveAnswerStartAnswer>() != nullptr; }, Party::kWaitMs,
                     "the quiz start dialog")) {
        return Fail(p.Why());
    }
    if (!p.WaitUntil([] { return ClickIn<LiveAnswerStartAnswer>("btn_start"); }, Party::kWaitMs, "the start button")) {
        return Fail(p.Why());
    }
    if (!p.WaitUntil(
            [] { return Open<LiveAnswerDoingAnswer>() != nullptr && Open<LiveAnswerStartAnswer>() == nullptr; },
            Party::kWaitMs, "the question window")) {
        return Fail(p.Why());
    }
    const std::optional<int> role = p.UiValue<int>([] { return Open<LiveAnswerDoingAnswer>()->GetRole(); });
    if (!role || *role != 1) return Fail("the question window is not the operator's");
    if (!p.WaitUntil([] { return ClickIn<LiveAnswerDoingAnswer>(kMainButton); }, Party::kWaitMs, "the push button")) {
        return Fail(p.Why());
    }
    if (!p.WaitUntil([] { return MainButtonText() == kAnswering; }, Party::kWaitMs, "the question running")) {
        return Fail(p.Why() + " (button reads '" + p.UiValue<std::string>(MainButtonText).value_or("") + "')");
    }
    return Ok();
}

// The live messages of the pushed question this client received, as its log recorded them.
std::optional<std::string> PushedQuestion(const std::string& logDir) {
    for (const std::string& line : vktest::ClientLogFile::Lines(logDir)) {
        const size_t at = line.find(kStreamLine);
        const size_t colon = at == std::string::npos ? at : line.find(':', at);
        if (colon == std::string::npos) continue;
        const std::string text = line.substr(colon + 1);
        Json::Value message;
        if (!Json::Reader().parse(text, message) || !message.isObject()) continue;
        if (message["userAction"].asString() != kQuestionPushed) continue;
        return message["actionParam"]["questionId"].asString();
    }
    return std::nullopt;
}

StepResult QuizSee(Party& p, const Args&) {
    const std::optional<std::string> logDir = p.UiValue<std::string>([] {
        IApp* app = Get<IApp>();
        return app ? app->GetLogDir() : std::string();
    });
    if (!logDir || logDir->empty()) return Fail("no log folder");
    std::optional<std::string> question;
    if (!p.WaitUntil(
            [&] {
                question = PushedQuestion(*logDir);
                return question.has_value();
            },
            Party::kWaitMs, "the pushed question in the anchor's stream")) {
        return Fail(p.Why());
    }
    p.Value("quiz.question") = *question;
    p.Log("the anchor's stream brought question " + *question);
    // A viewer's client takes no part in the quiz's steps: no question window opens here.
    if (p.UiValue<bool>([] { return Open<LiveAnswerDoingAnswer>() != nullptr; }).value_or(true)) {
        return Fail("a quiz window opened on the viewer's client");
    }
    return Ok();
}

StepResult QuizEnd(Party& p, const Args& args) {
    const std::string expected = args.empty() ? "1" : args[0];
    // The anchor does not wait for the answering time: the question window collects at once.
    if (!p.Ui([] {
            if (auto* wnd = Open<LiveAnswerDoingAnswer>()) wnd->CollectAnswersNow();
        })) {
        return Fail("the program does not answer");
    }
    if (!p.WaitUntil([] { return MainButtonReady(kPublish); }, Party::kWaitMs, "the question's statistics")) {
        return Fail(p.Why() + " (button reads '" + p.UiValue<std::string>(MainButtonText).value_or("") + "')");
    }
    const std::optional<std::string> count = p.UiValue<std::string>([] {
        auto* wnd = Open<LiveAnswerDoingAnswer>();
        toolkit::SWindow* shown = wnd ? wnd->FindChildByName(kRightOptionCount) : nullptr;
        return shown && shown->IsVisible(true) ? toolkit::test::TextUtf8(shown) : std::string();
    });
    const std::optional<std::string> people = p.UiValue<std::string>([] {
        auto* wnd = Open<LiveAnswerDoingAnswer>();
        toolkit::SWindow* shown = wnd ? wnd->FindChildByName(kParticipants) : nullptr;
        return shown && shown->IsVisible(true) ? toolkit::test::TextUtf8(shown) : std::string();
    });
    if (!count || *count != expected) {
        return Fail("the right option counts '" + count.value_or("") + "', not " + expected);
    }
    p.Log("statistics: " + people.value_or("") + ", right option " + *count);
    // Publish the answer; the window lets the operator on to the pass list after its own count-down.
    if (!p.Ui([] { ClickIn<LiveAnswerDoingAnswer>(kMainButton); })) return Fail("the program does not answer");
    if (!p.WaitUntil([] { return MainButtonReady(kToRanking); }, kAfterPublishMs, "the answer published")) {
        return Fail(p.Why() + " (button reads '" + p.UiValue<std::string>(MainButtonText).value_or("") + "')");
    }
    if (!p.Ui([] { ClickIn<LiveAnswerDoingAnswer>(kMainButton); })) return Fail("the program does not answer");
    if (!p.WaitUntil([] { return ClickIn<LiveAnswerRankinglist>("btn_show"); }, Party::kWaitMs, "the pass list")) {
        return Fail(p.Why());
    }
    if (!p.WaitUntil(
            [] {
                ChatRoomDetail* room = Room();
                return room && room->answerStatus == ILiveAnswer::kRoomQuizOver;
            },
            Party::kWaitMs, "the quiz over")) {
        return Fail(p.Why());
    }
    if (!p.WaitUntil([] { return ClickIn<LiveAnswerRankinglist>("btn_close"); }, Party::kWaitMs,
                     "the pass list's close button")) {
        return Fail(p.Why());
    }
    if (!p.WaitUntil(
            [] { return Open<LiveAnswerRankinglist>() == nullptr && Open<LiveAnswerDoingAnswer>() == nullptr; },
            Party::kWaitMs, "the quiz windows closed")) {
        return Fail(p.Why());
    }
    return Ok();
}

const StepRegistrar ask("quiz-ask", QuizAsk);
const StepRegistrar see("quiz-see", QuizSee);
const StepRegistrar end("quiz-end", QuizEnd);

}  // namespace
}  // namespace party
