// Encoded capture devices: transport-stream cards attached through crossbar, device, optional encoder and the MPEG-2
// demultiplexer, chosen by name or pins; H.264 and compressed audio reach the callbacks as whole packets.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <future>
#include <thread>

#include "DShowFixture.h"
#include "module/win-dshow/dshow/Device.h"
#include "win/Clock.h"

namespace dshow_test {
namespace {

using namespace dshow;
using DShow::AudioConfig;
using DShow::AudioFormat;
using DShow::StartResult;
using DShow::VideoConfig;
using DShow::VideoFormat;

// Mediums built with equal ids are equal, and that is what pairs the pins here: the crossbar and
// the card's input share id 1, the card's output and the transport-stream encoder share id 2.
REGPINMEDIUM Medium(uint32_t id) {
    REGPINMEDIUM medium;
    medium.clsMedium = GuidOf("6A1B0000-0000-4000-8000-000000000001");
    medium.dw1 = id;
    return medium;
}

// A transport-stream card behind a crossbar (medium 1); its stream pin has medium 2.
void AddCard(const std::wstring& name, std::vector<std::wstring> pins, test::TransportStreamSpec stream) {
    // The crossbar carries the same medium as the card's input pin below. Without that pair the
    // attach fails, as MissingCrossbarFailsTheAttach shows.
    test::CrossbarSpec crossbar;
    crossbar.name = L"Card Crossbar";
    crossbar.medium = Medium(1);
    test::AddCrossbar(crossbar);
    test::CameraSpec card;
    card.name = name;
    // EncodedDeviceTest::Video builds the same string from the name, so the two must change
    // together or the configured path no longer names this card.
    card.path = L"\\\\?\\pci#card&" + name;
    card.types.clear();
    card.otherOutputPins = std::move(pins);
    card.transportStream = stream;
    card.outputMedium = Medium(2);
    card.inputMedium = Medium(1);
    test::AddCamera(card);
}

// Feeds each delivered unit to a single decoder as one packet and counts the pictures that come
// out. The decoder is never drained at the end, so pictures it still holds are not counted and the
// result can be lower than the number of units. It is 0 when the decoder cannot be opened.
int DecodedFrames(const std::vector<Delivered::Unit>& units) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int decoded = 0;
    if (avcodec_open2(context, codec, nullptr) == 0) {
        for (const auto& unit : units) {
            // A copy is needed because libavcodec may read past the end of a packet and wants
            // zeroed padding there; resize() supplies the zeros.
            std::vector<uint8_t> data = unit.data;
            data.resize(data.size() + AV_INPUT_BUFFER_PADDING_SIZE);
            packet->data = data.data();
            // The size leaves the padding out: a unit of 1000 bytes is sent as 1000, whatever the
            // buffer has grown to.
            packet->size = static_cast<int>(unit.data.size());
            // The packet only borrows the vector's bytes, so libavcodec takes its own copy of what
            // it keeps and the vector may go at the end of the round. A unit the decoder refuses
            // adds nothing to the count.
            if (avcodec_send_packet(context, packet) == 0) {
                while (avcodec_receive_frame(context, frame) == 0) ++decoded;
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return decoded;
}

class EncodedDeviceTest : public DShowFixture {
protected:
    // Name and path match what AddCard registers. Size, interval and format are left alone,
    // because SetVideoConfig writes the card's values back into the config.
    VideoConfig Video(const std::wstring& name) {
        VideoConfig config;
        config.name = name;
        config.path = L"\\\\?\\pci#card&" + name;
        config.callback = video.Video();
        return config;
    }
    // No audio device is named: the sound comes out of the video device's stream, so a video
    // config has to be set first.
    AudioConfig Audio() {
        AudioConfig config;
        config.fromVideoDevice = true;
        config.callback = audio.Audio();
        return config;
    }

    // As fixture members these outlive a Device that is local to a test body, so its callbacks
    // have somewhere to deliver until it is destroyed.
    Delivered video;
    Delivered audio;
};

}  // namespace

TEST_F(EncodedDeviceTest, ProfilesByNameAndPinsCarryTheirPacketIdsAndAudio) {
    struct Case {
        std::wstring name;
        std::vector<std::wstring> pins;
        test::TransportStreamSpec stream;  // at the ids the profile must map
        AudioFormat audio;
    };
    // The first three cards share the plain pin "Video Out", so only the name can select their
    // ids. The last two have unknown names and are told apart by pins: with "656" present the
    // audio id is 0x1100, with "TS Out" alone it is 0x10F, so "656" wins when a card has both.
    const Case cases[] = {
        {L"AVerMedia C875 Capture", {L"Video Out"}, {0x44, 0x45, false}, AudioFormat::AAC},
        {L"AVerMedia C835 Capture", {L"Video Out"}, {0x44, 0x45, false}, AudioFormat::AAC},
        {L"Hauppauge HD PVR Capture Device", {L"Video Out"}, {0x1011, 0x1100, true}, AudioFormat::AC3},
        {L"Card with 656", {L"656", L"TS Out"}, {0x1011, 0x1100, false}, AudioFormat::AAC},
        {L"Card with TS Out", {L"TS Out"}, {0x1011, 0x10F, false}, AudioFormat::AAC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        // The cases reuse the same mediums, so a crossbar or card left from the previous round
        // could be matched instead of the new one.
        test::ResetAll();
        win::ScopedManualClock clock;
        AddCard(c.name, c.pins, c.stream);
        // Fresh collectors for each case keep units of an earlier card from satisfying the waits.
        // They stand outside the inner block so that they outlive the device.
        Delivered frames;
        Delivered sound;
        {
            // The block ends before the log is checked, so problems logged while the device is
            // destroyed count as well.
            DShow::Device device;
            VideoConfig videoConfig = Video(c.name);
            videoConfig.callback = frames.Video();
            AudioConfig audioConfig = Audio();
            audioConfig.callback = sound.Audio();
            ASSERT_TRUE(device.SetVideoConfig(&videoConfig));
            EXPECT_EQ(videoConfig.width, 720);
            EXPECT_EQ(videoConfig.height, 480);
            // In units of 100 ns: 10,000,000 / 166833 is about 59.94 frames a second.
            EXPECT_EQ(videoConfig.frameInterval, 166833);
            EXPECT_EQ(videoConfig.format, VideoFormat::H264);
            EXPECT_EQ(videoConfig.deviceFormat, VideoFormat::H264);
            ASSERT_TRUE(device.SetAudioConfig(&audioConfig));
            EXPECT_EQ(audioConfig.format, c.audio);
            ASSERT_TRUE(device.ConnectFilters());
            ASSERT_EQ(device.Start(), StartResult::Success);
            clock->Advance(600);  // within the card's first second, whose times only grow
            ASSERT_TRUE(frames.WaitFor(5));
            ASSERT_TRUE(sound.WaitFor(5));
            device.Stop();
        }
        EXPECT_FALSE(LoggedProblems());
        const auto units = frames.Units();
        // At least five units arrived, but the undrained decoder may hold some pictures back,
        // hence the lower limit of three.
        EXPECT_GE(DecodedFrames(units), 3);
        const auto packets = sound.Units();
        // The comparison is strict, so two packets cut from the stream with one shared time would
        // fail too.
        for (size_t i = 1; i < packets.size(); ++i) {
            EXPECT_GT(packets[i].start, packets[i - 1].start) << "each audio packet carries its PES time";
        }
    }
}

TEST_F(EncodedDeviceTest, MissingCrossbarFailsTheAttach) {
    // Built by hand because AddCard would also register the crossbar; here nothing answers to the
    // medium of the input pin.
    test::CameraSpec card;
    card.name = L"AVerMedia C875 Capture";
    card.path = L"\\\\?\\pci#card&AVerMedia C875 Capture";
    card.types.clear();
    card.otherOutputPins = {L"Video Out"};
    card.inputMedium = Medium(1);
    test::AddCamera(card);
    DShow::Device device;
    VideoConfig config = Video(card.name);
    EXPECT_FALSE(device.SetVideoConfig(&config));
    EXPECT_TRUE(Logged(DShow::LogLevel::Warning, L"Encoded Device: Failed to get crossbar filter"));
}

TEST_F(EncodedDeviceTest, IT9910EncoderThatRefusesTheModeFailsTheAttach) {
    win::ScopedManualClock clock;
    AddCard(L"IT9910 Capture", {L"TS Out"}, {0x7D1, 0x7D2, false});
    // Medium 2 ties the encoder to the card's output pin. The final true makes it refuse the mode,
    // which is why no mode is recorded below.
    const auto encoder = test::AddTsEncoder({L"IT9910 Encoder", std::nullopt, Medium(2), true});
    auto device = std::make_unique<DShow::Device>();
    VideoConfig config = Video(L"IT9910 Capture");
    EXPECT_FALSE(device->SetVideoConfig(&config));
    EXPECT_TRUE(encoder->Modes().empty());
    // The encoder was kept: destruction still waits before switching it off.
    auto destroyed = std::async(std::launch::async, [&] { device.reset(); });
    // The destructor waits on the manual clock, so it runs on another thread while this one moves
    // the time. Advancing before it has blocked could leave it waiting for time that has already
    // passed.
    ASSERT_TRUE(clock->WaitForBlocked(1));
    clock->Advance(5000);
    destroyed.get();
}

TEST_F(EncodedDeviceTest, IT9910EncoderDelaysTheStartAndIsSwitchedOffOnDestruction) {
    win::ScopedManualClock clock;
    AddCard(L"IT9910 Capture", {L"TS Out"}, {0x7D1, 0x7D2, false});
    const auto encoder = test::AddTsEncoder({L"IT9910 Encoder", std::nullopt, Medium(2), false});
    auto device = std::make_unique<DShow::Device>();
    VideoConfig config = Video(L"IT9910 Capture");
    ASSERT_TRUE(device->SetVideoConfig(&config));
    // Mode 1 is written while the config is set, before the filters are connected or started.
    EXPECT_EQ(encoder->Modes(), std::vector<uint32_t>{1});
    ASSERT_TRUE(device->ConnectFilters());

    auto started = std::async(std::launch::async, [&] { return device->Start(); });
    ASSERT_TRUE(clock->WaitForBlocked(1));
    clock->Advance(4999);
    // One millisecond short of the 5000 the start must still be blocked. The 50 ms are real time,
    // giving the other thread a chance to return too early.
    EXPECT_EQ(started.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    clock->Advance(1);
    ASSERT_EQ(started.get(), StartResult::Success);
    clock->Advance(200);
    EXPECT_TRUE(video.WaitFor(2)) << "the encoder passes the card's stream on";
    device->Stop();

    auto destroyed = std::async(std::launch::async, [&] { device.reset(); });
    ASSERT_TRUE(clock->WaitForBlocked(1));
    // Still only mode 1 while the destructor waits; the 0 is appended once the 5000 ms have
    // passed.
    EXPECT_EQ(encoder->Modes(), std::vector<uint32_t>{1});
    clock->Advance(5000);
    destroyed.get();
    EXPECT_EQ(encoder->Modes(), (std::vector<uint32_t>{1, 0}));
}

}  // namespace dshow_test
