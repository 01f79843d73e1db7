// The custom-message sender under racing posters and a racing stop: each poster's sends run in its order, each runs
// at most once, on the sender thread, and every send is either run, dropped by the stop or refused after it.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "Service/AV/AVCustomMsgSender.h"

namespace {

TEST(AVCustomMsgSenderRace, PostersKeepTheirOrderAndAStopLosesNothingUncounted) {
    constexpr int kPosters = 4;
    constexpr int kSends = 300;
    for (int round = 0; round < 5; ++round) {
        AVCustomMsgSender sender;
        std::mutex mutex;
        std::vector<std::vector<int>> ran(kPosters);
        std::vector<std::thread::id> threads;
        std::atomic<int> refused{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> posters;
        for (int p = 0; p < kPosters; ++p) {
            posters.emplace_back([&, p] {
                while (!go.load()) std::this_thread::yield();
                for (int i = 0; i < kSends; ++i) {
                    const bool taken = sender.Post([&, p, i] {
                        std::lock_guard<std::mutex> lock(mutex);
                        ran[p].push_back(i);
                        threads.push_back(std::this_thread::get_id());
                    });
                    if (!taken) ++refused;
                }
            });
        }
        go.store(true);
        // The stop races the posters in later rounds; in the first it comes after them all.
        if (round == 0) {
            for (auto& t : posters) t.join();
        }
        const size_t dropped = sender.Stop();
        if (round != 0) {
            for (auto& t : posters) t.join();
        }
        size_t total = 0;
        for (int p = 0; p < kPosters; ++p) {
            for (size_t k = 1; k < ran[p].size(); ++k) EXPECT_LT(ran[p][k - 1], ran[p][k]);
            total += ran[p].size();
        }
        EXPECT_EQ(total + dropped + static_cast<size_t>(refused.load()), static_cast<size_t>(kPosters * kSends));
        for (const auto& id : threads) {
            EXPECT_EQ(id, threads.front());
            EXPECT_NE(id, std::this_thread::get_id());
        }
        EXPECT_FALSE(sender.Post([] {}));
        EXPECT_EQ(sender.Stop(), 0u);
    }
}

}  // namespace
