// The speech-quality kit's test controls: pass-through mode for kits opened from now on, a scripted failure of the
// next open step 1 or 2, and a record of the kit calls ("open1", "open2", "near(bytes)", "far(bytes)",
// "playback(bytes)", "close").
//
// Threads: every method is safe from any thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace speechkit {

class SpeechKitControls {
public:
    static SpeechKitControls& Instance();

    void SetPassThrough(bool on);
    bool PassThrough() const;
    // The next open of `step` (1 or 2) fails.
    void FailNextStep(int step);
    std::vector<std::string> Calls() const;
    // Forgets the mode, the scripts and the calls.
    void Reset();

    // ---- for the layer ----
    bool TakeStepFailure(int step);
    void RecordCall(std::string call);

private:
    SpeechKitControls() = default;

    mutable std::mutex mutex_;
    bool passThrough_ = false;
    bool failStep_[3] = {};
    std::vector<std::string> calls_;
};

}  // namespace speechkit
