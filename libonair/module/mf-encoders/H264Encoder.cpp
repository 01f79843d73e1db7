// The driver of one Media Foundation H.264 encoder transform.
#include "module/mf-encoders/H264Encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <util/profiler.hpp>

#include "mf/MfApi.h"
#include "module/mf-encoders/MFLog.h"
#include "module/mf-encoders/MediaTypeLogger.h"
#include "win/Clock.h"

namespace MF {

namespace {

using mf::E_FAIL;
using mf::FAILED;
using mf::S_OK;
using mf::SUCCEEDED;

using mf::ComPtr;
using mf::HRESULT;
using onair_modules::LogMFFailure;
using onair_modules::MFErrorCode;
using onair_modules::MFErrorText;

constexpr char kInitializeScope[] = "H264Encoder::Initialize";
constexpr char kProcessInputScope[] = "H264Encoder::ProcessInput";
constexpr char kCopyScope[] = "H264EncoderCopyInputSample";
constexpr char kHandInScope[] = "H264Encoder::ProcessInput(sample)";
constexpr char kProcessOutputScope[] = "H264Encoder::ProcessOutput";
// Pause between two looks at the event queue while waiting on an asynchronous transform.
constexpr uint64_t kPollMs = 1;

// Runs `call`; a failure is logged at error level under `text` and ends the step with its code.
#define VK_MF_TRY(text, call)                          \
    do {                                               \
        const HRESULT hr_ = (call);                    \
        if (FAILED(hr_)) {                             \
            return LogMFFailure(LOG_ERROR, text, hr_); \
        }                                              \
    } while (false)

// Any profile other than Main and High falls to Base.
uint32_t MapProfile(H264Profile profile) {
    switch (profile) {
        case H264Profile::Main:
            return mf::eAVEncH264VProfile_Main;
        case H264Profile::High:
            return mf::eAVEncH264VProfile_High;
        default:
            return mf::eAVEncH264VProfile_Base;
    }
}

// Any mode not listed falls to constant bitrate. CQP becomes the quality mode, which is why
// ApplyQp also sends a quality figure.
uint32_t MapRateControl(H264RateControl rateControl) {
    switch (rateControl) {
        case H264RateControl::ConstrainedVBR:
            return mf::eAVEncCommonRateControlMode_PeakConstrainedVBR;
        case H264RateControl::VBR:
            return mf::eAVEncCommonRateControlMode_UnconstrainedVBR;
        case H264RateControl::CQP:
            return mf::eAVEncCommonRateControlMode_Quality;
        default:
            return mf::eAVEncCommonRateControlMode_CBR;
    }
}

}  // namespace

// Packs the QPs into 16-bit fields, lowest first: default, I, P, B with the default, or I, P, B
// without it. With default 20, I 21, P 22 and B 23, bits 0 to 15 hold 20 in the first form and 21
// in the second. Each value is widened before its shift, since shifts of 32 and 48 need a 64-bit
// operand.
uint64_t QpValues::Pack(bool packDefault) const {
    if (packDefault) {
        return uint64_t{defaultQp} | (uint64_t{i} << 16) | (uint64_t{p} << 32) | (uint64_t{b} << 48);
    }
    return uint64_t{i} | (uint64_t{p} << 16) | (uint64_t{b} << 32);
}

// Turns a QP into the platform's quality scale, which runs the other way. The factor is 100/51 and
// adding 0.5 rounds to the nearest: QP 0 gives 100, QP 26 gives 100 - 51 = 49, and QP 51 gives 0.
// The subtraction is unsigned, so qp must not exceed 51.
uint32_t H264Encoder::MapQpToQuality(uint16_t qp) {
    return 100 - static_cast<uint32_t>(std::floor(qp * 1.9607843137254901 + 0.5));
}

// Only stores the settings; the transform is created in Initialize. The descriptor must not be
// null, as the destructor reads it even when Initialize never ran.
H264Encoder::H264Encoder(obs_encoder_t* encoder, std::shared_ptr<EncoderDescriptor> descriptor, uint32_t width,
                         uint32_t height, uint32_t framerateNum, uint32_t framerateDen, H264Profile profile,
                         uint32_t initialBitrate)
    : encoder_(encoder),
      descriptor_(std::move(descriptor)),
      width_(width),
      height_(height),
      framerateNum_(framerateNum),
      framerateDen_(framerateDen),
      initialBitrate_(initialBitrate),
      profile_(profile) {}

// An asynchronous transform that still owes outputs is served before its interfaces are released.
// Nothing is drained when no frame is pending, or when Initialize stopped before the event
// generator was obtained.
H264Encoder::~H264Encoder() {
    if (descriptor_->Async() && eventGenerator_ && pendingRequests_ != 0) {
        // Serve the outputs the transform signals until it asks for input again, at most the wait limit.
        const uint64_t deadline = win::NowMs() + kEventWaitLimitMs;
        while (inputRequests_ <= 0) {
            // ProcessOutput also drains the event queue, and that is how inputRequests_ can rise
            // and end this loop. Packets it collects here are dropped with the object.
            const HRESULT hr = ProcessOutput();
            if (hr != S_OK && hr != mf::MF_E_TRANSFORM_NEED_MORE_INPUT) {
                blog(LOG_ERROR, VK_MF_LINE("H264Encoder::~H264Encoder: ProcessOutput() failed,  %s (0x%08lx)"),
                     MFErrorText(hr).c_str(), MFErrorCode(hr));
                break;
            }
            const uint64_t now = win::NowMs();
            if (inputRequests_ > 0 || now >= deadline) {
                break;
            }
            // The wake-up time is capped at the deadline, so the last pause does not run past the
            // limit.
            win::SleepUntilMs(std::min(now + kPollMs, deadline));
        }
    }
}

// Fills both types with the same frame size, frame rate, progressive scan and square pixels; they
// differ in format, NV12 in and H.264 out. The bitrate, level and profile belong to the output
// type alone. The first failing step ends the method, and the caller then discards both types.
HRESULT H264Encoder::CreateMediaTypes(ComPtr<mf::IMFMediaType>& i, ComPtr<mf::IMFMediaType>& o) {
    VK_MF_TRY("MFCreateMediaType(&i)", mf::MFCreateMediaType(i.Put()));
    VK_MF_TRY("MFCreateMediaType(&o)", mf::MFCreateMediaType(o.Put()));
    VK_MF_TRY("i->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video)",
              i->SetGUID(mf::MF_MT_MAJOR_TYPE, mf::MFMediaType_Video));
    VK_MF_TRY("i->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12)", i->SetGUID(mf::MF_MT_SUBTYPE, mf::MFVideoFormat_NV12));
    VK_MF_TRY("MFSetAttributeSize(i, MF_MT_FRAME_SIZE, width, height)",
              mf::MFSetAttributeSize(i.Get(), mf::MF_MT_FRAME_SIZE, width_, height_));
    VK_MF_TRY("MFSetAttributeRatio(i, MF_MT_FRAME_RATE, framerateNum, framerateDen)",
              mf::MFSetAttributeRatio(i.Get(), mf::MF_MT_FRAME_RATE, framerateNum_, framerateDen_));
    VK_MF_TRY("i->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlaceMode::MFVideoInterlace_Progressive)",
              i->SetUINT32(mf::MF_MT_INTERLACE_MODE, mf::MFVideoInterlace_Progressive));
    VK_MF_TRY("MFSetAttributeRatio(i, MF_MT_PIXEL_ASPECT_RATIO, 1, 1)",
              mf::MFSetAttributeRatio(i.Get(), mf::MF_MT_PIXEL_ASPECT_RATIO, 1, 1));
    VK_MF_TRY("o->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video)",
              o->SetGUID(mf::MF_MT_MAJOR_TYPE, mf::MFMediaType_Video));
    VK_MF_TRY("o->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_H264)", o->SetGUID(mf::MF_MT_SUBTYPE, mf::MFVideoFormat_H264));
    VK_MF_TRY("MFSetAttributeSize(o, MF_MT_FRAME_SIZE, width, height)",
              mf::MFSetAttributeSize(o.Get(), mf::MF_MT_FRAME_SIZE, width_, height_));
    VK_MF_TRY("MFSetAttributeRatio(o, MF_MT_FRAME_RATE, framerateNum, framerateDen)",
              mf::MFSetAttributeRatio(o.Get(), mf::MF_MT_FRAME_RATE, framerateNum_, framerateDen_));
    // The bitrate is held in thousands of bits per second and the attribute wants bits per second:
    // 2500 becomes 2500000.
    VK_MF_TRY("o->SetUINT32(MF_MT_AVG_BITRATE, initialBitrate * 1000)",
              o->SetUINT32(mf::MF_MT_AVG_BITRATE, initialBitrate_ * 1000));
    VK_MF_TRY("o->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlaceMode::MFVideoInterlace_Progressive)",
              o->SetUINT32(mf::MF_MT_INTERLACE_MODE, mf::MFVideoInterlace_Progressive));
    VK_MF_TRY("MFSetAttributeRatio(o, MF_MT_PIXEL_ASPECT_RATIO, 1, 1)",
              mf::MFSetAttributeRatio(o.Get(), mf::MF_MT_PIXEL_ASPECT_RATIO, 1, 1));
    // The value -1 leaves the choice of level to the encoder.
    VK_MF_TRY("o->SetUINT32(MF_MT_MPEG2_LEVEL, (UINT32)-1)", o->SetUINT32(mf::MF_MT_MPEG2_LEVEL, UINT32_MAX));
    VK_MF_TRY("o->SetUINT32(MF_MT_MPEG2_PROFILE, MapProfile(profile))",
              o->SetUINT32(mf::MF_MT_MPEG2_PROFILE, MapProfile(profile_)));
    return S_OK;
}

HRESULT H264Encoder::InitializeEventGenerator() {
    VK_MF_TRY("transform->QueryInterface(&eventGenerator)", transform_.As(&eventGenerator_));
    return S_OK;
}

// Creates the transform and brings it to the point where it takes frames. The order matters:
// unlock, codec properties, output type, input type, start messages, then the event generator and
// stream info. A failing step is logged and returns false, and whatever was obtained so far stays
// in the members.
bool H264Encoder::Initialize(const std::function<bool()>& setCustomProperties) {
    ProfileScope(kInitializeScope);
    const auto fail = [](const char* text, HRESULT hr) {
        LogMFFailure(LOG_ERROR, text, hr);
        return false;
    };
    HRESULT hr = mf::CoCreateInstance(descriptor_->Guid(), nullptr, mf::CLSCTX_INPROC_SERVER, mf::IMFTransform::Iid(),
                                      transform_.PutVoid());
    if (FAILED(hr)) {
        return fail("CoCreateInstance(descriptor->Guid(), NULL, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&transform))", hr);
    }
    ComPtr<mf::IMFMediaType> inputType;
    ComPtr<mf::IMFMediaType> outputType;
    hr = CreateMediaTypes(inputType, outputType);
    if (FAILED(hr)) {
        return fail("CreateMediaTypes(inputType, outputType)", hr);
    }
    // An asynchronous transform refuses most calls until the client sets the unlock attribute, so
    // this comes before the properties and media types.
    if (descriptor_->Async()) {
        ComPtr<mf::IMFAttributes> transformAttributes;
        hr = transform_->GetAttributes(transformAttributes.Put());
        if (FAILED(hr)) {
            return fail("transform->GetAttributes(&transformAttributes)", hr);
        }
        hr = transformAttributes->SetUINT32(mf::MF_TRANSFORM_ASYNC_UNLOCK, 1);
        if (FAILED(hr)) {
            return fail("transformAttributes->SetUINT32(MF_TRANSFORM_ASYNC_UNLOCK, TRUE)", hr);
        }
    }
    // This must come before the callback below: without codecApi_, SetCodecProperty reports
    // success and sends nothing.
    hr = transform_.As(&codecApi_);
    if (FAILED(hr)) {
        return fail("transform->QueryInterface(&codecApi)", hr);
    }
    // Codec properties go in before the media types are fixed. An empty function is allowed and
    // leaves the encoder's defaults.
    if (setCustomProperties && !setCustomProperties()) {
        blog(LOG_ERROR, VK_MF_LINE("Failed setting custom properties"));
        return false;
    }
    blog(LOG_INFO, VK_MF_LINE("Activating encoder: %s"), EncoderDescriptor::TypeName(descriptor_->Type()));
    blog(LOG_INFO, VK_MF_LINE("  Setting output type to transform:"));
    onair_modules::MediaTypeLogger::LogMediaType(outputType.Get());
    // The H.264 encoder transforms expect the output type before the input type, since the input
    // they accept depends on it.
    hr = transform_->SetOutputType(0, outputType.Get(), 0);
    if (FAILED(hr)) {
        return fail("transform->SetOutputType(0, outputType.Get(), 0)", hr);
    }
    blog(LOG_INFO, VK_MF_LINE("  Setting input type to transform:"));
    onair_modules::MediaTypeLogger::LogMediaType(inputType.Get());
    hr = transform_->SetInputType(0, inputType.Get(), 0);
    if (FAILED(hr)) {
        return fail("transform->SetInputType(0, inputType.Get(), 0)", hr);
    }
    hr = transform_->ProcessMessage(mf::MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0);
    if (FAILED(hr)) {
        return fail("transform->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, NULL)", hr);
    }
    // An asynchronous transform starts asking for input only after this message.
    hr = transform_->ProcessMessage(mf::MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0);
    if (FAILED(hr)) {
        return fail("transform->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, NULL)", hr);
    }
    if (descriptor_->Async()) {
        hr = InitializeEventGenerator();
        if (FAILED(hr)) {
            return fail("InitializeEventGenerator()", hr);
        }
    }
    mf::MFT_OUTPUT_STREAM_INFO streamInfo;
    hr = transform_->GetOutputStreamInfo(0, &streamInfo);
    if (FAILED(hr)) {
        return fail("transform->GetOutputStreamInfo(0, &streamInfo)", hr);
    }
    // True only when the transform neither must nor can supply its own samples. ProcessOutput then
    // allocates one for each output; otherwise it passes null and takes over the transform's
    // sample.
    createOutputSample_ = (streamInfo.dwFlags &
                           (mf::MFT_OUTPUT_STREAM_PROVIDES_SAMPLES | mf::MFT_OUTPUT_STREAM_CAN_PROVIDE_SAMPLES)) == 0;
    return true;
}

// The new buffer has room for `length` bytes but a current length of zero, so whoever fills it
// must set that length. The sample holds its own reference to the buffer.
HRESULT H264Encoder::CreateEmptySample(ComPtr<mf::IMFSample>& sample, ComPtr<mf::IMFMediaBuffer>& buffer,
                                       uint32_t length) {
    VK_MF_TRY("MFCreateSample(&sample)", mf::MFCreateSample(sample.Put()));
    VK_MF_TRY("MFCreateMemoryBuffer(length, &buffer)", mf::MFCreateMemoryBuffer(length, buffer.Put()));
    VK_MF_TRY("sample->AddBuffer(buffer.Get())", sample->AddBuffer(buffer.Get()));
    return S_OK;
}

// Takes one event off the queue and turns it into a credit: inputRequests_ for a frame the
// transform will accept, outputRequests_ for an output it has ready. An empty queue returns its
// code without logging, because pollers meet it all the time.
HRESULT H264Encoder::DrainEvent(bool block) {
    ComPtr<mf::IMFMediaEvent> event;
    const HRESULT hr = eventGenerator_->GetEvent(block ? 0 : mf::MF_EVENT_FLAG_NO_WAIT, event.Put());
    if (FAILED(hr)) {
        return hr;  // MF_E_NO_EVENTS_AVAILABLE among them, unchanged
    }
    mf::MediaEventType type = 0;
    VK_MF_TRY("event->GetType(&type)", event->GetType(&type));
    HRESULT eventStatus = S_OK;
    VK_MF_TRY("event->GetStatus(&eventStatus)", event->GetStatus(&eventStatus));
    // An event that carries a failure status is consumed without adding a credit.
    if (SUCCEEDED(eventStatus)) {
        if (type == mf::METransformNeedInput) {
            ++inputRequests_;
        } else if (type == mf::METransformHaveOutput) {
            ++outputRequests_;
        }
    }
    return S_OK;
}

// Empties the queue without waiting. Running out of events is the normal end and becomes S_OK; any
// other failure is passed on.
HRESULT H264Encoder::DrainEvents() {
    for (;;) {
        const HRESULT hr = DrainEvent(false);
        if (hr == mf::MF_E_NO_EVENTS_AVAILABLE) {
            return S_OK;
        }
        if (FAILED(hr)) {
            return hr;
        }
    }
}

// Hands a sample to the transform. A synchronous transform takes it directly; an asynchronous one
// may be given only as many samples as it has asked for, so each hand-in uses up one input
// request.
HRESULT H264Encoder::ProcessInput(ComPtr<mf::IMFSample>& sample) {
    ProfileScope(kHandInScope);
    if (!descriptor_->Async()) {
        return transform_->ProcessInput(0, sample.Get(), 0);
    }
    // With one request and nothing waiting, the sample can skip the queue without overtaking an
    // older one.
    if (inputRequests_ == 1 && inputSamples_.empty()) {
        --inputRequests_;
        return transform_->ProcessInput(0, sample.Get(), 0);
    }
    // Going through the queue keeps frames in order. With two requests and an empty queue, this
    // sample goes in and one request is left for the next call; with no request it stays queued
    // and the result is still S_OK.
    inputSamples_.push_back(sample);
    HRESULT hr = S_OK;
    while (inputRequests_ > 0 && !inputSamples_.empty()) {
        ComPtr<mf::IMFSample> queuedSample = inputSamples_.front();
        inputSamples_.pop_front();
        --inputRequests_;
        hr = transform_->ProcessInput(0, queuedSample.Get(), 0);
        if (FAILED(hr)) {
            return LogMFFailure(LOG_ERROR, "transform->ProcessInput(0, queuedSample, 0)", hr);
        }
    }
    return hr;
}

// Copies one NV12 frame into a new sample, stamps it with its time and hands it in. For an
// asynchronous transform it first collects ready outputs and waits for an input request. The
// status starts as Failure, so the early returns need not set it.
bool H264Encoder::ProcessInput(uint8_t** data, uint32_t* linesize, uint64_t pts, H264Status* status) {
    ProfileScope(kProcessInputScope);
    *status = H264Status::Failure;
    const auto fail = [](const char* text, HRESULT hr) {
        LogMFFailure(LOG_ERROR, text, hr);
        return false;
    };
    // NV12 takes one and a half bytes per pixel: 1280x720 needs 1382400 bytes.
    uint32_t imageSize = 0;
    HRESULT hr = mf::MFCalculateImageSize(mf::MFVideoFormat_NV12, width_, height_, &imageSize);
    if (FAILED(hr)) {
        return fail("MFCalculateImageSize(MFVideoFormat_NV12, width, height, &imageSize)", hr);
    }
    ComPtr<mf::IMFSample> sample;
    ComPtr<mf::IMFMediaBuffer> buffer;
    hr = CreateEmptySample(sample, buffer, imageSize);
    if (FAILED(hr)) {
        return fail("CreateEmptySample(sample, buffer, imageSize)", hr);
    }
    {
        ProfileScope(kCopyScope);
        uint8_t* bufferData = nullptr;
        hr = buffer->Lock(&bufferData, nullptr, nullptr);
        if (FAILED(hr)) {
            return fail("buffer->Lock(&bufferData, NULL, NULL)", hr);
        }
        // The target rows are packed at exactly `width_` bytes, while the source rows may be
        // padded to linesize, so the planes are copied row by row with both strides.
        const auto stride = static_cast<int32_t>(width_);
        mf::MFCopyImage(bufferData, stride, data[0], static_cast<int32_t>(linesize[0]), width_, height_);
        // The interleaved chroma plane follows the luma plane directly and has half its rows, each
        // still `width_` bytes wide. At 1280x720 it starts at byte 921600 and has 360 rows.
        mf::MFCopyImage(bufferData + static_cast<size_t>(width_) * height_, stride, data[1],
                        static_cast<int32_t>(linesize[1]), width_, height_ / 2);
        hr = buffer->Unlock();
        if (FAILED(hr)) {
            return fail("buffer->Unlock()", hr);
        }
        // A new memory buffer reports zero bytes in use; without this the transform would see an
        // empty frame.
        hr = buffer->SetCurrentLength(imageSize);
        if (FAILED(hr)) {
            return fail("buffer->SetCurrentLength(imageSize)", hr);
        }
    }
    // `pts` counts frames, while Media Foundation counts in units of 100 ns. At 30/1 a frame lasts
    // 333333 units, so pts 3 becomes 999999. ProcessOutput divides by the sample duration to get
    // back to frame counts.
    uint64_t sampleDur = 0;
    mf::MFFrameRateToAverageTimePerFrame(framerateNum_, framerateDen_, &sampleDur);
    hr = sample->SetSampleTime(static_cast<int64_t>(pts * sampleDur));
    if (FAILED(hr)) {
        return fail("sample->SetSampleTime(pts * sampleDur)", hr);
    }
    hr = sample->SetSampleDuration(static_cast<int64_t>(sampleDur));
    if (FAILED(hr)) {
        return fail("sample->SetSampleDuration(sampleDur)", hr);
    }

    // Ready outputs are fetched before new input is offered, because a transform may hold back its
    // next input request until they are taken. The packets wait in encodedPackets_ for the
    // caller's next ProcessOutput.
    if (descriptor_->Async()) {
        hr = DrainEvents();
        if (FAILED(hr)) {
            return fail("DrainEvents()", hr);
        }
        while (outputRequests_ > 0) {
            hr = ProcessOutput();
            if (hr == S_OK) {
                continue;
            }
            if (hr != mf::MF_E_TRANSFORM_NEED_MORE_INPUT) {
                return fail("ProcessOutput()", hr);
            }
            // The transform has nothing more to give for now, which is no failure; go on to the
            // input side.
            break;
        }
        // Wait for an input request, serving ready outputs meanwhile; at most the wait limit.
        const uint64_t deadline = win::NowMs() + kEventWaitLimitMs;
        while (inputRequests_ == 0) {
            // Events are taken one at a time here, so the wait ends as soon as an input request
            // arrives.
            hr = DrainEvent(false);
            if (hr == mf::MF_E_NO_EVENTS_AVAILABLE) {
                const uint64_t now = win::NowMs();
                // The deadline is checked only when the queue is empty; while events keep coming
                // they are handled first.
                if (now >= deadline) {
                    return fail("ProcessInput(sample)", mf::MF_E_NOTACCEPTING);
                }
                win::SleepUntilMs(std::min(now + kPollMs, deadline));
                continue;
            }
            if (FAILED(hr)) {
                return fail("DrainEvent()", hr);
            }
            // Serving outputs inside the wait keeps the transform moving. That call drains events
            // as well and may itself bring the input request that ends the loop.
            if (outputRequests_ > 0) {
                hr = ProcessOutput();
                if (FAILED(hr) && hr != mf::MF_E_TRANSFORM_NEED_MORE_INPUT) {
                    // ProcessOutput has already logged the failing step.
                    return false;
                }
            }
        }
    }

    // This overload takes only the sample, and applies the request accounting for asynchronous
    // transforms.
    hr = ProcessInput(sample);
    if (FAILED(hr)) {
        return fail("ProcessInput(sample)", hr);
    }
    // Counts frames handed in whose packet the caller has not yet received. The public
    // ProcessOutput takes one off for each packet, and the destructor uses the count to decide
    // whether to drain.
    ++pendingRequests_;
    *status = H264Status::Success;
    return true;
}

// Reads the sequence header, for H.264 the parameter sets, from the transform's current output
// type, which is what `inputType` holds here. Clearing first means that a failure to get the type
// or the size leaves extraData_ empty, so a later keyframe tries again.
HRESULT H264Encoder::InitializeExtraData() {
    extraData_.clear();
    ComPtr<mf::IMFMediaType> inputType;
    VK_MF_TRY("transform->GetOutputCurrentType(0, &inputType)", transform_->GetOutputCurrentType(0, inputType.Put()));
    uint32_t headerSize = 0;
    VK_MF_TRY("inputType->GetBlobSize(MF_MT_MPEG_SEQUENCE_HEADER, &headerSize)",
              inputType->GetBlobSize(mf::MF_MT_MPEG_SEQUENCE_HEADER, &headerSize));
    extraData_.resize(headerSize);
    VK_MF_TRY("inputType->GetBlob(MF_MT_MPEG_SEQUENCE_HEADER, extraData.data(), headerSize, NULL)",
              inputType->GetBlob(mf::MF_MT_MPEG_SEQUENCE_HEADER, extraData_.data(), headerSize, nullptr));
    return S_OK;
}

// Fetches at most one output from the transform and appends it to encodedPackets_. S_OK does not
// promise a packet: an asynchronous transform with no output signalled also returns it, so callers
// look at the queue.
HRESULT H264Encoder::ProcessOutput() {
    if (descriptor_->Async()) {
        VK_MF_TRY("DrainEvents()", DrainEvents());
        if (outputRequests_ == 0) {
            return S_OK;
        }
        // Each output event permits one ProcessOutput call on the transform, so the credit is
        // spent before the call.
        --outputRequests_;
    }
    ComPtr<mf::IMFSample> sample;
    // The size is asked for again on each call, since it can change with the output type.
    if (createOutputSample_) {
        mf::MFT_OUTPUT_STREAM_INFO outputInfo;
        VK_MF_TRY("transform->GetOutputStreamInfo(0, &outputInfo)", transform_->GetOutputStreamInfo(0, &outputInfo));
        ComPtr<mf::IMFMediaBuffer> buffer;
        VK_MF_TRY("CreateEmptySample(sample, buffer, outputInfo.cbSize)",
                  CreateEmptySample(sample, buffer, outputInfo.cbSize));
    }
    mf::MFT_OUTPUT_DATA_BUFFER output;
    HRESULT hr = S_OK;
    // The loop repeats only after a format change; any other result leaves it. The output
    // structure is rebuilt on each pass so that nothing from the previous call is carried over.
    for (;;) {
        output = mf::MFT_OUTPUT_DATA_BUFFER{};
        output.pSample = sample.Get();
        mf::DWORD outputStatus = 0;
        hr = transform_->ProcessOutput(0, 1, &output, &outputStatus);
        // The event collection belongs to the caller once the call returns, whatever its result.
        if (output.pEvents != nullptr) {
            output.pEvents->Release();
        }
        if (hr == mf::MF_E_TRANSFORM_NEED_MORE_INPUT) {
            return hr;
        }
        if (hr != mf::MF_E_TRANSFORM_STREAM_CHANGE) {
            break;
        }
        // On a format change the transform delivers no data until a new output type is set, so its
        // first offered type is accepted.
        ComPtr<mf::IMFMediaType> type;
        VK_MF_TRY("transform->GetOutputAvailableType(0, 0, &type)",
                  transform_->GetOutputAvailableType(0, 0, type.Put()));
        VK_MF_TRY("transform->SetOutputType(0, type, 0)", transform_->SetOutputType(0, type.Get(), 0));
        blog(LOG_INFO, VK_MF_LINE("Updating output type to transform"));
        onair_modules::MediaTypeLogger::LogMediaType(type.Get());
        // Trying again at once needs another signalled output. Without one, or with a synchronous
        // transform, the caller is told that more input is needed and the output is fetched on a
        // later call.
        if (!descriptor_->Async() || outputRequests_ <= 0) {
            return mf::MF_E_TRANSFORM_NEED_MORE_INPUT;
        }
        --outputRequests_;
    }
    if (FAILED(hr)) {
        return LogMFFailure(LOG_ERROR, "transform->ProcessOutput()", hr);
    }
    // The transform's own sample, when it supplied one, is counted for us.
    ComPtr<mf::IMFSample> outputSample =
        createOutputSample_ ? sample : ComPtr<mf::IMFSample>::Adopt(static_cast<mf::IMFSample*>(output.pSample));
    // A sample without the clean point attribute counts as a non-keyframe.
    uint32_t cleanPoint = 0;
    const bool keyframe =
        SUCCEEDED(outputSample->GetUINT32(mf::MFSampleExtension_CleanPoint, &cleanPoint)) && cleanPoint != 0;
    ComPtr<mf::IMFMediaBuffer> buffer;
    VK_MF_TRY("sample->GetBufferByIndex(0, &buffer)", outputSample->GetBufferByIndex(0, buffer.Put()));
    uint8_t* bufferData = nullptr;
    mf::DWORD bufferLength = 0;
    VK_MF_TRY("buffer->Lock(&bufferData, NULL, &bufferLength)", buffer->Lock(&bufferData, nullptr, &bufferLength));
    // The header is read at the first keyframe, when the encoder has produced it, and kept for
    // later ones. The buffer is locked at this point, so the failure path must unlock it.
    if (keyframe && extraData_.empty()) {
        hr = InitializeExtraData();
        if (FAILED(hr)) {
            buffer->Unlock();
            return LogMFFailure(LOG_ERROR, "InitializeExtraData()", hr);
        }
    }
    auto packet = std::make_unique<Packet>();
    packet->keyframe = keyframe;
    // Keyframe packets start with the header so that a decoder can begin at any of them. A 40-byte
    // header and a 5000-byte frame make a 5040-byte packet.
    packet->data.reserve(bufferLength + (keyframe ? extraData_.size() : 0));
    if (keyframe) {
        packet->data.insert(packet->data.end(), extraData_.begin(), extraData_.end());
    }
    packet->data.insert(packet->data.end(), bufferData, bufferData + bufferLength);
    // The packet now has its own copy of the bytes, so the transform's buffer can be let go.
    buffer->Unlock();

    int64_t sampleDur = 0;
    VK_MF_TRY("sample->GetSampleDuration(&sampleDur)", outputSample->GetSampleDuration(&sampleDur));
    int64_t samplePts = 0;
    VK_MF_TRY("sample->GetSampleTime(&samplePts)", outputSample->GetSampleTime(&samplePts));
    uint64_t decodeTime = 0;
    // Without a decode timestamp the decode time equals the presentation time, as it does when
    // frames are not reordered.
    int64_t sampleDts = samplePts;
    if (SUCCEEDED(outputSample->GetUINT64(mf::MFSampleExtension_DecodeTimestamp, &decodeTime))) {
        sampleDts = static_cast<int64_t>(decodeTime);
    }
    if (sampleDur == 0) {
        // A transform that gives no duration is counted at the encoder's own frame duration.
        uint64_t frameDur = 0;
        mf::MFFrameRateToAverageTimePerFrame(framerateNum_, framerateDen_, &frameDur);
        // The fallback of 1 keeps the divisions below from dividing by zero.
        sampleDur = frameDur != 0 ? static_cast<int64_t>(frameDur) : 1;
    }
    // Back from 100 ns units to frame counts: 999999 / 333333 = 3. The division drops any
    // remainder.
    packet->pts = samplePts / sampleDur;
    packet->dts = sampleDts / sampleDur;
    encodedPackets_.push_back(std::move(packet));
    return S_OK;
}

// Hands the caller one packet, oldest first. Packets gathered while ProcessInput was waiting come
// out here too, one per call. The return value is true on both paths, so the caller must read the
// status; with NeedMoreInput the other out parameters are left untouched.
bool H264Encoder::ProcessOutput(uint8_t** data, uint32_t* length, uint64_t* pts, uint64_t* dts, bool* keyframe,
                                H264Status* status) {
    ProfileScope(kProcessOutputScope);
    const HRESULT hr = ProcessOutput();
    if (hr == mf::MF_E_TRANSFORM_NEED_MORE_INPUT || encodedPackets_.empty()) {
        *status = H264Status::NeedMoreInput;
        return true;
    }
    // The member keeps the packet alive after the return. The data pointer given out stays valid
    // until the next call that delivers a packet, or until the encoder is destroyed.
    activePacket_ = std::move(encodedPackets_.front());
    encodedPackets_.pop_front();
    *data = activePacket_->data.data();
    *length = static_cast<uint32_t>(activePacket_->data.size());
    *pts = static_cast<uint64_t>(activePacket_->pts);
    *dts = static_cast<uint64_t>(activePacket_->dts);
    *keyframe = activePacket_->keyframe;
    --pendingRequests_;
    *status = H264Status::Success;
    return true;
}

// Returns false until a keyframe has brought the header. The pointer refers to the encoder's own
// storage and must not be freed by the caller.
bool H264Encoder::ExtraData(uint8_t** data, uint32_t* length) {
    if (extraData_.empty()) {
        return false;
    }
    *data = extraData_.data();
    *length = static_cast<uint32_t>(extraData_.size());
    return true;
}

// The Apply methods and SetBitrate all end here. Before the codec interface exists, nothing is
// sent and the result is true. A refused property is logged as a warning and returned as false,
// which leaves it to the caller whether the encoder can do without it.
bool H264Encoder::SetCodecProperty(const mf::GUID& api, const mf::VARIANT& value, const char* text) {
    if (!codecApi_) {
        return true;
    }
    // SetValue takes a non-const pointer, so it is given a copy.
    mf::VARIANT copy = value;
    const HRESULT hr = codecApi_->SetValue(&api, &copy);
    if (FAILED(hr)) {
        blog(LOG_WARNING, VK_MF_LINE("SetCodecProperty(codecApi, %s) failed,  %s (0x%08lx)"), text,
             MFErrorText(hr).c_str(), MFErrorCode(hr));
        return false;
    }
    return true;
}

bool H264Encoder::SetUInt32(const mf::GUID& api, uint32_t value, const char* text) {
    mf::VARIANT variant;
    // The type tag must match the union member that is filled, or the codec would read the wrong
    // field.
    variant.vt = mf::VT_UI4;
    variant.ulVal = value;
    return SetCodecProperty(api, variant, text);
}

bool H264Encoder::SetUInt64(const mf::GUID& api, uint64_t value, const char* text) {
    mf::VARIANT variant;
    variant.vt = mf::VT_UI8;
    variant.ullVal = value;
    return SetCodecProperty(api, variant, text);
}

bool H264Encoder::SetBool(const mf::GUID& api, bool value, const char* text) {
    mf::VARIANT variant;
    variant.vt = mf::VT_BOOL;
    // VARIANT_TRUE is -1, not 1, so a C++ bool cannot be stored directly.
    variant.boolVal = value ? mf::VARIANT_TRUE : mf::VARIANT_FALSE;
    return SetCodecProperty(api, variant, text);
}

bool H264Encoder::SetBitrate(uint32_t bitrate) { return ApplyMeanBitrate(bitrate); }

// Takes thousands of bits per second and sends bits per second: 6000 becomes 6000000. The product
// is 32 bits wide, so the largest input that fits is 4294967.
bool H264Encoder::ApplyMeanBitrate(uint32_t bitrate) {
    return SetUInt32(mf::CODECAPI_AVEncCommonMeanBitRate, bitrate * 1000,
                     "CODECAPI_AVEncCommonMeanBitRate, UINT32(bitrate * 1000)");
}

bool H264Encoder::ApplyMaxBitrate(uint32_t maxBitrate) {
    return SetUInt32(mf::CODECAPI_AVEncCommonMaxBitRate, maxBitrate * 1000,
                     "CODECAPI_AVEncCommonMaxBitRate, UINT32(maxBitrate * 1000)");
}

// The buffer size is given in thousands of bits, like the bitrates.
bool H264Encoder::ApplyBufferSize(uint32_t bufferSize) {
    return SetUInt32(mf::CODECAPI_AVEncCommonBufferSize, bufferSize * 1000,
                     "CODECAPI_AVEncCommonBufferSize, UINT32(bufferSize * 1000)");
}

bool H264Encoder::ApplyRateControlMode(H264RateControl rateControl) {
    return SetUInt32(mf::CODECAPI_AVEncCommonRateControlMode, MapRateControl(rateControl),
                     "CODECAPI_AVEncCommonRateControlMode, UINT32(MapRateControl(rateControl))");
}

// Converts a keyframe interval in seconds to a number of frames, dropping the fraction: 2 seconds
// at 30/1 give 60, at 30000/1001 they give 59.94 and so 59.
bool H264Encoder::ApplyKeyframeSeconds(uint32_t seconds) {
    const auto gopSize = static_cast<uint32_t>(static_cast<float>(framerateNum_) / static_cast<float>(framerateDen_) *
                                               static_cast<float>(seconds));
    return SetUInt32(mf::CODECAPI_AVEncMPVGOPSize, gopSize, "CODECAPI_AVEncMPVGOPSize, UINT32(gopSize)");
}

// Any coding other than CABAC switches the property off, which selects CAVLC.
bool H264Encoder::ApplyEntropyCoding(H264EntropyEncoding entropyEncoding) {
    return SetBool(mf::CODECAPI_AVEncH264CABACEnable, entropyEncoding == H264EntropyEncoding::CABAC,
                   "CODECAPI_AVEncH264CABACEnable, entropyEncoding == H264EntropyEncodingCABAC");
}

bool H264Encoder::ApplyLowLatency(bool lowLatency) {
    return SetBool(mf::CODECAPI_AVEncCommonLowLatency, lowLatency, "CODECAPI_AVEncCommonLowLatency, lowLatency");
}

bool H264Encoder::ApplyBFrameCount(uint32_t bFrames) {
    return SetUInt32(mf::CODECAPI_AVEncMPVDefaultBPictureCount, bFrames,
                     "CODECAPI_AVEncMPVDefaultBPictureCount, UINT32(bFrames)");
}

// The QP limits are sent as plain QP values, not turned into quality as in ApplyQp.
bool H264Encoder::ApplyMinQp(uint32_t minQp) {
    return SetUInt32(mf::CODECAPI_AVEncVideoMinQP, minQp, "CODECAPI_AVEncVideoMinQP, UINT32(minQp)");
}

bool H264Encoder::ApplyMaxQp(uint32_t maxQp) {
    return SetUInt32(mf::CODECAPI_AVEncVideoMaxQP, maxQp, "CODECAPI_AVEncVideoMaxQP, UINT32(maxQp)");
}

// Sends the QPs in three forms. The quality figure is required: if it is refused, the method stops
// and returns false. The two packed forms are optional, as not all encoders know them; a refusal
// is only logged. A default QP of 23 is sent as quality 55.
bool H264Encoder::ApplyQp(const QpValues& qp) {
    if (!SetUInt32(mf::CODECAPI_AVEncCommonQuality, MapQpToQuality(qp.defaultQp),
                   "CODECAPI_AVEncCommonQuality, UINT32(MapQpToQuality(qp))")) {
        return false;
    }
    SetUInt64(mf::CODECAPI_AVEncVideoEncodeQP, qp.Pack(true), "CODECAPI_AVEncVideoEncodeQP, UINT64(qp.Pack(true))");
    SetUInt64(mf::CODECAPI_AVEncVideoEncodeFrameTypeQP, qp.Pack(false),
              "CODECAPI_AVEncVideoEncodeFrameTypeQP, UINT64(qp.Pack(false))");
    return true;
}

}  // namespace MF
