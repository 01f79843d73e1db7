// The party program's own side of the step table (PartySteps.h): the bridge that runs step work on the UI thread
// (a message-only window of that thread), the reading of steps from standard input and the answer lines.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "parties/PartySteps.h"
#include "win/Message.h"

namespace party {

// The step whose success the program's end answers.
inline constexpr char kQuitStep[] = "quit";

class PartyProgram : public Party {
public:
    PartyProgram(Role role, std::string name, std::string account);
    ~PartyProgram() override;

    // Makes the bridge window on the calling thread, the UI thread.
    bool MakeBridge();
    // Runs steps from standard input, one per line, answering each, until the input ends or a quit step is under
    // way; `atEnd` runs when the input ended without one.
    void ReadSteps(const std::function<void()>& atEnd);
    // Writes one answer line to standard output.
    void Answer(const std::string& line);
    // Whether a quit step runs or closed the program (the program's end answers it, unless the step failed first).
    bool Quitting() const { return quitting_; }
    // Answers the quit step, once; false when it was answered already.
    bool AnswerQuit(const std::string& answer);

    Role GetRole() const override { return role_; }
    const std::string& Name() const override { return name_; }
    const std::string& Account() const override { return account_; }
    bool Ui(const std::function<void()>& fn, int limitMs = kWaitMs) override;
    bool WaitUntil(const std::function<bool()>& predicate, int limitMs = kWaitMs,
                   const std::string& what = {}) override;
    bool WaitFor(const std::string& name, int limitMs = kWaitMs) override;
    bool WaitGone(const std::string& name, int limitMs = kWaitMs) override;
    bool Shows(const std::string& name) override;
    bool Click(const std::string& name, int limitMs = kWaitMs) override;
    bool Type(const std::string& name, const std::string& utf8, int limitMs = kWaitMs) override;
    bool SendKey(const std::string& name, unsigned vk, int limitMs = kWaitMs) override;
    std::optional<std::string> Text(const std::string& name) override;
    bool AnswerBox(int id, std::string* content = nullptr, int limitMs = kWaitMs) override;
    std::optional<std::string> BoxText() override;
    std::string Why() const override;
    void SetWhy(const std::string& why) override;
    void Log(const std::string& line) override;
    std::string& Value(const std::string& key) override;

private:
    struct Task {
        std::function<void()> fn;
        bool started = false;
        bool done = false;
        bool cancelled = false;
    };
    static win::LRESULT BridgeProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
    bool Post(const std::shared_ptr<Task>& task);
    void RunTasks();
    // Runs one step line; false when it was a quit now under way.
    bool RunStep(const std::string& line);

    Role role_;
    std::string name_;
    std::string account_;
    win::HWND bridge_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Task>> tasks_;
    mutable std::mutex whyMutex_;
    std::string why_;
    std::mutex outMutex_;
    std::map<std::string, std::string> values_;
    std::atomic<bool> quitting_{false};
    std::atomic<bool> quitAnswered_{false};
};

}  // namespace party
