// Drawing: render targets over cairo, text measuring and the text-draw log, skins from pictures, host windows
// rendered to PNG files.
#include <gtest/gtest.h>

#include "ToolkitFixture.h"
#include "toolkit/SHostWnd.h"
#include "toolkit/SRenderTarget.h"
#include "toolkit/SSkinImgList.h"
#include "toolkit/SSkinPool.h"

namespace toolkit {
namespace {

using RenderTest = ToolkitFixture;

// The text log belongs to the class rather than to one target, so the test clears it and switches
// logging on around a single draw to get exactly one entry.
TEST_F(RenderTest, TextMeasuresWithTheOneFontAndLogsDraws) {
    SRenderTarget rt(200, 100);
    FontDesc f;
    f.size = 14;
    rt.SelectFont(f);
    CSize one = rt.MeasureText(L"知道了");
    CSize two = rt.MeasureText(L"知道了知道了");
    EXPECT_GT(one.cx, 30);
    EXPECT_GE(one.cy, 14);
    // Doubling the string doubles the advance; two pixels of slack cover rounding.
    EXPECT_NEAR(two.cx, 2 * one.cx, 2);
    CRect calc(0, 0, 60, 0);
    // DT_CALCRECT grows the rectangle instead of drawing. Three characters are wider than 30, so
    // nine need over 60 pixels and must break onto at least two lines.
    rt.DrawText(L"知道了知道了知道了", &calc, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_LE(calc.Width(), 60);
    EXPECT_GE(calc.Height(), 2 * one.cy);

    SRenderTarget::ClearTextLog();
    SRenderTarget::SetTextLogging(true);
    rt.SetTextColor(RGBA(255, 0, 0, 255));
    CRect box(0, 0, 200, 40);
    rt.DrawText(L"abc", &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SRenderTarget::SetTextLogging(false);
    auto log = SRenderTarget::TextLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, L"abc");
    // The logged rectangle is the box passed in, not the smaller area that the centred glyphs
    // cover.
    EXPECT_EQ(log[0].rect, box);
    EXPECT_EQ(log[0].color, RGBA(255, 0, 0, 255));
    auto snap = rt.Snapshot();
    EXPECT_GT(VisiblePixels(snap), 10);
}

TEST_F(RenderTest, ShapesPicturesAndClips) {
    SRenderTarget rt(100, 100);
    rt.PushClipRect(CRect(0, 0, 50, 50));
    CRect clip;
    rt.GetClipBox(&clip);
    EXPECT_EQ(clip, CRect(0, 0, 50, 50));
    // The fill is deliberately larger than the clip, so pixels beyond 50 can stay empty only
    // because of the clip.
    rt.FillSolidRect(CRect(0, 0, 100, 100), RGBA(0, 0, 255, 255));
    rt.PopClip();
    auto snap = rt.Snapshot();
    const uint8_t* p = snap->GetPixelBits();
    // A pixel starts at (y * width + x) * 4, so (10, 10) is at byte 4040, with alpha three bytes
    // further on.
    EXPECT_EQ(p[(10 * 100 + 10) * 4 + 0], 255);  // blue byte first
    EXPECT_EQ(p[(10 * 100 + 10) * 4 + 3], 255);
    EXPECT_EQ(p[(70 * 100 + 70) * 4 + 3], 0);  // outside the clip
    PenDesc pen;
    pen.width = 3;
    pen.style = PS_DASH;
    pen.roundCap = true;
    rt.DrawEllipse(CRect(50, 50, 90, 90), pen);
    rt.FillPie(CRect(0, 50, 40, 90), 0, 90, RGBA(0, 255, 0, 128));
    // Save and Restore bracket the transform. The rotated square lands near (50, 0), beside the
    // blue one, and so adds visible pixels.
    rt.Save();
    rt.Translate(50, 0);
    rt.Rotate(10);
    rt.FillSolidRect(CRect(0, 0, 10, 10), RGBA(255, 255, 0, 255));
    rt.Restore();
    // This holds only if the earlier snapshot kept its own pixels while drawing went on.
    EXPECT_GT(VisiblePixels(rt.Snapshot()), VisiblePixels(snap));
}

TEST_F(RenderTest, HostRendersItsLayoutWithSkinsToAPng) {
    WritePng("imgx/bg.png", 12, 12, 0x30, 0x30, 0x30);
    WritePng("imgx/btn.png", 40, 10, 0x00, 0x80, 0xFF);  // 4 states of 10 x 10
    Write("uidef/xml_init.xml", R"(<uidef><font face="微软雅黑" size="12"/>
        <string><ok value="确定"/></string>
        <color><accent value="#3366FFFF"/></color>
        <skin><imgframe name="skin_bg" src="imgx:bg.png" margin="4,4,4,4"/>
              <imglist name="skin_btn" src="imgx:btn.png" states="4"/></skin>
        <style><class name="cls_text" colorText="@color/accent" font="size:16"/></style></uidef>)");
    Write("layout/render.xml", R"(<window size="160,90"><root skin="skin_bg">
        <text name="t" pos="10,10" class="cls_text" text="@string/ok"/>
        <imgbtn name="b" pos="10,50" skin="skin_btn"/></root></window>)");
    UseResources();
    auto skin = std::dynamic_pointer_cast<SSkinImgList>(app_->GetSkin("skin_btn"));
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->GetStates(), 4);
    EXPECT_EQ(skin->GetSkinSize(), CSize(10, 10));
    SHostWnd host("layout:render");
    // The zeros give no size; the 160 by 90 checked below comes from the layout.
    ASSERT_NE(host.Create(nullptr, 0, 0, 0, 0), nullptr);
    SWindow* t = test::Find(&host, "t");
    EXPECT_EQ(t->GetWindowText(), L"确定");
    // The colour string is read as red, green, blue, alpha, and reaches the text through the class
    // and the named colour.
    EXPECT_EQ(t->GetStyle().crText[0], RGBA(0x33, 0x66, 0xFF, 0xFF));
    EXPECT_EQ(t->GetStyle().font.size, 16);
    // The layout gives the button only a position, so its 10 by 10 size is that of one skin state.
    EXPECT_EQ(test::Find(&host, "b")->GetWindowRect(), CRect(10, 50, 20, 60));
    std::string png = dir_ + "/out.png";
    ASSERT_TRUE(host.RenderToPng(png));
    SBitmap back;
    ASSERT_EQ(back.LoadFromFile(png), 0);
    EXPECT_EQ(back.Size(), CSize(160, 90));
    EXPECT_EQ(VisiblePixels(host.Render()), 160 * 90);
    host.DestroyWindow();
}

TEST_F(RenderTest, BitmapsKeepStraightAlphaBgra) {
    SBitmap bmp;
    // LoadFromFile answers 0 for success, unlike Init and SaveToPng, which answer true.
    EXPECT_NE(bmp.LoadFromFile(dir_ + "/missing.png"), 0);
    uint8_t px[8] = {10, 20, 30, 128, 0, 0, 0, 0};
    ASSERT_TRUE(bmp.Init(2, 1, px));
    std::string png = dir_ + "/two.png";
    ASSERT_TRUE(bmp.SaveToPng(png));
    SBitmap back;
    ASSERT_EQ(back.LoadFromFile(png), 0);
    const uint8_t* p = back.GetPixelBits();
    // Premultiplied bytes would read about 5, 10 and 15 at alpha 128; the slack of one is for
    // rounding only.
    EXPECT_NEAR(p[0], 10, 1);
    EXPECT_NEAR(p[1], 20, 1);
    EXPECT_NEAR(p[2], 30, 1);
    EXPECT_EQ(p[3], 128);
    EXPECT_EQ(p[7], 0);
}

}  // namespace
}  // namespace toolkit
