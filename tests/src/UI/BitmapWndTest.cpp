// The video canvas: its content area and frame placement (bars or cut), the pixels a frame leaves, clearing and
// refused source sizes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "UI/BitmapWnd.h"
#include "UiTestEnv.h"

namespace {

class BitmapWndTest : public uitest::UiFixture {
protected:
    BitmapWnd* Canvas(int w, int h) {
        if (!host_.IsWindow()) EXPECT_NE(host_.Create(nullptr, 0, 0, 600, 400), nullptr);
        auto* canvas = static_cast<BitmapWnd*>(host_.InsertChild(std::make_unique<BitmapWnd>()));
        canvas->Move(toolkit::CRect(0, 0, w, h));
        return canvas;
    }
    void TearDown() override {
        if (host_.IsWindow()) host_.DestroyWindow();
        UiFixture::TearDown();
    }
    toolkit::SHostWnd host_;
};

TEST_F(BitmapWndTest, FramesAreFittedWithBarsOrCutToTheContentArea) {
    const struct {
        bool fixed, crop;
        int rw, rh, vw, vh, sw, sh;
        toolkit::CRect src, dst;
    } cases[] = {
        {false, false, 4, 3, 200, 100, 100, 100, {0, 0, 100, 100}, {50, 0, 150, 100}},
        {false, false, 4, 3, 200, 100, 400, 100, {0, 0, 400, 100}, {0, 25, 200, 75}},
        {true, true, 1, 1, 200, 100, 160, 90, {35, 0, 125, 90}, {0, 0, 100, 100}},
        {true, true, 1, 1, 100, 200, 90, 160, {0, 35, 90, 125}, {0, 0, 100, 100}},
        {true, false, 4, 3, 400, 300, 400, 300, {0, 0, 400, 300}, {0, 0, 400, 300}},
        {true, false, 1, 1, 300, 100, 50, 100, {0, 0, 50, 100}, {25, 0, 75, 100}},
    };
    for (const auto& c : cases) {
        BitmapWnd* canvas = Canvas(c.vw, c.vh);
        canvas->Init(c.fixed, c.crop, c.rw, c.rh);
        EXPECT_EQ(canvas->GetViewSize(), toolkit::CSize(c.vw, c.vh));
        canvas->ResizeSrc(c.sw, c.sh);
        EXPECT_EQ(canvas->GetSrcRect(), c.src) << c.vw << "x" << c.vh << " " << c.sw << "x" << c.sh;
        EXPECT_EQ(canvas->GetDstRect(), c.dst) << c.vw << "x" << c.vh << " " << c.sw << "x" << c.sh;
        host_.DestroyChild(canvas);
    }
}

TEST_F(BitmapWndTest, AFrameFillsItsPlaceAndLeavesBarsAndSpareInTheEmptyColour) {
    BitmapWnd* canvas = Canvas(200, 100);
    canvas->Init(false, false, 4, 3);
    EXPECT_EQ(canvas->CanvasPixel(0, 0), BitmapWnd::kBackground);
    // Nothing is drawn before the source size is known.
    std::vector<uint32_t> frame(100 * 100, 0xFFCC0000u);
    canvas->DrawBits(reinterpret_cast<const uint8_t*>(frame.data()));
    EXPECT_EQ(canvas->CanvasPixel(100, 50), BitmapWnd::kBackground);
    canvas->ResizeSrc(100, 100);
    canvas->DrawBits(reinterpret_cast<const uint8_t*>(frame.data()));
    EXPECT_EQ(canvas->CanvasPixel(100, 50), 0xFFCC0000u);
    EXPECT_EQ(canvas->CanvasPixel(10, 50), BitmapWnd::kBackground);
    EXPECT_EQ(canvas->CanvasPixel(190, 50), BitmapWnd::kBackground);
    // A scaled frame keeps its colours.
    std::vector<uint32_t> wide(400 * 100, 0xFF00AA11u);
    canvas->ResizeSrc(400, 100);
    canvas->DrawBits(reinterpret_cast<const uint8_t*>(wide.data()));
    EXPECT_EQ(canvas->CanvasPixel(100, 50), 0xFF00AA11u);
    EXPECT_EQ(canvas->CanvasPixel(100, 5), BitmapWnd::kBackground);
    // A size with a zero is refused; the last one stays.
    canvas->ResizeSrc(0, 10);
    EXPECT_EQ(canvas->GetSrcWidth(), 400);
    canvas->Clear(0xFF0000FFu);
    EXPECT_EQ(canvas->CanvasPixel(100, 50), 0xFF0000FFu);
    // A hidden canvas draws nothing.
    canvas->SetVisible(false);
    canvas->DrawBits(reinterpret_cast<const uint8_t*>(wide.data()));
    EXPECT_EQ(canvas->CanvasPixel(100, 50), 0xFF0000FFu);
    // A new control size makes a new canvas of that size, cleared.
    canvas->SetVisible(true);
    canvas->Move(toolkit::CRect(0, 0, 120, 90));
    EXPECT_EQ(canvas->GetViewSize(), toolkit::CSize(120, 90));
    EXPECT_EQ(canvas->CanvasPixel(60, 45), BitmapWnd::kBackground);
}

}  // namespace
