// Win32 window calls that host windows make on their own native windows, over platform/win's window state:
// - BeginDeferWindowPos, DeferWindowPos and EndDeferWindowPos: positions gathered in a batch and applied together,
//   in the order given, by EndDeferWindowPos (nothing moves before it); each applied batch is recorded.
// - GetWindowLong and SetWindowLong for GWL_STYLE and GWL_EXSTYLE (other indexes answer 0 and change nothing).
// - SetForegroundWindow (activates the window), BringWindowToTop (raises it: SetWindowPos HWND_TOP without moving,
//   sizing or activating) and LockWindowUpdate (one window at a time; null unlocks). There is no foreground lock and
//   nothing is painted here, so the three are also recorded, in order, for tests.
//
// Not provided: the painting pause of LockWindowUpdate, other window-long indexes (the owner has SetWindowOwner, the
// user data SetWindowLongPtr), growing a batch beyond memory.
//
// Threads: UI thread (the thread that owns the windows); the records may be read from any thread.
#pragma once

#include <string>
#include <vector>

#include "win/WindowState.h"

namespace toolkit {

constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;

// The style or extended style; 0 for other indexes or no window.
long GetWindowLong(win::HWND hwnd, int index);
// Sets it and answers the previous value; 0 (nothing changed) for other indexes or no window.
long SetWindowLong(win::HWND hwnd, int index, long value);

// Activates the window; false for no window.
bool SetForegroundWindow(win::HWND hwnd);
// Raises the window to the top of the Z order; false for no window.
bool BringWindowToTop(win::HWND hwnd);
// Locks updates of `hwnd`, or unlocks with null; false when another window is locked already or `hwnd` is no
// window.
bool LockWindowUpdate(win::HWND hwnd);

// One gathered position (SetWindowPos's arguments).
struct DeferredPos {
    win::HWND hwnd = nullptr;
    win::HWND insertAfter = nullptr;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    unsigned flags = 0;
};
struct DeferBatch;
using HDWP = DeferBatch*;

// A new batch for about `count` windows; null for a negative count.
HDWP BeginDeferWindowPos(int count);
// Adds a position to the batch and answers the batch; for no window it frees the batch and answers null (the real
// call fails that way too).
HDWP DeferWindowPos(HDWP batch, win::HWND hwnd, win::HWND insertAfter, int x, int y, int cx, int cy, unsigned flags);
// Applies every position of the batch in order and frees it; false for null.
bool EndDeferWindowPos(HDWP batch);

namespace test {
// A recorded SetForegroundWindow, BringWindowToTop or LockWindowUpdate ("SetForegroundWindow", ...).
struct WindowCall {
    std::string name;
    win::HWND hwnd = nullptr;
};
std::vector<WindowCall> WindowCalls();
void ClearWindowCalls();
// The batches EndDeferWindowPos applied, oldest first.
std::vector<std::vector<DeferredPos>> AppliedBatches();
void ClearAppliedBatches();
// The window whose updates are locked now, or null.
win::HWND LockedWindow();
}  // namespace test

}  // namespace toolkit
