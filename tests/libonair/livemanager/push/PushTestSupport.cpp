// Helpers of the push tests.
#include "libonair/livemanager/push/PushTestSupport.h"

namespace onair_test {
namespace {

// Called by libobs for each block of audio to mix. It writes no samples; handing back the start
// time and returning true lets the output carry on with that block.
bool Silence(void*, uint64_t startTs, uint64_t, uint64_t* newTs, uint32_t, struct audio_output_data*) {
    *newTs = startTs;
    return true;
}

}  // namespace

std::shared_ptr<avmanager::AVDeviceEntry> KindDevice(int sourceKind, config_t* profile) {
    auto device = std::make_shared<avmanager::AVDeviceEntry>();
    device->source = std::make_unique<KindSource>(sourceKind);
    device->profile = profile;
    return device;
}

SilentAudioOutput::SilentAudioOutput() {
    struct audio_output_info info = {};
    info.name = "push test audio";
    info.samples_per_sec = 44100;
    info.format = AUDIO_FORMAT_FLOAT_PLANAR;
    info.speakers = SPEAKERS_STEREO;
    info.input_callback = Silence;
    audio_output_open(&audio_, &info);
}

SilentAudioOutput::~SilentAudioOutput() {
    // The result of opening is not checked in the constructor, so the pointer may still be null
    // here and get() can return null.
    if (audio_ != nullptr) audio_output_close(audio_);
}

}  // namespace onair_test
