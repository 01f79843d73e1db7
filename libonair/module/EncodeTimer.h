// Records how long one encode call of an encoder module took, in the engine layer's encoder table
// (obs_encoder_set_decode_ms), when it goes out of scope.
//
// Threads: the encoder thread that runs the encode call.
#pragma once

#include <obs.h>

#include <cstdint>

namespace onair_modules {

class EncodeTimer {
public:
    explicit EncodeTimer(obs_encoder_t* encoder);
    ~EncodeTimer();
    EncodeTimer(const EncodeTimer&) = delete;
    EncodeTimer& operator=(const EncodeTimer&) = delete;

private:
    obs_encoder_t* encoder_;
    uint64_t startMs_;
};

}  // namespace onair_modules
