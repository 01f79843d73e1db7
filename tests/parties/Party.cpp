// The party programs' step table, the bridge onto the UI thread and the helpers steps use.
#include "parties/Party.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include "UI/MyMsgBox.h"
#include "base/TextConv.h"
#include "toolkit/SHostDialog.h"
#include "toolkit/TestDriver.h"
#include "win/Window.h"

namespace party {

namespace {

constexpr win::UINT kRunTasks = win::WM_APP + 118;

std::map<std::string, StepFn>& Steps() {
    static auto* steps = new std::map<std::string, StepFn>;
    return *steps;
}

// The first shown control named `name` in the tree under `wnd` (list rows included: they are children too).
toolkit::SWindow* FindShownIn(toolkit::SWindow* wnd, const std::string& name) {
    if (!wnd) return nullptr;
    for (size_t i = 0; i < wnd->GetChildrenCount(); ++i) {
        toolkit::SWindow* child = wnd->GetChild(i);
        if (!child || !child->IsVisible(false)) continue;
        if (child->GetName() == name) return child;
        if (toolkit::SWindow* found = FindShownIn(child, name)) return found;
    }
    return nullptr;
}

using Clock = std::chrono::steady_clock;

}  // namespace

void RegisterStep(const std::string& name, StepFn fn) { Steps()[name] = std::move(fn); }

// ---- UI-thread helpers

std::vector<toolkit::SHostWnd*> Party::ShownHosts() {
    std::vector<toolkit::SHostWnd*> shown;
    const std::vector<toolkit::SHostWnd*> hosts = toolkit::test::Hosts();
    for (auto it = hosts.rbegin(); it != hosts.rend(); ++it) {
        if ((*it)->IsWindow() && (*it)->IsWindowVisible()) shown.push_back(*it);
    }
    return shown;
}

toolkit::SWindow* Party::FindShown(const std::string& name) {
    std::vector<toolkit::SHostWnd*> hosts = ShownHosts();
    if (toolkit::SHostDialog* modal = toolkit::test::InnermostModal()) {
        if (toolkit::SWindow* found = FindShownIn(modal, name)) return found;
    }
    for (toolkit::SHostWnd* host : hosts) {
        if (toolkit::SWindow* found = FindShownIn(host, name)) return found;
    }
    return nullptr;
}

MyMsgBox* Party::InnermostBox() {
    // An answered box stays the innermost modal until its loop unwinds; it takes no answer any more.
    auto* box = dynamic_cast<MyMsgBox*>(toolkit::test::InnermostModal());
    return box && box->IsShown() ? box : nullptr;
}

// ---- PartyProgram

PartyProgram::PartyProgram(Role role, std::string name, std::string account)
    : role_(role), name_(std::move(name)), account_(std::move(account)) {}

PartyProgram::~PartyProgram() {
    if (bridge_) win::DestroyWindow(bridge_);
}

bool PartyProgram::MakeBridge() {
    bridge_ = win::CreateWindowEx(win::HWND_MESSAGE, &PartyProgram::BridgeProc, this);
    if (bridge_) win::SetWindowLongPtr(bridge_, win::GWLP_USERDATA, reinterpret_cast<win::LONG_PTR>(this));
    return bridge_ != nullptr;
}

win::LRESULT PartyProgram::BridgeProc(win::HWND hwnd, win::UINT msg, win::WPARAM, win::LPARAM) {
    if (msg != kRunTasks) return 0;
    auto* self = reinterpret_cast<PartyProgram*>(win::GetWindowLongPtr(hwnd, win::GWLP_USERDATA));
    if (self) self->RunTasks();
    return 0;
}

void PartyProgram::RunTasks() {
    for (;;) {
        std::shared_ptr<Task> task;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (tasks_.empty()) return;
            task = tasks_.front();
            tasks_.pop_front();
            if (task->cancelled) continue;
            task->started = true;
        }
        // A task may open a modal loop (a click); the loop runs the tasks posted meanwhile through this window.
        task->fn();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            task->done = true;
        }
        changed_.notify_all();
    }
}

bool PartyProgram::Post(const std::shared_ptr<Task>& task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(task);
    }
    return win::PostMessage(bridge_, kRunTasks, 0, 0) != 0;
}

bool PartyProgram::Ui(const std::function<void()>& fn, int limitMs) {
    auto task = std::make_shared<Task>();
    task->fn = fn;
    if (!Post(task)) {
        SetWhy("the program's UI thread takes no more work");
        return false;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (changed_.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return task->done; })) return true;
    if (task->started) {
        // `fn` may refer to the caller's locals: a task under way is waited for (UI tasks are short by contract).
        changed_.wait(lock, [&] { return task->done; });
        return true;
    }
    task->cancelled = true;
    lock.unlock();
    SetWhy("the program's UI thread did not answer within " + std::to_string(limitMs) + " ms");
    return false;
}

bool PartyProgram::WaitUntil(const std::function<bool()>& predicate, int limitMs, const std::string& what) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) break;
        std::optional<bool> held = UiValue<bool>(predicate, static_cast<int>(left));
        if (held && *held) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    SetWhy((what.empty() ? std::string("the awaited state") : what) + " did not come within " +
           std::to_string(limitMs) + " ms");
    return false;
}

bool PartyProgram::WaitFor(const std::string& name, int limitMs) {
    return WaitUntil([&] { return FindShown(name) != nullptr; }, limitMs, "control '" + name + "'");
}

bool PartyProgram::WaitGone(const std::string& name, int limitMs) {
    return WaitUntil([&] { return FindShown(name) == nullptr; }, limitMs, "the end of control '" + name + "'");
}

bool PartyProgram::Shows(const std::string& name) {
    return UiValue<bool>([&] { return FindShown(name) != nullptr; }).value_or(false);
}

bool PartyProgram::Click(const std::string& name, int limitMs) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        // Found on the UI thread; the click runs in the same task, which tells this step it found the control
        // before clicking, so a modal loop the click opens does not hold up the step.
        auto found = std::make_shared<bool>(false);
        auto click = std::make_shared<Task>();
        click->fn = [this, found, name] {
            toolkit::SWindow* wnd = FindShown(name);
            if (!wnd || wnd->IsDisabled(true)) return;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                *found = true;
            }
            changed_.notify_all();
            toolkit::test::Click(wnd);
        };
        if (!Post(click)) {
            SetWhy("the program's UI thread takes no more work");
            return false;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        changed_.wait_for(lock, std::chrono::milliseconds(std::max<int64_t>(left, 0)),
                          [&] { return click->done || *found; });
        if (*found) return true;
        if (!click->done) {
            if (!click->started) click->cancelled = true;
            SetWhy("the program's UI thread did not answer within " + std::to_string(limitMs) + " ms");
            return false;
        }
        lock.unlock();
        if (Clock::now() >= end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    SetWhy("no enabled control '" + name + "' to click within " + std::to_string(limitMs) + " ms");
    return false;
}

bool PartyProgram::Type(const std::string& name, const std::string& utf8, int limitMs) {
    if (!WaitFor(name, limitMs)) return false;
    const std::wstring text = base::Utf8ToWide(utf8);
    const bool typed = UiValue<bool>([&] { return toolkit::test::Type(FindShown(name), text); }).value_or(false);
    if (!typed) SetWhy("could not type into '" + name + "'");
    return typed;
}

bool PartyProgram::SendKey(const std::string& name, unsigned vk, int limitMs) {
    if (!WaitFor(name, limitMs)) return false;
    const bool sent = UiValue<bool>([&] {
                          toolkit::SWindow* wnd = FindShown(name);
                          return wnd && toolkit::test::SendKey(wnd->GetHostWnd(), vk);
                      }).value_or(false);
    if (!sent) SetWhy("could not send a key to '" + name + "'");
    return sent;
}

std::optional<std::string> PartyProgram::Text(const std::string& name) {
    std::optional<std::optional<std::string>> text = UiValue<std::optional<std::string>>([&] {
        toolkit::SWindow* wnd = FindShown(name);
        return wnd ? std::optional<std::string>(toolkit::test::TextUtf8(wnd)) : std::nullopt;
    });
    return text ? *text : std::nullopt;
}

std::optional<std::string> PartyProgram::BoxText() {
    std::optional<std::optional<std::string>> text = UiValue<std::optional<std::string>>([] {
        MyMsgBox* box = InnermostBox();
        return box ? std::optional<std::string>(base::WideToUtf8(box->GetContent())) : std::nullopt;
    });
    return text ? *text : std::nullopt;
}

bool PartyProgram::AnswerBox(int id, std::string* content, int limitMs) {
    if (!WaitUntil([] { return InnermostBox() != nullptr; }, limitMs, "a message box")) return false;
    // Answered as a task of its own: ending the box returns from the modal loop that runs this bridge's tasks.
    auto answered = std::make_shared<std::string>();
    auto task = std::make_shared<Task>();
    auto gotText = std::make_shared<bool>(false);
    task->fn = [this, id, answered, gotText] {
        MyMsgBox* box = InnermostBox();
        if (!box) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            *answered = base::WideToUtf8(box->GetContent());
            *gotText = true;
        }
        box->OnBtnClick(id);
    };
    if (!Post(task)) {
        SetWhy("the program's UI thread takes no more work");
        return false;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return task->done; });
    if (!task->done && !task->started) task->cancelled = true;
    if (task->started && !task->done) {
        lock.unlock();
        if (content) *content = *answered;
        return true;  // answered; the box's end is still unwinding
    }
    if (!task->done || !*gotText) {
        SetWhy("the message box went before it was answered");
        return false;
    }
    if (content) *content = *answered;
    return true;
}

std::string PartyProgram::Why() const {
    std::lock_guard<std::mutex> lock(whyMutex_);
    return why_;
}

void PartyProgram::SetWhy(const std::string& why) {
    std::lock_guard<std::mutex> lock(whyMutex_);
    why_ = why;
}

void PartyProgram::Log(const std::string& line) {
    std::fprintf(stderr, "[%s] %s\n", name_.c_str(), line.c_str());
    std::fflush(stderr);
}

std::string& PartyProgram::Value(const std::string& key) { return values_[key]; }

void PartyProgram::Answer(const std::string& line) {
    std::lock_guard<std::mutex> lock(outMutex_);
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

bool PartyProgram::RunStep(const std::string& line) {
    std::istringstream words(line);
    Args args;
    for (std::string word; words >> word;) args.push_back(word);
    if (args.empty()) return true;
    const std::string step = args.front();
    args.erase(args.begin());
    auto it = Steps().find(step);
    if (it == Steps().end()) {
        Answer("fail " + step + " no such step");
        return true;
    }
    SetWhy({});
    Log("step: " + line);
    // Marked before it runs: the program may end before the step returns, and its end answers the step then.
    const bool quit = step == kQuitStep;
    if (quit) quitting_ = true;
    StepResult result;
    try {
        result = it->second(*this, args);
    } catch (const std::exception& e) {
        result = Fail(std::string("the step threw: ") + e.what());
    }
    if (quit && result.ok) return false;  // the program's end answers it
    std::string why = result.why;
    for (char& c : why) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    const std::string answer =
        result.ok ? "ok " + step : "fail " + step + " " + (why.empty() ? "no reason given" : why);
    if (quit) {
        if (!AnswerQuit(answer)) return false;
    } else {
        Answer(answer);
    }
    Log(answer);
    return true;
}

bool PartyProgram::AnswerQuit(const std::string& answer) {
    if (quitAnswered_.exchange(true)) return false;
    Answer(answer);
    return true;
}

void PartyProgram::ReadSteps(const std::function<void()>& atEnd) {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!RunStep(line)) return;  // a quit under way: no more steps
    }
    Log("the steps' input ended");
    atEnd();
}

}  // namespace party
