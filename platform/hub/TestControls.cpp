// The shared test controls: call records, scripted returns and completions, and held completions.
#include "hub/TestControls.h"

#include "hub/CallbackThread.h"

namespace hub {

// Takes one SDK call through a fixed sequence: record, scripted return, refusal, preemption,
// scripted completion, effect, completion. Scripts are queues per call name and are taken from the
// front, so one scripted result serves one call. A completion leaves through the callback thread's
// Post or waits in held_ until Release. mutex_ guards the shared state in short sections inside
// the helpers; RunCall does not hold it across the steps, because it is not recursive and a step
// may come back into the controls.
TestControls::TestControls(CallbackThread& thread) : thread_(thread) {}

void TestControls::ScriptReturn(const std::string& call, int value) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Values queue up: scripting 0 and then 5 lets the next call go on to its steps and makes the
    // one after it return 5.
    scripts_[call].returns.push_back(value);
}

void TestControls::ScriptCompletion(const std::string& call, int code, const std::string& desc) {
    std::lock_guard<std::mutex> lock(mutex_);
    scripts_[call].completions.push_back({code, desc, ""});
}

void TestControls::Hold(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (call.empty()) {
        // The hold on every call is a flag beside holds_, so it also covers names that come up
        // later. Releasing one name posts what that name has waiting but leaves this flag set.
        holdAll_ = true;
        return;
    }
    holds_.insert(call);
}

void TestControls::Release(const std::string& call) {
    // The lock spans both ending the hold and posting, so a completion arriving from another
    // thread cannot be posted ahead of the older held ones.
    std::lock_guard<std::mutex> lock(mutex_);
    if (call.empty()) {
        holdAll_ = false;
        holds_.clear();
    } else {
        holds_.erase(call);
    }
    std::vector<Held> keep;
    for (auto& held : held_) {
        if (call.empty() || held.call == call) {
            thread_.Post(std::move(held.run));
        } else {
            keep.push_back(std::move(held));
        }
    }
    held_ = std::move(keep);
}

size_t TestControls::HeldCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_.size();
}

std::vector<Call> TestControls::Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<Call> TestControls::CallsOf(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Call> out;
    for (const auto& call : calls_) {
        if (call.name == name) {
            out.push_back(call);
        }
    }
    return out;
}

std::vector<std::string> TestControls::CallNames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto& call : calls_) {
        out.push_back(call.name);
    }
    return out;
}

void TestControls::ClearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

void TestControls::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    scripts_.clear();
    holds_.clear();
    holdAll_ = false;
    held_.clear();
    calls_.clear();
}

int TestControls::RunCall(const std::string& name, std::vector<std::string> args, const CallSteps& steps) {
    Record(name, std::move(args));
    if (auto scripted = TakeReturn(name); scripted && *scripted != 0) {
        return *scripted;
    }
    if (steps.refuse) {
        if (int refusal = steps.refuse(); refusal != 0) {
            return refusal;
        }
    }
    if (steps.preempt) {
        if (std::optional<Outcome> outcome = steps.preempt()) {
            Complete(name, steps.complete, std::move(*outcome));
            return 0;
        }
    }
    // Taken after the refusal and the preemption, so a call stopped by either leaves the scripted
    // completion for the next call of its name.
    std::optional<Outcome> scripted = TakeCompletion(name);
    if (scripted && scripted->code != 0) {
        Complete(name, steps.complete, std::move(*scripted));
        return 0;
    }
    Outcome outcome = steps.act ? steps.act() : Outcome{};
    // The scripted code is 0 here, so just the description changes: a script of (0, "late") over
    // an act that gives code 7 and some data completes with 7, "late" and that data.
    if (scripted) {
        outcome.desc = std::move(scripted->desc);
    }
    Complete(name, steps.complete, std::move(outcome));
    return 0;
}

void TestControls::Record(const std::string& name, std::vector<std::string> args) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back({name, std::move(args)});
}

std::optional<int> TestControls::TakeReturn(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = scripts_.find(name);
    if (it == scripts_.end() || it->second.returns.empty()) {
        return std::nullopt;
    }
    int value = it->second.returns.front();
    it->second.returns.pop_front();
    return value;
}

std::optional<Outcome> TestControls::TakeCompletion(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = scripts_.find(name);
    if (it == scripts_.end() || it->second.completions.empty()) {
        return std::nullopt;
    }
    Outcome outcome = std::move(it->second.completions.front());
    it->second.completions.pop_front();
    return outcome;
}

void TestControls::Complete(const std::string& name, const Completion& complete, Outcome outcome) {
    if (!complete) {
        return;
    }
    // The closure owns copies because it may run long after the caller's CallSteps is gone.
    auto run = [complete, outcome = std::move(outcome)] { complete(outcome); };
    // One lock covers the hold check and the queueing or posting, so neither Hold nor Release can
    // slip in between.
    std::lock_guard<std::mutex> lock(mutex_);
    if (holdAll_ || holds_.count(name) != 0) {
        held_.push_back({name, std::move(run)});
        return;
    }
    thread_.Post(std::move(run));
}

}  // namespace hub
