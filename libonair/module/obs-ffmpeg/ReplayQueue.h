// The replay buffer's packet queue: references every packet, trims the oldest (always back to a video key frame)
// by size and by time once three video key frames are queued, and copies the queue for a save with each track's
// times rebased to its first queued packet.
//
// Threads: the replay output's packet thread; not locked.
#pragma once

#include <obs.h>

#include <cstdint>
#include <deque>
#include <vector>

namespace onair_modules {

class ReplayQueue {
public:
    ReplayQueue() = default;
    ~ReplayQueue();
    ReplayQueue(const ReplayQueue&) = delete;
    ReplayQueue& operator=(const ReplayQueue&) = delete;

    // 0 turns a limit off.
    void SetLimits(int64_t maxSizeBytes, int64_t maxTimeUs);
    // Trims for the new packet, then queues a reference to it.
    void Push(const encoder_packet& packet);
    void Clear();

    size_t Count() const { return packets_.size(); }
    int64_t TotalSize() const { return totalSize_; }
    const encoder_packet& Oldest() const { return packets_.front(); }

    // Referenced copies, rebased per track and ordered by system decode time; the caller releases each with
    // obs_encoder_packet_release (or through ReleaseAll).
    std::vector<encoder_packet> Snapshot() const;
    static void ReleaseAll(std::vector<encoder_packet>& packets);

private:
    // Size first, then time; nothing while fewer than three video key frames are queued.
    void Trim(const encoder_packet& packet);
    bool Trimmable() const { return !packets_.empty() && keyframes_ >= 3; }
    // Drops the oldest packet, then further ones until the oldest is a video key frame.
    void TrimStep();
    void PopOldest();

    std::deque<encoder_packet> packets_;
    int64_t totalSize_ = 0;
    int keyframes_ = 0;
    int64_t maxSize_ = 0;
    int64_t maxTime_ = 0;
};

}  // namespace onair_modules
