// Left mouse button and Ctrl key state from routed mouse and key messages.
#include "toolkit/KeyState.h"

#include "win/WindowState.h"

namespace toolkit {

namespace {
thread_local bool t_lbuttonDown = false;
thread_local bool t_controlDown = false;
constexpr int kVkControl = 0x11;
}  // namespace

short GetKeyState(int vk) {
    if (vk == kVkControl) return t_controlDown ? static_cast<short>(0x8000) : 0;
    if (vk != VK_LBUTTON) return 0;
    return t_lbuttonDown ? static_cast<short>(0x8000) : 0;
}

void NoteKeyMessage(win::UINT msg, win::WPARAM wp) {
    if (wp != static_cast<win::WPARAM>(kVkControl)) return;
    if (msg == win::WM_KEYDOWN || msg == win::WM_SYSKEYDOWN) t_controlDown = true;
    if (msg == win::WM_KEYUP || msg == win::WM_SYSKEYUP) t_controlDown = false;
}

void NoteMouseMessage(win::UINT msg, win::WPARAM wp) {
    switch (msg) {
        case win::WM_LBUTTONDOWN:
        case win::WM_LBUTTONDBLCLK:
            t_lbuttonDown = true;
            break;
        case win::WM_LBUTTONUP:
            t_lbuttonDown = false;
            break;
        case win::WM_MOUSEMOVE:
        case win::WM_RBUTTONDOWN:
        case win::WM_RBUTTONUP:
            // The key flags of the message carry the left button's state at the time of the message.
            t_lbuttonDown = (wp & MK_LBUTTON) != 0;
            break;
        default:
            break;
    }
}

namespace test {
void SetLButtonDown(bool down) { t_lbuttonDown = down; }
void SetControlDown(bool down) { t_controlDown = down; }
}  // namespace test

}  // namespace toolkit
