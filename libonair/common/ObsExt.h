// The library's own additions to the libobs interface: what the engine calls beyond libobs 29's published functions.
// They live here, in the library; fields libobs's records lack are kept in tables keyed by the libobs object and
// dropped when that object is closed or destroyed (a later object at the same address starts clean).
//
// Threads: every function is safe from any thread. A function taking an output or encoder expects the caller to
// hold a reference to it, as every libobs call does.
#pragma once

#include <obs.h>

#include <cstddef>
#include <cstdint>

extern "C" {

// A process-wide unique number, new on every call: 32 bits, never 0 (0 means "not set" to its users).
uint32_t obs_get_unique(void);

// The level the SDK log file honours (libobs levels: 100 error .. 400 debug, 401 verbose). Setting answers 0.
int _setLogLevel(int level);
int _getLogLevel(void);

// The encryption flag of a video output; encoders read it through obs_encoder_video (packets carry no such byte).
void video_output_set_encrypt(video_t* video, bool encrypt);
bool video_output_is_encrypt(const video_t* video);

// An output's encrypt flag, the source kind the engine pushes through it, and the end code its stop handler reports
// when the stop signal carries 0.
void obs_output_set_encrypt(obs_output_t* output, bool encrypt);
bool obs_output_is_encrypt(obs_output_t* output);
void obs_output_set_source_type(obs_output_t* output, int type);
int obs_output_get_source_type(obs_output_t* output);
void obs_output_set_stop_code(obs_output_t* output, int code);
int obs_output_get_stop_code(obs_output_t* output);

// Declares "void drop_nofity(ptr output, bool is_drop)" on the output's own signal handler (once per output), so
// handlers can connect before the first notice.
void obs_output_add_drop_signal(obs_output_t* output);
// Raises "drop_nofity" with "is_drop": true when the output's packet buffer is full, false when it drained.
void obs_output_signal_droping(obs_output_t* output, bool drop);

// Whether the output has a video encoder, an audio encoder (track 0).
bool obs_hasvideo_output(obs_output_t* output);
bool obs_hasaudio_output(obs_output_t* output);
// Nothing: libobs ends an output's encoders with its data capture.
void obs_output_stop_encoder(obs_output_t* output);

// The time an encoder took for its last frame (-1 before its first), and the times of its last packet, as the encoder
// modules record them.
void obs_encoder_set_decode_ms(obs_encoder_t* encoder, int ms);
int obs_get_encoder_decode_ms(obs_encoder_t* encoder);
void obs_encoder_set_last_packet(obs_encoder_t* encoder, int64_t pts, int64_t dts);
// False while the encoder recorded no packet (both times 0 then).
bool obs_encoder_get_last_packet(obs_encoder_t* encoder, int64_t* pts, int64_t* dts);

// The two members an output kind of the engine offers beyond libobs's record: video packets sent and the sent frame
// rate. Kept per output kind id; the getters call them with the output's module data (0 for a kind without them).
typedef uint64_t (*obs_output_video_sent_counts_t)(void* data);
typedef int (*obs_output_video_sent_fps_t)(void* data);
void obs_output_kind_set_sent_stats(const char* id, obs_output_video_sent_counts_t counts,
                                    obs_output_video_sent_fps_t fps);
uint64_t obs_output_get_video_sent_counts(obs_output_t* output);
int obs_output_get_video_sent_fps(obs_output_t* output);

// A list item whose value is pointer-sized: an integer item holding the pointer's value. Answers the item's index.
size_t obs_property_list_add_void(obs_property_t* list, const char* name, void* value);

}  // extern "C"

namespace obs_func {

// Drops the video output's entry; called when the output closes (MediaOutputs.h).
void ForgetVideoOutput(const video_t* video);

// Entries the tables hold now (after dropping those of destroyed objects), for tests.
struct ObsExtTableSizes {
    size_t videos;
    size_t outputs;
    size_t encoders;
};
ObsExtTableSizes GetObsExtTableSizes();

}  // namespace obs_func
