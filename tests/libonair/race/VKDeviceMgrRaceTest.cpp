// The device and stream book under concurrent use: refreshes racing with open-state flips, look-ups and stream
// updates from other threads (also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "liveMerge/impl_zego/VKDeviceMgr.h"

using VKLiveMerge::MergeDeviceItem;
using VKLiveMergeInter::STREAM_INFO;
using VKLiveMergeInter::VKDeviceMgr;

namespace {

constexpr int kRounds = 2000;

MergeDeviceItem Camera(const std::string& id) {
    MergeDeviceItem item;
    item.kind = 4;
    item.deviceId = id;
    item.deviceName = id;
    return item;
}

TEST(VKDeviceMgrRaceTest, RefreshesRacingWithOpenStateAndLookUps) {
    VKDeviceMgr book;
    // Filled before any thread starts, so the checks on c2 and on the list size hold from the
    // first round.
    book.UpdateDeviceList(4, {Camera("c1"), Camera("c2")});
    std::atomic<int> opened{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            // c1 and c2 are in both lists, only in swapped order, while c3 comes and goes with
            // every other refresh.
            if (i % 2 == 0) {
                book.UpdateDeviceList(4, {Camera("c1"), Camera("c2"), Camera("c3")});
            } else {
                book.UpdateDeviceList(4, {Camera("c2"), Camera("c1")});
            }
        }
    });
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                auto record = book.FindDevice(4, t == 0 ? "c1" : "c3");
                // Only c3 can be missing. A record that was found is used after the look-up has
                // returned, when a refresh may already have dropped c3 from the list.
                if (!record) {
                    continue;
                }
                record->SetOpen();
                if (record->IsOpen()) {
                    ++opened;
                }
                record->SetClosed();
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            std::vector<MergeDeviceItem> items;
            book.GetDeviceList(4, &items);
            // A reader may see two or three cameras, but never a list caught halfway through a
            // refresh.
            EXPECT_GE(items.size(), 2u);
            auto any = book.FindDeviceAnyKind("c2");
            // A failed assertion here returns from this lambda only, so the other threads still
            // run to their end.
            ASSERT_TRUE(any);
            EXPECT_EQ(any->id.size(), 32u);
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            STREAM_INFO info;
            // Type alternates by two and id by three, so an id changes type between updates: s0 is
            // type 5 in round 0 and type 8 in round 3.
            info.type = i % 2 == 0 ? 5 : 8;
            info.streamId = "s" + std::to_string(i % 3);
            info.deviceIds = {"c1", "m1"};
            book.UpdateStreamInfo(info);
            book.GetStreamDevInfo("m1");
            book.FindStreamByMain(true);
            if (i % 5 == 0) {
                book.DelStreamInfo(info.streamId);
            }
        }
    });
    for (auto& thread : threads) {
        thread.join();
    }
    // Rules out a run in which the look-ups found nothing to open.
    EXPECT_GT(opened.load(), 0);
    auto c1 = book.FindDevice(4, "c1");
    ASSERT_TRUE(c1);
    // Only one thread flips c1 and it closes it last, so an open record here would mean a refresh
    // brought back an old state.
    EXPECT_FALSE(c1->IsOpen());
}

}  // namespace
