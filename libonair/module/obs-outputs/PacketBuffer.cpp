// The RTMP output's bounded packet buffer with its drop rules.
#include "module/obs-outputs/PacketBuffer.h"

#include <cstring>

#include "util/OnairLog.h"
#include "win/Clock.h"

// Sits between the encoder callbacks and the send thread and decides what to give up when the
// network falls behind. Add runs the drop checks, then appends the packet, refuses it on priority
// or raises the drop notice; TakeOldest and ReleaseDropNotice are the sending side's half. Both
// drop rules share one path, and a drop raises minPriority_, which turns later video away until a
// packet of sufficient priority comes. Methods ending in Locked expect mutex_ to be held by the
// caller.
#define LOG_BUFFER_DURATION "buffer_duration_usec: %lld # %lld"
#define LOG_DROPPED "Dropped %s, prev packet count: %d, new packet count: %d"

namespace rtmp_output {

namespace {

constexpr int64_t kPframeMarginMs = 200;
constexpr int kBframePriority = 2;
constexpr int kPframePriority = 3;
constexpr char kBframes[] = "b-frames";
constexpr char kPframes[] = "p-frames";

// memcpy reads the first four bytes as a float whatever the alignment of the data; null or shorter
// data counts as zero.
bool NonzeroAudio(const encoder_packet& packet) {
    if (packet.data == nullptr || packet.size < sizeof(float)) return false;
    float first = 0;
    std::memcpy(&first, packet.data, sizeof(first));
    return first != 0.0f;
}

}  // namespace

// 700 and 900 give 900, as 900 is not below 700 + 200; 1000 and 900 give 1200.
int64_t PacketBuffer::PframeThresholdMs(int64_t dropMs, int64_t pframeDropMs) {
    return pframeDropMs < dropMs + kPframeMarginMs ? dropMs + kPframeMarginMs : pframeDropMs;
}

PacketBuffer::~PacketBuffer() { Clear(); }

void PacketBuffer::Reset(int64_t dropThresholdUsec, int64_t pframeDropThresholdUsec) {
    std::lock_guard<std::mutex> lock(mutex_);
    dropThresholdUsec_ = dropThresholdUsec;
    pframeDropThresholdUsec_ = pframeDropThresholdUsec;
    minDropUsec_ = 0;
    minPframeDropUsec_ = 0;
    minPriority_ = 0;
    congestion_ = 0.0f;
    droppedFrames_ = 0;
    dropNotice_ = false;
    statsStarted_ = false;
    stats_ = Stats{};
}

PacketBuffer::Intake PacketBuffer::Add(encoder_packet packet) {
    Intake intake;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A full buffer of video first sheds what its drop rules allow, so the rules can act before the cap does.
        if (!dropNotice_ && packet.type == OBS_ENCODER_VIDEO) RunDropChecksLocked();
        if (dropNotice_) {
            // refused while full: not a dropped frame
        } else if (packets_.size() >= kCap) {
            // The packet that finds the buffer still full is refused as well; later ones are
            // refused without a new signal until ReleaseDropNotice clears the flag.
            dropNotice_ = true;
            intake.dropNoticeRaised = true;
        } else if (packet.type == OBS_ENCODER_VIDEO && !PassesPriorityLocked(packet)) {
            // refused by the priority rule (counted there)
        } else {
            AppendLocked(packet, intake.statsDue);
            intake.added = true;
        }
    }
    if (!intake.added) obs_encoder_packet_release(&packet);
    return intake;
}

void PacketBuffer::RunDropChecksLocked() {
    // The order matters: once the b-frame rule sheds a packet the buffer is below kCap and the
    // p-frame check returns at once, so the harsher rule acts only when the first freed nothing.
    CheckToDropLocked({dropThresholdUsec_, kBframePriority, kBframes, &minDropUsec_}, true);
    CheckToDropLocked({pframeDropThresholdUsec_, kPframePriority, kPframes, &minPframeDropUsec_}, false);
}

bool PacketBuffer::PassesPriorityLocked(const encoder_packet& packet) {
    // After a b-frame drop the minimum is 2: video of priority 0 or 1 is refused and counted, and
    // the first of 2 or more sets the minimum back to 0.
    if (packet.drop_priority < minPriority_) {
        ++droppedFrames_;
        return false;
    }
    minPriority_ = 0;
    return true;
}

void PacketBuffer::CheckToDropLocked(const DropRule& rule, bool congestion) {
    if (packets_.size() < kCap) {
        if (congestion) congestion_ = 0.0f;
        return;
    }
    const encoder_packet& oldest = packets_.front();
    // DropLocked leaves the newest time stamp it saw in the rule's minimum, so the rule rests
    // until the packets older than that have left.
    if (oldest.dts_usec < *rule.minimumUsec) return;
    // A span of 840 ms against a threshold of 700 ms gives a congestion of 1.2 and a drop.
    const int64_t duration = lastDtsUsec_ - oldest.dts_usec;
    if (congestion && rule.thresholdUsec > 0) {
        congestion_ = static_cast<float>(duration) / static_cast<float>(rule.thresholdUsec);
    }
    if (duration > rule.thresholdUsec) {
        ONAIR_LOGI(LOG_BUFFER_DURATION, static_cast<long long>(duration), static_cast<long long>(rule.thresholdUsec));
        DropLocked(rule);
    }
}

void PacketBuffer::DropLocked(const DropRule& rule) {
    const size_t before = packets_.size();
    std::deque<encoder_packet> kept;
    int dropped = 0;
    while (!packets_.empty()) {
        encoder_packet packet = packets_.front();
        packets_.pop_front();
        *rule.minimumUsec = packet.dts_usec;
        // Audio stays whatever its priority. The b-frame rule (2) sheds video of priorities 0 and
        // 1, the p-frame rule (3) also sheds 2.
        if (packet.type == OBS_ENCODER_AUDIO || packet.drop_priority >= rule.priority) {
            kept.push_back(packet);
        } else {
            obs_encoder_packet_release(&packet);
            ++dropped;
        }
    }
    packets_.swap(kept);
    // Raised even when nothing was dropped, and not lowered here, so a b-frame drop cannot weaken
    // a p-frame minimum.
    if (minPriority_ < rule.priority) minPriority_ = rule.priority;
    droppedFrames_ += dropped;
    ONAIR_LOGI(LOG_DROPPED, rule.name, static_cast<int>(before), static_cast<int>(packets_.size()));
}

void PacketBuffer::AppendLocked(const encoder_packet& packet, std::optional<Stats>& statsDue) {
    packets_.push_back(packet);
    lastDtsUsec_ = packet.dts_usec;
    const uint64_t now = win::NowMs();
    if (!statsStarted_) {
        statsStarted_ = true;
        statsStartMs_ = now;
    }
    if (packet.type == OBS_ENCODER_VIDEO) {
        ++stats_.video;
    } else {
        ++stats_.audio;
        if (NonzeroAudio(packet)) ++stats_.nonzeroAudio;
    }
    if (now - statsStartMs_ >= kStatsWindowMs) {
        stats_.buffered = packets_.size();
        statsDue = stats_;
        stats_ = Stats{};
        statsStartMs_ = now;
    }
}

std::optional<encoder_packet> PacketBuffer::TakeOldest() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (packets_.empty()) return std::nullopt;
    encoder_packet packet = packets_.front();
    packets_.pop_front();
    return packet;
}

bool PacketBuffer::ReleaseDropNotice() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Raising at 50 and clearing at 14 or fewer keeps the notice from flipping with each packet
    // sent.
    if (!dropNotice_ || packets_.size() >= kResume) return false;
    dropNotice_ = false;
    return true;
}

size_t PacketBuffer::Clear() {
    std::deque<encoder_packet> old;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        old.swap(packets_);
    }
    // Released outside the lock; the deque keeps its elements, so its size is still the count
    // afterwards.
    for (encoder_packet& packet : old) obs_encoder_packet_release(&packet);
    return old.size();
}

void PacketBuffer::ResetStats() {
    std::lock_guard<std::mutex> lock(mutex_);
    statsStarted_ = false;
    stats_ = Stats{};
}

size_t PacketBuffer::Size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return packets_.size();
}

bool PacketBuffer::DropNotice() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dropNotice_;
}

int PacketBuffer::DroppedFrames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return droppedFrames_;
}

int PacketBuffer::MinPriority() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return minPriority_;
}

float PacketBuffer::Congestion() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return minPriority_ > 0 ? 1.0f : congestion_;
}

int64_t PacketBuffer::DropThresholdUsec() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dropThresholdUsec_;
}

int64_t PacketBuffer::PframeDropThresholdUsec() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pframeDropThresholdUsec_;
}

}  // namespace rtmp_output
