// The core data of one private core context: what libobs keeps in its single global core (kind lists, source lists,
// the main view, signals), held once per device instead, plus the engine's handle fields. CoreContext::startup makes
// it; the raw-frame handles and frame paths reach the context through it.
//
// Threads: the five data locks guard the lists (the sources lock the source list, the audio-sources lock the
// audio-source list), the main view's lock its channels, the video-callback lock the video frame and pretreatment
// callbacks, the audio-callback lock the audio callback. The kind lists, paths and video state belong to the device
// manager's thread.
#pragma once

#include <callback/proc.h>
#include <callback/signal.h>
#include <media-io/audio-io.h>
#include <media-io/video-io.h>
#include <obs.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/ObsSourceInfo.h"
#include "win/Clock.h"

namespace obs_func {

class CoreContext;

// Output channels of a view.
constexpr uint32_t kMaxChannels = 64;

struct obs_view {
    std::mutex channels_mutex;
    obs_source* channels[kMaxChannels] = {};
};

// A frame-timing entry that the frame pacing (video_sleep) leaves for the next output step: the frame's time
// (nanoseconds of the clock layer) and the frame intervals the pacing covered.
struct obs_vframe_info {
    uint64_t timestamp = 0;
    int count = 0;
};

// A handle callback: (frame or audio record, a second argument, user data). The second argument is null except for
// media-file deliveries.
using HandleCallback = void (*)(void* record, void* extra, void* userData);

struct CoreData {
    // Data section.
    std::recursive_mutex sources_mutex;
    std::recursive_mutex audio_sources_mutex;
    std::recursive_mutex displays_mutex;
    std::recursive_mutex outputs_mutex;
    std::recursive_mutex encoders_mutex;
    obs_source* first_source = nullptr;
    obs_source* first_audio_source = nullptr;
    obs_view main_view;
    bool valid = false;

    // Registered kinds.
    std::vector<obs_source_info> source_types;
    std::vector<obs_source_info> input_types;
    std::vector<struct obs_output_info> output_types;

    signal_handler_t* signals = nullptr;
    proc_handler_t* procs = nullptr;

    std::string locale;
    std::string module_config_path;  // empty when none was given

    // Video state (CoreContext::setupVideo).
    uint32_t base_width = 0;
    uint32_t base_height = 0;
    uint32_t output_width = 0;
    uint32_t output_height = 0;
    enum obs_scale_type scale_type = OBS_SCALE_DISABLE;

    // The outputs the device's raw-frame handle opened for this context (borrowed: the handle's output settings own
    // them). The audio output's own thread runs the mix from the moment it opens, before the handle stores it here.
    video_t* video = nullptr;
    std::atomic<audio_t*> audio{nullptr};

    // Handle fields.
    HandleCallback video_callback = nullptr;
    void* video_param = nullptr;
    HandleCallback audio_callback = nullptr;
    void* audio_param = nullptr;
    HandleCallback pretreatment_callback = nullptr;
    void* pretreatment_param = nullptr;
    CoreContext* owner = nullptr;
    std::atomic<bool> video_run{false};
    std::mutex video_callback_mutex;
    std::mutex audio_callback_mutex;
    std::atomic<bool> first_media_audio{false};

    // The audio mix (ObsAudioMix.h), run on the audio output's thread: the render order and roots of the current
    // cycle (each entry holds a reference), the buffered-time queue, the cycles of buffering still to wait, and the
    // delivery resampler of the mixed blocks.
    std::vector<obs_source*> audio_render_order;
    std::vector<obs_source*> audio_roots;
    std::deque<std::pair<uint64_t, uint64_t>> buffered_timestamps;
    int buffering_wait_ticks = 0;
    int total_buffering_ticks = 0;
    int blocks_without_sound = 0;              // mixed blocks in a row that no source gave sound to
    std::shared_ptr<void> delivery_resampler;  // audio_resampler_t, freed with the core data

    // Frame pacing and raw video output (VideoFrameOutput.h): the video time base, the frame-timing entries and the
    // frame intervals not yet written to the video output, under vframe_mutex; pace_wake cuts a pacing sleep short
    // once video_run is cleared.
    uint64_t video_time = 0;
    std::mutex vframe_mutex;
    std::deque<obs_vframe_info> vframe_info;
    int ticks_since_write = 0;
    std::mutex pace_mutex;
    win::TimedCondition pace_wake;
};

}  // namespace obs_func
