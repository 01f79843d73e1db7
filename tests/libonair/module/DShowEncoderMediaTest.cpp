// The "dshow_c985_h264" and "dshow_c353_h264" encoder kinds in libobs's global core (label media), over synthetic
// encoder cards: registration, the card size and key interval, the video info, and the first packet split into extra
// data and picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dshow/TestDevices.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/module/EncoderTestSupport.h"
#include "module/win-dshow/win-dshow-encoder.h"

using onair_modules::DShowEncoder;
using onair_test::EncoderInstance;
using onair_test::PictureMaker;
using onair_test::TestVideoOutput;

namespace {

// Mediums from here share one class id and differ only in dw1, so two of them match exactly when
// their ids do.
dshow::REGPINMEDIUM Medium(uint32_t id) {
    dshow::REGPINMEDIUM medium;
    medium.clsMedium = dshow::GuidOf("6A1B0000-0000-4000-8000-000000000003");
    medium.dw1 = id;
    return medium;
}

// Puts one synthetic encoder card in the device list, with the model word in its names. The id
// keeps its path and mediums apart from those of other cards.
std::shared_ptr<dshow::test::EncoderCardHandle> AddCard(const std::wstring& word, uint32_t id) {
    dshow::test::EncoderCardSpec spec;
    spec.deviceName = L"AVerMedia " + word + L" Capture";
    spec.encoderName = L"AVerMedia " + word + L" Encoder";
    spec.encoderPath = L"card-" + std::to_wstring(id);
    spec.encoderMedium = Medium(id);
    // Cards other than the C353 also get a crossbar, tied to the card by a shared medium. The
    // offset of 100 keeps it apart from the encoder's: card 2 uses Medium(2) and Medium(102).
    if (word != L"C353") {
        spec.crossbarMedium = Medium(100 + id);
        dshow::test::AddCrossbar({L"Crossbar", std::nullopt, Medium(100 + id)});
    }
    return dshow::test::AddEncoderCard(spec);
}

// Walks libobs's list until it reports no further entry. It counts and does not stop at the first
// match, so a kind registered twice shows up as 2.
int CountRegistered(const std::string& wanted) {
    int count = 0;
    const char* id = nullptr;
    for (size_t i = 0; obs_enum_encoder_types(i, &id); ++i) {
        // wanted is a std::string, so this compares the characters and not the pointers.
        count += wanted == id ? 1 : 0;
    }
    return count;
}

// The shape of the picture decides, not its size. The border is 14/9 (1.5556), midway between 4/3
// and 16/9. 1400x900 lies on it and goes wide, while 1399x900 (1.5544) gets 1024x768. Small
// pictures are scaled up: 640x480 also gives 1024x768.
TEST(DShowEncoderCardSizeTest, AspectPicksTheCardSize) {
    struct Case {
        uint32_t width, height;
        int32_t cardWidth, cardHeight;
    };
    const Case cases[] = {
        {1920, 1080, 1280, 720}, {800, 600, 1024, 768}, {1400, 900, 1280, 720},  // 14/9: exactly halfway
        {1399, 900, 1024, 768},  {640, 480, 1024, 768}, {1280, 720, 1280, 720},
    };
    for (const Case& c : cases) {
        int32_t width = 0;
        int32_t height = 0;
        DShowEncoder::CardSize(c.width, c.height, width, height);
        EXPECT_EQ(width, c.cardWidth) << c.width << "x" << c.height;
        EXPECT_EQ(height, c.cardHeight) << c.width << "x" << c.height;
    }
}

// The synthetic devices outlive a single test, so they are cleared both before and after each one.
class DShowEncoderMediaTest : public onair_test::GlobalCoreTest {
protected:
    void SetUp() override {
        GlobalCoreTest::SetUp();
        dshow::test::ResetAll();
    }
    void TearDown() override {
        dshow::test::ResetAll();
        GlobalCoreTest::TearDown();
    }
};

// Registration goes by card model, not by card: two C985 cards still give one kind.
TEST_F(DShowEncoderMediaTest, TwoC985CardsRegisterTheirKindOnceBesideTheC353) {
    AddCard(L"C985", 1);
    AddCard(L"C985", 2);
    AddCard(L"C353", 3);
    DShowEncoder::RegisterDShowEncoders();
    EXPECT_EQ(CountRegistered("dshow_c985_h264"), 1);
    EXPECT_EQ(CountRegistered("dshow_c353_h264"), 1);
    EXPECT_STREQ(obs_encoder_get_display_name("dshow_c985_h264"), "Encoder.C985");
    // The caller owns the properties and has to destroy them.
    obs_properties_t* props = obs_get_encoder_properties("dshow_c985_h264");
    EXPECT_NE(obs_properties_get(props, "bitrate"), nullptr);
    obs_properties_destroy(props);
}

TEST_F(DShowEncoderMediaTest, UpdateChoosesTheCardSizeAndKeyIntervalAndWritesTheRecords) {
    const auto card = AddCard(L"C985", 1);
    DShowEncoder::RegisterDShowEncoders();
    // 30000/1001 is 29.97 frames a second, a rate that does not divide evenly, so the figures
    // below also show how fractions are cut.
    TestVideoOutput video(VIDEO_FORMAT_I420, 1920, 1080, 30000, 1001);
    obs_data_t* settings = obs_data_create();
    obs_data_set_int(settings, "keyint_sec", 0);
    const struct obs_encoder_info info = DShowEncoder::C985Info();
    EncoderInstance instance(info, settings, video.get());
    // The instance has applied these values to a settings object of its own, so this reference is
    // no longer needed.
    obs_data_release(settings);
    ASSERT_NE(instance.data(), nullptr);
    const auto* encoder = static_cast<DShowEncoder*>(instance.data());
    // With keyint_sec at 0 the encoder picks the interval itself. 59 fits two seconds at 29.97
    // frames (59.94) with the fraction cut.
    EXPECT_EQ(encoder->Config().keyframeInterval, 59);
    // No bitrate was set above, so this is the kind's default, which EncoderInstance lays under
    // the given settings.
    EXPECT_EQ(encoder->Config().bitrate, 1000);
    EXPECT_EQ(encoder->Config().width, 1280);
    EXPECT_EQ(encoder->Config().height, 720);
    EXPECT_EQ(encoder->Config().name, L"AVerMedia C985 Encoder");
    // In units of 100 ns: 10,000,000 x 1001 / 30000 = 333666.67, cut to a whole number.
    EXPECT_EQ(encoder->FrameInterval(), 333666);
    // The first number of each record is its index and the rest are its values. They match the
    // configuration above: 29 frames a second (cut from 29.97), bitrate 1000, the card size twice
    // and the key interval 59. The order is compared as well.
    const std::vector<std::array<uint32_t, 4>> expected = {
        {0, 29, 0, 0}, {1, 1000, 0, 0}, {2, 1280, 720, 0}, {3, 1280, 720, 0}, {4, 59, 0, 0}};
    EXPECT_EQ(card->Records(), expected);
}

TEST_F(DShowEncoderMediaTest, VideoInfoAsksForI420AtTheCardSize) {
    AddCard(L"C353", 1);
    DShowEncoder::RegisterDShowEncoders();
    // 800x600 is 4/3, so the card size is 1024x768 and differs from the output's own.
    TestVideoOutput video(VIDEO_FORMAT_I420, 800, 600, 30, 1);
    const struct obs_encoder_info info = DShowEncoder::C353Info();
    EncoderInstance instance(info, nullptr, video.get());
    ASSERT_NE(instance.data(), nullptr);
    // Format and size both differ from what the card takes, so the first call has to rewrite the
    // structure, and the range goes back to the default with them.
    struct video_scale_info scale = {};
    scale.format = VIDEO_FORMAT_NV12;
    scale.width = 800;
    scale.height = 600;
    scale.range = VIDEO_RANGE_FULL;
    info.get_video_info(instance.data(), &scale);
    EXPECT_EQ(scale.format, VIDEO_FORMAT_I420);
    EXPECT_EQ(scale.width, 1024u);
    EXPECT_EQ(scale.height, 768u);
    EXPECT_EQ(scale.range, VIDEO_RANGE_DEFAULT);
    scale.range = VIDEO_RANGE_FULL;
    info.get_video_info(instance.data(), &scale);
    EXPECT_EQ(scale.range, VIDEO_RANGE_FULL);  // already I420 at a card size: left alone
}

TEST_F(DShowEncoderMediaTest, FirstPacketGivesItsParameterSetsAsExtraDataAndKeepsThePicture) {
    const auto card = AddCard(L"C985", 1);
    DShowEncoder::RegisterDShowEncoders();
    TestVideoOutput video(VIDEO_FORMAT_I420, 1280, 720, 30, 1);
    const struct obs_encoder_info info = DShowEncoder::C985Info();
    EncoderInstance instance(info, nullptr, video.get());
    ASSERT_NE(instance.data(), nullptr);
    // Already in the card's format and size, so the frames made below need no conversion.
    struct video_scale_info scale = {VIDEO_FORMAT_I420, 1280, 720, VIDEO_RANGE_DEFAULT, VIDEO_CS_DEFAULT};
    info.get_video_info(instance.data(), &scale);

    PictureMaker pictures(VIDEO_FORMAT_I420, 1280, 720);
    // The card takes one frame without giving anything back, so from then on each packet belongs
    // to the frame before the one just sent.
    card->LoseFrames(1);
    struct encoder_packet packet = {};
    // Starts as true so that the false below can only have been written by Encode. The loop
    // further down does the reverse.
    bool received = true;
    ASSERT_TRUE(instance.Encode(pictures.Frame(0), &packet, &received));
    EXPECT_FALSE(received);  // the card has returned nothing yet
    // The parameter sets come from the first packet, so before that there is no extra data.
    EXPECT_TRUE(instance.ExtraData().empty());

    std::vector<std::vector<uint8_t>> packets;
    for (int64_t n = 1; n <= 5; ++n) {
        received = false;
        ASSERT_TRUE(instance.Encode(pictures.Frame(n), &packet, &received));
        ASSERT_TRUE(received);
        // Sending frame 1 returns the packet of frame 0, sending frame 2 that of frame 1, and so
        // on, which also shows that the time stamps are queued with the frames.
        EXPECT_EQ(packet.pts, n - 1);  // the oldest frame still waiting
        // Copied out because the same packet structure is filled again on the next pass, while all
        // five packets are decoded at the end.
        packets.emplace_back(packet.data, packet.data + packet.size);
        if (n == 1) {
            EXPECT_TRUE(packet.keyframe);
        }
    }
    const std::vector<uint8_t> header = instance.ExtraData();
    // Types 7 and 8 are the sequence and picture parameter sets, and nothing else may be in the
    // extra data.
    EXPECT_EQ(onair_test::NalTypes(header), (std::vector<int>{7, 8}));
    const std::vector<int> first = onair_test::NalTypes(packets[0]);
    // Type 5 is the key picture itself, which must remain in the packet after the parameter sets
    // are taken out.
    EXPECT_NE(std::find(first.begin(), first.end(), 5), first.end());
    EXPECT_EQ(std::count_if(first.begin(), first.end(), [](int type) { return type == 7 || type == 8; }), 0);
    // DecodeH264 puts the extra data in front of the first packet, so five pictures prove that the
    // two parts still make a complete stream.
    EXPECT_EQ(onair_test::DecodeH264(packets, header), 5);
}

}  // namespace
