// The join worker of the core-library engine on the manual clock: messages taken at once while it waits and 200 ms
// apart while it works, the join completion only in mode 2, join-live enabled only in mode 1, unknown messages logged,
// and a leave ending it during its wait.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "SdkProbe.h"
#include "SdkServerSupport.h"
#include "libVkLiveSdk/VKLiveThread.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "win/Clock.h"

namespace {

using onair_test::LogCapture;
using onair_test::SdkProbe;

constexpr uint32_t kWaitMs = 10000;
constexpr uint32_t kSpacingMs = 200;

class SdkJoinWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        sdk_ = std::make_unique<SdkProbe>();
        sdk_->SetLiveRoomEventCallback(&events_);
        sdk_->m_roomEntering.store(true);
        ASSERT_TRUE(sdk_->Start(true, nullptr));
        ASSERT_TRUE(Waiting(kWaitMs));
    }
    void TearDown() override { sdk_.reset(); }

    // Waits (real time) until `pred` holds.
    static bool Eventually(const std::function<bool()>& pred) {
        for (int i = 0; i < 4000; ++i) {
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return pred();
    }
    // Whether the worker blocks on the clock until `ms` from now (its message wait or its pause).
    bool Waiting(uint64_t ms) {
        return Eventually([&] { return clock_->PendingDeadline() == clock_->NowMs() + ms; });
    }
    void Post(win::UINT message, win::WPARAM param = 0) {
        ASSERT_TRUE(NS_VelkanliveSdk::VKLiveThread::postThreadMessage(sdk_.get(), message, param, 0));
    }
    bool Handled(win::UINT unknown) { return log_.Contains("AVC not support msg:" + std::to_string(unknown)); }
    bool Ended() {
        int code = 0;
        return sdk_->GetExitCode(&code) && code != NS_VelkanliveSdk::VKLiveThread::kStillActive;
    }

    win::ScopedManualClock clock_;
    LogCapture log_;
    onair_test::RecordingRoomEvent events_;
    std::unique_ptr<SdkProbe> sdk_;
};

TEST_F(SdkJoinWorkerTest, AMessageDuringTheWaitIsTakenAtOnceAndQueuedOnes200MsApart) {
    Post(2001);
    ASSERT_TRUE(Eventually([&] { return Handled(2001); }));
    ASSERT_TRUE(Waiting(kSpacingMs));
    Post(2002);
    Post(2003);
    clock_->Advance(kSpacingMs - 1);
    ASSERT_TRUE(Waiting(1));
    EXPECT_FALSE(Handled(2002));
    clock_->Advance(1);
    ASSERT_TRUE(Eventually([&] { return Handled(2002); }));
    ASSERT_TRUE(Waiting(kSpacingMs));
    EXPECT_FALSE(Handled(2003));
    clock_->Advance(kSpacingMs);
    ASSERT_TRUE(Eventually([&] { return Handled(2003); }));
    // With nothing queued after the pause the worker waits again, and a new message is taken at once.
    ASSERT_TRUE(Waiting(kSpacingMs));
    clock_->Advance(kSpacingMs);
    ASSERT_TRUE(Waiting(kWaitMs));
    Post(2004);
    EXPECT_TRUE(Eventually([&] { return Handled(2004); }));
    EXPECT_EQ(1u, log_.Count("AVC not support msg:2004"));
}

TEST_F(SdkJoinWorkerTest, TheJoinCompletesOnlyInModeTwo) {
    {
        std::lock_guard<std::mutex> lock(sdk_->m_joinRequestLock);
        sdk_->m_joinRequests.push_back({"guest", 5, 1});
    }
    sdk_->reqLM.store(true);
    sdk_->m_joinLive.store(true);
    for (int mode : {0, 1}) {
        sdk_->lm.store(mode);
        Post(1526);
        ASSERT_TRUE(Eventually([&] { return log_.Count("joinCompelte. lmState:" + std::to_string(mode)) == 1; }));
        ASSERT_TRUE(Waiting(kSpacingMs));
        clock_->Advance(kSpacingMs);
        EXPECT_TRUE(sdk_->reqLM.load());
        EXPECT_FALSE(sdk_->m_hasComplete.load());
    }
    sdk_->lm.store(2);
    for (int round = 1; round <= 2; ++round) {
        Post(1526);
        ASSERT_TRUE(Eventually([&] { return log_.Count("joinCompelte. lmState:2") == static_cast<size_t>(round); }));
        ASSERT_TRUE(Waiting(kSpacingMs));
        clock_->Advance(kSpacingMs);
        {
            std::lock_guard<std::mutex> lock(sdk_->m_joinRequestLock);
            EXPECT_TRUE(sdk_->m_joinRequests.empty());
        }
        EXPECT_FALSE(sdk_->reqLM.load());
        EXPECT_TRUE(sdk_->m_hasComplete.load());
    }
    EXPECT_EQ(1u, log_.Count("sdk:startPushStream first complete join live."));
    EXPECT_EQ(2, sdk_->lm.load());  // the completion leaves the mode as it is
}

TEST_F(SdkJoinWorkerTest, JoinLiveIsEnabledAndReportedOnlyInModeOne) {
    for (int mode : {0, 2, 1}) {
        sdk_->lm.store(mode);
        Post(1525);
        ASSERT_TRUE(Eventually(
            [&] { return log_.Contains("joinSwitchEnd.ResponeJoinRequest lmState:" + std::to_string(mode)); }));
        ASSERT_TRUE(Waiting(kSpacingMs));
        clock_->Advance(kSpacingMs);
        EXPECT_EQ(mode == 1, sdk_->m_joinLive.load());
    }
    EXPECT_EQ((std::vector<std::string>{"completeJoin:0"}), events_.Take());
}

TEST_F(SdkJoinWorkerTest, AnAgreementIsAnsweredOnlyOnceTheModeIsSet) {
    {
        std::lock_guard<std::mutex> lock(sdk_->m_joinRequestLock);
        sdk_->m_joinRequests.push_back({"guest", 5, 1});
    }
    // Mode 0: the agreement is not answered; an unknown request number answers nobody either.
    Post(1524, 5);
    ASSERT_TRUE(Eventually([&] { return log_.Contains("joinSwitchStart.ResponeJoinRequest lmState:0"); }));
    ASSERT_TRUE(Waiting(kSpacingMs));
    clock_->Advance(kSpacingMs);
    sdk_->lm.store(2);
    Post(1524, 6);
    ASSERT_TRUE(Eventually([&] { return log_.Contains("joinSwitchStart.ResponeJoinRequest lmState:2"); }));
    ASSERT_TRUE(Waiting(kSpacingMs));
    EXPECT_FALSE(log_.Contains("anchor respone join live"));
    // The known number in mode 2 answers the guest and completes the join right after.
    clock_->Advance(kSpacingMs);
    Post(1524, 5);
    ASSERT_TRUE(Eventually([&] { return log_.Contains("anchor respone join live. lmState:2"); }));
    ASSERT_TRUE(Waiting(kSpacingMs));
    clock_->Advance(kSpacingMs);
    ASSERT_TRUE(Eventually([&] { return log_.Contains("joinCompelte. lmState:2"); }));
    std::lock_guard<std::mutex> lock(sdk_->m_joinRequestLock);
    EXPECT_TRUE(sdk_->m_joinRequests.empty());
}

TEST_F(SdkJoinWorkerTest, ALeaveEndsTheWorkerDuringItsWait) {
    // The flag alone ends it at the end of its wait.
    sdk_->m_roomEntering.store(false);
    clock_->Advance(kWaitMs - 1);
    ASSERT_TRUE(Waiting(1));
    EXPECT_FALSE(Ended());
    clock_->Advance(1);
    EXPECT_TRUE(Eventually([&] { return Ended(); }));
    EXPECT_TRUE(log_.Contains("join thread Leave worker."));
    sdk_->Stop();

    // A leave stops it at once, without the clock, also during the pause after a message.
    sdk_->m_roomEntering.store(true);
    ASSERT_TRUE(sdk_->Start(true, nullptr));
    ASSERT_TRUE(Waiting(kWaitMs));
    Post(2001);
    ASSERT_TRUE(Eventually([&] { return Handled(2001); }));
    ASSERT_TRUE(Waiting(kSpacingMs));
    sdk_->m_roomEntering.store(false);
    sdk_->Stop();
    EXPECT_FALSE(sdk_->IsRunning());
    EXPECT_TRUE(log_.Contains("join thread msg:2001 EXIT."));
}

TEST_F(SdkJoinWorkerTest, ReleaseAndUnInitStopAndJoinTheWorkerAtOnce) {
    // Neither waits for the clock: the worker is gone when they return, also while it pauses after a message.
    const std::vector<std::pair<const char*, std::function<void()>>> stops = {
        {"Release", [&] { sdk_->Release(); }},
        {"unInitSdk", [&] { sdk_->unInitSdk(nullptr); }},
    };
    for (const auto& [name, stop] : stops) {
        SCOPED_TRACE(name);
        if (!sdk_->IsRunning()) {
            sdk_->m_roomEntering.store(true);
            ASSERT_TRUE(sdk_->Start(true, nullptr));
        }
        ASSERT_TRUE(Waiting(kWaitMs));
        Post(2001);
        ASSERT_TRUE(Eventually([&] { return log_.Count("AVC not support msg:2001") == 1; }));
        ASSERT_TRUE(Waiting(kSpacingMs));
        stop();
        EXPECT_FALSE(sdk_->IsRunning());
        EXPECT_FALSE(sdk_->m_roomEntering.load());
        EXPECT_EQ(1u, log_.Count("join thread msg:2001 EXIT."));
        log_.Clear();
    }
}

// A process that leaves while its SDK object is still in a room: the worker ends before the static objects made until
// it started go, not only when the SDK object itself goes after them.
TEST(SdkJoinWorkerExitTest, TheProcessObjectsWorkerEndsBeforeEarlierStaticObjectsGo) {
    vktest::TempDir dir("join_worker_exit");
    const std::string log = dir.File("child.log");
    EXPECT_EQ(0, vktest::ChildProcess::Run({VK_JOIN_WORKER_EXIT_CHILD}, log)) << dir.Read("child.log");
}

TEST_F(SdkJoinWorkerTest, TheOwnAgreementCarriesTheUserIdCutToItsField) {
    sdk_->m_userId = std::string(95, 'x');
    Post(1529);
    ASSERT_TRUE(Eventually([&] { return log_.Contains("sdk:Im onRespondJoinLive[108]"); }));
    EXPECT_FALSE(log_.Contains("command 108 carries its start"));
    ASSERT_TRUE(Waiting(kSpacingMs));
    clock_->Advance(kSpacingMs);
    sdk_->m_userId = std::string(120, 'x');
    Post(1529);
    EXPECT_TRUE(Eventually([&] { return log_.Count("sdk:Im onRespondJoinLive[108]") == 2; }));
    EXPECT_TRUE(log_.Contains("the user id is longer than 95 characters, command 108 carries its start"));
}

}  // namespace
