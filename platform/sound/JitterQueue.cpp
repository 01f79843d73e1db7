// One received source's queue of frames.
#include "sound/JitterQueue.h"

#include <algorithm>

namespace sound {

void JitterQueue::Push(Packet packet) {
    if (started_ && playing_ && packet.seq < next_) {
        ++dropped_;  // its time has passed
        return;
    }
    queued_[packet.seq] = std::move(packet);
}

bool JitterQueue::Next(VoiceDecoder& decoder, float* frame) {
    if (queued_.size() > kMaxFrames) {
        while (queued_.size() > target_) {
            queued_.erase(queued_.begin());
            ++dropped_;
        }
        next_ = queued_.begin()->first;
    }
    if (!playing_) {
        if (queued_.size() < target_) {
            std::fill_n(frame, kFrameSamples, 0.0f);
            return false;
        }
        playing_ = true;
        next_ = queued_.begin()->first;
    }
    if (queued_.empty()) {
        // Ran dry: it waits for one frame more from now on, and fills again before it plays on.
        playing_ = false;
        target_ = std::min(target_ + 1, kMaxTarget);
        steady_ = 0;
        std::fill_n(frame, kFrameSamples, 0.0f);
        return false;
    }
    if (++steady_ >= kSteadyFrames) {
        target_ = std::max(target_ - 1, kMinTarget);
        steady_ = 0;
    }
    over_ = queued_.size() > target_ + kSlackFrames ? over_ + 1 : 0;
    if (over_ >= kTrimFrames) {
        queued_.erase(queued_.begin());
        ++dropped_;
        over_ = 0;
        next_ = queued_.begin()->first;
    }
    auto front = queued_.begin();
    if (front->first - next_ > kMaxFrames) {
        next_ = front->first;  // a new run of numbers (the source started over)
    }
    started_ = true;
    if (front->first != next_) {
        decoder.Conceal(frame);  // lost on the way
        ++concealed_;
        ++next_;
        return true;
    }
    decoder.Decode(front->second.opus, frame);
    lastCaptureMs_ = front->second.captureMs;
    queued_.erase(front);
    ++next_;
    return true;
}

}  // namespace sound
