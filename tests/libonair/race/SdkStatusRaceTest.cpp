// The status queries from several threads at once: the first latency queries resolve the target together, and the
// push bit rates write the last rate and the records' rates while other queries read them; the latency query running
// into an uninitialisation that takes the ping probe away; the queries of a device and a stream that are closed and
// stopped meanwhile.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "avcore/AvCore.h"
#include "avcore/AvCoreHub.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "libVkLiveSdk/VelkanLiveInternal.h"
#include "libonair/LiveRequestTestSupport.h"
#include "libonair/RecordingLiveControl.h"
#include "libonair/SdkProbe.h"
#include "util/CPing.h"

namespace {

using namespace NS_VelkanliveSdk;

// The probe over a plain UDP socket: Ping and GetResult work, the echo requests go nowhere, no thread.
class UdpPing : public VKLIVE_COMMON::CPing {
public:
    UdpPing() { UseSocketForTest(socket(AF_INET, SOCK_DGRAM, 0)); }
};

TEST(SdkStatusRaceTest, ConcurrentQueriesShareTheTargetAndTheRates) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    onair_test::ResetLiveRequest();
    avcore::AvCoreHub::Instance().Reset();
    auto engine = std::make_shared<onair_test::RecordingLiveControl>();
    engine->SetPushBitrate(-1.0);  // nothing measured: every rate is not available
    SetLiveControl(engine);
    LiveRequest::getInstance()->setPushHost("192.0.2.7");
    ASSERT_EQ(0, VKL::AVCORE::Init(1, "", 0));
    avcore::AvCoreHub::Instance().ScriptQos(31, 15, 0);
    onair_test::SdkProbe sdk;
    for (const char* key : {"k1", "k2"}) {
        auto device = std::make_shared<DeviceInfoEx>();
        VelkanLiveInternal::makeIds(device.get(), std::string("dev-") + key);
        device->kindBits = VelkanLiveSDKImpl::kKindCamera;
        device->numId = key[1] == '1' ? 101 : 102;
        auto link = std::make_shared<StreamDeviceInfo>();
        VelkanLiveInternal::setLinkDevice(link, device);
        auto stream = std::make_shared<StreamInfoEx>();
        stream->streamKey = key;
        stream->streamId = 31;
        VelkanLiveInternal::use(link, stream);
        sdk.m_vtSDInfoList.push_back(link);
        sdk.m_mapStopStreamByKey[key] = false;
    }

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&sdk, t] {
            for (int i = 0; i < kRounds; ++i) {
                int grade = 0;
                switch ((i + t) % 4) {
                    case 0:
                        EXPECT_EQ(-1.0, sdk.GetPingLatency(&grade));
                        break;
                    case 1:
                        EXPECT_EQ(-1, sdk.GetPushBandwidth(nullptr));
                        break;
                    case 2:
                        sdk.LM = i % 2;  // join-live comes and goes: the core library's figures, then the local ones
                        EXPECT_EQ(-1, sdk.GetPushBandwidth("k1"));
                        break;
                    default:
                        EXPECT_EQ(0, sdk.GetPushStreamStat(nullptr));
                        break;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    SetLiveControl(nullptr);
    avcore::AvCoreHub::Instance().Reset();
    onair_test::ResetLiveRequest();
}

TEST(SdkStatusRaceTest, LatencyQueriesRunIntoUninitialisation) {
    onair_test::ResetLiveRequest();
    auto engine = std::make_shared<onair_test::RecordingLiveControl>();
    SetLiveControl(engine);
    LiveRequest::getInstance()->setPushHost("192.0.2.7");
    for (int round = 0; round < 20; ++round) {
        onair_test::SdkProbe sdk;
        sdk.m_initSdk = true;
        sdk.m_ping = std::make_shared<UdpPing>();
        std::atomic<int> queries{0};
        std::atomic<bool> done{false};
        std::thread querier([&] {
            while (!done.load() || queries.load() < 2) {
                int grade = -1;
                EXPECT_EQ(-1.0, sdk.GetPingLatency(&grade));
                EXPECT_EQ(2, grade);
                queries.fetch_add(1);
            }
        });
        while (queries.load() == 0) std::this_thread::yield();
        EXPECT_EQ(0, sdk.unInitSdk(nullptr));
        done.store(true);
        querier.join();
        EXPECT_EQ(nullptr, sdk.m_ping);
    }
    SetLiveControl(nullptr);
    onair_test::ResetLiveRequest();
}

TEST(SdkStatusRaceTest, QueriesOfADeviceAndAStreamThatAreClosedAndStoppedMeanwhile) {
    onair_test::ResetLiveRequest();
    avcore::AvCoreHub::Instance().Reset();
    auto engine = std::make_shared<onair_test::RecordingLiveControl>();
    engine->SetPushBitrate(300.0);
    SetLiveControl(engine);
    ASSERT_EQ(0, VKL::AVCORE::Init(1, "", 0));
    avcore::AvCoreHub::Instance().ScriptQos(31, 15, 700);
    onair_test::SdkProbe sdk;
    auto device = std::make_shared<DeviceInfoEx>();
    VelkanLiveInternal::makeIds(device.get(), "dev-k1");
    device->kindBits = VelkanLiveSDKImpl::kKindCamera;
    device->numId = 101;
    auto link = std::make_shared<StreamDeviceInfo>();
    VelkanLiveInternal::setLinkDevice(link, device);
    auto stream = std::make_shared<StreamInfoEx>();
    stream->streamKey = "k1";
    stream->streamId = 31;
    VelkanLiveInternal::use(link, stream);
    sdk.m_vtSDInfoList.push_back(link);
    sdk.m_mapStopStreamByKey["k1"] = false;
    const std::string deviceId = device->identifier;

    std::atomic<bool> done{false};
    // Stopping the push unbinds the stream and closing the device resets the link's device, both under the table's
    // lock, as the push and device roads do; the next round brings them back.
    std::thread churn([&] {
        for (int i = 0; i < 300; ++i) {
            {
                std::lock_guard<std::mutex> lock(sdk.m_vtSDInfoListLock);
                VelkanLiveInternal::unbindStream(sdk.m_vtSDInfoList, stream);
                VelkanLiveInternal::resetLinkDevice(link);
            }
            std::lock_guard<std::mutex> lock(sdk.m_vtSDInfoListLock);
            VelkanLiveInternal::setLinkDevice(link, device);
            VelkanLiveInternal::use(link, stream);
        }
        done.store(true);
    });
    std::vector<std::thread> queries;
    for (int t = 0; t < 2; ++t) {
        queries.emplace_back([&, t] {
            while (!done.load()) {
                sdk.LM = t;  // the core library's figure and the local engine's
                const int rate = sdk.GetPushBandwidth("k1");
                EXPECT_TRUE(rate == 0 || rate == 700 || rate == 300) << rate;
                const LocalVideoInfo* video = sdk.GetLocalVideoInfo(deviceId.c_str());
                EXPECT_EQ(nullptr, video);  // the engine has no video record
                EXPECT_GE(sdk.GetDroppedFramesPercent("k1"), 0.0);
            }
        });
    }
    churn.join();
    for (std::thread& thread : queries) thread.join();
    SetLiveControl(nullptr);
    avcore::AvCoreHub::Instance().Reset();
    onair_test::ResetLiveRequest();
}

}  // namespace
