// The step table and helpers of the party programs (`anchor`, `viewer`): each is the client run in-process with the
// headless toolkit, driven one step per line on standard input. A step carries out what a user does in the program's
// windows and waits, with a time limit, for what the user would then see; it answers "ok STEP" or "fail STEP why".
//
// Adding steps: a source file named *Steps.cpp in this folder registers its steps at load time with a
// `party::StepRegistrar`, for example
//
//     namespace {
//     party::StepResult RaiseHand(party::Party& p, const party::Args&) {
//         if (!p.Click("btn_raise_hand")) return party::Fail(p.Why());
//         return p.WaitFor("lbl_hand_raised") ? party::Ok() : party::Fail(p.Why());
//     }
//     const party::StepRegistrar raise("raise", RaiseHand);
//     }  // namespace
//
// Threads: a step runs on the party's step thread, never on the UI thread, so the program's message loop (and any
// modal loop a click opens) keeps running while the step waits. Everything that touches the client or the toolkit
// runs on the UI thread through Party::Ui / Party::UiValue (or the helpers below, which do so themselves); a step
// never touches a window, control or module directly.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/SHostWnd.h"
#include "toolkit/SWindow.h"

class MyMsgBox;

namespace party {

using Args = std::vector<std::string>;

struct StepResult {
    bool ok = true;
    std::string why;
};
inline StepResult Ok() { return {}; }
inline StepResult Fail(std::string why) { return {false, std::move(why)}; }

enum class Role { Anchor, Viewer };

class Party;
// A step: its words after the step name in `args`.
using StepFn = std::function<StepResult(Party& party, const Args& args)>;

// Registers a step under `name` (a later registration of the same name replaces the earlier one).
void RegisterStep(const std::string& name, StepFn fn);
// Registers at load time, from a namespace-scope object of a step file.
struct StepRegistrar {
    StepRegistrar(const std::string& name, StepFn fn) { RegisterStep(name, std::move(fn)); }
};

// What a step may use. One object per program, made by the program's main.
class Party {
public:
    // The default limit of one wait inside a step, in milliseconds of real time: below a scenario's limit of a step
    // (20 s), so the step answers why it failed before its driver gives up on it.
    static constexpr int kWaitMs = 15000;
    // How often a wait looks again.
    static constexpr int kPollMs = 50;

    virtual ~Party() = default;

    virtual Role GetRole() const = 0;
    // "anchor" or "viewer".
    virtual const std::string& Name() const = 0;
    // The demo account this party logs in with (the login step's default).
    virtual const std::string& Account() const = 0;

    // ---- Running on the UI thread
    // Runs `fn` on the UI thread and waits (at most limitMs) until it has run; false when it did not run in time
    // (the UI thread is busy or gone). `fn` must not open a modal loop (use Click for what may open one).
    virtual bool Ui(const std::function<void()>& fn, int limitMs = kWaitMs) = 0;
    template <class T>
    std::optional<T> UiValue(const std::function<T()>& fn, int limitMs = kWaitMs) {
        std::optional<T> value;
        if (!Ui([&] { value = fn(); }, limitMs)) return std::nullopt;
        return value;
    }
    // Waits (at most limitMs) until `predicate`, run on the UI thread, holds; false on expiry (Why() says so,
    // naming `what` when given).
    virtual bool WaitUntil(const std::function<bool()>& predicate, int limitMs = kWaitMs,
                           const std::string& what = {}) = 0;

    // ---- UI-thread helpers (call inside Ui / UiValue / WaitUntil predicates only)
    // The visible control named `name`: the innermost modal dialog's first, then every other shown host, newest first;
    // null when none shows one.
    static toolkit::SWindow* FindShown(const std::string& name);
    // The shown host windows of the program, newest first.
    static std::vector<toolkit::SHostWnd*> ShownHosts();
    // The message box whose modal loop runs innermost while it waits for an answer, or null.
    static MyMsgBox* InnermostBox();

    // ---- Step-thread helpers: each runs its UI part through Ui and answers false with Why() set on failure
    // Waits until a control named `name` shows.
    virtual bool WaitFor(const std::string& name, int limitMs = kWaitMs) = 0;
    // Waits until no control named `name` shows.
    virtual bool WaitGone(const std::string& name, int limitMs = kWaitMs) = 0;
    // Whether a control named `name` shows now.
    virtual bool Shows(const std::string& name) = 0;
    // Clicks the shown, enabled control named `name` (waiting at most limitMs for it). Answers as soon as the click
    // is under way: a click that opens a modal box returns while the box runs, so the step can answer it.
    virtual bool Click(const std::string& name, int limitMs = kWaitMs) = 0;
    // Focuses the control named `name` and types `utf8` into it.
    virtual bool Type(const std::string& name, const std::string& utf8, int limitMs = kWaitMs) = 0;
    // A key press (virtual key) to the host window of the control named `name` (its focus control gets it).
    virtual bool SendKey(const std::string& name, unsigned vk, int limitMs = kWaitMs) = 0;
    // The text of the control named `name` (UTF-8); nothing when it does not show.
    virtual std::optional<std::string> Text(const std::string& name) = 0;
    // Waits for a message box and answers it with `id` (1 OK, 2 cancel); its content text in `content`.
    virtual bool AnswerBox(int id, std::string* content = nullptr, int limitMs = kWaitMs) = 0;
    // The content of the message box shown now, if any (UTF-8).
    virtual std::optional<std::string> BoxText() = 0;

    // Why the last helper failed (one line).
    virtual std::string Why() const = 0;
    virtual void SetWhy(const std::string& why) = 0;
    // A line to the party's log (standard error), prefixed with the party's name.
    virtual void Log(const std::string& line) = 0;
    // Values a step keeps for later steps of the same party (for example the stream address the room shows).
    virtual std::string& Value(const std::string& key) = 0;
};

}  // namespace party
