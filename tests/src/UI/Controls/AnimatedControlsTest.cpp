// Animated and progress controls on the manual clock: counted plays of GIF and APNG skins, the moving picture's
// tables, cycles, pauses and stop, and the pie and dial progress in pixels and logged text.
#include <gtest/gtest.h>

#include "ControlsFixture.h"
#include "UI/Controls/EventGifPlayFinished.h"
#include "win/Clock.h"
#include "win/Message.h"

namespace ctrltest {
namespace {

using toolkit::CPoint;
using toolkit::CRect;

// Builds small host windows from layout text, lets time pass on a manual clock, and checks the
// controls by their counters, events, timers and drawn pixels. In the tests that move time the
// clock is created before the host, so whatever a control starts while it is being loaded already
// runs on that clock. Run then moves it on and handles what fell due. The progress controls need
// no clock: their value and range give an angle, which is checked first as a number and then as
// pixels of a rendered bitmap.
class AnimatedControlsTest : public ControlsFixture {
protected:
    // Advances the clock by `ms` in steps of `step`, handling the due timers after each.
    void Run(win::ScopedManualClock& clock, int ms, int step = 10) {
        // A span that is not a multiple of the step is rounded up: 25 ms in steps of 10 advances
        // 30.
        for (int t = 0; t < ms; t += step) {
            clock->Advance(step);
            // Messages are handled inside the loop, so a timer set while handling one step can
            // still fall due in a later step of the same run.
            toolkit::test::RunUntilIdle();
        }
    }
    bool HasText(const std::wstring& text) {
        // The whole log is searched for an exact match, so a logged "10%" does not count as "0%".
        for (const auto& r : toolkit::SRenderTarget::TextLog()) {
            if (r.text == text) return true;
        }
        return false;
    }
};

// three_frames.gif shows frame 0 for 100 ms and frame 1 for 200 ms before its last frame: one play is 300 ms.
TEST_F(AnimatedControlsTest, ThreeTimesRaisesFinishedOnceAfterTheThirdPlayAndReleasesTheSkin) {
    CopyFixture("three_frames.gif", "gif/anim.gif");
    UseResources(R"(<gif name="skin_anim" src="gif:anim.gif"/>)");
    win::ScopedManualClock clock;
    toolkit::SHostWnd* host = Host(50, 50, R"(<gifplayertimes name="g" pos="0,0" skin="skin_anim" times="3"/>)");
    ASSERT_NE(host, nullptr);
    auto* g = host->FindChildByName2<GifPlayerTimes>("g");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetTimes(), 3);
    EXPECT_FALSE(g->IsWrap());
    // The playing control is the one timeline handler of this host; the count drops to 0 when the
    // plays are over.
    ASSERT_EQ(host->TimelineHandlerCount(), 1u);
    int finished = 0;
    bool hiddenAtEvent = false;
    g->SubscribeEvent(EventGifPlayFinished::EventID, [&](toolkit::EventArgs* e) {
        finished++;
        // Visibility is read inside the handler, since a check after Run could not tell whether
        // the control was hidden before or after raising the event.
        hiddenAtEvent = !static_cast<toolkit::SWindow*>(e->sender)->IsVisible();
        return true;
    });
    // Two plays end at 600 ms, so 890 ms is 290 ms into the third, still 10 ms short of its end at
    // 900.
    Run(clock, 890);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(g->GetPlayed(), 2);
    EXPECT_NE(g->GetCurFrame(), 2);  // the last frame is never left current
    Run(clock, 10);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(hiddenAtEvent);
    EXPECT_FALSE(g->IsVisible());
    EXPECT_EQ(host->TimelineHandlerCount(), 0u);
    // Long enough for three more plays, so a control that went on playing unseen would raise the
    // event again here.
    Run(clock, 1000);
    EXPECT_EQ(finished, 1);
    // A layout skin was not created by the control: it stays in the program's pool.
    EXPECT_NE(app_->GetSkin("skin_anim"), nullptr);
    // Showing it again plays three times from the start.
    g->SetVisible(true);
    // Showing the control resets the count of plays; without that the three plays already made
    // would count towards the new run.
    EXPECT_EQ(g->GetPlayed(), 0);
    Run(clock, 900);
    EXPECT_EQ(finished, 2);
}

TEST_F(AnimatedControlsTest, PlayFileMakesPoolsReusesAndReleasesItsSkin) {
    CopyFixture("three_frames.gif", "gif/anim.gif");
    CopyFixture("three_frames.gif", "gif/other.gif");
    UseResources();
    win::ScopedManualClock clock;
    toolkit::SHostWnd* host = Host(50, 50, R"(<gifplayertimes name="g" pos="0,0,10,10" visible="0"/>)");
    ASSERT_NE(host, nullptr);
    auto* g = host->FindChildByName2<GifPlayerTimes>("g");
    ASSERT_NE(g, nullptr);
    toolkit::SSkinPool* pool = app_->GetBuiltinSkinPool();
    // The pool may already hold skins, so the test compares with this count and not with fixed
    // numbers.
    const size_t before = pool->Count();
    ASSERT_TRUE(g->PlayFile(L"gif:anim.gif", L"skin_effect", true));
    auto skin = pool->GetSkin("skin_effect");
    ASSERT_NE(skin, nullptr);
    EXPECT_STREQ(skin->GetObjectClass(), "gif");
    // This mark separates a skin made by PlayFile from one named in the layout: the made one
    // leaves the pool after the last play, while the layout's stays.
    EXPECT_TRUE(g->IsCreatedSkin());
    EXPECT_TRUE(g->IsVisible());
    EXPECT_EQ(host->TimelineHandlerCount(), 1u);
    // The same name again while playing: the pooled skin is reused and its picture loaded again.
    ASSERT_TRUE(g->PlayFile(L"gif:other.gif", L"skin_effect", true));
    // The same skin object and a pool only one larger show that the second call replaced the
    // picture and did not add another skin.
    EXPECT_EQ(pool->GetSkin("skin_effect"), skin);
    EXPECT_EQ(pool->Count(), before + 1);
    int finished = 0;
    g->SubscribeEvent(EventGifPlayFinished::EventID, [&](toolkit::EventArgs*) { return ++finished, true; });
    // The layout gives no times, and one play of 300 ms is enough to finish.
    Run(clock, 300);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(g->IsVisible());
    // The end of the play undoes all that PlayFile set up: the pool entry, the control's skin and
    // skin name, and the playing state.
    EXPECT_EQ(pool->GetSkin("skin_effect"), nullptr);
    EXPECT_EQ(pool->Count(), before);
    EXPECT_EQ(g->GetAniSkin(), nullptr);
    EXPECT_FALSE(g->IsPlayingFile());
    EXPECT_TRUE(g->GetSkinName().empty());
}

TEST_F(AnimatedControlsTest, PlayFileRefusesEmptyArgumentsAndFramelessFiles) {
    // The file exists and begins like a GIF but holds no frames, so the refusal comes from its
    // content and not from a missing file.
    WriteFile("gif/junk.gif", "GIF89a not really");
    UseResources();
    toolkit::SHostWnd* host = Host(50, 50, R"(<gifplayertimes name="g" pos="0,0,10,10" visible="0"/>)");
    ASSERT_NE(host, nullptr);
    auto* g = host->FindChildByName2<GifPlayerTimes>("g");
    ASSERT_NE(g, nullptr);
    toolkit::SSkinPool* pool = app_->GetBuiltinSkinPool();
    EXPECT_FALSE(g->PlayFile(L"", L"skin_x", true));
    EXPECT_FALSE(g->PlayFile(L"gif:junk.gif", L"", true));
    EXPECT_FALSE(g->PlayFile(L"gif:junk.gif", L"skin_x", true));
    EXPECT_FALSE(g->PlayAPNG(L"gif:missing", L"skin_x"));
    // A refused call leaves nothing behind: no skin under the asked name, and the control still
    // hidden.
    EXPECT_EQ(pool->GetSkin("skin_x"), nullptr);
    EXPECT_FALSE(g->IsVisible());
    EXPECT_FALSE(g->IsPlayingFile());
}

TEST_F(AnimatedControlsTest, ApngPlaysItsTimesToo) {
    CopyFixture("three_frames.png", "png/effect.png");
    UseResources();
    win::ScopedManualClock clock;
    toolkit::SHostWnd* host = Host(50, 50, R"(<gifplayertimes name="g" pos="0,0,4,4" visible="0" times="2"/>)");
    ASSERT_NE(host, nullptr);
    auto* g = host->FindChildByName2<GifPlayerTimes>("g");
    ASSERT_NE(g, nullptr);
    // PlayAPNG takes no count of its own here; the times="2" of the layout decides how often the
    // file plays.
    ASSERT_TRUE(g->PlayAPNG(L"png:effect", L"skin_apng"));
    EXPECT_STREQ(app_->GetBuiltinSkinPool()->GetSkin("skin_apng")->GetObjectClass(), "apng");
    EXPECT_EQ(g->GetFrameCount(), 3);
    int finished = 0;
    g->SubscribeEvent(EventGifPlayFinished::EventID, [&](toolkit::EventArgs*) { return ++finished, true; });
    Run(clock, 290);  // one play: 100 + 50 ms; two: 300 ms
    EXPECT_EQ(finished, 0);
    Run(clock, 10);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(app_->GetBuiltinSkinPool()->GetSkin("skin_apng"), nullptr);
}

TEST_F(AnimatedControlsTest, MotionTablesFollowTheLinearAndCubicCurves) {
    WriteSolidPng("imgx/box.png", 10, 10, Px{0, 0, 255, 255});
    UseResources();
    toolkit::SHostWnd* host = Host(100, 100,
                                   R"(<motionImageWnd name="lin" pos="0,0,40,40" duration="400" distance-y="4"/>)"
                                   R"(<motionImageWnd name="cub" pos="50,0,90,40" curveType="OutCubic"/>)");
    ASSERT_NE(host, nullptr);
    auto* lin = host->FindChildByName2<toolkit::MotionImageWnd>("lin");
    auto* cub = host->FindChildByName2<toolkit::MotionImageWnd>("cub");
    ASSERT_TRUE(lin && cub);
    // With 20 entries for a rise of 4, entry i holds 4 * i / 20 cut to a whole number: entries 0
    // to 4 give 0, 5 to 9 give 1, and 15 to 19 give 3. The full distance 4 is not reached.
    std::vector<int> want;
    for (int v : {0, 1, 2, 3}) want.insert(want.end(), 5, v);
    // The way back mirrors the rise, so the table starts and ends at 0 and can repeat without a
    // jump.
    for (int v : {3, 2, 1, 0}) want.insert(want.end(), 5, v);
    EXPECT_EQ(lin->GetYTable(), want);
    // With no distance-x in the layout there is no horizontal table at all, rather than one full
    // of zeros.
    EXPECT_TRUE(lin->GetXTable().empty());
    std::vector<int> rise(cub->GetYTable().begin(), cub->GetYTable().begin() + 20);
    // The rise fits 4 * (i / 20) cubed, cut to a whole number. Entry 12 gives 0.86, so 0; entry 13
    // gives 1.10, so 1; entry 16 gives 2.05, so 2; entry 19 gives 3.43, so 3. That makes 13 zeros,
    // three ones, three twos and a single 3.
    std::vector<int> wantRise(13, 0);
    wantRise.insert(wantRise.end(), 3, 1);
    wantRise.insert(wantRise.end(), 3, 2);
    wantRise.push_back(3);
    EXPECT_EQ(rise, wantRise);
    EXPECT_EQ(cub->GetYTable().size(), 40u);
    EXPECT_EQ(cub->GetYTable().back(), 0);
}

TEST_F(AnimatedControlsTest, MotionCyclesFortyPeriodsThenPausesTenAtInternalTime200) {
    WriteSolidPng("imgx/box.png", 10, 10, Px{0, 0, 255, 255});
    UseResources();
    win::ScopedManualClock clock;
    toolkit::SHostWnd* host = Host(
        100, 100,
        R"(<motionImageWnd name="m" pos="0,0,40,40" distance-y="4" internalTime="200" originalPosiiton="bottom"/>)");
    ASSERT_NE(host, nullptr);
    auto* m = host->FindChildByName2<toolkit::MotionImageWnd>("m");
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->SetImage(L"imgx:box"));
    // An empty name is accepted and a missing picture refused, yet neither drops the box already
    // set: the position below still fits a picture of 10 by 10.
    EXPECT_TRUE(m->SetImage(L""));
    EXPECT_FALSE(m->SetImage(L"imgx:missing"));
    EXPECT_EQ(m->PicturePos(), CPoint(15, 30));  // centred, at the bottom
    // The box moves one table entry per 20 ms, so the clock is stepped by just that period and the
    // frame index can be counted in steps.
    Run(clock, 20 * 5, 20);
    EXPECT_EQ(m->GetFrameIndex(), 5);
    // Entry 5 of the table is 1 and is taken off the resting y: 30 - 1 = 29, so the picture rises.
    EXPECT_EQ(m->PicturePos(), CPoint(15, 29));
    Run(clock, 20 * 35, 20);
    // 5 + 35 periods make the 40 entries of the table, which is one cycle, and the index wraps to
    // 0.
    EXPECT_EQ(m->GetCycles(), 1);
    EXPECT_EQ(m->GetFrameIndex(), 0);
    // An internalTime of 200 ms is ten periods of 20 ms, spent at entry 0; the period after them
    // moves on to entry 1.
    Run(clock, 20 * 10, 20);
    EXPECT_EQ(m->GetFrameIndex(), 0);  // resting
    Run(clock, 20, 20);
    EXPECT_EQ(m->GetFrameIndex(), 1);
    // The picture is drawn at its place.
    auto bmp = host->Render();
    // Entry 1 is still 0, so the picture covers x 15 to 24 and y 30 to 39: one point lies within
    // it and the other five pixels above it.
    EXPECT_EQ(PixelAt(bmp, 20, 35), (Px{0, 0, 255, 255}));
    EXPECT_EQ(PixelAt(bmp, 20, 25).a, 0);
}

TEST_F(AnimatedControlsTest, MotionWithoutPauseNeverCountsDownAndShortDurationNeverMoves) {
    WriteSolidPng("imgx/box.png", 10, 10, Px{0, 0, 255, 255});
    UseResources();
    win::ScopedManualClock clock;
    toolkit::SHostWnd* host = Host(100, 100,
                                   R"(<motionImageWnd name="m" pos="0,0,40,40" distance-x="6"/>)"
                                   R"(<motionImageWnd name="s" pos="50,0,90,40" duration="10"/>)");
    ASSERT_NE(host, nullptr);
    auto* m = host->FindChildByName2<toolkit::MotionImageWnd>("m");
    auto* s = host->FindChildByName2<toolkit::MotionImageWnd>("s");
    ASSERT_TRUE(m && s);
    ASSERT_TRUE(s->SetImage(L"imgx:box"));
    // A duration of 10 ms is shorter than one 20 ms period, so there is no entry to play and Start
    // refuses.
    EXPECT_FALSE(s->Start());
    const CPoint rest = s->PicturePos();
    // 90 periods are two cycles of 40 and ten periods of a third. No picture was set on this
    // control, and it counts its cycles all the same.
    Run(clock, 20 * 90, 20);
    EXPECT_EQ(m->GetCycles(), 2);
    EXPECT_EQ(m->GetPauseCount(), 0);
    EXPECT_EQ(m->GetXTable().size(), 40u);
    EXPECT_EQ(s->PicturePos(), rest);
    EXPECT_TRUE(s->GetYTable().empty());
    // Stop throws away the table and the cycle count, not just the timer.
    m->Stop();
    EXPECT_TRUE(m->GetXTable().empty());
    EXPECT_EQ(m->GetCycles(), 0);
}

TEST_F(AnimatedControlsTest, MotionRaisesCommandAfterItsTimesAndStaysStill) {
    WriteSolidPng("imgx/box.png", 10, 10, Px{0, 0, 255, 255});
    UseResources();
    win::ScopedManualClock clock;
    toolkit::SHostWnd* host =
        Host(100, 100, R"(<motionImageWnd name="m" pos="0,0,40,40" times="2" originalPosiiton="top|left"/>)");
    ASSERT_NE(host, nullptr);
    auto* m = host->FindChildByName2<toolkit::MotionImageWnd>("m");
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->SetImage(L"imgx:box"));
    EXPECT_EQ(m->PicturePos(), CPoint(0, 0));
    int commands = 0;
    m->SubscribeEvent(toolkit::EVT_CMD, [&](toolkit::EventArgs*) { return ++commands, true; });
    // Two times 40 periods make 80, so 79 must stay silent and the next one raises the command.
    Run(clock, 20 * 79, 20);
    EXPECT_EQ(commands, 0);
    Run(clock, 20, 20);
    EXPECT_EQ(commands, 1);
    // Fifty periods are more than a full cycle; a control still moving would have left entry 0 and
    // might have raised the command again.
    Run(clock, 20 * 50, 20);
    EXPECT_EQ(commands, 1);
    EXPECT_EQ(m->GetFrameIndex(), 0);
    EXPECT_EQ(m->PicturePos(), CPoint(0, 0));
}

// A hidden treasure box sets no timer, so the UI thread sleeps while it cannot be seen; shown again, it moves on
// from where it rested.
TEST_F(AnimatedControlsTest, MotionRestsWithoutATimerWhileHiddenAndGoesOnWhenShown) {
    WriteSolidPng("imgx/box.png", 10, 10, Px{0, 0, 255, 255});
    UseResources();
    win::ScopedManualClock clock;
    toolkit::SHostWnd* host = Host(100, 100,
                                   R"(<window name="bar" pos="0,0,-0,-0" visible="0">)"
                                   R"(<motionImageWnd name="m" pos="0,0,40,40" distance-y="4"/></window>)");
    ASSERT_NE(host, nullptr);
    auto* bar = host->FindChildByName("bar");
    auto* m = host->FindChildByName2<toolkit::MotionImageWnd>("m");
    ASSERT_TRUE(bar && m);
    const win::DWORD thread = win::GetCurrentThreadId();
    // Taken while the box is hidden, so the later checks can count its timer as exactly one more
    // than this.
    const size_t others = win::test::TimerCount(thread);  // of the host, not of the box
    Run(clock, 20 * 5, 20);
    EXPECT_EQ(m->GetFrameIndex(), 0) << "hidden from the start, it has not moved";
    // Only the parent is shown; the box inside has to notice that it can be seen and set its
    // timer.
    bar->SetVisible(true, true);
    EXPECT_EQ(win::test::TimerCount(thread), others + 1);
    Run(clock, 20 * 3, 20);
    EXPECT_EQ(m->GetFrameIndex(), 3);
    bar->SetVisible(false, true);
    EXPECT_EQ(win::test::TimerCount(thread), others);
    Run(clock, 20 * 10, 20);
    // Ten periods passed without a timer, so the index rests where it was and does not catch up
    // later.
    EXPECT_EQ(m->GetFrameIndex(), 3);
    m->SetVisible(false, true);  // hidden itself while its parent shows
    bar->SetVisible(true, true);
    EXPECT_EQ(win::test::TimerCount(thread), others);
    m->SetVisible(true, true);
    EXPECT_EQ(win::test::TimerCount(thread), others + 1);
    // Counting goes on from 3, and two more periods give 5.
    Run(clock, 20 * 2, 20);
    EXPECT_EQ(m->GetFrameIndex(), 5);
    m->Stop();
    EXPECT_EQ(win::test::TimerCount(thread), others);
}

TEST_F(AnimatedControlsTest, RoundProgressFillsTwelveToThreeAndShowsThePercentage) {
    UseResources();
    toolkit::SHostWnd* host = Host(
        220, 100,
        R"(<rprogress name="p" pos="0,0,100,100" colorCircle="#FF0000" colorFill="#0000FF" value="25" showpercent="1"/>)"
        R"(<rprogress name="o" pos="110,0,210,100" colorCircle="#FF0000" colorFill="#0000FF" min="50" max="150" value="75"/>)");
    ASSERT_NE(host, nullptr);
    auto* p = host->FindChildByName2<SRoundProgress>("p");
    auto* o = host->FindChildByName2<SRoundProgress>("o");
    ASSERT_TRUE(p && o);
    // 25 of the default range, 100 wide, is a quarter of 360 degrees.
    EXPECT_EQ(p->Angle(), 90);
    EXPECT_EQ(o->Angle(), 90);  // value - min over the range
    auto bmp = host->Render();
    const Px red{0, 0, 255, 255}, blue{255, 0, 0, 255};
    // The second dial lies 110 pixels to the right, so the same four points, one in each quarter,
    // serve for both. Only the upper right one is filled.
    for (int dx : {0, 110}) {
        EXPECT_EQ(PixelAt(bmp, dx + 75, 25), blue);
        EXPECT_EQ(PixelAt(bmp, dx + 25, 25), red);
        EXPECT_EQ(PixelAt(bmp, dx + 25, 75), red);
        EXPECT_EQ(PixelAt(bmp, dx + 75, 75), red);
    }
    EXPECT_TRUE(HasText(L"25%"));
    // SetValue clamps to the range, unlike the value attribute, which keeps what it is given.
    p->SetValue(150);
    EXPECT_EQ(p->GetValue(), 100);
    p->SetValue(-3);
    EXPECT_EQ(p->GetValue(), 0);
}

TEST_F(AnimatedControlsTest, RoundProgressWithAnEmptyRangeDrawsNoProgress) {
    UseResources();
    toolkit::SHostWnd* host = Host(
        100, 100,
        R"(<rprogress name="p" pos="0,0,100,100" colorCircle="#FF0000" colorFill="#0000FF" min="5" max="5" value="5" showpercent="1"/>)");
    ASSERT_NE(host, nullptr);
    auto* p = host->FindChildByName2<SRoundProgress>("p");
    ASSERT_NE(p, nullptr);
    // With min equal to max the share would be a division by zero; angle and percentage are both
    // taken as 0, although the value also equals the maximum.
    EXPECT_EQ(p->Angle(), 0);
    EXPECT_EQ(p->Percent(), 0);
    auto bmp = host->Render();
    EXPECT_EQ(PixelAt(bmp, 75, 25), (Px{0, 0, 255, 255}));
    EXPECT_TRUE(HasText(L"0%"));
    // A value beyond the range, set as an attribute, is kept but drawn as the full range.
    ASSERT_EQ(p->SetAttribute(L"max", L"100", false), toolkit::S_FALSE);
    ASSERT_EQ(p->SetAttribute(L"min", L"0", false), toolkit::S_FALSE);
    ASSERT_EQ(p->SetAttribute(L"value", L"150", false), toolkit::S_FALSE);
    EXPECT_EQ(p->GetValue(), 150);
    // The share is capped at the whole circle; uncapped, 150 of 100 would give 540 degrees.
    EXPECT_EQ(p->Angle(), 360);
}

TEST_F(AnimatedControlsTest, ClockTurnsTheHandAndSweepsTheArc) {
    WriteSolidPng("imgx/dial.png", 100, 100, Px{128, 128, 128, 255});
    WriteSolidPng("imgx/hand.png", 40, 4, Px{0, 0, 255, 255});
    UseResources();
    toolkit::SHostWnd* host = Host(
        220, 100,
        R"(<clockProg name="c" pos="0,0,100,100" dial="imgx:dial" hand="imgx:hand" max="1000000" value="500000"/>)"
        R"(<clockProg name="e" pos="110,0,210,100" dial="imgx:dial" hand="imgx:hand" min="3" max="3" value="3"/>)");
    ASSERT_NE(host, nullptr);
    auto* c = host->FindChildByName2<SClockProgress>("c");
    auto* e = host->FindChildByName2<SClockProgress>("e");
    ASSERT_TRUE(c && e);
    // The hand starts at -10 degrees and turns 200 over the full range, so half the range gives
    // -10 + 100 = 90. The arc sweeps the same 200 without the offset.
    EXPECT_FLOAT_EQ(c->HandAngle(), 90.0f);
    EXPECT_EQ(c->ArcSweep(), 100);
    EXPECT_FLOAT_EQ(e->HandAngle(), -10.0f);
    EXPECT_EQ(e->ArcSweep(), 0);
    auto bmp = host->Render();
    // The hand, laid out to the right of the centre, points down after 90 degrees.
    EXPECT_EQ(PixelAt(bmp, 55, 70), (Px{0, 0, 255, 255}));
    // Both points are the same spot of the hand: a quarter turn about the centre (50, 50) takes
    // (70, 45) to (55, 70), so the place it left must show the dial again.
    EXPECT_EQ(PixelAt(bmp, 70, 45), (Px{128, 128, 128, 255}));
    // The arc runs from -190 to -90 degrees: upper left is painted, upper right is not.
    Px arc = PixelAt(bmp, 18, 18);
    // The dial's grey is 128 in both channels, so these two bounds tell the arc from it without
    // asking for an exact colour.
    EXPECT_GT(arc.b, 220);
    EXPECT_LT(arc.r, 100);
    EXPECT_EQ(PixelAt(bmp, 82, 18), (Px{128, 128, 128, 255}));
    // No arc for an empty range.
    EXPECT_EQ(PixelAt(bmp, 110 + 18, 18), (Px{128, 128, 128, 255}));
    // A range that does not start at 0 counts from its start; a value outside it is drawn clamped.
    ASSERT_EQ(e->SetAttribute(L"min", L"100", false), toolkit::S_FALSE);
    ASSERT_EQ(e->SetAttribute(L"max", L"300", false), toolkit::S_FALSE);
    ASSERT_EQ(e->SetAttribute(L"value", L"200", false), toolkit::S_FALSE);
    // 200 lies halfway between 100 and 300. Without taking off the minimum it would count as two
    // thirds.
    EXPECT_FLOAT_EQ(e->HandAngle(), 90.0f);
    EXPECT_EQ(e->ArcSweep(), 100);
    ASSERT_EQ(e->SetAttribute(L"value", L"900", false), toolkit::S_FALSE);
    EXPECT_EQ(e->GetValue(), 900);
    // The value stays 900, but the arc stops at its full 200 degrees.
    EXPECT_EQ(e->ArcSweep(), 200);
}

TEST_F(AnimatedControlsTest, ClockWithoutBothPicturesDrawsNothing) {
    WriteSolidPng("imgx/dial.png", 100, 100, Px{128, 128, 128, 255});
    UseResources();
    toolkit::SHostWnd* host = Host(100, 100, R"(<clockProg name="c" pos="0,0,100,100" dial="imgx:dial" value="50"/>)");
    ASSERT_NE(host, nullptr);
    auto* c = host->FindChildByName2<SClockProgress>("c");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->SetAttribute(L"hand", L"imgx:missing", false), toolkit::E_FAIL);
    // The dial alone did load, yet it is not drawn without its hand: not one pixel is visible.
    EXPECT_EQ(VisiblePixels(host->Render()), 0);
}

}  // namespace
}  // namespace ctrltest
