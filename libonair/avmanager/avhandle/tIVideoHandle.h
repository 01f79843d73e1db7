// The video face of a raw-frame handle (camera, screen, window, media file).
//
// Threads: as tHandle.
#pragma once

#include <media-io/video-io.h>

#include <optional>

#include "avmanager/avhandle/AVHandleCallback.h"
#include "avmanager/avhandle/tHandle.h"

namespace avmanager {

class tIVideoHandle : public virtual tHandle {
public:
    // A copy of the handle's video information, or none without an open output.
    virtual std::optional<HandleVideoInfo> getVideoInfo() = 0;
    // The libobs video output the handle feeds, or null.
    virtual video_t* videoOutput() = 0;
    // Store the video frame or the pretreatment callback (a null function turns deliveries off); true when stored.
    virtual bool setCallback(const AVHandleCallback& callback) = 0;
    virtual bool setPretreatmentCallback(const AVHandleCallback& callback) = 0;
};

}  // namespace avmanager
