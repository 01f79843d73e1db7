// The room engine's merge-switch worker under uninit: an uninit while a switch waits for a stop joins the worker; the
// switch ends with a result, 0 when no answer came, while the vendor's stop answer may arrive on another thread.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/LibraryThreads.h"
#include "libVKLive/LiveRequest.h"
#include "libim/IMLiveSysMsg.h"
#include "libonair/LiveServerFixture.h"
#include "libonair/libVKLive/MergeSwitchTestSupport.h"

namespace {

constexpr char kStopPushPath[] = "/live/sdk/pausePush2.do";
constexpr char kOk[] = R"({"code":"0","msg":"ok","data":{}})";

class MergeSwitchRaceTest : public onair_test::LiveServerFixture, public onair_test::RoomEngineHarness {
protected:
    void SetUp() override {
        LiveServerFixture::SetUp();
        business->setEnv(1);
        business->reset();
        onair_test::ClearStoreStreams();
        Reply(kStopPushPath, kOk);
    }
    void TearDown() override {
        StopEngine();
        onair_test::ClearStoreStreams();
        onair_test::Waiter::WaitRequestsEnded();
        business->reset();
        LiveServerFixture::TearDown();
    }
    VKLIVE_INTER::LiveRequest* business = VKLIVE_INTER::LiveRequest::getInstance();
};

TEST_F(MergeSwitchRaceTest, UninitDuringASwitchJoinsTheWorker) {
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        onair_test::SwitchRoomHandler room;
        onair_test::RecordingSwitchSdk sdk{room.log};
        StartEngine();
        live().setRoomHandler(&room);
        CVKLiveTestAccess::SetSwitchSdk(*engine, &sdk);
        CVKLiveTestAccess::StartMergeWorker(*engine);
        SelectVendor();
        onair_test::LinkPushedStream(77, "k1", onair_test::StoreDevice(1, "m1"), onair_test::StoreDevice(4, "c1"));

        NS_VelkanliveSdk::LiveSysMsgMergeCMD command(300);
        command.spf = 2;
        command.tpf = 0;
        command.ts = 1;
        IMSender sender{};
        engine->onSysMsg(sender, &command);
        std::string vendorId;
        for (int i = 0; i < 4000 && vendorId.empty(); ++i) {
            const auto calls = api->CallsOf("stopPublish");
            if (!calls.empty()) vendorId = calls[0].args[0];
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(vendorId.empty());
        // Odd rounds: the vendor's answer races the uninit; even rounds: no answer, so only the uninit ends the wait.
        const bool answer = round % 2 == 1;
        std::thread late([&] {
            if (answer) engine->onStopPublish(vendorId.c_str(), 0);
        });
        live().uninit();
        late.join();
        const auto events = room.log.Events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ("start", events.front());
        EXPECT_EQ(0u, events.back().rfind("result:", 0));
        if (!answer) {
            EXPECT_EQ((std::vector<std::string>{"start", "result:0"}), events);
        }
        live().setRoomHandler(nullptr);
        StopEngine();
        onair_test::ClearStoreStreams();
        onair_test::Waiter::WaitRequestsEnded();
        VKLIVE_COMMON::LibraryThreads().Join();  // the ended request threads
    }
}

}  // namespace
