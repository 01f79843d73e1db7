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

// Group results on two IM threads while the caller's thread stores new completions, moves the anchor and registers
// the engine again: no stored completion is ever called twice.
TEST_F(RoomEngineRaceTest, GroupResultsTakeEachPendingCompletionAtMostOnce) {
    constexpr int kRounds = 300;
    std::vector<std::atomic<int>> calls(2 * kRounds);
    std::atomic<bool> done{false};
    auto results = [&](bool error) {
        while (!done.load()) {
            error ? engine->onError(2, "e") : engine->onStatus(2, "s");
            engine->onStatus(3, "s");
        }
    };
    std::thread statusThread(results, false);
    std::thread errorThread(results, true);
    for (int i = 0; i < kRounds; ++i) {
        CVKLiveTestAccess::SetEnterGroup(*engine, [&calls, i](int) { calls[2 * i].fetch_add(1); });
        CVKLiveTestAccess::SetLeaveGroup(*engine, [&calls, i](int) { calls[2 * i + 1].fetch_add(1); });
        engine->setAnchorId(i % 2 == 0 ? "a" : "b");
        engine->setMergeType(0);
    }
    done = true;
    statusThread.join();
    errorThread.join();
    engine->onStatus(2, "s");
    engine->onStatus(3, "s");
    for (const std::atomic<int>& count : calls) EXPECT_LE(count.load(), 1);
    EXPECT_EQ(1, calls[2 * kRounds - 1].load());  // the last one stored is taken by the final result
    IMManager::getInstance()->setAnchorCheck(nullptr);
}

}  // namespace
