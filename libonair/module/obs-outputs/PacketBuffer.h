// The RTMP output's packet buffer: encoded packets waiting for the send thread, oldest first, with a hard cap of 50
// packets and a drop notice while it is full, frame dropping by buffer duration and packet priority, and the counters
// written on intake. The buffer owns its packets (each holds a reference to its data) and releases those it drops.
//
// Threads: any thread; every method takes the buffer's lock, which is never held across a network call.
#pragma once

#include <obs.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace rtmp_output {

class PacketBuffer {
public:
    static constexpr size_t kCap = 50;     // packets held at most; drop checks only run at this size
    static constexpr size_t kResume = 15;  // intake resumes once the send side brings the buffer below this
    static constexpr uint64_t kStatsWindowMs = 60'000;

    // Intake counts of one 60-second window, due for the log.
    struct Stats {
        uint64_t audio = 0;
        uint64_t video = 0;
        uint64_t nonzeroAudio = 0;
        size_t buffered = 0;
    };

    struct Intake {
        bool added = false;
        bool dropNoticeRaised = false;  // this packet filled the buffer: the engine is to be told (1)
        std::optional<Stats> statsDue;  // a statistics window ended with this packet
    };

    // The P-frame threshold a connection uses: at least the B-frame threshold plus 200 ms.
    static int64_t PframeThresholdMs(int64_t dropMs, int64_t pframeDropMs);

    PacketBuffer() = default;
    ~PacketBuffer();
    PacketBuffer(const PacketBuffer&) = delete;
    PacketBuffer& operator=(const PacketBuffer&) = delete;

    // A new connection: both thresholds in microseconds; counters, minimums, the drop notice and statistics start
    // afresh. Packets still held stay (the caller frees them first).
    void Reset(int64_t dropThresholdUsec, int64_t pframeDropThresholdUsec);

    // Takes a packet the caller referenced; refused packets are released here.
    Intake Add(encoder_packet packet);
    // The oldest packet, now the caller's to release.
    std::optional<encoder_packet> TakeOldest();
    // After a send: clears the drop notice once fewer than kResume packets wait. True when it cleared (the engine is
    // to be told (0)).
    bool ReleaseDropNotice();
    // Releases every packet; answers how many there were.
    size_t Clear();
    // Starts a new statistics window at the next packet.
    void ResetStats();

    size_t Size() const;
    bool DropNotice() const;
    int DroppedFrames() const;
    int MinPriority() const;
    // 1.0 while the minimum priority is above 0, else the buffer duration over the B-frame threshold.
    float Congestion() const;
    int64_t DropThresholdUsec() const;
    int64_t PframeDropThresholdUsec() const;

private:
    struct DropRule {
        int64_t thresholdUsec;
        int priority;
        const char* name;
        int64_t* minimumUsec;
    };

    void RunDropChecksLocked();
    bool PassesPriorityLocked(const encoder_packet& packet);
    void CheckToDropLocked(const DropRule& rule, bool congestion);
    void DropLocked(const DropRule& rule);
    void AppendLocked(const encoder_packet& packet, std::optional<Stats>& statsDue);

    mutable std::mutex mutex_;
    std::deque<encoder_packet> packets_;
    int64_t dropThresholdUsec_ = 0;
    int64_t pframeDropThresholdUsec_ = 0;
    int64_t minDropUsec_ = 0;
    int64_t minPframeDropUsec_ = 0;
    int minPriority_ = 0;
    float congestion_ = 0.0f;
    int64_t lastDtsUsec_ = 0;
    int droppedFrames_ = 0;
    bool dropNotice_ = false;
    bool statsStarted_ = false;
    uint64_t statsStartMs_ = 0;
    Stats stats_;
};

}  // namespace rtmp_output
