// I420 frame layout, the well-formed check and the pacing of its log line.
#include "Service/AV/AVFrameCheck.h"

#include "Util/Log.h"
#include "win/Clock.h"

namespace {
constexpr uint64_t kLogEveryMs = 1000;
constexpr char kTag[] = "AVService";
constexpr char kLogMalformed[] = "%s: frame dropped or left alone, data:%p size:%d width:%d height:%d";
}  // namespace

// Chroma sides round up, so odd sizes keep their last column and row: 5x3 gives 3x2 chroma, 15 + 2
// * 6 = 27 bytes. The sums are 64-bit because width + 1 or width * height can exceed an int. On
// false the layout is left unwritten.
bool I420LayoutOf(int width, int height, AVI420Layout* layout) {
    if (width <= 0 || height <= 0) return false;
    layout->width = width;
    layout->height = height;
    layout->chromaWidth = static_cast<int>((static_cast<int64_t>(width) + 1) / 2);
    layout->chromaHeight = static_cast<int>((static_cast<int64_t>(height) + 1) / 2);
    layout->ySize = static_cast<int64_t>(width) * height;
    layout->chromaSize = static_cast<int64_t>(layout->chromaWidth) * layout->chromaHeight;
    layout->total = layout->ySize + 2 * layout->chromaSize;
    return true;
}

bool IsWholeI420Frame(const NS_VelkanliveSdk::VideoFrame* frame) {
    if (frame == nullptr || frame->data == nullptr || frame->size <= 0) return false;
    AVI420Layout layout;
    if (!I420LayoutOf(frame->width, frame->height, &layout)) return false;
    // A larger buffer passes, so bytes after the picture are allowed: a 5x3 frame needs at least
    // 27.
    return frame->size >= layout.total;
}

// Does not compare the frame's size with the layout, so check it with IsWholeI420Frame first. For
// 5x3, u starts at byte 15 and v at 21.
AVI420Planes I420PlanesOf(NS_VelkanliveSdk::VideoFrame* frame) {
    AVI420Layout layout;
    AVI420Planes planes;
    if (frame == nullptr || frame->data == nullptr || !I420LayoutOf(frame->width, frame->height, &layout)) {
        return planes;
    }
    planes.y = frame->data;
    planes.u = planes.y + layout.ySize;
    planes.v = planes.u + layout.chromaSize;
    planes.yStride = layout.width;
    planes.uvStride = layout.chromaWidth;
    return planes;
}

bool AVFrameLogPacer::Due() {
    const uint64_t now = win::NowMs();
    uint64_t next = nextMs_.load();
    while (now >= next) {
        // Of several threads arriving together, one moves the time on and logs. A failed exchange
        // reloads next: with now 5000 and next already moved to 6000, the loop ends and the answer
        // is false.
        if (nextMs_.compare_exchange_weak(next, now + kLogEveryMs)) return true;
    }
    return false;
}

bool AcceptFrame(const NS_VelkanliveSdk::VideoFrame* frame, AVFrameLogPacer& pacer, const char* where) {
    if (IsWholeI420Frame(frame)) return true;
    // The pacer is asked only for a bad frame, so good frames never use up the log slot. A null
    // frame is logged with zeros instead of being read.
    if (pacer.Due())
        VKLOG_WARN(kTag, kLogMalformed, where, frame ? static_cast<const void*>(frame->data) : nullptr,
                   frame ? frame->size : 0, frame ? frame->width : 0, frame ? frame->height : 0);
    return false;
}
