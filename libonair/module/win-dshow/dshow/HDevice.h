// The graph context of one DShow::Device: the filter graph with its builder and media control, the device filters,
// the library's sink filters behind them (CaptureFilter.h), the current media types and configurations, and the
// accumulators of encoded streams. It attaches devices (closest media type, sink expecting the wanted format),
// connects them (directly, with a crossbar in front where one is found, else through the builder's rendering),
// runs and stops the graph, and turns received samples into calls of the configurations' callbacks.
//
// Threads: the controlling operations on the caller's thread (the source's device thread), none of them locked.
// OnSample runs on the streaming thread of the sink that received the sample and touches only that stream's media
// type, configuration and accumulator; configurations are read by the caller only while the graph is stopped. Stop
// and destruction return after every streaming thread has stopped delivering, so no callback runs afterwards.
#pragma once

#include <cstdint>
#include <vector>

#include "CaptureFilter.h"
#include "CaptureTypes.h"
#include "EncodedDeviceProfile.h"
#include "dshow/ICaptureGraphBuilder2.h"
#include "dshow/IGraphBuilder.h"
#include "dshow/IMediaControl.h"

namespace DShow {

// What an encoded stream has gathered since its last timed sample.
struct EncodedData {
    int64_t lastStartTime = 0;
    int64_t lastStopTime = 0;
    std::vector<unsigned char> bytes;
};

class HDevice {
public:
    HDevice();
    ~HDevice();
    HDevice(const HDevice&) = delete;
    HDevice& operator=(const HDevice&) = delete;

    bool BuildGraph();
    bool Initialized() const { return initialized_; }

    bool SetVideoConfig(VideoConfig* config);
    bool SetAudioConfig(AudioConfig* config);
    bool ConnectFilters();
    StartResult Start();
    void Stop();

    bool GetVideoConfig(VideoConfig& config) const;
    bool GetAudioConfig(AudioConfig& config) const;
    bool GetVideoDeviceId(DeviceId& id) const;
    bool GetAudioDeviceId(DeviceId& id) const;
    void OpenDialog(uintptr_t window, DialogType type);

    // Called by a sink for each sample it receives.
    void OnSample(bool isVideo, dshow::IMediaSample* sample);

private:
    bool RequireGraph(const wchar_t* operation) const;
    bool RequireStopped(const wchar_t* operation) const;

    bool AttachVideoDevice(dshow::IBaseFilter* filter);
    bool TryEncodedPins(dshow::IBaseFilter* filter);
    bool AttachEncodedDevice(dshow::IBaseFilter* filter, VideoConfig& config, const EncodedDeviceProfile& profile);
    void ApplyVideoMediaType();
    bool AttachAudioDevice(dshow::IBaseFilter* filter);
    bool SetupExceptionAudioCapture(dshow::IPin* pin);
    void ApplyAudioMediaType();
    bool AttachAudioRenderer(dshow::IBaseFilter* filter);

    bool ConnectPins(const dshow::GUID& category, const dshow::GUID& type, dshow::IBaseFilter* filter,
                     dshow::IBaseFilter* capture);
    bool RenderFilters(const dshow::GUID& category, const dshow::GUID& type, dshow::IBaseFilter* filter,
                       dshow::IBaseFilter* capture);
    bool FindCrossbar(dshow::IBaseFilter* filter, dshow::ComPtr<dshow::IBaseFilter>& crossbar);
    void SuggestAudioBuffer(int milliseconds);
    void RemoveAllFilters();
    void Deliver(bool isVideo, unsigned char* data, size_t size, int64_t start, int64_t stop);
    void ShowPropertyFrame(dshow::IUnknown* target, uintptr_t window);

    dshow::ComPtr<dshow::IGraphBuilder> graph_;
    dshow::ComPtr<dshow::ICaptureGraphBuilder2> builder_;
    dshow::ComPtr<dshow::IMediaControl> control_;
    dshow::ComPtr<dshow::IBaseFilter> videoFilter_;
    dshow::ComPtr<dshow::IBaseFilter> audioFilter_;
    dshow::ComPtr<CaptureFilter> videoCapture_;
    dshow::ComPtr<CaptureFilter> audioCapture_;
    dshow::ComPtr<dshow::IBaseFilter> audioRenderer_;
    dshow::ComPtr<dshow::IBaseFilter> it9910Encoder_;
    dshow::AM_MEDIA_TYPE videoMediaType_;
    dshow::AM_MEDIA_TYPE audioMediaType_;
    VideoConfig videoConfig_;
    AudioConfig audioConfig_;
    bool encodedDevice_ = false;
    bool initialized_ = false;
    bool active_ = false;
    EncodedData encodedVideo_;
    EncodedData encodedAudio_;
};

}  // namespace DShow
