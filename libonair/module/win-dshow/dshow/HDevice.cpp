// The graph context of a DirectShow capture device.
#include "HDevice.h"

#include <string>

#include "Capabilities.h"
#include "DShowLog.h"
#include "DeviceWalk.h"
#include "EncodedDevice.h"
#include "GraphUtil.h"
#include "dshow/ComClasses.h"
#include "dshow/Guids.h"
#include "dshow/IAMBufferNegotiation.h"
#include "dshow/IAMCrossbar.h"
#include "dshow/IAMStreamConfig.h"
#include "dshow/IEnumFilters.h"
#include "dshow/IEnumMediaTypes.h"
#include "dshow/IMediaSample.h"
#include "dshow/ISpecifyPropertyPages.h"
#include "dshow/PropertyFrame.h"
#include "win/Clock.h"

namespace DShow {

using namespace dshow;

namespace {

// Log texts. Each %ls takes a wide C string in the order the caller passes them, so the two "not
// found" texts below get the device name first and then its path.
constexpr wchar_t kNotInitialized[] = L"%ls: context not initialized";
constexpr wchar_t kActive[] = L"%ls: cannot be used while active";
constexpr wchar_t kGraphExists[] = L"Graph already created";
constexpr wchar_t kOpSetVideoConfig[] = L"SetVideoConfig";
constexpr wchar_t kOpSetAudioConfig[] = L"SetAudioConfig";
constexpr wchar_t kOpConnectFilters[] = L"ConnectFilters";
constexpr wchar_t kOpStart[] = L"Start";
constexpr wchar_t kOpConnectPins[] = L"HDevice::ConnectPins";
constexpr wchar_t kOpRenderFilters[] = L"HDevice::RenderFilters";
constexpr wchar_t kNoVideoName[] = L"No video device name or path specified";
constexpr wchar_t kVideoNotFound[] = L"Video device '%ls': %ls not found";
constexpr wchar_t kNoVideoFilter[] = L"Could not get video filter";
constexpr wchar_t kNoVideoPin[] = L"Could not get video pin";
constexpr wchar_t kNoStreamConfig[] = L"Could not get IAMStreamConfig for device";
constexpr wchar_t kNoPinType[] = L"Couldn't get pin media type";
constexpr wchar_t kNoDefaultVideo[] = L"Could not get default format for video";
constexpr wchar_t kNoClosestVideo[] = L"Could not get closest video media type";
constexpr wchar_t kSetVideoFormatFailed[] = L"Could not set video format";
constexpr wchar_t kVideoTypeChanged[] = L"Video media type changed";
constexpr wchar_t kNoAudioName[] = L"No audio device name or path specified";
constexpr wchar_t kAudioNotFound[] = L"Audio device '%ls': %ls not found";
constexpr wchar_t kNoVideoForAudio[] = L"Tried to use video device's built-in audio, but no video device is present";
constexpr wchar_t kNoAudioPin[] = L"Could not get audio pin";
constexpr wchar_t kExceptionEnumFailed[] = L"SetupExceptionAudioCapture: pin->EnumMediaTypes failed";
constexpr wchar_t kNoDefaultAudio[] = L"Could not get default format for audio pin";
constexpr wchar_t kNoClosestAudio[] = L"Could not get closest audio media type";
constexpr wchar_t kSetAudioFormatFailed[] = L"Could not set audio format";
constexpr wchar_t kAudioTypeChanged[] = L"Audio media type changed";
constexpr wchar_t kRendererFailed[] = L"Failed to create audio sound output filter";
constexpr wchar_t kCrossbarFailed[] = L"HDevice::ConnectPins: Failed to connect crossbar";
constexpr wchar_t kNoSourcePin[] = L"HDevice::ConnectPins: Failed to find pin";
constexpr wchar_t kNoCapturePin[] = L"HDevice::ConnectPins: Failed to find capture pin";
constexpr wchar_t kConnectFailed[] = L"HDevice::ConnectPins: failed to connect pins";
constexpr wchar_t kRenderFailed[] = L"HDevice::ConnectFilters: RenderStream failed";
constexpr wchar_t kSuggestFailed[] = L"Could not set allocator properties on audio capture pin";
constexpr wchar_t kRunInUse[] = L"Run failed, device already in use";
constexpr wchar_t kRunFailed[] = L"Run failed";
constexpr wchar_t kNoCrossbar[] = L"Failed to find crossbar";
constexpr wchar_t kNoCrossbar2[] = L"Failed to find crossbar2";
constexpr wchar_t kNoDialogTarget[] = L"Could not find filter to open dialog type: %d with";

constexpr wchar_t kVideoCaptureName[] = L"Video Capture Filter";
constexpr wchar_t kVideoFilterName[] = L"Video Filter";
constexpr wchar_t kAudioCaptureName[] = L"Audio Capture Filter";
constexpr wchar_t kAudioFilterName[] = L"Audio Filter";
constexpr wchar_t kAudioOutputName[] = L"Audio Output Filter";
constexpr wchar_t kCrossbarName[] = L"Crossbar Filter";
constexpr wchar_t kEncodedCrossbarName[] = L"Crossbar";
constexpr wchar_t kEncodedDeviceName[] = L"Device";
constexpr wchar_t kEncodedDemuxerName[] = L"Demuxer";
constexpr wchar_t kEncodedEncoderName[] = L"Encoder";

// Parts of device names that select a fixed encoded profile or special handling, and the names of
// the two output pins that TryEncodedPins looks for.
constexpr wchar_t kC875[] = L"C875";
constexpr wchar_t kC835[] = L"C835";
constexpr wchar_t kIT9910[] = L"IT9910";
constexpr wchar_t kHauppauge[] = L"Hauppauge HD PVR Capture";
constexpr wchar_t kPin656[] = L"656";
constexpr wchar_t kPinTsOut[] = L"TS Out";
constexpr wchar_t kStreamEngine[] = L"Stream Engine";

constexpr int kAudioBufferMs = 10;
// An encoded profile carries only the sample rate and format of its audio, so the bit depth and
// channel count are the same for every profile.
constexpr uint16_t kEncodedBits = 16;
constexpr uint16_t kEncodedChannels = 2;
// Used twice: Start waits this long before running the graph, and the destructor waits again
// before it switches the encoder mode off.
constexpr uint64_t kIT9910WaitMs = 5000;
// Start compares the result of Run with this one value to tell StartResult::InUse from a general
// error.
constexpr HRESULT kInUseResult = MakeHResult(0x8007001Fu);
// Values of wFormatTag that ApplyAudioMediaType recognises; other tags are classified by bit
// depth.
constexpr uint16_t kTagAac = 0x00FF;
constexpr uint16_t kTagAc3 = 0x2000;
constexpr uint16_t kTagMpegAudio = 0x0050;

// Case-sensitive substring match: L"Cam C875 HD" contains L"C875", while L"cam c875" does not.
bool Contains(const std::wstring& text, const wchar_t* part) { return text.find(part) != std::wstring::npos; }

// Replaces `owned` by a copy of `type`.
void ReplaceMediaType(AM_MEDIA_TYPE& owned, const AM_MEDIA_TYPE& type) {
    // The old block is freed before the copy, so `type` must not be `owned` itself or share its
    // format block. When memory runs out the copy has no format block, and the result is not
    // reported to the caller.
    FreeMediaType(owned);
    owned = AM_MEDIA_TYPE{};
    CopyMediaType(&owned, &type);
}

// The subtype the video sink expects for the wanted format.
GUID SinkSubtype(VideoFormat format, const GUID& deviceSubtype) {
    // Only the five uncompressed formats below can differ from what the device delivers. With a
    // YUY2 device and XRGB wanted, the sink expects RGB32, so a conversion has to happen between
    // the two; other values, such as Any, make the sink expect the device's own subtype.
    switch (format) {
        case VideoFormat::ARGB:
            return MEDIASUBTYPE_ARGB32;
        case VideoFormat::XRGB:
            return MEDIASUBTYPE_RGB32;
        case VideoFormat::YVYU:
            return MEDIASUBTYPE_YVYU;
        case VideoFormat::YUY2:
            return MEDIASUBTYPE_YUY2;
        case VideoFormat::UYVY:
            return MEDIASUBTYPE_UYVY;
        default:
            return deviceSubtype;
    }
}

}  // namespace

// A new object has no graph. BuildGraph comes first, then SetVideoConfig and SetAudioConfig (video
// first when the audio comes from the video device), then ConnectFilters, then Start. The
// configuration and connection calls are refused while the graph runs.
HDevice::HDevice() = default;

// Streaming ends before anything is taken apart, because the sinks' callbacks hold a plain `this`
// and read the configurations and media types. The media types are therefore freed last.
HDevice::~HDevice() {
    if (active_) {
        control_->Stop();
        active_ = false;
    }
    RemoveAllFilters();
    // The member keeps its own reference, so the encoder still exists after it has left the graph
    // and can take the mode change. This also runs when switching the mode on had failed, since
    // the member is set before that attempt.
    if (it9910Encoder_) {
        win::SleepMs(kIT9910WaitMs);
        SetIT9910Mode(it9910Encoder_.Get(), false);
    }
    FreeMediaType(videoMediaType_);
    FreeMediaType(audioMediaType_);
}

// Guards the methods that use the graph, builder or control pointers; `initialized_` becomes true
// only after all three were created. `operation` is just the name put in the log.
bool HDevice::RequireGraph(const wchar_t* operation) const {
    if (!initialized_) {
        logError(kNotInitialized, operation);
        return false;
    }
    return true;
}

// Filters and connections are changed only while the graph is stopped. Start uses the same check
// to refuse a second start.
bool HDevice::RequireStopped(const wchar_t* operation) const {
    if (active_) {
        logError(kActive, operation);
        return false;
    }
    return true;
}

// Works once per object: a second call logs a warning, returns false and leaves the existing graph
// as it is. After a failed attempt it may be called again.
bool HDevice::BuildGraph() {
    if (initialized_) {
        logWarning(kGraphExists);
        return false;
    }
    // Drops whatever a failed earlier attempt left behind, so that a retry starts with three empty
    // pointers.
    control_ = nullptr;
    builder_ = nullptr;
    graph_ = nullptr;
    if (!CreateGraphObjects(graph_, builder_, control_)) {
        return false;
    }
    initialized_ = true;
    return true;
}

// Replaces the video device. Null just removes the current one and succeeds. On success `config`
// receives the values actually negotiated; on failure it stays as passed in, but the previous
// device is already gone.
bool HDevice::SetVideoConfig(VideoConfig* config) {
    if (!RequireGraph(kOpSetVideoConfig) || !RequireStopped(kOpSetVideoConfig)) {
        return false;
    }
    FreeMediaType(videoMediaType_);
    videoMediaType_ = AM_MEDIA_TYPE{};
    // The filters leave the graph while the members still point at them; clearing the members
    // first would lose the pointers RemoveFilter needs.
    if (videoFilter_) {
        graph_->RemoveFilter(videoFilter_.Get());
    }
    if (videoCapture_) {
        graph_->RemoveFilter(videoCapture_.Get());
    }
    videoFilter_ = nullptr;
    videoCapture_ = nullptr;
    if (config == nullptr) {
        return true;
    }
    if (config->name.empty() && config->path.empty()) {
        logError(kNoVideoName);
        return false;
    }
    ComPtr<IBaseFilter> filter;
    if (!FindDeviceFilter(CLSID_VideoInputDeviceCategory, config->name.c_str(), config->path.c_str(), filter)) {
        logError(kVideoNotFound, config->name.c_str(), config->path.c_str());
        return false;
    }
    if (!filter) {
        logError(kNoVideoFilter);
        return false;
    }
    // The attach methods read and adjust the member copy, for example its size and frame interval.
    // Only a successful attach is copied back to the caller.
    videoConfig_ = *config;
    if (!AttachVideoDevice(filter.Get())) {
        return false;
    }
    *config = videoConfig_;
    return true;
}

// Chooses between the encoded chain and a plain capture pin. Known device names come first and go
// straight to a fixed profile; otherwise a video capture pin is used, and pins with encoded names
// are tried only when there is none.
bool HDevice::AttachVideoDevice(IBaseFilter* filter) {
    const std::wstring& name = videoConfig_.name;
    if (Contains(name, kC875) || Contains(name, kC835)) {
        return AttachEncodedDevice(filter, videoConfig_, EncodedProfile(EncodedProfileId::C875));
    }
    if (Contains(name, kIT9910)) {
        return AttachEncodedDevice(filter, videoConfig_, EncodedProfile(EncodedProfileId::IT9910));
    }
    if (Contains(name, kHauppauge)) {
        return AttachEncodedDevice(filter, videoConfig_, EncodedProfile(EncodedProfileId::Hauppauge));
    }
    ComPtr<IPin> pin;
    if (!FindFilterPin(filter, MEDIATYPE_Video, PIN_CATEGORY_CAPTURE, PINDIR_OUTPUT, pin)) {
        if (TryEncodedPins(filter)) {
            return true;
        }
        logError(kNoVideoPin);
        return false;
    }
    ComPtr<IAMStreamConfig> config;
    if (FAILED(pin.As(&config))) {
        logError(kNoStreamConfig);
        return false;
    }
    // The device's current format serves as the starting point of the search below, not as the
    // final type. Its size and frame interval are copied into the configuration and replace those
    // the caller asked for.
    if (videoConfig_.useDeviceDefault) {
        AM_MEDIA_TYPE* current = nullptr;
        const HRESULT hr = config->GetFormat(&current);
        // Some drivers do not implement GetFormat. The first enumerated type with a VideoInfo
        // block then stands in for the default; other failures end the attach.
        if (hr == E_NOTIMPL) {
            AM_MEDIA_TYPE first;
            if (!FirstVideoInfoType(pin.Get(), first)) {
                logError(kNoPinType);
                return false;
            }
            ReplaceMediaType(videoMediaType_, first);
            FreeMediaType(first);
        } else if (FAILED(hr) || current == nullptr) {
            logErrorHR(kNoDefaultVideo, hr);
            return false;
        } else {
            ReplaceMediaType(videoMediaType_, *current);
            DeleteMediaType(current);
        }
        ApplyVideoMediaType();
        // Setting both to Any carries over only size and interval from the default. Because the
        // two are equal, the ApplyVideoMediaType call after SetFormat also makes `format` follow
        // the device format that was chosen.
        videoConfig_.deviceFormat = VideoFormat::Any;
        videoConfig_.format = VideoFormat::Any;
    }
    AM_MEDIA_TYPE closest;
    if (!GetClosestVideoMediaType(filter, videoConfig_, closest)) {
        logError(kNoClosestVideo);
        return false;
    }
    // The struct is copied field by field, so ownership of the format block moves to the member.
    // `closest` must not be freed afterwards, or the block would be released twice.
    FreeMediaType(videoMediaType_);
    videoMediaType_ = closest;
    const HRESULT hr = config->SetFormat(&videoMediaType_);
    // A pin that does not implement SetFormat is accepted and used with the type found; other
    // failures reject the device.
    if (FAILED(hr) && hr != E_NOTIMPL) {
        logErrorHR(kSetVideoFormatFailed, hr);
        return false;
    }
    // Must run before the sink is described, since SinkSubtype depends on the `format` this call
    // may change.
    ApplyVideoMediaType();

    CapturePinInfo info;
    // The callback captures `this`, so the object has to stay at its address for as long as the
    // sink can deliver samples. The flag `true` marks the samples as video.
    info.callback = [this](IMediaSample* sample) { OnSample(true, sample); };
    info.expectedMajorType = videoMediaType_.majortype;
    info.expectedSubtype = SinkSubtype(videoConfig_.format, videoMediaType_.subtype);
    videoCapture_ = ComPtr<CaptureFilter>(new CaptureFilter(info));
    videoFilter_ = ComPtr<IBaseFilter>(filter);
    // Both filters are only placed in the graph here. They stay unconnected until ConnectFilters.
    graph_->AddFilter(videoCapture_.Get(), kVideoCaptureName);
    graph_->AddFilter(filter, kVideoFilterName);
    return true;
}

// Recognises an encoded device by the name of an output pin. The pin itself is only evidence and
// is not passed on; a filter with both names gets the Pin656 profile.
bool HDevice::TryEncodedPins(IBaseFilter* filter) {
    ComPtr<IPin> pin;
    if (FindPinByName(filter, PINDIR_OUTPUT, kPin656, pin)) {
        return AttachEncodedDevice(filter, videoConfig_, EncodedProfile(EncodedProfileId::Pin656));
    }
    if (FindPinByName(filter, PINDIR_OUTPUT, kPinTsOut, pin)) {
        return AttachEncodedDevice(filter, videoConfig_, EncodedProfile(EncodedProfileId::TsOut));
    }
    return false;
}

// Builds the chain for devices that deliver a multiplexed stream: crossbar, device, optional
// encoder and demuxer, with the sink behind the demuxer. The format is dictated by the profile, so
// the size, interval and formats the caller asked for are overwritten. Unlike the plain path, it
// already connects everything except the sink.
bool HDevice::AttachEncodedDevice(IBaseFilter* filter, VideoConfig& config, const EncodedDeviceProfile& profile) {
    AM_MEDIA_TYPE videoType{};
    AM_MEDIA_TYPE audioType{};
    ComPtr<IBaseFilter> crossbar;
    ComPtr<IBaseFilter> encoder;
    ComPtr<IBaseFilter> demuxer;
    // The order matters: the demuxer has to exist before its pins can be created, and the
    // short-circuit stops at the first step that fails. Both media types start out zeroed, so the
    // cleanup below can free them whichever step failed.
    const bool made = CreateEncodedDeviceFilters(filter, crossbar, encoder, demuxer) &&
                      CreateDemuxVideoPin(demuxer.Get(), videoType, profile.width, profile.height,
                                          profile.frameInterval, profile.videoFormat) &&
                      CreateDemuxAudioPin(demuxer.Get(), audioType, profile.sampleRate, kEncodedBits, kEncodedChannels,
                                          profile.audioFormat);
    if (!made) {
        FreeMediaType(videoType);
        FreeMediaType(audioType);
        return false;
    }
    config.width = profile.width;
    config.height = profile.height;
    config.frameInterval = profile.frameInterval;
    config.deviceFormat = profile.videoFormat;
    config.format = profile.videoFormat;

    CapturePinInfo info;
    info.callback = [this](IMediaSample* sample) { OnSample(true, sample); };
    info.expectedMajorType = videoType.majortype;
    info.expectedSubtype = videoType.subtype;
    ReplaceMediaType(videoMediaType_, videoType);
    FreeMediaType(videoType);
    // The audio type was needed only to create the demuxer pin. SetAudioConfig later reads the
    // audio format from that pin.
    FreeMediaType(audioType);
    videoCapture_ = ComPtr<CaptureFilter>(new CaptureFilter(info));
    // The demuxer, not the device, becomes the video filter. ConnectFilters thus joins its video
    // pin to the sink, and audio taken from the video device finds its pin on the same filter.
    videoFilter_ = demuxer;

    if (encoder && Contains(config.name, kIT9910)) {
        it9910Encoder_ = encoder;
        if (!SetIT9910Mode(encoder.Get(), true)) {
            return false;
        }
    }
    // Filters must be in the graph before their pins can be connected, so all of them are added
    // ahead of ConnectEncodedFilters.
    graph_->AddFilter(crossbar.Get(), kEncodedCrossbarName);
    graph_->AddFilter(filter, kEncodedDeviceName);
    graph_->AddFilter(demuxer.Get(), kEncodedDemuxerName);
    graph_->AddFilter(videoCapture_.Get(), kVideoCaptureName);
    if (encoder) {
        graph_->AddFilter(encoder.Get(), kEncodedEncoderName);
    }
    // Packet ids are mapped to the demuxer's outputs only after the chain is connected; a failure
    // of either step fails the attach.
    const bool connected = ConnectEncodedFilters(graph_.Get(), filter, crossbar.Get(), encoder.Get(), demuxer.Get()) &&
                           MapDemuxerPacketIds(demuxer.Get(), profile.videoPacketId, profile.audioPacketId);
    // Tells ConnectPins that the crossbar has been dealt with, so it does not look for one again.
    encodedDevice_ = connected;
    return connected;
}

// Copies size, frame interval and pixel format from the current media type into the configuration.
// It runs after negotiation and again when a sample announces a new type. Without a bitmap header
// the configuration stays unchanged.
void HDevice::ApplyVideoMediaType() {
    const BITMAPINFOHEADER* header = BitmapHeaderOf(videoMediaType_);
    if (header == nullptr) {
        return;
    }
    logDebug(kVideoTypeChanged);
    videoConfig_.width = header->biWidth;
    videoConfig_.height = header->biHeight;
    // In units of 100 ns, so 333333 is about 30 frames per second. Every format type other than
    // FORMAT_VideoInfo is read as a VIDEOINFOHEADER2, which holds only while BitmapHeaderOf gives
    // a header for just these two kinds.
    videoConfig_.frameInterval =
        videoMediaType_.formattype == FORMAT_VideoInfo
            ? reinterpret_cast<const VIDEOINFOHEADER*>(videoMediaType_.pbFormat)->AvgTimePerFrame
            : reinterpret_cast<const VIDEOINFOHEADER2*>(videoMediaType_.pbFormat)->AvgTimePerFrame;
    // Has to be compared before the next line overwrites `deviceFormat`. With both at Any and a
    // YUY2 type, `format` becomes YUY2 too; with `format` at XRGB and `deviceFormat` at YUY2 it
    // stays XRGB, because the caller asked for a conversion.
    const bool formatFollows = videoConfig_.format == videoConfig_.deviceFormat;
    VideoFormatOfMediaType(videoMediaType_, videoConfig_.deviceFormat);
    if (formatFollows) {
        videoConfig_.format = videoConfig_.deviceFormat;
    }
}

// Replaces the audio device or output. Null removes it and succeeds. The old filters are removed
// before the new configuration is checked, so a failure leaves no audio.
bool HDevice::SetAudioConfig(AudioConfig* config) {
    if (!RequireGraph(kOpSetAudioConfig) || !RequireStopped(kOpSetAudioConfig)) {
        return false;
    }
    // This tests the previous configuration, which is still in the member. A filter shared with
    // the video side must stay in the graph, as removing it would take the video source away too.
    if (!audioConfig_.fromVideoDevice && audioFilter_) {
        graph_->RemoveFilter(audioFilter_.Get());
    }
    if (audioCapture_) {
        graph_->RemoveFilter(audioCapture_.Get());
    }
    if (audioRenderer_) {
        graph_->RemoveFilter(audioRenderer_.Get());
    }
    audioFilter_ = nullptr;
    audioCapture_ = nullptr;
    audioRenderer_ = nullptr;
    FreeMediaType(audioMediaType_);
    audioMediaType_ = AM_MEDIA_TYPE{};
    if (config == nullptr) {
        return true;
    }
    ComPtr<IBaseFilter> filter;
    if (!config->fromVideoDevice) {
        if (config->name.empty() && config->path.empty()) {
            logError(kNoAudioName);
            return false;
        }
        if (!FindDeviceFilter(CLSID_AudioInputDeviceCategory, config->name.c_str(), config->path.c_str(), filter)) {
            logError(kAudioNotFound, config->name.c_str(), config->path.c_str());
            return false;
        }
    } else {
        // Built-in audio borrows the video filter, so SetVideoConfig must have succeeded earlier.
        if (!videoFilter_) {
            logError(kNoVideoForAudio);
            return false;
        }
        filter = videoFilter_;
    }
    if (!filter) {
        return false;
    }
    audioConfig_ = *config;
    // In the renderer modes the sound goes to an output filter and no format is negotiated, so the
    // caller's `config` is not updated.
    if (audioConfig_.mode != AudioOutputMode::Capture) {
        return AttachAudioRenderer(filter.Get());
    }
    if (!AttachAudioDevice(filter.Get())) {
        return false;
    }
    *config = audioConfig_;
    return true;
}

// Finds a default audio type for pins whose stream configuration is absent or yields no format.
// Only the first enumerated type is looked at, and it is accepted only if it carries a
// WaveFormatEx block.
bool HDevice::SetupExceptionAudioCapture(IPin* pin) {
    ComPtr<IEnumMediaTypes> types;
    const HRESULT hr = pin->EnumMediaTypes(types.Put());
    if (FAILED(hr) || !types) {
        // A call that succeeds without handing out an enumerator has no error code of its own, so
        // it is logged as E_FAIL.
        logWarningHR(kExceptionEnumFailed, FAILED(hr) ? hr : E_FAIL);
        return false;
    }
    AM_MEDIA_TYPE* first = nullptr;
    if (types->Next(1, &first, nullptr) != S_OK || first == nullptr) {
        return false;
    }
    const bool accepted = first->formattype == FORMAT_WaveFormatEx;
    if (accepted) {
        ReplaceMediaType(audioMediaType_, *first);
    }
    DeleteMediaType(first);
    return accepted;
}

// Selects the audio type, either the device default or the closest match, sets it on the pin and
// puts an audio sink in the graph. ConnectFilters joins them later.
bool HDevice::AttachAudioDevice(IBaseFilter* filter) {
    ComPtr<IPin> pin;
    if (!FindFilterPin(filter, MEDIATYPE_Audio, PIN_CATEGORY_CAPTURE, PINDIR_OUTPUT, pin)) {
        logError(kNoAudioPin);
        return false;
    }
    ComPtr<IAMStreamConfig> config;
    // The result is not checked because the interface is optional for audio, unlike video. Without
    // it the default comes from the pin's enumerated types and SetFormat is skipped.
    pin.As(&config);
    if (audioConfig_.useDeviceDefault) {
        bool found = false;
        AM_MEDIA_TYPE* current = nullptr;
        if (config && SUCCEEDED(config->GetFormat(&current)) && current != nullptr) {
            ReplaceMediaType(audioMediaType_, *current);
            found = true;
        }
        DeleteMediaType(current);
        if (!found && !SetupExceptionAudioCapture(pin.Get())) {
            logError(kNoDefaultAudio);
            return false;
        }
    } else {
        AM_MEDIA_TYPE closest;
        if (!GetClosestAudioMediaType(filter, audioConfig_, closest)) {
            logError(kNoClosestAudio);
            return false;
        }
        FreeMediaType(audioMediaType_);
        // Ownership of the format block passes to the member here, so `closest` is not freed.
        audioMediaType_ = closest;
    }
    if (config) {
        const HRESULT hr = config->SetFormat(&audioMediaType_);
        if (FAILED(hr) && hr != E_NOTIMPL) {
            logError(kSetAudioFormatFailed);
            return false;
        }
    }
    ApplyAudioMediaType();

    CapturePinInfo info;
    info.callback = [this](IMediaSample* sample) { OnSample(false, sample); };
    info.expectedMajorType = audioMediaType_.majortype;
    info.expectedSubtype = audioMediaType_.subtype;
    audioCapture_ = ComPtr<CaptureFilter>(new CaptureFilter(info));
    audioFilter_ = ComPtr<IBaseFilter>(filter);
    graph_->AddFilter(audioCapture_.Get(), kAudioCaptureName);
    // With built-in audio the filter was already added by the video side and must not be added a
    // second time.
    if (filter != videoFilter_.Get()) {
        graph_->AddFilter(filter, kAudioFilterName);
    }
    return true;
}

// Fills sample rate, channels and format from the wave block. A missing block, or one too short to
// hold a WAVEFORMATEX, leaves the configuration as it was, which keeps the cast below within the
// block.
void HDevice::ApplyAudioMediaType() {
    if (audioMediaType_.pbFormat == nullptr || audioMediaType_.cbFormat < sizeof(WAVEFORMATEX)) {
        return;
    }
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(audioMediaType_.pbFormat);
    logDebug(kAudioTypeChanged);
    audioConfig_.sampleRate = static_cast<int32_t>(wave->nSamplesPerSec);
    audioConfig_.channels = wave->nChannels;
    switch (wave->wFormatTag) {
        case kTagAac:
            audioConfig_.format = AudioFormat::AAC;
            break;
        case kTagAc3:
            audioConfig_.format = AudioFormat::AC3;
            break;
        case kTagMpegAudio:
            audioConfig_.format = AudioFormat::MPEGAudio;
            break;
        default:
            // For other tags only the bit depth counts: 16 gives PCM16, 32 gives PCMFloat, and 24,
            // for instance, gives Unknown.
            audioConfig_.format = wave->wBitsPerSample == 16   ? AudioFormat::PCM16
                                  : wave->wBitsPerSample == 32 ? AudioFormat::PCMFloat
                                                               : AudioFormat::Unknown;
            break;
    }
}

// Used for playback instead of capture: WaveOut picks the wave renderer, the remaining modes
// DirectSound. No sink is created, so the audio callback receives nothing and GetAudioConfig
// returns false.
bool HDevice::AttachAudioRenderer(IBaseFilter* filter) {
    const CLSID& renderer = audioConfig_.mode == AudioOutputMode::WaveOut ? CLSID_AudioRender : CLSID_DSoundRender;
    ComPtr<IBaseFilter> output;
    const HRESULT hr = CoCreateInstance(renderer, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::Iid(), output.PutVoid());
    if (FAILED(hr)) {
        logErrorHR(kRendererFailed, hr);
        return false;
    }
    audioRenderer_ = output;
    audioFilter_ = ComPtr<IBaseFilter>(filter);
    graph_->AddFilter(output.Get(), kAudioOutputName);
    if (filter != videoFilter_.Get()) {
        graph_->AddFilter(filter, kAudioFilterName);
    }
    return true;
}

// Joins each source to its sink, first pin to pin and, if that fails, through the graph builder.
// With neither video nor audio set up it returns true. A video failure ends the call before audio
// is tried.
bool HDevice::ConnectFilters() {
    if (!RequireGraph(kOpConnectFilters) || !RequireStopped(kOpConnectFilters)) {
        return false;
    }
    bool success = true;
    if (videoCapture_) {
        success = ConnectPins(PIN_CATEGORY_CAPTURE, MEDIATYPE_Video, videoFilter_.Get(), videoCapture_.Get()) ||
                  RenderFilters(PIN_CATEGORY_CAPTURE, MEDIATYPE_Video, videoFilter_.Get(), videoCapture_.Get());
    }
    if (audioCapture_ || audioRenderer_) {
        if (!success) {
            return false;
        }
        IBaseFilter* target = audioCapture_ ? static_cast<IBaseFilter*>(audioCapture_.Get()) : audioRenderer_.Get();
        // The buffer suggestion has to come before the connection, since the pins agree on their
        // allocator while connecting. It is skipped for built-in audio of devices whose name
        // contains "Stream Engine", and for renderers.
        if (audioCapture_ && !(audioConfig_.fromVideoDevice && Contains(videoConfig_.name, kStreamEngine))) {
            SuggestAudioBuffer(kAudioBufferMs);
        }
        success = ConnectPins(PIN_CATEGORY_CAPTURE, MEDIATYPE_Audio, audioFilter_.Get(), target) ||
                  RenderFilters(PIN_CATEGORY_CAPTURE, MEDIATYPE_Audio, audioFilter_.Get(), target);
    }
    if (success) {
        LogGraphFilters(graph_.Get());
    }
    return success;
}

// Looks first for a crossbar already upstream of the filter. Failing that, it takes the medium of
// the filter's first input pin and searches the crossbar category for a filter with that medium.
// Only the second kind is new and has to be added to the graph.
bool HDevice::FindCrossbar(IBaseFilter* filter, ComPtr<IBaseFilter>& crossbar) {
    ComPtr<IAMCrossbar> found;
    if (SUCCEEDED(builder_->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, filter, IAMCrossbar::Iid(), found.PutVoid())) &&
        found && SUCCEEDED(found.As(&crossbar))) {
        return true;
    }
    ComPtr<IPin> input;
    REGPINMEDIUM medium;
    if (!FindPinByName(filter, PINDIR_INPUT, nullptr, input) || !ReadPinMedium(input.Get(), medium) ||
        !GetFilterByMedium(AM_KSCATEGORY_CROSSBAR, medium, crossbar)) {
        return false;
    }
    graph_->AddFilter(crossbar.Get(), kCrossbarName);
    return true;
}

// Connects one source pin to the sink without inserting other filters. A false result is not
// final, because ConnectFilters then tries RenderFilters.
bool HDevice::ConnectPins(const GUID& category, const GUID& type, IBaseFilter* filter, IBaseFilter* capture) {
    if (!RequireGraph(kOpConnectPins) || !RequireStopped(kOpConnectPins)) {
        return false;
    }
    if (type == MEDIATYPE_Video && !encodedDevice_) {
        ComPtr<IBaseFilter> crossbar;
        // Having no crossbar is normal for many devices and is not an error; one that is found but
        // cannot be connected fails the attempt.
        if (FindCrossbar(filter, crossbar) && !ConnectFiltersDirect(graph_.Get(), crossbar.Get(), filter)) {
            logWarning(kCrossbarFailed);
            return false;
        }
    }
    ComPtr<IPin> filterPin;
    if (!FindFilterPin(filter, type, category, PINDIR_OUTPUT, filterPin)) {
        logError(kNoSourcePin);
        return false;
    }
    ComPtr<IPin> capturePin;
    if (!FindPinByName(capture, PINDIR_INPUT, nullptr, capturePin)) {
        logError(kNoCapturePin);
        return false;
    }
    // A null media type leaves the two pins to agree on a type themselves. ConnectDirect adds no
    // converter, so a sink that wants another subtype than the source offers fails here.
    const HRESULT hr = graph_->ConnectDirect(filterPin.Get(), capturePin.Get(), nullptr);
    if (FAILED(hr)) {
        logWarningHR(kConnectFailed, hr);
        return false;
    }
    return true;
}

// The fallback for ConnectPins: RenderStream may insert intermediate filters, such as a decoder or
// colour converter, between source and sink.
bool HDevice::RenderFilters(const GUID& category, const GUID& type, IBaseFilter* filter, IBaseFilter* capture) {
    if (!RequireGraph(kOpRenderFilters) || !RequireStopped(kOpRenderFilters)) {
        return false;
    }
    const HRESULT hr = builder_->RenderStream(&category, &type, filter, nullptr, capture);
    if (FAILED(hr)) {
        logWarningHR(kRenderFailed, hr);
        return false;
    }
    return true;
}

// Asks the audio pin for small buffers to keep latency low. It is only a hint: a pin lacking one
// of the interfaces is left alone, and a refusal is merely logged.
void HDevice::SuggestAudioBuffer(int milliseconds) {
    ComPtr<IPin> pin;
    ComPtr<IAMStreamConfig> config;
    ComPtr<IAMBufferNegotiation> negotiation;
    if (!FindFilterPin(audioFilter_.Get(), MEDIATYPE_Audio, PIN_CATEGORY_CAPTURE, PINDIR_OUTPUT, pin) ||
        FAILED(pin.As(&config)) || FAILED(pin.As(&negotiation))) {
        return;
    }
    AM_MEDIA_TYPE* current = nullptr;
    if (FAILED(config->GetFormat(&current)) || current == nullptr) {
        return;
    }
    // Only a plain block of exactly this size is handled; longer, extended wave formats keep the
    // driver's own buffer size.
    if (current->formattype == FORMAT_WaveFormatEx && current->cbFormat == sizeof(WAVEFORMATEX)) {
        const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(current->pbFormat);
        ALLOCATOR_PROPERTIES properties;
        // A value of -1 means no preference, so just the buffer size is suggested.
        properties.cBuffers = -1;
        // Bytes for the given time: 10 ms at 192000 bytes per second (48 kHz, stereo, 16 bit)
        // gives 10 * 192000 / 1000 = 1920. The product is formed in 64 bits so that it cannot
        // overflow before the division.
        properties.cbBuffer = static_cast<LONG>(static_cast<int64_t>(milliseconds) * wave->nAvgBytesPerSec / 1000);
        properties.cbAlign = -1;
        properties.cbPrefix = -1;
        const HRESULT hr = negotiation->SuggestAllocatorProperties(&properties);
        if (FAILED(hr)) {
            logWarningHR(kSuggestFailed, hr);
        }
    }
    DeleteMediaType(current);
}

// Runs the connected graph. `active_` is set only on success, so after InUse or Error the
// configuration can still be changed and Start called again.
StartResult HDevice::Start() {
    if (!RequireGraph(kOpStart) || !RequireStopped(kOpStart)) {
        return StartResult::Error;
    }
    if (it9910Encoder_) {
        win::SleepMs(kIT9910WaitMs);
    }
    // Run may also answer S_FALSE while the filters are still changing state; SUCCEEDED counts
    // that as started.
    const HRESULT hr = control_->Run();
    if (SUCCEEDED(hr)) {
        active_ = true;
        return StartResult::Success;
    }
    if (hr == kInUseResult) {
        logWarningHR(kRunInUse, hr);
        return StartResult::InUse;
    }
    logWarningHR(kRunFailed, hr);
    return StartResult::Error;
}

// Does nothing unless Start succeeded, so it may be called repeatedly or before BuildGraph, when
// there is no control object yet. The filters stay connected for another Start.
void HDevice::Stop() {
    if (!active_) {
        return;
    }
    control_->Stop();
    active_ = false;
}

// The sink's presence marks a configured device. The copy holds the negotiated values, including
// later format changes announced by samples.
bool HDevice::GetVideoConfig(VideoConfig& config) const {
    if (!videoCapture_) {
        return false;
    }
    config = videoConfig_;
    return true;
}

// Needs a capture sink, so it returns false for audio that goes to a renderer.
bool HDevice::GetAudioConfig(AudioConfig& config) const {
    if (!audioCapture_) {
        return false;
    }
    config = audioConfig_;
    return true;
}

bool HDevice::GetVideoDeviceId(DeviceId& id) const {
    if (!videoCapture_) {
        return false;
    }
    id.name = videoConfig_.name;
    id.path = videoConfig_.path;
    return true;
}

bool HDevice::GetAudioDeviceId(DeviceId& id) const {
    if (!audioCapture_) {
        return false;
    }
    id.name = audioConfig_.name;
    id.path = audioConfig_.path;
    return true;
}

// Receives the samples of both sinks. Raw data goes straight to the callback; encoded data is
// gathered until the next sample with a time stamp shows that the unit is complete.
void HDevice::OnSample(bool isVideo, IMediaSample* sample) {
    // Taken before a format change in this sample is applied, so the sample itself is still
    // handled according to the previous format.
    const bool encoded = isVideo ? IsEncoded(videoConfig_.format) : IsEncoded(audioConfig_.format);
    if (sample == nullptr || (isVideo ? !videoConfig_.callback : !audioConfig_.callback)) {
        return;
    }
    AM_MEDIA_TYPE* changed = nullptr;
    // S_OK means the sample carries a new type; an unchanged type is reported as S_FALSE. Updating
    // the configuration before delivery lets the callback see the new size or rate along with the
    // first data that uses it.
    if (sample->GetMediaType(&changed) == S_OK && changed != nullptr) {
        if (isVideo) {
            ReplaceMediaType(videoMediaType_, *changed);
            ApplyVideoMediaType();
        } else {
            ReplaceMediaType(audioMediaType_, *changed);
            ApplyAudioMediaType();
        }
    }
    DeleteMediaType(changed);

    const long size = sample->GetActualDataLength();
    BYTE* data = nullptr;
    if (size <= 0 || FAILED(sample->GetPointer(&data))) {
        return;
    }
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
    // Raw data without a time stamp is dropped, because the callback has no other way to place it
    // in time.
    if (!encoded) {
        if (timed) {
            Deliver(isVideo, data, static_cast<size_t>(size), start, stop);
        }
        return;
    }
    EncodedData& gathered = isVideo ? encodedVideo_ : encodedAudio_;
    // A time stamp marks the start of a new unit. If A (0 to 40) is followed by B without time and
    // C (40 to 80), then C's arrival delivers A and B together with times 0 to 40, and C starts
    // the next unit. The latest unit therefore waits until another timed sample arrives.
    if (timed) {
        Deliver(isVideo, gathered.bytes.data(), gathered.bytes.size(), gathered.lastStartTime, gathered.lastStopTime);
        gathered.bytes.clear();
        gathered.lastStartTime = start;
        gathered.lastStopTime = stop;
    }
    gathered.bytes.insert(gathered.bytes.end(), data, data + size);
}

// An empty block is skipped, which covers the first timed encoded sample, when nothing has been
// gathered yet. The data belongs to the sample or the gathering buffer, so a callback that needs
// it later must copy it.
void HDevice::Deliver(bool isVideo, unsigned char* data, size_t size, int64_t start, int64_t stop) {
    if (size == 0) {
        return;
    }
    if (isVideo) {
        videoConfig_.callback(videoConfig_, data, static_cast<uint32_t>(size), start, stop);
    } else {
        audioConfig_.callback(audioConfig_, data, static_cast<uint32_t>(size), start, stop);
    }
}

// The qualification is required: inside the class the plain name finds this member, which takes no
// argument, and hides the free function.
void HDevice::RemoveAllFilters() { DShow::RemoveAllFilters(graph_.Get()); }

// Finds the object whose property pages are wanted and shows them. A missing filter or crossbar is
// logged and no dialog opens.
void HDevice::OpenDialog(uintptr_t window, DialogType type) {
    ComPtr<IUnknown> target;
    switch (type) {
        case DialogType::ConfigureVideo:
            target = ComPtr<IUnknown>(videoFilter_.Get());
            break;
        case DialogType::ConfigureAudio:
            target = ComPtr<IUnknown>(audioFilter_.Get());
            break;
        case DialogType::ConfigureCrossbar:
        case DialogType::ConfigureUpstreamCrossbar: {
            ComPtr<IAMCrossbar> crossbar;
            // Without a video filter there is nothing to search from, so E_POINTER sends this case
            // through the same warning as a failed search.
            HRESULT hr = videoFilter_ ? builder_->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, videoFilter_.Get(),
                                                                IAMCrossbar::Iid(), crossbar.PutVoid())
                                      : E_POINTER;
            if (FAILED(hr)) {
                logWarningHR(kNoCrossbar, hr);
                return;
            }
            if (type == DialogType::ConfigureCrossbar) {
                target = ComPtr<IUnknown>(crossbar.Get());
                break;
            }
            ComPtr<IBaseFilter> crossbarFilter;
            ComPtr<IAMCrossbar> upstream;
            // The second crossbar is found by repeating the upstream search from the first one,
            // which needs that crossbar's filter interface as the starting point.
            hr = crossbar ? crossbar.As(&crossbarFilter) : E_POINTER;
            if (SUCCEEDED(hr)) {
                hr = builder_->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, crossbarFilter.Get(), IAMCrossbar::Iid(),
                                             upstream.PutVoid());
            }
            if (FAILED(hr)) {
                logWarningHR(kNoCrossbar2, hr);
                return;
            }
            target = ComPtr<IUnknown>(upstream.Get());
            break;
        }
    }
    if (!target) {
        logWarning(kNoDialogTarget, static_cast<int>(type));
        return;
    }
    ShowPropertyFrame(target.Get(), window);
}

// Shows the object's property pages in one system dialog, which returns only when the user closes
// it. Objects without property pages are passed over silently.
void HDevice::ShowPropertyFrame(IUnknown* target, uintptr_t window) {
    ComPtr<ISpecifyPropertyPages> pages;
    if (FAILED(target->QueryInterface(ISpecifyPropertyPages::Iid(), pages.PutVoid()))) {
        return;
    }
    CAUUID list;
    if (FAILED(pages->GetPages(&list))) {
        return;
    }
    if (list.cElems > 0) {
        IUnknown* objects[] = {target};
        OleCreatePropertyFrame(window, 0, 0, nullptr, 1, objects, list.cElems, list.pElems, 0, 0, nullptr);
    }
    // GetPages allocates the page array for the caller, so it is freed here whether or not a
    // dialog was shown.
    CoTaskMemFree(list.pElems);
}

}  // namespace DShow
