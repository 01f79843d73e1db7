// The stand-ins' sound frames: Opus keeps a tone's frequency and level, the payload form carries a frame and refuses
// what is no frame, and a source's queue plays its frames in order, conceals a lost one, drops a late one, waits for
// a frame more after it ran dry (and for one less once steady), drops the frames a burst added, and cuts a queue that
// grew past its bound.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "sound/JitterQueue.h"
#include "sound/SoundPacket.h"
#include "sound/VoiceCodec.h"
#include "support/ToneFrequency.h"

namespace {

using sound::kFrameSamples;
using sound::kRate;

// Frames of a sine of `hz` at amplitude 0.5, the phase running on across them.
std::vector<std::vector<float>> ToneFrames(double hz, int count) {
    std::vector<std::vector<float>> frames;
    for (int f = 0; f < count; ++f) {
        std::vector<float> frame(kFrameSamples);
        for (int i = 0; i < kFrameSamples; ++i) {
            const double t = static_cast<double>(f * kFrameSamples + i) / kRate;
            frame[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hz * t));
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

// The packet numbered `seq` of a source, captured at 1000 + 20 * seq ms (so a played frame tells which it was).
sound::Packet NumberedPacket(sound::VoiceEncoder& encoder, uint32_t seq) {
    const std::vector<float> frame = ToneFrames(440, 1).front();
    return {seq, 1000 + seq * 20, encoder.Encode(frame.data())};
}

TEST(SoundFramesTest, OpusKeepsATonesFrequencyAndLevel) {
    sound::VoiceEncoder encoder;
    sound::VoiceDecoder decoder;
    ASSERT_TRUE(encoder.Ok());
    ASSERT_TRUE(decoder.Ok());
    std::vector<float> heard;
    for (const std::vector<float>& frame : ToneFrames(440, 50)) {
        const std::string packet = encoder.Encode(frame.data());
        ASSERT_FALSE(packet.empty());
        ASSERT_LE(packet.size(), sound::kMaxPacketBytes);
        std::vector<float> out(kFrameSamples);
        ASSERT_TRUE(decoder.Decode(packet, out.data()));
        heard.insert(heard.end(), out.begin(), out.end());
    }
    const std::vector<float> settled(heard.begin() + kRate / 2, heard.end());
    EXPECT_NEAR(vktest::ToneFrequency(settled, kRate), 440, 440 * 0.01);
    EXPECT_NEAR(vktest::ToneLevelDb(settled, kRate, 440), 20 * std::log10(0.5), 1.0);
    EXPECT_LT(vktest::ToneLevelDb(settled, kRate, 660), -40);
}

TEST(SoundFramesTest, APayloadCarriesAFrameAndOnlyAFrame) {
    const sound::Packet packet{7, 123456789012ull, std::string("\x01\x02\x03", 3)};
    const std::optional<sound::Packet> back = sound::DecodePayload(sound::EncodePayload(packet));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->seq, 7u);
    EXPECT_EQ(back->captureMs, 123456789012ull);
    EXPECT_EQ(back->opus, packet.opus);

    const std::string head = sound::EncodePayload({1, 2, "x"}).substr(0, 16);
    const struct {
        const char* what;
        std::string payload;
    } kNotFrames[] = {
        {"a chat-room message", "hello"},
        {"a head without Opus bytes", head},
        {"another mark", "vkx1" + sound::EncodePayload({1, 2, "x"}).substr(4)},
        {"an oversized packet", head + std::string(sound::kMaxPacketBytes + 1, 'o')},
        {"nothing", ""},
    };
    for (const auto& c : kNotFrames) EXPECT_FALSE(sound::DecodePayload(c.payload)) << c.what;
}

// What a queue plays, frame by frame: the tone's frequency of each frame ("-" while it fills, "?" for a concealed
// frame, which carries no packet's tone).
std::vector<std::string> Played(sound::JitterQueue& queue, sound::VoiceDecoder& decoder, int frames) {
    std::vector<std::string> played;
    std::vector<float> frame(kFrameSamples);
    for (int f = 0; f < frames; ++f) {
        const uint64_t concealedBefore = queue.Concealed();
        if (!queue.Next(decoder, frame.data())) {
            played.push_back("-");
            continue;
        }
        if (queue.Concealed() != concealedBefore) {
            played.push_back("?");
            continue;
        }
        played.push_back(std::to_string(queue.LastCaptureMs() - 1000) + "ms");
    }
    return played;
}

TEST(SoundFramesTest, ASourcesQueuePlaysInOrderConcealsALossAndDropsTheLate) {
    sound::VoiceEncoder encoder;
    struct Case {
        const char* what;
        std::vector<uint32_t> pushed;
        std::vector<std::string> played;
    };
    const Case kCases[] = {
        {"in order", {0, 1, 2, 3}, {"0ms", "20ms", "40ms", "60ms", "-"}},
        {"swapped on the way", {1, 0, 3, 2}, {"0ms", "20ms", "40ms", "60ms", "-"}},
        {"one lost", {0, 1, 3, 4}, {"0ms", "20ms", "?", "60ms", "80ms"}},
    };
    for (const Case& c : kCases) {
        sound::JitterQueue queue;
        sound::VoiceDecoder decoder;
        for (uint32_t seq : c.pushed) queue.Push(NumberedPacket(encoder, seq));
        EXPECT_EQ(Played(queue, decoder, static_cast<int>(c.played.size())), c.played) << c.what;
    }

    // A packet whose time has passed is dropped, not played late.
    sound::JitterQueue queue;
    sound::VoiceDecoder decoder;
    for (uint32_t seq : {0u, 1u, 3u}) queue.Push(NumberedPacket(encoder, seq));
    EXPECT_EQ(Played(queue, decoder, 3), (std::vector<std::string>{"0ms", "20ms", "?"}));
    queue.Push(NumberedPacket(encoder, 2));
    EXPECT_EQ(queue.Dropped(), 1u);
    EXPECT_EQ(Played(queue, decoder, 1), std::vector<std::string>{"60ms"});
}

TEST(SoundFramesTest, AQueueThatRanDryWaitsForAFrameMoreAndForOneLessOnceSteady) {
    sound::VoiceEncoder encoder;
    sound::JitterQueue queue;
    sound::VoiceDecoder decoder;
    uint32_t seq = 0;
    queue.Push(NumberedPacket(encoder, seq++));
    EXPECT_EQ(Played(queue, decoder, 2), (std::vector<std::string>{"0ms", "-"}));  // ran dry
    EXPECT_EQ(queue.Target(), 2u);
    queue.Push(NumberedPacket(encoder, seq++));
    EXPECT_EQ(Played(queue, decoder, 1), std::vector<std::string>{"-"});  // one frame is not enough now
    queue.Push(NumberedPacket(encoder, seq++));
    EXPECT_EQ(Played(queue, decoder, 1), std::vector<std::string>{"20ms"});
    // Steady: a frame comes for every frame played.
    for (uint64_t i = 0; i < sound::JitterQueue::kSteadyFrames; ++i) {
        queue.Push(NumberedPacket(encoder, seq++));
        std::vector<float> frame(kFrameSamples);
        ASSERT_TRUE(queue.Next(decoder, frame.data())) << i;
    }
    EXPECT_EQ(queue.Target(), sound::JitterQueue::kMinTarget);
}

TEST(SoundFramesTest, AQueueThatHoldsABurstBeyondItsSlackDropsItsOldestFrameToShortenTheDelay) {
    sound::VoiceEncoder encoder;
    sound::JitterQueue queue;
    sound::VoiceDecoder decoder;
    // A burst after a stall: five frames more than the queue waits for, then one frame for each frame played.
    uint32_t seq = 0;
    for (; seq < 1 + 5; ++seq) queue.Push(NumberedPacket(encoder, seq));
    std::vector<float> frame(kFrameSamples);
    uint64_t played = 0;
    while (queue.Dropped() == 0 && played < 100) {
        ASSERT_TRUE(queue.Next(decoder, frame.data()));
        ++played;
        queue.Push(NumberedPacket(encoder, seq++));
    }
    EXPECT_EQ(played, sound::JitterQueue::kTrimFrames);
    EXPECT_EQ(queue.Dropped(), 1u);
    EXPECT_EQ(queue.Queued(), 5u);
}

TEST(SoundFramesTest, AQueueThatGrewPastItsBoundIsCutBackToWhatItWaitsFor) {
    sound::VoiceEncoder encoder;
    sound::JitterQueue queue;
    sound::VoiceDecoder decoder;
    // A receiver that stalled: the frames of half a second wait at once.
    for (uint32_t seq = 0; seq < 25; ++seq) queue.Push(NumberedPacket(encoder, seq));
    // Only the newest frame is played: the delay stays that of the queue's start.
    EXPECT_EQ(Played(queue, decoder, 1), std::vector<std::string>{std::to_string(24 * 20) + "ms"});
    EXPECT_EQ(queue.Dropped(), 25u - sound::JitterQueue::kMinTarget);
}

}  // namespace
