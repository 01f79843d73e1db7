// The paced frame thread and the data-process thread of a video or media-file handle.
#include "avmanager/avhandle/VideoPipeline.h"

#include <libyuv.h>

#include <cstring>
#include <new>
#include <string>

#include "avmanager/avhandle/AVHandleCallback.h"
#include "avmanager/avhandle/tHandle.h"
#include "common/EngineFormats.h"
#include "common/VideoFrameOutput.h"
#include "util/OnairLog.h"
#include "win/ExecutionState.h"

// Carries pictures from a source to the context's video output over two threads. The paced frame
// thread ticks the sources, copies fresh frames into pending_ and writes finished ones from
// output_. The data-process thread, which it starts and joins, turns pending frames into I420 at
// the target size, shows them to the callbacks and appends them to output_. Each queue has its own
// mutex, and conversion runs outside both. A media file that stands still bypasses the queues
// through outputStill(). The frame thread runs until video_run is cleared, its sleep fails or the
// output stops.
#define LOG_THREAD_ENTER "enter video handle thread."
#define LOG_INVALID_TARGET "Invalid camera w,h to handle!"
#define LOG_NOTIFY_EXIT "notify video data process exit."
#define LOG_THREAD_EXIT "video handle thread exit."
#define LOG_NO_TIMING "invalid vframe info buffer data!"
#define LOG_COPY_NO_MEMORY_1 "#OutPutVideoFrame can't malloc memory #1"
#define LOG_COPY_NO_MEMORY_2 "#OutPutVideoFrame can't malloc memory #2"
#define LOG_COPY_NO_MEMORY_3 "#OutPutVideoFrame can't malloc memory #3"
#define LOG_COPY_NO_MEMORY_4 "#OutPutVideoFrame can't malloc memory #4"
#define LOG_LINESIZE "Invalid linesize for video handle. #src_linesize:%d, dst_linesize:%d #(%d)"
#define LOG_INVALID_FRAME "invalid Indata frame data."
#define LOG_BUSY "busy for scene handle video data. #size:%d"
#define LOG_REPORT_2 "output video data2 - type:%d qsize:%d drop_frame:%d"
#define LOG_REPORT_1 "output video data1 - type:%d qsize:%d drop_frame:%d"
#define LOG_DROP_1 "video droping frame! type:%d #1"
#define LOG_DROP_2 "video droping frame! #2"
#define LOG_NO_MEDIA_FRAME "invalid media buffering"
#define LOG_PROCESS_NO_MEMORY_1 "#VideoDataProcess can't malloc memory #1"
#define LOG_PROCESS_NO_MEMORY_2 "#VideoDataProcess can't malloc memory #2"
#define LOG_PROCESS_NO_MEMORY_3 "#VideoDataProcess can't malloc memory #3"
#define LOG_PROCESS_EXIT "video data process exit."

namespace avmanager {

namespace {

constexpr char kVideoName[] = "video";
constexpr char kMediaName[] = "media";
// 60 seconds in nanoseconds; each of the two queue reports is logged at most once in that time.
constexpr uint64_t kReportIntervalNs = 60'000'000'000ULL;
constexpr uint64_t kProcessWaitMs = 100;
constexpr double kNsPerSecond = 1e9;
constexpr int kPlayerFormat3 = 3;
constexpr int kPlayerFormat4 = 4;

// A block of `pixels` bytes plus `spare` zero bytes, from the pool when there is one. The pixel bytes are left as
// they are: every step writes all of them.
base::BlockPool::Block TakeBlock(base::BlockPool* pool, size_t pixels, size_t spare) {
    // The nothrow form gives null when memory runs out, so callers handle a failure with a null
    // check and no exception leaves the thread.
    base::BlockPool::Block block =
        pool != nullptr ? pool->Take(pixels + spare)
                        : base::BlockPool::Block(new (std::nothrow) uint8_t[pixels + spare], base::BlockPool::Return{});
    if (block != nullptr) std::memset(block.get() + pixels, 0, spare);
    return block;
}

size_t I420Bytes(uint32_t width, uint32_t height) {
    // Chroma sides are rounded up, so odd sizes keep their last column and row: 5x3 takes 15 bytes
    // of luma and two planes of 3x2, 27 bytes in all. The casts to size_t make the products 64-bit
    // on a 64-bit build.
    return size_t{width} * height + 2 * size_t{(width + 1) / 2} * ((height + 1) / 2);
}

int FrameKindOf(const char* id) {
    if (id == nullptr) return kFrameOther;
    const std::string kind = id;
    if (kind == "dshow_input") return kFrameCamera;
    if (kind == "monitor_capture") return kFrameScreen;
    if (kind == "ffmpeg_source") return kFrameMedia;
    if (kind == "window_capture") return kFrameWindow;
    return kFrameOther;
}

// Drops the padding at the end of each source row. With 1280 bytes per row and a line size of
// 1344, row 1 is read at offset 1344 and written at 1280. The line size must be at least the row's
// bytes.
void CopyRows(uint8_t* to, size_t rowBytes, const uint8_t* from, uint32_t linesize, uint32_t rows) {
    for (uint32_t row = 0; row < rows; ++row) std::memcpy(to + row * rowBytes, from + size_t{row} * linesize, rowBytes);
}

// A packed frame's plane 0 is taken only when its line size times the height is the packed size.
bool PackedLinesizeFits(const obs_func::obs_source_frame& frame, uint32_t bytesPerPixel) {
    const uint64_t expected = uint64_t{bytesPerPixel} * frame.width;
    // For a frame with rows this asks for a line size equal to the packed one: 1280 pixels of 4
    // bytes need exactly 5120, and a padded 5376 is refused. CopyFrame relies on it to copy the
    // whole picture in one piece.
    if (uint64_t{frame.linesize[0]} * frame.height == expected * frame.height) return true;
    ONAIR_LOGW(LOG_LINESIZE, static_cast<int>(frame.linesize[0]), static_cast<int>(expected), frame.format);
    return false;
}

}  // namespace

VideoPipeline::VideoPipeline(IVideoPipelineHost* host, obs_func::CoreData* core, video_t* video)
    : host_(host), core_(core), video_(video), pool_(base::BlockPool::Create(kPoolBlocks)) {}

// video_run is cleared before the wake-up, so that the woken frame thread finds it false and
// leaves its loop; in the other order it could go back to sleep while stop() waits for it.
VideoPipeline::~VideoPipeline() {
    if (!frameThread_.joinable()) return;
    core_->video_run.store(false);
    obs_func::video_sleep_wake(core_);
    stop();
}

// A frame thread that has ended by itself stays joinable, so start() does nothing until stop() has
// joined it.
void VideoPipeline::start() {
    if (frameThread_.joinable()) return;
    frameThread_ = std::thread([this] { frameThread(); });
}

// Only waits; it does not ask the thread to end. Unless the output has stopped or the sleep has
// failed, video_run must be cleared first, or the join blocks.
void VideoPipeline::stop() {
    if (frameThread_.joinable()) frameThread_.join();
}

size_t VideoPipeline::pendingCount() const {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    return pending_.size();
}

size_t VideoPipeline::outputCount() const {
    std::lock_guard<std::mutex> lock(outputMutex_);
    return output_.size();
}

// Moves the mark only when a report is due. frameThread() sets both marks to its start time, so
// the first report comes no sooner than a full interval later.
bool VideoPipeline::reportDue(uint64_t* last) {
    const uint64_t now = obs_func::EngineTimeNs();
    if (now - *last < kReportIntervalNs) return false;
    *last = now;
    return true;
}

void VideoPipeline::frameThread() {
    ONAIR_LOGI(LOG_THREAD_ENTER);
    // Made before the data-process thread starts, because that thread waits on it, and released
    // only after that thread is joined.
    wake_ = std::make_unique<win::Semaphore>(0);
    // Asks Windows to keep the system and the display awake; with ES_CONTINUOUS the request holds
    // for as long as this thread lives or until it is changed.
    win::SetThreadExecutionState(win::ES_CONTINUOUS | win::ES_AWAYMODE_REQUIRED | win::ES_DISPLAY_REQUIRED |
                                 win::ES_SYSTEM_REQUIRED);

    // The target is read before the data-process thread starts, which reads it.
    uint32_t width = 0;
    uint32_t height = 0;
    // A missing size is not fatal: both sides become 0, which ConvertFrame takes as "do not
    // scale", so frames keep their own size, cut to even sides.
    if (!host_->targetSize(&width, &height) || width == 0 || height == 0) {
        ONAIR_LOGW(LOG_INVALID_TARGET);
        width = height = 0;
    }
    targetWidth_ = width;
    targetHeight_ = height;
    processRunning_.store(true);
    processThread_ = std::thread([this] { dataProcessThread(); });

    const uint64_t interval = video_output_get_frame_time(video_);
    interval_ = interval;
    // The starting point for video_sleep, which gets this field by pointer together with the
    // interval on every pass.
    core_->video_time = obs_func::EngineTimeNs();
    lastReport1_ = lastReport2_ = core_->video_time;
    uint64_t lastTick = 0;
    if (!video_output_stopped(video_)) {
        while (core_->video_run.load()) {
            const uint64_t now = obs_func::EngineTimeNs();
            // The first pass has no earlier tick to measure from and uses the nominal interval.
            // Later passes give the real time between ticks, so 33,333,333 ns reaches the sources
            // as about 0.033 seconds.
            const uint64_t elapsed = lastTick == 0 ? interval : now - lastTick;
            lastTick = now;
            tick(static_cast<float>(static_cast<double>(elapsed) / kNsPerSecond));
            outputStep(host_->category());
            passes_.fetch_add(1);
            if (!obs_func::video_sleep(core_, &core_->video_time, interval)) break;
            if (video_output_stopped(video_)) break;
        }
    }

    // The flag is cleared before the post, so the woken thread sees it and ends without waiting
    // out its 100 ms. Frames still in pending_ at that point are not converted.
    processRunning_.store(false);
    ONAIR_LOGI(LOG_NOTIFY_EXIT);
    wake_->Post();
    processThread_.join();
    wake_.reset();
    ONAIR_LOGI(LOG_THREAD_EXIT);
}

// The list lock is held over the whole walk, so the list cannot be changed under it by code that
// takes the same lock.
void VideoPipeline::tick(float seconds) {
    std::lock_guard<std::recursive_mutex> lock(core_->sources_mutex);
    for (obs_func::obs_source_t* source = core_->first_source; source != nullptr; source = source->next)
        obs_func::obs_source_video_tick(source, seconds);
}

// One pass of the frame thread, in two halves: take new frames from the source into pending_, then
// write what the data-process thread has finished. A frame taken in this pass is therefore usually
// written in a later one. The source's async_mutex is held from the timing pop to the end.
void VideoPipeline::outputStep(int category) {
    obs_func::obs_source_t* source = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(core_->sources_mutex);
        for (obs_func::obs_source_t* s = core_->first_source; s != nullptr; s = s->next) {
            // The first source in the list with either name is used; later ones are ignored.
            if (s->name == kVideoName || s->name == kMediaName) {
                source = s;
                break;
            }
        }
    }
    if (source == nullptr) return;

    std::lock_guard<std::mutex> frameLock(source->async_mutex);
    obs_func::obs_vframe_info timing;
    // Popped before the frame checks, so a pass that then finds no picture has still used up its
    // timing entry and the next pass does not get an old one.
    if (!obs_func::video_frame_timing_pop(core_, &timing)) {
        ONAIR_LOGW(LOG_NO_TIMING);
        return;
    }

    if (!source->async_has_frame || source->async_frame.data[0] == nullptr) {
        // Without a captured frame, only a media source in a media handle whose file stands still
        // has a picture to give; any other case ends the pass with nothing written.
        if (source->name != kMediaName || category != kCategoryMedia || !host_->mediaStandsStill()) return;
        outputStill(source, timing);
        return;
    }

    // Each captured frame is taken once, in order: a tick without a new one takes none (the output repeats its last
    // frame), a frame that came early waits for the next tick. A late tick covers several frame intervals: it takes a
    // frame for each that came, and writes one for each that is ready.
    const int intervals = std::max(timing.count, 1);
    for (int i = 0; i < intervals; ++i) {
        const obs_func::obs_source_frame* fresh = obs_func::obs_source_take_async_frame(source);
        if (fresh == nullptr) break;
        // The copy owns its pixels, so the data-process thread can work on it after the source's
        // lock is released. If the copy fails, that frame is lost and the loop goes on to the
        // next.
        std::unique_ptr<Frame> copy = CopyFrame(*fresh, pool_.get());
        if (copy == nullptr) continue;
        copy->timingTimestamp = timing.timestamp;
        copy->timingCount = timing.count;
        copy->frameTimestamp = fresh->timestamp;
        copy->sourceKind = FrameKindOf(obs_func::obs_source_get_id(source));
        {
            std::lock_guard<std::mutex> lock(pendingMutex_);
            // When the queue is full the new frame is dropped and the waiting ones stay, since the
            // data-process thread may be working on the head without the lock.
            if (pending_.size() >= kMaxPending) {
                ONAIR_LOGI(LOG_BUSY, static_cast<int>(pending_.size()));
                busyDrops_.fetch_add(1);
                copy.reset();
            } else {
                pending_.push_back(std::move(copy));
            }
        }
        wake_->Post();
    }

    // Held to the end of the pass, also during the writes, so the data-process thread waits to
    // append and the queue changes only through this loop.
    std::lock_guard<std::mutex> lock(outputMutex_);
    const bool drop = source->drop_frame.load();
    if (reportDue(&lastReport2_))
        ONAIR_LOGI(LOG_REPORT_2, source->kind_index, static_cast<int>(output_.size()), drop ? 1 : 0);
    if (!primed_) {
        // The output starts once a few finished frames wait: later on they stand in for a frame that comes late,
        // where the output would repeat one. The intervals before the start cover nothing.
        if (output_.size() < kLeadFrames) {
            obs_func::video_discard_ticks(core_);
            return;
        }
        // Stays set from here on: when the queue runs empty later, the last frame is repeated and
        // the lead is not built up again.
        primed_ = true;
    }
    if (output_.empty()) {
        // Nothing new came in time: the output repeats its last frame now, so what it feeds never waits for the
        // source (a paused file, a picture that stands still).
        if (drop) {
            obs_func::video_discard_ticks(core_);
        } else if (lastWritten_ != nullptr) {
            obs_func::obs_vframe_info at = timing;
            // Count 0 marks the repeat as covering all open intervals, as for the last frame of
            // the loop below. The whole pass then counts as late, so a timing count of 3 adds 3 to
            // lateIntervals_.
            at.count = 0;
            obs_func::output_video_data_2(core_, lastWritten_->block.get(), lastWritten_->width, lastWritten_->height,
                                          obs_func::kEngineFormatI420, at);
            lateIntervals_.fetch_add(static_cast<uint64_t>(intervals));
        }
        return;
    }
    // With 3 intervals and 2 finished frames, the first goes out at the pass's timestamp with
    // count 1, the second one interval later with count 0, and one interval is counted as late.
    int written = 0;
    for (int i = 0; i < intervals && !output_.empty(); ++i) {
        std::unique_ptr<Frame> finished = std::move(output_.front());
        output_.pop_front();
        if (drop) {
            // The dropped frame's intervals go with it: they must not turn into repeats of the next frame written.
            obs_func::video_discard_ticks(core_);
            ONAIR_LOGW(LOG_DROP_1, source->kind_index);
            continue;
        }
        // Each frame covers one interval, the last one written covers every interval still open.
        const bool last = i + 1 == intervals || output_.empty();
        obs_func::obs_vframe_info at = timing;
        at.timestamp = timing.timestamp + static_cast<uint64_t>(i) * interval_;
        at.count = last ? 0 : 1;
        obs_func::output_video_data_2(core_, finished->block.get(), finished->width, finished->height,
                                      obs_func::kEngineFormatI420, at);
        // Kept after the write, because a later pass with an empty queue sends this block again;
        // the frame held before is released here.
        lastWritten_ = std::move(finished);
        ++written;
    }
    // A late pass that found fewer finished frames than the intervals it covers: its last frame repeats.
    if (!drop && written > 0 && written < intervals)
        lateIntervals_.fetch_add(static_cast<uint64_t>(intervals - written));
}

// Runs on the frame thread with the source's async_mutex held. The picture is fetched into a local
// buffer, shown to the video callback and then written directly, without conversion to I420 or
// scaling to the target size.
void VideoPipeline::outputStill(obs_func::obs_source_t* source, const obs_func::obs_vframe_info& timing) {
    MediaStillFrame still;
    bool have = false;
    {
        std::lock_guard<std::mutex> lock(core_->video_callback_mutex);
        have = host_->mediaStillFrame(&still);
    }
    if (!have || still.pixels.empty()) {
        ONAIR_LOGW(LOG_NO_MEDIA_FRAME);
        return;
    }
    // The same pixels carry two format codes, one for the callback and one for the output, so a
    // new player format needs both. Other formats end the call without a log line.
    int rawFormat = 0;
    int outputFormat = 0;
    if (still.format == kPlayerFormat3) {
        rawFormat = kRawArgb;
        outputFormat = obs_func::kEngineFormatRGBA;
    } else if (still.format == kPlayerFormat4) {
        rawFormat = kRawBgra;
        outputFormat = obs_func::kEngineFormatBGRA;
    } else {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(core_->video_callback_mutex);
        if (core_->video_callback != nullptr) {
            RawVideoFrame frame;
            frame.format = rawFormat;
            frame.width = static_cast<int32_t>(still.width);
            frame.height = static_cast<int32_t>(still.height);
            frame.kind = kFrameMedia;
            frame.size = static_cast<int32_t>(still.pixels.size());
            // Points into the local buffer, so the callback must not keep it after it returns. The
            // same buffer goes to the output below.
            frame.data = still.pixels.data();
            core_->video_callback(&frame, host_->mediaPosition(), core_->video_param);
        }
    }
    const bool drop = source->drop_frame.load();
    if (reportDue(&lastReport1_))
        ONAIR_LOGI(LOG_REPORT_1, source->kind_index, static_cast<int>(outputCount()), drop ? 1 : 0);
    // Tested after the callback, so dropping affects only the output and the callback still gets
    // its picture.
    if (drop) {
        ONAIR_LOGW(LOG_DROP_2);
        return;
    }
    obs_func::obs_media_frame frame;
    frame.data = still.pixels.data();
    frame.linesize = still.linesize;
    frame.width = still.width;
    frame.height = still.height;
    frame.format = outputFormat;
    frame.timestamp = still.timestamp;
    obs_func::output_video_data_1(core_, frame, timing);
}

// Makes a tightly packed copy of a captured frame, which is the layout ConvertFrame computes its
// plane offsets from. Every failure leaves the switch by break and ends in the shared warning and
// a null result.
std::unique_ptr<VideoPipeline::Frame> VideoPipeline::CopyFrame(const obs_func::obs_source_frame& frame,
                                                               base::BlockPool* pool) {
    const uint32_t w = frame.width;
    const uint32_t h = frame.height;
    const uint32_t cw = (w + 1) / 2;
    const uint32_t ch = (h + 1) / 2;
    auto copy = std::make_unique<Frame>();
    copy->width = w;
    copy->height = h;
    copy->format = frame.format;
    switch (frame.format) {
        case obs_func::kEngineFormatI420:
        case obs_func::kEngineFormatNV12: {
            const bool planar = frame.format == obs_func::kEngineFormatI420;
            if (frame.data[1] == nullptr || (planar && frame.data[2] == nullptr)) break;
            // One size fits both layouts: at 1280x720, I420 has two chroma planes of 640x360 and
            // NV12 one plane of 1280x360, 460,800 bytes either way.
            copy->size = I420Bytes(w, h);
            copy->block = TakeBlock(pool, copy->size, kSpareBytes);
            if (copy->block == nullptr) {
                if (planar) {
                    ONAIR_LOGW(LOG_COPY_NO_MEMORY_1);
                } else {
                    ONAIR_LOGW(LOG_COPY_NO_MEMORY_3);
                }
                break;
            }
            uint8_t* to = copy->block.get();
            CopyRows(to, w, frame.data[0], frame.linesize[0], h);
            to += size_t{w} * h;
            if (planar) {
                CopyRows(to, cw, frame.data[1], frame.linesize[1], ch);
                CopyRows(to + size_t{cw} * ch, cw, frame.data[2], frame.linesize[2], ch);
            } else {
                CopyRows(to, size_t{cw} * 2, frame.data[1], frame.linesize[1], ch);
            }
            return copy;
        }
        case obs_func::kEngineFormatYVYU:
        case obs_func::kEngineFormatYUY2:
        case obs_func::kEngineFormatUYVY:
        case obs_func::kEngineFormatRGBA:
        case obs_func::kEngineFormatBGRA:
        case obs_func::kEngineFormatBGRX:
        case obs_func::kEngineFormatXRGB: {
            // Leans on the numeric order of the engine codes: the three 4:2:2 formats must not lie
            // above UYVY, and the four-byte formats must. A new packed format has to fit that
            // order.
            const bool twoBytes = frame.format <= obs_func::kEngineFormatUYVY;
            const uint32_t bytesPerPixel = twoBytes ? 2 : 4;
            copy->size = size_t{bytesPerPixel} * w * h;
            copy->block = TakeBlock(pool, copy->size, kSpareBytes);
            if (copy->block == nullptr) {
                if (twoBytes) {
                    ONAIR_LOGW(LOG_COPY_NO_MEMORY_2);
                } else {
                    ONAIR_LOGW(LOG_COPY_NO_MEMORY_4);
                }
                break;
            }
            if (!PackedLinesizeFits(frame, bytesPerPixel)) break;
            std::memcpy(copy->block.get(), frame.data[0], copy->size);
            return copy;
        }
        default:
            break;
    }
    ONAIR_LOGW(LOG_INVALID_FRAME);
    return nullptr;
}

// Cuts the frame to even sides, converts it to I420 and scales it if the target differs. Null with
// *retry true means the first block could not be had and the caller may try the same frame again;
// null with *retry false means the frame is to be given up.
std::unique_ptr<VideoPipeline::Frame> VideoPipeline::ConvertFrame(const Frame& frame, uint32_t targetWidth,
                                                                  uint32_t targetHeight, base::BlockPool* pool,
                                                                  bool* retry) {
    if (retry != nullptr) *retry = false;
    const int w = static_cast<int>(frame.width);
    const int h = static_cast<int>(frame.height);
    // Clearing the lowest bit rounds down: 641x481 becomes 640x480. A side of 1 becomes 0, and
    // such a frame is refused without a retry.
    const int ew = w & ~1;
    const int eh = h & ~1;
    if (ew == 0 || eh == 0) return nullptr;

    auto out = std::make_unique<Frame>();
    out->width = static_cast<uint32_t>(ew);
    out->height = static_cast<uint32_t>(eh);
    out->size = I420Bytes(out->width, out->height);
    out->format = obs_func::kEngineFormatI420;
    out->sourceKind = frame.sourceKind;
    out->timingTimestamp = frame.timingTimestamp;
    out->timingCount = frame.timingCount;
    out->frameTimestamp = frame.frameTimestamp;
    out->block = TakeBlock(pool, out->size, kSpareBytes);
    if (out->block == nullptr) {
        ONAIR_LOGW(LOG_PROCESS_NO_MEMORY_1);
        if (retry != nullptr) *retry = true;
        return nullptr;
    }

    uint8_t* y = out->block.get();
    // The sides are even here, so each chroma plane is exactly half as wide and half as high,
    // which matches I420Bytes.
    uint8_t* u = y + size_t(ew) * eh;
    uint8_t* v = u + size_t(ew / 2) * (eh / 2);
    const uint8_t* in = frame.block.get();
    // The chroma targets are parameters so that YVYU can pass them swapped. The crop starts at the
    // top left corner and takes ew by eh out of w by h, which drops an odd last column or row.
    auto convert = [&](uint32_t fourcc, libyuv::RotationMode rotation, uint8_t* toU, uint8_t* toV) {
        libyuv::ConvertToI420(in, frame.size, y, ew, toU, ew / 2, toV, ew / 2, 0, 0, w, h, ew, eh, rotation, fourcc);
    };
    switch (frame.format) {
        case obs_func::kEngineFormatI420: {
            // The input planes follow CopyFrame's rounding up, the output planes the even size: a
            // width of 641 is read with a chroma stride of 321 and written with 320. Using one
            // stride for both would skew the colours.
            const int cw = (w + 1) / 2;
            const uint8_t* inU = in + size_t(w) * h;
            const uint8_t* inV = inU + size_t(cw) * ((h + 1) / 2);
            libyuv::I420Copy(in, w, inU, cw, inV, cw, y, ew, u, ew / 2, v, ew / 2, ew, eh);
            break;
        }
        case obs_func::kEngineFormatNV12:
            convert(libyuv::FOURCC_NV12, libyuv::kRotate0, u, v);
            break;
        case obs_func::kEngineFormatYUY2:
            convert(libyuv::FOURCC_YUY2, libyuv::kRotate0, u, v);
            break;
        case obs_func::kEngineFormatYVYU:  // YUY2 with the chroma bytes swapped
            convert(libyuv::FOURCC_YUY2, libyuv::kRotate0, v, u);
            break;
        case obs_func::kEngineFormatUYVY:
            convert(libyuv::FOURCC_UYVY, libyuv::kRotate0, u, v);
            break;
        case obs_func::kEngineFormatRGBA:
        case obs_func::kEngineFormatBGRA:
        case obs_func::kEngineFormatBGRX:
            convert(libyuv::FOURCC_ARGB, libyuv::kRotate0, u, v);
            break;
        case obs_func::kEngineFormatXRGB:
            // A half turn keeps width and height in place, so the same strides and plane sizes
            // serve as for the unrotated formats.
            convert(libyuv::FOURCC_ARGB, libyuv::kRotate180, u, v);
            break;
        default:  // left black
            std::memset(out->block.get(), 0, out->size);
            break;
    }

    const int tw = static_cast<int>(targetWidth);
    const int th = static_cast<int>(targetHeight);
    // Compared with the cut size: a 1281x721 frame for a 1280x720 target is already right after
    // the cut and is not scaled.
    if (tw == 0 || th == 0 || (tw == ew && th == eh)) return out;
    // The initialiser sets the fields by position, so it must follow the order in which Frame
    // declares them; a field inserted there shifts the rest.
    auto scaled = std::make_unique<Frame>();
    *scaled = Frame{nullptr,
                    I420Bytes(targetWidth, targetHeight),
                    targetWidth,
                    targetHeight,
                    out->format,
                    out->sourceKind,
                    out->timingTimestamp,
                    out->timingCount,
                    out->frameTimestamp};
    scaled->block = TakeBlock(pool, scaled->size, 0);
    // Unlike the first block, a failure here does not set *retry, so the caller drops the frame.
    if (scaled->block == nullptr) {
        ONAIR_LOGW(LOG_PROCESS_NO_MEMORY_2);
        return nullptr;
    }
    // The target may have odd sides, so its chroma is rounded up in the same way as in I420Bytes,
    // which gave the block its size.
    const int tcw = (tw + 1) / 2;
    uint8_t* sy = scaled->block.get();
    uint8_t* su = sy + size_t(tw) * th;
    uint8_t* sv = su + size_t(tcw) * ((th + 1) / 2);
    // Width and height are scaled independently and the picture is not letterboxed: 640x480 to
    // 1280x720 stretches by 2 across and by 1.5 down.
    libyuv::I420Scale(y, ew, u, ew / 2, v, ew / 2, ew, eh, sy, tw, su, tcw, sv, tcw, tw, th, libyuv::kFilterBox);
    return scaled;
}

base::BlockPool::Block VideoPipeline::ArgbCopy(const Frame& i420, base::BlockPool* pool) {
    const int w = static_cast<int>(i420.width);
    const int h = static_cast<int>(i420.height);
    base::BlockPool::Block argb = TakeBlock(pool, size_t(w) * h * 4, kSpareBytes);
    if (argb == nullptr) {
        ONAIR_LOGW(LOG_PROCESS_NO_MEMORY_3);
        return nullptr;
    }
    // The I420 block is only read: the conversion works on it directly.
    if (libyuv::ConvertToARGB(i420.block.get(), i420.size, argb.get(), w * 4, 0, 0, w, h, w, h, libyuv::kRotate0,
                              libyuv::FOURCC_I420) != 0)
        return nullptr;
    return argb;
}

// Looks at the queue under the lock but works outside it. The wait has a limit of 100 ms, so
// processRunning_ is read again even if no post arrives, and surplus posts cost only another look
// at an empty queue.
void VideoPipeline::dataProcessThread() {
    while (processRunning_.load()) {
        bool has = false;
        {
            std::lock_guard<std::mutex> lock(pendingMutex_);
            has = !pending_.empty();
        }
        if (!has) {
            wake_->WaitFor(kProcessWaitMs);
            continue;
        }
        processOne();
    }
    ONAIR_LOGI(LOG_PROCESS_EXIT);
}

void VideoPipeline::processOne() {
    Frame* head = nullptr;
    {
        // Only this thread removes entries, so the head stays while it is worked on.
        std::lock_guard<std::mutex> lock(pendingMutex_);
        // Points to the Frame itself and not to the queue's entry, so it stays valid while the
        // frame thread appends more entries.
        head = pending_.front().get();
    }
    bool retry = false;
    std::unique_ptr<Frame> frame = ConvertFrame(*head, targetWidth_, targetHeight_, pool_.get(), &retry);
    // The head stays in the queue and is tried again on the next round, after a pause in which
    // memory may be freed. A post for a new frame ends the pause early.
    if (frame == nullptr && retry) {
        wake_->WaitFor(kProcessWaitMs);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        // Destroys the original frame, so head must not be used from here on.
        pending_.pop_front();
    }
    if (frame == nullptr) {
        wake_->WaitFor(kProcessWaitMs);
        return;
    }

    {
        std::lock_guard<std::mutex> lock(core_->video_callback_mutex);
        // Gets the I420 block itself, before the frame is queued and before the ARGB copy is made.
        // Once it is in output_, the frame thread may write and release it.
        if (core_->pretreatment_callback != nullptr) {
            RawVideoFrame raw;
            raw.format = kRawI420;
            raw.width = static_cast<int32_t>(frame->width);
            raw.height = static_cast<int32_t>(frame->height);
            raw.kind = frame->sourceKind;
            raw.size = static_cast<int32_t>(frame->size);
            raw.data = frame->block.get();
            core_->pretreatment_callback(&raw, nullptr, core_->pretreatment_param);
        }
    }

    // Frames of a media source go straight to the output, without the ARGB delivery below.
    if (frame->sourceKind == kFrameMedia) {
        std::lock_guard<std::mutex> lock(outputMutex_);
        output_.push_back(std::move(frame));
        processed_.fetch_add(1);
        return;
    }

    bool wanted = false;
    {
        // Only a hint that saves needless work: the lock is released during the ARGB copy, so the
        // callback is tested again before it is called.
        std::lock_guard<std::mutex> lock(core_->video_callback_mutex);
        wanted = core_->video_callback != nullptr;
    }
    if (!wanted) {
        // Nobody takes the picture: no ARGB copy of it, which would cost the frame thread its pace.
        std::lock_guard<std::mutex> lock(outputMutex_);
        output_.push_back(std::move(frame));
        processed_.fetch_add(1);
        return;
    }
    // The copy and the sizes in raw are taken before the frame is moved into output_; afterwards
    // frame is null and the block is in the frame thread's hands.
    base::BlockPool::Block argb = ArgbCopy(*frame, pool_.get());
    const RawVideoFrame raw{kRawArgb,
                            static_cast<int32_t>(frame->width),
                            static_cast<int32_t>(frame->height),
                            frame->sourceKind,
                            static_cast<int32_t>(size_t{frame->width} * frame->height * 4),
                            argb.get()};
    {
        std::lock_guard<std::mutex> lock(outputMutex_);
        output_.push_back(std::move(frame));
        processed_.fetch_add(1);
    }
    // The frame is already queued, so a failed copy costs only this delivery and not the output
    // picture.
    if (argb == nullptr) return;
    // Taken after outputMutex_ is released, so a slow callback delays the next conversion but does
    // not keep the frame thread from the finished frames.
    std::lock_guard<std::mutex> lock(core_->video_callback_mutex);
    if (core_->video_callback != nullptr) {
        RawVideoFrame delivered = raw;
        core_->video_callback(&delivered, nullptr, core_->video_param);
    }
}

}  // namespace avmanager
