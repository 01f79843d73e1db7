// The progress bar of an upload or a page fetch and its one-second ticker.
#include "DocProgress.h"

#include <algorithm>

namespace VKLiveWbss {

namespace {
constexpr uint64_t kTickMs = 1000;
constexpr int kReportProgress = 2;
}  // namespace

DocProgress::DocProgress(WbssProgressCallback report, void* userData)
    : report_(std::move(report)), userData_(userData) {}

// The ticker thread works on this object, so it has to be joined before the members go.
DocProgress::~DocProgress() { StopTicker(); }

void DocProgress::Report(int code, const std::string& message, int percent) {
    if (report_) report_(code, message, percent, userData_);
}

void DocProgress::Finish(int code, const std::string& message) {
    // Neither report stores 100 in percent_, so Percent() still answers the last phase's figure
    // afterwards.
    if (code == 0) Report(kReportProgress, "", 100);
    Report(code, message, 100);
}

int DocProgress::Percent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return percent_;
}

// Turns bytes into the upload's share of the bar: 50 of 200 bytes at weight 0.3 give 7.5, cut to
// 7. A result below the current figure is raised to it, so the bar does not move back.
void DocProgress::ReportUpload(long long sent, long long total) {
    if (total <= 0) return;
    int percent = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        percent = static_cast<int>(static_cast<double>(sent) / static_cast<double>(total) * 100 * uploadWeight_);
        percent = std::max(percent, percent_);
        percent_ = percent;
    }
    // Sent after mutex_ is released, so the callback may call Percent() without a deadlock.
    Report(kReportProgress, "", percent);
}

void DocProgress::EnterPagePhase(int pageCount) {
    std::lock_guard<std::mutex> lock(mutex_);
    uploadWeight_ = 0;
    // With the bar at 50 both shares become 0.5, and ReportPages(5) of 10 pages then gives 25 + 50
    // = 75.
    transcodeWeight_ = static_cast<float>(percent_) / 100.0f;
    downloadWeight_ = 1.0f - transcodeWeight_;
    pageCount_ = pageCount;
}

void DocProgress::ReportPages(int donePages) {
    int percent = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (pageCount_ <= 0) return;
        percent =
            static_cast<int>(static_cast<float>(donePages) / static_cast<float>(pageCount_) * 100 * downloadWeight_ +
                             (uploadWeight_ + transcodeWeight_) * 100);
        percent = std::min(std::max(percent, percent_), 100);
        percent_ = percent;
    }
    Report(kReportProgress, "", percent);
}

void DocProgress::StartTicker() {
    std::lock_guard<std::mutex> lock(tickMutex_);
    // Assigning a new thread to a joinable std::thread would terminate the process.
    if (ticking_ || ticker_.joinable()) return;
    ticking_ = true;
    ticker_ = std::thread([this] { Tick(); });
}

void DocProgress::StopTicker() {
    std::thread ticker;
    {
        std::lock_guard<std::mutex> lock(tickMutex_);
        ticking_ = false;
        // Moved out so that the join runs without tickMutex_, which Tick must take again to see
        // the flag and leave.
        ticker = std::move(ticker_);
    }
    tickCondition_.NotifyAll();
    if (ticker.joinable()) ticker.join();
}

void DocProgress::Tick() {
    std::unique_lock<std::mutex> lock(tickMutex_);
    while (ticking_) {
        if (tickCondition_.WaitFor(lock, kTickMs, [this] { return !ticking_; })) break;
        int percent = 0;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            // Weights 0.3 and 0.5 stop the creep at 80; the added half rounds to the nearest
            // percent instead of cutting.
            const int cap = static_cast<int>((uploadWeight_ + transcodeWeight_) * 100 + 0.5f);
            percent_ = std::min(percent_ + 1, cap);
            percent = percent_;
        }
        lock.unlock();
        Report(kReportProgress, "", percent);
        lock.lock();
    }
}

}  // namespace VKLiveWbss
