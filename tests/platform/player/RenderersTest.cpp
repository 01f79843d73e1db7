// The renderers: a video renderer keeps the last frame drawn per window and records its calls; an audio renderer
// plays pushed blocks in order, from Play on, into the recording sink.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/AudioRenderer.h"
#include "player/PlayerControls.h"
#include "player/VideoRenderer.h"

namespace {

using namespace playersdk;

// PlayerControls is one instance shared by the whole process, so it is reset on both sides of each
// test: recorded calls, drawn frames or a sink left by another test would falsify the exact
// comparisons here.
class RenderersTest : public ::testing::Test {
protected:
    void SetUp() override { PlayerControls::Instance().Reset(); }
    void TearDown() override { PlayerControls::Instance().Reset(); }
};

TEST_F(RenderersTest, VideoRendererKeepsTheLastFrameDrawnPerWindow) {
    int windowA = 0;
    int windowB = 0;
    // Two by two pixels of four bytes each, 16 bytes in all.
    const std::string pixels(2 * 2 * 4, '\x7f');
    Bitmap frame{
        2, 2, kBitmapBgra, static_cast<int32_t>(pixels.size()), 40, reinterpret_cast<const uint8_t*>(pixels.data())};
    VideoRenderer a;
    EXPECT_NE(0, a.Draw());  // nothing pushed
    ASSERT_EQ(0, a.Init(2, 2, &windowA));
    ASSERT_EQ(0, a.Push(&frame));
    ASSERT_EQ(0, a.Draw());
    // The same bitmap goes in again with only its time changed, so the 80 checked below tells the
    // second draw from the first.
    frame.pts = 80;
    ASSERT_EQ(0, a.Push(&frame));
    ASSERT_EQ(0, a.Draw());
    VideoRenderer none;
    ASSERT_EQ(0, none.Init(2, 2, nullptr));
    ASSERT_EQ(0, none.Push(&frame));
    EXPECT_NE(0, none.Draw());  // no window
    EXPECT_NE(0, none.Push(nullptr));
    EXPECT_NE(0, none.Init(0, 2, &windowB));

    const auto drawn = PlayerControls::Instance().LastFrame(&windowA);
    ASSERT_TRUE(drawn.has_value());
    EXPECT_EQ(2, drawn->draws);
    EXPECT_EQ(80, drawn->pts);
    EXPECT_EQ(pixels, drawn->bytes);
    // This window was only named in the refused Init, so no frame may be kept for it.
    EXPECT_FALSE(PlayerControls::Instance().LastFrame(&windowB).has_value());
    // Refused calls are listed too, such as the first Draw and the Init with width 0; the Push of
    // a null frame is the exception and leaves no entry.
    EXPECT_EQ((std::vector<std::string>{"Draw()", "Init(2,2)", "Push(2,2,3)", "Draw()", "Push(2,2,3)", "Draw()",
                                        "Init(2,2)", "Push(2,2,3)", "Draw()", "Init(0,2)"}),
              PlayerControls::Instance().RendererCalls());
}

TEST_F(RenderersTest, AudioRendererPlaysPushedBlocksInOrderFromPlayOn) {
    std::vector<std::string> played;
    PlayerControls::Instance().SetAudioSink([&](const Samples& block) {
        // The bytes are copied out because the block only points at them.
        played.emplace_back(reinterpret_cast<const char*>(block.data), static_cast<size_t>(block.size));
        EXPECT_EQ(16000, block.sampleRate);
    });
    AudioRenderer renderer;
    EXPECT_NE(0, renderer.Push(nullptr));
    ASSERT_EQ(0, renderer.Init(1, 16000, kSampleS16, 160, nullptr));
    // The block points into a string that is gone once the calling statement ends, so "aa" and
    // "bb" can only come out after Play if the renderer keeps its own copy.
    const auto push = [&](const std::string& bytes) {
        Samples block;
        block.data = reinterpret_cast<const uint8_t*>(bytes.data());
        block.size = static_cast<int32_t>(bytes.size());
        block.format = kSampleS16;
        block.sampleRate = 16000;
        block.channels = 1;
        return renderer.Push(&block);
    };
    ASSERT_EQ(0, push("aa"));
    ASSERT_EQ(0, push("bb"));
    EXPECT_TRUE(played.empty());
    ASSERT_EQ(0, renderer.Play());
    ASSERT_EQ(0, push("cc"));
    // Compared without any waiting, so the held blocks must reach the sink before Play returns,
    // and "cc" before its push returns.
    EXPECT_EQ((std::vector<std::string>{"aa", "bb", "cc"}), played);
    AudioRenderer other;
    // Init must refuse a sample format given as the bare value 2, and below it a channel count of
    // 0.
    EXPECT_NE(0, other.Init(1, 16000, static_cast<SampleFormat>(2), 160, nullptr));
    EXPECT_NE(0, other.Init(0, 16000, kSampleS16, 160, nullptr));
}

}  // namespace
