// The Zego stand-in's publishing: the camera through a filter to a playing peer, side information, the auxiliary
// channel's external capture, relay reports, the local preview and the quality reports on the manual clock.
#include <gtest/gtest.h>
#include <libyuv.h>

#include "TestFrameParts.h"
#include "ZegoFixture.h"
#include "dshow/DShowBase.h"
#include "dshow/TestDevices.h"
#include "dshow/TestPattern.h"
#include "win/Clock.h"
#include "zego/ExternalRender.h"
#include "zego/MediaSideInfo.h"
#include "zego/TestPattern.h"
#include "zego/ZegoCodes.h"

namespace {

using zego_test::MarkFilter;
using zego_test::TestCaptureFactory;
using zego_test::ZegoFixture;

// Publishes from the client and checks what comes out at the other ends: frames and side
// information at a playing peer, callbacks in the log, and the creation and destruction of filters
// and capture devices. Frames start at a fake camera on channel 0, or are pushed by the test into
// a capture device on channel 1. Time is manual, so camera frames and quality reports are brought
// on by advancing the clock. A test first waits for the publish answer and then lets the peer play
// the stream.
class ZegoPublishTest : public ZegoFixture {
protected:
    // The system's one camera: numbered colour bars, I420 at 320 x 180 and 10 frames/s.
    void SetUp() override {
        // Devices are cleared before the fixture starts, so the camera added below is the one the
        // test finds.
        dshow::test::ResetAll();
        ZegoFixture::SetUp();
        dshow::test::CameraSpec camera;
        camera.name = L"Camera";
        camera.path = L"\\\\?\\usb#camera#1";
        dshow::test::VideoTypeSpec type;
        type.format = dshow::PixelFormat::I420;
        type.width = 320;
        type.height = 180;
        // The interval is a tenth of a second in DirectShow units, which gives 10 frames/s.
        type.interval = dshow::kUnitsPerSecond / 10;
        camera.types = {type};
        camera.numbered = true;
        dshow::test::AddCamera(camera);
    }

    // Runs against the order of SetUp: the fixture goes down first, and the fake devices are
    // cleared after it.
    void TearDown() override {
        ZegoFixture::TearDown();
        dshow::test::ResetAll();
        Hub().Drain();
    }

    // Advances the manual clock by steps of `stepMs` until `done` holds (checked with a short real wait each step).
    bool AdvanceUntil(const std::function<bool()>& done, uint64_t stepMs = 100, int steps = 50) {
        // The defaults allow 50 steps of 100 ms, so 5 seconds of manual time, before giving up.
        for (int i = 0; i < steps; ++i) {
            if (done()) {
                return true;
            }
            clock_->Advance(stepMs);
            // Frames travel on other threads, so real time must pass after each step for them to
            // arrive. With no peer yet, this wait is skipped and the loop just steps the clock.
            if (peer_ && peer_->WaitUntil([&] { return done(); }, 50)) {
                return true;
            }
        }
        // A last look, for a condition that came true after the final step.
        return done();
    }

    // A peer in the room that plays `streamId`.
    void PeerPlays(const std::string& streamId, const std::string& room = "room1") {
        // An ASSERT in a helper leaves the helper and not the test, so after a failed login or
        // play the test body still runs on.
        peer_ = Hub().AddPeer();
        ASSERT_EQ(peer_->Login("viewer", "Viewer", room), 0);
        ASSERT_EQ(peer_->Play(streamId), 0);
    }

    // A member, so the manual clock is in place before SetUp starts and stays until after
    // TearDown.
    win::ScopedManualClock clock_;
    std::shared_ptr<zego::ZegoPeer> peer_;
};

// The filter marks the top row and the camera numbers its picture, so one received frame can show
// that it came from the camera and passed the filter on the way.
TEST_F(ZegoPublishTest, ACameraFrameReachesAPlayingPeerThroughTheFilter) {
    MarkFilter filter;
    ZEGO::VIDEOFILTER::SetVideoFilterFactory(&filter, 0);
    ASSERT_TRUE(ZEGO::LIVEROOM::SetVideoCaptureResolution(320, 180, 0));
    ASSERT_TRUE(ZEGO::LIVEROOM::SetVideoFPS(10, 0));
    StartInRoom();
    ASSERT_TRUE(ZEGO::LIVEROOM::EnableCamera(true, 0));
    ASSERT_TRUE(ZEGO::LIVEROOM::StartPublishing("", "cam", 0, ""));
    ASSERT_TRUE(log.WaitForLine("OnPublishStateUpdate 0 cam 0"));
    PeerPlays("cam");
    ASSERT_TRUE(AdvanceUntil([&] { return peer_->FrameCount("cam") >= 2; }));
    const auto frames = peer_->Frames("cam");
    const auto& frame = *frames.back();
    EXPECT_EQ(frame.Width(), 320);
    EXPECT_EQ(frame.Height(), 180);
    // At width 320, indexes 0 and 319 are the first and last pixels of the top row.
    EXPECT_EQ(frame.Y()[0], MarkFilter::kMark);
    EXPECT_EQ(frame.Y()[319], MarkFilter::kMark);
    // The camera's picture below the mark.
    EXPECT_TRUE(dshow::TestPattern::ReadCode(frame.Y(), 320, 320, 180).has_value());
    EXPECT_GE(filter.Filtered(), 2);
    ASSERT_TRUE(ZEGO::LIVEROOM::StopPublishing(0, nullptr, 0));
    EXPECT_FALSE(Hub().Client().Capturing(0));
    // One filter serves the whole publish, and StopPublishing has destroyed it by the time it
    // returns, before the factory is taken away.
    EXPECT_EQ(filter.Created(), 1);
    EXPECT_EQ(filter.Destroyed(), 1);
    ZEGO::VIDEOFILTER::SetVideoFilterFactory(nullptr, 0);
    EXPECT_TRUE(NoCallbackOnThisThread());
}

TEST_F(ZegoPublishTest, SideInformationReachesPlayersAfterThe1004Type) {
    StartInRoom();
    // The zero in the middle shows that the length is obeyed: code that treated the bytes as a C
    // string would stop after "hi".
    const unsigned char bytes[] = {'h', 'i', 0, '!'};
    EXPECT_FALSE(ZEGO::MEDIASIDEINFO::SendMediaSideInfo(bytes, 4, false, 0));  // not publishing
    ASSERT_TRUE(ZEGO::LIVEROOM::StartPublishing("", "cam", 0, ""));
    ASSERT_TRUE(log.WaitForLine("OnPublishStateUpdate 0 cam"));
    EXPECT_FALSE(ZEGO::MEDIASIDEINFO::SendMediaSideInfo(bytes, 4, false, 0));  // flags not set
    ZEGO::MEDIASIDEINFO::SetMediaSideFlags(true, false, 2, 0, 0);
    PeerPlays("cam");
    EXPECT_FALSE(ZEGO::MEDIASIDEINFO::SendMediaSideInfo(nullptr, 4, false, 0));
    EXPECT_FALSE(ZEGO::MEDIASIDEINFO::SendMediaSideInfo(bytes, 4, false, 1));  // the other channel
    ASSERT_TRUE(ZEGO::MEDIASIDEINFO::SendMediaSideInfo(bytes, 4, false, 0));
    // Both lengths are given because both literals contain zero bytes. The result is 8 bytes: 1004
    // as four bytes, high byte first, then the four sent. The list must hold this one entry, so
    // the two sends refused after the peer joined left nothing.
    const std::string want = std::string("\x00\x00\x03\xEC", 4) + std::string("hi\0!", 4);
    EXPECT_EQ(peer_->SideInfo("cam"), std::vector<std::string>{want});
}

TEST_F(ZegoPublishTest, TheAuxiliaryChannelPublishesWhatIsPushedIntoItsCaptureClient) {
    TestCaptureFactory factory;
    ZEGO::VCAP::SetVideoCaptureFactory(&factory, 1);
    ASSERT_TRUE(ZEGO::LIVEROOM::SetVideoDevice("missing", 1) == false);
    StartInRoom();
    // Joining the room creates no device; starting the publish does.
    EXPECT_EQ(factory.Created(), 0);
    ASSERT_TRUE(ZEGO::LIVEROOM::StartPublishing2("share", "share", 0, nullptr, 1));
    ASSERT_TRUE(log.WaitForLine("OnPublishStateUpdate 0 share 1"));
    ASSERT_NE(factory.Device(), nullptr);
    EXPECT_TRUE(factory.Device()->Capturing());
    PeerPlays("share");
    // BGRA (pixel format 4) becomes I420 with libyuv.
    const std::vector<uint8_t> bgra = zego::TestPattern::MakeBgra(32, 16, 7);
    AVE::VideoCaptureFormat format;
    format.width = 32;
    format.height = 16;
    // Strides are in bytes, so a row of 32 BGRA pixels takes 128.
    format.strides[0] = 32 * 4;
    format.pixelFormat = ZEGO::AV::kPixelFormatBGRA;
    ASSERT_TRUE(factory.Device()->Push(bgra, format));
    ASSERT_EQ(peer_->FrameCount("share"), 1u);
    auto want = zego::I420Frame::Make(32, 16);
    // The name libyuv gives to B, G, R, A byte order in memory is ARGB, so this is the matching
    // conversion for BGRA input.
    libyuv::ARGBToI420(bgra.data(), 32 * 4, want->Y(), 32, want->U(), 16, want->V(), 16, 32, 16);
    EXPECT_EQ(peer_->Frames("share")[0]->Data(), want->Data());
    // I420 with padded strides arrives tight.
    auto pattern = zego::TestPattern::Make(20, 10, 3);
    // The luma plane takes 32 * 10 = 320 bytes and each chroma plane 16 * 5 = 80, 480 in all. That
    // puts U at offset 320 and V at 400.
    std::vector<uint8_t> padded(static_cast<size_t>(32 * 10 + 16 * 5 * 2), 0);
    libyuv::I420Copy(pattern->Y(), 20, pattern->U(), 10, pattern->V(), 10, padded.data(), 32, padded.data() + 320, 16,
                     padded.data() + 400, 16, 20, 10);
    AVE::VideoCaptureFormat i420;
    i420.width = 20;
    i420.height = 10;
    i420.strides[0] = 32;
    i420.strides[1] = 16;
    i420.strides[2] = 16;
    i420.pixelFormat = ZEGO::AV::kPixelFormatI420;
    ASSERT_TRUE(factory.Device()->Push(padded, i420));
    ASSERT_EQ(peer_->FrameCount("share"), 2u);
    EXPECT_EQ(peer_->Frames("share")[1]->Data(), pattern->Data());
    // A frame shorter than its format says is dropped.
    ASSERT_TRUE(factory.Device()->Push(std::vector<uint8_t>(10), i420));
    EXPECT_EQ(peer_->FrameCount("share"), 2u);
    // The publish's end stops the device and destroys it through the factory.
    ASSERT_TRUE(ZEGO::LIVEROOM::StopPublishing(0, nullptr, 1));
    EXPECT_EQ(factory.Device(), nullptr);
    EXPECT_EQ(factory.Destroyed(), 1);
    // The factory is a local of this test, so it is unregistered before it goes out of scope.
    ZEGO::VCAP::SetVideoCaptureFactory(nullptr, 1);
}

TEST_F(ZegoPublishTest, ThePreviewOfTheAuxiliaryChannelAlsoRunsItsCaptureDevice) {
    TestCaptureFactory factory;
    ZEGO::VCAP::SetVideoCaptureFactory(&factory, 1);
    // The client is started without joining a room, which is enough for a preview.
    Start();
    ASSERT_TRUE(ZEGO::LIVEROOM::StartPreview(1));
    ASSERT_NE(factory.Device(), nullptr);
    EXPECT_TRUE(factory.Device()->Capturing());
    ASSERT_TRUE(ZEGO::LIVEROOM::StopPreview(1));
    EXPECT_EQ(factory.Destroyed(), 1);
    // Taking the factory away while it runs stops its device too.
    ASSERT_TRUE(ZEGO::LIVEROOM::StartPreview(1));
    ZEGO::VCAP::SetVideoCaptureFactory(nullptr, 1);
    // The count covers both runs: one device destroyed by StopPreview, the second by removing the
    // factory.
    EXPECT_EQ(factory.Destroyed(), 2);
    EXPECT_FALSE(Hub().Client().Capturing(1));
}

TEST_F(ZegoPublishTest, ACustomTargetIsReportedAsARunningRelay) {
    StartInRoom();
    // The target is set on channel 0 before publishing there. Channel 1 has none, so its publish
    // below reports no relay.
    ASSERT_TRUE(ZEGO::LIVEROOM::SetCustomPublishTarget("rtmp://cdn.example/live/x", 0));
    ASSERT_TRUE(ZEGO::LIVEROOM::StartPublishing("", "cam", 0, ""));
    ASSERT_TRUE(log.WaitForLine("OnRelayCDNStateUpdate cam rtmp://cdn.example/live/x=1"));
    Hub().Client().InjectRelayState("cam", "rtmp://cdn.example/live/x", ZEGO::AV::kRelayRetrying);
    ASSERT_TRUE(log.WaitForLine("OnRelayCDNStateUpdate cam rtmp://cdn.example/live/x=2"));
    // Without a target no relay is reported.
    ASSERT_TRUE(ZEGO::LIVEROOM::StartPublishing2("", "aux", 0, nullptr, 1));
    ASSERT_TRUE(log.WaitForLine("OnPublishStateUpdate 0 aux 1"));
    // A missing callback can be trusted only once the pending ones have been delivered, hence the
    // drain before counting.
    ASSERT_TRUE(Hub().Drain());
    EXPECT_EQ(log.LinesOf("OnRelayCDNStateUpdate").size(), 2u);
}

// Refusals come in two ways. A bad state or argument makes the call return false, while a stream
// name already taken in the room lets it return true and answers later with kErrStreamExists.
TEST_F(ZegoPublishTest, PublishRefusalsAndFailures) {
    EXPECT_FALSE(ZEGO::LIVEROOM::StartPublishing("", "cam", 0, ""));  // not started
    StartInRoom();
    EXPECT_FALSE(ZEGO::LIVEROOM::StartPublishing("", "", 0, ""));
    EXPECT_FALSE(ZEGO::LIVEROOM::StartPublishing2("", "x", 0, nullptr, 2));
    EXPECT_FALSE(ZEGO::LIVEROOM::StopPublishing(0, nullptr, 0));  // nothing published
    auto peer = Hub().AddPeer();
    ASSERT_EQ(peer->Login("p1", "P", "room1"), 0);
    ASSERT_EQ(peer->Publish("taken"), 0);
    ASSERT_TRUE(ZEGO::LIVEROOM::StartPublishing("", "taken", 0, ""));
    ASSERT_TRUE(log.WaitForLine("OnPublishStateUpdate " + std::to_string(zego::kErrStreamExists) + " taken"));
    // The failed publish has freed channel 0, or the next StartPublishing would be refused.
    EXPECT_TRUE(Hub().Client().Published(0).empty());
    // The channel is busy from this call on and not from its answer: the second publish is refused
    // before the answer has been waited for.
    ASSERT_TRUE(ZEGO::LIVEROOM::StartPublishing("", "cam", 0, ""));
    EXPECT_FALSE(ZEGO::LIVEROOM::StartPublishing("", "cam2", 0, ""));  // the channel already publishes
    ASSERT_TRUE(log.WaitForLine("OnPublishStateUpdate 0 cam"));
}

TEST_F(ZegoPublishTest, TheLocalPreviewRendersUnderTheMainStreamNameOnTheRenderThread) {
    ASSERT_TRUE(ZEGO::LIVEROOM::SetVideoCaptureResolution(100, 60, 0));
    ASSERT_TRUE(ZEGO::LIVEROOM::SetVideoFPS(10, 0));
    ZEGO::EXTERNAL_RENDER::SetVideoRenderType(ZEGO::AV::kVideoRenderTypeExternalI420);
    Start();
    ASSERT_TRUE(ZEGO::EXTERNAL_RENDER::EnableVideoPreview(true, 0));
    ASSERT_TRUE(ZEGO::LIVEROOM::StartPreview(0));
    const std::string main = ZEGO::AV::kZegoVideoDataMainPublishingStream;
    // The first frame renders at once; a later one after the camera's interval.
    clock_->Advance(100);
    ASSERT_TRUE(log.WaitForRender(main, 1));
    const auto rendered = log.RenderedOf(main);
    ASSERT_GE(rendered.count, 1u);
    // The camera's bars scaled to the capture size: white on the left, black on the right.
    ASSERT_EQ(rendered.last->Width(), 100);
    ASSERT_EQ(rendered.last->Height(), 60);
    // Row 30 is the middle of 60, and columns 2 and 97 lie near its two ends. The recorded copy
    // has no padding, so a row is 100 bytes here although the callback was given a stride of 128.
    EXPECT_GT(rendered.last->Y()[30 * 100 + 2], 200);
    EXPECT_LT(rendered.last->Y()[30 * 100 + 97], 40);
    EXPECT_EQ(rendered.strides[0], 128);  // rows padded as a decoder leaves them
    EXPECT_EQ(rendered.strides[1], 64);
    ASSERT_TRUE(ZEGO::LIVEROOM::StopPreview(0));
    EXPECT_FALSE(Hub().Client().Capturing(0));
    EXPECT_TRUE(NoCallbackOnThisThread());
}

TEST_F(ZegoPublishTest, QualityReportsFollowTheManualClock) {
    // These values come back in the report line as loss=3 and rtt=120, the bitrate of 800000 as
    // kbps=800, and the encode resolution as 640x360.
    Hub().Client().SetNetworkQuality(3, 120);
    StartInRoom();
    ASSERT_TRUE(ZEGO::LIVEROOM::SetVideoBitrate(800000, 0));
    ASSERT_TRUE(ZEGO::LIVEROOM::SetVideoEncodeResolution(640, 360, 0));
    ASSERT_TRUE(ZEGO::LIVEROOM::StartPublishing("", "cam", 0, ""));
    ASSERT_TRUE(log.WaitForLine("OnPublishStateUpdate 0 cam"));
    // Frames flow before the first report (a peer sees them), so it counts some.
    PeerPlays("cam");
    clock_->Advance(100);
    ASSERT_TRUE(peer_->WaitUntil([&] { return peer_->FrameCount("cam") >= 1; }));
    // The clock now stands at 100 + 2899 = 2999 ms after publishing, 1 ms short of the first
    // report. The next step reaches 3000, and the one after it 6000 for the second report.
    clock_->Advance(2899);
    ASSERT_TRUE(Hub().Drain());
    EXPECT_TRUE(log.LinesOf("OnPublishQualityUpdate").empty());
    clock_->Advance(1);
    ASSERT_TRUE(log.WaitForLine("OnPublishQualityUpdate cam"));
    const std::string line = log.LinesOf("OnPublishQualityUpdate")[0];
    EXPECT_NE(line.find("kbps=800"), std::string::npos) << line;
    EXPECT_NE(line.find("afps=50 akbps=48 rtt=120 loss=3 640x360"), std::string::npos) << line;
    clock_->Advance(3000);
    ASSERT_TRUE(log.WaitForLine("OnPublishQualityUpdate cam", 2));
    ASSERT_TRUE(ZEGO::LIVEROOM::StopPublishing(0, nullptr, 0));
    // A full period after the stop brings no third report, so stopping the publish also ends its
    // reports.
    clock_->Advance(3000);
    ASSERT_TRUE(Hub().Drain());
    EXPECT_EQ(log.LinesOf("OnPublishQualityUpdate").size(), 2u);
}

}  // namespace
