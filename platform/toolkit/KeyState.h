// The mouse buttons' and the Ctrl key's state as GetKeyState reports it, kept by the host windows from the mouse and
// key messages they route (injected ones included). Only the left button and Ctrl are kept; other keys answer "up".
// Per thread: each UI thread sees the buttons of the messages its own host windows handled.
#pragma once

#include "win/Message.h"

namespace toolkit {

constexpr int VK_LBUTTON = 0x01;
constexpr win::WPARAM MK_LBUTTON = 0x0001;

// Negative (high bit set) while the key is down, as the Win32 call answers.
short GetKeyState(int vk);
// Notes the buttons of a mouse message (host windows call it for every mouse message they route).
void NoteMouseMessage(win::UINT msg, win::WPARAM wp);
// Notes the Ctrl key of a key message (host windows call it for every key message they route).
void NoteKeyMessage(win::UINT msg, win::WPARAM wp);

namespace test {
// Sets the left button's state directly.
void SetLButtonDown(bool down);
void SetControlDown(bool down);
}  // namespace test

}  // namespace toolkit
