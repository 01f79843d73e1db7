// The SDK object's init join fed from two threads at once, as the core engine's completion and the room engine's
// onInit arrive: the client is answered once per join, with the failing half's code and text, while a third thread
// replaces the kept disconnect function and the room engine reports a disconnect.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libonair/libVKLive/RoomEngineTestSupport.h"
#include "libonair/libVKLive_qb/QbTestSupport.h"

namespace {

using onair_test::QbUnderTest;

class CVKLiveQbRaceTest : public onair_test::RoomEngineTest {};

TEST_F(CVKLiveQbRaceTest, InitResultsOnTwoThreadsAnswerTheClientOncePerJoin) {
    constexpr int kRounds = 200;
    QbUnderTest sdk(engine.get());
    std::mutex mutex;
    std::vector<std::pair<int, std::string>> answers;
    std::atomic<bool> stop{false};
    std::thread keeper([&] {
        while (!stop.load()) {
            sdk.SetDisConnectCallBack([](int, const char*) {});
            static_cast<VKLIVE::VKLiveHandler&>(sdk).onDisconnect();
            sdk.SetDisConnectCallBack(nullptr);
        }
    });
    for (int round = 0; round < kRounds; ++round) {
        std::shared_ptr<QbUnderTest::EngineJoin> join = QbUnderTest::MakeJoin(false, [&](int code, const char* text) {
            std::lock_guard<std::mutex> lock(mutex);
            answers.emplace_back(code, text);
        });
        {
            std::lock_guard<std::mutex> lock(sdk.m_lock);
            sdk.m_pInitTask = join;
        }
        const bool coreFails = round % 2 == 1;
        std::thread room([&] { static_cast<VKLIVE::VKLiveHandler&>(sdk).onInit(0, ""); });
        std::thread core([&] { QbUnderTest::Report(join, coreFails ? 7000 : 0, coreFails ? "core text" : "ok"); });
        room.join();
        core.join();
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(static_cast<size_t>(round + 1), answers.size());
        EXPECT_EQ(coreFails ? 7000 : 0, answers.back().first);
        EXPECT_EQ(coreFails ? "core text" : "success", answers.back().second);
    }
    stop = true;
    keeper.join();
}

}  // namespace
