// Private core contexts: video set-up from the profile, kind registration, sources and the main view's channels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/CoreContext.h"
#include "common/EngineFormats.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/LogCapture.h"

using obs_func::CoreContext;
using obs_func::CoreData;
using onair_test::LogCapture;
using onair_test::ProbeKind;
using onair_test::ScratchProfile;

namespace {

using obs_func::obs_source_info;
using obs_func::obs_source_t;
using obs_func::obs_video_info;

// The probe's call counters are static and outlive a test, so they are cleared before every test;
// otherwise the exact counts checked below would include calls from earlier ones.
class CoreContextTest : public ::testing::Test {
protected:
    void SetUp() override { ProbeKind::Reset(); }

    // Returns whatever startup gives: the new core data, or null when the context is already
    // running.
    CoreData* Start(CoreContext& context) { return context.startup("zh-CN", "/tmp/plugin_config"); }
};

TEST_F(CoreContextTest, ConfigFpsFollowsTheFrameRateType) {
    struct Case {
        int type;
        const char* common;  // "FPSCommon", or none
        uint32_t num, den;
    };
    // Type 1 reads FPSInt over 1 and type 2 reads FPSNum over FPSDen. Types 0 and 3 both go to
    // FPSCommon, where only the whole number counts, so "29.97" becomes 29/1. With no FPSCommon
    // set, both results are 0, and the denominator must not be divided by unchecked.
    const Case cases[] = {
        {1, "7", 25, 1}, {2, "7", 30000, 1001}, {0, "30", 30, 1}, {3, "29.97", 29, 1}, {0, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        ScratchProfile profile;
        config_set_uint(profile, "Video", "FPSType", c.type);
        config_set_uint(profile, "Video", "FPSInt", 25);
        config_set_uint(profile, "Video", "FPSNum", 30000);
        config_set_uint(profile, "Video", "FPSDen", 1001);
        if (c.common != nullptr) config_set_string(profile, "Video", "FPSCommon", c.common);
        CoreContext context(profile);
        // Starting from 99 shows that the 0/0 case is really written by the call and not just left
        // over.
        uint32_t num = 99, den = 99;
        context.getConfigFps(&num, &den);
        EXPECT_EQ(num, c.num) << "type " << c.type;
        EXPECT_EQ(den, c.den) << "type " << c.type;
    }
}

// A size is repaired as a pair: one zero side discards the other too, so 0x720 becomes 1920x1080
// and not 1920x720. The output size 0x360 goes the same way. The repaired values also land in the
// profile, so later readers of the config see the same sizes as the video info.
TEST_F(CoreContextTest, VideoInfoRepairsAZeroBaseAndWritesItBack) {
    ScratchProfile profile;
    config_set_uint(profile, "Video", "BaseCX", 0);
    config_set_uint(profile, "Video", "BaseCY", 720);
    config_set_uint(profile, "Video", "OutputCX", 0);
    config_set_uint(profile, "Video", "OutputCY", 360);
    CoreContext context(profile);
    obs_video_info info{};
    context.getVideoInfo(&info);
    EXPECT_EQ(info.base_width, 1920u);
    EXPECT_EQ(info.base_height, 1080u);
    EXPECT_EQ(info.output_width, 1920u);
    EXPECT_EQ(info.output_height, 1080u);
    EXPECT_EQ(config_get_uint(profile, "Video", "BaseCX"), 1920u);
    EXPECT_EQ(config_get_uint(profile, "Video", "BaseCY"), 1080u);
    EXPECT_EQ(config_get_uint(profile, "Video", "OutputCX"), 1920u);
    EXPECT_EQ(config_get_uint(profile, "Video", "OutputCY"), 1080u);
    EXPECT_EQ(info.adapter, 0u);
    EXPECT_EQ(info.scale_type, static_cast<uint32_t>(OBS_SCALE_BICUBIC));
}

TEST_F(CoreContextTest, VideoInfoMapsTheColourNames) {
    struct Case {
        const char* format;
        const char* space;
        const char* range;
        uint32_t wantFormat, wantSpace, wantRange;
    };
    // Format and range names match in either case, as "nv12", "i444" and "full" show. A name
    // without a mapping, such as "YUY2", falls back to RGBA, and an empty or missing space or
    // range falls back to 709 and partial.
    const Case cases[] = {
        {"nv12", "601", "Full", obs_func::kEngineFormatNV12, VIDEO_CS_601, VIDEO_RANGE_FULL},
        {"I420", "709", "Partial", obs_func::kEngineFormatI420, VIDEO_CS_709, VIDEO_RANGE_PARTIAL},
        {"i444", "", "full", obs_func::kEngineFormatI444, VIDEO_CS_709, VIDEO_RANGE_FULL},
        {"YUY2", "601", "", obs_func::kEngineFormatRGBA, VIDEO_CS_601, VIDEO_RANGE_PARTIAL},
        {nullptr, nullptr, nullptr, obs_func::kEngineFormatRGBA, VIDEO_CS_709, VIDEO_RANGE_PARTIAL},
    };
    for (const Case& c : cases) {
        ScratchProfile profile;
        // A null entry leaves the key unset, which is a different case from storing an empty
        // string.
        if (c.format != nullptr) config_set_string(profile, "Video", "ColorFormat", c.format);
        if (c.space != nullptr) config_set_string(profile, "Video", "ColorSpace", c.space);
        if (c.range != nullptr) config_set_string(profile, "Video", "ColorRange", c.range);
        // Non-zero sizes keep the zero-size repair out of this test, so they must come back
        // unchanged.
        config_set_uint(profile, "Video", "BaseCX", 640);
        config_set_uint(profile, "Video", "BaseCY", 480);
        config_set_uint(profile, "Video", "OutputCX", 320);
        config_set_uint(profile, "Video", "OutputCY", 240);
        CoreContext context(profile);
        obs_video_info info{};
        context.getVideoInfo(&info);
        const char* name = c.format != nullptr ? c.format : "(none)";
        EXPECT_EQ(info.output_format, c.wantFormat) << name;
        EXPECT_EQ(info.colorspace, c.wantSpace) << name;
        EXPECT_EQ(info.range, c.wantRange) << name;
        EXPECT_EQ(info.base_width, 640u);
        EXPECT_EQ(info.output_height, 240u);
    }
}

// The sizes are stored in the core data, so startup has to come before setupVideo.
TEST_F(CoreContextTest, SetupVideoKeepsSizesAndScaleType) {
    ScratchProfile profile;
    config_set_uint(profile, "Video", "BaseCX", 1280);
    config_set_uint(profile, "Video", "BaseCY", 720);
    config_set_uint(profile, "Video", "OutputCX", 640);
    config_set_uint(profile, "Video", "OutputCY", 360);
    CoreContext context(profile);
    CoreData* core = Start(context);
    ASSERT_NE(core, nullptr);
    EXPECT_TRUE(context.setupVideo());
    EXPECT_EQ(core->base_width, 1280u);
    EXPECT_EQ(core->base_height, 720u);
    EXPECT_EQ(core->output_width, 640u);
    EXPECT_EQ(core->output_height, 360u);
    EXPECT_EQ(core->scale_type, OBS_SCALE_BICUBIC);
}

TEST_F(CoreContextTest, StartupMakesTheCoreDataWithLibobsCoreSignals) {
    ScratchProfile profile;
    CoreContext context(profile);
    CoreData* core = Start(context);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(context.core(), core);
    EXPECT_TRUE(core->valid);
    EXPECT_EQ(core->locale, "zh-CN");
    EXPECT_EQ(core->module_config_path, "/tmp/plugin_config");
    EXPECT_EQ(core->owner, &context);
    ASSERT_NE(core->signals, nullptr);
    ASSERT_NE(core->procs, nullptr);
    // A declared signal reaches its handler; the declaration carries the channel and both sources.
    int calls = 0;
    // The lambda captures nothing, so it converts to the plain C callback; the counter travels
    // through the data pointer and must outlive the connection's use.
    signal_handler_connect(
        core->signals, "channel_change", [](void* data, calldata_t*) { ++*static_cast<int*>(data); }, &calls);
    calldata_t params = {};
    // Setting a value allocates storage inside the calldata, hence the free after signalling.
    calldata_set_int(&params, "channel", 3);
    signal_handler_signal(core->signals, "channel_change", &params);
    calldata_free(&params);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Start(context), nullptr) << "a running context does not start twice";

    // A second context starts while the first is still running, so the refusal above applies to
    // one context and not to the process. A null config path is accepted and kept as an empty
    // string.
    CoreContext withoutPath(profile);
    ASSERT_NE(withoutPath.startup("zh-CN", nullptr), nullptr);
    EXPECT_TRUE(withoutPath.core()->module_config_path.empty());
}

struct FreeCount {
    int calls = 0;
};

// Stands in as free_type_data, which receives the record's type_data pointer; here that is the
// counter itself.
void CountFree(void* data) { ++static_cast<FreeCount*>(data)->calls; }

// Registration takes charge of type_data even when it refuses the kind: the free callback runs
// exactly once on each refusal. A caller must therefore not free type_data again after a failed
// call.
TEST_F(CoreContextTest, RegisterSourceRefusesInLibobsOrder) {
    struct Case {
        const char* name;
        void (*change)(obs_source_info&);
        uint32_t flags;
        const char* line;  // the ERROR line, or none
    };
    // The first two rows combine the composite flag with audio or async video and are refused
    // without a log line. In the other rows one member is cleared, and the flags are chosen so
    // that this member is required: get_width and get_height with video, audio_render with
    // composite.
    const Case cases[] = {
        {"composite audio", nullptr, OBS_SOURCE_COMPOSITE | OBS_SOURCE_AUDIO, nullptr},
        {"composite async", nullptr, OBS_SOURCE_COMPOSITE | OBS_SOURCE_ASYNC_VIDEO, nullptr},
        {"get_name", [](obs_source_info& i) { i.get_name = nullptr; }, OBS_SOURCE_AUDIO,
         "Required value 'get_name' for 'kind' not found.  obs_register_source failed."},
        {"create", [](obs_source_info& i) { i.create = nullptr; }, OBS_SOURCE_AUDIO,
         "Required value 'create' for 'kind' not found.  obs_register_source failed."},
        {"destroy", [](obs_source_info& i) { i.destroy = nullptr; }, OBS_SOURCE_AUDIO,
         "Required value 'destroy' for 'kind' not found.  obs_register_source failed."},
        {"get_width", [](obs_source_info& i) { i.get_width = nullptr; }, OBS_SOURCE_VIDEO,
         "Required value 'get_width' for 'kind' not found.  obs_register_source failed."},
        {"get_height", [](obs_source_info& i) { i.get_height = nullptr; }, OBS_SOURCE_VIDEO,
         "Required value 'get_height' for 'kind' not found.  obs_register_source failed."},
        {"audio_render", [](obs_source_info& i) { i.audio_render = nullptr; }, OBS_SOURCE_COMPOSITE,
         "Required value 'audio_render' for 'kind' not found.  obs_register_source failed."},
    };
    for (const Case& c : cases) {
        ScratchProfile profile;
        CoreContext context(profile);
        ASSERT_NE(Start(context), nullptr);
        FreeCount freed;
        obs_source_info info = ProbeKind::Info("kind", c.flags);
        info.type_data = &freed;
        info.free_type_data = CountFree;
        if (c.change != nullptr) c.change(info);
        LogCapture log;
        context.registerSource(&info, sizeof(info));
        EXPECT_TRUE(context.core()->source_types.empty()) << c.name;
        EXPECT_EQ(freed.calls, 1) << c.name;
        if (c.line == nullptr) {
            EXPECT_TRUE(log.Lines().empty()) << c.name;
        } else {
            EXPECT_EQ(log.Count(c.line), 1u) << c.name;
        }
    }
}

// The two records share an id but differ in flags, so the flags left in the list tell which one
// was kept. Both refusals here are silent, yet both still free their type data.
TEST_F(CoreContextTest, RegisterSourceKeepsTheFirstOfADuplicateAndRefusesOversizeSilently) {
    ScratchProfile profile;
    CoreContext context(profile);
    ASSERT_NE(Start(context), nullptr);
    LogCapture log;
    obs_source_info first = ProbeKind::Info("kind", OBS_SOURCE_ASYNC_VIDEO);
    context.registerSource(&first, sizeof(first));
    FreeCount freed;
    obs_source_info second = ProbeKind::Info("kind", OBS_SOURCE_AUDIO);
    second.type_data = &freed;
    second.free_type_data = CountFree;
    context.registerSource(&second, sizeof(second));
    ASSERT_EQ(context.core()->source_types.size(), 1u);
    EXPECT_EQ(context.core()->source_types[0].output_flags, static_cast<uint32_t>(OBS_SOURCE_ASYNC_VIDEO));
    EXPECT_EQ(freed.calls, 1);

    // The record grows by one pointer at its end, as if built against a larger definition. Its
    // leading part is valid, so the size passed to registerSource is the only reason left for the
    // refusal.
    struct Larger {
        obs_source_info info;
        void* extra;
    } larger{ProbeKind::Info("bigger", OBS_SOURCE_AUDIO), nullptr};
    larger.info.type_data = &freed;
    larger.info.free_type_data = CountFree;
    context.registerSource(&larger.info, sizeof(larger));
    EXPECT_EQ(context.core()->source_types.size(), 1u);
    // The same counter serves both refused records: one call for the duplicate, one for the
    // oversize record.
    EXPECT_EQ(freed.calls, 2);
    EXPECT_TRUE(log.Lines().empty());
}

// Input kinds appear in two lists, filters in one: two registrations give two source types but a
// single input type.
TEST_F(CoreContextTest, RegisterSourceListsInputKindsAsInputs) {
    ScratchProfile profile;
    CoreContext context(profile);
    ASSERT_NE(Start(context), nullptr);
    obs_source_info input = ProbeKind::Info("input", OBS_SOURCE_AUDIO);
    obs_source_info filter = ProbeKind::Info("filter", OBS_SOURCE_AUDIO);
    filter.type = OBS_SOURCE_TYPE_FILTER;
    context.registerSource(&input, sizeof(input));
    context.registerSource(&filter, sizeof(filter));
    ASSERT_EQ(context.core()->source_types.size(), 2u);
    ASSERT_EQ(context.core()->input_types.size(), 1u);
    EXPECT_STREQ(context.core()->input_types[0].id, "input");
}

// These callbacks only have to be non-null. The tests register output kinds without creating an
// output, so a create that returns null does no harm.
const char* OutputName(void*) { return "out"; }
void* OutputCreate(obs_data_t*, obs_output_t*) { return nullptr; }
void OutputDestroy(void*) {}
bool OutputStart(void*) { return true; }
void OutputStop(void*, uint64_t) {}
void OutputRawVideo(void*, struct video_data*) {}
void OutputRawAudio(void*, struct audio_data*) {}
void OutputPacket(void*, struct encoder_packet*) {}

// Sets every callback that registration checks, so that a test can clear one and know that this
// one alone caused the refusal.
struct obs_output_info CompleteOutput(const char* id, uint32_t flags) {
    struct obs_output_info info {};
    info.id = id;
    info.flags = flags;
    info.get_name = OutputName;
    info.create = OutputCreate;
    info.destroy = OutputDestroy;
    info.start = OutputStart;
    info.stop = OutputStop;
    info.raw_video = OutputRawVideo;
    info.raw_audio = OutputRawAudio;
    info.encoded_packet = OutputPacket;
    return info;
}

TEST_F(CoreContextTest, RegisterOutputRefusesEachMissingMemberInOrder) {
    struct Case {
        const char* member;
        void (*change)(struct obs_output_info&);
        uint32_t flags;
    };
    // The flags decide which data callback is needed. An encoded output needs encoded_packet,
    // while an unencoded one needs raw_video or raw_audio according to the media it carries. The
    // last row is audio only, so the video check plays no part in it.
    const Case cases[] = {
        {"get_name", [](struct obs_output_info& i) { i.get_name = nullptr; }, OBS_OUTPUT_AV},
        {"create", [](struct obs_output_info& i) { i.create = nullptr; }, OBS_OUTPUT_AV},
        {"destroy", [](struct obs_output_info& i) { i.destroy = nullptr; }, OBS_OUTPUT_AV},
        {"start", [](struct obs_output_info& i) { i.start = nullptr; }, OBS_OUTPUT_AV},
        {"stop", [](struct obs_output_info& i) { i.stop = nullptr; }, OBS_OUTPUT_AV},
        {"encoded_packet", [](struct obs_output_info& i) { i.encoded_packet = nullptr; },
         OBS_OUTPUT_AV | OBS_OUTPUT_ENCODED},
        {"raw_video", [](struct obs_output_info& i) { i.raw_video = nullptr; }, OBS_OUTPUT_AV},
        {"raw_audio", [](struct obs_output_info& i) { i.raw_audio = nullptr; }, OBS_OUTPUT_AUDIO},
    };
    for (const Case& c : cases) {
        ScratchProfile profile;
        CoreContext context(profile);
        ASSERT_NE(Start(context), nullptr);
        FreeCount freed;
        struct obs_output_info info = CompleteOutput("out_kind", c.flags);
        info.type_data = &freed;
        info.free_type_data = CountFree;
        c.change(info);
        LogCapture log;
        context.registerOutput(&info, sizeof(info));
        EXPECT_TRUE(context.core()->output_types.empty()) << c.member;
        EXPECT_EQ(freed.calls, 1) << c.member;
        const std::string line =
            std::string("Required value '") + c.member + "' for 'out_kind' not found.  obs_register_output failed.";
        EXPECT_EQ(log.Count(line), 1u) << c.member;
    }
}

TEST_F(CoreContextTest, RegisterOutputRefusesAnOversizeRecordAndKeepsGoodOnes) {
    ScratchProfile profile;
    CoreContext context(profile);
    ASSERT_NE(Start(context), nullptr);
    LogCapture log;
    struct obs_output_info good = CompleteOutput("raw", OBS_OUTPUT_VIDEO);
    good.raw_audio = nullptr;  // a video output needs no audio member
    context.registerOutput(&good, sizeof(good));
    ASSERT_EQ(context.core()->output_types.size(), 1u);
    EXPECT_STREQ(context.core()->output_types[0].id, "raw");

    struct Larger {
        struct obs_output_info info;
        uint64_t extra;
    } larger{CompleteOutput("larger", OBS_OUTPUT_AV), 0};
    context.registerOutput(&larger.info, sizeof(larger));
    EXPECT_EQ(context.core()->output_types.size(), 1u);
    // The message is built from sizeof on both sides, because the sizes differ between platforms
    // and library builds.
    const std::string line = "Tried to register obs_output_info with size " + std::to_string(sizeof(larger)) +
                             " which is more than libobs currently supports (" +
                             std::to_string(sizeof(struct obs_output_info)) + ")";
    EXPECT_EQ(log.Count(line), 1u);
    EXPECT_FALSE(log.Contains("already exists")) << "no global core runs, so no id is a duplicate";
}

// An unknown kind is not a null result. The caller gets a listed source that keeps its id but has
// no private data, and it owns a reference that must be released like that of a normal source.
// Callers that need a working source therefore have to check more than the pointer.
TEST_F(CoreContextTest, UnknownKindGivesAKeptSourceWithoutBehaviour) {
    ScratchProfile profile;
    CoreContext context(profile);
    ASSERT_NE(Start(context), nullptr);
    LogCapture log;
    obs_source_t* source = context.createSource("no_such_kind", "video", nullptr, nullptr);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(log.Count("Source ID 'no_such_kind' not found"), 1u);
    EXPECT_EQ(log.Count("Failed to create source 'video'!"), 1u);
    EXPECT_STREQ(obs_func::obs_source_get_id(source), "no_such_kind");
    EXPECT_EQ(source->data, nullptr);
    EXPECT_EQ(context.core()->first_source, source);
    EXPECT_EQ(obs_func::obs_source_get_width(source), 0u);
    obs_func::obs_source_update(source, nullptr);  // no behaviour, no harm
    context.releaseSource(source);
    EXPECT_EQ(context.core()->first_source, nullptr);
}

TEST_F(CoreContextTest, CreateSourceFillsDefaultsCreatesAndListsIt) {
    ScratchProfile profile;
    CoreContext context(profile);
    CoreData* core = Start(context);
    ASSERT_NE(core, nullptr);
    obs_source_info video = ProbeKind::Info("video_kind", OBS_SOURCE_ASYNC_VIDEO);
    obs_source_info audio = ProbeKind::Info("audio_kind", OBS_SOURCE_AUDIO);
    context.registerSource(&video, sizeof(video));
    context.registerSource(&audio, sizeof(audio));
    LogCapture log;
    obs_source_t* v = context.createSource("video_kind", "video", nullptr, nullptr);
    obs_source_t* a = context.createSource("audio_kind", "audio", nullptr, nullptr);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ProbeKind::Calls().create, 2);
    EXPECT_EQ(ProbeKind::Calls().defaults, 2);
    EXPECT_TRUE(log.Contains("source 'video' (video_kind) created"));
    EXPECT_TRUE(log.Contains("source 'audio' (audio_kind) created"));
    EXPECT_FALSE(log.Contains("ERROR"));
    EXPECT_TRUE(v->enabled);
    EXPECT_FLOAT_EQ(v->volume, 1.0f);
    // No push-to-mute hotkey is registered at creation, so the key holds the invalid id and not
    // zero.
    EXPECT_EQ(v->push_to_mute_key, OBS_INVALID_HOTKEY_ID);
    // The getter hands out a new reference to the settings, which is why they are released after
    // the check.
    obs_data_t* settings = obs_func::obs_source_get_settings(v);
    EXPECT_EQ(obs_data_get_int(settings, "probe_default"), 7);
    obs_data_release(settings);
    // The newest source heads the source list; only the audio kind is on the audio-source list.
    EXPECT_EQ(core->first_source, a);
    EXPECT_EQ(a->next, v);
    EXPECT_EQ(core->first_audio_source, a);
    EXPECT_EQ(a->next_audio_source, nullptr);
    // Releasing the last reference unlinks the source from both lists, so the older source becomes
    // the head again and the audio list is empty.
    context.releaseSource(a);
    EXPECT_EQ(core->first_source, v);
    EXPECT_EQ(core->first_audio_source, nullptr);
    context.releaseSource(v);
    EXPECT_EQ(ProbeKind::Calls().destroy, 2);
}

// Starts a context with one registered audio kind, so the channel tests can create sources at
// once. A fatal failure in SetUp keeps the test body from running on a context without core data.
class ChannelTest : public CoreContextTest {
protected:
    void SetUp() override {
        // Hiding the base SetUp means it must be called by hand, or the probe counters would carry
        // over.
        CoreContextTest::SetUp();
        ASSERT_NE(Start(context_), nullptr);
        obs_source_info info = ProbeKind::Info("probe", OBS_SOURCE_AUDIO);
        context_.registerSource(&info, sizeof(info));
    }

    // The caller owns the returned reference and has to release it, whether or not the source also
    // goes on a channel.
    obs_source_t* Make(const char* name) { return context_.createSource("probe", name, nullptr, nullptr); }

    // Declared before the context because the context is built from it; members are destroyed in
    // reverse order, so the profile also outlives the context.
    ScratchProfile profile_;
    CoreContext context_{profile_};
};

// Valid channels run from 0 to 63. An out-of-range channel must not add a reference either: the
// creator's single release then destroys the source, where a stray reference would keep it alive.
TEST_F(ChannelTest, ChannelsFrom64UpChangeNothing) {
    obs_source_t* source = Make("a");
    context_.setOutputSource(64, source);
    EXPECT_EQ(context_.getOutputSource(64), nullptr);
    EXPECT_EQ(ProbeKind::Calls().activate, 0);
    EXPECT_EQ(source->control == nullptr, false);
    context_.releaseSource(source);
    EXPECT_EQ(ProbeKind::Calls().destroy, 1) << "channel 64 took no reference";
}

// For the first source the count runs 1 from creation, 2 on the channel, 1 after being replaced
// and 0 at the release. The pointers from getOutputSource are not released here, and the destroy
// counts still come out right, so that call lends a pointer without adding a reference.
TEST_F(ChannelTest, ReplacingASourceDeactivatesTheOldOneAndDropsOneReference) {
    obs_source_t* first = Make("first");
    obs_source_t* second = Make("second");
    context_.setOutputSource(0, first);
    EXPECT_EQ(context_.getOutputSource(0), first);
    EXPECT_EQ(ProbeKind::Calls().activate, 1);
    EXPECT_EQ(ProbeKind::Calls().show, 1);
    EXPECT_TRUE(obs_func::obs_source_active(first));

    context_.setOutputSource(0, second);
    EXPECT_EQ(context_.getOutputSource(0), second);
    EXPECT_EQ(ProbeKind::Calls().deactivate, 1);
    EXPECT_EQ(ProbeKind::Calls().hide, 1);
    EXPECT_FALSE(obs_func::obs_source_active(first));
    context_.releaseSource(first);  // the creator's reference was the last one
    EXPECT_EQ(ProbeKind::Calls().destroy, 1);

    // A null source clears the channel and drops its reference, leaving only the creator's for the
    // release that follows.
    context_.setOutputSource(0, nullptr);
    context_.releaseSource(second);
    EXPECT_EQ(ProbeKind::Calls().destroy, 2);
}

// State for the handler below. It only borrows the replacement source, so the test's own reference
// must last as long as the handler is connected.
struct Substitute {
    obs_source_t* with = nullptr;
    int previousSeen = 0;
};

// Runs inside setOutputSource, before the source is put on the channel. The "source" parameter
// works in both directions: whatever pointer it holds after the handler returns is the one that
// goes on the channel.
void SubstituteSource(void* data, calldata_t* params) {
    auto* sub = static_cast<Substitute*>(data);
    obs_source_t* offered = nullptr;
    calldata_get_ptr(params, "source", &offered);
    // Other channels keep the offered source along with its added reference, so returning early
    // must come before the release.
    if (calldata_int(params, "channel") != 1) return;
    if (calldata_ptr(params, "prev_source") != nullptr) ++sub->previousSeen;
    // The handler takes over the reference the context added to the offered source.
    obs_func::obs_source_release(offered);
    // The channel will drop this reference later, so the substitute needs one of its own besides
    // the creator's.
    calldata_set_ptr(params, "source", obs_func::obs_source_get_ref(sub->with));
}

// The offered source gains a reference and loses it in the handler, so its creator's release
// destroys it. The substitute has two, one from creation and one from the handler; the creator's
// release leaves the channel's, which lasts until shutdown.
TEST_F(ChannelTest, AChannelChangeHandlerMaySubstituteTheSource) {
    obs_source_t* offered = Make("offered");
    obs_source_t* substitute = Make("substitute");
    Substitute sub{substitute};
    signal_handler_connect(context_.core()->signals, "channel_change", SubstituteSource, &sub);
    context_.setOutputSource(1, offered);
    EXPECT_EQ(context_.getOutputSource(1), substitute);
    EXPECT_TRUE(obs_func::obs_source_active(substitute));
    EXPECT_FALSE(obs_func::obs_source_active(offered));
    // The handler points at a local variable, so it is disconnected while that variable still
    // exists.
    signal_handler_disconnect(context_.core()->signals, "channel_change", SubstituteSource, &sub);

    context_.releaseSource(offered);
    EXPECT_EQ(ProbeKind::Calls().destroy, 1);
    context_.releaseSource(substitute);
    context_.shutdown();
    EXPECT_EQ(ProbeKind::Calls().destroy, 2) << "the channel's reference went at shutdown";
}

// Shutdown drops only the references that channels hold. The source on channel 2 has no other and
// is destroyed; the one that is merely listed still has its creator's reference and survives
// without a core.
TEST_F(ChannelTest, ShutdownReleasesTheChannelSourcesAndLaterReleasesOnlyWarn) {
    obs_source_t* onChannel = Make("channel");
    obs_source_t* listedOnly = Make("listed");
    context_.setOutputSource(2, onChannel);
    context_.releaseSource(onChannel);  // the channel keeps it
    EXPECT_EQ(ProbeKind::Calls().destroy, 0);
    LogCapture log;
    context_.shutdown();
    EXPECT_EQ(ProbeKind::Calls().destroy, 1);
    EXPECT_EQ(log.Count("Freeing vk context data"), 1u);
    EXPECT_EQ(context_.core(), nullptr);
    // With no core data the lookup gives null and does not fail.
    EXPECT_EQ(context_.getOutputSource(2), nullptr);

    // After shutdown a release logs a warning and leaves the count alone, so the source stays
    // allocated and its fields can still be read on the next line.
    context_.releaseSource(listedOnly);
    EXPECT_EQ(log.Count("Tried to release a source when the OBS core is shut down!"), 1u);
    EXPECT_EQ(listedOnly->core, nullptr) << "a listed source forgets the freed core data";
    // The free function makes the same check as the context's method and logs the same line, hence
    // the total of 2.
    obs_func::obs_source_release(listedOnly);
    EXPECT_EQ(log.Count("Tried to release a source when the OBS core is shut down!"), 2u);
    // This call skips the check for a running core and drops the reference directly, which brings
    // the destroy count to 2.
    obs_func::obs_source_release_ref(listedOnly);  // what a leak checker needs: free it by hand
    EXPECT_EQ(ProbeKind::Calls().destroy, 2);
    context_.shutdown();  // a second shutdown does nothing
}

}  // namespace
