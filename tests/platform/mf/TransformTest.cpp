// The layer's encoder transforms: what types they take, the AAC transform's frames and times, the H.264 transform's
// clean points, sequence header and decode times, synchronous flow control, and the asynchronous lock, events and
// requests (events are read on another thread too).
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "mf/MfApi.h"
#include "mf/MfTestControl.h"

using namespace mf;

namespace {

ComPtr<IMFMediaType> AudioType(const GUID& subtype, UINT32 channels, UINT32 rate, UINT32 bytesPerSecond = 0) {
    ComPtr<IMFMediaType> type;
    MFCreateMediaType(type.Put());
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    type->SetGUID(MF_MT_SUBTYPE, subtype);
    type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
    type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, rate);
    type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, channels);
    if (bytesPerSecond != 0) {
        type->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, bytesPerSecond);
    }
    return type;
}

ComPtr<IMFMediaType> VideoType(const GUID& subtype, UINT32 width, UINT32 height) {
    ComPtr<IMFMediaType> type;
    MFCreateMediaType(type.Put());
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, subtype);
    MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, width, height);
    MFSetAttributeRatio(type.Get(), MF_MT_FRAME_RATE, 30, 1);
    type->SetUINT32(MF_MT_AVG_BITRATE, 500000);
    type->SetUINT32(MF_MT_MPEG2_PROFILE, eAVEncH264VProfile_Main);
    return type;
}

ComPtr<IMFSample> SampleOf(const std::vector<BYTE>& bytes, LONGLONG time, LONGLONG duration) {
    ComPtr<IMFSample> sample;
    ComPtr<IMFMediaBuffer> buffer;
    MFCreateSample(sample.Put());
    MFCreateMemoryBuffer(static_cast<DWORD>(bytes.size()), buffer.Put());
    BYTE* data = nullptr;
    buffer->Lock(&data, nullptr, nullptr);
    std::copy(bytes.begin(), bytes.end(), data);
    buffer->Unlock();
    buffer->SetCurrentLength(static_cast<DWORD>(bytes.size()));
    sample->AddBuffer(buffer.Get());
    sample->SetSampleTime(time);
    sample->SetSampleDuration(duration);
    return sample;
}

std::vector<BYTE> Tone(UINT32 channels, UINT32 rate, int frame) {
    std::vector<int16_t> samples(1024 * channels);
    for (size_t i = 0; i < 1024; ++i) {
        const double t = static_cast<double>(frame * 1024 + static_cast<int>(i)) / rate;
        for (UINT32 c = 0; c < channels; ++c) {
            samples[i * channels + c] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * t));
        }
    }
    const auto* bytes = reinterpret_cast<const BYTE*>(samples.data());
    return std::vector<BYTE>(bytes, bytes + samples.size() * sizeof(int16_t));
}

std::vector<BYTE> Picture(UINT32 width, UINT32 height, int n) {
    std::vector<BYTE> image(width * height * 3 / 2, 128);
    for (UINT32 y = 0; y < height; ++y) {
        for (UINT32 x = 0; x < width; ++x) {
            image[y * width + x] = static_cast<BYTE>((x + y + 4 * n) & 0xff);
        }
    }
    return image;
}

// One output through a sample the caller supplies; null on failure (the result in `hr`).
ComPtr<IMFSample> Output(IMFTransform* transform, HRESULT* hr) {
    MFT_OUTPUT_STREAM_INFO info;
    transform->GetOutputStreamInfo(0, &info);
    ComPtr<IMFSample> sample = SampleOf(std::vector<BYTE>(info.cbSize), 0, 0);
    MFT_OUTPUT_DATA_BUFFER buffer;
    buffer.pSample = sample.Get();
    DWORD status = 0;
    *hr = transform->ProcessOutput(0, 1, &buffer, &status);
    return SUCCEEDED(*hr) ? sample : nullptr;
}

class TransformTest : public ::testing::Test {
protected:
    void SetUp() override { test::ResetTransforms(); }
    void TearDown() override { test::ResetTransforms(); }

    static ComPtr<IMFTransform> Make(const CLSID& clsid) {
        ComPtr<IMFTransform> transform;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IMFTransform::Iid(), transform.PutVoid()),
                  S_OK);
        return transform;
    }
    // An H.264 transform with its types set and streaming.
    static ComPtr<IMFTransform> StartH264(const test::H264TransformClass& klass, UINT32 bFrames = 0) {
        test::RegisterH264Transform(klass);
        ComPtr<IMFTransform> transform = Make(klass.clsid);
        if (klass.asynchronous) {
            ComPtr<IMFAttributes> attributes;
            transform->GetAttributes(attributes.Put());
            attributes->SetUINT32(MF_TRANSFORM_ASYNC_UNLOCK, 1);
        }
        ComPtr<ICodecAPI> codec;
        transform.As(&codec);
        VARIANT value;
        value.vt = VT_UI4;
        value.ulVal = bFrames;
        codec->SetValue(&CODECAPI_AVEncMPVDefaultBPictureCount, &value);
        EXPECT_EQ(transform->SetOutputType(0, VideoType(MFVideoFormat_H264, 64, 48).Get(), 0), S_OK);
        EXPECT_EQ(transform->SetInputType(0, VideoType(MFVideoFormat_NV12, 64, 48).Get(), 0), S_OK);
        EXPECT_EQ(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0), S_OK);
        EXPECT_EQ(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0), S_OK);
        return transform;
    }
};

TEST_F(TransformTest, AacTransformTakesOnlyItsParameterSets) {
    ComPtr<IMFTransform> aac = Make(CLSID_AACMFTEncoder);
    EXPECT_EQ(aac->SetInputType(0, AudioType(MFAudioFormat_PCM, 6, 48000).Get(), 0), MF_E_INVALIDMEDIATYPE);
    EXPECT_EQ(aac->SetInputType(0, AudioType(MFAudioFormat_PCM, 2, 32000).Get(), 0), MF_E_INVALIDMEDIATYPE);
    EXPECT_EQ(aac->SetInputType(0, AudioType(MFAudioFormat_AAC, 2, 48000).Get(), 0), MF_E_INVALIDMEDIATYPE);
    ASSERT_EQ(aac->SetInputType(0, AudioType(MFAudioFormat_PCM, 2, 48000).Get(), 0), S_OK);
    EXPECT_EQ(aac->SetOutputType(0, AudioType(MFAudioFormat_AAC, 2, 48000, 15000).Get(), 0), MF_E_INVALIDMEDIATYPE);
    EXPECT_EQ(aac->SetOutputType(0, AudioType(MFAudioFormat_AAC, 1, 48000, 16000).Get(), 0), MF_E_INVALIDMEDIATYPE);
    EXPECT_EQ(aac->SetOutputType(0, AudioType(MFAudioFormat_AAC, 2, 48000, 24000).Get(), 0), S_OK);
}

TEST_F(TransformTest, AacTransformGivesOneFrameStampedFromTheInputTimes) {
    ComPtr<IMFTransform> aac = Make(CLSID_AACMFTEncoder);
    aac->SetInputType(0, AudioType(MFAudioFormat_PCM, 2, 48000).Get(), 0);
    aac->SetOutputType(0, AudioType(MFAudioFormat_AAC, 2, 48000, 16000).Get(), 0);
    ASSERT_EQ(aac->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0), S_OK);
    const LONGLONG start = 5'000'000;
    std::vector<LONGLONG> times;
    for (int n = 0; n < 6; ++n) {
        const LONGLONG time = start + n * 1024LL * 10'000'000 / 48000;
        ASSERT_EQ(aac->ProcessInput(0, SampleOf(Tone(2, 48000, n), time, 213333).Get(), 0), S_OK);
        DWORD flags = 0;
        aac->GetOutputStatus(&flags);
        HRESULT hr = S_OK;
        ComPtr<IMFSample> out = Output(aac.Get(), &hr);
        if (flags == 0) {
            EXPECT_EQ(hr, MF_E_TRANSFORM_NEED_MORE_INPUT);
            continue;
        }
        ASSERT_EQ(hr, S_OK);
        LONGLONG outTime = 0;
        out->GetSampleTime(&outTime);
        times.push_back(outTime);
        ComPtr<IMFMediaBuffer> buffer;
        out->GetBufferByIndex(0, buffer.Put());
        DWORD length = 0;
        buffer->GetCurrentLength(&length);
        EXPECT_GT(length, 0u);
    }
    ASSERT_GE(times.size(), 4u);
    for (size_t i = 0; i < times.size(); ++i) {
        EXPECT_EQ(times[i], start + static_cast<LONGLONG>(i) * 1024 * 10'000'000 / 48000) << i;
    }
}

TEST_F(TransformTest, H264TransformRefusesOtherFormats) {
    test::RegisterH264Transform({.clsid = CLSID_IntelH264EncoderMFT});
    ComPtr<IMFTransform> h264 = Make(CLSID_IntelH264EncoderMFT);
    EXPECT_EQ(h264->SetInputType(0, VideoType(MFVideoFormat_I420, 64, 48).Get(), 0), MF_E_INVALIDMEDIATYPE);
    EXPECT_EQ(h264->SetInputType(0, VideoType(MFVideoFormat_NV12, 63, 48).Get(), 0), MF_E_INVALIDMEDIATYPE);
    EXPECT_EQ(h264->SetOutputType(0, VideoType(MFVideoFormat_NV12, 64, 48).Get(), 0), MF_E_INVALIDMEDIATYPE);
    ComPtr<IMFMediaType> current;
    EXPECT_EQ(h264->GetOutputCurrentType(0, current.Put()), MF_E_TRANSFORM_TYPE_NOT_SET);
}

TEST_F(TransformTest, H264KeyFramesAreCleanPointsAndBringTheSequenceHeader) {
    ComPtr<IMFTransform> h264 = StartH264({.clsid = CLSID_IntelH264EncoderMFT}, 2);
    ComPtr<IMFMediaType> current;
    h264->GetOutputCurrentType(0, current.Put());
    UINT32 size = 0;
    EXPECT_EQ(current->GetBlobSize(MF_MT_MPEG_SEQUENCE_HEADER, &size), MF_E_ATTRIBUTENOTFOUND);
    std::vector<LONGLONG> times;
    std::vector<UINT64> decodeTimes;
    bool sawKey = false;
    for (int n = 0; n < 12; ++n) {
        ASSERT_EQ(h264->ProcessInput(0, SampleOf(Picture(64, 48, n), n * 333333LL, 333333).Get(), 0), S_OK);
        HRESULT hr = S_OK;
        ComPtr<IMFSample> out = Output(h264.Get(), &hr);
        if (hr == MF_E_TRANSFORM_NEED_MORE_INPUT) {
            continue;
        }
        ASSERT_EQ(hr, S_OK);
        UINT32 clean = 0;
        const bool key = SUCCEEDED(out->GetUINT32(MFSampleExtension_CleanPoint, &clean)) && clean != 0;
        if (times.empty()) {
            EXPECT_TRUE(key) << "the first frame out is a key frame";
            EXPECT_EQ(current->GetBlobSize(MF_MT_MPEG_SEQUENCE_HEADER, &size), S_OK);
            EXPECT_GT(size, 8u);
        }
        sawKey = sawKey || key;
        LONGLONG time = 0;
        out->GetSampleTime(&time);
        times.push_back(time);
        UINT64 decode = 0;
        EXPECT_EQ(out->GetUINT64(MFSampleExtension_DecodeTimestamp, &decode), S_OK);
        decodeTimes.push_back(decode);
        LONGLONG duration = 0;
        out->GetSampleDuration(&duration);
        EXPECT_EQ(duration, 333333);
    }
    ASSERT_GE(times.size(), 6u);
    EXPECT_TRUE(sawKey);
    EXPECT_TRUE(std::is_sorted(decodeTimes.begin(), decodeTimes.end(),
                               [](UINT64 a, UINT64 b) { return static_cast<int64_t>(a) < static_cast<int64_t>(b); }));
    EXPECT_FALSE(std::is_sorted(times.begin(), times.end())) << "B-frames reorder presentation times";
}

TEST_F(TransformTest, SynchronousTransformRefusesInputWhileTwoOutputsWait) {
    ComPtr<IMFTransform> h264 = StartH264({.clsid = CLSID_AMDH264EncoderMFT});
    ASSERT_EQ(h264->ProcessInput(0, SampleOf(Picture(64, 48, 0), 0, 333333).Get(), 0), S_OK);
    ASSERT_EQ(h264->ProcessInput(0, SampleOf(Picture(64, 48, 1), 333333, 333333).Get(), 0), S_OK);
    EXPECT_EQ(h264->ProcessInput(0, SampleOf(Picture(64, 48, 2), 666666, 333333).Get(), 0), MF_E_NOTACCEPTING);
    DWORD flags = 0;
    h264->GetOutputStatus(&flags);
    EXPECT_EQ(flags, MFT_OUTPUT_STATUS_SAMPLE_READY);
}

TEST_F(TransformTest, StreamChangeOffersANewTypeBeforeTheNextOutput) {
    ComPtr<IMFTransform> h264 = StartH264({.clsid = CLSID_AMDH264EncoderMFT});
    auto control = test::LastTransform();
    control->RequestStreamChange(800000);
    h264->ProcessInput(0, SampleOf(Picture(64, 48, 0), 0, 333333).Get(), 0);
    HRESULT hr = S_OK;
    Output(h264.Get(), &hr);
    EXPECT_EQ(hr, MF_E_TRANSFORM_STREAM_CHANGE);
    ComPtr<IMFMediaType> available;
    ASSERT_EQ(h264->GetOutputAvailableType(0, 0, available.Put()), S_OK);
    UINT32 bitrate = 0;
    available->GetUINT32(MF_MT_AVG_BITRATE, &bitrate);
    EXPECT_EQ(bitrate, 800000u);
    ASSERT_EQ(h264->SetOutputType(0, available.Get(), 0), S_OK);
    EXPECT_TRUE(Output(h264.Get(), &hr));
    EXPECT_EQ(hr, S_OK);
}

TEST_F(TransformTest, ProvidedSamplesComeFromTheTransform) {
    ComPtr<IMFTransform> h264 =
        StartH264({.clsid = CLSID_NVIDIAH264EncoderMFT, .streamFlags = MFT_OUTPUT_STREAM_PROVIDES_SAMPLES});
    MFT_OUTPUT_STREAM_INFO info;
    h264->GetOutputStreamInfo(0, &info);
    EXPECT_EQ(info.dwFlags, MFT_OUTPUT_STREAM_PROVIDES_SAMPLES);
    h264->ProcessInput(0, SampleOf(Picture(64, 48, 0), 0, 333333).Get(), 0);
    MFT_OUTPUT_DATA_BUFFER buffer;
    DWORD status = 0;
    ASSERT_EQ(h264->ProcessOutput(0, 1, &buffer, &status), S_OK);
    ASSERT_NE(buffer.pSample, nullptr);
    ComPtr<IMFSample> owned = ComPtr<IMFSample>::Adopt(buffer.pSample);
    LONGLONG time = -1;
    owned->GetSampleTime(&time);
    EXPECT_EQ(time, 0);
}

TEST_F(TransformTest, CodecPropertiesAreRecordedAndFailuresScripted) {
    test::RegisterH264Transform({.clsid = CLSID_IntelH264EncoderMFT});
    ComPtr<IMFTransform> h264 = Make(CLSID_IntelH264EncoderMFT);
    ComPtr<ICodecAPI> codec;
    ASSERT_EQ(h264.As(&codec), S_OK);
    auto control = test::LastTransform();
    control->FailNextSetValue(CODECAPI_AVEncCommonMaxBitRate, E_INVALIDARG);
    VARIANT value;
    value.vt = VT_UI4;
    value.ulVal = 2500000;
    EXPECT_EQ(codec->SetValue(&CODECAPI_AVEncCommonMaxBitRate, &value), E_INVALIDARG);
    EXPECT_EQ(codec->SetValue(&CODECAPI_AVEncCommonMeanBitRate, &value), S_OK);
    const auto values = control->CodecValues();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].result, E_INVALIDARG);
    EXPECT_FALSE(control->AppliedValue(CODECAPI_AVEncCommonMaxBitRate));
    EXPECT_EQ(control->AppliedValue(CODECAPI_AVEncCommonMeanBitRate)->ulVal, 2500000u);
    ComPtr<IMFMediaEventGenerator> events;
    EXPECT_EQ(h264.As(&events), E_NOINTERFACE) << "a synchronous transform has no event queue";
}

TEST_F(TransformTest, AsynchronousTransformTakesNothingBeforeUnlock) {
    test::RegisterH264Transform({.clsid = CLSID_IntelH264EncoderMFT, .asynchronous = true});
    ComPtr<IMFTransform> h264 = Make(CLSID_IntelH264EncoderMFT);
    EXPECT_EQ(h264->SetOutputType(0, VideoType(MFVideoFormat_H264, 64, 48).Get(), 0), MF_E_TRANSFORM_ASYNC_LOCKED);
    ComPtr<IMFAttributes> attributes;
    ASSERT_EQ(h264->GetAttributes(attributes.Put()), S_OK);
    UINT32 async = 0;
    EXPECT_EQ(attributes->GetUINT32(MF_TRANSFORM_ASYNC, &async), S_OK);
    EXPECT_EQ(async, 1u);
    attributes->SetUINT32(MF_TRANSFORM_ASYNC_UNLOCK, 1);
    EXPECT_EQ(h264->SetOutputType(0, VideoType(MFVideoFormat_H264, 64, 48).Get(), 0), S_OK);
}

TEST_F(TransformTest, AsynchronousTransformAsksForInputAndSignalsOutput) {
    ComPtr<IMFTransform> h264 = StartH264({.clsid = CLSID_IntelH264EncoderMFT, .asynchronous = true});
    ComPtr<IMFMediaEventGenerator> events;
    ASSERT_EQ(h264.As(&events), S_OK);
    ComPtr<IMFMediaEvent> event;
    ASSERT_EQ(events->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put()), S_OK);
    MediaEventType type = 0;
    event->GetType(&type);
    EXPECT_EQ(type, METransformNeedInput);
    HRESULT status = E_FAIL;
    event->GetStatus(&status);
    EXPECT_EQ(status, S_OK);
    EXPECT_EQ(events->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put()), MF_E_NO_EVENTS_AVAILABLE);

    auto control = test::LastTransform();
    control->HoldInputRequests(true);
    ASSERT_EQ(h264->ProcessInput(0, SampleOf(Picture(64, 48, 0), 0, 333333).Get(), 0), S_OK);
    EXPECT_EQ(h264->ProcessInput(0, SampleOf(Picture(64, 48, 1), 333333, 333333).Get(), 0), MF_E_NOTACCEPTING);
    ASSERT_EQ(events->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put()), S_OK);
    event->GetType(&type);
    EXPECT_EQ(type, METransformHaveOutput);

    // A blocking read on another thread wakes when the request comes.
    MediaEventType seen = 0;
    std::thread reader([&] {
        ComPtr<IMFMediaEvent> waited;
        if (SUCCEEDED(events->GetEvent(0, waited.Put()))) {
            waited->GetType(&seen);
        }
    });
    control->GrantInputRequest();
    reader.join();
    EXPECT_EQ(seen, METransformNeedInput);
    EXPECT_EQ(h264->ProcessInput(0, SampleOf(Picture(64, 48, 1), 333333, 333333).Get(), 0), S_OK);
}

}  // namespace
