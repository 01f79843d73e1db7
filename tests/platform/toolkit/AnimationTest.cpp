// Animated skins (GIF through giflib a frame at a time, APNG from its chunks) and the player stepping on the host's
// timeline.
#include <gtest/gtest.h>

#include "ToolkitFixture.h"
#include "support/GifOfDots.h"
#include "toolkit/SGifPlayer.h"
#include "toolkit/SHostWnd.h"
#include "toolkit/SSkinAni.h"
#include "toolkit/SSkinPool.h"
#include "win/Clock.h"

namespace toolkit {
namespace {

std::string Fixture(const char* name) { return std::string(VK_TOOLKIT_FIXTURES) + "/" + name; }

uint32_t Pixel(const SBitmap* bmp, int x, int y) {
    const uint8_t* p = bmp->GetPixelBits() + (y * bmp->Width() + x) * 4;
    return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];  // 0xAARRGGBB
}

TEST(AnimationSkinTest, GifGivesItsFramesAndDelays) {
    SSkinGif gif;
    ASSERT_EQ(gif.LoadFromFile(Fixture("three_frames.gif")), 3);
    EXPECT_EQ(gif.GetSkinSize(), CSize(4, 2));
    EXPECT_EQ(gif.GetStates(), 3);
    EXPECT_EQ(gif.GetFrameDelay(0), 100);
    EXPECT_EQ(gif.GetFrameDelay(1), 200);
    EXPECT_EQ(gif.GetFrameDelay(2), 50);
    EXPECT_EQ(Pixel(gif.GetFrame(0), 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(gif.GetFrame(1), 3, 1), 0xFF00FF00u);
    EXPECT_EQ(Pixel(gif.GetFrame(2), 0, 0), 0xFF0000FFu);
    EXPECT_EQ(Pixel(gif.GetFrame(2), 3, 1), 0xFFFFFFFFu);
    SSkinGif bad;
    const uint8_t junk[] = {'G', 'I', 'F', '8', '9', 'a', 0};
    EXPECT_EQ(bad.LoadFromMemory(junk, sizeof junk), 0);
}

TEST(AnimationSkinTest, AGifOfManyLargeFramesStopsAtThePixelBudget) {
    // 40 frames of a 2048 x 2048 screen in about a kilobyte: decoded one at a time, kept up to 16 M pixels.
    const std::vector<uint8_t> bytes = vktest::GifOfDots(2048, 2048, 40);
    SSkinGif gif;
    EXPECT_EQ(gif.LoadFromMemory(bytes.data(), bytes.size()), 4);
    EXPECT_EQ(gif.GetSkinSize(), CSize(2048, 2048));
    EXPECT_EQ(Pixel(gif.GetFrame(3), 3, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(gif.GetFrame(3), 4, 0), 0u);
    // A screen beyond the picture limit is refused from its header.
    const std::vector<uint8_t> huge = vktest::GifOfDots(60000, 60000, 40);
    EXPECT_EQ(gif.LoadFromMemory(huge.data(), huge.size()), 0);
}

TEST(AnimationSkinTest, ApngFramesAreComposedByTheirDisposeAndBlendRules) {
    SSkinAPNG apng;
    ASSERT_EQ(apng.LoadFromFile(Fixture("three_frames.png")), 3);
    EXPECT_EQ(apng.GetSkinSize(), CSize(4, 4));
    EXPECT_EQ(apng.GetFrameDelay(0), 100);
    EXPECT_EQ(apng.GetFrameDelay(1), 50);
    EXPECT_EQ(apng.GetFrameDelay(2), 200);  // denominator 0 counts as 100
    EXPECT_EQ(apng.GetPlays(), 0);
    // Frame 0: all red.
    EXPECT_EQ(Pixel(apng.GetFrame(0), 2, 2), 0xFFFF0000u);
    // Frame 1: half-transparent blue over red inside (1,1)-(3,3); red elsewhere.
    uint32_t mixed = Pixel(apng.GetFrame(1), 1, 1);
    EXPECT_EQ(mixed >> 24, 0xFFu);
    EXPECT_NEAR(static_cast<int>((mixed >> 16) & 0xFF), 127, 2);
    EXPECT_NEAR(static_cast<int>(mixed & 0xFF), 128, 2);
    EXPECT_EQ(Pixel(apng.GetFrame(1), 0, 0), 0xFFFF0000u);
    // Frame 1 is disposed to the background: its square is transparent in frame 2, the green pixel is set.
    EXPECT_EQ(Pixel(apng.GetFrame(2), 1, 1) >> 24, 0u);
    EXPECT_EQ(Pixel(apng.GetFrame(2), 0, 0), 0xFF00FF00u);
    EXPECT_EQ(Pixel(apng.GetFrame(2), 3, 3), 0xFFFF0000u);
    // A plain PNG is one frame; broken data none.
    SSkinAPNG bad;
    const uint8_t junk[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 99};
    EXPECT_EQ(bad.LoadFromMemory(junk, sizeof junk), 0);
}

using GifPlayerTest = ToolkitFixture;

TEST_F(GifPlayerTest, PlayerStepsFramesOnTheTimelineAndWraps) {
    app_->RegisterSkinClass<SSkinGif>();
    app_->RegisterWindowClass<SGifPlayer>();
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(Fixture("three_frames.gif"), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    Write("gif/anim.gif", std::string(bytes.begin(), bytes.end()));
    Write("uidef/xml_init.xml", R"(<uidef><skin><gif name="skin_anim" src="gif:anim.gif"/></skin></uidef>)");
    UseResources();
    win::ScopedManualClock clock;
    SHostWnd host;
    ASSERT_NE(host.Create(nullptr, 0, 0, 100, 100), nullptr);
    ASSERT_TRUE(host.CreateChildren(R"(<gifplayer name="g" pos="0,0" skin="skin_anim"/>)"));
    auto* g = host.FindChildByName2<SGifPlayer>("g");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetFrameCount(), 3);
    EXPECT_EQ(g->GetWindowRect().Size(), CSize(4, 2));
    EXPECT_TRUE(g->IsPlaying());
    std::vector<int> frames;
    g->SubscribeEvent(EVT_GIF_FRAME, [&](EventArgs* e) {
        frames.push_back(static_cast<EventGifFrame*>(e)->iFrame);
        return true;
    });
    for (int i = 0; i < 36; ++i) {  // 360 ms: 100 + 200 + 50 and 10 more
        clock->Advance(10);
        test::RunUntilIdle();
    }
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 0}));
    g->SetWrap(false);
    g->SetCurFrame(2);
    EXPECT_EQ(g->StepFrame(), 2);  // no wrap: stays on the last frame
    g->SetVisible(false);
    EXPECT_FALSE(g->IsPlaying());
    EXPECT_EQ(host.TimelineHandlerCount(), 0u);
    host.DestroyWindow();
}

}  // namespace
}  // namespace toolkit
