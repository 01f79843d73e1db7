// Modifier bits of host-window input.
#include "UI/cef/OsrInput.h"

#include "browser/BrowserTypes.h"
#include "win/InputState.h"

namespace {

// Turns key state and message parameters into the engine's event flags. Both public functions
// start from the same state bits (Shift, Control, Alt and two lock keys) and add what their own
// message tells: keypad or side for a key, buttons for the mouse. The key state is read at the
// moment of the call, so call them while the message is being handled.
bool IsDown(int vk) { return (win::GetKeyState(vk) & 0x8000) != 0; }
// The low bit flips with each press and so gives a lock key's on or off state; the high bit only
// says that a key is held.
bool IsToggled(int vk) { return (win::GetKeyState(vk) & 1) != 0; }

uint32_t CommonModifiers() {
    uint32_t m = 0;
    if (IsDown(win::VK_SHIFT)) m |= browser::EVENTFLAG_SHIFT_DOWN;
    if (IsDown(win::VK_CONTROL)) m |= browser::EVENTFLAG_CONTROL_DOWN;
    if (IsDown(win::VK_MENU)) m |= browser::EVENTFLAG_ALT_DOWN;
    if (IsToggled(win::VK_NUMLOCK)) m |= browser::EVENTFLAG_NUM_LOCK_ON;
    if (IsToggled(win::VK_CAPITAL)) m |= browser::EVENTFLAG_CAPS_LOCK_ON;
    return m;
}

// The left key wins when both are held; with neither held no side is reported.
uint32_t Side(int leftVk, int rightVk) {
    if (IsDown(leftVk)) return browser::EVENTFLAG_IS_LEFT;
    if (IsDown(rightVk)) return browser::EVENTFLAG_IS_RIGHT;
    return 0;
}

}  // namespace

uint32_t KeyboardModifiers(win::WPARAM wParam, win::LPARAM lParam, bool isCharacter) {
    uint32_t m = CommonModifiers();
    if (isCharacter) return m;
    // Tells twin keys apart. Both Enter keys arrive as VK_RETURN and the keypad's has this bit,
    // while keypad arrows lack it and the separate arrows have it; hence the opposite tests below.
    const bool extended = (lParam & win::KF_EXTENDED_BIT) != 0;
    const int vk = static_cast<int>(wParam);
    switch (vk) {
        case win::VK_RETURN:
            if (extended) m |= browser::EVENTFLAG_IS_KEY_PAD;
            break;
        case win::VK_INSERT:
        case win::VK_DELETE:
        case win::VK_HOME:
        case win::VK_END:
        case win::VK_PRIOR:
        case win::VK_NEXT:
        case win::VK_UP:
        case win::VK_DOWN:
        case win::VK_LEFT:
        case win::VK_RIGHT:
            if (!extended) m |= browser::EVENTFLAG_IS_KEY_PAD;
            break;
        case win::VK_NUMLOCK:
        case win::VK_MULTIPLY:
        case win::VK_ADD:
        case win::VK_SUBTRACT:
        case win::VK_DECIMAL:
        case win::VK_DIVIDE:
        case win::VK_CLEAR:
            m |= browser::EVENTFLAG_IS_KEY_PAD;
            break;
        case win::VK_SHIFT:
            m |= Side(win::VK_LSHIFT, win::VK_RSHIFT);
            break;
        case win::VK_CONTROL:
            m |= Side(win::VK_LCONTROL, win::VK_RCONTROL);
            break;
        case win::VK_MENU:
            m |= Side(win::VK_LMENU, win::VK_RMENU);
            break;
        case win::VK_LWIN:
            m |= browser::EVENTFLAG_IS_LEFT;
            break;
        case win::VK_RWIN:
            m |= browser::EVENTFLAG_IS_RIGHT;
            break;
        default:
            if (vk >= win::VK_NUMPAD0 && vk <= win::VK_NUMPAD9) m |= browser::EVENTFLAG_IS_KEY_PAD;
            break;
    }
    return m;
}

uint32_t MouseModifiers(win::WPARAM wParam) {
    uint32_t m = CommonModifiers();
    // Adds the keys recorded in the message itself to the current state. Alt has no such flag and
    // comes from the key state alone.
    if (wParam & win::MK_SHIFT) m |= browser::EVENTFLAG_SHIFT_DOWN;
    if (wParam & win::MK_CONTROL) m |= browser::EVENTFLAG_CONTROL_DOWN;
    if (wParam & win::MK_LBUTTON) m |= browser::EVENTFLAG_LEFT_MOUSE_BUTTON;
    if (wParam & win::MK_MBUTTON) m |= browser::EVENTFLAG_MIDDLE_MOUSE_BUTTON;
    if (wParam & win::MK_RBUTTON) m |= browser::EVENTFLAG_RIGHT_MOUSE_BUTTON;
    return m;
}
