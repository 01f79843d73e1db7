// The engine layer's source-kind record: the members of libobs's obs_source_info that the engine's capture modules
// fill, with callbacks that take the layer's own source type. A kind is registered into a private core context
// (CoreContext::registerSource) and its sources are the layer's objects (ObsSource.h), never libobs's.
//
// Threads: plain record; the callbacks run on the threads the engine calls them from (create, update and destroy on
// the device manager's thread, the tick on a frame thread).
#pragma once

#include <obs.h>

#include <cstddef>
#include <cstdint>

namespace obs_func {

struct obs_source;
using obs_source_t = obs_source;

struct obs_source_info {
    const char* id;
    enum obs_source_type type;
    uint32_t output_flags;  // libobs's OBS_SOURCE_* flags

    // Required: get_name, create, destroy; get_width and get_height for a video kind that is not asynchronous;
    // audio_render for a composite kind.
    const char* (*get_name)(void* type_data);
    void* (*create)(obs_data_t* settings, obs_source_t* source);
    void (*destroy)(void* data);
    uint32_t (*get_width)(void* data);
    uint32_t (*get_height)(void* data);

    void (*get_defaults)(obs_data_t* settings);
    // Called with null data to list what the kind offers without a source (the device lists).
    obs_properties_t* (*get_properties)(void* data);
    void (*update)(void* data, obs_data_t* settings);
    void (*activate)(void* data);
    void (*deactivate)(void* data);
    void (*show)(void* data);
    void (*hide)(void* data);
    void (*video_tick)(void* data, float seconds);
    bool (*audio_render)(void* data, uint64_t* ts_out, struct obs_source_audio_mix* audio_output, uint32_t mixers,
                         size_t channels, size_t sample_rate);

    void* type_data;
    void (*free_type_data)(void* type_data);
};

}  // namespace obs_func
