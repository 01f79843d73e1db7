// The engine layer's sources: one object per capture source of a private core context, in place of libobs's
// obs_source_t, with the engine's fields beside libobs's (video and audio output, kind index, drop flag, counters).
// The calls that capture modules make on their source keep libobs's names and argument shapes inside this namespace,
// so module code reads as it would against libobs while it never touches a libobs source.
//
// Threads: a source is created, updated, activated and released on the device manager's thread; the capture
// modules' threads call obs_source_output_video, obs_source_output_audio and source_signal_audio_data; the frame
// threads take the asynchronous frame under async_mutex and tick sources under the context's sources lock. The
// reference count is atomic; the settings are libobs's own (locked) data.
#pragma once

#include <media-io/audio-resampler.h>
#include <obs.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "common/ObsSourceFrame.h"
#include "common/ObsSourceInfo.h"
#include "common/ObsVideoInfo.h"

namespace obs_func {

struct CoreData;
struct obs_weak_source;
using obs_weak_source_t = obs_weak_source;

// Which view activates a source: the main view activates and shows it, another view only shows it.
enum view_type { MAIN_VIEW, AUX_VIEW };

// Called with each audio block a capture module signals (source_signal_audio_data), before anything is output.
using obs_source_audio_capture_t = void (*)(void* param, obs_source_t* source, const struct obs_source_audio* audio,
                                            bool muted);

struct obs_source {
    // One block handed to obs_source_output_audio, copied as it came.
    struct AudioBlock {
        std::vector<uint8_t> planes[MAX_AV_PLANES];
        uint32_t frames = 0;
        enum speaker_layout speakers = SPEAKERS_UNKNOWN;
        enum audio_format format = AUDIO_FORMAT_UNKNOWN;
        uint32_t samples_per_sec = 0;
        uint64_t timestamp = 0;
    };
    struct AudioCapture {
        obs_source_audio_capture_t callback;
        void* param;
    };
    // Blocks kept for the mix; older ones are dropped beyond this.
    static constexpr size_t kMaxAudioBlocks = 100;

    obs_source_info info{};  // the kind's record (for an unknown id only its id)
    std::string owned_id;    // backs info.id when the context does not know the kind
    void* data = nullptr;    // the module's data made by create
    obs_data_t* settings = nullptr;
    std::string name;
    uint32_t flags = 0;
    uint32_t default_flags = 0;
    bool enabled = false;
    obs_weak_source* control = nullptr;

    // The context: null once it has shut down.
    CoreData* core = nullptr;
    obs_source* next = nullptr;
    obs_source** prev_next = nullptr;
    obs_source* next_audio_source = nullptr;
    obs_source** prev_next_audio_source = nullptr;

    obs_hotkey_id push_to_mute_key = OBS_INVALID_HOTKEY_ID;
    obs_hotkey_id push_to_talk_key = OBS_INVALID_HOTKEY_ID;
    obs_hotkey_pair_id mute_unmute_key = OBS_INVALID_HOTKEY_PAIR_ID;

    std::atomic<long> activate_refs{0};
    std::atomic<long> show_refs{0};
    float tick_seconds = 0.0f;  // the last tick's elapsed time
    float volume = 1.0f;
    float user_volume = 1.0f;
    uint32_t audio_mixers = 0;

    // Engine fields.
    video_t* video_output = nullptr;
    audio_t* audio_output = nullptr;
    int kind_index = 0;
    std::atomic<bool> drop_frame{false};
    uint64_t counters[5] = {};
    uint32_t words[3] = {};
    std::atomic<bool> audio_delivered{false};   // audio arrived since the source went on a channel
    std::atomic<bool> first_media_root{false};  // the mix's mark of the first media root

    // One asynchronous frame with the bytes its planes point into.
    struct AsyncFrame {
        obs_source_frame frame{};
        std::vector<uint8_t> buffer;
        uint64_t serial = 0;
    };
    static constexpr size_t kMaxAsyncFrames = 8;
    // The asynchronous frames in arrival order, under async_mutex: the newest (async_frame, whose planes point into
    // it) and those before it that the frame thread has not taken yet (obs_source_take_async_frame), so a frame that
    // comes early or late is still taken once, in order. At most kMaxAsyncFrames: beyond that the oldest goes.
    std::mutex async_mutex;
    std::deque<AsyncFrame> async_frames;
    std::vector<std::vector<uint8_t>> async_spare;  // buffers of taken frames, for the next ones
    obs_source_frame async_frame{};
    bool async_has_frame = false;
    uint64_t async_serial = 0;   // the newest frame's
    uint64_t async_taken = 0;    // the last frame the frame thread took
    uint64_t async_dropped = 0;  // frames that went untaken because the frames after them piled up

    std::mutex audio_buf_mutex;
    std::deque<AudioBlock> audio_input;

    std::mutex audio_cb_mutex;
    std::vector<AudioCapture> audio_cb_list;

    // The mix (ObsAudioMix.h), under audio_mix_mutex (the source's audio lock): output blocks converted to the
    // format of the source's audio output (float planar), the time of the first waiting frame, the block the mix
    // rendered from them and whether that block holds audio.
    struct MixResampler {
        audio_resampler_t* resampler = nullptr;
        struct resample_info from {};
        struct resample_info to {};
        ~MixResampler();
    };
    std::mutex audio_mix_mutex;
    MixResampler audio_mix_resampler;
    std::vector<float> audio_mix_buf[MAX_AUDIO_CHANNELS];
    uint64_t audio_mix_ts = 0;
    std::vector<float> audio_render_buf[MAX_AUDIO_CHANNELS];
    bool audio_has_render = false;
    bool audio_removed = false;
};

// libobs-shaped calls on the layer's sources. A null source is ignored (getters answer 0 or null).
obs_data_t* obs_source_get_settings(const obs_source_t* source);  // a new reference
void obs_source_update(obs_source_t* source, obs_data_t* settings);
uint32_t obs_source_get_width(obs_source_t* source);
uint32_t obs_source_get_height(obs_source_t* source);
const char* obs_source_get_id(const obs_source_t* source);
const char* obs_source_get_name(const obs_source_t* source);
uint32_t obs_source_get_output_flags(const obs_source_t* source);
uint32_t obs_source_get_flags(const obs_source_t* source);
void obs_source_set_flags(obs_source_t* source, uint32_t flags);
void obs_source_set_default_flags(obs_source_t* source, uint32_t flags);
void* obs_obj_get_data(obs_source_t* source);
void obs_source_set_volume(obs_source_t* source, float volume);
float obs_source_get_volume(const obs_source_t* source);

// A capture module's newest frame; a null frame empties the slot and drops the frames not yet taken. The pixels are
// copied.
void obs_source_output_video(obs_source_t* source, const obs_source_frame* frame);
// The oldest frame the frame thread has not taken yet, marked taken; null when no frame came since the last take.
// The caller holds async_mutex; the frame stays valid until it releases it.
const obs_source_frame* obs_source_take_async_frame(obs_source_t* source);
// A capture module's audio for the mix; the block is copied.
void obs_source_output_audio(obs_source_t* source, const struct obs_source_audio* audio);
// Hands one captured block to the source's audio-capture callbacks, before anything is output.
void source_signal_audio_data(obs_source_t* source, const struct obs_source_audio* audio);
void obs_source_add_audio_capture_callback(obs_source_t* source, obs_source_audio_capture_t callback, void* param);
void obs_source_remove_audio_capture_callback(obs_source_t* source, obs_source_audio_capture_t callback, void* param);

// Activation by a view: the first show calls the kind's show, the first main-view activation its activate; the last
// deactivation calls deactivate and hide.
void obs_source_activate(obs_source_t* source, enum view_type type);
void obs_source_deactivate(obs_source_t* source, enum view_type type);
bool obs_source_active(const obs_source_t* source);
bool obs_source_showing(const obs_source_t* source);
void obs_source_video_tick(obs_source_t* source, float seconds);

// The video set-up of the source's own context (frame rate first, from the profile); false without one.
bool obs_get_video_info(obs_source_t* source, obs_video_info* info);

// References. A source lives while it has one; the last release destroys it. After its context shut down, a release
// only warns.
obs_source_t* obs_source_get_ref(obs_source_t* source);
void obs_source_release(obs_source_t* source);
obs_weak_source_t* obs_source_get_weak_source(obs_source_t* source);
obs_source_t* obs_weak_source_get_source(obs_weak_source_t* weak);  // a new reference, or null once destroyed
bool obs_weak_source_references_source(obs_weak_source_t* weak, obs_source_t* source);
void obs_weak_source_addref(obs_weak_source_t* weak);
void obs_weak_source_release(obs_weak_source_t* weak);

// Layer internals, for CoreContext.
// Initialises the source's context data: settings (a new reference, or new settings), name, hotkey data.
bool obs_source_init_context(obs_source_t* source, obs_data_t* settings, const char* name, obs_data_t* hotkey_data,
                             bool is_private);
// Drops one reference without the shutdown check; destroys the source with the last one.
void obs_source_release_ref(obs_source_t* source);
// Unlinks the source from its context's lists, lets the kind destroy its data and frees the source.
void obs_source_destroy(obs_source_t* source);

}  // namespace obs_func
