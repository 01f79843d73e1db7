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
        while (queued_.size() > kStartFrames) {
            queued_.erase(queued_.begin());
            ++dropped_;
        }
        next_ = queued_.begin()->first;
    }
    if (!playing_) {
        if (queued_.size() < kStartFrames) {
            std::fill_n(frame, kFrameSamples, 0.0f);
            return false;
        }
        playing_ = true;
        next_ = queued_.begin()->first;
    }
    if (queued_.empty()) {
        playing_ = false;  // fills again before it plays on
        std::fill_n(frame, kFrameSamples, 0.0f);
        return false;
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
