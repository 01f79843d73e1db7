// The replay buffer's queue: trimming by size and by time only once three video key frames are queued, always back to
// a key frame, and the save copy rebased per track and ordered by time.
#include <gtest/gtest.h>

#include <vector>

#include "module/obs-ffmpeg/ReplayQueue.h"

using onair_modules::ReplayQueue;

namespace {

// A packet with `size` bytes of its own (refcounted as libobs's own packets are).
encoder_packet Packet(bool video, bool key, int64_t timeUs, size_t size = 100, size_t track = 0) {
    static std::vector<uint8_t> bytes(4096, 0x11);
    encoder_packet packet{};
    packet.type = video ? OBS_ENCODER_VIDEO : OBS_ENCODER_AUDIO;
    packet.keyframe = key;
    packet.data = bytes.data();
    packet.size = size;
    packet.track_idx = track;
    packet.pts = timeUs / 1000;
    packet.dts = timeUs / 1000;
    packet.sys_dts_usec = timeUs;
    packet.dts_usec = timeUs;
    return packet;
}

// Video frames 100 ms apart, a key frame every `gop`.
void PushVideo(ReplayQueue& queue, int from, int count, int gop, size_t size = 100) {
    for (int i = from; i < from + count; ++i) queue.Push(Packet(true, i % gop == 0, i * 100000LL, size));
}

}  // namespace

TEST(ReplayQueueTest, NothingIsTrimmedBeforeThreeKeyFrames) {
    ReplayQueue queue;
    queue.SetLimits(500, 1);     // both limits far exceeded
    PushVideo(queue, 0, 11, 5);  // key frames at 0, 5, 10: the third arrives last
    EXPECT_EQ(queue.Count(), 11u);
}

TEST(ReplayQueueTest, TimeLimitTrimsBackToAKeyFrame) {
    ReplayQueue queue;
    queue.SetLimits(0, 1000000);  // one second
    PushVideo(queue, 0, 30, 5);
    ASSERT_GT(queue.Count(), 0u);
    EXPECT_TRUE(queue.Oldest().keyframe);
    EXPECT_EQ(queue.Oldest().type, OBS_ENCODER_VIDEO);
    // The last packet is at 2.9 s; the oldest within one second of it is a key frame at 2.0 s.
    EXPECT_EQ(queue.Oldest().sys_dts_usec, 2000000);
}

TEST(ReplayQueueTest, SizeLimitTrimsBackToAKeyFrame) {
    ReplayQueue queue;
    queue.SetLimits(1000, 0);
    PushVideo(queue, 0, 40, 4, 100);
    EXPECT_LE(queue.TotalSize(), 1000);
    EXPECT_TRUE(queue.Oldest().keyframe);
    EXPECT_EQ(queue.Oldest().sys_dts_usec, 3200000) << "the key frame at which 8 of 10 packets fit";
}

TEST(ReplayQueueTest, SnapshotRebasesEachTrackAndOrdersByTime) {
    ReplayQueue queue;
    queue.Push(Packet(false, true, 50000, 10, 0));
    queue.Push(Packet(true, true, 100000));
    queue.Push(Packet(false, true, 120000, 10, 0));
    queue.Push(Packet(true, false, 200000));
    std::vector<encoder_packet> copy = queue.Snapshot();
    ASSERT_EQ(copy.size(), 4u);
    EXPECT_EQ(copy[0].sys_dts_usec, 0);
    EXPECT_EQ(copy[0].dts, 0);
    EXPECT_EQ(copy[1].sys_dts_usec, 0);
    EXPECT_EQ(copy[2].type, OBS_ENCODER_AUDIO);
    EXPECT_EQ(copy[2].sys_dts_usec, 70000);
    EXPECT_EQ(copy[3].type, OBS_ENCODER_VIDEO);
    EXPECT_EQ(copy[3].sys_dts_usec, 100000);
    EXPECT_EQ(copy[3].dts, 100);
    // A packet goes before copied packets with an equal time: the video key frame comes first.
    EXPECT_EQ(copy[0].type, OBS_ENCODER_VIDEO);
    ReplayQueue::ReleaseAll(copy);
}
