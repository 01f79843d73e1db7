// The mouse cursor's display counter, in place of ShowCursor: FALSE lowers it, TRUE raises it, and the cursor shows
// while the count is 0 or more. There is no real cursor; tests read and reset the counter.
//
// Not provided: cursor shapes, positions, clipping.
//
// Threads: any thread.
#pragma once

namespace win {

// Raises (show true) or lowers the display counter and answers the new count.
int ShowCursor(bool show);
// Test controls.
int CursorDisplayCount();
bool CursorVisible();
void ResetCursorDisplayCount();

}  // namespace win
