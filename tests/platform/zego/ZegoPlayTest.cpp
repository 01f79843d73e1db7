// The Zego stand-in's playing: a peer's announced stream played and rendered on the render thread, play answers,
// side information from a peer, the end of a play, and a render callback that does not keep up.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "ZegoFixture.h"
#include "zego/ExternalRender.h"
#include "zego/TestPattern.h"
#include "zego/ZegoCodes.h"

namespace {

using zego_test::ZegoFixture;

// Has a peer publish, send and stop streams while the client plays them through the public API,
// and checks what the client's callbacks and its own lists then say. Each test starts with the
// peer already logged in to room1; the client joins later, inside the test body. Play answers,
// frames and side information come back on other threads, so the tests wait for a log line before
// acting on an answer and drain the hub before counting frames. The last test swaps the log for a
// render callback that blocks, to see what happens to frames sent meanwhile.
class ZegoPlayTest : public ZegoFixture {
protected:
    void SetUp() override {
        ZegoFixture::SetUp();
        // The hub is used after the base setup has run. A failed login is a fatal failure here, so
        // gtest skips the test body.
        peer_ = Hub().AddPeer();
        ASSERT_EQ(peer_->Login("p1", "Peer", "room1"), 0);
    }

    std::shared_ptr<zego::ZegoPeer> peer_;
};

TEST_F(ZegoPlayTest, AnAnnouncedStreamIsPlayedAndRenderedOnTheRenderThread) {
    ZEGO::EXTERNAL_RENDER::SetVideoRenderType(ZEGO::AV::kVideoRenderTypeExternalI420);
    StartInRoom("room1");
    ASSERT_EQ(peer_->Publish("p-cam"), 0);
    ASSERT_TRUE(log.WaitForLine("OnStreamUpdated 2001 room1 [p-cam@p1]"));
    ASSERT_TRUE(ZEGO::LIVEROOM::StartPlayingStream("p-cam", nullptr, nullptr));
    ASSERT_TRUE(ZEGO::EXTERNAL_RENDER::EnableVideoRender(true, "p-cam"));
    ASSERT_TRUE(log.WaitForLine("OnPlayStateUpdate 0 p-cam"));
    ASSERT_TRUE(ZEGO::LIVEROOM::ActivateAudioPlayStream("p-cam", true));
    ASSERT_TRUE(ZEGO::LIVEROOM::ActivateVideoPlayStream("p-cam", true, -1));
    ASSERT_EQ(peer_->SendPatternFrame("p-cam", 100, 60, 9), 0);
    // The frame is rendered on another thread, so the count is read after the hub has drained.
    ASSERT_TRUE(Hub().Drain());
    const auto rendered = log.RenderedOf("p-cam");
    ASSERT_EQ(rendered.count, 1u);
    // Rows arrive padded: 100 luma pixels in a stride of 128, and 50 chroma pixels in a stride of
    // 64. A callback must step by the stride, not by the width.
    EXPECT_EQ(rendered.strides[0], 128);
    EXPECT_EQ(rendered.strides[1], 64);
    EXPECT_EQ(rendered.strides[2], 64);
    // Pattern 9 is built again here and compared byte for byte, so the picture itself is checked
    // and not just its arrival.
    EXPECT_EQ(rendered.last->Data(), zego::TestPattern::Make(100, 60, 9)->Data());
    // The render thread is neither the test's nor the event thread.
    ASSERT_EQ(rendered.threads.size(), 1u);
    const std::thread::id renderThread = *rendered.threads.begin();
    EXPECT_NE(renderThread, std::this_thread::get_id());
    // The log takes both kinds of callback, so its two threads are the event thread and the render
    // thread.
    EXPECT_EQ(log.Threads().size(), 2u);
    // Video switched off or rendering off: nothing is rendered.
    ASSERT_TRUE(ZEGO::LIVEROOM::ActivateVideoPlayStream("p-cam", false, -1));
    // Each switch is tried alone: frame 10 meets video off with rendering on, frame 11 meets video
    // on with rendering off. A count still at 1 shows that either one is enough to stop a frame.
    ASSERT_EQ(peer_->SendPatternFrame("p-cam", 100, 60, 10), 0);
    ASSERT_TRUE(Hub().Drain());  // the frame is delivered while video is still off
    ASSERT_TRUE(ZEGO::LIVEROOM::ActivateVideoPlayStream("p-cam", true, -1));
    ASSERT_TRUE(ZEGO::EXTERNAL_RENDER::EnableVideoRender(false, "p-cam"));
    ASSERT_EQ(peer_->SendPatternFrame("p-cam", 100, 60, 11), 0);
    ASSERT_TRUE(Hub().Drain());
    EXPECT_EQ(log.RenderedOf("p-cam").count, 1u);
    EXPECT_TRUE(NoCallbackOnThisThread());
}

// Outside a room the call itself returns false. Inside one it returns true even for a stream that
// cannot be played, and the refusal comes later as a code in OnPlayStateUpdate.
TEST_F(ZegoPlayTest, PlayAnswersZeroOnlyForAStreamPublishedInThePlayersRoom) {
    auto other = Hub().AddPeer();
    ASSERT_EQ(other->Login("p2", "Other", "room2"), 0);
    ASSERT_EQ(other->Publish("elsewhere"), 0);
    EXPECT_FALSE(ZEGO::LIVEROOM::StartPlayingStream("p-cam", nullptr, nullptr));  // not in a room
    StartInRoom("room1");
    ASSERT_EQ(peer_->Publish("p-cam"), 0);
    // A stream published in room2 gets the same code as one that does not exist.
    const struct {
        const char* stream;
        int want;
    } cases[] = {{"p-cam", 0}, {"elsewhere", zego::kErrStreamNotFound}, {"nothing", zego::kErrStreamNotFound}};
    for (const auto& c : cases) {
        ASSERT_TRUE(ZEGO::LIVEROOM::StartPlayingStream(c.stream, nullptr, nullptr));
        ASSERT_TRUE(log.WaitForLine("OnPlayStateUpdate " + std::to_string(c.want) + " " + c.stream)) << c.stream;
    }
    // The two refused plays leave no entry, which is why stopping "nothing" returns false below.
    EXPECT_EQ(Hub().Client().Played(), std::vector<std::string>{"p-cam"});
    EXPECT_FALSE(ZEGO::LIVEROOM::StopPlayingStream("nothing"));
    EXPECT_TRUE(ZEGO::LIVEROOM::StopPlayingStream("p-cam"));
    EXPECT_TRUE(Hub().Client().Played().empty());
}

TEST_F(ZegoPlayTest, SideInformationOfAPlayedStreamReachesTheClient) {
    StartInRoom("room1");
    ASSERT_EQ(peer_->Publish("p-cam"), 0);
    ASSERT_TRUE(ZEGO::LIVEROOM::StartPlayingStream("p-cam", nullptr, nullptr));
    ASSERT_TRUE(log.WaitForLine("OnPlayStateUpdate 0 p-cam"));
    ASSERT_EQ(peer_->SendSideInfo("p-cam", "quiz"), 0);
    // Four bytes precede the text: 00 00 03 EC, which is 1004 with the high byte first. The
    // explicit length 4 is needed because a string built from the bare literal would end at its
    // first zero byte.
    ASSERT_TRUE(log.WaitForLine("OnRecvMediaSideInfo p-cam " + std::string("\x00\x00\x03\xEC", 4) + "quiz"));
    EXPECT_EQ(peer_->SendSideInfo("not-mine", "x"), zego::kErrNotPublishing);
    EXPECT_TRUE(NoCallbackOnThisThread());
}

// StartPlayingStream is called once, before the stream goes away, and the frame sent after the
// second publish still renders. The three OnStreamUpdated lines are the publish, the unpublish and
// the publish again.
TEST_F(ZegoPlayTest, APlayOutlivesItsStreamAndReceivesItWhenPublishedAgain) {
    ZEGO::EXTERNAL_RENDER::SetVideoRenderType(ZEGO::AV::kVideoRenderTypeExternalI420);
    StartInRoom("room1");
    ASSERT_EQ(peer_->Publish("p-cam"), 0);
    ASSERT_TRUE(ZEGO::LIVEROOM::StartPlayingStream("p-cam", nullptr, nullptr));
    ASSERT_TRUE(ZEGO::EXTERNAL_RENDER::EnableVideoRender(true, "p-cam"));
    ASSERT_TRUE(log.WaitForLine("OnPlayStateUpdate 0 p-cam"));
    ASSERT_EQ(peer_->Unpublish("p-cam"), 0);
    ASSERT_EQ(peer_->Publish("p-cam"), 0);
    ASSERT_EQ(peer_->SendPatternFrame("p-cam", 16, 8, 1), 0);
    ASSERT_TRUE(Hub().Drain());
    EXPECT_EQ(log.RenderedOf("p-cam").count, 1u);
    EXPECT_EQ(log.LinesOf("OnStreamUpdated").size(), 3u);
}

// A render callback held on its first frame, as a slow window is: it keeps the pattern numbers of what it renders.
class HeldRender : public ZEGO::EXTERNAL_RENDER::IZegoVideoRenderCallback {
public:
    // Notes the frame's number before blocking, so a waiting test sees which frame is held. The
    // wait gives up the mutex, so the test can still call the other methods; once open_ is set,
    // later frames pass straight through.
    void OnVideoRenderCallback(unsigned char** planes, int*, const char*, int width, int height, int* strides,
                               ZEGO::AV::PixelFormat) override {
        auto frame = zego::I420Frame::FromPlanes(planes[0], strides[0], planes[1], strides[1], planes[2], strides[2],
                                                 width, height);
        std::unique_lock<std::mutex> lock(mutex_);
        numbers_.push_back(zego::TestPattern::IndexOf(*frame));
        entered_.notify_all();
        released_.wait(lock, [&] { return open_; });
    }
    // Returns false after 10 seconds without a frame. A frame that came before the call counts
    // too, because the condition looks at the stored numbers and not at the signal.
    bool WaitEntered() {
        std::unique_lock<std::mutex> lock(mutex_);
        return entered_.wait_for(lock, std::chrono::seconds(10), [&] { return !numbers_.empty(); });
    }
    // Nothing sets open_ back to false, so a second call does no harm; the test relies on that, as
    // its guard releases again at the end.
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        released_.notify_all();
    }
    std::vector<int> Numbers() {
        std::lock_guard<std::mutex> lock(mutex_);
        return numbers_;
    }

private:
    // Guards open_ and numbers_, which the render thread and the test both use.
    std::mutex mutex_;
    std::condition_variable entered_;
    std::condition_variable released_;
    bool open_ = false;
    std::vector<int> numbers_;
};

TEST_F(ZegoPlayTest, ARenderCallbackThatDoesNotKeepUpLosesTheOldestWholeFramesAndHoldsUpNoOne) {
    // Declared before the guard, so it is destroyed after it and the guard's destructor still has
    // a live object to release and unregister.
    HeldRender render;
    // Let go however the test ends, so the render thread never waits on a window that is gone.
    struct ReleaseAtEnd {
        HeldRender& render;
        ~ReleaseAtEnd() {
            render.Release();
            ZEGO::EXTERNAL_RENDER::SetVideoRenderCallback(nullptr);
        }
    } releaseAtEnd{render};
    ZEGO::EXTERNAL_RENDER::SetVideoRenderType(ZEGO::AV::kVideoRenderTypeExternalI420);
    StartInRoom("room1");
    ASSERT_EQ(peer_->Publish("p-cam"), 0);
    ASSERT_TRUE(ZEGO::LIVEROOM::StartPlayingStream("p-cam", nullptr, nullptr));
    ASSERT_TRUE(ZEGO::EXTERNAL_RENDER::EnableVideoRender(true, "p-cam"));
    ASSERT_TRUE(log.WaitForLine("OnPlayStateUpdate 0 p-cam"));
    ZEGO::EXTERNAL_RENDER::SetVideoRenderCallback(&render);
    // Frame 0 goes alone and is waited for, so it is already in the callback, not in the queue,
    // when the others arrive.
    ASSERT_EQ(peer_->SendPatternFrame("p-cam", 16, 8, 0), 0);
    ASSERT_TRUE(render.WaitEntered());
    // While the window holds frame 0, the sender goes on, and so do the room's events.
    for (uint64_t n = 1; n <= 9; ++n) {
        ASSERT_EQ(peer_->SendPatternFrame("p-cam", 16, 8, n), 0);
    }
    // Its arrival in the log shows that the event thread is not held up by the blocked render
    // thread.
    ASSERT_EQ(peer_->SendSideInfo("p-cam", "quiz"), 0);
    ASSERT_TRUE(log.WaitForLine("OnRecvMediaSideInfo p-cam"));
    render.Release();
    ASSERT_TRUE(Hub().Drain());
    // The newest frames, in order, and the ones lost counted.
    const size_t kept = zego::ZegoClient::kRenderQueueFrames;
    std::vector<int> want{0};
    for (size_t n = 10 - kept; n < 10; ++n) {
        want.push_back(static_cast<int>(n));
    }
    EXPECT_EQ(render.Numbers(), want);
    EXPECT_EQ(Hub().Client().RenderDropped("p-cam"), 9 - kept);
}

}  // namespace
