// What the video frame pipeline asks of the handle that runs it: its category, its target size, and for a media file
// whether the file stands still (paused, or showing its default picture) with the frame it shows.
//
// Threads: called on the pipeline's frame thread; mediaStillFrame runs under the context's video-callback lock.
#pragma once

#include <cstdint>
#include <vector>

namespace avmanager {

// The frame a media file shows while it stands still: 32-bit pixels in the player's format 3 or 4.
struct MediaStillFrame {
    int format = 0;  // player frame format: 3 or 4
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t linesize = 0;
    uint64_t timestamp = 0;
    std::vector<uint8_t> pixels;
};

class IVideoPipelineHost {
public:
    virtual ~IVideoPipelineHost() = default;
    virtual int category() const = 0;
    // The size frames are scaled to (the handle's getVideoInfo); false when there is none.
    virtual bool targetSize(uint32_t* width, uint32_t* height) = 0;
    // Media files only: whether the file is paused or shows its default picture, its frame, and its position in
    // whole seconds (the second argument of media-file deliveries).
    virtual bool mediaStandsStill() { return false; }
    virtual bool mediaStillFrame(MediaStillFrame* frame) {
        (void)frame;
        return false;
    }
    virtual int32_t* mediaPosition() { return nullptr; }
};

}  // namespace avmanager
