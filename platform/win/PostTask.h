// Tasks posted to a window's thread as messages: the message carries the task and the place that posted it. The
// window procedure runs a task message with RunTaskMessage; when the window goes before its task messages are
// taken, it frees them with DropTaskMessage. A task that throws and a task that never runs are reported
// (win/TaskReport.h) with the poster's file and line.
//
// Guarantees: those of PostMessage (posting order per queue); a task runs at most once, on the window's thread.
//
// Threads: PostTask from any thread; RunTaskMessage and DropTaskMessage on the window's thread.
#pragma once

#include <functional>
#include <source_location>

#include "win/Message.h"

namespace win {

// Posts `task` to `hwnd`'s thread as message `msg` with `wParam`; the lParam carries the task. FALSE, with the task
// reported as dropped, when the window does not exist (any more).
BOOL PostTask(HWND hwnd, UINT msg, WPARAM wParam, std::function<void()> task,
              std::source_location from = std::source_location::current());
// Runs and frees the task of a message PostTask posted. False when the task threw (reported, not rethrown).
bool RunTaskMessage(LPARAM lParam);
// Frees the task of a message PostTask posted without running it, and reports it as dropped.
void DropTaskMessage(LPARAM lParam);

}  // namespace win
