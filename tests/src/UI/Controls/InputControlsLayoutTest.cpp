// One layout holding every own control of this group renders to a picture of its size with visible pixels.
#include "InputControlsFixture.h"

namespace inputctl {
namespace {

class InputControlsLayoutTest : public InputControlsFixture {};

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
}

}  // namespace
}  // namespace inputctl
