// The SDK object's merge change of the core road under uninit: the room engine's uninit while the move of the core
// push waits for the vendor's republish joins the merge-switch worker; the switch ends with one result, 0 unless the
// vendor's answer won the race, and the answer that comes after it changes nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "common/LibraryThreads.h"
#include "libonair/libVKLive_qb/QbMergeFixture.h"

namespace {

using namespace onair_test::qbmerge;

class QbMergeSwitchRaceTest : public QbMergeFixture {
protected:
    void TearDown() override {
        QbMergeFixture::TearDown();
        onair_test::Waiter::WaitRequestsEnded();
        VKLIVE_COMMON::LibraryThreads().Join();  // the ended request threads
    }
};

TEST_F(QbMergeSwitchRaceTest, UninitWhileTheRepublishWaitsJoinsTheWorker) {
    PushCameraAndMic();
    holdPublish = true;
    Command(kAdmin, kToVendor);
    ASSERT_TRUE(Eventually([&] { return publishes.load() == 1; }));
    std::string held;
    {
        std::lock_guard<std::mutex> lock(mutex);
        held = heldPublish;
    }
    // The vendor's answer races the uninit.
    std::thread late([this, held] { harness.engine->onStartPublish(held.c_str(), "msid", 0); });
    VKLIVE::IVKLive& live = *harness.engine;
    live.uninit();
    late.join();
    Settle();
    for (std::string& e : events_.Take()) seen.push_back(std::move(e));
    ASSERT_EQ(3u, seen.size());
    EXPECT_EQ("mergeStart", seen.front());
    EXPECT_EQ(0u, seen.back().rfind("merge:", 0));
    // The worker is gone: a later change is dropped.
    Command(kAdmin, kToVendor);
    EXPECT_TRUE(events_.Take().empty());
}

}  // namespace
