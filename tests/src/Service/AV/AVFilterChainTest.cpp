// The camera filter chain on small I420 frames of distinct values: flips, the before/after comparison, the live
// filter's presence, its SDK instance and the settings it is handed, and frames the chain must not trust.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Service/AV/AVFilterChain.h"
#include "beauty/BeautyControls.h"
#include "src/LogCapture.h"
#include "src/Service/AV/AVI420Fixture.h"
#include "win/Clock.h"

namespace avtest {
namespace {

using beauty::BeautyControls;
using Strings = std::vector<std::string>;

class AVFilterChainTest : public ::testing::Test {
protected:
    // The reset makes instance numbers and recorded calls start afresh for each test. Live
    // instances are compared with the count taken here, so the checks look at growth and not at an
    // absolute number.
    void SetUp() override {
        BeautyControls::Instance().Reset();
        liveBefore = BeautyControls::Instance().LiveInstances();
    }
    void TearDown() override { BeautyControls::Instance().Reset(); }
    // The chain's result on a copy of `picture`.
    std::vector<uint8_t> Run(AVFilterChain& c, const I420Picture& picture) {
        // Process changes the frame in place, so it works on a copy and the caller's picture stays
        // usable as the reference.
        I420Picture copy(picture);
        c.Process(copy.Frame());
        return copy.Bytes();
    }
    int LastInstance() { return BeautyControls::Instance().LastInstance(); }
    Strings CallsOf(int instance) { return BeautyControls::Instance().Calls(instance); }

    AVFilterChain chain;
    int liveBefore = 0;
};

TEST_F(AVFilterChainTest, FlipsTurnThePictureAndBothEqualAHalfTurn) {
    struct Case {
        bool v;
        bool h;
    };
    // Gives frames of 6x4 and 5x5. With odd sizes the last chroma column and row cover a single
    // luma column and row, which is where a flip that rounds wrongly would show.
    for (const int width : {6, 5}) {
        const I420Picture picture(width, 4 + width % 2);
        for (const Case c : {Case{true, false}, Case{false, true}, Case{true, true}, Case{false, false}}) {
            AVFilterChain flips;
            flips.SetVFlip(c.v);
            flips.SetHFlip(c.h);
            EXPECT_EQ(flips.GetVFlip(), c.v);
            EXPECT_EQ(flips.GetHFlip(), c.h);
            EXPECT_EQ(Run(flips, picture), picture.Turned(c.v, c.h))
                << "width " << width << " v " << c.v << " h " << c.h;
        }
    }
}

TEST_F(AVFilterChainTest, TheFiltersAfterBothFlipsWorkOnTheTurnedPicture) {
    // Both flips are made in place; the comparison that follows sees the same picture as after the two steps.
    for (const int width : {6, 5}) {
        const I420Picture picture(width, 4 + width % 2);
        AVFilterChain turnedThenCompared;
        turnedThenCompared.SetVFlip(true);
        turnedThenCompared.SetHFlip(true);
        turnedThenCompared.SetMirrorDiff(50);
        const std::vector<uint8_t> turned = picture.Turned(true, true);
        // Builds the half-turned picture without the chain's flips, then runs only the comparison
        // on it. Equal results mean that the comparison received the fully turned picture in the
        // other chain.
        I420Picture expected(picture);
        std::copy(turned.begin(), turned.end(), expected.Frame()->data);
        AVFilterChain compared;
        compared.SetMirrorDiff(50);
        EXPECT_EQ(Run(turnedThenCompared, picture), Run(compared, expected)) << "width " << width;
    }
}

TEST_F(AVFilterChainTest, BothFlipsEndOnTheSdkFrameWithoutACopyBack) {
    // The chain's two steps: upside down into the scratch frame, mirrored back into the SDK's frame.
    I420Picture sdk(6, 4);
    I420Picture scratch(6, 4, 5);
    const std::vector<uint8_t> halfTurn = sdk.Turned(true, true);
    AVVFilpFilter vflip;
    AVHFilpFilter hflip;
    // Each filter returns the frame that holds its result. Two steps that swap source and target
    // therefore end where they began, in the SDK's frame, and no final copy is needed.
    NS_VelkanliveSdk::VideoFrame* current = vflip.Process(sdk.Frame(), scratch.Frame());
    EXPECT_EQ(current, scratch.Frame());
    current = hflip.Process(current, sdk.Frame());
    EXPECT_EQ(current, sdk.Frame());
    EXPECT_EQ(sdk.Bytes(), halfTurn);
}

TEST_F(AVFilterChainTest, FlipsAreAddedOnceAndRemovedWhole) {
    const I420Picture picture(4, 4);
    chain.SetVFlip(true);
    // Setting the flip again must not add a second filter: two vertical flips would cancel out and
    // the picture would come back unchanged.
    chain.SetVFlip(true);
    EXPECT_EQ(Run(chain, picture), picture.Turned(true, false)) << "one flip, not two";
    chain.SetVFlip(false);
    EXPECT_FALSE(chain.GetVFlip());
    EXPECT_EQ(Run(chain, picture), picture.Bytes());
}

TEST_F(AVFilterChainTest, MirrorDiffShowsBeforeBeautyLeftOfAWhiteLineAndAfterBeautyRightOfIt) {
    const I420Picture picture(640, 6);
    AVFilterChain beautyOnly;
    beautyOnly.SetBeauty(5);
    const I420Picture before(picture);
    I420Picture after(picture);
    beautyOnly.Process(after.Frame());
    // If beauty left the picture as it was, both sides of the line would be equal and the checks
    // below would prove nothing.
    ASSERT_NE(after.Bytes(), picture.Bytes()) << "beauty changes the picture";

    chain.SetBeauty(5);
    // On a picture 640 wide, 30 percent puts the line at 640 * 30 / 100 = column 192. Columns 0 to
    // 191 show the picture before beauty, and 193 onwards the picture after it.
    chain.SetMirrorDiff(30);
    EXPECT_EQ(chain.GetMirrorDiff(), 30);
    I420Picture out(picture);
    chain.Process(out.Frame());
    for (int y = 0; y < out.Height(); ++y) {
        for (int x = 0; x < out.Width(); ++x) {
            const uint8_t want = x < 192 ? before.Y(x, y) : (x == 192 ? 255 : after.Y(x, y));
            ASSERT_EQ(out.Y(x, y), want) << "column " << x << " row " << y;
        }
    }
    // Chroma column 96 carries the line (luma columns 192 and 193).
    for (int y = 0; y < out.ChromaHeight(); ++y) {
        for (int x = 0; x < out.ChromaWidth(); ++x) {
            // 128 is neutral chroma, so the line is white without a tint. A chroma column spans
            // two luma columns, so column 193 loses its colour too, although its brightness is
            // still that of the picture after beauty.
            const uint8_t wantU = x < 96 ? before.U(x, y) : (x == 96 ? 128 : after.U(x, y));
            const uint8_t wantV = x < 96 ? before.V(x, y) : (x == 96 ? 128 : after.V(x, y));
            ASSERT_EQ(out.U(x, y), wantU) << "chroma column " << x;
            ASSERT_EQ(out.V(x, y), wantV) << "chroma column " << x;
        }
    }
}

TEST_F(AVFilterChainTest, MirrorDiffAtOrAbove100DrawsOnTheLastColumn) {
    struct Case {
        int width;
        int percent;
    };
    // At 100 percent the plain sum gives column 640 of a picture whose last column is 639, so the
    // line has to be held at width - 1. With width 1 the line is the whole picture, and 250 is
    // stored as 100.
    for (const Case c : {Case{640, 100}, Case{7, 100}, Case{8, 250}, Case{1, 100}}) {
        const I420Picture picture(c.width, 3);
        AVFilterChain diff;
        diff.SetMirrorDiff(c.percent);
        EXPECT_EQ(diff.GetMirrorDiff(), 100);
        I420Picture out(picture);
        diff.Process(out.Frame());  // stays inside the frame: the buffer is exactly the picture's size
        for (int y = 0; y < 3; ++y) {
            EXPECT_EQ(out.Y(c.width - 1, y), 255) << c.width;
            // No effect is on, so the pictures before and after are the same and everything left
            // of the line must equal the input.
            for (int x = 0; x + 1 < c.width; ++x) ASSERT_EQ(out.Y(x, y), picture.Y(x, y)) << c.width;
        }
    }
}

TEST_F(AVFilterChainTest, MirrorDiffZeroRemovesTheCopyAndTheComparison) {
    const I420Picture picture(8, 4);
    chain.SetMirrorDiff(30);
    // A second value moves the existing line: on 8 columns, 60 percent is column 4. Setting 0
    // afterwards must take out all that both calls added, or the picture would not come back
    // unchanged.
    chain.SetMirrorDiff(60);
    EXPECT_EQ(chain.GetMirrorDiff(), 60);
    EXPECT_NE(Run(chain, picture), picture.Bytes());
    chain.SetMirrorDiff(0);
    EXPECT_EQ(chain.GetMirrorDiff(), 0);
    EXPECT_EQ(Run(chain, picture), picture.Bytes());
    chain.SetMirrorDiff(-5);
    EXPECT_EQ(chain.GetMirrorDiff(), 0);
}

TEST_F(AVFilterChainTest, TheLiveFilterRunsWhileAnyEffectIsOn) {
    const I420Picture picture(8, 6);
    // White alone is enough to keep the live filter in the chain, so setting beauty to 0 here does
    // not remove it.
    chain.SetWhite(4);
    chain.SetBeauty(0);
    EXPECT_EQ(chain.GetBeauty(), 0);
    EXPECT_EQ(chain.GetWhite(), 4);
    EXPECT_NE(Run(chain, picture), picture.Bytes());
    EXPECT_EQ(BeautyControls::Instance().LiveInstances(), liveBefore + 1) << "the first frame makes the instance";

    chain.SetWhite(0);
    EXPECT_EQ(chain.GetWhite(), 0);
    EXPECT_EQ(Run(chain, picture), picture.Bytes()) << "beauty 0 with white 0 takes the live filter out";
    // Still 1 after two frames: the second one went past the SDK instance altogether and was not
    // merely processed with zero levels.
    EXPECT_EQ(BeautyControls::Instance().ProcessCount(LastInstance()), 1);

    // Levels set while the filter is out are kept, yet answered as 0 until it is back.
    chain.SetBeauty(7);
    EXPECT_EQ(chain.GetBeauty(), 7);
    chain.SetBeauty(0);
    // The argument is filled in beforehand to show that a false answer with the live filter out
    // leaves the caller's string untouched.
    std::string file = "kept";
    EXPECT_FALSE(chain.GetGreenScreen(file));
    EXPECT_EQ(file, "kept");
}

TEST_F(AVFilterChainTest, BeautyLevelsCarryTheirSharpness) {
    const I420Picture picture(8, 6);
    chain.SetBeauty(5);
    Run(chain, picture);
    const int first = LastInstance();
    // The instance exists by now, so the new level goes to it at once, without waiting for a
    // frame. Only beauty and its sharpness are sent again; white and style are not repeated.
    chain.SetBeauty(9);
    EXPECT_EQ(CallsOf(first), (Strings{"setBeauty(5)", "setSharpness(2)", "setWhite(0)", "setBeautyStyle(1)",
                                       "setBeauty(9)", "setSharpness(6)"}));
    struct Case {
        int level;
        int sharpness;
    };
    // The pairs fit level - 3 with a floor of 2: level 9 gives 6, level 10 gives 7, and levels 0
    // and 5 both give 2.
    for (const Case c : {Case{0, 2}, Case{5, 2}, Case{6, 3}, Case{9, 6}, Case{10, 7}}) {
        EXPECT_EQ(AVLiveFilter::SharpnessFor(c.level), c.sharpness) << c.level;
    }
}

TEST_F(AVFilterChainTest, ASizeChangeRecreatesTheInstanceWithTheSameSettings) {
    chain.SetBeauty(5);
    chain.SetWhite(3);
    chain.SetGreenScreen("/tmp/bg.png", true);
    std::string file;
    EXPECT_TRUE(chain.GetGreenScreen(file));
    EXPECT_EQ(file, "/tmp/bg.png");
    Run(chain, I420Picture(8, 6));
    const int first = LastInstance();
    // The settings are stored before any instance exists and handed over when the first frame
    // creates one, with the style last. The 11 is the length of "/tmp/bg.png", and the 1 goes with
    // the true passed to SetGreenScreen.
    const Strings applied{"setBeauty(5)", "setSharpness(2)", "setWhite(3)", "setGreenScreenFile(/tmp/bg.png,11,1)",
                          "setBeautyStyle(1)"};
    EXPECT_EQ(CallsOf(first), applied);
    Run(chain, I420Picture(8, 6));
    EXPECT_EQ(LastInstance(), first) << "the same size keeps the instance";
    // An instance belongs to one frame size, so 16x12 after 8x6 destroys the first and creates the
    // next number. The live count stays one above the start, which shows that the old instance was
    // given back.
    Run(chain, I420Picture(16, 12));
    const int second = LastInstance();
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(CallsOf(first).back(), "destroyFilter");
    EXPECT_EQ(CallsOf(second), applied);
    EXPECT_EQ(BeautyControls::Instance().LiveInstances(), liveBefore + 1);
}

TEST_F(AVFilterChainTest, GreenScreenOffRecreatesTheInstanceWithoutIt) {
    chain.SetBeauty(2);
    chain.SetGreenScreen("bg.png", false);
    Run(chain, I420Picture(8, 6));
    const int first = LastInstance();
    // No frame is run after this call, so the replacement instance is made inside it. The old one
    // is first handed an empty file name and then destroyed, and the new one gets only the stored
    // beauty settings.
    chain.ClearGreenScreen();
    std::string file;
    EXPECT_FALSE(chain.GetGreenScreen(file)) << "off, yet the live filter stays for beauty";
    EXPECT_EQ(file, "bg.png");
    EXPECT_EQ(CallsOf(first).back(), "destroyFilter");
    EXPECT_EQ(CallsOf(first)[CallsOf(first).size() - 2], "setGreenScreenFile(,0,0)");
    EXPECT_EQ(CallsOf(first + 1), (Strings{"setBeauty(2)", "setSharpness(2)", "setWhite(0)", "setBeautyStyle(1)"}));
    // A new green screen clears the old one first, on a new instance.
    chain.SetGreenScreen("other.png", true);
    EXPECT_EQ(CallsOf(first + 1).back(), "destroyFilter");
    // The green screen comes after the style here, unlike on creation from stored settings: the
    // clearing has already built an instance without it, and the new file is then given to that
    // live instance.
    EXPECT_EQ(CallsOf(first + 2), (Strings{"setBeauty(2)", "setSharpness(2)", "setWhite(0)", "setBeautyStyle(1)",
                                           "setGreenScreenFile(other.png,9,1)"}));
    // The green screen still keeps the live filter in after beauty goes to 0. Clearing it removes
    // the last effect, so the frame below passes unchanged.
    chain.SetBeauty(0);
    chain.ClearGreenScreen();
    EXPECT_FALSE(chain.GetGreenScreen(file));
    const I420Picture picture(8, 6);
    EXPECT_EQ(Run(chain, picture), picture.Bytes());
}

TEST_F(AVFilterChainTest, WithoutAnInstanceFramesPassAndTheNextRecreateAppliesTheStoredSettings) {
    BeautyControls::Instance().FailNextGetInstance();
    chain.SetBeauty(6);
    chain.SetWhite(2);
    const I420Picture small(8, 6);
    EXPECT_EQ(Run(chain, small), small.Bytes());
    EXPECT_EQ(LastInstance(), 0);
    chain.SetBeauty(8);  // stored, nothing to hand it to
    // A second frame of the same size does not try again to get an instance; the filter waits for
    // a size change, which the 16x12 frame brings.
    EXPECT_EQ(Run(chain, small), small.Bytes());
    const I420Picture large(16, 12);
    EXPECT_NE(Run(chain, large), large.Bytes());
    // Only the latest values arrive: beauty 8 with sharpness 5, and no trace of the 6 that was set
    // while there was no instance.
    EXPECT_EQ(CallsOf(LastInstance()),
              (Strings{"setBeauty(8)", "setSharpness(5)", "setWhite(2)", "setBeautyStyle(1)"}));
}

TEST_F(AVFilterChainTest, MalformedFramesAreLeftAloneWithALogLineAtMostOnceASecond) {
    // Time moves only through Advance, so the one-second limit on the log line can be checked to
    // the millisecond.
    win::ScopedManualClock clock;
    LogCapture log;
    // Flip, beauty and comparison are all on, so a malformed frame that got through would be
    // changed or would create an instance.
    chain.SetVFlip(true);
    chain.SetBeauty(5);
    chain.SetMirrorDiff(50);
    struct Case {
        const char* name;
        int width;
        int height;
        int sizeCut;
        bool nullData;
    };
    // An 8x6 I420 frame needs 48 bytes of luma and twice 12 of chroma, 72 in all. A cut of 1
    // leaves 71, just too few, and a cut of 72 leaves a size of 0.
    const Case cases[] = {
        {"no pixels", 8, 6, 0, true},       {"zero width", 0, 6, 0, false},       {"zero height", 8, 0, 0, false},
        {"one byte short", 8, 6, 1, false}, {"negative height", 8, -6, 0, false}, {"no size", 8, 6, 72, false},
    };
    for (const Case& c : cases) {
        I420Picture picture(8, 6);
        const std::vector<uint8_t> bytes = picture.Bytes();
        // Only the frame's description is copied and altered; its data still points at the
        // picture's pixels, so a write through it would show in picture.Bytes().
        NS_VelkanliveSdk::VideoFrame frame = *picture.Frame();
        frame.width = c.width;
        frame.height = c.height;
        frame.size -= c.sizeCut;
        if (c.nullData) frame.data = nullptr;
        chain.Process(&frame);
        EXPECT_EQ(picture.Bytes(), bytes) << c.name;
    }
    chain.Process(nullptr);
    // Six malformed frames and a null one arrive at the same clock time and share a single log
    // line.
    EXPECT_EQ(log.Count("CameraPreTreatmentCallback: frame dropped or left alone"), 1u);
    clock->Advance(999);
    I420Picture picture(8, 6);
    NS_VelkanliveSdk::VideoFrame* shortFrame = picture.Frame();
    shortFrame->size = 10;
    chain.Process(shortFrame);
    EXPECT_EQ(log.Count("CameraPreTreatmentCallback: frame dropped or left alone"), 1u);
    // At 999 ms the line was still held back; this last millisecond completes the second, and the
    // same short frame is logged again.
    clock->Advance(1);
    chain.Process(shortFrame);
    EXPECT_EQ(log.Count("CameraPreTreatmentCallback: frame dropped or left alone"), 2u);
    EXPECT_EQ(LastInstance(), 0) << "no malformed frame reached the beauty filter";
}

}  // namespace
}  // namespace avtest
