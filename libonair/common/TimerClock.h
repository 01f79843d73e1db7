// The media library's millisecond clock for deadlines and rate limits, and a stopwatch on it. Both read the clock
// layer's high-resolution counter, so tests drive them with the manual clock.
//
// Threads: any thread.
#pragma once

#include <cstdint>
#include <ctime>

namespace Timer {

// Milliseconds since the first call in the process; wraps after 2^32 ms.
unsigned int nowMs();
// The same without the first-use set-up, for callers that know nowMs has run once.
unsigned int nowMsNoInit();
// Calendar time in seconds (the clock layer's wall clock).
int64_t nowSeconds();

class MsStopwatch {
public:
    MsStopwatch();
    // nowMs minus the start.
    unsigned int elapsed() const;
    // Starts again; answers the new start.
    unsigned int restart();

private:
    unsigned int start_;
};

}  // namespace Timer
