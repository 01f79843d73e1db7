// The room engine's store under threads: a vendor thread signals device results and reports publish outcomes while
// the caller's thread arms waits, links devices and looks streams up (label race).
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libVKLive/impl/internal/CInternalStore.h"
#include "libonair/LogCapture.h"
#include "libonair/libVKLive/StoreTestSupport.h"

namespace {

using onair_test::Item;
using onair_test::PushStream;
using VKLIVE_INTER::CDevice;
using VKLIVE_INTER::CInternalStore;
using VKLIVE_INTER::CStream;
using VKLIVE_INTER::Streams;

// A queue of numbers the test hands to its vendor thread; -1 ends the thread.
class Requests {
public:
    void Post(int value) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            values_.push_back(value);
        }
        // The lock is already released here, so the woken taker does not run straight into a held
        // mutex. Each queue in these tests has a single taker, so waking one is enough.
        cv_.notify_one();
    }
    int Take() {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate covers a Post that came before this wait, and it also ignores spurious
        // wake-ups.
        cv_.wait(lock, [this] { return !values_.empty(); });
        const int value = values_.front();
        values_.pop_front();
        return value;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<int> values_;
};

TEST(StoreRaceTest, SignalsFromTheVendorThreadAreNeverLost) {
    onair_test::LogCapture log;  // keeps the signal lines off the console
    CDevice device(Item(4, "cam"));
    Requests requests;
    Requests done;
    std::thread vendor([&] {
        for (int value = requests.Take(); value >= 0; value = requests.Take()) {
            device.setSignal(value);
            // In round 5 this sends -1005. It is negative in every round, so it can never equal
            // the i the caller expects, and a store of it over the first result would count in
            // wrong.
            device.setSignal(-value - 1000);  // a second result: dropped
            done.Post(value);
        }
    });
    constexpr int kRounds = 300;
    int wrong = 0;
    for (int i = 0; i < kRounds; ++i) {
        // Armed before the number is posted: in the other order the vendor's result could arrive
        // ahead of the reset and the wait would miss it.
        device.resetWait();
        requests.Post(i);
        if (device.wait() != i) ++wrong;
        // Holds the next round back until both signals of this one are out. Otherwise the late
        // negative signal could land after the next resetWait and pass for that round's result.
        done.Take();
    }
    requests.Post(-1);
    vendor.join();
    EXPECT_EQ(0, wrong);
}

TEST(StoreRaceTest, PublishOutcomesFromTheVendorWhileTheCallerLinksAndLooksUp) {
    onair_test::LogCapture log;
    CInternalStore store;
    constexpr int kStreams = 60;
    std::vector<VKLiveMerge::MergeDeviceItem> mics;
    std::vector<VKLiveMerge::MergeDeviceItem> cams;
    for (int i = 0; i < kStreams; ++i) {
        mics.push_back(Item(1, "mic" + std::to_string(i)));
        cams.push_back(Item(4, "cam" + std::to_string(i)));
    }
    store.setDeviceList(1, mics);
    store.setDeviceList(4, cams);

    Requests requests;
    std::thread vendor([&] {
        for (int value = requests.Take(); value >= 0; value = requests.Take()) {
            const std::string id = std::to_string(1000 + value);
            // Every third publish fails: 0, 3, 6 and so on, 20 of the 60.
            const int code = value % 3 == 0 ? -1 : 0;
            store.handleStartPublichCb(id, "info", code, code == 0 ? "success" : "failed");
            store.handleStartPublichCb(id, "again", code, "success");  // a second result: no call
        }
    });
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) {
            // Nothing is checked in this loop; it only keeps reads of the stream and device tables
            // overlapping with the caller's and the vendor's changes.
            std::vector<VKLIVE::StreamStat> stats;
            store.getStreamStatList(stats);
            std::vector<CInternalStore::LinkPtr> copies;
            store.copyStreamDevices(copies);
            Streams pushed;
            store.getPushedStreams(pushed);
            store.findStream("1001", true);
        }
    });

    // Sized once, since atomics can be neither copied nor moved and the vector could not grow.
    std::vector<std::atomic<int>> calls(kStreams);
    std::vector<std::shared_ptr<CStream>> streams;
    for (int i = 0; i < kStreams; ++i) {
        auto stream = PushStream(1000 + i, 7001);
        stream->setPublishName("key" + std::to_string(i));
        streams.push_back(stream);
        const Streams list{stream};
        store.updateStream(&list, nullptr, true);
        const auto mic = store.findDeviceById("mic" + std::to_string(i));
        const auto cam = store.findDeviceById("cam" + std::to_string(i));
        store.startPublishing(stream, mic, cam);
        // Set before the number is posted, so the vendor cannot report an outcome that has no
        // callback yet. It captures store and calls by reference, which holds because the vendor
        // is joined before either goes away.
        store.setStartPublishCb(stream, [&store, &calls, stream, mic, cam, i](int code, const std::string&) {
            ++calls[i];
            store.startPublish(stream, mic, cam, code == 0 ? 1 : 0);
        });
        requests.Post(i);
        // Looks up a stream from an earlier round, whose outcome the vendor may be handling right
        // now: round 8 asks for key4.
        store.findStream("key" + std::to_string(i / 2), true);
    }
    // Queued behind all the stream numbers, so the vendor reports each outcome before it ends.
    requests.Post(-1);
    vendor.join();
    stop.store(true);
    reader.join();

    for (int i = 0; i < kStreams; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(1, calls[i].load());
        const bool failed = i % 3 == 0;
        // Stream 3 failed: state 0, no longer found by its publish name, camera free. Stream 4
        // succeeded: state 2, still found, camera in use.
        EXPECT_EQ(failed ? 0 : 2, streams[i]->state());
        EXPECT_EQ(!failed, store.findStream("key" + std::to_string(i), true) != nullptr);
        EXPECT_EQ(!failed, store.findDeviceById("cam" + std::to_string(i))->isInUse());
    }
}

}  // namespace
