// The video output of a device's private core context: reads the device's profile (basic.ini) and opens the libobs
// video output the profile describes. The raw-frame handle opens it and hands the output to the context and its
// encoders; anyone may hold the output (sharedOutput), and it closes when its last holder lets go.
//
// Threads: the device manager's thread; the libobs output runs its own thread.
#pragma once

#include <media-io/video-io.h>
#include <util/config-file.h>

#include <cstdint>
#include <memory>

#include "common/CoreData.h"

namespace avmanager {

class VideoOutputSettings {
public:
    VideoOutputSettings() = default;
    ~VideoOutputSettings() = default;  // lets go of the output
    VideoOutputSettings(const VideoOutputSettings&) = delete;
    VideoOutputSettings& operator=(const VideoOutputSettings&) = delete;

    // Loads the profile and opens a libobs video output; false when this object's output runs and is active, or
    // libobs refuses ("Invalid video parameters specified", "Could not open video output").
    bool open(obs_func::CoreData* owner, config_t* profile);
    // Lets go of the output (it closes unless another holder keeps it).
    void close();
    // Reads the profile's video keys into this object; zero sizes are repaired and written back.
    void load(config_t* profile);
    void reset();

    video_t* output() const { return output_.get(); }
    std::shared_ptr<video_t> sharedOutput() const { return output_; }
    const struct video_output_info* info() const;
    enum video_format format() const;
    bool active() const;

    uint32_t fpsNum() const { return fpsNum_; }
    uint32_t fpsDen() const { return fpsDen_; }
    uint32_t baseWidth() const { return baseWidth_; }
    uint32_t baseHeight() const { return baseHeight_; }
    uint32_t outputWidth() const { return outputWidth_; }
    uint32_t outputHeight() const { return outputHeight_; }
    int outputFormat() const { return outputFormat_; }  // engine frame-format code
    int colorSpace() const { return colorSpace_; }
    int colorRange() const { return colorRange_; }
    config_t* profile() const { return profile_; }

private:
    uint32_t fpsNum_ = 0;
    uint32_t fpsDen_ = 0;
    uint32_t baseWidth_ = 0;
    uint32_t baseHeight_ = 0;
    uint32_t outputWidth_ = 0;
    uint32_t outputHeight_ = 0;
    int outputFormat_ = 0;
    int colorSpace_ = 0;
    int colorRange_ = 0;
    std::shared_ptr<video_t> output_;
    config_t* profile_ = nullptr;
};

}  // namespace avmanager
