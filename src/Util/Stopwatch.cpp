// The stopwatch reads the clock layer's counter, so tests drive it with the manual clock.
#include "Util/Stopwatch.h"

#include "win/Clock.h"

Stopwatch::Stopwatch(bool startNow) : frequency_(win::PerfFrequency()) {
    if (startNow) {
        Start();
    }
}

void Stopwatch::Start() {
    if (startMark_ != 0) {
        return;
    }
    startMark_ = win::PerfCounter();
}

uint64_t Stopwatch::Stop() {
    if (startMark_ == 0 || frequency_ <= 0) {
        return kNotRunning;
    }
    const int64_t now = win::PerfCounter();
    const auto ticks = static_cast<unsigned __int128>(static_cast<uint64_t>(now - startMark_));
    const auto micros = static_cast<uint64_t>(ticks * 1'000'000 / static_cast<uint64_t>(frequency_));
    total_ += micros;
    startMark_ = 0;
    return micros;
}
