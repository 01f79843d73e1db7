// The stream statistics table of the core-library engine: which figures a stream keeps and when.
#include <gtest/gtest.h>

#include "libVkLiveSdk/Analytics.h"

namespace {

using NS_VelkanliveSdk::Analytics;

TEST(AnalyticsTest, StreamFiguresFollowTheTable) {
    Analytics a;
    Analytics::Stats s;
    // Not named yet: updates change nothing.
    a.updateVideo(7, 25, 1500000, 1280, 720);
    EXPECT_FALSE(a.getStats(7, &s));
    // Id 0 is never looked up.
    a.setStream(0, "zero");
    EXPECT_FALSE(a.getStats(0, &s));
    // Named: the figures are kept, the bit rate in kilobits.
    a.setStream(7, "room_2001");
    ASSERT_TRUE(a.getStats(7, &s));
    EXPECT_EQ(0.0, s.fps);
    a.updateVideo(7, 25, 1500000, 1280, 720);
    ASSERT_TRUE(a.getStats(7, &s));
    EXPECT_EQ(25.0, s.fps);
    EXPECT_EQ(1500.0, s.kbps);
    EXPECT_EQ(1280, s.width);
    EXPECT_EQ(720, s.height);
    // Named again: the figures start over.
    a.setStream(7, "room_2001");
    ASSERT_TRUE(a.getStats(7, &s));
    EXPECT_EQ(0.0, s.fps);
    EXPECT_EQ(0.0, s.kbps);
    EXPECT_EQ(0, s.width);
    EXPECT_EQ(0, s.height);
    // An empty name keeps the entry but takes no figures.
    a.setStream(8, "");
    a.updateVideo(8, 30, 1000, 2, 2);
    ASSERT_TRUE(a.getStats(8, &s));
    EXPECT_EQ(0.0, s.fps);
}

TEST(AnalyticsTest, OneProcessWideObject) { EXPECT_EQ(&Analytics::instance(), &Analytics::instance()); }

}  // namespace
