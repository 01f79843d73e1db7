// Test driver calls for what the desktop does to the program's windows, beside TestDriver.h: a click that lands
// outside them, and files dropped from a file manager. A click through TestDriver.h's Click or ClickAt on an enabled,
// shown top-level window that is not the active one activates it first, as the mouse does; the activation takes the
// keyboard focus, so a pop-up that had it gets WM_KILLFOCUS.
// UI thread only (the thread that owns the host windows it drives).
#pragma once

#include <string>
#include <vector>

#include "toolkit/SHostWnd.h"

namespace toolkit::test {

// A click that lands on no window of the program (the desktop, another program): the active window is deactivated
// and the focus leaves the window that had it (WM_KILLFOCUS); then the queue is handled.
void ClickOutside();
// Drops `paths` onto the host as the shell does (WM_DROPFILES, win/DragDrop.h) and handles the queue. False when the
// host does not accept files.
bool DropFiles(SHostWnd* host, const std::vector<std::wstring>& paths);

}  // namespace toolkit::test
