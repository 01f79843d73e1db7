// Pulled streams under concurrent use: the client starts, stops and changes a stream and sets the pull volume while
// the player's functions run (frames, and error statuses whose restarts replace the player on threads of their own).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "common/LibraryThreads.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "libonair/LiveRequestTestSupport.h"
#include "libonair/LogCapture.h"
#include "libonair/SdkProbe.h"
#include "player/PlayerControls.h"
#include "player/PlayerSDK.h"
#include "support/UnusedPort.h"

namespace {

using namespace NS_VelkanliveSdk;

TEST(SdkPullRaceTest, ClientCallsAndPlayerFunctionsMeetWithoutRaces) {
    constexpr int kRounds = 8;
    constexpr int kFrames = 120;
    onair_test::LogCapture log;  // keeps the per-call lines off the output
    onair_test::ResetLiveRequest();
    vktest::UnusedPort port;
    onair_test::SdkProbe sdk;
    sdk.m_meeting.store(true);
    PushStreamInfo s;
    s.sn = "race";
    s.uid = "u";
    s.sid = 31;
    s.st = 1001;
    s.t = 1;
    s.dn = "127.0.0.1:" + std::to_string(port.Port());
    s.can = "live";
    s.ss = static_cast<int>(ELiveStreamState::LSS_BREAK);  // stays in the table when stopped
    std::shared_ptr<PushStreamInfo> info = LiveRequest::getInstance()->streamInfoAdd(s);
    ASSERT_EQ(0, sdk.StartPullStream("race", LIVE_STREAM_TC_ORIGINAL));

    std::thread player([&] {
        std::vector<uint8_t> pixels(2 * 2 * 4, 1);
        playersdk::Bitmap bitmap;
        bitmap.width = 2;
        bitmap.height = 2;
        bitmap.format = playersdk::kBitmapBgra;
        bitmap.size = static_cast<int32_t>(pixels.size());
        bitmap.data = pixels.data();
        for (int i = 1; i <= kFrames; ++i) {
            onair_test::SdkProbe::PlayerFrameFn(true, &bitmap, info.get());
            if (i % 30 == 0) {
                onair_test::SdkProbe::PlayerStatusFn(playersdk::kStatusReadError,
                                                     reinterpret_cast<void*>(intptr_t{31}));
            }
        }
    });
    for (int round = 0; round < kRounds; ++round) {
        sdk.StartPullStream("race", LIVE_STREAM_TC_ORIGINAL);
        sdk.SetPullStreamVolume(static_cast<float>(round));
        sdk.ChangePullStreamQuality("race", LIVE_STREAM_TC_ORIGINAL);
        sdk.StopPullStream("race");
    }
    player.join();
    VKLIVE_COMMON::LibraryThreads().Join();
    EXPECT_EQ(0, info->getPullRoad());
    info.reset();
    onair_test::ResetLiveRequest();
}

// Callers reading the remote figures they were handed while others ask anew: a record handed out is never written.
TEST(SdkPullRaceTest, RemoteFiguresAreReadWhileOthersAskAnew) {
    constexpr int kReads = 2000;
    onair_test::ResetLiveRequest();
    onair_test::SdkProbe sdk;
    PushStreamInfo s;
    s.sn = "remote";
    s.sid = 32;
    std::shared_ptr<PushStreamInfo> info = LiveRequest::getInstance()->streamInfoAdd(s);
    info->setPlayer(std::make_shared<playersdk::PlayerSDK>());
    std::vector<std::thread> callers;
    std::atomic<int64_t> sum{0};
    for (int t = 0; t < 3; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < kReads; ++i) {
                const RemoteVideoInfo* video = sdk.GetRemoteVideoInfo("remote");
                const RemoteAudioInfo* audio = sdk.GetRemoteAudioInfo("remote");
                if (video != nullptr) sum += video->width + video->height + video->fps;
                if (audio != nullptr) sum += audio->sampleRate + audio->channels;
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(0, sum.load());  // a player that found nothing
    info.reset();
    onair_test::ResetLiveRequest();
}

}  // namespace
