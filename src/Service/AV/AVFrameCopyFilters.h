// The camera filters that only move pixels: the vertical flip, the horizontal flip (mirror) and the plain copy that
// keeps the picture before beauty for the comparison.
//
// Threads: the capture thread, under the filter-chain lock.
#pragma once

#include <cstdint>
#include <vector>

#include "Service/AV/AVFilterBase.h"

// Writes the current frame upside down into the other; the result is the other.
class AVVFilpFilter : public AVFilterBase {
public:
    static constexpr int kOrder = 0;
    int GetOrder() const override { return kOrder; }
    NS_VelkanliveSdk::VideoFrame* Process(NS_VelkanliveSdk::VideoFrame* current,
                                          NS_VelkanliveSdk::VideoFrame* other) override;
};

// Writes the current frame mirrored left to right into the other; the result is the other.
class AVHFilpFilter : public AVFilterBase {
public:
    static constexpr int kOrder = 1;
    int GetOrder() const override { return kOrder; }
    NS_VelkanliveSdk::VideoFrame* Process(NS_VelkanliveSdk::VideoFrame* current,
                                          NS_VelkanliveSdk::VideoFrame* other) override;
};

// Copies the current frame's bytes into the other (the picture before beauty); the result stays the current.
class AVCopyFilter : public AVFilterBase {
public:
    static constexpr int kOrder = 2;
    int GetOrder() const override { return kOrder; }
    NS_VelkanliveSdk::VideoFrame* Process(NS_VelkanliveSdk::VideoFrame* current,
                                          NS_VelkanliveSdk::VideoFrame* other) override;
};

// Both flips at once, in place: the frame turned half a turn, the same bytes as the vertical flip into another frame
// and the mirror back, in one pass. `row` is a working row, grown as needed.
void TurnHalfInPlace(NS_VelkanliveSdk::VideoFrame* frame, std::vector<uint8_t>* row);
