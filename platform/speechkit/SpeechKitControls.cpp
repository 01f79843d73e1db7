// The speech-quality kit's test controls.
#include "speechkit/SpeechKitControls.h"

#include "win/LibraryUnload.h"

namespace speechkit {

namespace {

constexpr size_t kMaxCalls = 10000;

}  // namespace

// Never destroyed at exit, where a microphone's handle still closes its kit while the process's device manager goes;
// freed when the library unloads.
SpeechKitControls& SpeechKitControls::Instance() {
    static SpeechKitControls* const controls = [] {
        auto* made = new SpeechKitControls;
        win::FreeOnLibraryUnload([made] { delete made; });
        return made;
    }();
    return *controls;
}

void SpeechKitControls::SetPassThrough(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    passThrough_ = on;
}

bool SpeechKitControls::PassThrough() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return passThrough_;
}

void SpeechKitControls::FailNextStep(int step) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (step == 1 || step == 2) failStep_[step] = true;
}

std::vector<std::string> SpeechKitControls::Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

void SpeechKitControls::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    passThrough_ = false;
    failStep_[1] = failStep_[2] = false;
    calls_.clear();
}

bool SpeechKitControls::TakeStepFailure(int step) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (step != 1 && step != 2) return false;
    const bool fail = failStep_[step];
    failStep_[step] = false;
    return fail;
}

void SpeechKitControls::RecordCall(std::string call) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (calls_.size() < kMaxCalls) calls_.push_back(std::move(call));
}

}  // namespace speechkit
