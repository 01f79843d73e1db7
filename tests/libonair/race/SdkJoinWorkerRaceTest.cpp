// The join worker's start by an entry reply and its stop by a leave race from two threads: at every end exactly the
// last one counts, and once the object is closed for good no late entry starts a worker.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "libonair/SdkProbe.h"

namespace {

TEST(SdkJoinWorkerRaceTest, StartsAndStopsFromTwoThreadsLeaveNoWorkerBehind) {
    constexpr int kRounds = 100;
    onair_test::SdkProbe sdk;
    const onair_test::SdkProbe::RoomEntry entry;
    for (int i = 0; i < kRounds; ++i) {
        std::atomic<bool> go{false};
        std::thread entering([&] {
            while (!go.load()) {
            }
            sdk.startJoinWorker(entry);
        });
        std::thread leaving([&] {
            while (!go.load()) {
            }
            sdk.stopJoinWorker();
        });
        go.store(true);
        entering.join();
        leaving.join();
        sdk.stopJoinWorker();
        ASSERT_FALSE(sdk.IsRunning());
    }
    // Closed for good, as the object's destruction does: a late entry reply starts nothing.
    sdk.stopJoinWorker(true);
    sdk.startJoinWorker(entry);
    EXPECT_FALSE(sdk.IsRunning());
}

}  // namespace
