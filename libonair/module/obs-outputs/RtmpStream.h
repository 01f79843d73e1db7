// The RTMP stream output: one libobs output ("rtmp_output") that publishes one push to an RTMP server. Encoded H.264
// and AAC packets wait in a bounded buffer (PacketBuffer.h) and a send thread writes them as FLV tags (FlvMux.h)
// over librtmp (RtmpConnection.h). The engine builds its output kind from the exported rtmp_stream_* callbacks.
//
// Threads: libobs's encoder threads call rtmp_stream_data; the engine's control thread calls create, update, start,
// stop and destroy; the output runs a connect thread ("rtmp-stream: connect_thread") and a send thread
// ("rtmp-stream: send_thread") of its own (names cut to the 15 bytes Linux keeps). The connect lock serialises start,
// the whole connect thread and each pass of the send thread. A start that libobs's reconnect makes while its previous
// data capture is still ending (the encoders stop first) hands the wait for that end to the connect thread, which
// wakes on the output's "deactivate" signal and gives up after 10 s with a stop of its own.
//
// Settings: "drop_threshold_ms" (700), "pframe_drop_threshold_ms" (900, at least the B-frame threshold plus 200),
// "max_shutdown_time_sec" (30, read only), "bind_ip" ("default"), "is_encrypt" (read by update). The library's
// setting "vksdk.rtmpAudioHeaderMask" (default 0) is the 16-bit mask combined with the first two bytes of the audio
// header an encrypted output sends; the receiving players use the same value. The library's setting
// "vksdk.push.mediaWaitMs" (default 10000, 0 for none) limits how long a connection waits for its first media packet:
// a connection whose encoders deliver nothing in that time ends with OBS_OUTPUT_ERROR.
//
// Stops: every stop libobs asks for is reported back to it (its stopping event), by the thread that ends the
// connection or by the stop itself when no thread is left to do it; a stop at once (time 0) returns after every thread
// of the output has been joined. Signals beyond libobs's own: "drop_nofity" and "media_sent" (the first media tag of a
// connection went out, sent on the send thread).
#pragma once

#include <obs.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/OnairExport.h"
#include "module/obs-outputs/IFlvSink.h"

extern "C" {

ONAIR_EXPORT const char* rtmp_stream_getname(void* type_data);
ONAIR_EXPORT void* rtmp_stream_create(obs_data_t* settings, obs_output_t* output);
ONAIR_EXPORT void rtmp_stream_destroy(void* data);
ONAIR_EXPORT bool rtmp_stream_start(void* data);
ONAIR_EXPORT void rtmp_stream_stop(void* data, uint64_t ts);
ONAIR_EXPORT void rtmp_stream_data(void* data, struct encoder_packet* packet);
ONAIR_EXPORT void rtmp_stream_update(void* data, obs_data_t* settings);
ONAIR_EXPORT void rtmp_stream_defaults(obs_data_t* settings);
ONAIR_EXPORT obs_properties_t* rtmp_stream_properties(void* unused);
ONAIR_EXPORT uint64_t rtmp_stream_total_bytes_sent(void* data);
ONAIR_EXPORT uint64_t rtmp_stream_video_sent_counts(void* data);
ONAIR_EXPORT int rtmp_stream_video_sent_fps(void* data);
ONAIR_EXPORT int rtmp_stream_dropped_frames(void* data);
ONAIR_EXPORT float rtmp_stream_congestion(void* data);

}  // extern "C"

namespace rtmp_output {

extern const char* const kAudioHeaderMaskKey;  // "vksdk.rtmpAudioHeaderMask"
extern const char* const kMediaWaitKey;        // "vksdk.push.mediaWaitMs"
extern const char* const kSignalMediaSent;     // "media_sent"

// Queues an H.264 unit (Annex B, start code included) of the output's module data `data` for its next video packet:
// the unit goes out inside that picture's access unit, ahead of its first slice, with its time stamps. At most 64
// wait; beyond that the oldest is dropped. Any thread.
void QueueVideoUnit(void* data, std::vector<uint8_t> unit);

// The video packets sent counter after one more packet: 0 to 999,999,999, then 0 again.
uint64_t NextVideoSentCount(uint64_t count);

namespace test {
// Puts a sink of the test's in front of each new connection (a sink that blocks, counts or fails); an empty function
// removes it. Process-wide.
using SinkDecorator = std::function<std::unique_ptr<IFlvSink>(IFlvSink& connection)>;
void SetSinkDecorator(SinkDecorator decorator);
// Threads the output of module data `data` started and has not joined yet (ended ones included).
size_t UnjoinedThreads(void* data);
}  // namespace test

}  // namespace rtmp_output
