// The steps of libobs's audio mixing cycle, working on a private core context's sources instead of libobs's global
// core: what a raw-frame handle's mix callback calls once per block of its audio output. Output audio of a source is
// converted to its audio output's format (float planar) as it arrives and waits in the source's mix buffer; the mix
// takes whole blocks from it in arrival order. Also the audio output's drop flag: while set, the handle's blocks carry
// silence, so a push keeps receiving audio and its video does not wait for it.
//
// Threads: the conversion runs on the capture modules' threads under the source's audio lock; the cycle's steps on
// the audio output's thread; the audio output of a source changes under the source's audio lock.
#pragma once

#include <media-io/audio-io.h>

#include <cstddef>
#include <cstdint>

#include "common/CoreData.h"
#include "common/ObsSource.h"

namespace obs_func {

// One block's time interval (nanoseconds).
struct audio_ts_info {
    uint64_t start = 0;
    uint64_t end = 0;
};

// The most buffering the cycle adds, in blocks.
constexpr int kMaxBufferingTicks = 8;

// Sets the audio output a source's output audio is converted for (null stops the conversion and empties the buffer).
void obs_source_set_audio_output(obs_source_t* source, audio_t* audio);
// Converts one output block into the source's mix buffer (called by obs_source_output_audio); at most one second
// waits, older audio goes first.
void audio_source_convert_input(obs_source_t* source, const struct obs_source_audio* audio);

// Adds the source to the cycle's render order (with a reference) unless it is there.
void push_audio_tree(CoreData* core, obs_source_t* source);
// Takes the next block (`frames` per channel) of the source's mix buffer as its render block; without a whole block
// the source has no audio this cycle.
void obs_source_audio_render(obs_source_t* source, size_t channels, size_t frames);
// The earliest time of waiting audio among the render order; false when no source has audio waiting.
bool obs_audio_calc_min_ts(CoreData* core, uint64_t start_ts, uint64_t* min_ts);
// Whether a source of the render order has begun to deliver but has less than a block waiting (it lags).
bool audio_sources_lag(CoreData* core, size_t frames);
// One more block of buffering (up to kMaxBufferingTicks): the cycle waits a block for lagging sources. Sources named
// `buffering_name` are reported.
void add_audio_buffering(CoreData* core, size_t sample_rate, audio_ts_info* ts, uint64_t min_ts,
                         const char* buffering_name);
// Adds the source's render block to mix 0 at the source's volume; false when it has none.
bool obs_audio_mix_audio(struct audio_output_data* mixes, obs_source_t* source, size_t channels, size_t sample_rate,
                         audio_ts_info* ts);
// Drops the rendered block from the source's mix buffer.
void discard_audio(CoreData* core, obs_source_t* source, size_t channels, size_t sample_rate, audio_ts_info* ts);
// Releases the render order's and roots' references and empties both.
void release_audio_sources(CoreData* core);

}  // namespace obs_func

extern "C" {

// The drop flag of an audio output (the source kind that set it is not kept); cleared when the output closes.
void audio_output_set_drop_frame(audio_t* audio, int source_type, bool drop);
bool audio_output_get_drop_frame(const audio_t* audio);

}  // extern "C"

namespace obs_func {

// Drops the audio output's entry; called when the output closes (MediaOutputs.h).
void ForgetAudioOutput(const audio_t* audio);

}  // namespace obs_func
