// The replay buffer's packet queue.
#include "module/obs-ffmpeg/ReplayQueue.h"

#include <map>

namespace onair_modules {

namespace {

// Holds referenced packets in arrival order and keeps a byte total and a count of video key frames
// in step with them. Push trims before it adds, dropping whole groups from the front so that what
// remains starts at a video key frame. Snapshot takes further references, so its result outlives
// later trimming.
bool IsVideoKey(const encoder_packet& packet) { return packet.type == OBS_ENCODER_VIDEO && packet.keyframe; }

}  // namespace

ReplayQueue::~ReplayQueue() { Clear(); }

void ReplayQueue::SetLimits(int64_t maxSizeBytes, int64_t maxTimeUs) {
    maxSize_ = maxSizeBytes;
    maxTime_ = maxTimeUs;
}

void ReplayQueue::PopOldest() {
    // The queue must not be empty. Size and key flag are read before the release, which gives the
    // packet up.
    encoder_packet& oldest = packets_.front();
    totalSize_ -= static_cast<int64_t>(oldest.size);
    if (IsVideoKey(oldest)) --keyframes_;
    obs_encoder_packet_release(&oldest);
    packets_.pop_front();
}

void ReplayQueue::TrimStep() {
    // The first drop is unconditional: the front is usually a key frame itself, and the loop below
    // would otherwise stop at once.
    PopOldest();
    while (!packets_.empty() && !IsVideoKey(packets_.front())) PopOldest();
}

void ReplayQueue::Trim(const encoder_packet& packet) {
    if (!Trimmable()) return;
    // The new packet counts too: with a limit of 1000, 900 queued and 200 arriving, a group is
    // dropped. This pass can leave fewer than three key frames, hence the second check before the
    // time pass.
    if (maxSize_ > 0) {
        while (!packets_.empty() && totalSize_ + static_cast<int64_t>(packet.size) > maxSize_) TrimStep();
        if (!Trimmable()) return;
    }
    if (maxTime_ <= 0) return;
    while (!packets_.empty() && packet.sys_dts_usec - packets_.front().sys_dts_usec > maxTime_) TrimStep();
}

void ReplayQueue::Push(const encoder_packet& packet) {
    Trim(packet);
    encoder_packet copy{};
    obs_encoder_packet_ref(&copy, const_cast<encoder_packet*>(&packet));
    packets_.push_back(copy);
    totalSize_ += static_cast<int64_t>(packet.size);
    if (IsVideoKey(packet)) ++keyframes_;
}

void ReplayQueue::Clear() {
    while (!packets_.empty()) PopOldest();
    totalSize_ = 0;
    keyframes_ = 0;
}

std::vector<encoder_packet> ReplayQueue::Snapshot() const {
    // The first queued packet of each track: video is track -1.
    std::map<int, const encoder_packet*> firsts;
    for (const encoder_packet& packet : packets_) {
        const int track = packet.type == OBS_ENCODER_VIDEO ? -1 : static_cast<int>(packet.track_idx);
        // emplace keeps an existing entry, so each track retains its earliest packet.
        firsts.emplace(track, &packet);
    }
    std::vector<encoder_packet> copies;
    copies.reserve(packets_.size());
    for (const encoder_packet& packet : packets_) {
        const int track = packet.type == OBS_ENCODER_VIDEO ? -1 : static_cast<int>(packet.track_idx);
        const encoder_packet& first = *firsts[track];
        encoder_packet copy{};
        obs_encoder_packet_ref(&copy, const_cast<encoder_packet*>(&packet));
        // Both times lose the first dts, which keeps the gap between them: a first packet with pts
        // 102 and dts 100 becomes 2 and 0.
        copy.pts -= first.dts;
        copy.dts -= first.dts;
        copy.sys_dts_usec -= first.sys_dts_usec;
        copy.dts_usec -= first.dts_usec;
        // Before the first copied packet whose time is equal or later.
        auto at = copies.begin();
        while (at != copies.end() && at->sys_dts_usec < copy.sys_dts_usec) ++at;
        copies.insert(at, copy);
    }
    return copies;
}

void ReplayQueue::ReleaseAll(std::vector<encoder_packet>& packets) {
    for (encoder_packet& packet : packets) obs_encoder_packet_release(&packet);
    // Emptied so that a second call releases nothing twice.
    packets.clear();
}

}  // namespace onair_modules
