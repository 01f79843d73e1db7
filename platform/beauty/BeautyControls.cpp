// Test controls of the beauty-filter SDK stand-in.
#include "beauty/BeautyControls.h"

#include <cstdio>

namespace beauty {

// Keeps the scripted state and records behind one process-wide object, with one mutex guarding all
// of its fields. TILFilter feeds it from getInstance, destroyFilter, its setters and processData,
// and a test reads the results back by instance number. Readers get copies, so nothing they hold
// changes under them after the lock is released.
BeautyControls& BeautyControls::Instance() {
    static BeautyControls* controls = new BeautyControls();  // never destroyed: instances may outlive main
    return *controls;
}

void BeautyControls::FailNextGetInstance() {
    std::lock_guard<std::mutex> lock(mutex_);
    failNext_ = true;
}

int BeautyControls::LiveInstances() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_;
}

int BeautyControls::LastInstance() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_;
}

std::vector<std::string> BeautyControls::Calls(int instance) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = calls_.find(instance);
    // An unknown number gives an empty list, and find keeps the lookup from adding an entry for
    // it.
    return it == calls_.end() ? std::vector<std::string>{} : it->second;
}

int BeautyControls::ProcessCount(int instance) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = processCount_.find(instance);
    return it == processCount_.end() ? 0 : it->second;
}

std::vector<std::string> BeautyControls::LogLines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

// live_ is left alone on purpose: instances still in existence will each decrement it later, so
// zeroing it here would drive it negative.
void BeautyControls::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    failNext_ = false;
    last_ = 0;
    calls_.clear();
    processCount_.clear();
    log_.clear();
}

// Reading and clearing happen under one lock, so one scripted failure is used up by exactly one
// caller.
bool BeautyControls::TakeGetInstanceFailure() {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool fail = failNext_;
    failNext_ = false;
    return fail;
}

int BeautyControls::Created() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++live_;
    // Increments before returning, so the first number is 1 and 0 stays free to mean none.
    return ++last_;
}

void BeautyControls::Destroyed(int instance) {
    std::lock_guard<std::mutex> lock(mutex_);
    --live_;
    calls_[instance].push_back("destroyFilter");
}

void BeautyControls::RecordCall(int instance, std::string call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_[instance].push_back(std::move(call));
}

void BeautyControls::RecordProcess(int instance) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++processCount_[instance];
}

void BeautyControls::Log(std::string line) {
    // Printing comes before the move that empties line, and before the lock so that slow output
    // does not hold up other threads.
    std::fprintf(stderr, "[beauty] %s\n", line.c_str());
    std::lock_guard<std::mutex> lock(mutex_);
    log_.push_back(std::move(line));
}

}  // namespace beauty
