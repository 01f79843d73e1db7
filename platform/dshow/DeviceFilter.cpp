// Filters of the cameras and microphones.
#include "DeviceFilter.h"

#include <cstring>

#include "dshow/DeviceRecord.h"
#include "dshow/Guids.h"
#include "dshow/PatternVideoProducer.h"
#include "dshow/SinkPin.h"
#include "dshow/SourcePin.h"
#include "dshow/ToneProducer.h"
#include "dshow/TsProducer.h"

namespace dshow {

namespace {

// Builds the pins of camera and microphone filters from a device description. The static makers
// create the filter, turn each described type into a media type plus an optional capability
// record, and hand the finished pin spec, with a producer, to a SourcePin. The filter and its
// source pins share one DeviceRecord, which also decides whether Run may go ahead. A camera's pins
// are added as video capture, other outputs, audio, then analog input, and that is the order in
// which FilterBase enumerates them.
constexpr wchar_t kCapturePin[] = L"Capture";
constexpr wchar_t kAudioPin[] = L"Audio";
constexpr wchar_t kAnalogInPin[] = L"Analog Video In";
// Room for 64 whole transport packets of 188 bytes, 12032 bytes in all, so a full buffer ends on a
// packet boundary.
constexpr long kTsBufferBytes = 188 * 64;
constexpr GUID kClassCamera = GuidOf("5D1A0002-3C6F-4B3E-9E52-7A1C00D50001");
constexpr GUID kClassMicrophone = GuidOf("5D1A0002-3C6F-4B3E-9E52-7A1C00D50002");
constexpr GUID FORMAT_None = GuidOf("0F6417D6-C318-11D0-A43F-00A0C9223196");

// Copies the record's memory as it lies, padding included, so T must be trivially copyable and
// hold no pointers to data of its own.
template <class T>
std::vector<BYTE> RecordBytes(const T& record) {
    std::vector<BYTE> bytes(sizeof(T));
    std::memcpy(bytes.data(), &record, sizeof(T));
    return bytes;
}

// A zero limit in the description means the type's own value. With width 640, minWidth 0 and
// maxWidth 1280, the reported widths run from 640 to 1280.
std::vector<BYTE> VideoCaps(const test::VideoTypeSpec& type) {
    VIDEO_STREAM_CONFIG_CAPS caps;
    caps.guid = type.videoInfo2 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo;
    caps.InputSize = {type.width, type.height};
    // Only the output size range depends on this flag; the input size, steps and intervals are
    // filled in either way.
    if (!type.zeroSizeCaps) {
        caps.MinOutputSize = {type.minWidth != 0 ? type.minWidth : type.width,
                              type.minHeight != 0 ? type.minHeight : type.height};
        caps.MaxOutputSize = {type.maxWidth != 0 ? type.maxWidth : type.width,
                              type.maxHeight != 0 ? type.maxHeight : type.height};
    }
    caps.OutputGranularityX = type.widthStep;
    caps.OutputGranularityY = type.heightStep;
    // Intervals are frame durations in 100-ns units, so the minimum interval is the highest frame
    // rate: 333333 is about 30 frames a second.
    caps.MinFrameInterval = type.minInterval != 0 ? type.minInterval : type.interval;
    caps.MaxFrameInterval = type.maxInterval != 0 ? type.maxInterval : type.interval;
    return RecordBytes(caps);
}

std::vector<BYTE> AudioCaps(const test::AudioTypeSpec& type) {
    AUDIO_STREAM_CONFIG_CAPS caps;
    caps.guid = MEDIATYPE_Audio;
    // Zero limits fall back to the type's own value, as for video: channels 2 with minChannels 1
    // and maxChannels 0 gives a range of 1 to 2.
    caps.MinimumChannels = static_cast<ULONG>(type.minChannels != 0 ? type.minChannels : type.channels);
    caps.MaximumChannels = static_cast<ULONG>(type.maxChannels != 0 ? type.maxChannels : type.channels);
    caps.ChannelsGranularity = static_cast<ULONG>(type.channelStep);
    // The sample size is fixed: minimum and maximum are equal, so the granularity of 1 below adds
    // no further choice.
    caps.MinimumBitsPerSample = caps.MaximumBitsPerSample = static_cast<ULONG>(type.bitsPerSample);
    caps.BitsPerSampleGranularity = 1;
    caps.MinimumSampleFrequency = static_cast<ULONG>(type.minSampleRate != 0 ? type.minSampleRate : type.sampleRate);
    caps.MaximumSampleFrequency = static_cast<ULONG>(type.maxSampleRate != 0 ? type.maxSampleRate : type.sampleRate);
    caps.SampleFrequencyGranularity = static_cast<ULONG>(type.sampleRateStep);
    return RecordBytes(caps);
}

MediaType AudioType(const test::AudioTypeSpec& type) {
    MediaType media = MakeAudioType(type.bitsPerSample, type.isFloat, type.sampleRate, type.channels, type.extensible);
    // The type is built in full first and then loses its format block, so a reader must check the
    // format type before it looks for a WAVEFORMATEX.
    if (!type.waveFormat) {
        media.SetFormat(FORMAT_None, nullptr, 0);
    }
    return media;
}

// The faces of a device's capture pin (video or audio), with the stream configuration its script asks for.
template <class Script>
void SetCaptureFaces(SourcePinSpec& pin, const Script& script, test::Stream stream) {
    // Script is a CameraSpec or an AudioPinSpec; the template relies on both having these three
    // members under the same names.
    pin.streamConfig = script.streamConfig;
    pin.capsImplemented = script.capsImplemented;
    pin.getFormatImplemented = script.getFormatImplemented;
    pin.bufferNegotiation = true;
    pin.ksPin = true;
    pin.stream = stream;
}

}  // namespace

DeviceFilter::DeviceFilter(std::vector<CLSID> pages, std::shared_ptr<DeviceRecord> record)
    : FilterBase(pages.size() == 1 ? kClassMicrophone : kClassCamera, std::move(pages)), record_(std::move(record)) {}

// FilterBase::Run asks this before it touches any pin, so a scripted failure leaves the filter in
// the state it had. A filter without a record passes.
HRESULT DeviceFilter::CheckRun() { return record_ ? record_->RunResult() : S_OK; }

void DeviceFilter::AddVideoCapturePin(const test::CameraSpec& spec, std::unique_ptr<StreamProducer> producer) {
    SourcePinSpec pin;
    pin.name = kCapturePin;
    // The category depends on the script here, while an audio capture pin gets it unconditionally.
    if (spec.pinPropertySet) {
        pin.category = PIN_CATEGORY_CAPTURE;
    }
    for (const test::VideoTypeSpec& type : spec.types) {
        pin.types.push_back(MakeVideoType(type.format, type.width, type.height, type.interval, type.videoInfo2));
        // An entry is pushed even for a type without capabilities, so that index i means the same
        // type in both lists.
        pin.caps.push_back(type.hasCaps ? std::optional(VideoCaps(type)) : std::nullopt);
    }
    SetCaptureFaces(pin, spec, test::Stream::kVideo);
    if (!producer) {
        producer = std::make_unique<PatternVideoProducer>(spec.numbered);
    }
    AddPin(std::make_unique<SourcePin>(this, std::move(pin), std::move(producer), record_));
}

void DeviceFilter::AddAudioCapturePin(const std::wstring& name, const test::AudioPinSpec& spec,
                                      std::unique_ptr<StreamProducer> producer) {
    SourcePinSpec pin;
    pin.name = name;
    pin.category = PIN_CATEGORY_CAPTURE;
    for (const test::AudioTypeSpec& type : spec.types) {
        pin.types.push_back(AudioType(type));
        pin.caps.push_back(type.hasCaps ? std::optional(AudioCaps(type)) : std::nullopt);
    }
    SetCaptureFaces(pin, spec, test::Stream::kAudio);
    if (!producer) {
        producer = std::make_unique<ToneProducer>(spec.toneHz);
    }
    AddPin(std::make_unique<SourcePin>(this, std::move(pin), std::move(producer), record_));
}

ComPtr<IBaseFilter> DeviceFilter::MakeCamera(const test::CameraSpec& spec, std::shared_ptr<DeviceRecord> record,
                                             std::unique_ptr<StreamProducer> videoProducer) {
    auto filter =
        MakeCom<DeviceFilter>(std::vector<CLSID>{CLSID_CameraSettingsPage, CLSID_CameraFormatPage}, std::move(record));
    // A camera described without video types gets no capture pin, and a producer passed in for it
    // is then dropped.
    if (!spec.types.empty()) {
        filter->AddVideoCapturePin(spec, std::move(videoProducer));
    }
    bool first = true;
    for (const std::wstring& name : spec.otherOutputPins) {
        SourcePinSpec pin;
        pin.name = name;
        std::unique_ptr<StreamProducer> producer;
        // Only the first extra output can carry the transport stream, the larger buffer and the
        // output medium. With two names, the first gets a TsProducer and the second a null
        // producer, though both offer the same media type.
        if (first && spec.transportStream) {
            producer = std::make_unique<TsProducer>(*spec.transportStream);
            pin.bufferBytes = kTsBufferBytes;
            if (spec.outputMedium) pin.mediums = {*spec.outputMedium};
        }
        first = false;
        MediaType stream;
        stream.Mutable().majortype = MEDIATYPE_Stream;
        stream.Mutable().subtype = MEDIASUBTYPE_MPEG2_TRANSPORT;
        stream.Mutable().formattype = FORMAT_None;
        pin.types.push_back(std::move(stream));
        pin.ksPin = true;
        // The record is read back from the filter because the parameter was moved into it above
        // and is null by now.
        filter->AddPin(std::make_unique<SourcePin>(filter.Get(), std::move(pin), std::move(producer), filter->record_));
    }
    if (spec.audio) {
        filter->AddAudioCapturePin(kAudioPin, *spec.audio);
    }
    if (spec.inputMedium) {
        SinkPinSpec pin;
        pin.name = kAnalogInPin;
        // Any analog video type is accepted whatever its subtype or format. The spec sets no
        // receive callback, as the pin describes a connection and not a path for samples.
        pin.accepts = [](const AM_MEDIA_TYPE& type) { return type.majortype == MEDIATYPE_AnalogVideo; };
        pin.ksPin = true;
        pin.mediums = {*spec.inputMedium};
        filter->AddPin(std::make_unique<SinkPin>(filter.Get(), std::move(pin)));
    }
    return ComPtr<IBaseFilter>(filter.Get());
}

ComPtr<IBaseFilter> DeviceFilter::MakeMicrophone(const test::MicrophoneSpec& spec, std::shared_ptr<DeviceRecord> record,
                                                 std::unique_ptr<StreamProducer> producer) {
    auto filter = MakeCom<DeviceFilter>(std::vector<CLSID>{CLSID_AudioInputPage}, std::move(record));
    // A microphone's only pin takes the name "Capture"; the audio pin of a camera is called
    // "Audio", since the video pin has that name there.
    filter->AddAudioCapturePin(kCapturePin, spec.pin, std::move(producer));
    return ComPtr<IBaseFilter>(filter.Get());
}

}  // namespace dshow
