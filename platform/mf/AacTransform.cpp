// The AAC encoder transform over the AAC layer.
#include "mf/AacTransform.h"

#include <algorithm>
#include <array>

#include "mf/MfApi.h"

namespace mf {

namespace {

// Turns PCM input samples into stamped AAC access units. The type checks admit only the
// combinations in these tables, StartCodec configures the encoder from the agreed output type, and
// Encode feeds it and hands each finished unit to TakeUnit. Input buffers and AAC frames do not
// line up, so samplesIn_ and framesOut_ count positions in one per-channel sample stream, and
// spans_ links those positions to input times. StartCodec must run before Encode, which divides by
// channels_ and sampleRate_.
constexpr std::array<UINT32, 2> kChannels{1, 2};
constexpr std::array<UINT32, 2> kRates{44100, 48000};
constexpr std::array<UINT32, 4> kBytesPerSecond{12000, 16000, 20000, 24000};
constexpr UINT32 kBitsPerSample = 16;
constexpr int kFrameLength = 1024;
constexpr DWORD kMaxUnitBytesPerChannel = 768;

template <size_t N>
bool Allowed(const std::array<UINT32, N>& table, UINT32 value) {
    return std::find(table.begin(), table.end(), value) != table.end();
}

// Relies on short-circuit order: each value is compared only after its read succeeded, so major
// and sub are never used unset. On failure channels and rate may already have been written, and
// callers must ignore them.
HRESULT ReadAudio(IMFMediaType* type, const GUID& subtype, UINT32* channels, UINT32* rate) {
    GUID major;
    GUID sub;
    UINT32 bits = 0;
    if (FAILED(type->GetGUID(MF_MT_MAJOR_TYPE, &major)) || major != MFMediaType_Audio ||
        FAILED(type->GetGUID(MF_MT_SUBTYPE, &sub)) || sub != subtype ||
        FAILED(type->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &bits)) || bits != kBitsPerSample ||
        FAILED(type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, channels)) || !Allowed(kChannels, *channels) ||
        FAILED(type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, rate)) || !Allowed(kRates, *rate)) {
        return MF_E_INVALIDMEDIATYPE;
    }
    return S_OK;
}

}  // namespace

AacTransform::AacTransform() : TransformBase(false, 0) {}

AacTransform::~AacTransform() {
    if (encoder_ != nullptr) {
        aacEncClose(&encoder_);
    }
}

HRESULT AacTransform::CheckInputType(IMFMediaType* type) {
    UINT32 channels = 0;
    UINT32 rate = 0;
    return ReadAudio(type, MFAudioFormat_PCM, &channels, &rate);
}

HRESULT AacTransform::CheckOutputType(IMFMediaType* type) {
    UINT32 channels = 0;
    UINT32 rate = 0;
    UINT32 bytesPerSecond = 0;
    if (FAILED(ReadAudio(type, MFAudioFormat_AAC, &channels, &rate)) ||
        FAILED(type->GetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, &bytesPerSecond)) ||
        !Allowed(kBytesPerSecond, bytesPerSecond)) {
        return MF_E_INVALIDMEDIATYPE;
    }
    // The encoder neither resamples nor mixes, so once an input type is set the output must match
    // it: 48000 Hz stereo in allows no 44100 Hz or mono out. The zero defaults make a failed read
    // count as a mismatch.
    if (InputType() != nullptr) {
        UINT32 inChannels = 0;
        UINT32 inRate = 0;
        InputType()->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &inChannels);
        InputType()->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &inRate);
        if (inChannels != channels || inRate != rate) {
            return MF_E_INVALIDMEDIATYPE;
        }
    }
    return S_OK;
}

HRESULT AacTransform::StartCodec() {
    UINT32 bytesPerSecond = 0;
    OutputType()->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels_);
    OutputType()->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &sampleRate_);
    OutputType()->GetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, &bytesPerSecond);
    if (aacEncOpen(&encoder_, 0, channels_) != AACENC_OK) {
        return E_FAIL;
    }
    // The media type gives bytes per second and the encoder wants bits, so 12000 becomes 96000.
    // The channel count doubles as the channel mode, which holds for mono (1) and stereo (2). The
    // closing aacEncEncode call with null arguments makes the encoder apply the settings, so a
    // combination it rejects fails here and not on the first input.
    const bool set = aacEncoder_SetParam(encoder_, AACENC_AOT, 2) == AACENC_OK &&
                     aacEncoder_SetParam(encoder_, AACENC_SAMPLERATE, sampleRate_) == AACENC_OK &&
                     aacEncoder_SetParam(encoder_, AACENC_CHANNELMODE, channels_) == AACENC_OK &&
                     aacEncoder_SetParam(encoder_, AACENC_BITRATE, bytesPerSecond * 8) == AACENC_OK &&
                     aacEncoder_SetParam(encoder_, AACENC_TRANSMUX, 0) == AACENC_OK &&
                     aacEncEncode(encoder_, nullptr, nullptr, nullptr, nullptr) == AACENC_OK;
    if (!set) {
        aacEncClose(&encoder_);
        return E_FAIL;
    }
    return S_OK;
}

// Gives 768 bytes for mono and 1536 for stereo. Before StartCodec channels_ is 0, and the lower
// bound of 1 keeps the size from being zero.
DWORD AacTransform::OutputBufferSize() { return kMaxUnitBytesPerChannel * std::max<UINT32>(channels_, 1); }

HRESULT AacTransform::TakeUnit(const std::vector<UINT8>& unit, std::vector<ComPtr<IMFSample>>* outputs) {
    const int64_t first = framesOut_ * kFrameLength;
    ++framesOut_;
    // Drops spans that end at or before this frame's first sample. The last span always stays,
    // since both this method and Encode extrapolate from it.
    while (spans_.size() > 1 && spans_[1].firstSample <= first) {
        spans_.pop_front();
    }
    LONGLONG time = 0;
    if (!spans_.empty()) {
        // With 960-sample inputs at 48000 Hz stamped 0 and 200000 (100 ns units), the second frame
        // starts at sample 1024, 64 samples into the second input: 200000 + 64 * 10000000 / 48000
        // = 213333. Working from the position each time, and not by adding up durations, keeps
        // rounding from accumulating.
        time = spans_.front().time + (first - spans_.front().firstSample) * kUnitsPerSecond / sampleRate_;
    }
    ComPtr<IMFSample> sample;
    ComPtr<IMFMediaBuffer> buffer;
    MFCreateSample(sample.Put());
    MFCreateMemoryBuffer(static_cast<DWORD>(unit.size()), buffer.Put());
    BYTE* data = nullptr;
    buffer->Lock(&data, nullptr, nullptr);
    std::copy(unit.begin(), unit.end(), data);
    buffer->Unlock();
    buffer->SetCurrentLength(static_cast<DWORD>(unit.size()));
    sample->AddBuffer(buffer.Get());
    sample->SetSampleTime(time);
    sample->SetSampleDuration(kFrameLength * kUnitsPerSecond / sampleRate_);
    outputs->push_back(sample);
    return S_OK;
}

HRESULT AacTransform::Encode(IMFSample* input, std::vector<ComPtr<IMFSample>>* outputs) {
    ComPtr<IMFMediaBuffer> buffer;
    HRESULT hr = input->GetBufferByIndex(0, buffer.Put());
    if (FAILED(hr)) {
        return hr;
    }
    BYTE* data = nullptr;
    DWORD length = 0;
    buffer->Lock(&data, nullptr, &length);
    // Rounds down to whole 16-bit values, so an odd trailing byte is left out.
    std::vector<int16_t> samples(length / sizeof(int16_t));
    std::copy(data, data + samples.size() * sizeof(int16_t), reinterpret_cast<BYTE*>(samples.data()));
    buffer->Unlock();

    LONGLONG time = 0;
    // An input without a time continues from the previous span at the sample rate, or starts at 0
    // if it is the first.
    if (FAILED(input->GetSampleTime(&time))) {
        time = spans_.empty()
                   ? 0
                   : spans_.back().time + (samplesIn_ - spans_.back().firstSample) * kUnitsPerSecond / sampleRate_;
    }
    // Must come before the encode loop, because TakeUnit looks up the times of units that this
    // very input completes. The span records samplesIn_ before it grows, which is the position of
    // this input's first sample.
    spans_.push_back({samplesIn_, time});
    // Counts per channel: 1920 interleaved stereo values advance the position by 960.
    samplesIn_ += static_cast<int64_t>(samples.size() / channels_);

    std::vector<UINT8> unit(OutputBufferSize());
    void* inBuffers[] = {samples.data()};
    int inIds[] = {IN_AUDIO_DATA};
    int inSizes[] = {static_cast<int>(samples.size() * sizeof(int16_t))};
    int inElSizes[] = {sizeof(int16_t)};
    void* outBuffers[] = {unit.data()};
    int outIds[] = {OUT_BITSTREAM_DATA};
    int outSizes[] = {static_cast<int>(unit.size())};
    int outElSizes[] = {1};
    const AACENC_BufDesc in{1, inBuffers, inIds, inSizes, inElSizes};
    const AACENC_BufDesc out{1, outBuffers, outIds, outSizes, outElSizes};
    // Unlike samplesIn_, this counts the values of all channels together.
    AACENC_InArgs inArgs{static_cast<int>(samples.size()), 0};
    // The first call takes the input; further calls without input collect every access unit still ready.
    for (;;) {
        AACENC_OutArgs outArgs{};
        if (aacEncEncode(encoder_, &in, &out, &inArgs, &outArgs) != AACENC_OK) {
            return E_FAIL;
        }
        inArgs.numInSamples = 0;
        // No bytes means the encoder needs more input. That is success, and an input may well end
        // here without having produced a unit.
        if (outArgs.numOutBytes == 0) {
            return S_OK;
        }
        TakeUnit(std::vector<UINT8>(unit.begin(), unit.begin() + outArgs.numOutBytes), outputs);
    }
}

}  // namespace mf
