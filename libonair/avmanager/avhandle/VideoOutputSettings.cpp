// Opens a device context's libobs video output from the device's profile.
#include "avmanager/avhandle/VideoOutputSettings.h"

#include "common/EngineFormats.h"
#include "common/EngineVideoConfig.h"
#include "common/MediaOutputs.h"
#include "util/OnairLog.h"

// Turns the video keys of a profile into a libobs video output. open() first loads the profile
// into the fields, where zero sizes are repaired, then fills the libobs description from those
// fields and keeps the result in a shared holder. The queries about the output look at that holder
// and answer null, none or false while it is empty. close() drops only the holder, while reset()
// also clears the loaded values and forgets the profile.
#define LOG_CONFIG_INFO                                                                                             \
    "###open video out ,config info:(\nbase_width:%d,base_height:%d\noutput_width:%d,output_height:%d\nfps_num:%d," \
    "fps_den:%d)\n###"
#define LOG_BASE_ZERO "wran# base_width || base_height is zero! reset to w:%d,h:%d"
#define LOG_OUTPUT_ZERO "wran# output_width || output_height is zero! reset to w:%d,h:%d"
#define LOG_DEFAULT_PIC "default pic,fps_num=%d,fps_den=%d"
#define LOG_INVALID_PARAMS "Invalid video parameters specified"
#define LOG_OPEN_FAILED "Could not open video output"

namespace avmanager {

namespace {

constexpr char kVideo[] = "Video";
constexpr char kBaseCX[] = "BaseCX";
constexpr char kBaseCY[] = "BaseCY";
constexpr char kOutputCX[] = "OutputCX";
constexpr char kOutputCY[] = "OutputCY";
constexpr char kOutputName[] = "video";
constexpr uint32_t kRepairWidth = 640;
constexpr uint32_t kRepairHeight = 480;
constexpr size_t kCacheFrames = 6;

}  // namespace

void VideoOutputSettings::load(config_t* profile) {
    const obs_func::ProfileVideo video = obs_func::ReadProfileVideo(profile, obs_func::kEngineFormatARGB);
    fpsNum_ = video.fpsNum;
    fpsDen_ = video.fpsDen;
    outputFormat_ = video.format;
    colorSpace_ = video.colorSpace;
    colorRange_ = video.colorRange;
    baseWidth_ = video.baseWidth;
    baseHeight_ = video.baseHeight;
    outputWidth_ = video.outputWidth;
    outputHeight_ = video.outputHeight;
    ONAIR_LOGD(LOG_CONFIG_INFO, baseWidth_, baseHeight_, outputWidth_, outputHeight_, fpsNum_, fpsDen_);

    // One zero side replaces both, so 1920x0 becomes 640x480 and not 1920x480. This repair has to
    // come before the output check below, which copies the base size.
    if (baseWidth_ == 0 || baseHeight_ == 0) {
        baseWidth_ = kRepairWidth;
        baseHeight_ = kRepairHeight;
        config_set_uint(profile, kVideo, kBaseCX, baseWidth_);
        config_set_uint(profile, kVideo, kBaseCY, baseHeight_);
        ONAIR_LOGW(LOG_BASE_ZERO, baseWidth_, baseHeight_);
    }
    // With a base of 1920x1080, an output of 0x720 becomes 1920x1080. The warning prints the base
    // size, which the output size equals by then.
    if (outputWidth_ == 0 || outputHeight_ == 0) {
        outputWidth_ = baseWidth_;
        outputHeight_ = baseHeight_;
        config_set_uint(profile, kVideo, kOutputCX, outputWidth_);
        config_set_uint(profile, kVideo, kOutputCY, outputHeight_);
        ONAIR_LOGW(LOG_OUTPUT_ZERO, baseWidth_, baseHeight_);
    }
}

bool VideoOutputSettings::open(obs_func::CoreData* owner, config_t* profile) {
    (void)owner;  // the handle hands the output to its context itself
    // An output that is held but not active does not stop a new open; it is let go when the new
    // one takes its place.
    if (active()) return false;
    if (profile == nullptr) return false;
    profile_ = profile;
    // The values stay loaded even when libobs refuses the output, so the getters then show what
    // was asked for.
    load(profile);
    ONAIR_LOGI(LOG_DEFAULT_PIC, fpsNum_, fpsDen_);

    struct video_output_info vi = {};
    vi.name = kOutputName;
    vi.format = obs_func::ObsVideoFormat(outputFormat_);
    vi.fps_num = fpsNum_;
    vi.fps_den = fpsDen_;
    // Frames have the output size; the base size does not reach libobs here.
    vi.width = outputWidth_;
    vi.height = outputHeight_;
    vi.cache_size = kCacheFrames;
    vi.colorspace = static_cast<enum video_colorspace>(colorSpace_);
    vi.range = static_cast<enum video_range_type>(colorRange_);
    video_t* video = nullptr;
    const int result = video_output_open(&video, &vi);
    if (result == VIDEO_OUTPUT_SUCCESS) {
        output_ = obs_func::HoldVideoOutput(video);
        return true;
    }
    if (result == VIDEO_OUTPUT_INVALIDPARAM) {
        ONAIR_LOGE(LOG_INVALID_PARAMS);
    } else {
        ONAIR_LOGE(LOG_OPEN_FAILED);
    }
    return false;
}

void VideoOutputSettings::close() { output_.reset(); }

void VideoOutputSettings::reset() {
    fpsNum_ = fpsDen_ = 0;
    baseWidth_ = baseHeight_ = outputWidth_ = outputHeight_ = 0;
    outputFormat_ = colorSpace_ = colorRange_ = 0;
    output_.reset();
    // Only the pointer is dropped; the profile itself is not closed here.
    profile_ = nullptr;
}

const struct video_output_info* VideoOutputSettings::info() const {
    return output_ != nullptr ? video_output_get_info(output_.get()) : nullptr;
}

enum video_format VideoOutputSettings::format() const {
    return output_ != nullptr ? video_output_get_format(output_.get()) : VIDEO_FORMAT_NONE;
}

bool VideoOutputSettings::active() const { return output_ != nullptr && video_output_active(output_.get()); }

}  // namespace avmanager
