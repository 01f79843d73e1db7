// The RTMP output's packet buffer and send semaphore under threads: two encoder threads feed the buffer while a send
// thread takes, muxes and drains it, as intake and the send thread do (label race).
#include <gtest/gtest.h>
#include <util/bmem.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "module/obs-outputs/FlvMux.h"
#include "module/obs-outputs/PacketBuffer.h"
#include "module/obs-outputs/SendSemaphore.h"

namespace {

// Builds a packet laid out as obs_encoder_packet_release expects: a long reference count sits just
// before the data, in one bmalloc block. The count starts at 1, so a single release frees the
// block. With a timebase of 1/1000, dts is in milliseconds: 5000 microseconds gives dts 5.
encoder_packet Counted(obs_encoder_type type, int64_t dtsUsec) {
    constexpr size_t kSize = 16;
    auto* block = static_cast<long*>(bmalloc(sizeof(long) + kSize));
    *block = 1;
    encoder_packet packet{};
    packet.data = reinterpret_cast<uint8_t*>(block + 1);
    std::memset(packet.data, 1, kSize);
    packet.size = kSize;
    packet.type = type;
    packet.dts = dtsUsec / 1000;
    packet.dts_usec = dtsUsec;
    packet.timebase_num = 1;
    packet.timebase_den = 1000;
    packet.drop_priority = type == OBS_ENCODER_VIDEO ? 3 : 0;
    return packet;
}

}  // namespace

TEST(RtmpOutputRaceTest, IntakeFromTwoEncoderThreadsAndOneSendThreadLoseNoPacket) {
    rtmp_output::PacketBuffer buffer;
    rtmp_output::SendSemaphore semaphore;
    buffer.Reset(700'000, 900'000);
    constexpr int kPerThread = 2000;
    std::atomic<int> added{0};
    std::atomic<int> notices{0};
    std::atomic<bool> fed{false};

    auto feed = [&](obs_encoder_type type) {
        for (int i = 0; i < kPerThread; ++i) {
            const rtmp_output::PacketBuffer::Intake intake = buffer.Add(Counted(type, i * 1000));
            if (intake.dropNoticeRaised) ++notices;
            if (intake.added) {
                ++added;
                semaphore.Post();
            }
        }
    };
    int sent = 0;
    int released = 0;
    std::thread sender([&] {
        for (;;) {
            std::optional<encoder_packet> packet = buffer.TakeOldest();
            if (!packet) {
                // fed is read before the size. It is set only after both encoder threads are
                // joined, so an empty buffer seen after it stays empty. In the other order, a
                // packet added between the two reads would be left behind.
                if (fed && buffer.Size() == 0) break;
                semaphore.Wait(5);
                continue;
            }
            // Counts a packet only if muxing gave bytes, and muxes before the release because that
            // frees the data.
            sent += !flv_mux::MuxPacket(*packet, false).empty();
            obs_encoder_packet_release(&*packet);
            released += buffer.ReleaseDropNotice();
        }
    });
    std::thread video(feed, OBS_ENCODER_VIDEO);
    std::thread audio(feed, OBS_ENCODER_AUDIO);
    video.join();
    audio.join();
    fed = true;
    // Wakes the sender if it is waiting, so that it sees fed.
    semaphore.Post();
    sender.join();

    EXPECT_EQ(sent, added.load());
    EXPECT_LE(released, notices.load());
    // With 3 notices raised, 2 or 3 releases pass.
    EXPECT_GE(released, notices.load() - 1) << "every notice but one still standing was released";
    EXPECT_EQ(buffer.DroppedFrames(), 0) << "cap refusals are not counted";
}
