// The video path's per-device state and its paced description line.
#include "libVkLiveSdk/videoProcesse.h"

#include <cstdio>

#include "util/OnairLog.h"
#include "win/Clock.h"

// Describes each video frame in one text line and logs that line at a limited pace, leaving the
// frame untouched. The pace and the device id are kept per object, so each device needs its own.
#define LOG_VIDEO_PROCESS "video.processe %s"
#define FMT_VIDEO_ARGS "in.args.video id:%u (fmt:%u WxH:%ux%u src_t:%s data.len:%u)"

namespace NS_VelkanliveSdk {

namespace {

constexpr uint64_t kLogEverySec = 60;

}  // namespace

const char* FrameSourceKindName(int kind) {
    switch (kind) {
        case 1:
            return "[camera]";
        case 2:
            return "[screen]";
        case 3:
            return "[media]";
        case 4:
            return "[window]";
        case 5:
            return "[mix]";
        default:
            return "[NONE]";
    }
}

videoProcesse::videoProcesse(uint32_t id) : id_(id), createdSec_(win::NowMs() / 1000) {}

int videoProcesse::process(uint32_t id, const avmanager::RawVideoFrame* frame, avmanager::RawVideoFrame* out) {
    (void)out;
    // The first non-zero id sticks and later ones are ignored. This comes before the frame check,
    // so a call without a frame can still set it.
    if (id_ == 0 && id != 0) id_ = id;
    if (frame == nullptr) return -1;
    char text[256];
    std::snprintf(text, sizeof(text), FMT_VIDEO_ARGS, id_, static_cast<unsigned>(frame->format),
                  static_cast<unsigned>(frame->width), static_cast<unsigned>(frame->height),
                  FrameSourceKindName(frame->kind), static_cast<unsigned>(frame->size));
    const uint64_t now = win::NowMs() / 1000;
    // The flag lets the first frame through whatever the clock says. After a line at second 100,
    // the next comes at second 160 or later.
    if (!logged_ || now - lastLogSec_ >= kLogEverySec) {
        logged_ = true;
        lastLogSec_ = now;
        ONAIR_LOGD(LOG_VIDEO_PROCESS, text);
    }
    return 0;
}

}  // namespace NS_VelkanliveSdk
