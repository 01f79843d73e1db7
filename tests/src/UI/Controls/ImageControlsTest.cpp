// Picture and shape controls: skins at remapped states, masked and greyed pictures, the blur and its crop, the
// rounded rectangle and the ellipse, checked on real buffers and rendered pixels.
#include <gtest/gtest.h>

#include <filesystem>

#include "ControlsFixture.h"
#include "src/LogCapture.h"
#include "toolkit/SRenderFactory.h"

namespace ctrltest {
namespace {

using toolkit::CRect;
using toolkit::CSize;

using ImageControlsTest = ControlsFixture;

// A frame colour per state: state s is red 40 * s + 20, opaque.
Px FrameColour(int s) { return Px{0, 0, static_cast<uint8_t>(40 * s + 20), 255}; }

// A map entry replaces the state by a frame number, and a state beyond the end of the map draws
// its own frame. Distinct frame colours make the chosen frame readable from one pixel.
TEST_F(ImageControlsTest, StateMapRemapsTheDrawnFrame) {
    // Five frames of 4 pixels: x = 13 falls in frame 13 / 4 = 3, which has red 40 * 3 + 20 = 140.
    WritePng("imgx/frames.png", 20, 4, [](int x, int) { return FrameColour(x / 4); });
    // The two skins spell the attribute differently, stateMap and statemap, and both must be read.
    // The second also has an empty item between its dashes, which is dropped: "1--2" gives {1, 2}.
    UseResources(R"(<imglistex name="map4" src="imgx:frames" states="5" stateMap="0-0-0-0"/>)"
                 R"(<imglistex name="map12" src="imgx:frames" states="5" statemap="1--2"/>)");
    auto skin = std::dynamic_pointer_cast<toolkit::SSkinImgListEx>(app_->GetSkin("map4"));
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->GetStateMap(), (std::vector<int>{0, 0, 0, 0}));
    auto rt = app_->GetRenderFactory()->CreateRenderTarget(4, 4);
    for (int state = 0; state < 5; ++state) {
        skin->Draw(rt.get(), CRect(0, 0, 4, 4), state);
        // States 0 to 3 all map to frame 0, red 20. State 4 has no entry among the four and keeps
        // frame 4, red 180. The target is not cleared between rounds, because each opaque frame
        // covers it completely.
        EXPECT_EQ(PixelAt(rt->Snapshot(), 1, 1), FrameColour(state < 4 ? 0 : 4)) << state;
    }
    auto two = std::dynamic_pointer_cast<toolkit::SSkinImgListEx>(app_->GetSkin("map12"));
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->GetStateMap(), (std::vector<int>{1, 2}));
    // Entry 0 of the map is 1, so state 0 shows frame 1 with red 60.
    two->Draw(rt.get(), CRect(0, 0, 4, 4), 0);
    EXPECT_EQ(PixelAt(rt->Snapshot(), 1, 1), FrameColour(1));
    // The map has only two entries, so state 3 passes through unchanged and shows red 140.
    two->Draw(rt.get(), CRect(0, 0, 4, 4), 3);
    EXPECT_EQ(PixelAt(rt->Snapshot(), 1, 1), FrameColour(3));
    // Other attributes are the image list's.
    EXPECT_EQ(two->GetStates(), 5);
}

// Two controls stand side by side, one with a skin and one naming an unknown skin, so a single
// rendering covers both cases.
TEST_F(ImageControlsTest, Image2DrawsItsStateOverTheWholeWindowAndNothingWithoutSkin) {
    WritePng("imgx/icons.png", 60, 10, [](int x, int) { return FrameColour(x / 20); });
    UseResources(R"(<imglist name="icons" src="imgx:icons" states="3"/>)");
    toolkit::SHostWnd* host = Host(40, 20,
                                   R"(<img2 name="a" pos="0,0,20,10" skin="icons" iconIndex="2"/>)"
                                   R"(<img2 name="b" pos="20,0,40,10" skin="no_such_skin"/>)");
    ASSERT_NE(host, nullptr);
    auto* a = host->FindChildByName2<SImage2>("a");
    auto* b = host->FindChildByName2<SImage2>("b");
    ASSERT_TRUE(a && b);
    // The desired size is that of one frame, 60 / 3 = 20 wide and 10 high, not that of the whole
    // strip.
    EXPECT_EQ(a->GetDesiredSize(-1, -1), CSize(20, 10));
    // An unknown skin name does not stop the window from being built; the control simply has no
    // skin, and its desired size is empty.
    EXPECT_EQ(b->GetImageSkin(), nullptr);
    EXPECT_EQ(b->GetDesiredSize(-1, -1), CSize(0, 0));
    // Colourising reaches the skin; without a skin it changes nothing.
    a->OnColorize(toolkit::RGBA(1, 2, 3, 255));
    // Checks only that the value arrives in the skin; the rendering below still expects the plain
    // frame colour.
    EXPECT_EQ(std::dynamic_pointer_cast<toolkit::SSkinImgList>(a->GetImageSkin())->GetColorize(),
              toolkit::RGBA(1, 2, 3, 255));
    b->OnColorize(toolkit::RGBA(1, 2, 3, 255));
    auto bmp = host->Render();
    ASSERT_NE(bmp, nullptr);
    // The first, a middle and the last pixel of the 20 x 10 window must all show frame 2, red 100,
    // so the frame has to reach every edge.
    for (auto [x, y] : {std::pair{0, 0}, {10, 5}, {19, 9}}) EXPECT_EQ(PixelAt(bmp, x, y), FrameColour(2));
    for (auto [x, y] : {std::pair{20, 0}, {30, 5}, {39, 9}}) EXPECT_EQ(PixelAt(bmp, x, y).a, 0);
}

// The radius is 0 until the first drawing, which sets it to half the height at that moment, 30 / 2
// = 15. Later size changes must not alter it.
TEST_F(ImageControlsTest, RoundRectKeepsHalfItsFirstHeightAsRadius) {
    UseResources();
    toolkit::SHostWnd* host = Host(100, 100, R"(<rrect name="r" pos="0,0,100,30" bkColor="#FF0000"/>)");
    ASSERT_NE(host, nullptr);
    auto* r = host->FindChildByName2<SComRect>("r");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetRadius(), 0);
    auto bmp = host->Render();
    EXPECT_EQ(r->GetRadius(), 15);
    EXPECT_EQ(PixelAt(bmp, 0, 0).a, 0);
    EXPECT_EQ(PixelAt(bmp, 99, 29).a, 0);
    EXPECT_EQ(PixelAt(bmp, 50, 15), (Px{0, 0, 255, 255}));
    // At x = 15 the corner arc has already run into the straight top edge, so this pixel is
    // filled.
    EXPECT_EQ(PixelAt(bmp, 15, 2), (Px{0, 0, 255, 255}));
    // Grown to 60: the corners keep radius 15 (a radius of 30 would leave (2, 12) empty).
    r->Move(CRect(0, 0, 100, 60));
    bmp = host->Render();
    EXPECT_EQ(r->GetRadius(), 15);
    EXPECT_EQ(PixelAt(bmp, 0, 0).a, 0);
    // With radius 15 the arc's centre is (15, 15), and (2, 12) is about 13.3 away, inside. With
    // radius 30 the centre would be (30, 30) and the distance about 33.3, outside.
    EXPECT_EQ(PixelAt(bmp, 2, 12), (Px{0, 0, 255, 255}));
    EXPECT_EQ(PixelAt(bmp, 50, 30), (Px{0, 0, 255, 255}));
}

TEST_F(ImageControlsTest, CircleDrawsAnOutlineOnly) {
    UseResources();
    toolkit::SHostWnd* host =
        Host(60, 60, R"(<circle name="c" pos="0,0,40,40" pen.color="#00FF00" pen.width="3" pen.style="solid"/>)");
    ASSERT_NE(host, nullptr);
    auto bmp = host->Render();
    EXPECT_EQ(PixelAt(bmp, 20, 20).a, 0);   // the inside is not filled
    // About 1.5 of the 3 units of pen width fall inside the window, so the pixel at offset 1 is
    // roughly half covered. The limit of 100 lies below that half of 255.
    EXPECT_GT(PixelAt(bmp, 20, 1).g, 100);  // top of the outline (half the pen lies outside the window)
    EXPECT_GT(PixelAt(bmp, 1, 20).a, 100);  // left of the outline
    // This point lies outside the control's 40 x 40 area, so nothing may be drawn there.
    EXPECT_EQ(PixelAt(bmp, 50, 50).a, 0);
}

TEST_F(ImageControlsTest, MaskSuffixSelectsTheByteThatBecomesAlpha) {
    // The four bytes all differ, so the alpha found in a cache tells which of them was used.
    WriteSolidPng("imgx/mask.png", 4, 4, Px{10, 20, 30, 200});
    WriteSolidPng("imgx/pic.png", 8, 8, Px{0, 255, 0, 255});
    UseResources();
    // The capture starts before Host, because the compositions already run while the controls are
    // created from their attributes.
    LogCapture log;
    toolkit::SHostWnd* host = Host(40, 20,
                                   R"(<myImageMask name="a" pos="0,0,4,4" mask="imgx:mask.a" skin="imgx:pic"/>)"
                                   R"(<myImageMask name="n" pos="10,0,14,4" mask="imgx:mask" skin="imgx:pic"/>)"
                                   R"(<myImageMask name="r" pos="20,0,24,4" mask="imgx:mask.b"/>)");
    ASSERT_NE(host, nullptr);
    auto* a = host->FindChildByName2<toolkit::MyImageMaskWnd>("a");
    auto* n = host->FindChildByName2<toolkit::MyImageMaskWnd>("n");
    auto* r = host->FindChildByName2<toolkit::MyImageMaskWnd>("r");
    ASSERT_TRUE(a && n && r);
    // The number is an offset into the BGRA pixel: 3 for ".a", 0 without a suffix, and 2 for ".b",
    // which is where Px keeps r.
    EXPECT_EQ(a->GetMaskByte(), 3);
    EXPECT_EQ(n->GetMaskByte(), 0);
    EXPECT_EQ(r->GetMaskByte(), 2);
    // The chosen mask byte, 200, replaces the picture's alpha of 255, while the colours come from
    // the picture.
    EXPECT_EQ(PixelAt(a->GetCache(), 1, 1), (Px{0, 255, 0, 200}));
    EXPECT_EQ(PixelAt(n->GetCache(), 1, 1).a, 10);
    // Green stays 255 next to an alpha of 10, so the cache holds colours that are not multiplied
    // by alpha.
    EXPECT_EQ(PixelAt(n->GetCache(), 1, 1).g, 255);
    // Without a picture the new cache stays empty.
    EXPECT_EQ(PixelAt(r->GetCache(), 1, 1).a, 0);
    // Each composition writes its duration under the tag "d2d".
    EXPECT_EQ(log.Count("[d2d]"), 2u) << log.All();
    EXPECT_TRUE(log.Contains("freq: ")) << log.All();
    EXPECT_TRUE(log.Contains(" count: ")) << log.All();
    // Painting scales the cache into the client rectangle.
    auto bmp = host->Render();
    // Alpha must come through the drawing exactly, while green is given a margin of a few steps.
    EXPECT_EQ(PixelAt(bmp, 2, 2).a, 200);
    EXPECT_GT(PixelAt(bmp, 2, 2).g, 250);
    EXPECT_EQ(PixelAt(bmp, 22, 2).a, 0);
}

// Two controls differ only in the gray attribute. The mask's alpha is 255, so it does not affect
// the result.
TEST_F(ImageControlsTest, GreyTurnsPureRedInto76) {
    WriteSolidPng("imgx/mask.png", 4, 4, Px{0, 0, 0, 255});
    WriteSolidPng("imgx/red.png", 4, 4, Px{0, 0, 255, 255});
    UseResources();
    toolkit::SHostWnd* host =
        Host(20, 20,
             R"(<myImageMask name="g" pos="0,0,4,4" mask="imgx:mask.a" skin="imgx:red" gray="1"/>)"
             R"(<myImageMask name="c" pos="8,0,12,4" mask="imgx:mask.a" skin="imgx:red" gray="0"/>)");
    ASSERT_NE(host, nullptr);
    auto* g = host->FindChildByName2<toolkit::MyImageMaskWnd>("g");
    auto* c = host->FindChildByName2<toolkit::MyImageMaskWnd>("c");
    ASSERT_TRUE(g && c);
    EXPECT_TRUE(g->IsGray());
    // The value agrees with the usual luma weight for red: 0.299 * 255 = 76.2, cut to 76 and
    // written to all three colour bytes.
    EXPECT_EQ(PixelAt(g->GetCache(), 0, 0), (Px{76, 76, 76, 255}));
    EXPECT_EQ(PixelAt(c->GetCache(), 0, 0), (Px{0, 0, 255, 255}));
}

// The picture alone must not produce a cache, whichever way it arrives: by attribute, by a direct
// call to MakeCacheApha or through SetImage.
TEST_F(ImageControlsTest, CompositionWithoutMaskComposesAndDrawsNothing) {
    WriteSolidPng("imgx/pic.png", 4, 4, Px{0, 0, 255, 255});
    UseResources();
    toolkit::SHostWnd* host = Host(20, 20, R"(<myImageMask name="m" pos="0,0,10,10" skin="imgx:pic"/>)");
    ASSERT_NE(host, nullptr);
    auto* m = host->FindChildByName2<toolkit::MyImageMaskWnd>("m");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCache(), nullptr);
    m->MakeCacheApha(app_->LoadImage("imgx:pic"));
    // True tells that the picture was loaded, not that something was composed; the cache is still
    // null afterwards.
    EXPECT_TRUE(m->SetImage(base::Utf8ToWide(Path("imgx/pic.png"))));
    EXPECT_EQ(m->GetCache(), nullptr);
    EXPECT_EQ(VisiblePixels(host->Render()), 0);
}

TEST_F(ImageControlsTest, SetImageLoadsAPathOnceAndRefusesAnEmptyOne) {
    WriteSolidPng("imgx/mask.png", 4, 4, Px{0, 0, 0, 255});
    // These two lie outside imgx because SetImage takes a file path, not a resource name.
    WriteSolidPng("one.png", 4, 4, Px{255, 0, 0, 255});
    WriteSolidPng("two.png", 4, 4, Px{0, 0, 255, 255});
    UseResources();
    toolkit::SHostWnd* host = Host(20, 20, R"(<myImageMask name="m" pos="0,0,4,4" mask="imgx:mask.a"/>)");
    ASSERT_NE(host, nullptr);
    auto* m = host->FindChildByName2<toolkit::MyImageMaskWnd>("m");
    ASSERT_NE(m, nullptr);
    const std::wstring one = base::Utf8ToWide(Path("one.png"));
    EXPECT_TRUE(m->SetImage(one));
    EXPECT_EQ(PixelAt(m->GetCache(), 0, 0), (Px{255, 0, 0, 255}));
    // The same path again answers true without loading: the file is gone and the cache is unchanged.
    std::filesystem::remove(Path("one.png"));
    // Were the path not compared with the stored one, this call would try to read the deleted file
    // and answer false.
    EXPECT_TRUE(m->SetImage(one));
    EXPECT_EQ(m->GetImagePath(), one);
    EXPECT_FALSE(m->SetImage(L""));
    EXPECT_FALSE(m->SetImage(base::Utf8ToWide(Path("missing.png"))));
    // A failed call leaves the last successful path in place, so a path that failed is not
    // mistaken for one already loaded.
    EXPECT_EQ(m->GetImagePath(), one);
    EXPECT_TRUE(m->SetImage(base::Utf8ToWide(Path("two.png"))));
    // The new picture has replaced the cache, so the check for a repeated path does not hold back
    // a different one.
    EXPECT_EQ(PixelAt(m->GetCache(), 0, 0), (Px{0, 0, 255, 255}));
}

TEST_F(ImageControlsTest, UnloadableMaskOrPictureFailsAndKeepsTheState) {
    WriteSolidPng("imgx/mask.png", 4, 4, Px{0, 0, 0, 255});
    UseResources();
    toolkit::SHostWnd* host = Host(20, 20, R"(<myImageMask name="m" pos="0,0,4,4" mask="imgx:mask.a"/>)");
    ASSERT_NE(host, nullptr);
    auto* m = host->FindChildByName2<toolkit::MyImageMaskWnd>("m");
    ASSERT_NE(m, nullptr);
    auto mask = m->GetMask();
    // The mask is looked up before anything is replaced: on failure the attribute answers E_FAIL,
    // and the previous mask and byte stay in use.
    EXPECT_EQ(m->SetAttribute(L"mask", L"imgx:nothing.a", false), toolkit::E_FAIL);
    EXPECT_EQ(m->SetAttribute(L"skin", L"imgx:nothing", false), toolkit::E_FAIL);
    EXPECT_EQ(m->GetMask(), mask);
    EXPECT_EQ(m->GetMaskByte(), 3);
}

// The blur as written: every colour byte averaged over the 17 x 17 pixels inside the picture.
std::vector<uint8_t> ReferenceBlur(const uint8_t* src, int w, int h) {
    // Starting from a copy carries the alpha bytes over, since the loop over c writes only the
    // three colour bytes.
    std::vector<uint8_t> out(src, src + static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                int sum = 0, count = 0;
                for (int dy = -8; dy <= 8; ++dy) {
                    for (int dx = -8; dx <= 8; ++dx) {
                        int yy = y + dy, xx = x + dx;
                        // Neighbours outside the picture count neither in the sum nor in the
                        // divisor. An inner pixel averages 17 * 17 = 289 values, but a corner of
                        // the 23 x 19 picture only 9 * 9 = 81. The pixel itself is always inside,
                        // so count is at least 1.
                        if (yy < 0 || yy >= h || xx < 0 || xx >= w) continue;
                        sum += src[(yy * w + xx) * 4 + c];
                        count++;
                    }
                }
                // The division cuts off the fraction, and since the test compares bytes exactly,
                // the control's blur must round the same way. The largest sum, 289 * 255 = 73695,
                // fits an int.
                out[(y * w + x) * 4 + c] = static_cast<uint8_t>(sum / count);
            }
        }
    }
    return out;
}

TEST_F(ImageControlsTest, BlurEqualsThePlainAverageAtTheEdgesTooAndLeavesAlpha) {
    UseResources();
    // The control is used without a host window, as BlurBitmap works on the bitmap alone.
    toolkit::SImageFuzzyWnd fuzzy;
    // 23 x 19 has some pixels whose whole neighbourhood is inside (x 8 to 14, y 8 to 10), 1 x 1 is
    // the smallest case, and 5 x 30 is narrower than the averaging window.
    for (auto [w, h] : {std::pair{23, 19}, {1, 1}, {5, 30}}) {
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
        uint32_t seed = 12345;
        for (auto& b : px) {
            // A fixed seed and unsigned arithmetic, which wraps by definition, give the same bytes
            // on every run. The value is taken from the higher bits because the lowest bits of
            // such a generator repeat quickly.
            seed = seed * 1103515245u + 12345u;
            b = static_cast<uint8_t>(seed >> 16);
        }
        auto bmp = std::make_shared<toolkit::SBitmap>();
        ASSERT_TRUE(bmp->Init(w, h, px.data()));
        // The blur works in place and the control keeps this very bitmap. The reference is then
        // computed from px, which must still hold the unblurred bytes.
        fuzzy.BlurBitmap(bmp);
        ASSERT_EQ(fuzzy.GetBitmap(), bmp);
        std::vector<uint8_t> want = ReferenceBlur(px.data(), w, h);
        std::vector<uint8_t> got(bmp->GetPixelBits(), bmp->GetPixelBits() + px.size());
        EXPECT_EQ(got, want) << w << "x" << h;
        for (size_t i = 3; i < px.size(); i += 4) ASSERT_EQ(got[i], px[i]);
        if (w == 1 && h == 1) {
            EXPECT_EQ(got, px);
        }
    }
    // A null bitmap is ignored, so the last blurred picture stays.
    fuzzy.BlurBitmap(nullptr);
    EXPECT_NE(fuzzy.GetBitmap(), nullptr);
}

// The crop is the largest centred part of the picture with the control's proportions. Colour
// gradients make it possible to read from a pixel which row of the picture is shown.
TEST_F(ImageControlsTest, FuzzyPictureIsCroppedCentredToTheControlsProportions) {
    // Rows get darker downwards: green = y * 255 / 299.
    WritePng("tall.png", 300, 300, [](int, int y) { return Px{0, static_cast<uint8_t>(y * 255 / 299), 0, 128}; });
    WritePng("wide.png", 400, 100, [](int x, int) { return Px{static_cast<uint8_t>(x * 255 / 399), 0, 0, 255}; });
    UseResources();
    toolkit::SHostWnd* host = Host(300, 141, R"(<imgfuzzy name="f" pos="0,0,300,141"/>)");
    ASSERT_NE(host, nullptr);
    auto* f = host->FindChildByName2<toolkit::SImageFuzzyWnd>("f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(VisiblePixels(host->Render()), 0);  // nothing before a picture
    f->SetImage(base::Utf8ToWide(Path("tall.png")));
    ASSERT_NE(f->GetBitmap(), nullptr);
    // The full width fits, so 141 of the 300 rows are kept. They start at (300 - 141) / 2 = 79.5,
    // cut to 79, and the bottom edge 79 + 141 = 220 is exclusive.
    EXPECT_EQ(f->SourceRect(300, 141), CRect(0, 79, 300, 220));  // rows 79 to 219
    auto bmp = host->Render();
    auto blurred = f->GetBitmap();
    // Shown opaque although the picture is half transparent; rows 0 and 140 show picture rows 79 and 219.
    EXPECT_EQ(PixelAt(bmp, 150, 0).a, 255);
    // Crop and control are both 300 x 141, so rows map one to one; the tolerance of 1 allows for
    // rounding while drawing.
    EXPECT_NEAR(PixelAt(bmp, 150, 0).g, PixelAt(blurred, 150, 79).g, 1);
    EXPECT_NEAR(PixelAt(bmp, 150, 140).g, PixelAt(blurred, 150, 219).g, 1);
    // The same path again changes nothing; a missing file leaves the picture.
    f->SetImage(base::Utf8ToWide(Path("tall.png")));
    EXPECT_EQ(f->GetBitmap(), blurred);
    f->SetImage(base::Utf8ToWide(Path("missing.png")));
    EXPECT_EQ(f->GetBitmap(), blurred);
    // A picture wider than the control's proportions loses its sides, centred.
    f->SetImage(base::Utf8ToWide(Path("wide.png")));
    // For a square control the full height of 100 is kept with a width of 100, starting at (400 -
    // 100) / 2 = 150.
    EXPECT_EQ(f->SourceRect(100, 100), CRect(150, 0, 250, 100));
    // The exact width is 212.77, cut to 212; the left edge is (400 - 212) / 2 = 94 and the right
    // edge 94 + 212 = 306.
    EXPECT_EQ(f->SourceRect(300, 141), CRect(94, 0, 306, 100));  // width 100 x 300 / 141 = 212
    // A height of zero has no proportion to divide by, so the answer is an empty rectangle. The
    // drawing below has to cope with the same case.
    EXPECT_TRUE(f->SourceRect(300, 0).IsRectEmpty());
    f->Move(CRect(0, 0, 300, 0));
    EXPECT_NO_FATAL_FAILURE(host->Render());
}

}  // namespace
}  // namespace ctrltest
