// Tearing the Zego adapter down while its event workers, the reconnect wait and the frame producers run: uninit and
// destruction join every thread, and no callback reaches a freed adapter.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "libonair/liveMerge/ZegoAdapterFixture.h"
#include "zego/LiveRoom.h"

namespace onair_test {
namespace {

using ZegoAdapterRaceTest = ZegoAdapterTest;

// Busy state: streams announced by a peer, a reconnect wait, screen capture feeding the local callback and the
// external capture device, and a thread rendering remote frames into the adapter.
class Busy {
public:
    Busy(ZegoAdapterTest& test, VKLiveMergeInter::CVKLiveAPI_Zego& adapter, FrameLog& frames) : adapter_(adapter) {
        other_ = zego::ZegoHub::Instance().AddPeer();
        other_->Login("u2", "User Two", "room1");
        for (int i = 0; i < 4; ++i) {
            other_->Publish("s" + std::to_string(i));
        }
        adapter.SetLocalVideoCallback(&FrameLog::Callback, &frames);
        adapter.SetRemoteVideoCallback(&FrameLog::Callback, &frames);
        std::vector<VKLiveMerge::MergeDeviceItem> screens;
        adapter.getDeviceList(8, &screens);
        if (!screens.empty()) {
            adapter.openScreen(screens[0].deviceId.c_str(), nullptr, nullptr);
        }
        adapter.OnTempBroken(1, "room1");
        render_ = std::thread([this] {
            std::vector<uint8_t> y(16, 1), u(4, 2), v(4, 3);
            unsigned char* planes[3] = {y.data(), u.data(), v.data()};
            int lengths[3] = {16, 4, 4};
            int strides[4] = {4, 2, 2, 0};
            while (!stop_.load()) {
                adapter_.OnVideoRenderCallback(planes, lengths, "s1", 4, 4, strides, ZEGO::AV::kPixelFormatI420);
            }
        });
        (void)test;
    }
    // Stops the test's own render thread (the SDK's threads are the adapter's to stop).
    void StopRender() {
        stop_.store(true);
        render_.join();
    }
    ~Busy() {
        if (render_.joinable()) {
            StopRender();
        }
    }

private:
    VKLiveMergeInter::CVKLiveAPI_Zego& adapter_;
    std::shared_ptr<zego::ZegoPeer> other_;
    std::atomic<bool> stop_{false};
    std::thread render_;
};

TEST_F(ZegoAdapterRaceTest, UninitAndDestructionJoinEveryThread) {
    StartInRoom();
    FrameLog frames;
    Busy busy(*this, *adapter, frames);
    ASSERT_TRUE(frames.WaitFor(2));
    adapter->uninit(nullptr);
    EXPECT_EQ(peer->RunningWorkers(), 0u);
    busy.StopRender();
    peer.reset();
    adapter.reset();
    EXPECT_TRUE(callback.EventsOf("onDisconnect").empty());
}

TEST_F(ZegoAdapterRaceTest, DestructionWithoutUninitUnregistersAmidFrames) {
    StartInRoom();
    FrameLog frames;
    Busy busy(*this, *adapter, frames);
    ASSERT_TRUE(frames.WaitFor(2));
    busy.StopRender();
    peer.reset();
    adapter.reset();
    const size_t seen = frames.Count();
    // The capture goes on in the SDK; nothing reaches the freed adapter's callbacks.
    ASSERT_TRUE(Hub().Drain());
    EXPECT_EQ(frames.Count(), seen);
}

TEST_F(ZegoAdapterRaceTest, CameraFramesThroughTheFilterWhilePausingSendingAndLeaving) {
    StartInRoom();
    auto viewer = Hub().AddPeer();
    ASSERT_EQ(viewer->Login("viewer", "Viewer", "room1"), 0);
    AddCamera("cam1", "Camera 1");
    std::vector<VKLiveMerge::MergeDeviceItem> cameras;
    adapter->getDeviceList(4, &cameras);
    FrameLog preview;
    adapter->SetPreVideoCallback(&FrameLog::Callback, &preview);
    adapter->openCamera("cam1", nullptr);
    adapter->startPublish({"cam1"}, "s1");
    ASSERT_TRUE(Hub().Drain());
    ASSERT_EQ(viewer->Play("s1"), 0);
    ASSERT_TRUE(preview.WaitFor(2));
    std::thread toggler([&] {
        for (int i = 0; i < 50; ++i) {
            adapter->pausePublish("s1", 4);
            adapter->resumePublish("s1", 4);
            adapter->sendSEIMsg("abc", 3, 1);
        }
    });
    toggler.join();
    // While paused, what reaches the peer is black.
    adapter->pausePublish("s1", 4);
    const size_t seen = viewer->FrameCount("s1");
    ASSERT_TRUE(viewer->WaitUntil([&] { return viewer->FrameCount("s1") >= seen + 3; }));
    const auto last = viewer->Frames("s1").back();
    EXPECT_EQ(last->Data()[0], 0);
    EXPECT_EQ(last->Data().back(), 128);
    adapter->LeaveRoom();
    adapter->uninit(nullptr);
    peer.reset();
    adapter.reset();
}

}  // namespace
}  // namespace onair_test
