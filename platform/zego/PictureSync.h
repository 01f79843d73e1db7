// The pictures of the played streams held back to be shown with their sound, as a player keeps lips and voice
// together: a frame of a stream whose sound is heard is handed on when the sound captured with it plays (the frame's
// capture time plus the stream's sound delay), at once when that time has passed or the stream plays no sound, and
// never held longer than kMaxHoldMs. Frames of one stream are handed on in the order they came.
//
// Threads: Add and Clear from any thread (Add with the cloud's lock held: it only queues); frames are handed on on the
// object's own thread, which runs while frames are held and waits on the clock layer.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "win/Clock.h"
#include "zego/I420Frame.h"

namespace zego {

class PictureSync {
public:
    static constexpr uint64_t kMaxHoldMs = 500;
    using Hand = std::function<void(const std::string& streamId, const std::shared_ptr<const I420Frame>& frame)>;

    explicit PictureSync(Hand hand);
    ~PictureSync();
    PictureSync(const PictureSync&) = delete;
    PictureSync& operator=(const PictureSync&) = delete;

    // A frame that came now; `soundDelayMs` is its stream's sound delay from capture (0: no sound is heard).
    void Add(const std::string& streamId, std::shared_ptr<const I420Frame> frame, uint64_t soundDelayMs);
    // Drops the held frames of a stream (all streams: empty id).
    void Clear(const std::string& streamId = {});

private:
    struct Held {
        std::string streamId;
        std::shared_ptr<const I420Frame> frame;
        uint64_t dueMs = 0;
    };
    void Run();

    const Hand hand_;
    std::mutex mutex_;
    win::TimedCondition wake_;
    std::deque<Held> held_;  // in the order due (each due no earlier than the one before)
    bool stop_ = false;
    bool running_ = false;
    std::thread thread_;
};

}  // namespace zego
