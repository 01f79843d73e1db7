// The engine's fields of libobs outputs and encoders, kept per object in side tables (label media: outputs and
// encoders live in libobs's global core).
#include <gtest/gtest.h>

#include "common/CoreContext.h"
#include "common/GlobalCore.h"
#include "common/ObsExt.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/LogCapture.h"

using onair_test::LogCapture;
using onair_test::ScratchProfile;

namespace {

// Registers a stub output kind and two stub encoder kinds with libobs, then checks the extra
// fields kept beside the objects made from them. The fixture registers the kinds before each test;
// a test creates objects by kind id, sets and reads their fields, and releases them. Table sizes
// taken before and after show that entries go away with their objects. The stubs never stream or
// encode, so the values read back come from the setters or from the stub's own data.
constexpr char kOutputKind[] = "layer_test_output";
constexpr char kVideoEncoderKind[] = "layer_test_h264";
constexpr char kAudioEncoderKind[] = "layer_test_aac";

// The output kind's module data: what its sent-count members answer.
struct OutputData {
    uint64_t sent = 0;
    int fps = 0;
};

// The 1234 and 25 are what SentCountsComeFromTheKindsExtraMembers expects to read back.
// DestroyOutput frees the object.
void* CreateOutput(obs_data_t*, obs_output_t*) { return new OutputData{1234, 25}; }
void DestroyOutput(void* data) { delete static_cast<OutputData*>(data); }
uint64_t SentCounts(void* data) { return static_cast<OutputData*>(data)->sent; }
int SentFps(void* data) { return static_cast<OutputData*>(data)->fps; }

void* CreateEncoder(obs_data_t*, obs_encoder_t*) { return new int(0); }
void DestroyEncoder(void* data) { delete static_cast<int*>(data); }
// True with received false means success with no packet yet; returning false would report an
// encoding error.
bool Encode(void*, struct encoder_frame*, struct encoder_packet*, bool* received) {
    *received = false;
    return true;
}

class ObsExtMediaTest : public onair_test::GlobalCoreTest {
protected:
    // The order matters: the base class brings the core up, video is started on it, and only then
    // can the kinds be registered and outputs made.
    void SetUp() override {
        GlobalCoreTest::SetUp();
        ASSERT_TRUE(obs_func::GlobalCore::StartVideo()) << "libobs makes outputs only on its own video";
        struct obs_output_info output = {};
        output.id = kOutputKind;
        output.flags = OBS_OUTPUT_AV | OBS_OUTPUT_ENCODED;
        output.get_name = [](void*) { return "test output"; };
        output.create = CreateOutput;
        output.destroy = DestroyOutput;
        // Start is refused, so no output of this kind becomes active and the tests work on idle
        // objects.
        output.start = [](void*) { return false; };
        output.stop = [](void*, uint64_t) {};
        output.encoded_packet = [](void*, struct encoder_packet*) {};
        obs_register_output(&output);
        // These two functions are tied to the kind's id, not to obs_output_info. Setting them
        // before each test also restores them after a test that clears them.
        obs_output_kind_set_sent_stats(kOutputKind, SentCounts, SentFps);

        struct obs_encoder_info encoder = {};
        encoder.id = kVideoEncoderKind;
        encoder.type = OBS_ENCODER_VIDEO;
        encoder.codec = "h264";
        encoder.get_name = [](void*) { return "test h264"; };
        encoder.create = CreateEncoder;
        encoder.destroy = DestroyEncoder;
        encoder.encode = Encode;
        obs_register_encoder(&encoder);
        // The struct is reused for the audio kind, so create, destroy and encode carry over from
        // the video one; only what differs is set again.
        encoder.id = kAudioEncoderKind;
        encoder.type = OBS_ENCODER_AUDIO;
        encoder.codec = "AAC";
        encoder.get_name = [](void*) { return "test aac"; };
        // libobs requires get_frame_size of audio encoders and refuses to register one without it.
        encoder.get_frame_size = [](void*) -> size_t { return 1024; };
        obs_register_encoder(&encoder);
    }

    // The caller holds the reference and must release it, or the table size checks will not come
    // back to their starting count.
    obs_output_t* MakeOutput(const char* name) { return obs_output_create(kOutputKind, name, nullptr, nullptr); }
};

TEST_F(ObsExtMediaTest, EachOutputKeepsItsOwnFieldsAndADestroyedOneIsForgotten) {
    // Sizes are compared with this starting count, so entries already in the table do not matter.
    const size_t before = obs_func::GetObsExtTableSizes().outputs;
    obs_output_t* first = MakeOutput("first");
    obs_output_t* second = MakeOutput("second");
    ASSERT_NE(first, nullptr);
    obs_output_set_encrypt(first, true);
    obs_output_set_source_type(first, 8);
    obs_output_set_stop_code(first, -5);
    obs_output_set_source_type(second, 3);
    EXPECT_TRUE(obs_output_is_encrypt(first));
    EXPECT_EQ(obs_output_get_source_type(first), 8);
    EXPECT_EQ(obs_output_get_stop_code(first), -5);
    EXPECT_FALSE(obs_output_is_encrypt(second));
    EXPECT_EQ(obs_output_get_source_type(second), 3);
    EXPECT_EQ(obs_output_get_stop_code(second), 0);
    EXPECT_EQ(obs_func::GetObsExtTableSizes().outputs, before + 2);

    // This is the only reference, so the release destroys the output.
    obs_output_release(first);
    EXPECT_EQ(obs_func::GetObsExtTableSizes().outputs, before + 1) << "the destroyed output's entry is gone";
    // The allocator may hand out the address just freed. An entry left behind under that pointer
    // would then show up here as encrypted with source type 8.
    obs_output_t* third = MakeOutput("third");
    EXPECT_FALSE(obs_output_is_encrypt(third)) << "a new output starts clean, wherever it lies";
    EXPECT_EQ(obs_output_get_source_type(third), 0);
    obs_output_release(second);
    obs_output_release(third);
    EXPECT_EQ(obs_func::GetObsExtTableSizes().outputs, before);
}

struct DropNotice {
    int calls = 0;
    bool drop = false;
    obs_output_t* output = nullptr;
};

// Counts the calls as well as keeping the last values, so a signal that arrives twice or not at
// all is noticed.
void OnDrop(void* data, calldata_t* params) {
    auto* notice = static_cast<DropNotice*>(data);
    ++notice->calls;
    notice->drop = calldata_bool(params, "is_drop");
    notice->output = static_cast<obs_output_t*>(calldata_ptr(params, "output"));
}

TEST_F(ObsExtMediaTest, DropNoticesReachHandlersOfTheOutputsOwnSignal) {
    obs_output_t* output = MakeOutput("pushing");
    obs_output_add_drop_signal(output);
    // Capture starts after the first declaration, so only the second one could log that the signal
    // exists.
    LogCapture log;
    obs_output_add_drop_signal(output);  // declared once only
    EXPECT_FALSE(log.Contains("exists"));
    DropNotice notice;
    signal_handler_connect(obs_output_get_signal_handler(output), "drop_nofity", OnDrop, &notice);
    obs_output_signal_droping(output, true);
    EXPECT_EQ(notice.calls, 1);
    EXPECT_TRUE(notice.drop);
    EXPECT_EQ(notice.output, output);
    obs_output_signal_droping(output, false);
    EXPECT_EQ(notice.calls, 2);
    EXPECT_FALSE(notice.drop);
    // The notice lives on this stack frame, so the handler is removed before it goes. The name,
    // callback and data must match those given on connecting.
    signal_handler_disconnect(obs_output_get_signal_handler(output), "drop_nofity", OnDrop, &notice);
    obs_output_release(output);
}

TEST_F(ObsExtMediaTest, VideoAndAudioPresenceFollowTheOutputsEncoders) {
    obs_output_t* output = MakeOutput("av");
    EXPECT_FALSE(obs_hasvideo_output(output));
    EXPECT_FALSE(obs_hasaudio_output(output));
    obs_encoder_t* video = obs_video_encoder_create(kVideoEncoderKind, "h264", nullptr, nullptr);
    obs_encoder_t* audio = obs_audio_encoder_create(kAudioEncoderKind, "aac", nullptr, 0, nullptr);
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    // The codec comes back as the kind registered it, in capitals, not as the encoder's name
    // "aac".
    EXPECT_STREQ(obs_encoder_get_codec(audio), "AAC");
    obs_output_set_video_encoder(output, video);
    EXPECT_TRUE(obs_hasvideo_output(output));
    EXPECT_FALSE(obs_hasaudio_output(output));
    obs_output_set_audio_encoder(output, audio, 0);
    EXPECT_TRUE(obs_hasaudio_output(output));
    obs_output_stop_encoder(output);  // does nothing
    EXPECT_TRUE(obs_hasvideo_output(output));
    obs_output_release(output);
    obs_encoder_release(video);
    obs_encoder_release(audio);
}

TEST_F(ObsExtMediaTest, EncodersKeepTheirEncodeTimeAndLastPacket) {
    const size_t before = obs_func::GetObsExtTableSizes().encoders;
    obs_encoder_t* video = obs_video_encoder_create(kVideoEncoderKind, "h264", nullptr, nullptr);
    obs_encoder_t* audio = obs_audio_encoder_create(kAudioEncoderKind, "aac", nullptr, 0, nullptr);
    int64_t pts = -1, dts = -1;
    // Without a packet the call answers false yet still writes pts, turning the -1 into 0.
    EXPECT_FALSE(obs_encoder_get_last_packet(video, &pts, &dts));
    EXPECT_EQ(pts, 0);
    obs_encoder_set_decode_ms(video, 7);
    obs_encoder_set_last_packet(video, 3003, 3000);
    obs_encoder_set_decode_ms(audio, 2);
    EXPECT_EQ(obs_get_encoder_decode_ms(video), 7);
    EXPECT_EQ(obs_get_encoder_decode_ms(audio), 2);
    EXPECT_TRUE(obs_encoder_get_last_packet(video, &pts, &dts));
    EXPECT_EQ(pts, 3003);
    EXPECT_EQ(dts, 3000);
    // The audio encoder has a decode time but no packet, so one does not imply the other. Null out
    // pointers are accepted.
    EXPECT_FALSE(obs_encoder_get_last_packet(audio, nullptr, nullptr));
    obs_encoder_release(video);
    obs_encoder_release(audio);
    EXPECT_EQ(obs_func::GetObsExtTableSizes().encoders, before);
}

TEST_F(ObsExtMediaTest, SentCountsComeFromTheKindsExtraMembers) {
    obs_output_t* output = MakeOutput("stats");
    EXPECT_EQ(obs_output_get_video_sent_counts(output), 1234u);
    EXPECT_EQ(obs_output_get_video_sent_fps(output), 25);
    // The output made earlier answers 0 at once, so the functions are looked up by kind on each
    // call, not stored when the output is created.
    obs_output_kind_set_sent_stats(kOutputKind, nullptr, nullptr);
    EXPECT_EQ(obs_output_get_video_sent_counts(output), 0u);
    EXPECT_EQ(obs_output_get_video_sent_fps(output), 0);
    obs_output_release(output);
}

TEST_F(ObsExtMediaTest, AContextRefusesAnOutputIdTheGlobalCoreKnows) {
    ScratchProfile profile;
    obs_func::CoreContext context(profile);
    ASSERT_NE(context.startup("zh-CN", nullptr), nullptr);
    struct obs_output_info info = {};
    info.id = kOutputKind;
    // The callbacks are left null on purpose: if required members were checked before the id, the
    // log would hold "Required value".
    info.flags = OBS_OUTPUT_AV | OBS_OUTPUT_ENCODED;
    LogCapture log;
    context.registerOutput(&info, sizeof(info));
    EXPECT_EQ(log.Count("[ERROR] Output id 'layer_test_output' already exists!  Duplicate library?"), 1u);
    EXPECT_FALSE(log.Contains("Required value")) << "the duplicate is refused first";
    // The id was found in the global core, not in this context, whose own list of output types
    // stays empty after the refusal.
    EXPECT_TRUE(context.core()->output_types.empty());
}

}  // namespace
