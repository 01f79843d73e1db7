// One progress bar of an upload or a page fetch: the caller's report, the shares of the three phases and the ticker
// that lets the bar creep by one a second while the service transcodes.
//
// Threads: any thread. Reports of one operation never overlap: the ticker is stopped and joined before the page
// phase reports. The ticker's one-second waits run on the clock layer.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "WbssCallbacks.h"
#include "win/Clock.h"

namespace VKLiveWbss {

class DocProgress {
public:
    DocProgress(WbssProgressCallback report, void* userData);
    ~DocProgress();
    DocProgress(const DocProgress&) = delete;
    DocProgress& operator=(const DocProgress&) = delete;

    void Report(int code, const std::string& message, int percent);
    // Code 0: first (2, "", 100); then (code, message, 100).
    void Finish(int code, const std::string& message);
    void StartTicker();
    void StopTicker();

    // The upload's own figures: percent of the bar done by the transfer.
    void ReportUpload(long long sent, long long total);
    // The page phase: transcoding takes what the bar shows now, the download the rest.
    void EnterPagePhase(int pageCount);
    void ReportPages(int donePages);

    int Percent();

private:
    void Tick();

    WbssProgressCallback report_;
    void* userData_;
    std::mutex mutex_;  // weights, page count, percent
    float uploadWeight_ = 0.3f;
    float transcodeWeight_ = 0.5f;
    float downloadWeight_ = 0.2f;
    int pageCount_ = 0;
    int percent_ = 0;

    std::mutex tickMutex_;
    win::TimedCondition tickCondition_;
    bool ticking_ = false;
    std::thread ticker_;
};

}  // namespace VKLiveWbss
