// The status queries from several threads at once: the first latency queries resolve the target together, and the
// push bit rates write the last rate and the records' rates while other queries read them.
#include <gtest/gtest.h>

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

namespace {

using namespace NS_VelkanliveSdk;

TEST(SdkStatusRaceTest, ConcurrentQueriesShareTheTargetAndTheRates) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    onair_test::ResetLiveRequest();
    avcore::AvCoreHub::Instance().Reset();
    auto engine = std::make_shared<onair_test::RecordingLiveControl>();
    engine->SetPushBitrate(-1.0);  // nothing measured: every query draws from the last rate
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
                        EXPECT_EQ(500.0, sdk.GetPingLatency(&grade));
                        break;
                    case 1:
                        EXPECT_GE(sdk.GetPushBandwidth(nullptr), 0);
                        break;
                    case 2:
                        sdk.LM = i % 2;  // join-live comes and goes: the core library's figures, then the local ones
                        EXPECT_GE(sdk.GetPushBandwidth("k1"), 0);
                        break;
                    default:
                        EXPECT_EQ(0, sdk.GetPushStreamStat(nullptr));
                        break;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_GE(sdk.m_lastPushBitrate.load(), 0);
    SetLiveControl(nullptr);
    avcore::AvCoreHub::Instance().Reset();
    onair_test::ResetLiveRequest();
}

}  // namespace
