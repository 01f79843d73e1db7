// What an output pin of a device streams: given the connected media type it tells the length of one unit (a frame, a
// sound packet) and makes unit after unit. A synthetic device's units are paced by the pin on the clock layer; a
// machine's device sets the pace itself (DevicePaced): the pin then waits in Await for each unit it has.
//
// Threads: Prepare and End on the graph's thread while the pin does not stream; Begin, Await and Produce on the pin's
// streaming thread; Interrupt on any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "dshow/Structs.h"

namespace dshow {

class StreamProducer {
public:
    enum class Arrival { kUnit, kWoken, kLost };

    virtual ~StreamProducer() = default;

    // Gets the device ready for the connected type when its filter runs; a failure is the filter's Run result.
    virtual HRESULT Prepare(const AM_MEDIA_TYPE&) { return S_OK; }
    // Gives back what Prepare took; called when the pin stops streaming (more than once is harmless).
    virtual void End() {}

    // Prepares for `type` with buffers of `bufferBytes`; answers the duration of one unit (100 ns), or 0 when the
    // type cannot be produced.
    virtual REFERENCE_TIME Begin(const AM_MEDIA_TYPE& type, long bufferBytes) = 0;
    // Unit n in one or more parts (each at most the buffer size), valid until the next call. The first part carries
    // the unit's times; `keyFrame` marks a unit that starts a group.
    virtual void Produce(int64_t n, std::vector<std::span<const uint8_t>>& parts, bool& keyFrame) = 0;

    // Whether the device sets the pace (else the pin does, on the clock layer).
    virtual bool DevicePaced() const { return false; }
    // Device-paced producers: waits until the device has the next unit (`time`: when it was captured, 100 ns from the
    // first unit of the run), until Interrupt, or until the device is gone.
    virtual Arrival Await(REFERENCE_TIME* time) {
        *time = 0;
        return Arrival::kUnit;
    }
    // Makes a waiting (or the next) Await answer kWoken.
    virtual void Interrupt() {}
};

}  // namespace dshow
