// Test driver of the toolkit: finds controls by name, clicks, drags, types, sends keys, runs the thread's queue
// until it is idle, reads texts and states, and renders host windows to PNG files.
// UI thread only (the thread that owns the host windows it drives).
#pragma once

#include <string>
#include <vector>

#include "toolkit/SHostWnd.h"
#include "toolkit/SRichEdit.h"

namespace toolkit {
class SHostDialog;
}

namespace toolkit::test {

// The host windows of the calling thread that have a native window now, oldest first.
std::vector<SHostWnd*> Hosts();
// The control named `name` anywhere in the host's tree; null when missing.
SWindow* Find(SHostWnd* host, const std::string& name);
// Handles every message waiting in the calling thread's queue (keyboard hooks see key messages first), including
// timers already due; answers how many were handled. A WM_QUIT found is put back and ends the run.
int RunUntilIdle(int maxMessages = 10000);
// Moves the mouse onto the control's centre, presses and releases the left button there.
bool Click(SWindow* wnd);
bool ClickAt(SHostWnd* host, CPoint pt);
// Presses at `from`, moves in `steps` steps to `to` and releases there (host client coordinates).
bool Drag(SHostWnd* host, CPoint from, CPoint to, int steps = 4);
bool MouseMove(SHostWnd* host, CPoint pt);
// One turn of the mouse wheel at a host point (120 a notch; positive turns away from the user, scrolling up).
bool Wheel(SHostWnd* host, CPoint pt, int delta);
// Focuses the control and sends one WM_CHAR per character (through the queue).
bool Type(SWindow* wnd, const std::wstring& text);
// WM_KEYDOWN then WM_KEYUP of a virtual key to the host's focus control (through the queue).
bool SendKey(SHostWnd* host, unsigned vk);
// Tab, or Shift+Tab when `backward`, to the host (through the queue).
bool Tab(SHostWnd* host, bool backward = false);
bool KeyDown(SHostWnd* host, unsigned vk);
// A key-down of a key already held (the auto-repeat bit set).
bool KeyRepeat(SHostWnd* host, unsigned vk);
bool KeyUp(SHostWnd* host, unsigned vk);
std::wstring Text(SWindow* wnd);
std::string TextUtf8(SWindow* wnd);
// The dialog whose modal loop runs innermost on the calling thread, whichever window is active (the one whose loop
// runs the idle handlers now); null when no modal loop runs.
SHostDialog* InnermostModal();

// Types `text` at the edit's caret in the format `cf` (the format given to an empty selection holds for the text
// typed next).
bool TypeFormatted(SRichEdit* edit, const std::wstring& text, const CHARFORMAT& cf);
// A rich edit's text as runs of equal bold state and colour; an embedded object is its WCH_EMBEDDING character.
struct Run {
    std::wstring text;
    bool bold = false;
    COLORREF color = 0;
    bool operator==(const Run&) const = default;
};
std::vector<Run> Runs(const SRichEdit* edit);

}  // namespace toolkit::test
