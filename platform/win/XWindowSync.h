// Inside the layer: what the window records and queues tell the X windows of XWindows.h, and the queues' second
// source of messages. Not for use outside platform/win.
//
// Threads: the hooks run on the thread that changed the record, after the change and before its messages are sent,
// without any of the layer's locks held.
#pragma once

#include <functional>

#include "win/Message.h"

namespace win {

namespace xsync {
// Each hook does nothing for a window without an X window (and costs one atomic read while no window has one).
void Geometry(HWND hwnd);  // its rectangle
void Shown(HWND hwnd);     // visible, maximised, minimised
void Title(HWND hwnd);
void Relations(HWND hwnd);  // parent and owner
void Styles(HWND hwnd);     // styles, extended styles, top-most
void Activated(HWND hwnd);  // the thread's new active window (null: none)
void Captured(HWND hwnd);   // the thread's new capture window (null: released)
void Destroyed(HWND hwnd);  // after WM_NCDESTROY
}  // namespace xsync

// Makes the calling thread's message taking also serve descriptor `fd`: every time the thread looks for a message
// it first calls `pump` (which turns what waits on the descriptor into messages), with `ready` true when the
// descriptor polled readable since the last call; a wait for messages also ends when it does. One source per thread;
// fd -1 removes it. The source ends with the thread's queue.
void SetThreadMessageSource(int fd, std::function<void(bool ready)> pump);

}  // namespace win
