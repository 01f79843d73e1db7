// The SDK object's listeners and stored completions under concurrent use: a listener replaced while another thread
// calls through it, and a completion that two threads race to take.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "libonair/LogCapture.h"
#include "libonair/SdkProbe.h"

namespace {

using namespace NS_VelkanliveSdk;

class CountingListener : public ILiveQuestionEvent {
public:
    void OnReceiveLiveMessage(const char*, int, void*) override { calls.fetch_add(1); }
    std::atomic<int> calls{0};
};

// One thread sends 2000 messages while another keeps swapping the two listeners. Both listeners
// outlive the joins, so a call still running on the one just swapped out touches a live object.
TEST(SdkListenerRaceTest, EveryCallReachesExactlyOneOfTheSwappedListeners) {
    constexpr int kCalls = 2000;
    onair_test::LogCapture log;  // keeps the per-message lines off the output
    onair_test::SdkProbe sdk;
    CountingListener first;
    CountingListener second;
    sdk.SetLiveQuestionCallback(&first, nullptr);
    std::atomic<bool> done{false};
    std::thread caller([&] {
        for (int i = 0; i < kCalls; ++i) sdk.onReceiveLiveMessage("m", 1);
        done = true;
    });
    std::thread swapper([&] {
        // first is already installed, so the swaps begin with second.
        bool useSecond = true;
        while (!done.load()) {
            sdk.SetLiveQuestionCallback(useSecond ? static_cast<ILiveQuestionEvent*>(&second) : &first, nullptr);
            useSecond = !useSecond;
        }
    });
    caller.join();
    swapper.join();
    // A single call that reached neither listener would make the sum 1999, one that reached both
    // 2001.
    EXPECT_EQ(kCalls, first.calls.load() + second.calls.load());
}

TEST(SdkListenerRaceTest, StoredCompletionIsTakenByExactlyOneThread) {
    constexpr int kRounds = 200;
    onair_test::SdkProbe sdk;
    std::atomic<int> calls{0};
    for (int round = 0; round < kRounds; ++round) {
        // Stored before either thread starts and after the last round's threads are joined, so
        // each round has one completion for two takers.
        sdk.m_listeners.store(ClientListeners::Slot::EnterRoom, [&](int, const char*) { calls.fetch_add(1); });
        auto take = [&] {
            SdkCompletion fn = sdk.m_listeners.take(ClientListeners::Slot::EnterRoom);
            // The thread that loses the race gets an empty completion and must not call it.
            if (fn) fn(0, "enter live room succ");
        };
        std::thread a(take);
        std::thread b(take);
        a.join();
        b.join();
    }
    EXPECT_EQ(kRounds, calls.load());
}

}  // namespace
