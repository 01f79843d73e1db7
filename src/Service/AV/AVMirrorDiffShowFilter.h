// The before/after comparison of the camera picture: left of a white vertical line the picture before the live
// filter (the copy AVCopyFilter left in the other frame), right of it the picture after.
//
// Threads: the capture thread, and the settings under the filter-chain lock.
#pragma once

#include "Service/AV/AVFilterBase.h"

class AVMirrorDiffShowFilter : public AVFilterBase {
public:
    static constexpr int kOrder = 4;
    int GetOrder() const override { return kOrder; }
    // Draws the line at column width × percent / 100 (at most the last column) into the other frame, then copies
    // the other frame's columns up to and with the line over the current frame's; the result is the current frame.
    NS_VelkanliveSdk::VideoFrame* Process(NS_VelkanliveSdk::VideoFrame* current,
                                          NS_VelkanliveSdk::VideoFrame* other) override;

    // 0..100 (values outside are clamped).
    void SetPercent(int percent);
    int Percent() const { return percent_; }

private:
    int percent_ = 0;
};
