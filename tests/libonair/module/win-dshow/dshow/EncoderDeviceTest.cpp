// The hardware encoder object over a synthetic encoder card: the card's records, the crossbar rule, packets matched
// with frame times, the bounded times queue when the card loses frames, and the card listing.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <array>
#include <vector>

#include "DShowFixture.h"
#include "module/win-dshow/dshow/EncoderDevice.h"

namespace dshow_test {
namespace {

using namespace dshow;
using DShow::EncodedPacket;
using DShow::EncoderConfig;
using DShow::EncoderDevice;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// A frame's length in units of 100 ns at 30000/1001 frames a second: 10,000,000 * 1001 / 30000 =
// 333666.67, cut to a whole number.
constexpr int64_t kInterval = 333666;

REGPINMEDIUM Medium(uint32_t id) {
    REGPINMEDIUM medium;
    medium.clsMedium = GuidOf("6A1B0000-0000-4000-8000-000000000002");
    medium.dw1 = id;
    return medium;
}

// Adds a card (with its crossbar unless `crossbar` is false) named with `word`.
std::shared_ptr<test::EncoderCardHandle> AddCard(const std::wstring& word, bool crossbar, uint32_t id) {
    // The id keeps several cards apart. Card 2 gets the path "encoder-2", encoder medium 2 and
    // crossbar medium 102; ids must stay below 100 or one card's encoder medium could equal
    // another's crossbar medium.
    test::EncoderCardSpec spec;
    spec.deviceName = L"AVerMedia " + word + L" Capture";
    spec.encoderName = L"AVerMedia " + word + L" Encoder";
    spec.encoderPath = L"encoder-" + std::to_wstring(id);
    spec.encoderMedium = Medium(id);
    // Without a crossbar the spec's medium keeps its default and no crossbar filter is registered,
    // the situation OnlyAC353CardGoesWithoutCrossbar needs.
    if (crossbar) {
        spec.crossbarMedium = Medium(100 + id);
        test::AddCrossbar({L"AVerMedia Crossbar", std::nullopt, Medium(100 + id)});
    }
    return test::AddEncoderCard(spec);
}

// The name must equal the encoderName given by AddCard, since no path is set and the lookup has
// the name alone to go by.
EncoderConfig Config(const std::wstring& word, int keyInterval) {
    EncoderConfig config;
    config.name = L"AVerMedia " + word + L" Encoder";
    config.fpsNumerator = 30000;
    config.fpsDenominator = 1001;
    config.bitrate = 1000;
    config.keyframeInterval = keyInterval;
    config.width = kWidth;
    config.height = kHeight;
    return config;
}

// A YV12 frame whose luma brightens with `n`.
struct Frame {
    // The product is taken before the remainder, so luma is 16 + (n * 7) % 200 and stays within 16
    // to 215. Frame 1 gives 23 and frame 28 gives 212; frame 29 wraps to 19, beyond the 25 frames
    // that the longest test sends.
    explicit Frame(int n)
        : y(static_cast<size_t>(kWidth) * kHeight, static_cast<uint8_t>(16 + n * 7 % 200)),
          v(y.size() / 4, 128),
          u(y.size() / 4, 100) {}
    // The order of declaration matters: v and u are sized from y, which therefore has to be
    // initialized first. Each chroma plane has a quarter of the luma samples.
    std::vector<uint8_t> y, v, u;
};

bool Send(EncoderDevice& device, int n, EncodedPacket& packet, bool& received) {
    const Frame frame(n);
    // YV12 order, V before U. The pointers lead into the local frame, so they are valid only until
    // Encode returns.
    const uint8_t* planes[3] = {frame.y.data(), frame.v.data(), frame.u.data()};
    const size_t sizes[3] = {frame.y.size(), frame.v.size(), frame.u.size()};
    // Frame n spans n to n + 1 intervals, so a packet's time divided by kInterval tells which
    // frame's time it was given.
    return device.Encode(planes, sizes, n * kInterval, (n + 1) * kInterval, packet, received);
}

// The size of every picture the packets decode to.
std::vector<std::pair<int, int>> DecodedSizes(const std::vector<std::vector<uint8_t>>& packets) {
    // One entry per decoded picture, in output order; the list stays empty if the decoder cannot
    // be opened.
    std::vector<std::pair<int, int>> sizes;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (avcodec_open2(context, codec, nullptr) == 0) {
        for (const auto& bytes : packets) {
            packet->data = const_cast<uint8_t*>(bytes.data());
            packet->size = static_cast<int>(bytes.size());
            avcodec_send_packet(context, packet);
            while (avcodec_receive_frame(context, frame) == 0) sizes.emplace_back(frame->width, frame->height);
        }
        // A null packet drains the decoder. Without it, pictures still held back would be missing
        // and the count could not be compared with the number of packets.
        avcodec_send_packet(context, nullptr);
        while (avcodec_receive_frame(context, frame) == 0) sizes.emplace_back(frame->width, frame->height);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return sizes;
}

class EncoderDeviceTest : public DShowFixture {};

TEST_F(EncoderDeviceTest, ConfigureWritesTheFiveRecordsInOrderAndRunsWithTheCrossbar) {
    const auto card = AddCard(L"C985", true, 1);
    EncoderDevice device;
    ASSERT_TRUE(device.IsValid());
    ASSERT_TRUE(device.SetConfig(Config(L"C985", 59)));
    EXPECT_TRUE(device.IsActive());
    // Each record starts with its number. The frame rate is cut to a whole number, 30000 / 1001 =
    // 29; the bitrate and the key interval pass unchanged, and the size is written twice, as
    // records 2 and 3.
    const std::vector<std::array<uint32_t, 4>> expected = {
        {0, 29, 0, 0}, {1, 1000, 0, 0}, {2, 1280, 720, 0}, {3, 1280, 720, 0}, {4, 59, 0, 0}};
    EXPECT_EQ(card->Records(), expected);
    EXPECT_TRUE(Logged(DShow::LogLevel::Debug, L"Crossbar Filter"));
    EncoderConfig config;
    ASSERT_TRUE(device.GetConfig(config));
    EXPECT_EQ(config.keyframeInterval, 59);
}

TEST_F(EncoderDeviceTest, OnlyAC353CardGoesWithoutCrossbar) {
    AddCard(L"C985", false, 1);
    // Both cards lack a crossbar and have their own mediums, so the word in the name is what makes
    // the outcome differ.
    AddCard(L"C353", false, 2);
    EncoderDevice c985;
    EXPECT_FALSE(c985.SetConfig(Config(L"C985", 10)));
    EXPECT_TRUE(Logged(DShow::LogLevel::Warning, L"Failed to get Analog Video In pin"));
    EXPECT_TRUE(Logged(DShow::LogLevel::Warning, L"Failed to set up crossbar"));
    EncoderDevice c353;
    EXPECT_TRUE(c353.SetConfig(Config(L"C353", 10)));
    // Neither attempt may have logged a crossbar: the C985 one failed before it had any, and the
    // C353 one runs without.
    EXPECT_FALSE(Logged(DShow::LogLevel::Debug, L"Crossbar Filter"));
}

TEST_F(EncoderDeviceTest, UnknownEncoderOrMissingNameFails) {
    EncoderDevice device;
    // The empty config is refused for its missing name. The next call has a name but no card is
    // registered, so the search itself fails.
    EXPECT_FALSE(device.SetConfig(EncoderConfig{}));
    EXPECT_TRUE(Logged(DShow::LogLevel::Warning, L"No video encoder name or path specified"));
    EXPECT_FALSE(device.SetConfig(Config(L"C985", 10)));
    EXPECT_TRUE(Logged(DShow::LogLevel::Warning, L"Video encoder 'AVerMedia C985 Encoder':  not found"));
    EncoderConfig config;
    EXPECT_FALSE(device.GetConfig(config));
    EncodedPacket packet;
    // Starts as true so that the check below proves Encode clears it even when it fails.
    bool received = true;
    EXPECT_FALSE(Send(device, 0, packet, received));
    EXPECT_FALSE(received);
}

TEST_F(EncoderDeviceTest, PacketsCarryTheFrameTimesAndDecodeAtTheCardSize) {
    const auto card = AddCard(L"C985", true, 1);
    EncoderDevice device;
    ASSERT_TRUE(device.SetConfig(Config(L"C985", 30)));
    // The card swallows frame 0, but its time is already queued. Frame 1 then queues 1 * kInterval
    // and its packet takes the oldest time, 0; the lag of one frame lasts to frame 5, whose packet
    // gets 4 * kInterval.
    card->LoseFrames(1);
    std::vector<std::vector<uint8_t>> packets;
    std::vector<int64_t> times;
    for (int n = 0; n < 6; ++n) {
        EncodedPacket packet;
        bool received = false;
        // A frame without a packet is no failure: Encode returns true and reports the gap through
        // received alone.
        ASSERT_TRUE(Send(device, n, packet, received));
        if (n == 0) {
            EXPECT_FALSE(received);  // nothing returned by the card yet
            continue;
        }
        ASSERT_TRUE(received);
        EXPECT_EQ(packet.pts, packet.dts);
        // The packet offers a pointer and a size, not its own storage, so the bytes are copied
        // before the next Encode call.
        packets.emplace_back(packet.data, packet.data + packet.size);
        times.push_back(packet.pts);
    }
    // The first frame was lost: every packet carries the time of the frame before its own.
    EXPECT_EQ(times, (std::vector<int64_t>{0, kInterval, 2 * kInterval, 3 * kInterval, 4 * kInterval}));
    const auto sizes = DecodedSizes(packets);
    ASSERT_EQ(sizes.size(), packets.size());
    for (const auto& size : sizes) EXPECT_EQ(size, std::make_pair(kWidth, kHeight));
}

TEST_F(EncoderDeviceTest, TimesOfLostFramesStayBoundedByTwiceTheKeyInterval) {
    constexpr int kKeyInterval = 4;
    constexpr int kLost = 20;
    const auto card = AddCard(L"C985", true, 1);
    EncoderDevice device;
    ASSERT_TRUE(device.SetConfig(Config(L"C985", kKeyInterval)));
    card->LoseFrames(kLost);
    for (int n = 0; n < kLost + 5; ++n) {
        EncodedPacket packet;
        bool received = false;
        ASSERT_TRUE(Send(device, n, packet, received));
        ASSERT_EQ(received, n >= kLost);
        // The queue keeps at most 2 * 4 = 8 times. At frame 20, the first to return a packet, it
        // holds the times of frames 13 to 20, so the packet gets 13 = 20 - 7. Each later frame
        // adds one time and takes one, and the lag stays at 7.
        if (received) {
            // Without the bound the lag would be kLost frames and grow with every lost frame.
            EXPECT_EQ(packet.pts, (n - (2 * kKeyInterval - 1)) * kInterval);
        }
    }
    // The lost frames are counted too: the device handed over all 25 and the card dropped 20 of
    // them.
    EXPECT_EQ(card->FramesReceived(), static_cast<uint64_t>(kLost + 5));
}

TEST_F(EncoderDeviceTest, EnumEncodersListsOnlyTheCardEncoders) {
    AddCard(L"C985", true, 1);
    AddCard(L"C353", false, 2);
    test::AddTsEncoder({L"IT9910 Encoder", std::nullopt, Medium(3), false});
    // The stale entry shows that the list is replaced rather than extended; otherwise three
    // entries would be found. The transport-stream encoder added above must not appear either.
    std::vector<DShow::DeviceId> encoders = {{L"stale", L""}};
    ASSERT_TRUE(EncoderDevice::EnumEncoders(encoders));
    ASSERT_EQ(encoders.size(), 2u);
    EXPECT_EQ(encoders[0].name, L"AVerMedia C985 Encoder");
    EXPECT_EQ(encoders[0].path, L"encoder-1");
    EXPECT_EQ(encoders[1].name, L"AVerMedia C353 Encoder");
}

}  // namespace
}  // namespace dshow_test
