// The "wasapi_input_capture" and "wasapi_output_capture" sources: capture a capture endpoint, or what a render
// endpoint plays (loopback), in shared mode, hand each packet to the source's raw-audio signal without copying, and
// reconnect by themselves every 3 s while the endpoint is missing or after it was invalidated.
//
// Threads: create, update, destroy and the property builders on libobs's calling thread; the capture thread reads
// packets; the reconnect thread retries the opening. At most one of each runs per source. One lock guards the two
// thread slots: a thread never joins or clears itself, and a thread that starts another joins the one that slot
// held; Stop sets the stop event and joins until neither slot holds a thread.
#pragma once

#include <obs.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioClient.h"
#include "audio/CaptureClient.h"
#include "audio/DeviceEnumerator.h"
#include "audio/RenderClient.h"
#include "common/ObsSourceInfo.h"
#include "module/win-wasapi/EnumWasapi.h"
#include "win/Event.h"

namespace win_wasapi {

class WASAPISource {
public:
    // Throws std::runtime_error when an event cannot be made.
    WASAPISource(obs_data_t* settings, obs_func::obs_source_t* source, bool isInput);
    ~WASAPISource();
    WASAPISource(const WASAPISource&) = delete;
    WASAPISource& operator=(const WASAPISource&) = delete;

    // A changed "device_id" (compared exactly) restarts the capture; "use_device_timing" applies to the next packet.
    void Update(obs_data_t* settings);
    // Ends both threads and clears the stop event for a later start.
    void Stop();

    // The libobs speaker layout of a channel mask (0 for a plain format) and channel count.
    static int ToSpeakerLayout(uint32_t channelMask, uint16_t channels);
    // The endpoints of a flow; an enumeration failure is logged and leaves what was found.
    static void GetWASAPIAudioDevices(std::vector<AudioDeviceEntry>& devices, bool input);
    // "device_id" list of the endpoints and "use_device_timing"; the caller destroys it.
    static obs_properties_t* GetWASAPIProperties(bool input);

    // The source-type records, and their rows in the engine's module table (filled only where empty).
    static obs_func::obs_source_info InputInfo();
    static obs_func::obs_source_info OutputInfo();
    static void Install();

private:
    void ReadSettings(obs_data_t* settings);
    void Start();
    bool TryInitialize();
    // True when capture started; false when no endpoint was found. Throws HRError or std::runtime_error.
    bool Initialize();
    bool OpenEndpoint(const audio::DeviceEnumerator& enumerator);
    void OpenClient();
    void PrimeLoopbackRender();
    void StartCapture();
    void Reconnect();
    void CaptureLoop();
    void ReconnectLoop();
    bool GetCaptureData();
    std::string Name() const;
    // Starts `loop` on a new thread held by `slot`, joining the ended thread the slot held. False when no thread
    // could be made.
    bool Spawn(std::thread WASAPISource::*slot, void (WASAPISource::*loop)());

    std::shared_ptr<audio::MMDevice> device_;
    std::shared_ptr<audio::AudioClient> client_;
    std::shared_ptr<audio::CaptureClient> capture_;
    std::shared_ptr<audio::RenderClient> render_;
    obs_func::obs_source_t* const source_;
    std::string deviceId_;
    std::string deviceName_;  // under mutex_
    const bool isInput_;
    std::atomic<bool> useDeviceTiming_{false};
    bool isDefault_ = false;
    std::atomic<bool> reconnecting_{false};
    bool previouslyFailed_ = false;
    std::atomic<bool> active_{false};
    win::EventHandle stopSignal_;
    win::EventHandle receiveSignal_;
    int speakers_ = 0;
    uint32_t sampleRate_ = 0;

    mutable std::mutex mutex_;
    std::thread captureThread_;
    std::thread reconnectThread_;
};

}  // namespace win_wasapi
