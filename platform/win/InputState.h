// Keyboard and mouse state without a screen: stands in for GetKeyState, GetCursorPos and the input message numbers,
// virtual keys and mouse-key flags beyond WindowState.h. Key state is process-wide and set by tests, or by the X
// windows (XWindows.h) from the events they translate.
//
// Not provided: per-thread key state, asynchronous key state, keyboard layouts' character mapping.
//
// Threads: every function is safe from any thread.
#pragma once

#include <cstdint>

#include "win/Message.h"

namespace win {

// Input messages beyond WindowState.h (Win32 values).
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr UINT WM_DEADCHAR = 0x0103;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_SYSDEADCHAR = 0x0107;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;

// Mouse-key flags of mouse messages' wParam.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// Virtual keys (Win32 values).
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_MBUTTON = 0x04;
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_CLEAR = 0x0C;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_LWIN = 0x5B;
constexpr int VK_RWIN = 0x5C;
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_NUMPAD9 = 0x69;
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SEPARATOR = 0x6C;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
constexpr int VK_0 = 0x30;  // '0'..'9' and 'A'..'Z' are their own virtual keys
constexpr int VK_A = 0x41;
constexpr int VK_F1 = 0x70;
constexpr int VK_F5 = 0x74;
constexpr int VK_F12 = 0x7B;
constexpr int VK_NUMLOCK = 0x90;
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
constexpr int VK_LCONTROL = 0xA2;
constexpr int VK_RCONTROL = 0xA3;
constexpr int VK_LMENU = 0xA4;
constexpr int VK_RMENU = 0xA5;

// Bit 24 of a key message's lParam: the key is an extended key (right-hand Ctrl/Alt, the navigation block, the
// keypad's Enter and divide).
constexpr LPARAM KF_EXTENDED_BIT = 0x01000000;

// High bit (0x8000) set while the key is down; low bit (1) set while a toggle key (Caps Lock, Num Lock) is on.
int16_t GetKeyState(int vk);
// The cursor position in screen coordinates.
BOOL GetCursorPos(POINT* pt);

// What a display's input events report: a key went down or up, the cursor is here.
void NoteKeyState(int vk, bool down);
void NoteCursorPos(long x, long y);

namespace test {
void SetKeyDown(int vk, bool down);
void SetKeyToggled(int vk, bool toggled);
void SetCursorPos(int x, int y);
// Every key up and untoggled, the cursor at (0, 0).
void ResetInputState();
}  // namespace test

}  // namespace win
