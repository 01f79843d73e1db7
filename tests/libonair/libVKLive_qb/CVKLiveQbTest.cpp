// The SDK object over a room engine of its own: construction, the routing rule over the operations the object
// answers itself (no vendor: the core engine's operation with the same arguments and its result; a vendor: the room
// engine's operation or the fixed answer), the operations that go to both engines, the join-live pending test, the
// object's own room events and the room engine's VKLiveHandler reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libonair/LogCapture.h"
#include "libonair/SdkServerSupport.h"
#include "libonair/libVKLive/RoomEngineTestSupport.h"
#include "libonair/libVKLive_qb/QbTestSupport.h"

namespace {

using NS_VelkanliveSdk::VelkanLiveSDKImpl;
using onair_test::LogCapture;
using onair_test::QbUnderTest;

// The tests drive one SDK object built over the fixture's room engine. They choose a road by
// changing the engine's merge selection, call the object, and compare the answer with the core
// engine's operation, the room engine's value or a fixed value. Handler registration is checked
// through captured log text, so this helper prints an address with %p for comparison with what the
// engine logs. The engine has to exist before the object and outlive it, because the object
// registers its handlers on construction and takes them back on destruction.
std::string Pointer(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

class CVKLiveQbTest : public onair_test::RoomEngineTest {
protected:
    // The base fixture comes first because it provides the engine that the object's constructor
    // registers its handlers with.
    void SetUp() override {
        RoomEngineTest::SetUp();
        sdk = std::make_unique<QbUnderTest>(engine.get());
    }
    // The object goes before the base fixture, since its destruction still calls into the engine
    // to clear the handlers.
    void TearDown() override {
        sdk.reset();
        RoomEngineTest::TearDown();
    }
    // Selection 2 stands for the vendor road and 0 for the core road. The check confirms that the
    // object sees the change. A failed ASSERT leaves only this helper, so the calling test would
    // still run on.
    void Road(bool vendor) {
        CVKLiveTestAccess::Proxy(*engine).selectMerge(vendor ? 2 : 0);
        ASSERT_EQ(vendor, sdk->vendorSelected());
    }
    // Gives the object as its base class. A call qualified with the class name, as in
    // Core().VelkanLiveSDKImpl::GetLogPath(), bypasses any override and runs the core engine's
    // operation on the same object, which supplies the expected value for the routed call.
    VelkanLiveSDKImpl& Core() { return *sdk; }

    // Held by pointer so that a test can destroy and rebuild the object while the engine lives on.
    std::unique_ptr<QbUnderTest> sdk;
};

TEST_F(CVKLiveQbTest, ConstructionHandsTheEngineTheObjectsHandlersAndAdaptMode) {
    // The object from SetUp has already registered its handlers. Dropping it before the capture
    // starts leaves the engine with none, which is why the old value in the log is (nil).
    sdk.reset();
    LogCapture log;
    sdk = std::make_unique<QbUnderTest>(engine.get());
    // The cast matters: with several base classes, each handler base can sit at its own address
    // inside the object, and the log shows the handler's address. The text is built now because
    // the object is gone when it is compared again below.
    const std::string live = Pointer(&static_cast<VKLIVE::VKLiveHandler&>(*sdk));
    const std::string device = Pointer(&static_cast<VKLIVE::VKDeviceHandler&>(*sdk));
    EXPECT_TRUE(log.Contains("live handler (nil) -> " + live));
    EXPECT_TRUE(log.Contains("device handler (nil) -> " + device));
    EXPECT_TRUE(CVKLiveTestAccess::AdaptMode(*engine));
    // Going, the object takes its handlers back: the engine outlives it.
    sdk.reset();
    EXPECT_TRUE(log.Contains("live handler " + live + " -> (nil)"));
    EXPECT_TRUE(log.Contains("device handler " + device + " -> (nil)"));
    // Leaves the fixture as SetUp left it, with an object over the engine.
    sdk = std::make_unique<QbUnderTest>(engine.get());
}

// The room and message handlers stay with the engine after the client clears its sink and IM callback, so the object
// takes them back when it goes whatever the client last registered.
TEST_F(CVKLiveQbTest, GoingTakesBackTheRoomAndMessageHandlersAfterTheClientClearedItsCallbacks) {
    onair_test::RecordingRoomEvent events;
    sdk->SetLiveRoomEventCallback(&events);
    sdk->SetLiveRoomEventCallback(nullptr);
    sdk->SetIMCallback(nullptr);
    // Both addresses have to be taken while the object is still alive.
    const std::string room = Pointer(&static_cast<VKLIVE::RoomEventHandler&>(*sdk));
    const std::string message = Pointer(&static_cast<VKLIVE_COMMON::VKMessageHandler&>(*sdk));
    // Capture starts after the callbacks were cleared, so the lines matched below can only come
    // from the object's destruction.
    LogCapture log;
    sdk.reset();
    EXPECT_TRUE(log.Contains("room handler " + room + " -> (nil)"));
    EXPECT_TRUE(log.Contains("signal set callback old:" + message + " new:(nil)"));
    sdk = std::make_unique<QbUnderTest>(engine.get());
}

// Each row: what the operation answers on the core road (compared with the core engine's operation called directly)
// and on the vendor road.
TEST_F(CVKLiveQbTest, RoutedRowsAnswerFromTheEngineOfTheRoadTakenAtTheCall) {
    Core().SetLogLevel(400);
    // Set after the core level, so the engines hold 200 and 400 whichever of them the call above
    // reached. The differing values show which engine answered.
    engine->setLogLevel(200);
    engine->setLogPath("engine-logs/");
    struct Row {
        const char* name;
        std::function<void()> core;
        std::function<void()> vendor;
    };
    // Most vendor entries expect a fixed answer, null or zero. The log level, log path and version
    // entries read the room engine instead.
    const std::vector<Row> rows = {
        {"GetLogLevel", [&] { EXPECT_EQ(400, sdk->GetLogLevel()); }, [&] { EXPECT_EQ(200, sdk->GetLogLevel()); }},
        {"GetLogPath", [&] { EXPECT_STREQ(Core().VelkanLiveSDKImpl::GetLogPath(), sdk->GetLogPath()); },
         [&] { EXPECT_STREQ("engine-logs/", sdk->GetLogPath()); }},
        {"getVersion", [&] { EXPECT_STREQ(Core().VelkanLiveSDKImpl::getVersion(), sdk->getVersion()); },
         [&] { EXPECT_STREQ(engine->getVersion(), sdk->getVersion()); }},
        {"GetLocalVideoInfo",
         [&] { EXPECT_EQ(Core().VelkanLiveSDKImpl::GetLocalVideoInfo("c"), sdk->GetLocalVideoInfo("c")); },
         [&] { EXPECT_EQ(nullptr, sdk->GetLocalVideoInfo("c")); }},
        {"GetLocalAudioInfo",
         [&] { EXPECT_EQ(Core().VelkanLiveSDKImpl::GetLocalAudioInfo("m"), sdk->GetLocalAudioInfo("m")); },
         [&] { EXPECT_EQ(nullptr, sdk->GetLocalAudioInfo("m")); }},
        {"GetRemoteVideoInfo",
         [&] { EXPECT_EQ(Core().VelkanLiveSDKImpl::GetRemoteVideoInfo("s"), sdk->GetRemoteVideoInfo("s")); },
         [&] { EXPECT_EQ(nullptr, sdk->GetRemoteVideoInfo("s")); }},
        {"GetRemoteAudioInfo",
         [&] { EXPECT_EQ(Core().VelkanLiveSDKImpl::GetRemoteAudioInfo("s"), sdk->GetRemoteAudioInfo("s")); },
         [&] { EXPECT_EQ(nullptr, sdk->GetRemoteAudioInfo("s")); }},
        {"GetVideoOutPutInfo",
         [&] { EXPECT_EQ(Core().VelkanLiveSDKImpl::GetVideoOutPutInfo("c"), sdk->GetVideoOutPutInfo("c")); },
         [&] { EXPECT_EQ(nullptr, sdk->GetVideoOutPutInfo("c")); }},
        {"GetAudioOutPutInfo",
         [&] { EXPECT_EQ(Core().VelkanLiveSDKImpl::GetAudioOutPutInfo("m"), sdk->GetAudioOutPutInfo("m")); },
         [&] { EXPECT_EQ(nullptr, sdk->GetAudioOutPutInfo("m")); }},
        {"GetVideoEncodeMS",
         [&] { EXPECT_EQ(Core().VelkanLiveSDKImpl::GetVideoEncodeMS("s"), sdk->GetVideoEncodeMS("s")); },
         [&] { EXPECT_EQ(0, sdk->GetVideoEncodeMS("s")); }},
        {"GetAudioEncodeMS",
         [&] { EXPECT_EQ(Core().VelkanLiveSDKImpl::GetAudioEncodeMS("s"), sdk->GetAudioEncodeMS("s")); },
         [&] { EXPECT_EQ(0, sdk->GetAudioEncodeMS("s")); }},
        {"GetPushStreamStat",
         [&] { EXPECT_EQ(Core().VelkanLiveSDKImpl::GetPushStreamStat("s"), sdk->GetPushStreamStat("s")); },
         [&] { EXPECT_EQ(0, sdk->GetPushStreamStat("s")); }},
        {"GetDroppedFramesPercent",
         [&] { EXPECT_EQ(Core().VelkanLiveSDKImpl::GetDroppedFramesPercent("s"), sdk->GetDroppedFramesPercent("s")); },
         [&] { EXPECT_EQ(0.0, sdk->GetDroppedFramesPercent("s")); }},
        {"SetConfigValue",
         [&] {
             EXPECT_EQ(Core().VelkanLiveSDKImpl::SetConfigValue(5), sdk->SetConfigValue(5));
             EXPECT_EQ(5, sdk->m_configValue.load());
         },
         [&] {
             // The core pass runs first and leaves 5 here. The vendor call then answers 7, its own
             // argument, while the stored value stays 5.
             const int before = sdk->m_configValue.load();
             EXPECT_EQ(7, sdk->SetConfigValue(7));
             EXPECT_EQ(before, sdk->m_configValue.load());  // nothing reaches an engine
         }},
        {"SetPlayVideoStatusCallback", [&] { EXPECT_TRUE(sdk->SetPlayVideoStatusCallback("nope", nullptr, nullptr)); },
         [&] { EXPECT_TRUE(sdk->SetPlayVideoStatusCallback("nope", nullptr, nullptr)); }},
    };
    for (bool vendor : {false, true}) {
        Road(vendor);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (vendor ? " vendor" : " core"));
            (vendor ? row.vendor : row.core)();
        }
    }
    // The road follows the engine's selection at each call.
    Road(false);
    // Still 400 after the vendor pass.
    EXPECT_EQ(400, sdk->GetLogLevel());
}

TEST_F(CVKLiveQbTest, OperationsForBothEnginesReachBothWhateverTheRoad) {
    for (bool vendor : {false, true}) {
        SCOPED_TRACE(vendor ? "vendor" : "core");
        Road(vendor);
        // Each pass uses its own level, 300 and then 100, so a value left by the first pass cannot
        // satisfy the second.
        const int level = vendor ? 100 : 300;
        EXPECT_EQ(Core().VelkanLiveSDKImpl::SetLogLevel(level), sdk->SetLogLevel(level));
        EXPECT_EQ(level, engine->getLogLevel());
        EXPECT_EQ(level, Core().VelkanLiveSDKImpl::GetLogLevel());
        {
            // The engine's business client takes the first environment of the process only; it says so after.
            LogCapture envLog;
            sdk->SetEnvMode(vendor ? 3 : 1);
            // Either text passes, because an earlier pass or test in the same process may already
            // have fixed the environment.
            EXPECT_TRUE(envLog.Contains("set env(") || envLog.Contains(vendor ? " env:3/" : " env:1/"));
            // Unlike the business client, the object's own field follows each call: 1, then 3.
            EXPECT_EQ(vendor ? 3 : 1, sdk->m_env.load());
        }
        sdk->SetBizType(vendor ? 4 : 3);
        EXPECT_EQ(vendor ? 4 : 3, sdk->m_bizType.load());

        LogCapture log;
        onair_test::RecordingRoomEvent events;
        sdk->SetLiveRoomEventCallback(&events);
        // Only the new handler is matched. The old one differs between passes, since clearing the
        // sink leaves the room handler with the engine.
        EXPECT_TRUE(log.Contains("-> " + Pointer(&static_cast<VKLIVE::RoomEventHandler&>(*sdk))));
        // The recorder lives for one pass only, so it is unregistered before it goes out of scope.
        sdk->SetLiveRoomEventCallback(nullptr);
    }
}

TEST_F(CVKLiveQbTest, JoinLivePendingTestLogsTheOperationAndAnswersWhileTheCounterIsPositive) {
    LogCapture log;
    EXPECT_FALSE(sdk->joinLivePending("openCamera"));
    EXPECT_FALSE(log.Contains("m_bRequestingLianmainew"));
    sdk->m_bRequestingLianmainew = 1;
    EXPECT_TRUE(sdk->joinLivePending("openCamera"));
    EXPECT_TRUE(log.Contains("openCamera m_bRequestingLianmainew:1"));
    sdk->m_bRequestingLianmainew = 0;
    EXPECT_FALSE(sdk->joinLivePending("closeMic"));
    // The capture still holds the openCamera line from above, so a different operation name is
    // needed to show that a zero counter logs nothing.
    EXPECT_FALSE(log.Contains("closeMic"));
}

TEST_F(CVKLiveQbTest, OwnRoomEventsReachTheSinkOnlyWithAVendorAndASink) {
    onair_test::RecordingRoomEvent events;
    auto raise = [&] {
        sdk->onCompleteJoinLive(1);
        sdk->onChangeRoleJoinLive(2);
        sdk->onRoomEvent5(3, 4);
        sdk->onRoomEvent6(5, 6);
        sdk->onJoinLiveRequest("from", "room");
        sdk->onJoinLiveRespond(7, "from");
        sdk->onRound(8);
    };
    Road(true);
    raise();  // no sink
    sdk->SetLiveRoomEventCallback(&events);
    // Empties the recorder, so that the core road check below starts from nothing.
    events.Take();
    Road(false);
    raise();
    EXPECT_TRUE(events.Take().empty());
    Road(true);
    LogCapture log;
    raise();
    // Seven calls give five records, in call order: onRoomEvent5 and onRoomEvent6 leave none.
    EXPECT_EQ((std::vector<std::string>{"completeJoin:1", "roleChanged:2", "joinRequest:from:room",
                                        "joinRespond:7:from", "round:8"}),
              events.Take());
    // The room and user ids are blank because this test never enters a room.
    EXPECT_TRUE(log.Contains("--LM---onCompleteJoinLive rId: uId: result:1"));
    // The recorder is local to the test while the object lives until TearDown, so the pointer is
    // withdrawn here.
    sdk->SetLiveRoomEventCallback(nullptr);
}

TEST_F(CVKLiveQbTest, LiveHandlerReportsCallTheKeptDisconnectAndForceOfflineObjects) {
    struct Offline : NS_VelkanliveSdk::TVelkanIMForceOfflineCallBack {
        void OnForceOffline() override { ++count; }
        int count = 0;
    } offline;
    // The reports are raised through the handler interface, the way the room engine reaches the
    // object.
    auto& handler = static_cast<VKLIVE::VKLiveHandler&>(*sdk);
    handler.onDisconnect();  // nothing kept: nothing called
    handler.onForceOffline();
    onair_test::Outcome disconnect;
    sdk->SetDisConnectCallBack(disconnect.Fn());
    sdk->SetForceOfflineCallback(&offline);
    handler.onDisconnect();
    handler.onForceOffline();
    // One entry each, from the second pair of reports; the first pair came before anything was
    // registered.
    EXPECT_EQ((onair_test::SdkCalls{{8209, "stream disconnected"}}), disconnect.Calls());
    EXPECT_EQ(1, offline.count);
    // Init and uninit reports without a join waiting go nowhere.
    handler.onInit(0, "");
    // Nothing is checked afterwards: the test only needs both reports to return with no join
    // stored.
    handler.onUnInit(0, "success");
}

}  // namespace
