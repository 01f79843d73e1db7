// Frame pacing on the clock layer and raw frames into a private context's libobs video output.
#include "common/VideoFrameOutput.h"

#include <libyuv.h>
#include <media-io/video-frame.h>
#include <media-io/video-io.h>

#include <algorithm>
#include <vector>

#include "common/EngineFormats.h"

namespace obs_func {

namespace {

// Paces a frame thread and writes its pictures into a libobs video output. video_sleep waits for
// the next frame time, queues a timing entry and adds the passed intervals to ticks_since_write;
// the caller pops the entry and passes it to one of the output functions. Both of those end in
// WriteI420, which scales, takes its share of the intervals, and converts into the frame that
// libobs lends. vframe_mutex guards the queue and the interval count, while pace_mutex serves only
// the sleep and its wake-up.
constexpr uint64_t kNsPerMs = 1'000'000;
// Entries nobody took are dropped beyond this (their intervals still count for the next write).
constexpr size_t kMaxTimingEntries = 64;

// Borrows its planes: the memory behind the pointers must outlive the write.
struct I420View {
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    int strideY;
    int strideU;
    int strideV;
    int width;
    int height;
};

// Has to stay in step with ConvertInto, whose default case writes four bytes a pixel; a format
// added only here would be filled with the wrong layout.
bool OutputFormatSupported(enum video_format format) {
    switch (format) {
        case VIDEO_FORMAT_I420:
        case VIDEO_FORMAT_NV12:
        case VIDEO_FORMAT_I444:
        case VIDEO_FORMAT_BGRA:
        case VIDEO_FORMAT_BGRX:
        case VIDEO_FORMAT_RGBA:
            return true;
        default:
            return false;
    }
}

// The frame intervals this write covers: `covers` of those paced since the last write (every one for 0), at least one.
int TakeTicks(CoreData* core, int covers) {
    std::lock_guard<std::mutex> lock(core->vframe_mutex);
    const int open = core->ticks_since_write;
    // With 3 intervals open, covers = 1 takes 1 and leaves 2, while covers = 0 or 5 takes 3. With
    // none open the write still counts as 1, and the max below keeps the remainder from becoming
    // -1.
    const int ticks = std::max(covers > 0 ? std::min(covers, open) : open, 1);
    core->ticks_since_write = std::max(open - ticks, 0);
    return ticks;
}

void ConvertInto(const I420View& in, struct video_frame& out, enum video_format format) {
    const int w = in.width;
    const int h = in.height;
    auto line = [&out](int plane) { return static_cast<int>(out.linesize[plane]); };
    switch (format) {
        case VIDEO_FORMAT_I420:
            libyuv::I420Copy(in.y, in.strideY, in.u, in.strideU, in.v, in.strideV, out.data[0], line(0), out.data[1],
                             line(1), out.data[2], line(2), w, h);
            break;
        case VIDEO_FORMAT_NV12:
            libyuv::I420ToNV12(in.y, in.strideY, in.u, in.strideU, in.v, in.strideV, out.data[0], line(0), out.data[1],
                               line(1), w, h);
            break;
        case VIDEO_FORMAT_I444:
            libyuv::I420ToI444(in.y, in.strideY, in.u, in.strideU, in.v, in.strideV, out.data[0], line(0), out.data[1],
                               line(1), out.data[2], line(2), w, h);
            break;
        // libyuv names its formats by the little-endian word, so its ABGR is R, G, B, A in memory.
        case VIDEO_FORMAT_RGBA:
            libyuv::I420ToABGR(in.y, in.strideY, in.u, in.strideU, in.v, in.strideV, out.data[0], line(0), w, h);
            break;
        default:  // BGRA, BGRX: B, G, R, A in memory, libyuv's ARGB
            libyuv::I420ToARGB(in.y, in.strideY, in.u, in.strideU, in.v, in.strideV, out.data[0], line(0), w, h);
            break;
    }
}

// Scales an I420 frame to the output's size, converts it to the output's format and writes it.
bool WriteI420(CoreData* core, const I420View& frame, uint64_t timestamp, int covers) {
    video_t* video = core->video;
    if (video == nullptr || frame.width <= 0 || frame.height <= 0) return false;
    const struct video_output_info* info = video_output_get_info(video);
    // Refusing here, before TakeTicks, leaves the open intervals for the next write.
    if (info == nullptr || !OutputFormatSupported(info->format)) return false;
    const int width = static_cast<int>(info->width);
    const int height = static_cast<int>(info->height);

    // One buffer per thread, reused between frames, so it needs no lock and seldom allocates. The
    // view made from it holds only until this thread's next scaling.
    thread_local std::vector<uint8_t> scaled;
    I420View at = frame;
    if (frame.width != width || frame.height != height) {
        const int chromaWidth = (width + 1) / 2;
        const size_t lumaBytes = static_cast<size_t>(width) * height;
        const size_t chromaBytes = static_cast<size_t>(chromaWidth) * ((height + 1) / 2);
        scaled.resize(lumaBytes + 2 * chromaBytes);
        uint8_t* y = scaled.data();
        uint8_t* u = y + lumaBytes;
        uint8_t* v = u + chromaBytes;
        libyuv::I420Scale(frame.y, frame.strideY, frame.u, frame.strideU, frame.v, frame.strideV, frame.width,
                          frame.height, y, width, u, chromaWidth, v, chromaWidth, width, height, libyuv::kFilterBox);
        at = {y, u, v, width, chromaWidth, chromaWidth, width, height};
    }

    struct video_frame out = {};
    // The intervals are taken before the lock is tried and are not given back if it fails, since
    // libobs then counts them as skipped.
    if (!video_output_lock_frame(video, &out, TakeTicks(core, covers), timestamp)) return false;
    ConvertInto(at, out, info->format);
    video_output_unlock_frame(video);
    return true;
}

}  // namespace

// The counter is used unscaled, so the pacing relies on one tick being one nanosecond.
uint64_t EngineTimeNs() { return static_cast<uint64_t>(win::PerfCounter()); }

bool video_sleep(CoreData* core, uint64_t* p_time, uint64_t interval_ns) {
    if (core == nullptr || p_time == nullptr || interval_ns == 0) return false;
    const uint64_t current = *p_time;
    const uint64_t target = current + interval_ns;
    uint64_t now = EngineTimeNs();
    if (now < target) {
        // Rounds the rest up to whole milliseconds: 16666667 ns become 17 ms, and 400000 ns become
        // 1 ms rather than no wait.
        const uint64_t deadlineMs = win::NowMs() + (target - now + kNsPerMs - 1) / kNsPerMs;
        std::unique_lock<std::mutex> lock(core->pace_mutex);
        if (core->pace_wake.WaitUntil(lock, deadlineMs, [core] { return !core->video_run.load(); })) return false;
        now = EngineTimeNs();
    }
    // Also covers the path without a wait, when the thread was already late.
    if (!core->video_run.load()) return false;
    const uint64_t late = now > current ? now - current : 0;
    // Whole intervals since the old frame time, and at least 1 even if the millisecond wait ended
    // slightly early. At a 33 ms interval, waking 100 ms after it gives 3, and *p_time moves by 99
    // ms, so the times stay on their grid and lateness does not add up.
    const int count = static_cast<int>(std::max<uint64_t>(late / interval_ns, 1));
    *p_time = current + interval_ns * static_cast<uint64_t>(count);

    std::lock_guard<std::mutex> lock(core->vframe_mutex);
    // The entry holds the time before the advance, that is, the start of the intervals it covers.
    core->vframe_info.push_back(obs_vframe_info{current, count});
    if (core->vframe_info.size() > kMaxTimingEntries) core->vframe_info.pop_front();
    core->ticks_since_write += count;
    return true;
}

// Clear video_run before calling. The empty lock makes sure the sleeper is either already waiting
// or has yet to check the flag; without it, a notify between its check and its wait would be lost.
void video_sleep_wake(CoreData* core) {
    if (core == nullptr) return;
    { std::lock_guard<std::mutex> lock(core->pace_mutex); }
    core->pace_wake.NotifyAll();
}

// Queued timing entries stay; only the count that the next write draws on is reset.
void video_discard_ticks(CoreData* core) {
    if (core == nullptr) return;
    std::lock_guard<std::mutex> lock(core->vframe_mutex);
    core->ticks_since_write = 0;
}

bool video_frame_timing_pop(CoreData* core, obs_vframe_info* info) {
    if (core == nullptr) return false;
    std::lock_guard<std::mutex> lock(core->vframe_mutex);
    if (core->vframe_info.empty()) return false;
    // A null info discards the entry.
    if (info != nullptr) *info = core->vframe_info.front();
    core->vframe_info.pop_front();
    return true;
}

bool output_video_data_2(CoreData* core, const uint8_t* i420, uint32_t width, uint32_t height, int format,
                         const obs_vframe_info& timing) {
    if (core == nullptr || i420 == nullptr || format != kEngineFormatI420) return false;
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    // Chroma sizes round up, and the caller's buffer must match: a 5 x 3 frame has 15 luma bytes,
    // U at offset 15, V at 21 and 27 bytes in total.
    const int chromaWidth = (w + 1) / 2;
    const uint8_t* u = i420 + static_cast<size_t>(w) * h;
    const uint8_t* v = u + static_cast<size_t>(chromaWidth) * ((h + 1) / 2);
    return WriteI420(core, I420View{i420, u, v, w, chromaWidth, chromaWidth, w, h}, timing.timestamp, timing.count);
}

bool output_video_data_1(CoreData* core, const obs_media_frame& frame, const obs_vframe_info& timing) {
    if (core == nullptr || frame.data == nullptr) return false;
    if (frame.format != kEngineFormatRGBA && frame.format != kEngineFormatBGRA) return false;
    // Drops an odd last column or row, so 641 x 361 becomes 640 x 360. Chroma is then exactly half
    // in each direction, which the quarter size and the w / 2 strides below rely on. A side of 1
    // becomes 0 and is refused.
    const int w = static_cast<int>(frame.width & ~1u);
    const int h = static_cast<int>(frame.height & ~1u);
    if (w == 0 || h == 0) return false;
    // Separate from the scaling buffer in WriteI420, which may read this one while it fills its
    // own.
    thread_local std::vector<uint8_t> i420;
    const size_t lumaBytes = static_cast<size_t>(w) * h;
    const size_t chromaBytes = lumaBytes / 4;
    i420.resize(lumaBytes + 2 * chromaBytes);
    uint8_t* y = i420.data();
    uint8_t* u = y + lumaBytes;
    uint8_t* v = u + chromaBytes;
    libyuv::ARGBToI420(frame.data, static_cast<int>(frame.linesize), y, w, u, w / 2, v, w / 2, w, h);
    // Passing 0 for covers takes all the open intervals, whatever timing.count says; the time also
    // comes from the entry, not from the frame's own stamp.
    return WriteI420(core, I420View{y, u, v, w, w / 2, w / 2, w, h}, timing.timestamp, 0);
}

}  // namespace obs_func
