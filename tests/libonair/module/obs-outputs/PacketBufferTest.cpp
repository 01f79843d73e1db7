// The RTMP output's packet buffer, driven with crafted packets: cap and drop notice, drop rules, priorities, counters.
#include <gtest/gtest.h>

#include <cstring>

#include "libonair/LogCapture.h"
#include "module/obs-outputs/PacketBuffer.h"
#include "module/obs-outputs/RtmpStream.h"
#include "win/Clock.h"

using rtmp_output::PacketBuffer;

namespace {

// The buffer's times are in microseconds, so 700 * kMs stands for 700 ms.
constexpr int64_t kMs = 1000;

// A packet whose data is reference-counted as libobs's packet instances are (the count in front of the bytes), so
// the buffer can release it.
encoder_packet Make(obs_encoder_type type, int64_t dtsUsec, int dropPriority, float firstSample = 0.0f) {
    // Eight bytes leave room for the float sample that is copied to the front.
    constexpr size_t kSize = 8;
    // The count and the bytes share one block. It has to come from bmalloc, since libobs frees a
    // packet through its own allocator, starting from the count in front of the data.
    auto* block = static_cast<long*>(bmalloc(sizeof(long) + kSize));
    *block = 1;
    encoder_packet packet{};
    packet.data = reinterpret_cast<uint8_t*>(block + 1);
    std::memset(packet.data, 0, kSize);
    // A nonzero first sample is what the intake statistics test uses to get a packet counted as
    // nonzero audio.
    std::memcpy(packet.data, &firstSample, sizeof(firstSample));
    packet.size = kSize;
    packet.type = type;
    packet.dts_usec = dtsUsec;
    packet.priority = dropPriority;
    packet.drop_priority = dropPriority;
    packet.timebase_num = 1;
    packet.timebase_den = 1000;
    return packet;
}

encoder_packet Audio(int64_t dtsUsec) { return Make(OBS_ENCODER_AUDIO, dtsUsec, 0); }
encoder_packet Video(int64_t dtsUsec, int priority) { return Make(OBS_ENCODER_VIDEO, dtsUsec, priority); }

// TakeOldest hands the packet to the caller, so each one is released here. Nothing happens if the
// buffer is already at or below the target.
void Drain(PacketBuffer& buffer, size_t down_to) {
    while (buffer.Size() > down_to) {
        std::optional<encoder_packet> packet = buffer.TakeOldest();
        obs_encoder_packet_release(&*packet);
    }
}

}  // namespace

// The packets lie 1 ms apart and span about 50 ms, far below the 700 and 900 ms thresholds, so
// only the cap on the number of packets acts in this test.
TEST(PacketBufferTest, FiftyWaitingRefusesEveryPacketWithOneNoticeUntilTheSendSideBringsItToFourteen) {
    PacketBuffer buffer;
    buffer.Reset(700 * kMs, 900 * kMs);
    for (int i = 0; i < 49; ++i) ASSERT_TRUE(buffer.Add(Video(i * kMs, 3)).added);
    PacketBuffer::Intake fiftieth = buffer.Add(Audio(49 * kMs));
    EXPECT_TRUE(fiftieth.added) << "49 waiting: accepted";
    EXPECT_FALSE(fiftieth.dropNoticeRaised);

    PacketBuffer::Intake refused = buffer.Add(Video(50 * kMs, 3));
    EXPECT_FALSE(refused.added);
    EXPECT_TRUE(refused.dropNoticeRaised) << "50 waiting: refused with the notice (1)";
    for (encoder_packet more : {Audio(51 * kMs), Video(52 * kMs, 3)}) {
        PacketBuffer::Intake again = buffer.Add(more);
        EXPECT_FALSE(again.added);
        EXPECT_FALSE(again.dropNoticeRaised) << "the notice is given once";
    }
    EXPECT_EQ(buffer.DroppedFrames(), 0) << "cap refusals are not dropped frames";

    // Intake resumes at 14 and not at 49, so the notice does not switch on and off with each
    // packet sent. The release reports true once, and a second call reports false.
    Drain(buffer, 15);
    EXPECT_FALSE(buffer.ReleaseDropNotice()) << "15 waiting: still full";
    Drain(buffer, 14);
    EXPECT_TRUE(buffer.ReleaseDropNotice()) << "14 waiting: the notice (0)";
    EXPECT_FALSE(buffer.ReleaseDropNotice());
    EXPECT_TRUE(buffer.Add(Audio(60 * kMs)).added) << "intake resumes";
}

// The result is the larger of the second argument and the first plus 200: 700 and 700 give 900,
// 700 and 2000 stay at 2000, and 1000 and 0 give 1200.
TEST(PacketBufferTest, PframeThresholdIsAtLeastTheBframeThresholdPlus200) {
    EXPECT_EQ(PacketBuffer::PframeThresholdMs(700, 700), 900);
    EXPECT_EQ(PacketBuffer::PframeThresholdMs(700, 900), 900);
    EXPECT_EQ(PacketBuffer::PframeThresholdMs(700, 2000), 2000);
    EXPECT_EQ(PacketBuffer::PframeThresholdMs(1000, 0), 1200);
}

TEST(PacketBufferTest, BframeDropRaisesTheMinimumPriorityUntilAKeyFrame) {
    onair_test::LogCapture log;
    PacketBuffer buffer;
    // The second threshold, 100 seconds, is out of reach, which leaves the b-frame rule alone to
    // act.
    buffer.Reset(700 * kMs, 100'000 * kMs);
    ASSERT_TRUE(buffer.Add(Video(0, 3)).added);
    for (int i = 1; i < 45; ++i) ASSERT_TRUE(buffer.Add(Video(i * 20 * kMs, i % 2)).added);  // priorities 0 and 1
    // The buffer now holds one key frame, 44 video packets of priority 0 or 1 and five audio
    // packets, the last at 49 * 20 = 980 ms.
    for (int i = 45; i < 50; ++i) ASSERT_TRUE(buffer.Add(Audio(i * 20 * kMs)).added);
    EXPECT_EQ(buffer.Congestion(), 0.0f);

    // 50 waiting over 980 ms: the next video packet first sheds every video packet below priority 2.
    PacketBuffer::Intake low = buffer.Add(Video(1000 * kMs, 1));
    EXPECT_TRUE(log.Contains("buffer_duration_usec: 980000 # 700000"));
    // All 44 low-priority video packets go, which leaves the key frame and five audio packets, six
    // in all.
    EXPECT_TRUE(log.Contains("Dropped b-frames, prev packet count: 50, new packet count: 6"));
    EXPECT_FALSE(low.added) << "priority 1 under the minimum of 2";
    EXPECT_FALSE(low.dropNoticeRaised);
    EXPECT_EQ(buffer.Size(), 6u) << "the key frame and the audio stay, in order";
    EXPECT_EQ(buffer.DroppedFrames(), 44 + 1) << "drops and the priority refusal are counted";
    EXPECT_EQ(buffer.MinPriority(), 2);
    EXPECT_EQ(buffer.Congestion(), 1.0f) << "while the minimum priority is above 0";

    // The minimum of 2 outlasts the drop itself: there is plenty of room again, yet priority 1 is
    // still refused and counted, 45 becoming 46.
    EXPECT_FALSE(buffer.Add(Video(1020 * kMs, 1)).added);
    EXPECT_EQ(buffer.DroppedFrames(), 46);
    EXPECT_TRUE(buffer.Add(Video(1040 * kMs, 3)).added) << "a key frame passes and resets the minimum";
    EXPECT_EQ(buffer.MinPriority(), 0);
    EXPECT_TRUE(buffer.Add(Video(1060 * kMs, 1)).added);
    EXPECT_EQ(buffer.Congestion(), 0.0f);
    std::optional<encoder_packet> first = buffer.TakeOldest();
    EXPECT_EQ(first->drop_priority, 3);
    obs_encoder_packet_release(&*first);
}

// The first drop sheds the 49 packets of priority 0 but keeps the key frame at 0 ms, which stays
// the oldest. The buffer is then filled up with key frames at 2000 ms, well over the 700 ms
// threshold, and still no second drop may follow.
TEST(PacketBufferTest, AnOldestPacketBelowTheLastDropsTimeStopsTheCheck) {
    onair_test::LogCapture log;
    PacketBuffer buffer;
    buffer.Reset(700 * kMs, 100'000 * kMs);
    ASSERT_TRUE(buffer.Add(Video(0, 3)).added);
    for (int i = 1; i < 50; ++i) ASSERT_TRUE(buffer.Add(Video(i * 20 * kMs, 0)).added);
    buffer.Add(Video(1000 * kMs, 3));  // drops: the minimum time becomes the last packet's, 980 ms
    ASSERT_EQ(log.Count("Dropped b-frames"), 1u);
    // Taken after the first drop, so the last check can show that the refusal at the cap adds
    // nothing to the count.
    const int dropped = buffer.DroppedFrames();
    while (buffer.Size() < PacketBuffer::kCap) ASSERT_TRUE(buffer.Add(Video(2000 * kMs, 3)).added);

    // The oldest packet (the key frame at 0 ms) lies before 980 ms: no drop, the cap refuses instead.
    PacketBuffer::Intake next = buffer.Add(Video(3000 * kMs, 0));
    EXPECT_EQ(log.Count("Dropped b-frames"), 1u);
    EXPECT_FALSE(next.added);
    EXPECT_TRUE(next.dropNoticeRaised);
    EXPECT_EQ(buffer.DroppedFrames(), dropped);
}

TEST(PacketBufferTest, IntakeStatisticsAreDueEverySixtySecondsOfTheClock) {
    // The manual clock must be in place before the buffer is reset, so that the whole window runs
    // on it.
    win::ScopedManualClock clock;
    PacketBuffer buffer;
    buffer.Reset(700 * kMs, 900 * kMs);
    EXPECT_FALSE(buffer.Add(Make(OBS_ENCODER_AUDIO, 0, 0, 0.5f)).statsDue);
    EXPECT_FALSE(buffer.Add(Audio(kMs)).statsDue);
    clock->Advance(59'999);
    EXPECT_FALSE(buffer.Add(Video(2 * kMs, 3)).statsDue);
    // 59,999 ms were not enough; this last millisecond completes the sixty seconds.
    clock->Advance(1);
    const PacketBuffer::Intake due = buffer.Add(Video(3 * kMs, 3));
    ASSERT_TRUE(due.statsDue);
    // The packet that makes the statistics due is counted in them: two audio, two video, four
    // waiting. Of the audio packets only the one starting with 0.5 is nonzero.
    EXPECT_EQ(due.statsDue->audio, 2u);
    EXPECT_EQ(due.statsDue->video, 2u);
    EXPECT_EQ(due.statsDue->nonzeroAudio, 1u);
    EXPECT_EQ(due.statsDue->buffered, 4u);
    EXPECT_FALSE(buffer.Add(Audio(4 * kMs)).statsDue) << "a new window began";
}

// The counter stays within nine digits: 999,999,999 is still reached and the next value is 0.
TEST(PacketBufferTest, VideoSentCounterWrapsAfter999999999) {
    EXPECT_EQ(rtmp_output::NextVideoSentCount(0), 1u);
    EXPECT_EQ(rtmp_output::NextVideoSentCount(999'999'998), 999'999'999u);
    EXPECT_EQ(rtmp_output::NextVideoSentCount(999'999'999), 0u);
}
