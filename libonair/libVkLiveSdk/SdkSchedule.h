// One schedule of the SDK object's status tick: armed flag, next deadline and interval in milliseconds of
// Timer::nowMs. It fires when armed and the clock has reached the deadline; firing moves the deadline to now plus the
// interval.
//
// Threads: plain value; the SDK object guards its schedules with one lock.
#pragma once

#include <cstdint>

namespace NS_VelkanliveSdk {

struct SdkSchedule {
    bool armed = false;
    uint32_t deadline = 0;
    int interval = 0;

    // Armed with `intervalMs`, first due at now + intervalMs.
    void arm(uint32_t now, int intervalMs) {
        armed = true;
        interval = intervalMs;
        deadline = now + static_cast<uint32_t>(intervalMs);
    }
    // Whether it fires at `now` (the clock wraps after 2^32 ms).
    bool due(uint32_t now) const { return armed && static_cast<int32_t>(now - deadline) >= 0; }
    void fire(uint32_t now) { deadline = now + static_cast<uint32_t>(interval); }
};

}  // namespace NS_VelkanliveSdk
