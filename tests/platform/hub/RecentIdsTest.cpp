// The window of recently handed-on ids: a repeat inside the window is dropped, after it the id passes again.
#include <gtest/gtest.h>

#include "hub/RecentIds.h"

namespace {

TEST(RecentIdsTest, RepeatInsideTheWindowIsDroppedAndPassesAgainOnceTheWindowHasGone) {
    hub::RecentIds ids(60'000);
    EXPECT_TRUE(ids.FirstSeen("a", 1'000));
    EXPECT_FALSE(ids.FirstSeen("a", 1'000));
    EXPECT_TRUE(ids.FirstSeen("b", 2'000));
    EXPECT_FALSE(ids.FirstSeen("a", 60'999));
    EXPECT_TRUE(ids.FirstSeen("a", 61'000));
    EXPECT_FALSE(ids.FirstSeen("b", 61'000));
    EXPECT_TRUE(ids.FirstSeen("b", 62'000));
    EXPECT_EQ(2u, ids.Size());
    ids.Clear();
    EXPECT_TRUE(ids.FirstSeen("a", 62'000));
}

}  // namespace
