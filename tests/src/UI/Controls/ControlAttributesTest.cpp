// The attributes of every own control in one table: results as each class answers them, names without regard to
// case, keywords exact, empty colours refused with the control unchanged; and one layout holding every class
// rendered to a PNG.
#include <gtest/gtest.h>

#include <functional>

#include "ControlsFixture.h"

namespace ctrltest {
namespace {

using toolkit::E_FAIL;
using toolkit::HRESULT;
using toolkit::S_FALSE;
using toolkit::S_OK;

using ControlAttributesTest = ControlsFixture;

// Tests the own controls in two ways: by a table of attributes, and by rendering one layout. Each
// table row gives a class, an attribute, a value, the expected result and an optional look at the
// control afterwards; every row gets a newly created control, so rows can't influence each other
// and a refused value must leave the initial state. The second test writes pictures and a layout
// to files, builds a window from them, fills in some contents by code and samples the rendered
// pixels. In both, pictures and skins are set up before the controls that name them.
struct AttrCase {
    const char* cls;
    const wchar_t* name;
    const wchar_t* value;
    HRESULT want;
    // Left null where only the result and the class names are compared.
    std::function<bool(toolkit::SWindow*)> check;  // what the control holds afterwards
};

// Turns a check on T into one on the base window type. The cast gives null for a control of
// another class, which makes the check fail instead of crashing. T has to be spelled out at the
// call, since it can't be deduced from a lambda.
template <class T>
std::function<bool(toolkit::SWindow*)> Holds(std::function<bool(T*)> f) {
    return [f](toolkit::SWindow* w) {
        T* t = dynamic_cast<T*>(w);
        return t && f(t);
    };
}

TEST_F(ControlAttributesTest, EveryClassAnswersItsAttributesAsTabled) {
    // Pixels are given as blue, green, red, alpha, so this is opaque red. The mask row naming
    // pic.g expects byte 1, the place of green in that order. No picture is written for imgx:none,
    // which the failing rows use.
    WriteSolidPng("imgx/pic.png", 4, 4, Px{0, 0, 255, 255});
    UseResources(R"(<imglist name="icons" src="imgx:pic"/>)");
    // The starting colours of the circle's pen and of the first scroll text segment; a refused
    // empty colour must leave them as they are. The checks capture them by reference, which holds
    // because the table is used up within this function.
    const toolkit::COLORREF black = toolkit::RGBA(0, 0, 0, 255);
    const toolkit::COLORREF gold = toolkit::RGBA(0xFF, 0xE0, 0xB4, 0xFF);
    // Number formats differ by class: pen.width "0x3" gives 3 and the progress min "0x10" gives
    // 16, but the gif player's times reads "0x10" as 0, the same as "abc". Keywords are matched by
    // case: "dot" sets pen style 2, while "Dot" is refused and leaves style 0. A skin name that
    // isn't found still answers S_OK on img2 but S_FALSE on motionImageWnd, and both end up
    // without a skin.
    const std::vector<AttrCase> cases = {
        // circle
        {"circle", L"pen.color", L"#FF0000", S_FALSE,
         Holds<SCircle>([](SCircle* c) { return c->GetPen().color == toolkit::RGBA(255, 0, 0, 255); })},
        {"circle", L"PEN.COLOR", L"rgba(0,0,0,76)", S_FALSE,
         Holds<SCircle>([](SCircle* c) { return c->GetPen().color == toolkit::RGBA(0, 0, 0, 76); })},
        {"circle", L"pen.color", L"", E_FAIL, Holds<SCircle>([&](SCircle* c) { return c->GetPen().color == black; })},
        {"circle", L"pen.width", L"0x3", S_FALSE, Holds<SCircle>([](SCircle* c) { return c->GetPen().width == 3; })},
        {"circle", L"pen.style", L"dot", S_FALSE, Holds<SCircle>([](SCircle* c) { return c->GetPen().style == 2; })},
        {"circle", L"pen.style", L"dashdotdot", S_FALSE,
         Holds<SCircle>([](SCircle* c) { return c->GetPen().style == 4; })},
        {"circle", L"pen.style", L"Dot", E_FAIL, Holds<SCircle>([](SCircle* c) { return c->GetPen().style == 0; })},
        {"circle", L"name", L"c1", S_FALSE, [](toolkit::SWindow* w) { return w->GetName() == "c1"; }},
        // rrect
        {"rrect", L"BkColor", L"#112233", S_FALSE,
         Holds<SComRect>([](SComRect* r) { return r->GetColor() == toolkit::RGBA(0x11, 0x22, 0x33, 255); })},
        {"rrect", L"bkColor", L"", E_FAIL,
         Holds<SComRect>([](SComRect* r) { return r->GetColor() == toolkit::RGBA(0, 0, 255, 127); })},
        {"rrect", L"margin", L"5", S_FALSE, Holds<SComRect>([](SComRect* r) { return r->GetRadius() == 5; })},
        // img2
        {"img2", L"skin", L"icons", S_OK, Holds<SImage2>([](SImage2* i) { return i->GetImageSkin() != nullptr; })},
        {"img2", L"skin", L"no_such_skin", S_OK, Holds<SImage2>([](SImage2* i) { return !i->GetImageSkin(); })},
        {"img2", L"ICONINDEX", L"2", S_FALSE, Holds<SImage2>([](SImage2* i) { return i->GetIconIndex() == 2; })},
        {"img2", L"imgAlignH", L"right", S_OK, Holds<SImage2>([](SImage2* i) { return i->GetAlignH() == 2; })},
        {"img2", L"imgAlignH", L"Center", E_FAIL, Holds<SImage2>([](SImage2* i) { return i->GetAlignH() == 0; })},
        {"img2", L"imgAlignV", L"bottom", S_OK, Holds<SImage2>([](SImage2* i) { return i->GetAlignV() == 5; })},
        {"img2", L"imgAlignV", L"middle", E_FAIL, Holds<SImage2>([](SImage2* i) { return i->GetAlignV() == 3; })},
        {"img2", L"stretch", L"uniformClip", S_OK, Holds<SImage2>([](SImage2* i) { return i->GetStretch() == 3; })},
        {"img2", L"stretch", L"uniformfill", E_FAIL, Holds<SImage2>([](SImage2* i) { return i->GetStretch() == 0; })},
        // myImageMask
        {"myImageMask", L"gray", L"1", S_OK,
         Holds<toolkit::MyImageMaskWnd>([](toolkit::MyImageMaskWnd* m) { return m->IsGray(); })},
        {"myImageMask", L"Gray", L"0", S_OK,
         Holds<toolkit::MyImageMaskWnd>([](toolkit::MyImageMaskWnd* m) { return !m->IsGray(); })},
        {"myImageMask", L"mask", L"imgx:pic.g", S_OK,
         Holds<toolkit::MyImageMaskWnd>([](toolkit::MyImageMaskWnd* m) { return m->GetMaskByte() == 1; })},
        {"myImageMask", L"mask", L"imgx:none", E_FAIL,
         Holds<toolkit::MyImageMaskWnd>([](toolkit::MyImageMaskWnd* m) { return !m->GetMask(); })},
        {"myImageMask", L"skin", L"imgx:none", E_FAIL, nullptr},
        // gifplayertimes
        {"gifplayertimes", L"times", L"3", S_OK,
         Holds<GifPlayerTimes>([](GifPlayerTimes* g) { return g->GetTimes() == 3; })},
        {"gifplayertimes", L"TIMES", L"0x10", S_OK,
         Holds<GifPlayerTimes>([](GifPlayerTimes* g) { return g->GetTimes() == 0; })},
        {"gifplayertimes", L"times", L"abc", S_OK,
         Holds<GifPlayerTimes>([](GifPlayerTimes* g) { return g->GetTimes() == 0; })},
        // motionImageWnd: stored, then the base's answer
        {"motionImageWnd", L"distance-y", L"4", E_FAIL, nullptr},
        {"motionImageWnd", L"skin", L"icons", S_OK,
         Holds<toolkit::MotionImageWnd>([](toolkit::MotionImageWnd* m) { return m->GetImage() != nullptr; })},
        {"motionImageWnd", L"skin", L"no_such_skin", S_FALSE,
         Holds<toolkit::MotionImageWnd>([](toolkit::MotionImageWnd* m) { return !m->GetImage(); })},
        {"motionImageWnd", L"name", L"m1", S_FALSE, nullptr},
        // rprogress
        {"rprogress", L"colorCircle", L"", E_FAIL, nullptr},
        {"rprogress", L"COLORFILL", L"#0000FF", S_FALSE, nullptr},
        {"rprogress", L"min", L"0x10", S_FALSE,
         Holds<SRoundProgress>([](SRoundProgress* p) { return p->GetMin() == 16; })},
        {"rprogress", L"max", L"50", S_FALSE,
         Holds<SRoundProgress>([](SRoundProgress* p) { return p->GetMax() == 50; })},
        {"rprogress", L"value", L"500", S_FALSE,
         Holds<SRoundProgress>([](SRoundProgress* p) { return p->GetValue() == 500; })},
        {"rprogress", L"showPercent", L"1", S_FALSE,
         Holds<SRoundProgress>([](SRoundProgress* p) { return p->IsShowPercent(); })},
        // clockProg
        {"clockProg", L"colorBrush", L"", E_FAIL, Holds<SClockProgress>([](SClockProgress* c) {
             // The initial brush colour, with alpha 247, has to survive the refused empty value;
             // falling back to an opaque colour would fail here.
             return c->GetBrushColor() == toolkit::RGBA(50, 172, 253, 247);
         })},
        {"clockProg", L"colorbrush", L"#102030", S_FALSE,
         Holds<SClockProgress>([](SClockProgress* c) { return c->GetBrushColor() == toolkit::RGBA(16, 32, 48, 255); })},
        {"clockProg", L"Value", L"7", S_FALSE,
         Holds<SClockProgress>([](SClockProgress* c) { return c->GetValue() == 7; })},
        {"clockProg", L"dial", L"imgx:pic", S_OK, nullptr},
        {"clockProg", L"hand", L"imgx:none", E_FAIL, nullptr},
        // text controls
        {"textTrunc", L"truncLen", L"7", S_OK,
         Holds<toolkit::STruncStatic>([](toolkit::STruncStatic* t) { return t->GetTruncLen() == 7; })},
        {"placeTrunc", L"TruncPix", L"20", S_OK,
         Holds<toolkit::SPlaceStatic>([](toolkit::SPlaceStatic* p) { return p->GetTruncPix() == 20; })},
        {"textex", L"text", L"hello", S_OK, [](toolkit::SWindow* w) { return w->GetWindowText() == L"hello"; }},
        {"scrolltext2", L"speed", L"60", S_FALSE,
         Holds<SScrollText2>([](SScrollText2* s) { return s->GetSpeed() == 60; })},
        {"scrolltext2", L"MoveTop", L"190", S_FALSE,
         Holds<SScrollText2>([](SScrollText2* s) { return s->GetMoveTop() == 190; })},
        {"scrolltext2", L"line", L"2", S_FALSE, Holds<SScrollText2>([](SScrollText2* s) { return s->GetLine() == 2; })},
        {"scrolltext2", L"text2", L"李四", S_OK,
         Holds<SScrollText2>([](SScrollText2* s) { return s->GetSegment(1) == L"李四"; })},
        {"scrolltext2", L"text1color", L"", E_FAIL,
         Holds<SScrollText2>([&](SScrollText2* s) { return s->GetSegmentColor(0) == gold; })},
        {"scrolltext2", L"TEXT5COLOR", L"#010203", S_FALSE,
         Holds<SScrollText2>([](SScrollText2* s) { return s->GetSegmentColor(4) == toolkit::RGBA(1, 2, 3, 255); })},
    };
    for (const AttrCase& c : cases) {
        std::unique_ptr<toolkit::SWindow> w = app_->CreateWindowByName(c.cls);
        ASSERT_NE(w, nullptr) << c.cls;
        EXPECT_EQ(w->SetAttribute(c.name, c.value, true), c.want)
            << c.cls << " " << base::WideToUtf8(c.name) << "=\"" << base::WideToUtf8(c.value) << "\"";
        // Calling an empty std::function throws, so rows without a check are skipped.
        if (c.check) {
            EXPECT_TRUE(c.check(w.get()))
                << c.cls << " " << base::WideToUtf8(c.name) << "=\"" << base::WideToUtf8(c.value) << "\"";
        }
        // The object class must be the exact name, whereas IsClass also accepts the names of base
        // classes, so the two are checked separately.
        EXPECT_STREQ(w->GetObjectClass(), c.cls);
        EXPECT_TRUE(w->IsClass(c.cls));
        EXPECT_TRUE(w->IsClass("window"));  // other names go to the base
    }
    // The skin class answers its own attribute and passes the rest to the image list.
    auto skin = app_->CreateSkinByName("imglistex");
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->SetAttribute(L"StateMap", L"1-2", true), S_OK);
    EXPECT_EQ(skin->SetAttribute(L"states", L"2", true), S_OK);
    // Reading the count back shows that the value took effect, which the S_OK above doesn't prove
    // by itself.
    EXPECT_EQ(skin->GetStates(), 2);
}

TEST_F(ControlAttributesTest, OneLayoutWithEveryClassRendersToAPng) {
    CopyFixture("three_frames.gif", "gif/anim.gif");
    WriteSolidPng("imgx/pic.png", 20, 20, Px{40, 160, 40, 255});
    // The layout uses this picture's alpha (mask.a), which is 255 everywhere; its colour bytes are
    // all 0, so picking another channel would give a different mask.
    WriteSolidPng("imgx/mask.png", 20, 20, Px{0, 0, 0, 255});
    // A strip for four states, so each is 40 / 4 = 10 pixels wide. The blue value rises with x up
    // to 39 * 6 = 234, which still fits in a byte.
    WritePng("imgx/frames.png", 40, 10, [](int x, int) { return Px{static_cast<uint8_t>(x * 6), 90, 200, 255}; });
    // The top left corner of the dial is transparent: (10, 10) sums to 20 and gets alpha 0, (11,
    // 10) sums to 21 and is opaque. The dial's centre, sampled later, is in the opaque part.
    WritePng("imgx/dial.png", 60, 60, [](int x, int y) {
        return Px{200, 200, 200, static_cast<uint8_t>(x + y > 20 ? 255 : 0)};
    });
    WriteSolidPng("imgx/hand.png", 20, 3, Px{0, 0, 200, 255});
    // Registered before the window is created, because the layout refers to both skins by name.
    // The state map lists the four states in reverse.
    UseResources(R"(<imglistex name="skin_frames" src="imgx:frames" states="4" stateMap="3-2-1-0"/>)"
                 R"(<gif name="skin_anim" src="gif:anim.gif"/>)");
    // The sample points at the end of the test depend on these positions, so move both together.
    // The lane window starts empty and receives the scrolling text later.
    WriteFile("layout/all_controls.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<window size="400,300">
  <root colorBkgnd="#203040">
    <img2 name="img2" pos="10,10,20,20" skin="skin_frames" iconIndex="1"/>
    <circle name="circle" pos="40,10,80,50" pen.color="#FFFFFF" pen.width="2" pen.style="dash"/>
    <rrect name="rrect" pos="90,10,190,40" bkColor="#02B88C"/>
    <myImageMask name="mask" pos="200,10,240,50" mask="imgx:mask.a" skin="imgx:pic" gray="1"/>
    <imgfuzzy name="fuzzy" pos="250,10,390,60"/>
    <gifplayertimes name="gif" pos="10,70" skin="skin_anim" times="2"/>
    <motionImageWnd name="motion" pos="40,70,80,110" skin="skin_frames" distance-y="6"/>
    <rprogress name="round" pos="90,70,150,130" value="40" showpercent="1" colorText="#FFFFFF"/>
    <clockProg name="clock" pos="160,70,220,130" dial="imgx:dial" hand="imgx:hand" value="60"/>
    <textex name="textex" pos="10,150,90,170" text="可以点击的很长很长的文字" colorText="#FFFFFF"/>
    <textTrunc name="trunc" pos="100,150,200,170" colorText="#FFFFFF"/>
    <placeTrunc name="place" pos="210,150,310,170" colorText="#FFFFFF"/>
    <window name="lane" pos="0,200,400,300"/>
  </root>
</window>)");
    auto host = std::make_unique<toolkit::SHostWnd>("layout:all_controls");
    // Width and height are passed as 0; the expected 400 by 300 comes from the layout's size
    // attribute and is confirmed on the saved picture.
    ASSERT_NE(host->Create(nullptr, 0, 0, 0, 0), nullptr);
    toolkit::test::RunUntilIdle();
    for (const char* name :
         {"img2", "circle", "rrect", "mask", "fuzzy", "gif", "motion", "round", "clock", "textex", "trunc", "place"}) {
        EXPECT_NE(toolkit::test::Find(host.get(), name), nullptr) << name;
    }
    // The layout gives these three controls no picture or text, so they are filled here, before
    // rendering.
    host->FindChildByName2<toolkit::SImageFuzzyWnd>("fuzzy")->SetImage(base::Utf8ToWide(Path("imgx/pic.png")));
    host->FindChildByName2<toolkit::STruncStatic>("trunc")->SetWindowText(L"一二三四五六七八");
    host->FindChildByName2<toolkit::SPlaceStatic>("place")->SetWindowText(L"一二三四五六七八九十");
    toolkit::SWindow* lane = host->FindChildByName("lane");
    // Segments are numbered from 1 in attributes but from 0 in the getters, so text2 and text4
    // fill segments 1 and 3.
    ASSERT_TRUE(lane->CreateChildren(
        R"(<scrolltext2 name="scroll" font="size:14" inset="10,3,10,3" movetop="230" text2="王五" text4="耳机"/>)"));
    auto* scroll = host->FindChildByName2<SScrollText2>("scroll");
    ASSERT_NE(scroll, nullptr);
    scroll->Move(20, 230, -1, -1);  // in view for the picture
    const std::string png = Path("all_controls.png");
    ASSERT_TRUE(host->RenderToPng(png));
    toolkit::SBitmap read;
    // The picture is loaded back from disk, so the saved file is tested and not just the bitmap in
    // memory; 0 means it loaded.
    ASSERT_EQ(read.LoadFromFile(png), 0);
    EXPECT_EQ(read.Size(), toolkit::CSize(400, 300));
    // At least 60,000 of the 120,000 pixels have to be visible. The root's background spans the
    // window, so this catches an empty render, and the samples below look at single controls.
    EXPECT_GT(VisiblePixels(host->Render()), 400 * 300 / 2);
    // Each control drew something over the background.
    auto bmp = host->Render();
    // The root's #203040 in blue, green, red, alpha order.
    const Px bg{0x40, 0x30, 0x20, 255};
    // The points lie in img2, rrect, mask, fuzzy, round and clock, in that order; (190, 100), for
    // example, is the centre of the clock at 160,70,220,130. Only the first pair is spelled out,
    // which gives the list its element type.
    for (auto [x, y] : {std::pair{15, 15}, {140, 25}, {220, 30}, {320, 35}, {120, 100}, {190, 100}}) {
        EXPECT_NE(PixelAt(bmp, x, y), bg) << x << "," << y;
    }
    // Takes the control added at run time out of its parent while the window still exists; scroll
    // must not be used after this.
    lane->DestroyChild(scroll);
    host->DestroyWindow();
}

}  // namespace
}  // namespace ctrltest
