// The test controls every SDK stand-in shares: a record of the calls made, scripted results for the next calls of a
// name, and completions held back until a test releases them. A layer runs each of its SDK calls through RunCall.
//
// A call's completion runs on the SDK callback thread the controls were given; completions of calls that are not
// held run in call order. A held completion waits, in call order with the others held, until Release posts it; the
// call's effect has already happened (a server acts before its acknowledgement arrives).
//
// Threads: every method is safe from any thread. RunCall runs the layer's steps on the calling thread without a lock
// of its own held: a layer serialises its calls (one lock around RunCall) and may call the router from its steps.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hub/HubTypes.h"

namespace hub {

class CallbackThread;

class TestControls {
public:
    // Runs on the callback thread with the outcome of an accepted call.
    using Completion = std::function<void(const Outcome&)>;

    // The steps of one SDK call, in the order RunCall applies them (after the record and a scripted return).
    struct CallSteps {
        // Refusal code (non-zero: the call returns it, with no effect and no completion); null accepts.
        std::function<int()> refuse;
        // An outcome that stands for the whole call (no effect, scripted completion left for a later call).
        std::function<std::optional<Outcome>()> preempt;
        // The call's effect and its outcome; null: succeeds with code 0 and an empty description.
        std::function<Outcome()> act;
        // What runs with the outcome; null: the call has no completion.
        Completion complete;
    };

    explicit TestControls(CallbackThread& thread);
    TestControls(const TestControls&) = delete;
    TestControls& operator=(const TestControls&) = delete;

    // ---- for tests ----
    // The next call of that name returns `value` (non-zero: refused, no effect, no completion).
    void ScriptReturn(const std::string& call, int value);
    // The next accepted call of that name completes with (code, desc). A non-zero code means the call had no effect;
    // with code 0 the call acts as usual and completes with its own code and data under `desc`.
    void ScriptCompletion(const std::string& call, int code, const std::string& desc);
    // Holds completions of the named call (empty name: of every call) until Release.
    void Hold(const std::string& call = {});
    // Posts the held completions of that call (empty: all of them) in call order and ends that hold.
    void Release(const std::string& call = {});
    size_t HeldCount() const;
    std::vector<Call> Calls() const;
    std::vector<Call> CallsOf(const std::string& name) const;
    std::vector<std::string> CallNames() const;
    void ClearCalls();
    // Forgets scripts, holds (held completions are dropped uncalled) and records.
    void Reset();

    // ---- for layers ----
    // One SDK call: records it; applies a scripted return; then refuse, preempt, a scripted completion, act, and
    // completes. Answers the call's return value (0: accepted).
    int RunCall(const std::string& name, std::vector<std::string> args, const CallSteps& steps);
    // Records a call that RunCall does not run (one without a completion of its own).
    void Record(const std::string& name, std::vector<std::string> args);
    // The scripted return of the next call of that name, if one is scripted (taken).
    std::optional<int> TakeReturn(const std::string& name);
    // Posts the completion of the named call, or keeps it while that call is held.
    void Complete(const std::string& name, const Completion& complete, Outcome outcome);

private:
    struct Script {
        std::deque<int> returns;
        std::deque<Outcome> completions;
    };
    struct Held {
        std::string call;
        std::function<void()> run;
    };

    std::optional<Outcome> TakeCompletion(const std::string& name);

    CallbackThread& thread_;
    mutable std::mutex mutex_;
    std::map<std::string, Script> scripts_;
    std::set<std::string> holds_;
    bool holdAll_ = false;
    std::vector<Held> held_;
    std::vector<Call> calls_;
};

}  // namespace hub
