// Left mouse button state from routed mouse messages.
#include "toolkit/KeyState.h"

#include "win/WindowState.h"

namespace toolkit {

namespace {
thread_local bool t_lbuttonDown = false;
}  // namespace

short GetKeyState(int vk) {
    if (vk != VK_LBUTTON) return 0;
    return t_lbuttonDown ? static_cast<short>(0x8000) : 0;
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
}  // namespace test

}  // namespace toolkit
