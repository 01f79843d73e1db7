// The pure parts of the room's small windows: the shortened user id, the random call's roll and the sign-in
// duration text.
#include <gtest/gtest.h>

#include <string>

#include "UI/RandCallWnd.h"
#include "UI/ShortenUserId.h"
#include "UI/SignInWnd.h"

namespace {

TEST(ShortenUserId, FifteenBytesStayAndLongerKeepTheirLastFifteen) {
    EXPECT_EQ(ShortenUserId(""), "");
    EXPECT_EQ(ShortenUserId("abcdefghijklmno"), "abcdefghijklmno");
    EXPECT_EQ(ShortenUserId("abcdefghijklmnop"), "...bcdefghijklmnop");
    EXPECT_EQ(ShortenUserId("0123456789abcdefghij"), "...56789abcdefghij");
}

// Runs a roll until it stops (or gives up after `limit` ticks); answers the ticks it took, -1 when it never stopped.
int RunToStop(RandCallWnd::Roll& roll, int limit, int* restedAt, int* stops) {
    *stops = 0;
    int stoppedAfter = -1;
    for (int i = 1; i <= limit; ++i) {
        const RandCallWnd::Roll::Step step = roll.Tick();
        if (step.scroll) *restedAt = step.position;
        if (step.stop) {
            ++*stops;
            if (stoppedAfter < 0) stoppedAfter = i;
            break;
        }
    }
    return stoppedAfter;
}

TEST(RandCallRoll, EveryRowHeightStopsOnceExactlyAtTheTarget) {
    const struct {
        int height, members, targetIndex, ticksBeforeStop;
    } cases[] = {
        {60, 5, 4, 0}, {60, 5, 1, 7}, {45, 5, 2, 3}, {45, 1, 0, 0}, {7, 6, 5, 2}, {7, 1, 0, 5}, {60, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << "px, " << c.members << " members, target " << c.targetIndex);
        RandCallWnd::Roll roll;
        roll.itemHeight = c.height;
        roll.cycle = c.members * c.height;
        roll.target = c.targetIndex * c.height;
        for (int i = 0; i < c.ticksBeforeStop; ++i) EXPECT_FALSE(roll.Tick().stop);
        roll.stopAsked = true;
        int restedAt = -1, stops = 0;
        const int ticks = RunToStop(roll, roll.cycle / 10 + 2, &restedAt, &stops);
        EXPECT_GT(ticks, 0);
        EXPECT_EQ(stops, 1);
        EXPECT_EQ(restedAt, roll.target);
    }
}

TEST(RandCallRoll, SixtyPixelRowsStopOnTheTargetAndAStopJustPastItWaitsAlmostACycle) {
    RandCallWnd::Roll roll;
    roll.itemHeight = 60;
    roll.cycle = 4 * 60;
    roll.target = 60;
    // Six ticks reach the target; the stop comes one tick later.
    for (int i = 0; i < 7; ++i) EXPECT_FALSE(roll.Tick().stop);
    roll.stopAsked = true;
    int restedAt = -1, stops = 0;
    // From 70 around the cycle of 240 back to 60: 23 more ticks.
    EXPECT_EQ(RunToStop(roll, 100, &restedAt, &stops), 23);
    EXPECT_EQ(restedAt, 60);
    EXPECT_EQ(stops, 1);
}

TEST(RandCallRoll, WithoutARowHeightNothingScrollsAndAStopEndsAtTheNextTick) {
    RandCallWnd::Roll roll;
    for (int i = 0; i < 3; ++i) {
        const auto step = roll.Tick();
        EXPECT_FALSE(step.scroll);
        EXPECT_FALSE(step.stop);
    }
    roll.stopAsked = true;
    const auto step = roll.Tick();
    EXPECT_FALSE(step.scroll);
    EXPECT_TRUE(step.stop);
}

TEST(SignInDuration, MinutesRightAlignedInThreePlacesAndSecondsInTwo) {
    EXPECT_EQ(SignInWnd::DurationText(59), L"  0:59");
    EXPECT_EQ(SignInWnd::DurationText(3600), L" 60:00");
    EXPECT_EQ(SignInWnd::DurationText(60000), L"1000:00");
    EXPECT_EQ(SignInWnd::DurationText(0), L"  0:00");
}

}  // namespace
