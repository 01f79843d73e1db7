// The "dshow_input" source: one DirectShow camera (with its own audio or a chosen audio device) as an asynchronous
// video source. The update callback configures and starts the device on the caller's thread, so "realfps" can be
// read straight after it; show, hide and the property buttons queue actions for the source thread
// "win-dshow: DShowThread". Every device operation runs under one lock. Frames and audio packets go to the source
// without copying: the one frame record and the one audio record point into the device's buffer during the call.
//
// Threads: create, update, show, hide and destroy on libobs's calling thread; queued actions on the source thread;
// DeliverVideo and DeliverAudio on the device's streaming threads.
#pragma once

#include <obs.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "common/ObsSource.h"
#include "module/win-dshow/dshow/Device.h"
#include "win/PollableEvent.h"

namespace win_dshow {

enum class Action {
    None = 0,
    Activate,
    Deactivate,
    Shutdown,
    ConfigureVideo,
    ConfigureAudio,
    ConfigureCrossbar,
    ConfigureUpstreamCrossbar
};

class DShowInput {
public:
    DShowInput(obs_data_t* settings, obs_func::obs_source_t* source);
    ~DShowInput();
    DShowInput(const DShowInput&) = delete;
    DShowInput& operator=(const DShowInput&) = delete;

    void Update(obs_data_t* settings);
    void Show();
    void Hide();
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    bool Active() const { return active_; }
    // 100-ns units of one frame at the source's context frame rate; 0 without video settings.
    uint64_t EngineFrameInterval() const;

    void PostAction(Action action);
    void SetActiveState(bool active);

    // The source-type record as the engine registers it, and its row in the engine's module table (filled only
    // where empty).
    static obs_func::obs_source_info Info();
    static void Install();

private:
    void ActionLoop();
    bool Perform(Action action);
    bool Activate(obs_data_t* settings);
    void ActivateOrClear(obs_data_t* settings);
    bool ApplyVideoSettings(obs_data_t* settings);
    bool ApplyAudioSettings(obs_data_t* settings);
    void ApplyBuffering(obs_data_t* settings);
    void DeliverVideo(const DShow::VideoConfig& config, unsigned char* data, uint32_t size, int64_t start);
    void DeliverAudio(const DShow::AudioConfig& config, unsigned char* data, uint32_t size, int64_t start);
    const char* Name() const;

    obs_func::obs_source_t* source_;
    std::mutex deviceMutex_;  // every device operation
    DShow::Device device_{false};
    std::atomic<bool> deactivateWhenNotShowing_{false};
    bool deviceHasAudio_ = false;
    bool flip_ = false;
    std::atomic<bool> active_{false};
    std::atomic<uint32_t> width_{0};
    std::atomic<uint32_t> height_{0};
    DShow::VideoConfig videoConfig_;
    DShow::AudioConfig audioConfig_;
    obs_func::obs_source_frame frame_{};
    struct obs_source_audio audio_ {};
    int32_t frameCount_ = 0;
    uint64_t lastCountLog_ = 0;

    std::mutex actionsMutex_;
    std::deque<Action> actions_;
    win::PollableEvent pending_;  // set while actions_ holds an action
    std::thread thread_;
};

}  // namespace win_dshow
