// The room engine under concurrent use: the stat thread started, ticked and stopped while vendor reports, device
// results, statistics callbacks and queries arrive on other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "libonair/libVKLive/RoomEngineTestSupport.h"
#include "win/Clock.h"

namespace {

std::atomic<int> g_reports{0};
void OnLocal(VKLIVE::SysStatus) { g_reports.fetch_add(1); }
void OnStreams(const VKLIVE::StreamStat*, int) { g_reports.fetch_add(1); }

class RoomEngineRaceTest : public onair_test::RoomEngineTest {};

TEST_F(RoomEngineRaceTest, StatisticsAndVendorResultsFromSeveralThreads) {
    win::ScopedManualClock clock;
    auto* store = VKLIVE_INTER::CInternalStore::getInstance();
    store->setDeviceList(1, {Item(1, "m1")});
    SelectVendor();
    constexpr int kRounds = 200;
    std::atomic<bool> done{false};
    std::thread control([&] {
        for (int i = 0; i < kRounds; ++i) {
            CVKLiveTestAccess::Stat(*engine).start();
            live().setLocalStatCallback(i % 2 == 0 ? &OnLocal : nullptr);
            live().setStreamStatCallback(&OnStreams);
            CVKLiveTestAccess::Stat(*engine).stop();
        }
        done = true;
    });
    std::thread vendor([&] {
        VKLiveMerge::MergeStreamStat report;
        VKLiveMerge::MergeStreamQuality quality{"m1", 3};
        for (int i = 0; !done; ++i) {
            report.sysCpu = i;
            engine->onStreamStat(&report);
            engine->onLocalStat(0, &quality, 1);
            engine->onOpenMic("m1", 0);
            live().setDeviceHandler(i % 2 == 0 ? &deviceHandler : nullptr);
        }
    });
    std::thread clockThread([&] {
        while (!done) clock->Advance(1000);
    });
    while (!done) {
        VKLIVE::SysStatus status;
        live().getSysStatus(&status);
        live().openMic("m1");
        VKLIVE::StreamStat stat;
        live().getStreamStat("m1", &stat);
    }
    control.join();
    vendor.join();
    clockThread.join();
    EXPECT_FALSE(CVKLiveTestAccess::Stat(*engine).running());
}

}  // namespace
