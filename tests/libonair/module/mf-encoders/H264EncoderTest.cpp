// The H.264 transform driver over the layer's synchronous and asynchronous transforms, with and without samples the
// transform provides: extra data and key packets, the copy of the frame, times, stream changes, event polling on
// the manual clock with its limit, the GOP size, a zero duration, decoding, the drain at destruction and the QPs.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "libonair/LogCapture.h"
#include "libonair/module/EncoderTestSupport.h"
#include "mf/MfApi.h"
#include "mf/MfTestControl.h"
#include "module/mf-encoders/H264Encoder.h"
#include "win/Clock.h"

using MF::EncoderDescriptor;
using MF::H264Encoder;
using MF::H264Status;
using onair_test::LogCapture;

namespace {

// Drives one H264Encoder at a time against a test transform whose sample, event and failure
// behaviour each test chooses. Make registers the transform, builds and initialises the encoder
// and keeps a handle on the transform; Step then feeds one frame and collects at most one packet.
// Both work on the fixture's encoder, so Make has to come before Step and ExtraData. Where the
// driver waits for an event, the blocking call runs on a second thread while the test thread moves
// a manual clock, which lets waits be counted in exact milliseconds.
constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;

// The bytes are a copy, so a packet can be kept and decoded after later encoder calls, whatever
// becomes of the pointer ProcessOutput gave.
struct Encoded {
    std::vector<uint8_t> data;
    uint64_t pts;
    uint64_t dts;
    bool keyframe;
};

// With streamFlags at zero the driver has to supply the output sample itself; the two sample flags
// make the transform a source of samples.
struct Mode {
    bool async;
    mf::DWORD streamFlags;
    const char* name;
};

class H264EncoderTest : public ::testing::Test {
protected:
    void SetUp() override { mf::test::ResetTransforms(); }
    void TearDown() override {
        // The encoder goes first because its destructor still drains the transform; the
        // registrations are cleared only afterwards.
        encoder_.reset();
        mf::test::ResetTransforms();
    }

    // The same `async` value goes to the transform and to the descriptor, so that the driver's
    // idea of the transform matches what it does. The rate is fixed at 30/1, from which the tests
    // derive their times and GOP sizes.
    std::unique_ptr<H264Encoder>& Make(bool async, mf::DWORD streamFlags = 0, uint32_t width = kWidth,
                                       uint32_t height = kHeight, const std::function<bool()>& custom = {}) {
        mf::test::RegisterH264Transform(
            {.clsid = mf::CLSID_IntelH264EncoderMFT, .asynchronous = async, .streamFlags = streamFlags});
        auto descriptor = std::make_shared<EncoderDescriptor>(
            nullptr, "MF.H264.EncoderHWIntel", "mf_h264_qsv", mf::CLSID_IntelH264EncoderMFT,
            "{4BE8D3C0-0515-4A37-AD55-E4BAE19AF471}", async, true, MF::EncoderType::QuickSync);
        encoder_ = std::make_unique<H264Encoder>(nullptr, descriptor, width, height, 30, 1, MF::H264Profile::Main, 500);
        // EXPECT is needed here because ASSERT returns void and this function returns a reference.
        // A failed initialisation is therefore reported, but the test body still runs.
        EXPECT_TRUE(encoder_->Initialize(custom));
        transform_ = mf::test::LastTransform();
        return encoder_;
    }

    // One encode step as the encoder kind runs it; the packet when one came out.
    std::optional<Encoded> Step(int64_t n) {
        struct encoder_frame* frame = pictures_.Frame(n);
        H264Status status = H264Status::Failure;
        EXPECT_TRUE(encoder_->ProcessInput(frame->data, frame->linesize, static_cast<uint64_t>(n), &status));
        EXPECT_EQ(status, H264Status::Success);
        Encoded out{};
        uint8_t* data = nullptr;
        uint32_t length = 0;
        // A true return says only that nothing went wrong. Whether a packet came out is told by
        // the status, so anything but Success becomes an empty optional and not a test failure.
        EXPECT_TRUE(encoder_->ProcessOutput(&data, &length, &out.pts, &out.dts, &out.keyframe, &status));
        if (status != H264Status::Success) {
            return std::nullopt;
        }
        out.data.assign(data, data + length);
        return out;
    }

    // A refusal becomes an empty vector, which is how the tests see that no key frame has come out
    // yet.
    std::vector<uint8_t> ExtraData() {
        uint8_t* data = nullptr;
        uint32_t length = 0;
        if (!encoder_->ExtraData(&data, &length)) {
            return {};
        }
        return std::vector<uint8_t>(data, data + length);
    }

    // The pictures have the default size whatever Make was given, so Step suits only encoders of
    // kWidth by kHeight. A test with another size has to call ProcessInput with its own planes.
    onair_test::PictureMaker pictures_{VIDEO_FORMAT_NV12, kWidth, kHeight};
    std::unique_ptr<H264Encoder> encoder_;
    mf::ComPtr<mf::TransformBase> transform_;
};

TEST_F(H264EncoderTest, KeyPacketsBeginWithTheSequenceHeaderAndDecode) {
    const Mode modes[] = {{false, 0, "synchronous"},
                          {false, mf::MFT_OUTPUT_STREAM_PROVIDES_SAMPLES, "synchronous, provided samples"},
                          {true, 0, "asynchronous"},
                          {true, mf::MFT_OUTPUT_STREAM_CAN_PROVIDE_SAMPLES, "asynchronous, provided samples"}};
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        Make(mode.async, mode.streamFlags);
        EXPECT_TRUE(ExtraData().empty()) << "no extra data before the first key frame";
        std::vector<std::vector<uint8_t>> packets;
        for (int64_t n = 0; n < 10; ++n) {
            std::optional<Encoded> out = Step(n);
            if (!out) {
                continue;
            }
            const std::vector<uint8_t> header = ExtraData();
            ASSERT_FALSE(header.empty());
            // The size check comes first so that std::equal cannot read past a packet shorter than
            // the header; being strict, it also asks for picture data behind the header.
            const bool startsWithHeader =
                out->data.size() > header.size() && std::equal(header.begin(), header.end(), out->data.begin());
            // Comparing the two flags checks both directions: a key packet must carry the header,
            // and any other packet must not.
            EXPECT_EQ(startsWithHeader, out->keyframe) << "packet " << packets.size();
            // Together with the count of ten below, this means each packet leaves in the same step
            // its frame went in.
            EXPECT_EQ(out->pts, static_cast<uint64_t>(n));
            packets.push_back(out->data);
        }
        EXPECT_EQ(packets.size(), 10u);
        // No separate header is passed, so decoding works only if the first packet brings its own
        // parameter sets.
        EXPECT_EQ(onair_test::DecodeH264(packets, {}), 10);
        const std::vector<int> types = onair_test::NalTypes(packets[0]);
        EXPECT_EQ(types.front(), 7) << "SPS first";
        if (mode.streamFlags != 0) {
            EXPECT_EQ(transform_->OutputsHandedOut(), 10u) << "the transform's own samples";
        }
        encoder_.reset();
        mf::test::ResetTransforms();
    }
}

// Each row has its own value and the padding is 0xEE, so a copy that ignores the stride shows up.
// Copied as one block, output row 1 would start at source byte 1280, which is padding of row 0
// (238), where 1 is expected.
TEST_F(H264EncoderTest, PaddedFrameIsCopiedRowByRow) {
    constexpr uint32_t width = 1280;
    constexpr uint32_t height = 720;
    constexpr uint32_t stride = 1344;
    Make(false, 0, width, height);
    std::vector<uint8_t> luma(stride * height, 0xEE);
    std::vector<uint8_t> chroma(stride * height / 2, 0xEE);
    for (uint32_t y = 0; y < height; ++y) {
        std::fill_n(luma.begin() + y * stride, width, static_cast<uint8_t>(y));
    }
    for (uint32_t y = 0; y < height / 2; ++y) {
        std::fill_n(chroma.begin() + y * stride, width, static_cast<uint8_t>(200 - y % 100));
    }
    uint8_t* planes[] = {luma.data(), chroma.data()};
    uint32_t lines[] = {stride, stride};
    H264Status status = H264Status::Failure;
    ASSERT_TRUE(encoder_->ProcessInput(planes, lines, 10, &status));
    const auto input = transform_->LastInput();
    ASSERT_TRUE(input);
    // The transform's buffer is packed: 1280 * 720 * 3 / 2 = 1382400 bytes, with none of the 64
    // padding bytes per row.
    ASSERT_EQ(input->bytes.size(), width * height * 3 / 2);
    for (uint32_t y = 0; y < height; ++y) {
        ASSERT_EQ(input->bytes[y * width], static_cast<uint8_t>(y));
        ASSERT_EQ(input->bytes[y * width + width - 1], static_cast<uint8_t>(y));
    }
    for (uint32_t y = 0; y < height / 2; ++y) {
        // The interleaved chroma follows the luma directly, at byte 1280 * 720 = 921600, and its
        // rows are as wide in bytes as luma rows.
        const size_t row = width * height + y * width;
        ASSERT_EQ(input->bytes[row], static_cast<uint8_t>(200 - y % 100));
        ASSERT_EQ(input->bytes[row + width - 1], static_cast<uint8_t>(200 - y % 100));
    }
    // Times are in 100 ns units. The frame duration is cut to a whole number before it is
    // multiplied, 10000000 / 30 = 333333, so frame 10 lies at 3333330 and not at 3333333. Dividing
    // by the same duration gives 10 again for the packet.
    EXPECT_EQ(input->time, 10 * 333333);
    EXPECT_EQ(input->duration, 333333);
    uint8_t* data = nullptr;
    uint32_t length = 0;
    uint64_t pts = 0;
    uint64_t dts = 0;
    bool key = false;
    ASSERT_TRUE(encoder_->ProcessOutput(&data, &length, &pts, &dts, &key, &status));
    ASSERT_EQ(status, H264Status::Success);
    EXPECT_EQ(pts, 10u);
    EXPECT_EQ(dts, 10u);
}

TEST_F(H264EncoderTest, StreamChangeOnASynchronousTransformAsksForMoreInputThenGoesOn) {
    Make(false);
    ASSERT_TRUE(Step(0));
    transform_->RequestStreamChange(900000);
    LogCapture log;
    // Frame 1 is accepted, but the output call meets the type change and yields no packet. The
    // frame is not lost: its packet comes out in the next step, which therefore runs one frame
    // behind.
    EXPECT_FALSE(Step(1)) << "the change answers needs-more-input";
    EXPECT_TRUE(log.Contains("[Media Foundation encoder]: Updating output type to transform"));
    EXPECT_TRUE(log.Contains("    MF_MT_AVG_BITRATE: 900000"));
    // One call belongs to initialisation, the other to the change.
    EXPECT_EQ(transform_->SetOutputTypeCalls(), 2);
    std::optional<Encoded> next = Step(2);
    ASSERT_TRUE(next) << "the next call encodes with the new type";
    EXPECT_EQ(next->pts, 1u);
}

TEST_F(H264EncoderTest, AsynchronousInputWaitPollsEventsAndServesOutputs) {
    win::ScopedManualClock clock;
    Make(true);
    // Holding starts after Make, when the transform has already asked for its first input. Frame 0
    // can therefore still go in, while frame 1 has to wait for GrantInputRequest.
    transform_->HoldInputRequests(true);
    transform_->HoldOutputEvents(true);
    ASSERT_FALSE(Step(0)) << "its output is held back";
    // ProcessInput blocks until the clock moves, so it needs its own thread. Until the future is
    // read, the test thread touches just the clock and the transform, not the encoder.
    auto second = std::async(std::launch::async, [&] {
        struct encoder_frame* frame = pictures_.Frame(1);
        H264Status status = H264Status::Failure;
        return encoder_->ProcessInput(frame->data, frame->linesize, 1, &status);
    });
    // Waiting until the driver is blocked on the clock keeps the two threads in step; advancing
    // earlier could let time pass before the driver starts to wait.
    ASSERT_TRUE(clock->WaitForBlocked(1));
    const uint64_t start = clock->NowMs();
    clock->Advance(1);
    ASSERT_TRUE(clock->WaitForBlocked(1));
    EXPECT_EQ(transform_->OutputsHandedOut(), 0u);
    transform_->HoldOutputEvents(false);  // the first frame's output becomes ready while the driver waits
    clock->Advance(1);
    ASSERT_TRUE(clock->WaitForBlocked(1));
    EXPECT_EQ(transform_->OutputsHandedOut(), 1u) << "served during the wait";
    EXPECT_EQ(transform_->InputsTaken(), 1u);
    transform_->GrantInputRequest();
    clock->Advance(1);
    EXPECT_TRUE(second.get());
    // Three advances of 1 ms were needed: one with nothing ready, one that served the output and
    // one that found the input request.
    EXPECT_EQ(clock->NowMs() - start, 3u) << "polled once a millisecond";
    EXPECT_EQ(transform_->InputsTaken(), 2u);
    uint8_t* data = nullptr;
    uint32_t length = 0;
    // Starting at 9 proves that the expected 0 was written by the call. The packet is that of
    // frame 0, taken from the transform during the wait and kept until asked for.
    uint64_t pts = 9;
    uint64_t dts = 0;
    bool key = false;
    H264Status status = H264Status::Failure;
    ASSERT_TRUE(encoder_->ProcessOutput(&data, &length, &pts, &dts, &key, &status));
    ASSERT_EQ(status, H264Status::Success);
    EXPECT_EQ(pts, 0u);
    EXPECT_TRUE(key);
    transform_->GrantInputRequest();  // the drain at destruction ends at once
    // Destroyed here while the manual clock is still installed, since the clock is a local that is
    // gone before TearDown. The request granted above matters too: a drain that blocked on this
    // thread would leave nobody to advance the clock.
    encoder_.reset();
}

TEST_F(H264EncoderTest, AsynchronousTransformThatNeverAsksFailsTheFrameAtTheLimit) {
    win::ScopedManualClock clock;
    Make(true);
    transform_->HoldInputRequests(true);
    ASSERT_TRUE(Step(0));
    LogCapture log;
    // The status starts as Success, so the lambda answers false only if ProcessInput both returned
    // false and set Failure itself.
    auto second = std::async(std::launch::async, [&] {
        struct encoder_frame* frame = pictures_.Frame(1);
        H264Status status = H264Status::Success;
        const bool ok = encoder_->ProcessInput(frame->data, frame->linesize, 1, &status);
        return ok || status != H264Status::Failure;
    });
    ASSERT_TRUE(clock->WaitForBlocked(1));
    clock->Advance(H264Encoder::kEventWaitLimitMs);
    EXPECT_FALSE(second.get());
    EXPECT_TRUE(log.Contains("[Media Foundation encoder]: ProcessInput(sample) failed,  "));
    // The one input taken is frame 0; frame 1 never reached the transform.
    EXPECT_EQ(transform_->InputsTaken(), 1u);
}

TEST_F(H264EncoderTest, DestructionServesSignalledOutputsUntilInputIsAsked) {
    win::ScopedManualClock clock;
    Make(true);
    transform_->HoldInputRequests(true);
    transform_->HoldOutputEvents(true);
    ASSERT_FALSE(Step(0));
    // Grants exactly one more request, so frame 1 gets in as well and two outputs are pending when
    // the encoder is destroyed.
    transform_->GrantInputRequest();
    ASSERT_FALSE(Step(1));
    EXPECT_EQ(transform_->WaitingOutputs(), 2u);
    transform_->HoldOutputEvents(false);
    auto destroyed = std::async(std::launch::async, [&] { encoder_.reset(); });
    ASSERT_TRUE(clock->WaitForBlocked(1));
    EXPECT_EQ(transform_->WaitingOutputs(), 1u) << "one output a pass";
    clock->Advance(1);
    ASSERT_TRUE(clock->WaitForBlocked(1));
    EXPECT_EQ(transform_->WaitingOutputs(), 0u) << "both pending outputs were taken";
    // With no outputs left, the drain still waits: an input request is what ends it.
    transform_->GrantInputRequest();
    clock->Advance(1);
    destroyed.get();
}

TEST_F(H264EncoderTest, GopSizeFollowsTheFrameRate) {
    // The callback runs inside Initialize, and Make assigns encoder_ before calling that, so the
    // lambda may use it. Two seconds at 30/1 give 60 frames; zero seconds pass through as 0.
    Make(false, 0, kWidth, kHeight,
         [&] { return encoder_->ApplyKeyframeSeconds(2) && encoder_->ApplyKeyframeSeconds(0); });
    const auto values = transform_->CodecValues();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].api, mf::CODECAPI_AVEncMPVGOPSize);
    EXPECT_EQ(values[0].value.ulVal, 60u);
    EXPECT_EQ(values[1].value.ulVal, 0u);
}

TEST_F(H264EncoderTest, ZeroOutputDurationCountsTheFrameDuration) {
    Make(false);
    // With a duration of zero reported, the packet times must still come out as 0, 1 and 2,
    // counted by the encoder's own frame duration.
    transform_->SetOutputDuration(0);
    for (int64_t n = 0; n < 3; ++n) {
        std::optional<Encoded> out = Step(n);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->pts, static_cast<uint64_t>(n));
    }
}

TEST_F(H264EncoderTest, FailedCustomPropertiesFailInitialisation) {
    LogCapture log;
    mf::test::RegisterH264Transform({.clsid = mf::CLSID_IntelH264EncoderMFT});
    auto descriptor =
        std::make_shared<EncoderDescriptor>(nullptr, "MF.H264.EncoderHWIntel", "mf_h264_qsv",
                                            mf::CLSID_IntelH264EncoderMFT, "", false, true, MF::EncoderType::QuickSync);
    H264Encoder encoder(nullptr, descriptor, kWidth, kHeight, 30, 1, MF::H264Profile::Main, 500);
    // The callback's refusal has to stop initialisation before activation, hence the check that no
    // activation was logged. The encoder is built by hand because Make expects success.
    EXPECT_FALSE(encoder.Initialize([] { return false; }));
    EXPECT_TRUE(log.Contains("[Media Foundation encoder]: Failed setting custom properties"));
    EXPECT_FALSE(log.Contains("Activating encoder"));
}

TEST_F(H264EncoderTest, QpMapsToQualityAndPacksInSixteenBitLanes) {
    // The scale is inverted, from 100 at QP 0 down to 0 at QP 51. The middle value fits (51 - 26)
    // * 100 / 51 = 49.02, cut to 49.
    EXPECT_EQ(H264Encoder::MapQpToQuality(26), 49u);
    EXPECT_EQ(H264Encoder::MapQpToQuality(0), 100u);
    EXPECT_EQ(H264Encoder::MapQpToQuality(51), 0u);
    const MF::QpValues qp{20, 21, 22, 23};
    // The first value takes the lowest 16 bits when it is included. Without it the others move
    // down one lane, so 21 sits in bits 0 to 15 and the top lane stays zero.
    EXPECT_EQ(qp.Pack(true), 20ULL | (21ULL << 16) | (22ULL << 32) | (23ULL << 48));
    EXPECT_EQ(qp.Pack(false), 21ULL | (22ULL << 16) | (23ULL << 32));
}

TEST_F(H264EncoderTest, FailedQualityStopsTheQpRecords) {
    Make(false);
    LogCapture log;
    transform_->FailNextSetValue(mf::CODECAPI_AVEncCommonQuality, mf::E_INVALIDARG);
    EXPECT_FALSE(encoder_->ApplyQp({26, 26, 26, 26}));
    EXPECT_TRUE(
        log.Contains("[Media Foundation encoder]: SetCodecProperty(codecApi, CODECAPI_AVEncCommonQuality, "
                     "UINT32(MapQpToQuality(qp))) failed,  The parameter is incorrect. (0x80070057)"));
    // The transform records a refused value too, so the count of 1 is the failed quality itself
    // and shows that no QP record followed.
    EXPECT_EQ(transform_->CodecValues().size(), 1u);
    transform_->FailNextSetValue(mf::CODECAPI_AVEncVideoEncodeQP, mf::E_INVALIDARG);
    EXPECT_TRUE(encoder_->ApplyQp({26, 26, 26, 26})) << "the QP records' failures do not count";
    // Three more on top of the first: the quality, the refused QP record and the frame-type
    // record, which is still sent after that refusal.
    EXPECT_EQ(transform_->CodecValues().size(), 4u);
}

}  // namespace
