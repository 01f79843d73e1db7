// The media library's millisecond clock over the clock layer's high-resolution counter.
#include "common/TimerClock.h"

#include "win/Clock.h"

namespace Timer {

namespace {

struct ClockSetup {
    int64_t ticksPerMs;
    unsigned int origin;

    ClockSetup() {
        ticksPerMs = win::PerfFrequency() / 1000;
        if (ticksPerMs <= 0) ticksPerMs = 1;
        origin = static_cast<unsigned int>(win::PerfCounter() / ticksPerMs);
    }
};

// Constructed once, on first use, whichever thread comes first (C++ guards the construction).
const ClockSetup& Setup() {
    static const ClockSetup setup;
    return setup;
}

unsigned int Compute(const ClockSetup& setup) {
    return static_cast<unsigned int>(win::PerfCounter() / setup.ticksPerMs) - setup.origin;
}

}  // namespace

unsigned int nowMs() { return Compute(Setup()); }

unsigned int nowMsNoInit() { return Compute(Setup()); }

int64_t nowSeconds() { return win::WallMs() / 1000; }

MsStopwatch::MsStopwatch() : start_(nowMs()) {}

unsigned int MsStopwatch::elapsed() const { return nowMs() - start_; }

unsigned int MsStopwatch::restart() {
    start_ = nowMs();
    return start_;
}

}  // namespace Timer
