// One "mf_aac" encoder instance over the platform's AAC encoder transform.
#include "module/mf-encoders/MFAACEncoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "mf/MfApi.h"
#include "module/mf-encoders/MFLog.h"

namespace onair_modules {

namespace {

using mf::E_FAIL;
using mf::FAILED;
using mf::S_OK;
using mf::SUCCEEDED;

using mf::ComPtr;
using mf::HRESULT;

// Feeds PCM frames to the platform's AAC encoder transform and hands back raw AAC frames.
// Initialize checks the parameters, builds the decoder configuration and starts the stream; it has
// to succeed before a frame is passed in, because only then does transform_ hold an object.
// ProcessInput wraps each frame in a new sample stamped with time and duration, and ProcessOutput
// collects at most one packet per call, reusing outputSample_ and packet_ between calls. Times
// travel as sample counts outside and as 100-ns units inside the transform.
constexpr char kAac[] = "AAC";
// Kilobits per second. This table and kSampleRates must stay in ascending order, because
// FindBestMatch takes the first entry that is large enough and treats the last one as the maximum.
constexpr std::array<uint32_t, 4> kBitrates{96, 128, 160, 192};
constexpr std::array<uint32_t, 2> kChannels{1, 2};
constexpr std::array<uint32_t, 1> kBitsPerSample{16};
constexpr std::array<uint32_t, 2> kSampleRates{44100, 48000};
constexpr int64_t kUnitsPerSecond = mf::kUnitsPerSecond;

// Accepts exact entries only; rounding a request to a listed value is the caller's job, through
// the FindBest functions, before construction.
template <size_t N>
bool IsValid(const std::array<uint32_t, N>& table, uint32_t value) {
    return std::find(table.begin(), table.end(), value) != table.end();
}

template <size_t N>
uint32_t FindBestMatch(const std::array<uint32_t, N>& table, uint32_t value) {
    // With kBitrates, 100 stops at 128 and 0 would stop at 96. A request of 320 passes every
    // entry, so the loop ends and the last one, 192, is used.
    for (uint32_t allowed : table) {
        if (allowed >= value) {
            return allowed;
        }
    }
    return table.back();
}

// Runs `call`; a failure is logged under `text` and ends the step.
#define VK_MF_AAC_TRY(text, call)                    \
    do {                                             \
        const HRESULT hr_ = (call);                  \
        if (FAILED(hr_)) {                           \
            return LogAacFailure(Name(), text, hr_); \
        }                                            \
    } while (false)

// A free function without access to Name(), so it takes the encoder name for its log lines and
// checks each result by hand instead of using the macro. The new buffer has room for length bytes
// but counts as empty until a current length is set.
HRESULT CreateEmptySample(ComPtr<mf::IMFSample>& sample, ComPtr<mf::IMFMediaBuffer>& buffer, uint32_t length,
                          const char* name) {
    HRESULT hr = mf::MFCreateSample(sample.Put());
    if (FAILED(hr)) {
        return LogAacFailure(name, "MFCreateSample(&sample)", hr);
    }
    hr = mf::MFCreateMemoryBuffer(length, buffer.Put());
    if (FAILED(hr)) {
        return LogAacFailure(name, "MFCreateMemoryBuffer(length, &buffer)", hr);
    }
    // The sample takes its own reference to the buffer, so the caller may drop its pointer and the
    // memory lives as long as the sample does.
    hr = sample->AddBuffer(buffer.Get());
    if (FAILED(hr)) {
        return LogAacFailure(name, "sample->AddBuffer(buffer.Get())", hr);
    }
    return S_OK;
}

}  // namespace

MFAACEncoder::MFAACEncoder(obs_encoder_t* encoder, uint32_t bitrate, uint32_t channels, uint32_t sampleRate,
                           uint32_t bitsPerSample)
    : encoder_(encoder),
      bitrate_(bitrate),
      channels_(channels),
      sampleRate_(sampleRate),
      bitsPerSample_(bitsPerSample) {}

uint32_t MFAACEncoder::FindBestBitrateMatch(uint32_t value) { return FindBestMatch(kBitrates, value); }

uint32_t MFAACEncoder::FindBestSampleRateMatch(uint32_t value) { return FindBestMatch(kSampleRates, value); }

// Describes both ends of the transform: i is the PCM input, o the AAC output. Sample rate, channel
// count and bit depth are the same on both sides, so any resampling has to happen before frames
// get here. The first attribute that cannot be set ends the method.
HRESULT MFAACEncoder::CreateMediaTypes(ComPtr<mf::IMFMediaType>& i, ComPtr<mf::IMFMediaType>& o) {
    VK_MF_AAC_TRY("MFCreateMediaType(&i)", mf::MFCreateMediaType(i.Put()));
    VK_MF_AAC_TRY("MFCreateMediaType(&o)", mf::MFCreateMediaType(o.Put()));
    VK_MF_AAC_TRY("i->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio)",
                  i->SetGUID(mf::MF_MT_MAJOR_TYPE, mf::MFMediaType_Audio));
    VK_MF_AAC_TRY("i->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM)", i->SetGUID(mf::MF_MT_SUBTYPE, mf::MFAudioFormat_PCM));
    VK_MF_AAC_TRY("i->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, bitsPerSample)",
                  i->SetUINT32(mf::MF_MT_AUDIO_BITS_PER_SAMPLE, bitsPerSample_));
    VK_MF_AAC_TRY("i->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, sampleRate)",
                  i->SetUINT32(mf::MF_MT_AUDIO_SAMPLES_PER_SECOND, sampleRate_));
    VK_MF_AAC_TRY("i->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, channels)",
                  i->SetUINT32(mf::MF_MT_AUDIO_NUM_CHANNELS, channels_));
    VK_MF_AAC_TRY("o->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio)",
                  o->SetGUID(mf::MF_MT_MAJOR_TYPE, mf::MFMediaType_Audio));
    VK_MF_AAC_TRY("o->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_AAC)", o->SetGUID(mf::MF_MT_SUBTYPE, mf::MFAudioFormat_AAC));
    VK_MF_AAC_TRY("o->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, bitsPerSample)",
                  o->SetUINT32(mf::MF_MT_AUDIO_BITS_PER_SAMPLE, bitsPerSample_));
    VK_MF_AAC_TRY("o->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, sampleRate)",
                  o->SetUINT32(mf::MF_MT_AUDIO_SAMPLES_PER_SECOND, sampleRate_));
    VK_MF_AAC_TRY("o->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, channels)",
                  o->SetUINT32(mf::MF_MT_AUDIO_NUM_CHANNELS, channels_));
    // The attribute counts bytes per second while bitrate_ is in kilobits: 128 becomes 128 * 1000
    // / 8 = 16000.
    VK_MF_AAC_TRY("o->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, (bitrate * 1000) / 8)",
                  o->SetUINT32(mf::MF_MT_AUDIO_AVG_BYTES_PER_SECOND, (bitrate_ * 1000) / 8));
    return S_OK;
}

// Checks the parameters before any platform object is created, so a bad value costs nothing but a
// log line. Each failure returns false with transform_ still unset, and the instance cannot
// encode.
bool MFAACEncoder::Initialize() {
    if (!IsValid(kBitrates, bitrate_)) {
        blog(LOG_WARNING, VK_MF_AAC_LINE("invalid bitrate (kbps) '%d'"), kAac, Name(), static_cast<int>(bitrate_));
        return false;
    }
    // MFAAC_Create passes the channel count on unrounded, unlike bitrate and sample rate, so an
    // output layout with more than two channels is turned down here.
    if (!IsValid(kChannels, channels_)) {
        blog(LOG_WARNING, VK_MF_AAC_LINE("invalid channel count '%d"), kAac, Name(), static_cast<int>(channels_));
        return false;
    }
    if (!IsValid(kSampleRates, sampleRate_)) {
        blog(LOG_WARNING, VK_MF_AAC_LINE("invalid sample rate (hz) '%d"), kAac, Name(), static_cast<int>(sampleRate_));
        return false;
    }
    if (!IsValid(kBitsPerSample, bitsPerSample_)) {
        blog(LOG_WARNING, VK_MF_AAC_LINE("invalid bits-per-sample (bits) '%d'"), kAac, Name(),
             static_cast<int>(bitsPerSample_));
        return false;
    }

    // Packs the AAC decoder configuration into 16 bits: object type in the top five, then four for
    // the sample rate index (3 for 48000, 4 for 44100, shifted left by 7), then four for the
    // channel count. Stereo at 48000 gives 0x1000 | 0x180 | 0x10 = 0x1190. The two-way choice is
    // enough only because kSampleRates has just these two rates; a new rate needs its own index
    // here.
    const uint16_t config = 0x1000 | (sampleRate_ == 48000 ? 0x180 : 0x200) | static_cast<uint16_t>(channels_ << 3);
    // High byte first, as decoders read the bits: 0x1190 is stored as 0x11, 0x90.
    extraData_[0] = static_cast<uint8_t>(config >> 8);
    extraData_[1] = static_cast<uint8_t>(config & 0xff);
    extraData_[2] = 0;

    // Held in a local until all steps have passed, so that transform_ is never left pointing at a
    // half-configured encoder.
    ComPtr<mf::IMFTransform> transform;
    HRESULT hr = mf::CoCreateInstance(mf::CLSID_AACMFTEncoder, nullptr, mf::CLSCTX_INPROC_SERVER,
                                      mf::IMFTransform::Iid(), transform.PutVoid());
    if (FAILED(hr)) {
        LogAacFailure(
            Name(), "CoCreateInstance(CLSID_AACMFTEncoder, NULL, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&transform_))", hr);
        return false;
    }
    ComPtr<mf::IMFMediaType> inputType;
    ComPtr<mf::IMFMediaType> outputType;
    hr = CreateMediaTypes(inputType, outputType);
    if (FAILED(hr)) {
        LogAacFailure(Name(), "CreateMediaTypes(inputType, outputType)", hr);
        return false;
    }
    // Runs in array order: both media types must be in place before the streaming messages are
    // sent. Each step carries its own text, so the log names the call that failed.
    const struct {
        const char* text;
        HRESULT (*step)(mf::IMFTransform*, mf::IMFMediaType*, mf::IMFMediaType*);
    } steps[] = {
        {"transform_->SetInputType(0, inputType.Get(), 0)",
         [](mf::IMFTransform* t, mf::IMFMediaType* i, mf::IMFMediaType*) { return t->SetInputType(0, i, 0); }},
        {"transform_->SetOutputType(0, outputType.Get(), 0)",
         [](mf::IMFTransform* t, mf::IMFMediaType*, mf::IMFMediaType* o) { return t->SetOutputType(0, o, 0); }},
        {"transform_->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, NULL)",
         [](mf::IMFTransform* t, mf::IMFMediaType*, mf::IMFMediaType*) {
             return t->ProcessMessage(mf::MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0);
         }},
        {"transform_->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, NULL)",
         [](mf::IMFTransform* t, mf::IMFMediaType*, mf::IMFMediaType*) {
             return t->ProcessMessage(mf::MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0);
         }},
    };
    for (const auto& step : steps) {
        hr = step.step(transform.Get(), inputType.Get(), outputType.Get());
        if (FAILED(hr)) {
            LogAacFailure(Name(), step.text, hr);
            return false;
        }
    }
    blog(LOG_INFO,
         VK_MF_AAC_LINE("encoder created\n\tbitrate: %d\n\tchannels: %d\n\tsample rate: %d\n\tbits-per-sample: %d\n"),
         kAac, Name(), static_cast<int>(bitrate_), static_cast<int>(channels_), static_cast<int>(sampleRate_),
         static_cast<int>(bitsPerSample_));
    transform_ = transform;
    return true;
}

// Sets status to Failure first, so each early return leaves it that way. A true result does not
// mean the frame was taken; the caller must also look at status. The PCM bytes are copied, so data
// need not outlive the call.
bool MFAACEncoder::ProcessInput(const uint8_t* data, uint32_t length, uint64_t pts, Status* status) {
    *status = Status::Failure;
    ComPtr<mf::IMFSample> sample;
    ComPtr<mf::IMFMediaBuffer> buffer;
    HRESULT hr = CreateEmptySample(sample, buffer, length, Name());
    if (FAILED(hr)) {
        LogAacFailure(Name(), "CreateEmptySample(sample, buffer, data_length)", hr);
        return false;
    }
    uint8_t* bufferData = nullptr;
    hr = buffer->Lock(&bufferData, nullptr, nullptr);
    if (FAILED(hr)) {
        LogAacFailure(Name(), "buffer->Lock(&bufferData, NULL, NULL)", hr);
        return false;
    }
    std::memcpy(bufferData, data, length);
    hr = buffer->Unlock();
    if (FAILED(hr)) {
        LogAacFailure(Name(), "buffer->Unlock()", hr);
        return false;
    }
    // A new memory buffer reports a current length of 0, whatever was written to it; without this
    // call the transform would see no audio in the sample.
    hr = buffer->SetCurrentLength(length);
    if (FAILED(hr)) {
        LogAacFailure(Name(), "buffer->SetCurrentLength(data_length)", hr);
        return false;
    }
    // Times in 100-ns units from the frame's sample count (pts counts samples at the sample rate).
    const uint32_t samplesPerChannel = length / channels_ / (bitsPerSample_ / 8);
    // The 64-bit cast comes before the multiplication because 1024 * 10000000 no longer fits in 32
    // bits. A 4096-byte stereo frame has 4096 / 2 / 2 = 1024 samples per channel, which at 48000
    // Hz last 213333 units, rounded down.
    const int64_t sampleDur = static_cast<int64_t>(samplesPerChannel) * kUnitsPerSecond / sampleRate_;
    const int64_t samplePts = static_cast<int64_t>(pts) * kUnitsPerSecond / sampleRate_;
    hr = sample->SetSampleTime(samplePts);
    if (FAILED(hr)) {
        LogAacFailure(Name(), "sample->SetSampleTime(samplePts)", hr);
        return false;
    }
    hr = sample->SetSampleDuration(sampleDur);
    if (FAILED(hr)) {
        LogAacFailure(Name(), "sample->SetSampleDuration(sampleDur)", hr);
        return false;
    }
    hr = transform_->ProcessInput(0, sample.Get(), 0);
    // The transform still has output to give up and did not take the sample. This is reported as a
    // status, not an error; the sample is released on return, so the frame would have to be passed
    // in again.
    if (hr == mf::MF_E_NOTACCEPTING) {
        *status = Status::NotAccepting;
        return true;
    }
    if (FAILED(hr)) {
        blog(LOG_ERROR, VK_MF_AAC_LINE("process input failed,  %s (0x%08lx)"), kAac, Name(), MFErrorText(hr).c_str(),
             MFErrorCode(hr));
        return false;
    }
    *status = Status::Success;
    return true;
}

// Prepares outputSample_ for the next packet: created on first use, then kept, with its buffer
// replaced only when the transform asks for more room than it has.
HRESULT MFAACEncoder::EnsureCapacity(uint32_t length) {
    if (!outputSample_) {
        ComPtr<mf::IMFMediaBuffer> buffer;
        HRESULT hr = CreateEmptySample(outputSample_, buffer, length, Name());
        if (FAILED(hr)) {
            return LogAacFailure(Name(), "CreateEmptySample(sample, buffer, length)", hr);
        }
        packet_.reserve(length);
        return S_OK;
    }
    ComPtr<mf::IMFMediaBuffer> buffer;
    VK_MF_AAC_TRY("sample->GetBufferByIndex(0, &buffer)", outputSample_->GetBufferByIndex(0, buffer.Put()));
    mf::DWORD currentLength = 0;
    VK_MF_AAC_TRY("buffer->GetMaxLength(&currentLength)", buffer->GetMaxLength(&currentLength));
    // Despite its name, currentLength holds the buffer's capacity, from GetMaxLength, not the
    // bytes in use. A larger buffer is kept as it is.
    if (currentLength < length) {
        VK_MF_AAC_TRY("sample->RemoveAllBuffers()", outputSample_->RemoveAllBuffers());
        VK_MF_AAC_TRY("MFCreateMemoryBuffer(length, &buffer)", mf::MFCreateMemoryBuffer(length, buffer.Put()));
        VK_MF_AAC_TRY("sample->AddBuffer(buffer)", outputSample_->AddBuffer(buffer.Get()));
    } else {
        // Drops the previous packet's length so the reused buffer starts out empty.
        buffer->SetCurrentLength(0);
    }
    packet_.reserve(length);
    return S_OK;
}

// Returns true both with a packet and without one; data, length and pts are written only when
// status is Success. The packet bytes belong to packet_, which the next packet overwrites.
bool MFAACEncoder::ProcessOutput(uint8_t** data, uint32_t* length, uint64_t* pts, Status* status) {
    *status = Status::Failure;
    mf::DWORD outputFlags = 0;
    HRESULT hr = transform_->GetOutputStatus(&outputFlags);
    if (FAILED(hr)) {
        LogAacFailure(Name(), "transform->GetOutputStatus(&outputFlags)", hr);
        return false;
    }
    // Having nothing ready is normal, since the encoder may need several frames before its first
    // packet.
    if (outputFlags != mf::MFT_OUTPUT_STATUS_SAMPLE_READY) {
        *status = Status::NeedMoreInput;
        return true;
    }
    mf::MFT_OUTPUT_STREAM_INFO outputInfo;
    hr = transform_->GetOutputStreamInfo(0, &outputInfo);
    if (FAILED(hr)) {
        LogAacFailure(Name(), "transform->GetOutputStreamInfo(0, &outputInfo)", hr);
        return false;
    }
    // No message here, because EnsureCapacity has already logged the call that failed.
    if (FAILED(EnsureCapacity(outputInfo.cbSize))) {
        return false;
    }
    mf::MFT_OUTPUT_DATA_BUFFER output;
    // The caller supplies the sample and the transform writes the packet into its buffer, which is
    // why the size had to be queried first.
    output.pSample = outputSample_.Get();
    mf::DWORD outputStatus = 0;
    hr = transform_->ProcessOutput(0, 1, &output, &outputStatus);
    // An event collection returned by the transform belongs to the caller. It is released before
    // the result is checked, so no return path leaks it.
    if (output.pEvents != nullptr) {
        output.pEvents->Release();
    }
    if (hr == mf::MF_E_TRANSFORM_NEED_MORE_INPUT) {
        *status = Status::NeedMoreInput;
        return true;
    }
    if (FAILED(hr)) {
        blog(LOG_ERROR, VK_MF_AAC_LINE("process output failed,  %s (0x%08lx)"), kAac, Name(), MFErrorText(hr).c_str(),
             MFErrorCode(hr));
        return false;
    }
    ComPtr<mf::IMFMediaBuffer> outputBuffer;
    hr = outputSample_->GetBufferByIndex(0, outputBuffer.Put());
    if (FAILED(hr)) {
        LogAacFailure(Name(), "outputSample->GetBufferByIndex(0, &outputBuffer)", hr);
        return false;
    }
    uint8_t* bufferData = nullptr;
    mf::DWORD bufferLength = 0;
    hr = outputBuffer->Lock(&bufferData, nullptr, &bufferLength);
    if (FAILED(hr)) {
        LogAacFailure(Name(), "outputBuffer->Lock(&bufferData, NULL, &bufferLength)", hr);
        return false;
    }
    // Copied out while the buffer is locked, as the pointer is not valid after Unlock.
    packet_.assign(bufferData, bufferData + bufferLength);
    hr = outputBuffer->Unlock();
    if (FAILED(hr)) {
        LogAacFailure(Name(), "outputBuffer->Unlock()", hr);
        return false;
    }
    // The rounding further down undoes the truncation on input: pts 1024 at 48000 Hz went in as
    // 213333, and 213333 * 48000 / 10000000 is 1023.998, which plain division would turn into
    // 1023.
    int64_t samplePts = 0;
    hr = outputSample_->GetSampleTime(&samplePts);
    if (FAILED(hr)) {
        LogAacFailure(Name(), "outputSample->GetSampleTime(&samplePts)", hr);
        return false;
    }
    *data = packet_.data();
    *length = static_cast<uint32_t>(packet_.size());
    // Back to samples at the sample rate, rounded to the nearest: the input's pts comes back.
    *pts = static_cast<uint64_t>((samplePts * sampleRate_ + kUnitsPerSecond / 2) / kUnitsPerSecond);
    *status = Status::Success;
    return true;
}

// Hands out a pointer into the instance, so the caller must not free it or use it after
// destruction. The bytes are all zero until Initialize has filled them.
bool MFAACEncoder::ExtraData(uint8_t** data, uint32_t* length) {
    *data = extraData_;
    *length = sizeof(extraData_);
    return true;
}

}  // namespace onair_modules
