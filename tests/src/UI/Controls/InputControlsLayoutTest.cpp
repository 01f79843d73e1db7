// One layout holding every own control of this group renders to a picture of its size, with the pixels that each
// control draws itself where that control stands.
#include "InputControlsFixture.h"

namespace inputctl {
namespace {

class InputControlsLayoutTest : public InputControlsFixture {
protected:
    // Drawn dark and (nearly) opaque: the box's translucent shade is neither.
    static bool IsDark(COLORREF c) {
        return toolkit::GetAValue(c) > 200 && toolkit::GetRValue(c) < 80 && toolkit::GetGValue(c) < 80 &&
               toolkit::GetBValue(c) < 80;
    }
    static bool IsRed(COLORREF c) {
        return toolkit::GetRValue(c) > 180 && toolkit::GetGValue(c) < 80 && toolkit::GetBValue(c) < 80;
    }
    static bool IsOrange(COLORREF c) {
        return toolkit::GetRValue(c) > 200 && toolkit::GetGValue(c) > 90 && toolkit::GetGValue(c) < 190 &&
               toolkit::GetBValue(c) < 120;
    }
    // Pixels of `rc` (clipped to the picture) whose colour passes `test`.
    template <class Test>
    static int CountIn(const std::shared_ptr<toolkit::IBitmap>& bmp, const CRect& rc, Test test) {
        const CRect area = rc.Intersect(CRect(0, 0, bmp->Width(), bmp->Height()));
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) n += test(Pixel(bmp, x, y));
        return n;
    }
};

TEST_F(InputControlsLayoutTest, ALayoutWithEveryClassRendersToAPng) {
    auto* host = Host(R"(
<boxselect name="box" pos="0,0,-0,-0" drag="16:9" selectRect="20,20,200,120" colorShade="#00000040"/>
<boxselect2 name="box.select.wnd" pos="220,20,@200,@120"/>
<iconTextButton name="itb" pos="20,150,@120,@30" iconSkin="skin_icon" text="Share"/>
<textCheckBox name="tcb" pos="150,150,@60,@30" text="Chat" checked="1"/>
<textRadioBox name="trb" pos="220,150,@60,@30" text="Notes"/>
<radio3 name="r3" pos="290,150,@60,@30" text="Pen"/>
<verifyedit name="ve" pos="20,190,@120,@30" text="42"/>
<mysliderbar name="slider" pos="150,190,@220,@20" max="100" value="30" thumbSkin="skin_thumb" bkgndSkin="skin_rail" posSkin="skin_pos"/>
<speechbtn name="mic" pos="380,150,@40,@40" skin="skin_face"/>
<splitbar name="split" pos="0,230,-0,@6" colorBkgnd="#888888" minSize="100" maxSize="260"/>
)",
                      CSize(440, 260));
    ASSERT_NE(host, nullptr);
    for (const char* name : {"box", "box.select.wnd", "itb", "tcb", "trb", "r3", "ve", "slider", "mic", "split"}) {
        EXPECT_NE(toolkit::test::Find(host, name), nullptr) << name;
    }
    const std::string png = dir_ + "/controls.png";
    ASSERT_TRUE(host->RenderToPng(png));
    toolkit::SBitmap bmp;
    ASSERT_EQ(bmp.LoadFromFile(png), 0);
    EXPECT_EQ(bmp.Width(), 440);
    EXPECT_EQ(bmp.Height(), 260);
    int visible = 0;
    const uint8_t* p = bmp.GetPixelBits();
    for (int i = 0; i < bmp.Width() * bmp.Height(); ++i) visible += p[i * 4 + 3] != 0;
    EXPECT_GT(visible, 440 * 260 / 2);

    // Pixels that only the controls draw (the window has no background; the box's shade is translucent black).
    std::shared_ptr<toolkit::IBitmap> shot = host->Render();
    ASSERT_NE(shot, nullptr);
    auto rect = [&](const char* name) { return toolkit::test::Find(host, name)->GetWindowRect(); };
    // The box's selection frame runs along its top edge, and not through its middle.
    EXPECT_GT(CountIn(shot, CRect(100, 18, 120, 23), IsDark), 0);
    EXPECT_EQ(CountIn(shot, CRect(100, 60, 120, 80), IsDark), 0);
    // The second box's red frame and its dark corner handles.
    const CRect box2 = rect("box.select.wnd");
    EXPECT_GT(CountIn(shot, CRect(box2.CenterPoint().x - 5, box2.top, box2.CenterPoint().x + 5, box2.top + 4), IsRed),
              0);
    EXPECT_GT(CountIn(shot, CRect(box2.left, box2.top, box2.left + 12, box2.top + 12), IsDark), 0);
    // The icon of the icon button, the face of the speech button and the slider's thumb: frame 0 of their skins.
    EXPECT_GT(CountIn(shot, rect("itb"), [](COLORREF c) { return c == kFrame[0]; }), 24 * 16 / 2);
    EXPECT_EQ(Pixel(shot, rect("mic").CenterPoint().x, rect("mic").CenterPoint().y), kFrame[0]);
    auto* slider = Find<toolkit::SMySliderBar>(host, "slider");
    ASSERT_NE(slider, nullptr);
    const CPoint thumb = slider->GetPartRect(toolkit::SMySliderBar::kThumb).CenterPoint();
    EXPECT_EQ(Pixel(shot, thumb.x, thumb.y), kFrame[0]);
    // The filled part left of the thumb is the position skin's orange.
    const CPoint filled = slider->GetPartRect(toolkit::SMySliderBar::kSelected).CenterPoint();
    EXPECT_EQ(Pixel(shot, filled.x, filled.y), toolkit::RGBA(0xFF, 0x80, 0x00, 0xFF));
    // The split bar's own colour, and text inside the text controls.
    EXPECT_EQ(Pixel(shot, rect("split").CenterPoint().x, rect("split").CenterPoint().y),
              toolkit::RGBA(0x88, 0x88, 0x88, 0xFF));
    for (const char* name : {"r3", "ve"}) EXPECT_GT(CountIn(shot, rect(name), IsDark), 10) << name;
    EXPECT_GT(CountIn(shot, rect("tcb"), IsOrange), 10) << "the checked text box's text and mark";
}

}  // namespace
}  // namespace inputctl
