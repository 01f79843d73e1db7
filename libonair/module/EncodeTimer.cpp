// An encode call's duration on the clock layer, kept per encoder.
#include "module/EncodeTimer.h"

#include "common/ObsExt.h"
#include "win/Clock.h"

namespace onair_modules {

EncodeTimer::EncodeTimer(obs_encoder_t* encoder) : encoder_(encoder), startMs_(win::NowMs()) {}

EncodeTimer::~EncodeTimer() {
    if (encoder_ == nullptr) return;
    obs_encoder_set_decode_ms(encoder_, static_cast<int>(win::NowMs() - startMs_));
}

}  // namespace onair_modules
