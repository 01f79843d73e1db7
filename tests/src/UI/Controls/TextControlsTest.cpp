// Text controls: cut by characters, fitted to a width, ellipsised and clickable, and the scrolling announcement
// line on the manual clock, checked through the logged text draws.
#include <gtest/gtest.h>

#include "ControlsFixture.h"
#include "win/Clock.h"
#include "win/DebugOutput.h"

namespace ctrltest {
namespace {

using toolkit::CRect;
using toolkit::CSize;

using TextControlsTest = ControlsFixture;

// Checks how text controls shorten, place and colour their text, by reading back the window text,
// the log of text draws and window positions. Measure gives the width a test compares a control's
// result with, so expectations follow the font and are not fixed pixel numbers. Drawn copies the
// static draw log, which render targets share, so a test clears it just before the drawing it
// wants to count. The scrolling tests add a line to a lane window and move time by hand, one Step
// per timeline tick.
int Measure(int size, const std::wstring& text) {
    toolkit::SRenderTarget rt(1, 1);
    toolkit::FontDesc font;
    font.size = size;
    rt.SelectFont(font);
    return rt.MeasureText(text).cx;
}

// Returned by value, so the records a test holds do not change when something is drawn later.
std::vector<toolkit::TextDrawRecord> Drawn() { return toolkit::SRenderTarget::TextLog(); }

TEST_F(TextControlsTest, TruncLenKeepsSixCharactersAndCutsTheSeventh) {
    UseResources();
    toolkit::SHostWnd* host = Host(200, 100,
                                   R"(<textTrunc name="d" pos="0,0,100,20"/>)"
                                   R"(<textTrunc name="z" pos="0,20,100,40" truncLen="0"/>)"
                                   R"(<textTrunc name="h" pos="0,40,100,60" truncLen="0x10"/>)"
                                   R"(<textTrunc name="t" pos="0,60,100,80" TRUNCLEN="2"/>)");
    ASSERT_NE(host, nullptr);
    auto* d = host->FindChildByName2<toolkit::STruncStatic>("d");
    auto* z = host->FindChildByName2<toolkit::STruncStatic>("z");
    auto* h = host->FindChildByName2<toolkit::STruncStatic>("h");
    auto* t = host->FindChildByName2<toolkit::STruncStatic>("t");
    ASSERT_TRUE(d && z && h && t);
    EXPECT_EQ(d->GetTruncLen(), 6);
    d->SetWindowText(L"一二三四五六");
    EXPECT_EQ(d->GetWindowText(), L"一二三四五六");
    d->SetWindowText(L"一二三四五六七");
    // The limit counts only the kept characters: six stay and the three dots come on top, nine in
    // all.
    EXPECT_EQ(d->GetWindowText(), L"一二三四五六...");
    d->SetWindowText(std::string("abcdefgh"));
    EXPECT_EQ(d->GetWindowText(), L"abcdef...");
    z->SetWindowText(L"一二三四五六七八");
    // A limit of 0 switches the cutting off; it does not empty the text.
    EXPECT_EQ(z->GetWindowText(), L"一二三四五六七八");
    EXPECT_EQ(h->GetTruncLen(), 0);  // decimal only: "0x10" reads as 0
    // This control spells the attribute in capitals, so attribute names are matched without regard
    // to case.
    EXPECT_EQ(t->GetTruncLen(), 2);
    // A character outside the basic plane counts two units and is never split.
    t->SetWindowText(L"a\U0001F600b");
    // The limit of 2 falls between the two halves of the pair, so the cut moves back to 1 unit and
    // only "a" is kept.
    EXPECT_EQ(t->GetWindowText(), L"a...");
}

TEST_F(TextControlsTest, PlaceStaticFitsToTheWidthLessTenAndKeepsThatBudget) {
    UseResources();
    toolkit::SHostWnd* host = Host(300, 100,
                                   R"(<placeTrunc name="p" pos="0,0,110,20"/>)"
                                   R"(<placeTrunc name="q" pos="0,20,300,40" truncPix="50"/>)");
    ASSERT_NE(host, nullptr);
    auto* p = host->FindChildByName2<toolkit::SPlaceStatic>("p");
    auto* q = host->FindChildByName2<toolkit::SPlaceStatic>("q");
    ASSERT_TRUE(p && q);
    const int size = p->GetStyle().font.size;
    const std::wstring text = L"中华人民共和国成立于一九四九年十月一日";
    p->SetWindowText(text);
    // The control is 110 wide, and 110 - 10 = 100. The dots are not part of this budget: the
    // checks below measure the prefix alone.
    EXPECT_EQ(p->GetTruncPix(), 100);
    std::wstring shown = p->GetWindowText();
    ASSERT_GT(shown.size(), 3u);
    ASSERT_EQ(shown.substr(shown.size() - 3), L"...");
    std::wstring prefix = shown.substr(0, shown.size() - 3);
    EXPECT_EQ(text.compare(0, prefix.size(), prefix), 0);
    EXPECT_LE(Measure(size, prefix), 100);
    // One more character would exceed the budget, which proves that the prefix is the longest that
    // fits and not merely a short one.
    EXPECT_GT(Measure(size, text.substr(0, prefix.size() + 1)), 100);
    // Resized: the budget stays 100.
    p->Move(CRect(0, 0, 250, 20));
    // A budget taken afresh from the new width would be 250 - 10 = 240 and would let more text
    // through.
    p->SetWindowText(text);
    EXPECT_EQ(p->GetTruncPix(), 100);
    EXPECT_EQ(p->GetWindowText(), shown);
    // A text that fits gets no "...", an empty one is set as it is.
    p->SetWindowText(L"短名");
    EXPECT_EQ(p->GetWindowText(), L"短名");
    p->SetWindowText(L"");
    EXPECT_EQ(p->GetWindowText(), L"");
    // Mixed widths also fit the budget exactly.
    q->SetWindowText(L"abcdefghijklmnopqrstuvwxyz");
    shown = q->GetWindowText();
    prefix = shown.substr(0, shown.size() - 3);
    // The explicit truncPix of 50 wins over the width, which would have given 300 - 10 = 290.
    EXPECT_LE(Measure(size, prefix), 50);
    EXPECT_GT(Measure(size, std::wstring(L"abcdefghijklmnopqrstuvwxyz").substr(0, prefix.size() + 1)), 50);
}

TEST_F(TextControlsTest, PlaceStaticBeforeLayoutSetsTheTextUnchanged) {
    UseResources();
    toolkit::SPlaceStatic p;  // never laid out: width 0
    p.SetWindowText(L"一个很长很长很长很长很长很长很长的名字");
    EXPECT_EQ(p.GetWindowText(), L"一个很长很长很长很长很长很长很长的名字");
    // A width of 0 leaves the budget at 0, not at -10, and FitText treats zero and negative
    // budgets alike as no limit.
    EXPECT_EQ(p.GetTruncPix(), 0);
    EXPECT_EQ(toolkit::SPlaceStatic::FitText(L"abc", 0, 12), L"abc");
    EXPECT_EQ(toolkit::SPlaceStatic::FitText(L"abc", -5, 12), L"abc");
}

// A render target whose text has no width, as a font without the measuring glyph would give.
class ZeroWidthTarget : public toolkit::SRenderTarget {
public:
    using SRenderTarget::SRenderTarget;
    // Only the width is zero; the height stays plausible, so the case tests nothing but the
    // missing width.
    CSize MeasureText(const std::wstring&) override { return CSize(0, 12); }
};
class ZeroWidthFactory : public toolkit::SRenderFactory {
public:
    std::unique_ptr<toolkit::IRenderTarget> CreateRenderTarget(int w, int h) override {
        return std::make_unique<ZeroWidthTarget>(w, h);
    }
};

TEST_F(TextControlsTest, PlaceStaticWithAZeroGlyphWidthSetsTheTextUnchanged) {
    UseResources();
    // FitText is static and takes no render target, so the zero width has to reach it through the
    // application's factory. The factory must be in place before the call.
    app_->SetRenderFactory(std::make_shared<ZeroWidthFactory>());
    EXPECT_EQ(toolkit::SPlaceStatic::FitText(L"一二三四五六七八九十", 30, 12), L"一二三四五六七八九十");
}

TEST_F(TextControlsTest, StaticExEllipsisesWhatDoesNotFitAndCommandsOnlyWithAnIdOrName) {
    UseResources();
    toolkit::SHostWnd* host = Host(300, 100,
                                   R"(<textex name="fit" pos="0,0,200,20" text="短"/>)"
                                   R"(<textex name="long" pos="0,20,60,40" text="一个放不下的很长的标题"/>)"
                                   R"(<textex pos="0,40,100,60" text="无名"/>)");
    ASSERT_NE(host, nullptr);
    toolkit::SRenderTarget::ClearTextLog();
    host->Render();
    std::vector<toolkit::TextDrawRecord> drawn = Drawn();
    // One record for each of the three controls, in the order of the layout, which is what the
    // indexes below rely on.
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].text, L"短");
    const std::wstring cut = drawn[1].text;
    ASSERT_GT(cut.size(), 3u);
    EXPECT_EQ(cut.substr(cut.size() - 3), L"...");
    // Here the dots count towards the 60 pixels of the control, unlike in SPlaceStatic, where only
    // the prefix is measured.
    EXPECT_LT(Measure(12, cut), 60);
    EXPECT_EQ(std::wstring(L"一个放不下的很长的标题").compare(0, cut.size() - 3, cut.substr(0, cut.size() - 3)), 0);
    int commands = 0;
    auto* fit = host->FindChildByName2<SStaticEx>("fit");
    ASSERT_NE(fit, nullptr);
    fit->SubscribeEvent(toolkit::EVT_CMD, [&](toolkit::EventArgs*) { return ++commands, true; });
    ASSERT_TRUE(toolkit::test::Click(fit));
    // The queue is drained before counting, so a command that is posted and not sent at once is
    // included.
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(commands, 1);
    // Without id and name a click is taken and ignored.
    toolkit::SWindow* anon = host->GetChild(2);
    // With no name to search for, the third control is reached by its index.
    ASSERT_NE(anon, nullptr);
    int anonCommands = 0;
    anon->SubscribeEvent(toolkit::EVT_CMD, [&](toolkit::EventArgs*) { return ++anonCommands, true; });
    ASSERT_TRUE(toolkit::test::Click(anon));
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(anonCommands, 0);
}

// Gives the scrolling tests a line that is already laid out, and a way to advance it. MakeLine
// answers null if a step of the setup fails, and it must run before lane_ is used. A test that
// steps needs its manual clock in place before MakeLine, so that the line starts on that clock.
class ScrollTextTest : public ControlsFixture {
protected:
    // The lane window and a line created in it at run time, as the live room does.
    SScrollText2* MakeLine(const std::string& extra) {
        host_ = Host(300, 300, R"(<window name="lane" pos="0,0,300,300"/>)");
        if (!host_) return nullptr;
        lane_ = host_->FindChildByName("lane");
        std::string xml = R"(<scrolltext2 name="s" font="size:14" inset="10,3,10,3" line="2" movetop="220" )"
                          R"(text2="张三" text4="手机" )" +
                          extra + "/>";
        // The extra attributes were put in before the closing "/>", so each test can add its own
        // speed or colours.
        if (!lane_->CreateChildren(xml)) return nullptr;
        toolkit::test::RunUntilIdle();
        return host_->FindChildByName2<SScrollText2>("s");
    }
    // One timeline step.
    void Step(win::ScopedManualClock& clock) {
        // Advancing the clock only makes the tick due; running the loop until idle lets the
        // handler act on it.
        clock->Advance(10);
        toolkit::test::RunUntilIdle();
    }

    toolkit::SHostWnd* host_ = nullptr;
    toolkit::SWindow* lane_ = nullptr;
};

TEST_F(ScrollTextTest, IsSizedToItsTextAndStartsAtTheParentsRightEdge) {
    UseResources();
    win::ScopedManualClock clock;
    SScrollText2* s = MakeLine("");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->JoinedText(), L"恭喜张三抽中手机奖品!");
    EXPECT_EQ(s->GetWindowRect(), CRect(300, 220, 300 + Measure(14, s->JoinedText()) + 10, 220 + 26));
    EXPECT_TRUE(s->IsScrolling());
    std::vector<int> lefts;
    for (int i = 0; i < 8; ++i) {
        Step(clock);
        lefts.push_back(s->GetWindowRect().left);
    }
    // The first move comes on the fourth step, then 2 pixels on every second one.
    EXPECT_EQ(lefts, (std::vector<int>{300, 300, 300, 298, 298, 296, 296, 294}));
    s->SetVisible(false);
    EXPECT_FALSE(s->IsScrolling());
    // A hidden line must also give up its timeline handler, not just ignore the ticks.
    EXPECT_EQ(host_->TimelineHandlerCount(), 0u);
    lane_->DestroyChild(s);
}

TEST_F(ScrollTextTest, SpeedSixtyMovesEveryFourthStep) {
    UseResources();
    win::ScopedManualClock clock;
    SScrollText2* s = MakeLine(R"(speed="60")");
    ASSERT_NE(s, nullptr);
    std::vector<int> lefts;
    for (int i = 0; i < 12; ++i) {
        Step(clock);
        lefts.push_back(s->GetWindowRect().left);
    }
    // The first move comes on step 8 and the next on step 12: 2 pixels in four steps, half the
    // default pace.
    EXPECT_EQ(lefts, (std::vector<int>{300, 300, 300, 300, 300, 300, 300, 298, 298, 298, 298, 296}));
    lane_->DestroyChild(s);
}

TEST_F(ScrollTextTest, FreesItsLaneOnceAndStopsPastMinusTen) {
    UseResources();
    win::ScopedManualClock clock;
    SScrollText2* s = MakeLine("");
    ASSERT_NE(s, nullptr);
    std::vector<int> freed;
    int rightAtFree = 0;
    // The handler gets the value of the line attribute, 2 here, and notes where the right edge was
    // at that moment.
    s->LineFreed += [&](int lane) {
        freed.push_back(lane);
        rightAtFree = s->GetWindowRect().right;
    };
    const int width = s->GetWindowRect().Width();
    int steps = 0;
    // The cap keeps a line that never stops from hanging the test; the check after the loop tells
    // the two endings apart.
    while (s->IsScrolling() && steps < 5000) {
        Step(clock);
        steps++;
    }
    EXPECT_FALSE(s->IsScrolling());
    EXPECT_EQ(freed, std::vector<int>{2});
    // The first position inside the parent's right edge: one move of 2 pixels past it.
    EXPECT_EQ(rightAtFree, 298);
    EXPECT_LT(s->GetWindowRect().left + width, 0);
    EXPECT_EQ(host_->TimelineHandlerCount(), 0u);
    const CRect stopped = s->GetWindowRect();
    // Twenty more ticks must neither move the stopped line nor free its lane again.
    for (int i = 0; i < 20; ++i) Step(clock);
    EXPECT_EQ(s->GetWindowRect(), stopped);
    EXPECT_EQ(freed.size(), 1u);
    // Its creator destroys it; the destruction is written to the debugger output.
    win::DebugOutputCapture capture;
    lane_->DestroyChild(s);
    std::vector<std::wstring> lines = capture.Strings();
    EXPECT_NE(std::find(lines.begin(), lines.end(), L"OnDestroy\n"), lines.end());
}

TEST_F(ScrollTextTest, DrawsEachSegmentInItsColourAfterTheOther) {
    UseResources();
    // The delimiter x is needed because the colour value ends in a parenthesis followed by a
    // quote, which would close a plain raw string too early.
    SScrollText2* s = MakeLine(R"x(text2color="#FF0000" text5color="rgba(0,0,255,255)")x");
    ASSERT_NE(s, nullptr);
    toolkit::SRenderTarget rt(400, 40);
    toolkit::FontDesc font;
    // The same size as in MakeLine's layout, so that the offsets match Measure(14, ...).
    font.size = 14;
    rt.SelectFont(font);
    toolkit::SRenderTarget::ClearTextLog();
    // The text argument is empty, yet six draws follow: the line draws its own segments and not
    // what it is passed.
    s->DrawText(&rt, L"", CRect(5, 0, 395, 26), toolkit::DT_SINGLELINE | toolkit::DT_VCENTER);
    std::vector<toolkit::TextDrawRecord> drawn = Drawn();
    ASSERT_EQ(drawn.size(), 6u);
    EXPECT_EQ(drawn[0].text, s->JoinedText());
    // The joined text is drawn first with alpha 0, so it is logged but leaves nothing visible; the
    // five coloured segments come after it.
    EXPECT_EQ(toolkit::GetAValue(drawn[0].color), 0);
    const std::wstring segs[] = {L"恭喜", L"张三", L"抽中", L"手机", L"奖品!"};
    // Only the second and fifth colours are set by the attributes; the others are the defaults.
    const toolkit::COLORREF colors[] = {toolkit::RGBA(0xFF, 0xE0, 0xB4, 0xFF), toolkit::RGBA(255, 0, 0, 255),
                                        toolkit::RGBA(0xFF, 0xE0, 0xB4, 0xFF), toolkit::RGBA(255, 255, 255, 255),
                                        toolkit::RGBA(0, 0, 255, 255)};
    int left = 5;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(drawn[i + 1].text, segs[i]);
        EXPECT_EQ(drawn[i + 1].color, colors[i]) << i;
        // Each segment starts where the one before it ended: 5 plus the measured widths so far.
        EXPECT_EQ(drawn[i + 1].rect.left, left) << i;
        left += Measure(14, segs[i]);
    }
    lane_->DestroyChild(s);
}

}  // namespace
}  // namespace ctrltest
