// Windows without a screen: stands in for CreateWindowEx (message-only windows under HWND_MESSAGE), DestroyWindow,
// IsWindow and the window's user data. A window belongs to the thread that created it; its procedure runs only on
// that thread (DispatchMessage, SendMessage) and messages posted to it queue on that thread (Message.h).
//
// Not provided: window classes, styles, geometry, painting, parents other than as a recorded value, child windows.
//
// Threads: any thread may post or send to a window; only its owner thread may destroy it.
#pragma once

#include "win/Message.h"

namespace win {

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// The parent of message-only windows.
inline HWND const HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<intptr_t>(-3));

constexpr int GWLP_USERDATA = -21;

// Creates a window owned by the calling thread (its queue is made if needed) and sends it WM_CREATE with
// `createParam` in lParam (no CREATESTRUCT). A procedure answering -1 to WM_CREATE fails the creation: the window
// then gets WM_DESTROY and WM_NCDESTROY and the answer is nullptr. nullptr also when `proc` is null.
HWND CreateWindowEx(HWND parent, WNDPROC proc, void* createParam = nullptr);
// Destroys a window of the calling thread: runs WM_DESTROY, then WM_NCDESTROY (the final message), then the handle
// is gone, messages still queued for it are dropped and senders waiting on it are released with 0. FALSE for a
// window of another thread or no window. Windows left when their thread ends are destroyed the same way.
BOOL DestroyWindow(HWND hwnd);
// TRUE while the window exists (also during its WM_DESTROY and WM_NCDESTROY).
BOOL IsWindow(HWND hwnd);
// The thread that owns the window, 0 when there is no such window.
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);
// User data slot (GWLP_USERDATA only; other indexes answer 0).
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtr(HWND hwnd, int index);

namespace test {
// Windows that exist now, in the whole process.
size_t WindowCount();
}  // namespace test

}  // namespace win
