// The real engine under threads at once (a synthetic camera and tone under Xvfb, a push to nginx), also run under
// ThreadSanitizer: video and audio information read on several threads while the frame thread asks for its target
// size; the microphone opened and closed while its tone flows through the capture callback and the shared audio
// output mixes; a push started and stopped at every moment while the figures are read. Each ends with every thread
// of the engine joined; the IM manager's group entries are joined once the room is left.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "im/ImHub.h"
#include "libim/TXIM.h"
#include "libonair/ImTestSupport.h"
#include "libonair/livecontrol/EnginePush.h"
#include "support/RtmpServer.h"

// ThreadSanitizer's suppressions for this program, for what happens inside uninstrumented libraries whose own
// synchronisation it cannot follow: the global core draws through Mesa's software driver on its graphics thread, and
// libobs counts the references of an encoder packet with atomics of its own (a packet the output holds is freed by
// whichever thread lets go of it last).
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:swrast_dri.so\n"
           "race:obs_encoder_packet_release\n";
}

// libobs leaves the thread that ends an output's data capture unjoined once it has finished (it joins it only while
// it still runs), so ThreadSanitizer's leak report at exit would name libobs's thread. The engine's own joins are what
// these tests count (the RTMP output's and the IM manager's unjoined threads, the process's threads after UnInit).
extern "C" const char* __tsan_default_options() { return "report_thread_leaks=0"; }

namespace {

constexpr int kReaders = 3;

class PushEngineRaceTest : public onair_test::EnginePushTest {};

// Runs `work` on `count` threads until `done` is set, then joins them.
class Readers {
public:
    Readers(int count, const std::function<void()>& work) {
        for (int i = 0; i < count; ++i)
            threads_.emplace_back([this, work] {
                while (!done_.load()) work();
            });
    }
    ~Readers() { Stop(); }
    void Stop() {
        done_ = true;
        for (std::thread& thread : threads_)
            if (thread.joinable()) thread.join();
    }

private:
    std::atomic<bool> done_{false};
    std::vector<std::thread> threads_;
};

}  // namespace

TEST_F(PushEngineRaceTest, InformationIsReadOnManyThreadsWhileTheDevicesRun) {
    ASSERT_NO_FATAL_FAILURE(OpenCameraAndMic());
    std::atomic<int> seen{0};
    {
        Readers readers(kReaders, [&] {
            const NS_VelkanliveSdk::LocalVideoInfo* video = engine().getVideoInfo(1);
            const NS_VelkanliveSdk::LocalAudioInfo* audio = engine().getAudioInfo(3);
            if (video != nullptr && video->width == kWidth && audio != nullptr && audio->sampleRate > 0) seen++;
        });
        // The camera reopened: a new frame thread reads the target size while the readers ask.
        for (int round = 0; round < 3; ++round) {
            ASSERT_EQ(engine().closeCamera(), 0);
            ASSERT_EQ(engine().openCamera(camera_.c_str()), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    EXPECT_GT(seen.load(), 0);
    EndEngine();
}

TEST_F(PushEngineRaceTest, TheMicrophoneOpensAndClosesWhileItsToneFlowsAndAPushMixesIt) {
    vktest::RtmpServer server;
    ASSERT_TRUE(server.Ok()) << server.Log();
    ASSERT_NO_FATAL_FAILURE(StartCameraPush(server.Url("mic"), 0));
    Readers figures(1, [&] {
        engine().getPushBitrate(kCameraPush);
        engine().getAudioInfo(kCameraPush);
    });
    for (int round = 0; round < 10; ++round) {
        ASSERT_EQ(engine().closeMic(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(engine().openMic(mic_.c_str()), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(WaitSent(15)) << "the push goes on";
    figures.Stop();
    EXPECT_EQ(engine().stopPush(kCameraPush, ""), 0);
    EndEngine();
}

TEST_F(PushEngineRaceTest, PushesStartAndStopAtEveryMomentWhileTheirFiguresAreRead) {
    vktest::RtmpServer server;
    ASSERT_TRUE(server.Ok()) << server.Log();
    ASSERT_NO_FATAL_FAILURE(OpenCameraAndMic());
    Readers figures(kReaders, [&] {
        engine().getPushBitrate(kCameraPush);
        engine().getDroppedFramesPercent(kCameraPush);
        engine().getVideoInfo(kCameraPush);
    });
    for (int delayMs : {0, 1, 5, 20, 50, 100, 300}) {
        if (StartPush(kCameraPush, server.Url("moment")) != 0) continue;
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        EXPECT_EQ(engine().stopPush(kCameraPush, ""), 0);
    }
    figures.Stop();
    EndEngine();
}

TEST(ImEntryRaceTest, AGroupEntrysThreadIsJoinedWhenTheGroupIsLeft) {
    im::ImHub::Instance().Reset();
    auto* manager = static_cast<TXIM*>(IMManager::getInstance());
    ASSERT_EQ(0, manager->init("1400000001", "", nullptr, nullptr, nullptr, nullptr, "/tmp/imlog", "biz_"));
    manager->login(onair_test::LoginInfo("biz_me"));
    for (int round = 0; round < 3; ++round) {
        manager->EntryChatGroup("room");
        ASSERT_TRUE(manager->WaitEntryThreads(10'000)) << "the join request is made";
        manager->QuitChatGroup("room");
        EXPECT_EQ(manager->UnjoinedEntryThreads(), 0u) << "round " << round;
    }
    ASSERT_TRUE(im::ImHub::Instance().Drain());
    im::ImHub::Instance().Reset();
}
