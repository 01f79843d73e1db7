// The mouse cursor's display counter, in place of ShowCursor: FALSE lowers it, TRUE raises it, and the cursor shows
// while the count is 0 or more. There is no real cursor; tests read and reset the counter.
// System cursors as handles (LoadCursor with an IDC_ id) and the process's current cursor (SetCursor, GetCursor).
//
// Not provided: cursor pictures, cursors from files or resources, positions, clipping.
//
// Threads: any thread.
#pragma once

#include <cstdint>

namespace win {

struct HCURSOR__;
using HCURSOR = HCURSOR__*;  // pointer-sized handle of a system cursor; the same id always gives the same handle

// System cursor ids (the values LoadCursor takes).
constexpr uintptr_t IDC_ARROW = 32512;
constexpr uintptr_t IDC_IBEAM = 32513;
constexpr uintptr_t IDC_WAIT = 32514;
constexpr uintptr_t IDC_CROSS = 32515;
constexpr uintptr_t IDC_UPARROW = 32516;
constexpr uintptr_t IDC_SIZENWSE = 32642;
constexpr uintptr_t IDC_SIZENESW = 32643;
constexpr uintptr_t IDC_SIZEWE = 32644;
constexpr uintptr_t IDC_SIZENS = 32645;
constexpr uintptr_t IDC_SIZEALL = 32646;
constexpr uintptr_t IDC_NO = 32648;
constexpr uintptr_t IDC_HAND = 32649;

// The handle of a system cursor (`instance` must be null); null for an unknown id.
HCURSOR LoadCursor(void* instance, uintptr_t id);
// Makes `cursor` the current cursor (null hides it) and answers the previous one. Process-wide.
HCURSOR SetCursor(HCURSOR cursor);
// The current cursor; the arrow until SetCursor changes it.
HCURSOR GetCursor();
// The IDC_ id of a handle LoadCursor made; 0 for null or an unknown handle.
uintptr_t CursorId(HCURSOR cursor);

// Raises (show true) or lowers the display counter and answers the new count.
int ShowCursor(bool show);
// Test controls.
int CursorDisplayCount();
bool CursorVisible();
void ResetCursorDisplayCount();
// Puts the arrow back as the current cursor.
void ResetCurrentCursor();

}  // namespace win
