// The pulled streams' client side of the SDK object: the play-video and play-status setters, the window of a
// stream, core-library frames through the render handle and the media player's creation and release.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "LiveRequestTestSupport.h"
#include "LogCapture.h"
#include "SdkProbe.h"
#include "libVkLiveSdk/IVKLivePlayer.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "player/PlayerControls.h"

namespace {

using namespace NS_VelkanliveSdk;
using onair_test::LogCapture;

// Checks what a client gets from pulled streams without any network: two records are put into the
// shared LiveRequest table, and frames are handed to the SDK object as the core library would do
// it. A frame names its stream by number, the setters by name, and the record's render handle
// links the two to a callback or a window. Record copies what the callback got into this struct;
// windows are checked through PlayerControls, which remembers the last frame drawn. Both
// singletons are reset before and after each test.
struct Delivered {
    int calls = 0;
    int format = 0;
    int sourceKind = 0;
    int size = 0;
    std::string userId;
    std::string streamName;
};

// Copies the values out during the call, since the frame belongs to the caller. No lock is taken:
// the tests feed frames from their own thread.
void Record(const char* userId, const char* streamName, VideoFrame* frame, void* userData) {
    auto* out = static_cast<Delivered*>(userData);
    ++out->calls;
    out->format = frame->format;
    out->sourceKind = frame->sourceKind;
    out->size = frame->size;
    out->userId = userId;
    out->streamName = streamName;
}

// Does nothing; the setter test compares its address with the one the record gives back.
void Status(int, const char*, const char*, void*) {}

class SdkPullRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        onair_test::ResetLiveRequest();
        playersdk::PlayerControls::Instance().Reset();
        // Two streams with different names, users, types and numbers, so a mix-up between them
        // shows in the checks.
        Add("s1", "u1", 3001, 11);
        Add("s2", "u2", 2001, 12);
    }
    void TearDown() override {
        onair_test::ResetLiveRequest();
        playersdk::PlayerControls::Instance().Reset();
    }
    static void Add(const std::string& sn, const std::string& uid, int st, int sid) {
        PushStreamInfo s;
        s.sn = sn;
        s.uid = uid;
        s.st = st;
        s.sid = sid;
        LiveRequest::getInstance()->streamInfoAdd(s);
    }
    static std::shared_ptr<PushStreamInfo> Get(const std::string& sn) {
        return LiveRequest::getInstance()->streamInfoGet(sn, false);
    }

    onair_test::SdkProbe sdk_;
};

TEST_F(SdkPullRenderTest, SettersAnswerWhetherTheStreamExists) {
    LogCapture log;
    Delivered out;
    EXPECT_FALSE(sdk_.SetPlayVideoCallback("nope", 9, &Record, &out));
    EXPECT_TRUE(log.Contains("sdk:SetPlayVideoCallback sId:'nope' not exist cb is:NOT NULL"));
    EXPECT_TRUE(sdk_.SetPlayVideoCallback("s1", 9, &Record, &out));
    const tRenderHandle handle = Get("s1")->getRenderHandle();
    EXPECT_EQ(9, handle.format);
    EXPECT_EQ(&out, handle.userData);

    EXPECT_FALSE(sdk_.SetPlayVideoStatusCallback("nope", nullptr, nullptr));
    EXPECT_TRUE(log.Contains("sdk:SetPlayVideoStatusCallback sId:'nope' cb is:NULL"));
    int tag = 0;
    EXPECT_TRUE(sdk_.SetPlayVideoStatusCallback("s1", &Status, &tag));
    void* userData = nullptr;
    EXPECT_EQ(&Status, Get("s1")->getStatusCallback(userData));
    EXPECT_EQ(&tag, userData);
}

TEST_F(SdkPullRenderTest, AWindowServesOneStreamAndRemovingItPaintsGrey) {
    int windowTag = 0;
    // The address of a local variable makes a non-null handle that no other window shares. The
    // same address later asks PlayerControls for the last frame drawn there.
    const auto window = reinterpret_cast<WindowHandle>(&windowTag);
    EXPECT_FALSE(sdk_.SetPullStreamRender(nullptr, window));
    EXPECT_FALSE(sdk_.SetPullStreamRender("nope", window));
    ASSERT_TRUE(sdk_.SetPullStreamRender("s1", window));
    // Giving a stream the window it already has succeeds, while another stream is refused as long
    // as s1 holds it.
    EXPECT_TRUE(sdk_.SetPullStreamRender("s1", window));
    EXPECT_FALSE(sdk_.SetPullStreamRender("s2", window));
    EXPECT_EQ(0u, Get("s2")->getRenderHandle().getWindow());

    // I420 needs width x height bytes of luma and half as much chroma: 4 x 2 gives 8 + 4 = 12
    // bytes.
    std::vector<uint8_t> planes(4 * 2 * 3 / 2, 50);
    VKL::AVCORE::RenderVideoFrame frame;
    frame.format = NS_VelkanliveSdk::VIDEO_FORMAT_I420;
    frame.width = 4;
    frame.height = 2;
    frame.size = static_cast<int32_t>(planes.size());
    frame.data = planes.data();
    sdk_.onVideoData(11, &frame);
    auto drawn = playersdk::PlayerControls::Instance().LastFrame(&windowTag);
    ASSERT_TRUE(drawn.has_value());
    EXPECT_EQ(std::string(planes.begin(), planes.end()), drawn->bytes);

    // Handle 0 takes the window away from the stream, and the window is painted over once more on
    // the way out.
    ASSERT_TRUE(sdk_.SetPullStreamRender("s1", 0));
    drawn = playersdk::PlayerControls::Instance().LastFrame(&windowTag);
    // Eight luma bytes of 0xD0 and four chroma bytes of 0x80, the neutral value, make a light grey
    // 4 x 2 picture.
    EXPECT_EQ(std::string(8, '\xD0') + std::string(4, '\x80'), drawn->bytes);
    // The window is free again, so the stream refused above can now have it.
    EXPECT_TRUE(sdk_.SetPullStreamRender("s2", window));
}

TEST_F(SdkPullRenderTest, CoreLibraryFramesReachTheCallbackWithTheStreamsKind) {
    LogCapture log;
    Delivered out;
    ASSERT_TRUE(sdk_.SetPlayVideoCallback("s1", 9, &Record, &out));
    std::vector<uint8_t> planes(4 * 2 * 3 / 2, 50);
    VKL::AVCORE::RenderVideoFrame frame;
    frame.format = NS_VelkanliveSdk::VIDEO_FORMAT_I420;
    frame.width = 4;
    frame.height = 2;
    frame.size = static_cast<int32_t>(planes.size());
    frame.data = planes.data();
    sdk_.onVideoData(11, &frame);
    ASSERT_EQ(1, out.calls);
    EXPECT_EQ(NS_VelkanliveSdk::VIDEO_FORMAT_ARGB32, out.format);
    // The frame went in as 12 bytes of I420 and comes out converted, at four bytes a pixel: 4 x 2
    // x 4 = 32.
    EXPECT_EQ(32, out.size);
    EXPECT_EQ(2, out.sourceKind);  // 3001
    EXPECT_EQ("u1", out.userId);
    EXPECT_EQ("s1", out.streamName);

    sdk_.onVideoData(99, &frame);
    EXPECT_TRUE(log.Contains("sdk:OnVideoDataCb AVCore sId:'99' no exist. no join live."));
    // Number 12 does have a record, but s2 was given neither a callback nor a window, so its frame
    // ends in a log line of its own.
    sdk_.onVideoData(12, &frame);
    EXPECT_TRUE(log.Contains("video render view dataCb failed. uId:'u2' rId:'s2'"));
}

TEST_F(SdkPullRenderTest, MediaPlayersAreMadeAndGivenBack) {
    IVKLivePlayer* player = sdk_.CreateMediaPlayer();
    ASSERT_NE(nullptr, player);
    EXPECT_EQ(0, player->getPosition());
    sdk_.DestroyMediaPlayer(player);
    // Null carries no expectation; the call just has to return.
    sdk_.DestroyMediaPlayer(nullptr);
}

TEST(SdkVideoKindTest, StreamTypesGiveTheirSourceKind) {
    // Pairs of stream type and expected kind. Several types share kind 1, and types outside the
    // known ones, 9001 and 0 here, give 0.
    const std::pair<int, int> rows[] = {{1001, 1}, {2001, 1}, {5001, 1}, {3001, 2}, {6001, 3},
                                        {4001, 4}, {7001, 5}, {9001, 0}, {0, 0}};
    for (const auto& [type, kind] : rows) EXPECT_EQ(kind, onair_test::SdkProbe::VideoKindOf(type)) << type;
}

}  // namespace
