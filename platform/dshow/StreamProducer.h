// What a synthetic output pin streams: given the connected media type it tells the length of one unit (a frame, a
// sound packet) and makes unit after unit.
//
// Threads: Begin and Produce run on the pin's streaming thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "dshow/Structs.h"

namespace dshow {

class StreamProducer {
public:
    virtual ~StreamProducer() = default;

    // Prepares for `type` with buffers of `bufferBytes`; answers the duration of one unit (100 ns), or 0 when the
    // type cannot be produced.
    virtual REFERENCE_TIME Begin(const AM_MEDIA_TYPE& type, long bufferBytes) = 0;
    // Unit n in one or more parts (each at most the buffer size), valid until the next call. The first part carries
    // the unit's times; `keyFrame` marks a unit that starts a group.
    virtual void Produce(int64_t n, std::vector<std::span<const uint8_t>>& parts, bool& keyFrame) = 0;
};

}  // namespace dshow
