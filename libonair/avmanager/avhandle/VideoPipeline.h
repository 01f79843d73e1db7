// The video frame pipeline of a video or media-file handle, in place of libobs's graphics thread for the device's
// private core context. A paced frame thread ticks the context's sources once per output frame, copies each captured
// frame once and in order into the pending queue (at most 5 waiting) and hands one finished frame per frame interval
// to the context's video output, once kLeadFrames of them wait: an interval without a finished frame repeats the
// previous one there, a late pass writes one frame for each interval it covers, a dropped frame leaves no repeat
// behind. A data-process thread converts each pending frame to I420 (libyuv), scales it to the target size, offers
// it to the pretreatment callback, queues it for output and hands an ARGB copy to the video frame callback (when one
// is set). A media file that stands still takes a shorter road: its frame goes to the frame callback and to the
// output directly.
//
// Threads: start and stop on the handle's thread (the device manager's); the frame thread and the data-process thread
// are the pipeline's own. Pending-queue lock, output-queue lock and the context's video-callback lock as their names
// say; the output step holds the source's frame lock throughout. Callbacks run with only the video-callback lock held.
// The frame thread runs while the context's video_run flag is set; stop expects the flag cleared (and the pacing woken,
// video_sleep_wake) and joins both threads.
#pragma once

#include <media-io/video-io.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "avmanager/avhandle/IVideoPipelineHost.h"
#include "base/BlockPool.h"
#include "common/CoreData.h"
#include "common/ObsSource.h"
#include "win/Semaphore.h"

namespace avmanager {

class VideoPipeline {
public:
    // Spare bytes each frame block carries beyond its pixels.
    static constexpr size_t kSpareBytes = 4096;
    static constexpr size_t kMaxPending = 5;
    // Finished frames that wait before the output's first one: the lead that stands in for a late frame.
    static constexpr size_t kLeadFrames = 3;
    // Free blocks the pipeline's pool keeps: enough for every frame in flight (waiting, converted, written last).
    static constexpr size_t kPoolBlocks = 16;

    VideoPipeline(IVideoPipelineHost* host, obs_func::CoreData* core, video_t* video);
    ~VideoPipeline();  // stops
    VideoPipeline(const VideoPipeline&) = delete;
    VideoPipeline& operator=(const VideoPipeline&) = delete;

    // Starts the frame thread.
    void start();
    // Joins the frame thread (which ends its data-process thread).
    void stop();

    // Test observation: frame-thread passes done, frames queued for output by the data-process thread, frames
    // waiting for conversion and for output.
    uint64_t passes() const { return passes_.load(); }
    uint64_t processed() const { return processed_.load(); }
    // How far the pipeline fell behind the source: frame intervals the output covered with a repeat because no
    // finished frame was ready, and captures dropped because five waited for conversion.
    uint64_t lateIntervals() const { return lateIntervals_.load(); }
    uint64_t busyDrops() const { return busyDrops_.load(); }
    size_t pendingCount() const;
    size_t outputCount() const;
    // The blocks the pipeline's frames came from: a run of same-size frames reuses them.
    const base::BlockPool& pool() const { return *pool_; }

    // One captured frame copy or one finished I420 frame.
    struct Frame {
        base::BlockPool::Block block;
        size_t size = 0;  // pixel bytes in block
        uint32_t width = 0;
        uint32_t height = 0;
        int format = 0;
        int sourceKind = 0;
        uint64_t timingTimestamp = 0;
        int timingCount = 0;
        uint64_t frameTimestamp = 0;
    };

    // The steps below take their blocks from `pool` (each its own when null); a block's spare bytes are zero. Public
    // for the benchmark.
    // The copy step of one captured frame (tightly packed, plus spare bytes); null, with its WARN lines, when the frame
    // is refused.
    static std::unique_ptr<Frame> CopyFrame(const obs_func::obs_source_frame& frame, base::BlockPool* pool = nullptr);
    // The conversion and scaling steps: the frame as tightly packed I420, cropped to even sides and scaled to the
    // target (when both sides are non-zero); null when a block cannot be had, with `retry` set when the frame is worth
    // another try (its first block failed) and clear when it is dropped.
    static std::unique_ptr<Frame> ConvertFrame(const Frame& frame, uint32_t targetWidth, uint32_t targetHeight,
                                               base::BlockPool* pool = nullptr, bool* retry = nullptr);
    // The ARGB picture the frame callback gets (4 x width x height bytes, plus spare bytes), converted from the I420
    // block; null when its block cannot be had.
    static base::BlockPool::Block ArgbCopy(const Frame& i420, base::BlockPool* pool = nullptr);

private:
    void frameThread();
    void tick(float seconds);
    void outputStep(int category);
    void outputStill(obs_func::obs_source_t* source, const obs_func::obs_vframe_info& timing);
    void dataProcessThread();
    void processOne();
    bool reportDue(uint64_t* last);

    IVideoPipelineHost* const host_;
    obs_func::CoreData* const core_;
    video_t* const video_;
    const std::shared_ptr<base::BlockPool> pool_;

    mutable std::mutex pendingMutex_;
    std::deque<std::unique_ptr<Frame>> pending_;
    mutable std::mutex outputMutex_;
    std::deque<std::unique_ptr<Frame>> output_;

    std::unique_ptr<win::Semaphore> wake_;
    std::atomic<bool> processRunning_{false};
    std::thread processThread_;
    std::thread frameThread_;

    uint64_t interval_ = 0;               // the output's frame time in ns, the frame thread's
    bool primed_ = false;                 // the output has its lead (frame thread)
    std::unique_ptr<Frame> lastWritten_;  // the frame the output repeats while nothing new comes (frame thread)
    uint32_t targetWidth_ = 0;
    uint32_t targetHeight_ = 0;
    uint64_t lastReport2_ = 0;
    uint64_t lastReport1_ = 0;
    std::atomic<uint64_t> passes_{0};
    std::atomic<uint64_t> processed_{0};
    std::atomic<uint64_t> lateIntervals_{0};
    std::atomic<uint64_t> busyDrops_{0};
};

}  // namespace avmanager
