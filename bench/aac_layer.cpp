// The cost of the AAC layer: one second of stereo 44.1 kHz audio per iteration, encoded through the layer's calls the
// way the "libfdk_aac" kind makes them (16-bit interleaved frames into one bitstream buffer), against libavcodec's
// "aac" encoder fed the same audio as planar float through the send and receive calls. The counter "audio_s" is the
// seconds of audio encoded per CPU second.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <numbers>
#include <vector>

#include "BenchRatio.h"
#include "aac/AacEncoderApi.h"

namespace {

// Times two AAC encoders on the same generated signal. Signal() makes 16-bit interleaved samples;
// one benchmark passes them on as they are, the other first spreads them into float planes. Both
// open their encoder before the timed loop and close it after, so setup and teardown stay out of
// the figures and the encoder's state carries over from one iteration to the next. Rate, channels
// and bit rate match on the two sides and have to be changed together, or the ratio at the end
// compares unlike work.
constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kFrame = 1024;
// Rounds up: (44100 + 1023) / 1024 = 44, so the signal holds 44 * 1024 = 45056 samples per channel
// and the last frame is a full one too.
constexpr int kFramesPerSecond = (kRate + kFrame - 1) / kFrame;

// One second of a two-tone signal, interleaved.
std::vector<int16_t> Signal() {
    std::vector<int16_t> samples(static_cast<size_t>(kFramesPerSecond) * kFrame * kChannels);
    for (size_t i = 0; i < samples.size() / kChannels; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double v =
            0.3 * std::sin(2 * std::numbers::pi * 440 * t) + 0.2 * std::sin(2 * std::numbers::pi * 3000 * t);
        // The tones add up to at most 0.3 + 0.2 = 0.5, about 16384 after scaling, so the cast
        // can't overflow. Both channels get the same value.
        for (int c = 0; c < kChannels; ++c) samples[i * kChannels + c] = static_cast<int16_t>(v * 32767);
    }
    return samples;
}

void BM_AacLayer(benchmark::State& state) {
    std::vector<int16_t> signal = Signal();
    HANDLE_AACENCODER handle = nullptr;
    aacEncOpen(&handle, 0, kChannels);
    aacEncoder_SetParam(handle, AACENC_AOT, 2);
    aacEncoder_SetParam(handle, AACENC_SAMPLERATE, kRate);
    aacEncoder_SetParam(handle, AACENC_CHANNELMODE, MODE_2);
    aacEncoder_SetParam(handle, AACENC_CHANNELORDER, 1);
    aacEncoder_SetParam(handle, AACENC_BITRATEMODE, 0);
    aacEncoder_SetParam(handle, AACENC_BITRATE, 128000);
    aacEncoder_SetParam(handle, AACENC_TRANSMUX, 0);
    // The call without buffers applies the parameters set above, so it has to come after them and
    // before the first frame. On failure the skip leaves the timed loop with no iterations, and
    // the handle is still closed below.
    if (aacEncEncode(handle, nullptr, nullptr, nullptr, nullptr) != AACENC_OK) state.SkipWithError("layer init");
    std::vector<uint8_t> out(8192);
    for (auto _ : state) {
        for (int f = 0; f < kFramesPerSecond; ++f) {
            void* inBuf = signal.data() + static_cast<size_t>(f) * kFrame * kChannels;
            // The descriptors keep pointers to these locals, which must therefore outlive the
            // call. Sizes are in bytes, 1024 * 2 * 2 = 4096 here, while inArgs counts the samples
            // of both channels together, 2048.
            int inId = IN_AUDIO_DATA, inSize = kFrame * kChannels * 2, inEl = 2;
            AACENC_BufDesc in{1, &inBuf, &inId, &inSize, &inEl};
            void* outBuf = out.data();
            int outId = OUT_BITSTREAM_DATA, outSize = static_cast<int>(out.size()), outEl = 1;
            AACENC_BufDesc outDesc{1, &outBuf, &outId, &outSize, &outEl};
            AACENC_InArgs inArgs{kFrame * kChannels, 0};
            AACENC_OutArgs outArgs{};
            aacEncEncode(handle, &in, &outDesc, &inArgs, &outArgs);
            benchmark::DoNotOptimize(outArgs.numOutBytes);
        }
    }
    aacEncClose(&handle);
    // The flag multiplies the 1.0 by the iterations and divides by the CPU time: at 20 ms per
    // iteration the counter reads 50.
    state.counters["audio_s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AacLayer)->Unit(benchmark::kMillisecond);

void BM_AacLibavcodec(benchmark::State& state) {
    const std::vector<int16_t> signal = Signal();
    std::vector<std::vector<float>> planes(kChannels, std::vector<float>(signal.size() / kChannels));
    // Converted ahead of the loop, so the change of format is not timed. Dividing by 32768 maps
    // the 16-bit range to [-1, 1).
    for (size_t i = 0; i < signal.size() / kChannels; ++i)
        for (int c = 0; c < kChannels; ++c) planes[c][i] = signal[i * kChannels + c] / 32768.0f;
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->sample_rate = kRate;
    av_channel_layout_from_mask(&context->ch_layout, AV_CH_LAYOUT_STEREO);
    context->bit_rate = 128000;
    context->time_base = AVRational{1, kRate};
    if (avcodec_open2(context, codec, nullptr) < 0) state.SkipWithError("codec open");
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // Kept outside the loop: the encoder stays open across iterations, so its timestamps must go
    // on rising. With a time base of 1 / 44100 one tick is one sample, and each frame adds 1024.
    int64_t pts = 0;
    for (auto _ : state) {
        for (int f = 0; f < kFramesPerSecond; ++f) {
            frame->nb_samples = kFrame;
            frame->format = AV_SAMPLE_FMT_FLTP;
            frame->sample_rate = kRate;
            av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
            for (int c = 0; c < kChannels; ++c) {
                // Borrows the vectors' memory. The frame has no reference-counted buffer, so the
                // encoder copies what it keeps, and av_frame_free leaves the planes alone.
                frame->data[c] = reinterpret_cast<uint8_t*>(planes[c].data() + static_cast<size_t>(f) * kFrame);
                frame->linesize[c] = kFrame * 4;
            }
            frame->extended_data = frame->data;
            frame->pts = pts;
            pts += kFrame;
            avcodec_send_frame(context, frame);
            // A frame may yield no packet at first, as the encoder holds some audio back. Taking
            // packets until the call returns nonzero leaves room for the next frame to be
            // accepted.
            while (avcodec_receive_packet(context, packet) == 0) {
                benchmark::DoNotOptimize(packet->size);
                av_packet_unref(packet);
            }
        }
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    state.counters["audio_s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AacLibavcodec)->Unit(benchmark::kMillisecond);

// Seconds of audio per CPU second grow as the time falls: their ratio is the time's turned over, shown for information.
VK_BENCH_RATIO(aac, "AAC encode (layer / libavcodec)", "BM_AacLayer", "BM_AacLibavcodec", vkbench::kLikeForLikeGoal,
               {{"audio_s", vkbench::kInformation}});

}  // namespace
