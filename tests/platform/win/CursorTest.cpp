// The cursor display counter that stands in for ShowCursor.
#include <gtest/gtest.h>

#include "win/Cursor.h"

namespace {

// Each call answers the count after its change. Two hides take it from 0 to -2, so one show (-1)
// still leaves the cursor hidden and the second (0) brings it back.
TEST(Cursor, HideLowersShowRaisesAndTheCursorShowsFromZeroUp) {
    win::ResetCursorDisplayCount();
    EXPECT_TRUE(win::CursorVisible());
    EXPECT_EQ(win::ShowCursor(false), -1);
    EXPECT_FALSE(win::CursorVisible());
    EXPECT_EQ(win::ShowCursor(false), -2);
    EXPECT_EQ(win::ShowCursor(true), -1);
    EXPECT_EQ(win::ShowCursor(true), 0);
    EXPECT_TRUE(win::CursorVisible());
    EXPECT_EQ(win::ShowCursor(true), 1);
    win::ResetCursorDisplayCount();
    EXPECT_EQ(win::CursorDisplayCount(), 0);
}

}  // namespace
