// The screen and window capture module's rows in the engine's module table ("monitor_capture", "window_capture").
//
// Threads: any thread.
#pragma once

namespace win_capture {

// Fills both rows (again: replaces what a test put there).
void InstallWinCaptureRows();

}  // namespace win_capture
