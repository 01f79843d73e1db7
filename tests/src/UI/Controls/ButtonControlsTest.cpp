// Icon-and-text buttons, underlined text tabs and the press-toggled radio box, through rendering, the text-draw log
// and injected clicks.
#include "InputControlsFixture.h"

namespace inputctl {
namespace {

// Checks icon-and-text buttons, text tabs and a radio box mainly by what they draw. A test builds
// a host from layout text and renders it, then compares pixels for icons and bars and the text log
// for the rectangle and colour of a text. The log keeps growing with every render, so a test has
// to render after a change and then look for the newest record, which LastDraw does. Presses are
// injected through the toolkit's test helpers, not by calling the control's handlers.
class ButtonControlsTest : public InputControlsFixture {
protected:
    void SetUp() override {
        InputControlsFixture::SetUp();
        // The log is shared by the whole process, so records of an earlier test are dropped before
        // logging is switched on.
        toolkit::SRenderTarget::ClearTextLog();
        toolkit::SRenderTarget::SetTextLogging(true);
    }
    // The last logged draw of `text`.
    static bool LastDraw(const std::wstring& text, toolkit::TextDrawRecord* out) {
        auto log = toolkit::SRenderTarget::TextLog();
        // Searched from the end, because a test that renders several times has older draws of the
        // same text in the log.
        for (auto it = log.rbegin(); it != log.rend(); ++it) {
            if (it->text == text) {
                *out = *it;
                return true;
            }
        }
        // The output record is left untouched when nothing matches, so callers assert the result
        // before reading it.
        return false;
    }
};

TEST_F(ButtonControlsTest, IconTextButtonStartsWithItsDefaultsAndReadsItsAttributes) {
    auto* host = Host(R"(<iconTextButton name="b" pos="10,10,@200,@30" text="ok"/>)");
    ASSERT_NE(host, nullptr);
    auto* b = Find<toolkit::SIconTextButton>(host, "b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetWindowText(), L"确定");  // through the string table
    EXPECT_EQ(b->GetStyle().align, toolkit::DT_LEFT);
    EXPECT_EQ(b->GetStyle().crText[0], toolkit::RGBA(0x99, 0x99, 0x99, 0xFF));
    EXPECT_EQ(b->GetStyle().crText[1], toolkit::RGBA(0xFF, 0x88, 0x39, 0xFF));
    EXPECT_EQ(b->GetStyle().crText[3], toolkit::RGBA(0x66, 0x66, 0x66, 0xFF));
    EXPECT_EQ(b->GetStyle().font.size, 14);
    EXPECT_EQ(b->GetTextInterval(), 10);
    EXPECT_EQ(b->GetFixState(), -1);
    EXPECT_EQ(b->SetAttributeUtf8("fixState", "2", false), toolkit::S_OK);
    // The value is the same in both calls; only the last argument differs, and with it the success
    // code.
    EXPECT_EQ(b->SetAttributeUtf8("fixState", "2", true), toolkit::S_FALSE);
    // An unknown skin name is not an error for the attribute; the button simply has no icon.
    EXPECT_EQ(b->SetAttributeUtf8("iconSkin", "no_such_skin"), toolkit::S_OK);
    EXPECT_EQ(b->GetIconSkin(), nullptr);
    // A layout's own values override the defaults.
    auto* host2 = Host(R"(<iconTextButton name="c" pos="0,0,@100,@30" align="right" colorText="#010203"/>)");
    auto* c = Find<toolkit::SIconTextButton>(host2, "c");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetStyle().align, toolkit::DT_RIGHT);
    EXPECT_EQ(c->GetStyle().crText[0], toolkit::RGBA(1, 2, 3, 0xFF));
}

TEST_F(ButtonControlsTest, IconTextButtonPutsTheTextAfterTheIconAndTheGap) {
    auto* host =
        Host(R"(<iconTextButton name="b" pos="10,10,@200,@30" iconSkin="skin_icon" textInterval="5" text="Go"/>)");
    ASSERT_NE(host, nullptr);
    auto bmp = host->Render();
    ASSERT_NE(bmp, nullptr);
    toolkit::TextDrawRecord rec;
    ASSERT_TRUE(LastDraw(L"Go", &rec));
    EXPECT_EQ(rec.rect.left, 10 + 31);  // 2 + icon 24 + 5
    EXPECT_EQ(rec.rect.right, 210);
    EXPECT_EQ(rec.rect.top, 10);
    EXPECT_EQ(rec.rect.bottom, 40);
    EXPECT_EQ(rec.color, toolkit::RGBA(0x99, 0x99, 0x99, 0xFF));
    // The icon: state 0 at x 12, centred vertically (30 - 16) / 2 = 7.
    EXPECT_EQ(Pixel(bmp, 12, 17), kFrame[0]);
    // The icon is 24 by 16, so from (12, 17) its last pixel is (35, 32). The two points after
    // this, one above and one to the left of it, must stay transparent.
    EXPECT_EQ(Pixel(bmp, 35, 32), kFrame[0]);
    EXPECT_EQ(toolkit::GetAValue(Pixel(bmp, 12, 16)), 0);
    EXPECT_EQ(toolkit::GetAValue(Pixel(bmp, 11, 20)), 0);
    // Without a skin the text takes the whole client.
    auto* b = Find<toolkit::SIconTextButton>(host, "b");
    // Not just the icon's width and the gap go away but also the 2 pixels before the icon: the
    // text starts at the button's edge, x 10.
    b->SetAttributeUtf8("iconSkin", "");
    host->Render();
    ASSERT_TRUE(LastDraw(L"Go", &rec));
    EXPECT_EQ(rec.rect.left, 10);
}

TEST_F(ButtonControlsTest, FixedStateDrawsThatStateWhateverTheMouseDoes) {
    auto* host = Host(R"(<iconTextButton name="b" pos="10,10,@200,@30" iconSkin="skin_icon" text="Go"/>)");
    ASSERT_NE(host, nullptr);
    auto* b = Find<toolkit::SIconTextButton>(host, "b");
    // A number beyond the last state is held at 3 and one below -1 at 0. The value -1 means no
    // fixed state, which draws 0 here because the mouse is not over the button.
    struct Case {
        const char* fix;
        int state;
        COLORREF text;
    } cases[] = {
        {"1", 1, toolkit::RGBA(0xFF, 0x88, 0x39, 0xFF)},
        {"7", 3, toolkit::RGBA(0x66, 0x66, 0x66, 0xFF)},
        {"-5", 0, toolkit::RGBA(0x99, 0x99, 0x99, 0xFF)},
        {"-1", 0, toolkit::RGBA(0x99, 0x99, 0x99, 0xFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fix);
        ASSERT_EQ(b->SetAttributeUtf8("fixState", c.fix), toolkit::S_OK);
        auto bmp = host->Render();
        // The point (20, 25) lies within the icon, which covers x 12 to 35 and y 17 to 32.
        EXPECT_EQ(Pixel(bmp, 20, 25), kFrame[c.state]);
        toolkit::TextDrawRecord rec;
        ASSERT_TRUE(LastDraw(L"Go", &rec));
        EXPECT_EQ(rec.color, c.text);
    }
    // Without a fixed state, hover draws state 1 and a disabled button state 3.
    toolkit::test::MouseMove(host, {100, 25});
    // The table's last row left fixState at -1, so the mouse counts again.
    EXPECT_EQ(Pixel(host->Render(), 20, 25), kFrame[1]);
    b->EnableWindow(false);
    // The mouse has not moved away, so the disabled state wins over hover.
    EXPECT_EQ(Pixel(host->Render(), 20, 25), kFrame[3]);
}

TEST_F(ButtonControlsTest, CheckedTextTabDrawsItsBarOnceMeasured) {
    for (const char* cls : {"textCheckBox", "textRadioBox"}) {
        SCOPED_TRACE(cls);
        // One pixel is enough for this target, since it only measures the text and is not drawn
        // on.
        toolkit::SRenderTarget measure(1, 1);
        measure.SelectFont(app_->GetDefaultFont());
        const int textW = measure.MeasureText(L"Chat").cx;
        ASSERT_GT(textW, 0);
        // Ten pixels more on either side than the text, so a centred bar as wide as the text
        // starts at x 10.
        const int clientW = textW + 20;
        auto* host = Host(std::string("<") + cls + " name=\"t\" pos=\"0,0,@" + std::to_string(clientW) +
                          ",@30\" text=\"Chat\" checked=\"1\"/>");
        ASSERT_NE(host, nullptr);
        auto* tab = toolkit::test::Find(host, "t");
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->GetStyle().align, toolkit::DT_CENTER);
        const COLORREF check = toolkit::RGBA(0xFF, 0x88, 0x39, 0xFF);
        auto bmp = host->Render();
        // A textW x 2 bar starting 10 pixels from the left on the bottom edge.
        EXPECT_EQ(Pixel(bmp, 10, 29), check);
        EXPECT_EQ(Pixel(bmp, 10, 28), check);
        EXPECT_EQ(Pixel(bmp, 10 + textW - 1, 29), check);
        // The neighbours to the left, to the right and above are checked too, which fixes the
        // bar's size as well as its place.
        EXPECT_NE(Pixel(bmp, 9, 29), check);
        EXPECT_NE(Pixel(bmp, 10 + textW, 29), check);
        EXPECT_NE(Pixel(bmp, 10, 27), check);
        toolkit::TextDrawRecord rec;
        ASSERT_TRUE(LastDraw(L"Chat", &rec));
        EXPECT_EQ(rec.color, check);
        EXPECT_EQ(rec.rect, CRect(0, 0, clientW, 26));  // 4 pixels kept clear at the bottom
        // The width was measured once: a longer text keeps the bar.
        tab->SetWindowText(std::wstring(L"Chat room"));
        bmp = host->Render();
        // A bar measured anew for the longer text would be wider and so start to the left of x 10.
        EXPECT_NE(Pixel(bmp, 9, 29), check);
        EXPECT_EQ(Pixel(bmp, 10, 29), check);
        // Unchecked: no bar, the uncheck colour.
        tab->SetCheck(false);
        bmp = host->Render();
        EXPECT_NE(Pixel(bmp, 10, 29), check);
        ASSERT_TRUE(LastDraw(L"Chat room", &rec));
        EXPECT_EQ(rec.color, toolkit::RGBA(0xCC, 0xCC, 0xCC, 0xFF));
        // Colours: empty fails.
        EXPECT_EQ(tab->SetAttributeUtf8("checkColor", ""), toolkit::E_FAIL);
        EXPECT_EQ(tab->SetAttributeUtf8("m_unCheckColor", "#112233"), toolkit::S_OK);
        // The colour shows in the log only after another render, since the log records draws and
        // not settings.
        host->Render();
        ASSERT_TRUE(LastDraw(L"Chat room", &rec));
        EXPECT_EQ(rec.color, toolkit::RGBA(0x11, 0x22, 0x33, 0xFF));
    }
}

TEST_F(ButtonControlsTest, TextTabBarSizeFromAttributes) {
    auto* host = Host(
        R"(<textCheckBox name="t" pos="0,0,@100,@30" text="A" checked="1" lineWidth="30" lineHeight="0" checkColor="#00FF00"/>)");
    ASSERT_NE(host, nullptr);
    auto bmp = host->Render();
    const COLORREF green = toolkit::RGBA(0, 255, 0, 255);
    // A bar of 30 in a width of 100 starts at (100 - 30) / 2 = 35 and ends at 64; with a height of
    // 2 it covers rows 28 and 29.
    EXPECT_EQ(Pixel(bmp, 35, 29), green);
    EXPECT_EQ(Pixel(bmp, 64, 28), green);
    EXPECT_NE(Pixel(bmp, 65, 29), green);
    EXPECT_NE(Pixel(bmp, 35, 27), green);  // a height below 1 becomes 2
}

TEST_F(ButtonControlsTest, RadioBox3TogglesOnEveryPressWithoutTheBaseClick) {
    auto* host = Host(
        R"(<radio3 name="r" pos="0,0,@100,@30" group="g"/><radio3 name="other" pos="0,40,@100,@30" group="g" checked="1"/>)");
    ASSERT_NE(host, nullptr);
    auto* r = Find<toolkit::SRadioBox3>(host, "r");
    auto* other = Find<toolkit::SRadioBox3>(host, "other");
    ASSERT_NE(r, nullptr);
    int commands = 0;
    r->SubscribeEvent(toolkit::EVT_CMD, [&](toolkit::EventArgs*) {
        commands++;
        return true;
    });
    // One press does three things: it checks the box, takes the focus and raises the command.
    ASSERT_TRUE(toolkit::test::Click(r));
    EXPECT_TRUE(r->IsChecked());
    EXPECT_TRUE(r->IsFocused());
    EXPECT_EQ(commands, 1);
    ASSERT_TRUE(toolkit::test::Click(r));
    // The second press unchecks it, so a group of these boxes can end up with none checked, or, as
    // the last check shows, with two checked at once for a while.
    EXPECT_FALSE(r->IsChecked());
    EXPECT_EQ(commands, 2);
    EXPECT_TRUE(other->IsChecked());  // the base's group handling never ran
}

}  // namespace
}  // namespace inputctl
