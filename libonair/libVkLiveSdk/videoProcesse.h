// The per-device state of the local video path towards the closed core library: the device's numeric id, the last
// frame size the local delivery saw and a paced log line. The facade converts and scales the frames itself.
//
// Threads: one device's video path only (its frame thread); no lock.
#pragma once

#include <cstdint>

#include "avmanager/avhandle/AVHandleCallback.h"

namespace NS_VelkanliveSdk {

class videoProcesse {
public:
    explicit videoProcesse(uint32_t id = 0);
    virtual ~videoProcesse() = default;
    videoProcesse(const videoProcesse&) = delete;
    videoProcesse& operator=(const videoProcesse&) = delete;

    // 0, or -1 without a frame. `out` is not written.
    int process(uint32_t id, const avmanager::RawVideoFrame* frame, avmanager::RawVideoFrame* out);

    uint32_t id() const { return id_; }
    // The last frame size kept by the local delivery.
    uint32_t lastWidth = 0;
    uint32_t lastHeight = 0;

private:
    uint32_t id_ = 0;
    uint64_t createdSec_ = 0;
    uint64_t lastLogSec_ = 0;
    bool logged_ = false;
};

// The name of a frame's source kind in the description texts: "[camera]", "[screen]", "[media]", "[window]",
// "[mix]" or "[NONE]".
const char* FrameSourceKindName(int kind);

}  // namespace NS_VelkanliveSdk
