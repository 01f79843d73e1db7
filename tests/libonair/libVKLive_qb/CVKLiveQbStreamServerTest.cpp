// The SDK object's vendor-road publishing over the real room engine, the loopback back end and the scripted vendor:
// the client's completion answers once on success, on a refusal inside the room engine and on a vendor failure; the
// published keys follow the results; a merge switch's republish under its old key hands its result to the stage once;
// the round change answers success and failure; the log-upload stage sends the current log.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "libVKLive/LiveRequest.h"
#include "libVKLive/impl/internal/CInternalStore.h"
#include "libonair/LiveServerFixture.h"
#include "libonair/SdkServerSupport.h"
#include "libonair/libVKLive/RoomEngineTestSupport.h"
#include "libonair/libVKLive_qb/QbStreamProbe.h"
#include "support/TempDir.h"

namespace {

using onair_test::Outcome;
using onair_test::SdkCalls;
using onair_test::Waiter;
using VKLIVE_INTER::CInternalStore;
using VKLIVE_INTER::CStream;

constexpr char kApplyPath[] = "/live/sdk/applyPushStream.do";
constexpr char kStartPushPath[] = "/live/sdk/startPush2.do";
constexpr char kStopPushPath[] = "/live/sdk/pausePush2.do";
constexpr char kChangePath[] = "/live/sdk/changeAnchor.do";
constexpr char kUploadDirect[] = "/up/upload/uploadLogDirect.do";
constexpr char kOk[] = R"({"code":"0","msg":"ok","data":{}})";
// The one push stream has streamId 77, the id under which the vendor's start and stop reports come
// back. kVendorId has to stay equal to it, or those reports would match no stream.
constexpr char kOnePush[] = R"({"code":"0","msg":"ok","data":{"encrypt":0,
    "pushStreams":[{"streamType":2001,"streamId":77,"streamName":"p77","url":"rtmp://h/a/p77"}],
    "pullStreams":[]}})";
constexpr char kVendorId[] = "77";

// The SDK object with the core engine's log file reachable.
class LogSdk : public onair_test::StreamSdk {
public:
    using StreamSdk::StreamSdk;
    using VelkanLiveSDKImpl::installLogHandler;
    using VelkanLiveSDKImpl::m_logFile;
};

// A publish runs in two halves here: the scripted back end answers the HTTP requests, then the
// test plays the vendor by posting a start or stop report on the vendor's thread. Completions can
// therefore arrive on another thread, so the tests wait before they check them.
class CVKLiveQbStreamServerTest : public onair_test::LiveServerFixture, public onair_test::RoomEngineHarness {
protected:
    void SetUp() override {
        LiveServerFixture::SetUp();
        business->setEnv(1);
        business->reset();
        StartEngine();
        CVKLiveTestAccess::SetUserId(*engine, "me");
        SelectVendor();
        api->SetDevices(1, {Item(1, "m1")});
        api->SetDevices(4, {Item(4, "c1")});
        // The mask 1 | 4 = 5 covers the two kinds listed just above, "m1" under kind 1 and "c1"
        // under kind 4. The vendor's lists have to be set before this refresh reads them.
        ASSERT_EQ(0, engine->refreshDeviceLists(1 | 4));
        business->setRoomMergeType(2);
        sdk = std::make_unique<LogSdk>(engine.get());
        ASSERT_TRUE(sdk->vendorSelected());
        CVKLiveTestAccess::SetInMergeRoom(*engine, true);
    }
    // Requests end first because their completions may still use the SDK object. That object was
    // built on a plain pointer to the engine, so it is destroyed before StopEngine.
    void TearDown() override {
        Waiter::WaitRequestsEnded();
        sdk.reset();
        // The store is a shared instance that outlives the fixture. The predicate matches only the
        // push stream with the scripted id, so other entries are not touched.
        store->findStream([](const CStream& s) { return s.isPush() && s.idText() == kVendorId; }, true);
        StopEngine();
        business->reset();
        LiveServerFixture::TearDown();
    }
    // A device that a test does not pass through here counts as not open, and publishing it is
    // refused with -2001.
    void Open(int kind, const std::string& id) {
        store->openDevice(kind, id, 1, 0);
        store->openDevice(kind, id, 0, 0);
    }
    bool WaitCalls(const std::string& name, size_t count = 1) {
        // Polls for at most 4000 * 5 ms = 20 seconds, since the vendor call follows back-end
        // replies handled on other threads. The list is read once more after the loop, so a call
        // that arrives during the last sleep still counts.
        for (int i = 0; i < 4000 && api->CallsOf(name).size() < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return api->CallsOf(name).size() >= count;
    }
    void VendorStarted(int code) {
        OnVendorThread([&] { engine->onStartPublish(kVendorId, "msid77", code); });
    }
    void VendorStopped(int code) {
        OnVendorThread([&] { engine->onStopPublish(kVendorId, code); });
    }

    VKLIVE_INTER::LiveRequest* business = VKLIVE_INTER::LiveRequest::getInstance();
    CInternalStore* store = CInternalStore::getInstance();
    std::unique_ptr<LogSdk> sdk;
};

TEST_F(CVKLiveQbStreamServerTest, PublishAnswersOnceAndItsKeyCountsUntilItsStop) {
    Open(4, "c1");
    Open(1, "m1");
    Reply(kApplyPath, kOnePush);
    Reply(kStartPushPath, kOk);
    Reply(kStopPushPath, kOk);
    char key[33] = {};
    Outcome started;
    // The key is written before the call returns, long before the vendor answers: its length is
    // checked without waiting. The 33-byte buffer holds 32 characters and the terminator.
    sdk->startPushStream("c1;m1", 2, key, started.Fn());
    EXPECT_EQ(32u, std::string(key).size());
    ASSERT_TRUE(WaitCalls("startPublish"));
    // Both devices reached the vendor's publish.
    const std::string devices = api->CallsOf("startPublish")[0].args.at(0);
    // Either order passes, because the test fixes which devices are published together and not the
    // sequence in which they are joined.
    EXPECT_TRUE(devices == "c1,m1" || devices == "m1,c1") << devices;
    VendorStarted(0);
    ASSERT_TRUE(started.Wait());
    EXPECT_EQ(0, started.Calls()[0].first);
    EXPECT_EQ((std::vector<std::string>{key}), sdk->Published());
    EXPECT_EQ(0u, sdk->StartEntries());

    Outcome stopped;
    EXPECT_EQ(0, sdk->stopPushStream(key, stopped.Fn()));
    ASSERT_TRUE(WaitCalls("stopPublish"));
    VendorStopped(0);
    ASSERT_TRUE(stopped.Wait());
    EXPECT_EQ(0, stopped.Calls()[0].first);
    EXPECT_TRUE(sdk->Published().empty());
    EXPECT_EQ(0u, sdk->StopEntries());
    EXPECT_EQ(0, sdk->GetPushBandwidth(nullptr));
    // Waiting for the outstanding requests gives a late second completion time to show up, so the
    // two counts below prove "once" and not just "at least once".
    Waiter::WaitRequestsEnded();
    EXPECT_EQ(1u, started.Calls().size());
    EXPECT_EQ(1u, stopped.Calls().size());
}

// The room engine refuses inside its startPublish (devices not open, no vendor): the client hears it once.
TEST_F(CVKLiveQbStreamServerTest, RefusalInsideTheRoomEnginesPublishReachesTheClientOnce) {
    char key[33] = {};
    Outcome notOpen;
    // There is no wait after this call: the refusal runs the completion before startPushStream
    // returns. It also comes before any back-end request, hence the request count of 0.
    sdk->startPushStream("c1", 1, key, notOpen.Fn());
    EXPECT_EQ((SdkCalls{{-2001, "not open"}}), notOpen.Calls());
    EXPECT_EQ(0u, sdk->StartEntries());
    EXPECT_EQ(0u, server.RequestCount());
}

// The vendor's code 9 has to arrive unchanged, the start entry has to be gone, and the key written
// at the start must not remain among the published ones.
TEST_F(CVKLiveQbStreamServerTest, VendorFailureReachesTheClientOnceAndPublishesNothing) {
    Open(4, "c1");
    Reply(kApplyPath, kOnePush);
    char key[33] = {};
    Outcome started;
    sdk->startPushStream("c1", 1, key, started.Fn());
    ASSERT_TRUE(WaitCalls("startPublish"));
    VendorStarted(9);
    ASSERT_TRUE(started.Wait());
    EXPECT_EQ(9, started.Calls()[0].first);
    EXPECT_TRUE(sdk->Published().empty());
    EXPECT_EQ(0u, sdk->StartEntries());
}

// Stage 3 of a switch to the vendor: the stream is published again under its old key; the stage hears the result of
// the vendor's publish once, and the key counts as published.
TEST_F(CVKLiveQbStreamServerTest, SwitchRepublishUnderTheOldKeyHandsThePublishResultToTheStageOnce) {
    Open(4, "c1");
    Open(1, "m1");
    Reply(kApplyPath, kOnePush);
    Reply(kStartPushPath, kOk);
    // The completion runs on another thread, so both values are atomic. The start value -99
    // differs from the expected 0, so a completion that never ran cannot pass as a success.
    std::atomic<int> calls{0};
    std::atomic<int> result{-99};
    Waiter w;
    auto& handler = static_cast<VKLIVE::RoomEventHandler&>(*sdk);
    const std::string oldKey = "0123456789abcdef0123456789abcdef";
    handler.onMergeTypeChanged(3, "m1;c1", 2, oldKey.c_str(), [&](int code) {
        result = code;
        ++calls;
        w.Signal();
    });
    ASSERT_TRUE(WaitCalls("startPublish"));
    // The publish has reached the vendor but has no result yet. The stage must not be told before
    // the vendor's report below.
    EXPECT_EQ(0, calls.load());
    VendorStarted(0);
    ASSERT_TRUE(w.Wait());
    EXPECT_EQ(1, calls.load());
    EXPECT_EQ(0, result.load());
    EXPECT_EQ((std::vector<std::string>{oldKey}), sdk->Published());
    EXPECT_TRUE(CVKLiveTestAccess::PublishedKeys(*engine) >= 1u);
    Waiter::WaitRequestsEnded();
    EXPECT_EQ(1, calls.load());
}

TEST_F(CVKLiveQbStreamServerTest, SwitchRepublishFailureReachesTheStageOnce) {
    Open(4, "c1");
    Reply(kApplyPath, kOnePush);
    std::atomic<int> calls{0};
    std::atomic<int> result{-99};
    Waiter w;
    static_cast<VKLIVE::RoomEventHandler&>(*sdk).onMergeTypeChanged(3, "c1", 1, "oldKey", [&](int code) {
        result = code;
        ++calls;
        w.Signal();
    });
    ASSERT_TRUE(WaitCalls("startPublish"));
    VendorStarted(9);
    ASSERT_TRUE(w.Wait());
    EXPECT_EQ(9, result.load());
    EXPECT_TRUE(sdk->Published().empty());
    // Devices not open: refused inside the room engine, once.
    calls = 0;
    // This completion signals no waiter, because the refusal for the unopened "m1" is delivered
    // inside the call. The counter was set back to 0, so 1 means this call alone.
    static_cast<VKLIVE::RoomEventHandler&>(*sdk).onMergeTypeChanged(3, "m1", 1, "otherKey", [&](int code) {
        result = code;
        ++calls;
    });
    EXPECT_EQ(1, calls.load());
    EXPECT_EQ(-2001, result.load());
}

TEST_F(CVKLiveQbStreamServerTest, RoundChangeAnswersSuccessAndTheBackEndsFailure) {
    Reply(kChangePath, kOk);
    Outcome round;
    EXPECT_EQ(0, sdk->ChangeRoleWhenRound(true, round.Fn()));
    ASSERT_TRUE(round.Wait());
    EXPECT_EQ((SdkCalls{{0, "succ"}}), round.Calls());
    // Replaces the scripted answer for the same path. The back end's code is the string "7", and
    // the client receives it as the integer 7.
    Reply(kChangePath, R"({"code":"7","msg":"no"})");
    Outcome failed;
    sdk->ChangeRoleWhenRound(true, failed.Fn());
    ASSERT_TRUE(failed.Wait());
    ASSERT_EQ(1u, failed.Calls().size());
    EXPECT_EQ(7, failed.Calls()[0].first);
    EXPECT_NE("succ", failed.Calls()[0].second);
    // One request per call: the failed change is not sent a second time.
    EXPECT_EQ(2u, server.RequestsTo(kChangePath).size());
}

TEST_F(CVKLiveQbStreamServerTest, LogUploadStageSendsTheCurrentLog) {
    vktest::TempDir dir{"qbupload"};
    NS_VelkanliveSdk::AnalyticsConfig analytics;
    // The "/up" prefix has to match the start of kUploadDirect, since the upload address is built
    // from this base.
    analytics.uploadUrl = Url("/up");
    lr->setAnalyticsConfig(analytics);
    Reply(kUploadDirect, kOk);
    sdk->SetLogPath(dir.Path().c_str());
    sdk->installLogHandler();
    const std::string current = sdk->m_logFile.currentName();
    ASSERT_FALSE(current.empty());
    int calls = 0;
    // The stage is answered before the call returns, while the upload is still a request of its
    // own. That is why the test waits for the requests before it looks at what the server
    // received.
    static_cast<VKLIVE::RoomEventHandler&>(*sdk).onMergeTypeChanged(4, nullptr, 0, nullptr, [&](int) { ++calls; });
    EXPECT_EQ(1, calls);
    Waiter::WaitRequestsEnded();
    // A multiset keeps duplicates, so a log sent twice would give a count of 2. Other files may be
    // among the uploads without failing the check.
    std::multiset<std::string> sent;
    for (const auto& request : server.RequestsTo(kUploadDirect)) sent.insert(request.Header("file"));
    EXPECT_EQ(1u, sent.count(current));
}

}  // namespace
