// The I420 layout of camera frames and the check every camera-frame callback makes before it trusts a frame that
// the SDK hands over: a frame with no pixels, no size, or fewer bytes than its I420 size is left alone (filters) or
// dropped (previews), with a log line at most once per second.
//
// Threads: any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "libVkLiveSdk/VelkanLiveSDK.h"

// Planes of an I420 picture: Y of width × height bytes, then U and V of ((width+1)/2) × ((height+1)/2) each.
struct AVI420Layout {
    int width = 0;
    int height = 0;
    int chromaWidth = 0;
    int chromaHeight = 0;
    int64_t ySize = 0;
    int64_t chromaSize = 0;
    int64_t total = 0;
};

// The layout of a width × height picture; false when either is not positive.
bool I420LayoutOf(int width, int height, AVI420Layout* layout);

// Whether `frame` is one the filters and copies may trust: pixels present, a positive size, and at least its I420
// size of bytes.
bool IsWholeI420Frame(const NS_VelkanliveSdk::VideoFrame* frame);

// Plane pointers of a whole I420 frame.
struct AVI420Planes {
    uint8_t* y = nullptr;
    uint8_t* u = nullptr;
    uint8_t* v = nullptr;
    int yStride = 0;
    int uvStride = 0;
};
AVI420Planes I420PlanesOf(NS_VelkanliveSdk::VideoFrame* frame);

// Says when a log line about malformed frames is due: at most once per second on the clock layer, the first at once.
class AVFrameLogPacer {
public:
    bool Due();

private:
    std::atomic<uint64_t> nextMs_{0};
};

// Whether a camera-frame callback (or the filter chain behind one) may take `frame`: a whole I420 frame. One it may
// not take is logged with `where`, at most once a second per pacer.
bool AcceptFrame(const NS_VelkanliveSdk::VideoFrame* frame, AVFrameLogPacer& pacer, const char* where);
