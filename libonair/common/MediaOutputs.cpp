// Shared ownership of libobs video and audio outputs.
#include "common/MediaOutputs.h"

#include "common/ObsAudioMix.h"
#include "common/ObsExt.h"

namespace obs_func {

// Wraps raw libobs outputs in shared pointers whose deleter is the matching close function, so the
// last holder to let go closes the output.
std::shared_ptr<video_t> HoldVideoOutput(video_t* video) {
    if (video == nullptr) return nullptr;
    return std::shared_ptr<video_t>(video, &CloseVideoOutput);
}

std::shared_ptr<audio_t> HoldAudioOutput(audio_t* audio) {
    if (audio == nullptr) return nullptr;
    return std::shared_ptr<audio_t>(audio, &CloseAudioOutput);
}

void CloseVideoOutput(video_t* video) {
    if (video == nullptr) return;
    // Forgotten first: once closed, the address can go to a new output, whose entry a late erase
    // would drop.
    ForgetVideoOutput(video);
    video_output_close(video);
}

void CloseAudioOutput(audio_t* audio) {
    if (audio == nullptr) return;
    audio_output_close(audio);
    ForgetAudioOutput(audio);
}

}  // namespace obs_func
