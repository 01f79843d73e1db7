// The shared canvas: dash styles, constant-alpha picture draws, transforms, text measuring and PNG output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "gdi/Canvas.h"
#include "gdi/GifReader.h"
#include "gdi/ImageCodec.h"

namespace {

// Draws small known shapes, pictures and text onto in-memory surfaces and checks single pixels or
// pixel counts, so no stored reference images are needed. A Canvas is made over a Surface and
// draws straight into it; some tests end the canvas in an inner block first, others read the
// surface while it is still alive. CountOpaque and InkOf turn pixels into numbers where the exact
// shape depends on dashes or glyphs. The last two tests leave drawing aside and probe the size
// limits, at surface creation and when a PNG is decoded.
int CountOpaque(const gdi::Surface& s, int y, int x0, int x1) {
    int n = 0;
    for (int x = x0; x < x1; ++x) n += gdi::AlphaOf(s.PixelAt(x, y)) > 128;
    return n;
}

TEST(Canvas, DashStylesLeaveGapsSolidDoesNot) {
    struct Case {
        gdi::DashStyle dash;
        bool gaps;
    } cases[] = {{gdi::DashStyle::Solid, false},
                 {gdi::DashStyle::Dash, true},
                 {gdi::DashStyle::Dot, true},
                 {gdi::DashStyle::DashDot, true},
                 {gdi::DashStyle::DashDotDot, true}};
    for (const auto& c : cases) {
        auto s = gdi::Surface::Create(100, 10);
        {
            gdi::Canvas canvas(*s);
            gdi::PenStyle pen;
            pen.width = 2;
            pen.dash = c.dash;
            canvas.StrokeLine({0, 5}, {100, 5}, pen);
        }
        // A pen of width 2 centred on y = 5 covers rows 4 and 5 in full, so row 5 of a solid line
        // holds all 100 pixels. A dashed line must lose more than 10 of them to its gaps.
        int n = CountOpaque(*s, 5, 0, 100);
        if (c.gaps)
            EXPECT_LT(n, 90) << static_cast<int>(c.dash);
        else
            EXPECT_EQ(n, 100);
    }
}

TEST(Canvas, RoundCapsReachBeyondTheEnds) {
    auto s = gdi::Surface::Create(40, 20);
    gdi::Canvas canvas(*s);
    gdi::PenStyle pen;
    pen.width = 8;
    pen.cap = gdi::LineCap::Round;
    canvas.StrokeLine({10, 10}, {30, 10}, pen);
    // The cap has a radius of 4, half the pen width, so it reaches from x = 10 back to x = 6.
    // Column 7 is inside it and column 3 is clear of it.
    EXPECT_GT(gdi::AlphaOf(s->PixelAt(7, 10)), 128);
    EXPECT_EQ(gdi::AlphaOf(s->PixelAt(3, 10)), 0);
}

TEST(Canvas, PicturesScaleWithConstantAlpha) {
    auto src = gdi::Surface::Create(2, 2);
    {
        gdi::Canvas c(*src);
        c.Clear(0xFF00FF00);
    }
    auto dst = gdi::Surface::Create(10, 10);
    gdi::Canvas canvas(*dst);
    // The target is x, y, width, height: it covers columns and rows 2 to 7, which makes (8, 8) the
    // first pixel outside.
    canvas.DrawSurface(*src, {0, 0, 2, 2}, {2, 2, 6, 6}, 128);
    gdi::Argb p = dst->PixelAt(5, 5);
    EXPECT_NEAR(gdi::AlphaOf(p), 128, 1);
    // Green still reads 255 at half alpha, so PixelAt gives straight colour; a value multiplied by
    // alpha would be about 128.
    EXPECT_EQ(gdi::GreenOf(p), 255);
    EXPECT_EQ(dst->PixelAt(1, 1), 0u);
    EXPECT_EQ(dst->PixelAt(8, 8), 0u);
}

TEST(Canvas, TranslateAndRotateMoveShapes) {
    auto s = gdi::Surface::Create(40, 40);
    gdi::Canvas canvas(*s);
    int depth = canvas.Save();
    // The order matters: turning first would make the move follow the turned axes and put the
    // origin at (-20, 20), off the surface. As written, a local point (x, y) lands at (20 - y, 20
    // + x), so the bar fills columns 19 and 20, rows 20 to 34.
    canvas.Translate(20, 20);
    canvas.Rotate(90);                            // x axis now points down
    canvas.FillRect({0, -1, 15, 2}, 0xFFFF0000);  // a bar from the centre downwards
    canvas.Restore(depth);
    EXPECT_EQ(s->PixelAt(20, 30), 0xFFFF0000u);
    // An unrotated bar would have covered this pixel.
    EXPECT_EQ(s->PixelAt(30, 20), 0u);
}

TEST(Canvas, PiesAndArcs) {
    auto s = gdi::Surface::Create(40, 40);
    gdi::Canvas canvas(*s);
    canvas.FillPie({0, 0, 40, 40}, 0, 90, 0xFF0000FF);  // lower-right quarter (clockwise on screen)
    EXPECT_EQ(s->PixelAt(28, 28), 0xFF0000FFu);
    EXPECT_EQ(s->PixelAt(12, 12), 0u);
    gdi::PenStyle pen;
    pen.width = 2;
    // The middle of this arc lies at 20 - 20 * cos 45°, about 5.9 on both axes, so the stroke
    // passes through pixel (6, 6).
    canvas.StrokeArc({0, 0, 40, 40}, 180, 90, pen);  // upper-left quarter of the rim
    EXPECT_GT(gdi::AlphaOf(s->PixelAt(6, 6)), 0);
}

TEST(Canvas, MeasureAndAlignText) {
    gdi::Font font(gdi::FontFace::Default(), 20);
    ASSERT_TRUE(font.Valid());
    auto s = gdi::Surface::Create(200, 40);
    gdi::Canvas canvas(*s);
    gdi::TextExtent one = canvas.MeasureText(font, L"中");
    gdi::TextExtent two = canvas.MeasureText(font, L"中中");
    // A Chinese character advances by one em, here 20 pixels, while the line height below also
    // holds the space above and below the em.
    EXPECT_NEAR(one.width, 20, 1);
    EXPECT_NEAR(two.width, 2 * one.width, 0.01);
    EXPECT_GT(one.height, 20);
    canvas.DrawTextInRect(font, L"中", {0, 0, 200, 40}, 0xFF000000, gdi::HAlign::Right, gdi::VAlign::Middle);
    // Right-aligned, the 20-pixel character sits in about columns 180 to 199, so nothing may show
    // left of 170. The next check needs ink in either of two rows, since an empty surface would
    // pass this one.
    EXPECT_EQ(CountOpaque(*s, 20, 0, 170), 0);
    EXPECT_GT(CountOpaque(*s, 20, 175, 200) + CountOpaque(*s, 18, 175, 200), 0);
}

// The ink of a surface: how many pixels are drawn, and the rightmost column that holds any.
struct Ink {
    int pixels = 0;
    // Stays -1 when no pixel counts as ink, so it cannot be mistaken for column 0.
    int right = -1;
};
Ink InkOf(const gdi::Surface& s) {
    Ink ink;
    for (int y = 0; y < s.Height(); ++y) {
        for (int x = 0; x < s.Width(); ++x) {
            // Faint edge pixels are left out, so the count and the right edge follow the visible
            // strokes.
            if (gdi::AlphaOf(s.PixelAt(x, y)) <= 64) continue;
            ++ink.pixels;
            ink.right = std::max(ink.right, x);
        }
    }
    return ink;
}

TEST(Canvas, BoldTextIsDrawnHeavierAndMeasuredAsWideAsItIsDrawn) {
    const std::wstring text = L"Bold 加粗 text";
    gdi::Font regular(gdi::FontFace::Default(), 16);
    gdi::Font bold = regular;
    bold.bold = true;
    auto plain = gdi::Surface::Create(300, 40);
    auto heavy = gdi::Surface::Create(300, 40);
    double plainWidth = 0, boldWidth = 0;
    {
        gdi::Canvas canvas(*plain);
        plainWidth = canvas.MeasureText(regular, text).width;
        canvas.DrawText(regular, text, 0, 0, 0xFF000000);
    }
    {
        gdi::Canvas canvas(*heavy);
        boldWidth = canvas.MeasureText(bold, text).width;
        canvas.DrawText(bold, text, 0, 0, 0xFF000000);
    }
    // Each of the 12 characters a 24th of the em wider; the ink heavier and within the measured width.
    EXPECT_NEAR(boldWidth - plainWidth, 12 * 16.0 / 24, 0.01);
    const Ink thin = InkOf(*plain), thick = InkOf(*heavy);
    // At least a tenth more ink, in whole-number arithmetic.
    EXPECT_GT(thick.pixels, thin.pixels * 11 / 10);
    EXPECT_GT(thick.right, thin.right);
    // Drawing starts at x = 0, so a column can be compared with a width directly.
    EXPECT_LE(thick.right, static_cast<int>(std::ceil(boldWidth)));
}

TEST(Canvas, WritesPngThatDecodesBack) {
    auto s = gdi::Surface::Create(3, 3);
    {
        gdi::Canvas c(*s);
        c.FillRect({1, 1, 1, 1}, 0xFF123456);
    }
    // The process id keeps test processes running side by side from overwriting each other's file.
    auto path = std::filesystem::temp_directory_path() / ("canvas_" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(s->WritePng(path.string()));
    auto back = gdi::DecodeImageFile(path.string());
    // Removed before the assertion, which would leave the test early and the file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->PixelAt(1, 1), 0xFF123456u);
    EXPECT_EQ(back->PixelAt(0, 0), 0u);
}

// A surface is refused beyond its largest side and beyond its largest area, even where each side is allowed.
TEST(Canvas, SurfacesBeyondTheLargestSideOrAreaAreRefused) {
    const int side = gdi::Surface::kMaxSide;
    const int64_t area = gdi::Surface::kMaxPixels;
    struct Case {
        int width;
        int height;
        bool made;
    };
    // Sides exactly at the limit pass as long as the area is small. The case with height 4097
    // takes a 4096th of the area as its width, so it goes over the area by about one row.
    for (const Case& c : {Case{side, 2, true}, Case{2, side, true}, Case{side + 1, 1, false}, Case{16384, 16384, false},
                          Case{side, side, false}, Case{static_cast<int>(area / 4096), 4097, false}, Case{0, 5, false},
                          Case{5, -1, false}}) {
        EXPECT_EQ(gdi::Surface::Create(c.width, c.height) != nullptr, c.made) << c.width << "x" << c.height;
    }
}

TEST(ImageCodec, PicturesWiderOrTallerThanTheLimitAreRefusedFromTheirHeader) {
    const auto dir = std::filesystem::temp_directory_path();
    struct Case {
        int width;
        int height;
        bool decoded;
    };
    const int wide = gdi::MaxImageWidth();
    const int tall = gdi::MaxImageHeight();
    for (const Case& c : {Case{wide, 1, true}, Case{wide + 1, 1, false}, Case{1, tall + 1, false}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        auto s = gdi::Surface::Create(c.width, c.height);
        // The surface limit must lie above the decoder's limit, or the oversized pictures could
        // not be made here.
        ASSERT_TRUE(s);
        const auto path = dir / ("limit_" + std::to_string(::getpid()) + ".png");
        ASSERT_TRUE(s->WritePng(path.string()));
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(gdi::ReadImageFile(path.string(), &bytes));
        std::filesystem::remove(path);
        // Only the decoder applies the picture limit: the same bytes were written without
        // complaint. Strips one pixel thick keep the test cheap.
        EXPECT_EQ(gdi::DecodeImageMemory(bytes.data(), bytes.size()) != nullptr, c.decoded);
        gdi::GifReader gif;
        EXPECT_FALSE(gif.Open(bytes.data(), bytes.size())) << "no GIF";
    }
    std::vector<uint8_t> none;
    EXPECT_FALSE(gdi::ReadImageFile((dir / "no_such_picture.png").string(), &none));
    EXPECT_FALSE(gdi::ReadImageFile(dir.string(), &none)) << "a folder";
}

}  // namespace
