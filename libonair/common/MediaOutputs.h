// Shared ownership of libobs video and audio outputs: a device's output settings, the raw-frame handles and a push may
// each hold an output; it closes when its last holder lets go, so a push can keep a device's output open after the
// device closed. Every close of an engine output goes through here, so the layer's tables forget it.
//
// Threads: any thread; the last holder to let go closes the output on its own thread.
#pragma once

#include <media-io/audio-io.h>
#include <media-io/video-io.h>

#include <memory>

namespace obs_func {

// Takes over an open output; null gives an empty holder.
std::shared_ptr<video_t> HoldVideoOutput(video_t* video);
std::shared_ptr<audio_t> HoldAudioOutput(audio_t* audio);

// Forgets the output's table entries, then closes it.
void CloseVideoOutput(video_t* video);
void CloseAudioOutput(audio_t* audio);

}  // namespace obs_func
