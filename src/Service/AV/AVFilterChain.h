// The camera filter chain: the filters applied to every local camera frame before the SDK sends or shows it, kept in
// ascending filter order, each at most once, with the filters' settings and the scratch frame the chain works
// through. The settings operations are those of ICameraSettings without the change event.
//
// Threads: Process runs on the camera's capture thread (any capture thread: a test camera and the room's camera may
// deliver at once); the settings on the UI thread. One lock guards the chain, the filters' settings and the scratch
// frame, so a setting never changes within one frame: each frame is filtered by one whole set of settings.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Service/AV/AVFrameCheck.h"
#include "Service/AV/AVFrameCopyFilters.h"
#include "Service/AV/AVLiveFilter.h"
#include "Service/AV/AVMirrorDiffShowFilter.h"
#include "Service/AV/AVVideoFrame.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"

class AVFilterChain {
public:
    AVFilterChain();
    ~AVFilterChain();
    AVFilterChain(const AVFilterChain&) = delete;
    AVFilterChain& operator=(const AVFilterChain&) = delete;

    // Runs the chain on one camera frame, in place: the frame ends holding the filtered picture, with no copy when
    // the last filter wrote the frame itself. An empty chain and a malformed frame (AVFrameCheck; logged at most once
    // a second) leave the frame as it came.
    void Process(NS_VelkanliveSdk::VideoFrame* frame);

    void SetVFlip(bool on);
    void SetHFlip(bool on);
    void SetBeauty(int level);
    void SetWhite(int level);
    void SetMirrorDiff(int percent);
    void ClearGreenScreen();
    void SetGreenScreen(const std::string& file, bool flag);
    bool GetGreenScreen(std::string& file);
    bool GetVFlip();
    bool GetHFlip();
    int GetBeauty();
    int GetWhite();
    int GetMirrorDiff();

private:
    // Under the lock.
    bool Contains(const AVFilterBase* filter) const;
    void Add(AVFilterBase* filter);
    void Remove(const AVFilterBase* filter);
    void AddOrRemoveLive();

    std::mutex mutex_;
    std::vector<AVFilterBase*> m_filterChain;  // points at the filters below
    AVVFilpFilter vflip_;
    AVHFilpFilter hflip_;
    AVCopyFilter copy_;
    AVLiveFilter live_;
    AVMirrorDiffShowFilter mirrorDiff_;
    AVVideoFrame scratch_;
    std::vector<uint8_t> turnRow_;  // the working row of both flips at once
    AVFrameLogPacer malformedLog_;
};
