// The beauty-filter SDK stand-in: what processData refuses, what each effect does to a picture, green-screen keying
// with fill and fit, and the test controls.
#include <gtest/gtest.h>
#include <libyuv.h>
#include <stb_image_write.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "beauty/BeautyControls.h"
#include "beauty/TILFilter.h"
#include "support/TempDir.h"

namespace {

using beauty::BeautyControls;

// Draws small I420 pictures from colour functions, runs them through filters that rewrite the
// buffer in place, and judges the result by exact equality, by luma statistics or by single pixels
// read back as RGB. The fixture keeps the filters it makes and destroys them after each test, and
// resets the shared controls before and after. The green-screen fixture builds on it with a
// background picture in a temporary directory. Expectations on smoothing, sharpening and whitening
// are comparisons between pictures, not fixed pixel values.
struct Rgb {
    int r;
    int g;
    int b;
};

// An I420 picture made from an RGB function of (x, y).
std::vector<uint8_t> MakeI420(int width, int height, const std::function<Rgb(int, int)>& colour) {
    std::vector<uint8_t> argb(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = colour(x, y);
            uint8_t* p = &argb[(static_cast<size_t>(y) * width + x) * 4];
            // libyuv names ARGB after the little-endian word, so the bytes in memory run blue,
            // green, red, alpha.
            p[0] = static_cast<uint8_t>(c.b);
            p[1] = static_cast<uint8_t>(c.g);
            p[2] = static_cast<uint8_t>(c.r);
            p[3] = 255;
        }
    }
    // Chroma planes have half the size rounded up, so an odd last column or row still gets a
    // sample: a width of 33 needs 17. A 32x24 picture takes 768 + 2 * 16 * 12 = 1152 bytes.
    const int cw = (width + 1) / 2;
    const int ch = (height + 1) / 2;
    std::vector<uint8_t> i420(static_cast<size_t>(width) * height + 2 * static_cast<size_t>(cw) * ch);
    uint8_t* u = i420.data() + static_cast<size_t>(width) * height;
    uint8_t* v = u + static_cast<size_t>(cw) * ch;
    libyuv::ARGBToI420(argb.data(), width * 4, i420.data(), width, u, cw, v, cw, width, height);
    return i420;
}

// Converts just one pixel by pointing each plane at its sample and asking for a 1x1 picture. In a
// 32x32 frame, (4, 16) reads luma at 16 * 32 + 4 = 516 and chroma at 8 * 16 + 2 = 130.
Rgb PixelOf(const std::vector<uint8_t>& i420, int width, int height, int x, int y) {
    const int cw = (width + 1) / 2;
    const int ch = (height + 1) / 2;
    const uint8_t* u = i420.data() + static_cast<size_t>(width) * height;
    const uint8_t* v = u + static_cast<size_t>(cw) * ch;
    uint8_t argb[4];
    libyuv::I420ToARGB(i420.data() + static_cast<size_t>(y) * width + x, width, u + (y / 2) * cw + x / 2, cw,
                       v + (y / 2) * cw + x / 2, cw, argb, 4, 1, 1);
    return Rgb{argb[2], argb[1], argb[0]};
}

double MeanLuma(const std::vector<uint8_t>& i420, int width, int height) {
    double sum = 0;
    // The Y plane comes first, so the first width * height bytes are all the luma and the chroma
    // stays out of the mean.
    for (int i = 0; i < width * height; ++i) sum += i420[i];
    return sum / (width * height);
}

// Sum of absolute differences between horizontally neighbouring luma values: how much fine detail there is.
long Detail(const std::vector<uint8_t>& i420, int width, int height) {
    long sum = 0;
    for (int y = 0; y < height; ++y) {
        // Starting at 1 keeps each difference within its row; the end of one row is never compared
        // with the start of the next.
        for (int x = 1; x < width; ++x) {
            sum += std::abs(int(i420[y * width + x]) - int(i420[y * width + x - 1]));
        }
    }
    return sum;
}

// Squares of 2x2 pixels, the area one chroma sample covers, so no sample mixes the two colours.
// (2, 0) gives 1 and is light, (2, 2) gives 2 and is dark again.
Rgb Checker(int x, int y) { return ((x / 2 + y / 2) % 2) != 0 ? Rgb{200, 180, 160} : Rgb{60, 50, 40}; }

class BeautyFilterTest : public ::testing::Test {
protected:
    void SetUp() override { BeautyControls::Instance().Reset(); }
    void TearDown() override {
        for (TILFilter* f : filters_) f->destroyFilter();
        BeautyControls::Instance().Reset();
    }
    TILFilter* Make() {
        TILFilter* f = TILFilter::getInstance();
        // A refused instance is returned but not kept, since TearDown calls destroyFilter on every
        // stored pointer.
        if (f != nullptr) filters_.push_back(f);
        return f;
    }
    // Runs a new filter set up by `setup` over a checker picture.
    std::vector<uint8_t> Filtered(const std::function<void(TILFilter*)>& setup) {
        std::vector<uint8_t> frame = MakeI420(kW, kH, Checker);
        // A fresh filter for each call keeps the settings of one picture from reaching the next,
        // so results can be compared with each other.
        TILFilter* f = Make();
        setup(f);
        EXPECT_EQ(f->processData(frame.data(), static_cast<int>(frame.size()), kW, kH, 1), 0);
        return frame;
    }

    static constexpr int kW = 32;
    static constexpr int kH = 24;
    // Filters that TearDown still has to destroy. A test that destroys its own must empty this
    // list first.
    std::vector<TILFilter*> filters_;
};

TEST_F(BeautyFilterTest, RefusedFramesAreLeftAloneAndAnswerMinusOne) {
    struct Case {
        const char* name;
        // Taken off the length passed in, not off the buffer: a cut of 1 announces 1151 bytes for
        // a picture that needs 1152.
        int lengthCut;
        int width;
        int height;
        int format;
        bool nullData;
    };
    const Case cases[] = {
        {"format 2", 0, kW, kH, 2, false},         {"format 0", 0, kW, kH, 0, false},
        {"one byte short", 1, kW, kH, 1, false},   {"zero width", 0, 0, kH, 1, false},
        {"negative height", 0, kW, -kH, 1, false}, {"null pixels", 0, kW, kH, 1, true},
    };
    TILFilter* f = Make();
    // With effects switched on, an accepted frame would change, so an unchanged one shows that the
    // refusal came before any pixel was written.
    f->setBeauty(8);
    f->setWhite(8);
    for (const Case& c : cases) {
        std::vector<uint8_t> frame = MakeI420(kW, kH, Checker);
        const std::vector<uint8_t> before = frame;
        const int length = static_cast<int>(frame.size()) - c.lengthCut;
        EXPECT_EQ(f->processData(c.nullData ? nullptr : frame.data(), length, c.width, c.height, c.format), -1)
            << c.name;
        EXPECT_EQ(frame, before) << c.name;
    }
    // A longer buffer than the picture needs is fine; the bytes after it stay.
    std::vector<uint8_t> frame = MakeI420(kW, kH, Checker);
    frame.push_back(7);
    EXPECT_EQ(f->processData(frame.data(), static_cast<int>(frame.size()), kW, kH, 1), 0);
    EXPECT_EQ(frame.back(), 7);
}

TEST_F(BeautyFilterTest, NothingSetLeavesThePictureExactly) {
    const std::vector<uint8_t> plain = MakeI420(kW, kH, Checker);
    EXPECT_EQ(Filtered([](TILFilter*) {}), plain);
    EXPECT_EQ(Filtered([](TILFilter* f) {
                  f->setBeauty(0);
                  f->setWhite(0);
                  f->setSharpness(0);
                  // A style alone changes nothing while the beauty level is 0.
                  f->setBeautyStyle(1);
              }),
              plain);
}

TEST_F(BeautyFilterTest, BeautySmoothsMoreAtHigherLevelsAndStyleOneBlendsDifferently) {
    const std::vector<uint8_t> plain = MakeI420(kW, kH, Checker);
    const auto low = Filtered([](TILFilter* f) { f->setBeauty(2); });
    const auto high = Filtered([](TILFilter* f) { f->setBeauty(9); });
    EXPECT_LT(Detail(low, kW, kH), Detail(plain, kW, kH));
    EXPECT_LT(Detail(high, kW, kH), Detail(low, kW, kH));
    // Same level as `low`, so the style is the only difference between the two pictures.
    const auto styled = Filtered([](TILFilter* f) {
        f->setBeautyStyle(1);
        f->setBeauty(2);
    });
    EXPECT_NE(styled, low);
    EXPECT_LT(Detail(styled, kW, kH), Detail(low, kW, kH)) << "style 1 smooths more at low levels";
}

TEST_F(BeautyFilterTest, SharpnessAddsDetailAndWhiteningLiftsBrightness) {
    const std::vector<uint8_t> plain = MakeI420(kW, kH, Checker);
    const auto sharp = Filtered([](TILFilter* f) { f->setSharpness(6); });
    EXPECT_GT(Detail(sharp, kW, kH), Detail(plain, kW, kH));
    // Sharpness also has to work on top of strong smoothing, so this is compared with the smoothed
    // picture and not with the plain one.
    const auto smoothSharp = Filtered([](TILFilter* f) {
        f->setBeauty(9);
        f->setSharpness(6);
    });
    const auto smooth = Filtered([](TILFilter* f) { f->setBeauty(9); });
    EXPECT_GT(Detail(smoothSharp, kW, kH), Detail(smooth, kW, kH));

    const auto white2 = Filtered([](TILFilter* f) { f->setWhite(2); });
    const auto white8 = Filtered([](TILFilter* f) { f->setWhite(8); });
    // The margin of 2 luma steps keeps a mere rounding difference from passing as whitening.
    EXPECT_GT(MeanLuma(white2, kW, kH), MeanLuma(plain, kW, kH) + 2);
    EXPECT_GT(MeanLuma(white8, kW, kH), MeanLuma(white2, kW, kH) + 2);
}

class GreenScreenTest : public BeautyFilterTest {
protected:
    // A red background twice as wide as high.
    std::string RedPng() {
        const int w = 40;
        const int h = 20;
        std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
        // Only the first byte of each RGB triple is set; green and blue stay 0 from the vector's
        // initialisation.
        for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 230;
        const std::string path = dir_.File("red bg.png");
        EXPECT_NE(stbi_write_png(path.c_str(), w, h, 3, rgb.data(), w * 3), 0);
        return path;
    }
    // A green picture with a grey square in its middle.
    static Rgb GreenWithSquare(int x, int y) {
        // The square covers pixels 12 to 19 both ways. Its even edges fall between chroma samples,
        // so grey and green do not blend in the conversion to I420.
        return x >= 12 && x < 20 && y >= 12 && y < 20 ? Rgb{128, 128, 128} : Rgb{10, 240, 20};
    }
    static constexpr int kSide = 32;
    vktest::TempDir dir_{"beauty"};
};

TEST_F(GreenScreenTest, GreenTakesTheBackgroundFilledOrFittedAndOtherPixelsStay) {
    const std::string png = RedPng();
    struct Case {
        bool fill;
        bool blackTopRow;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        std::vector<uint8_t> frame = MakeI420(kSide, kSide, GreenWithSquare);
        TILFilter* f = Make();
        f->setGreenScreenFile(png.c_str(), static_cast<int>(png.size()), c.fill);
        ASSERT_EQ(f->processData(frame.data(), static_cast<int>(frame.size()), kSide, kSide, 1), 0);
        // Green in the source, and covered by the background in both modes: fitted into 32x32, the
        // 40x20 picture becomes 32x16 and fills rows 8 to 23, so row 16 is inside.
        const Rgb middle = PixelOf(frame, kSide, kSide, 4, 16);
        EXPECT_GT(middle.r, 180) << "keyed to the red background, fill " << c.fill;
        EXPECT_LT(middle.g, 80);
        // The centre of the grey square, which must not be keyed. The tolerance of 12 leaves room
        // for the conversion to I420 and back.
        const Rgb square = PixelOf(frame, kSide, kSide, 16, 16);
        EXPECT_NEAR(square.r, 128, 12);
        EXPECT_NEAR(square.g, 128, 12);
        // Row 0 tells the modes apart: it lies above the fitted picture's first row, 8, but inside
        // a filled one.
        const Rgb top = PixelOf(frame, kSide, kSide, 16, 0);
        if (c.blackTopRow) {
            EXPECT_LT(top.r, 40) << "a fitted 2:1 picture leaves black borders above and below";
        } else {
            EXPECT_GT(top.r, 180) << "a filled picture covers the frame";
        }
    }
}

TEST_F(GreenScreenTest, AnEmptyOrUnreadableFileSwitchesKeyingOff) {
    const std::string png = RedPng();
    const std::vector<uint8_t> plain = MakeI420(kSide, kSide, GreenWithSquare);
    TILFilter* f = Make();
    f->setGreenScreenFile(png.c_str(), static_cast<int>(png.size()), true);
    // An empty name is the ordinary way to switch keying off, so it must also leave the log empty.
    f->setGreenScreenFile("", 0, false);
    std::vector<uint8_t> frame = plain;
    EXPECT_EQ(f->processData(frame.data(), static_cast<int>(frame.size()), kSide, kSide, 1), 0);
    EXPECT_EQ(frame, plain);
    EXPECT_TRUE(BeautyControls::Instance().LogLines().empty());

    const std::string missing = dir_.File("missing.png");
    const std::string notPicture = dir_.Write("text.png", "not a picture");
    for (const std::string& bad : {missing, notPicture}) {
        // Keying is switched on again before each bad file; otherwise it would still be off and
        // the unchanged frame would prove nothing.
        f->setGreenScreenFile(png.c_str(), static_cast<int>(png.size()), true);
        f->setGreenScreenFile(bad.c_str(), static_cast<int>(bad.size()), true);
        frame = plain;
        EXPECT_EQ(f->processData(frame.data(), static_cast<int>(frame.size()), kSide, kSide, 1), 0);
        EXPECT_EQ(frame, plain) << bad;
    }
    const auto lines = BeautyControls::Instance().LogLines();
    // One line for each bad file, in the order they were set; loading the good picture in between
    // logs nothing.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("missing.png"), std::string::npos);
    EXPECT_NE(lines[0].find("keying off"), std::string::npos);
}

TEST_F(BeautyFilterTest, ControlsScriptAFailureCountLiveInstancesAndRecordCallsPerInstance) {
    BeautyControls& controls = BeautyControls::Instance();
    // Live instances are compared with this starting count, so the test does not depend on it
    // being zero.
    const int liveBefore = controls.LiveInstances();
    // Fails a single call: the next getInstance works again, and the failed one uses up no number,
    // as the first filter made below is still number 1.
    controls.FailNextGetInstance();
    EXPECT_EQ(TILFilter::getInstance(), nullptr);
    EXPECT_EQ(controls.LiveInstances(), liveBefore);
    TILFilter* a = Make();
    TILFilter* b = Make();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(controls.LiveInstances(), liveBefore + 2);
    EXPECT_EQ(a->Number(), 1);
    EXPECT_EQ(controls.LastInstance(), 2);
    a->setBeauty(5);
    a->setSharpness(2);
    b->setWhite(4);
    b->setBeautyStyle(1);
    b->setGreenScreenFile("bg.png", 6, true);
    // The smallest picture used here: 16 luma bytes and two chroma planes of 4, 24 in all.
    std::vector<uint8_t> frame = MakeI420(4, 4, Checker);
    a->processData(frame.data(), static_cast<int>(frame.size()), 4, 4, 1);
    // Calls are listed by instance number in the order made, with their arguments. processData is
    // missing from the list because it is counted separately.
    EXPECT_EQ(controls.Calls(1), (std::vector<std::string>{"setBeauty(5)", "setSharpness(2)"}));
    EXPECT_EQ(controls.Calls(2),
              (std::vector<std::string>{"setWhite(4)", "setBeautyStyle(1)", "setGreenScreenFile(bg.png,6,1)"}));
    EXPECT_EQ(controls.ProcessCount(1), 1);
    EXPECT_EQ(controls.ProcessCount(2), 0);
    // The test destroys both filters itself, so they leave the list first; TearDown would
    // otherwise call destroyFilter on them a second time.
    filters_.clear();
    a->destroyFilter();
    EXPECT_EQ(controls.LiveInstances(), liveBefore + 1);
    // The record outlives the filter and is read by number, because the pointer must not be used
    // after destroyFilter.
    EXPECT_EQ(controls.Calls(1).back(), "destroyFilter");
    b->destroyFilter();
    EXPECT_EQ(controls.LiveInstances(), liveBefore);
}

}  // namespace
