// The audio/video service double keeps the real service's contract: each Stop and Start answers once, later, on the
// UI thread, and Stop's answer is logged.
#include <gtest/gtest.h>

#include <thread>

#include "Module/ModuleManager.h"
#include "Module/ModuleRegistrar.h"
#include "Service/Thread/ThreadService.h"
#include "src/Service/Doubles/FakeAVService.h"
#include "src/Service/Doubles/FakeApp.h"
#include "src/Service/Thread/TrdTestSupport.h"
#include "win/DebugOutput.h"

namespace {

// The registrars are members, so their rows exist before SetUp loads the modules and are still
// there when TearDown frees them.
class FakeAVServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ModuleManager::LoadAll();
        av_ = Get<IAVService>();
        ASSERT_NE(av_, nullptr);
    }
    void TearDown() override { ModuleManager::Free(); }

    ModuleManager::TestScope scope_;
    ModuleRegistrar<FakeApp> appRow_;
    ModuleRegistrar<FakeAVService> avRow_;
    ModuleRegistrar<ThreadService> trdRow_;
    IAVService* av_ = nullptr;
};

TEST_F(FakeAVServiceTest, StopThenStartAnswerOnceEachOnTheUiThreadAfterTheCallReturns) {
    // The script is set through Create and the calls go through av_, so both must reach the same
    // object. The codes 0 and 7 differ so that a swapped answer would show.
    FakeAVService::Create()->stopCode = 0;
    FakeAVService::Create()->startCode = 7;
    FakeAVService::Create()->startText = "no device";
    win::DebugOutputCapture capture;
    const auto ui = std::this_thread::get_id();
    struct Answer {
        int calls = 0;
        int code = -1;
        std::string text;
        std::thread::id thread;
    } stop, start;
    // Both callbacks write to locals by reference, so the answers have to arrive before the test
    // returns. Each one adds 1 to the old count, which makes a repeated answer visible as 2.
    av_->Stop([&](int code, const std::string& text) {
        stop = {stop.calls + 1, code, text, std::this_thread::get_id()};
    });
    av_->Start([&](int code, const std::string& text) {
        start = {start.calls + 1, code, text, std::this_thread::get_id()};
    });
    EXPECT_EQ(stop.calls, 0) << "answers come later, never inside the call";
    ASSERT_TRUE(trdtest::PumpUntil([&] { return stop.calls > 0 && start.calls > 0; }));
    // PumpUntil stops as soon as both counts are above zero; one more pump lets a duplicate answer
    // arrive before the exact counts are checked.
    trdtest::PumpOnce();
    EXPECT_EQ(stop.calls, 1);
    EXPECT_EQ(start.calls, 1);
    EXPECT_EQ(stop.code, 0);
    EXPECT_EQ(start.code, 7);
    EXPECT_EQ(start.text, "no device");
    EXPECT_EQ(stop.thread, ui);
    EXPECT_EQ(start.thread, ui);
    bool logged = false;
    // Only Stop's line can match, since the text includes its name and code 0.
    for (const auto& line : capture.Strings())
        logged = logged || line.find(L"Stop|cbProxy|Dispatch. code = 0, msg = ") != std::wstring::npos;
    EXPECT_TRUE(logged);
    EXPECT_EQ(FakeAVService::Create()->stopCalls, 1);
    EXPECT_EQ(FakeAVService::Create()->startCalls, 1);
}

}  // namespace
