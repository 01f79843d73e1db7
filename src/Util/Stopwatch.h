// A microsecond stopwatch over the clock layer's high-resolution counter.
//
// Threads: one thread at a time per object.
#pragma once

#include <cstdint>

class Stopwatch {
public:
    static constexpr uint64_t kNotRunning = ~uint64_t(0);

    explicit Stopwatch(bool startNow = true);

    // Starts measuring; a start while running keeps the first mark.
    void Start();
    // Answers the microseconds since Start and adds them to the total; kNotRunning (all ones) when not running.
    uint64_t Stop();
    // Sum of all measured intervals in microseconds.
    uint64_t Total() const { return total_; }

private:
    int64_t frequency_;
    int64_t startMark_ = 0;
    uint64_t total_ = 0;
};
