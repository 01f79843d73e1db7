// The core-library engine's stream statistics table and monitor reports.
#include "libVkLiveSdk/Analytics.h"

#include "libVkLiveSdk/LiveRequest.h"

namespace NS_VelkanliveSdk {

namespace {

// Keeps the latest video figures per stream id in a locked table and forwards monitor reports to
// LiveRequest while the configuration allows them. A stream has to be named through setStream
// before updateVideo stores anything for it; getStats then copies the figures out. The reports
// neither read the table nor take its lock.
constexpr double kBitsPerKilobit = 1000.0;

// Asked anew for each report, so a changed switch counts from the next one; at the default 0 a
// report is dropped, not queued.
bool ReportsOn() { return LiveRequest::getInstance()->getAnalyticsConfig().isUpload2 == 1; }

}  // namespace

Analytics& Analytics::instance() {
    static Analytics analytics;
    return analytics;
}

void Analytics::setStream(uint32_t streamId, const std::string& streamName) {
    std::lock_guard<std::mutex> lock(lock_);
    Entry& entry = streams_[streamId];
    entry.name = streamName;
    // An id used again starts from zero instead of showing the previous stream's figures.
    entry.stats = Stats();
}

void Analytics::updateVideo(uint32_t streamId, int32_t fps, int32_t bitsPerSecond, int32_t width, int32_t height) {
    std::lock_guard<std::mutex> lock(lock_);
    auto it = streams_.find(streamId);
    // An entry named with an empty text is skipped too, though getStats still finds it and returns
    // zeros.
    if (it == streams_.end() || it->second.name.empty()) return;
    Stats& stats = it->second.stats;
    stats.fps = fps;
    // The double divisor keeps the fraction: 1234567 bits per second become 1234.567.
    stats.kbps = bitsPerSecond / kBitsPerKilobit;
    stats.width = width;
    stats.height = height;
}

bool Analytics::getStats(uint32_t streamId, Stats* stats) {
    if (streamId == 0) return false;
    std::lock_guard<std::mutex> lock(lock_);
    auto it = streams_.find(streamId);
    if (it == streams_.end()) return false;
    // With a null target the call only tells whether the id is known.
    if (stats != nullptr) *stats = it->second.stats;
    return true;
}

void Analytics::reportPublics(const std::string& tt, const std::string& os, const std::string& ot,
                              const std::string& lo, const std::string& ip, const std::string& lid,
                              const std::string& lun) {
    if (!ReportsOn()) return;
    LiveRequest::getInstance()->logLoginMsg(tt, os, ot, lo, ip, lid, lun);
}

void Analytics::reportNetworkEvent(const std::string& nt, const std::string& ss, const std::string& no,
                                   const std::string& nce, const std::string& ti, const std::string& sn,
                                   const std::string& rr, const std::string& cf, const std::string& bt) {
    if (!ReportsOn()) return;
    LiveRequest::getInstance()->logNetWorkMsg(nt, ss, no, nce, ti, sn, rr, cf, bt);
}

}  // namespace NS_VelkanliveSdk
