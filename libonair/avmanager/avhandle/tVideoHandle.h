// The raw-frame handle of a camera, a screen or a window: opens the libobs video output of the device's private core
// context from the device's profile, runs the video frame pipeline that feeds that output and the SDK's video
// callbacks, reports the output's video information, stores the frame and pretreatment callbacks and passes the
// encryption flag on.
//
// Threads: init, uninit, getVideoInfo, setEncrypt and the callback setters on the device manager's thread; the
// pipeline's threads read the callbacks under the context's video-callback lock (which the setters take) and the
// target size through targetSize (under the handle's own lock).
#pragma once

#include <memory>
#include <mutex>

#include "avmanager/avhandle/IVideoPipelineHost.h"
#include "avmanager/avhandle/VideoOutputSettings.h"
#include "avmanager/avhandle/VideoPipeline.h"
#include "avmanager/avhandle/tIVideoHandle.h"

namespace avmanager {

class tVideoHandle : public tIVideoHandle, private IVideoPipelineHost {
public:
    tVideoHandle() = default;
    ~tVideoHandle() override;  // stops a pipeline uninit did not stop
    tVideoHandle(const tVideoHandle&) = delete;
    tVideoHandle& operator=(const tVideoHandle&) = delete;

    bool init(AVDeviceEntry* device) override;
    void uninit(int kind) override;
    int category() const override { return kCategoryVideo; }
    void setEncrypt(bool encrypt) override;

    std::optional<HandleVideoInfo> getVideoInfo() override;
    video_t* videoOutput() override;
    bool setCallback(const AVHandleCallback& callback) override;
    bool setPretreatmentCallback(const AVHandleCallback& callback) override;

    // The running pipeline, or null (tests observe it).
    VideoPipeline* pipeline() const { return pipeline_.get(); }

private:
    bool targetSize(uint32_t* width, uint32_t* height) override;
    // The video information, under mutex_; none without an open output or a record.
    std::optional<HandleVideoInfo> readVideoInfo(bool log);

    std::mutex mutex_;  // device_ and output_ against the frame thread's targetSize
    AVDeviceEntry* device_ = nullptr;
    VideoOutputSettings output_;
    std::unique_ptr<VideoPipeline> pipeline_;
};

}  // namespace avmanager
