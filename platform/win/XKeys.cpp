// X keysyms in Win32 terms: virtual keys and typed code points.
#include <X11/keysym.h>

#include "win/InputState.h"
#include "win/XWindows.h"

namespace win {
namespace {

// Turns X keysyms into what Win32 key messages carry, by two independent lookups: one gives the
// virtual key and its extended flag, the other the code point the key types. Both compute runs of
// consecutive keysyms by offset and fall back to a small table searched from the front. Zero means
// no answer in either. Nothing is stored between calls, so they may come in any order.
struct KeyEntry {
    unsigned long keysym;
    int vk;
    // Tells apart two keys that share a virtual key: the navigation Home is extended, the keypad's
    // Home with Num Lock off is not.
    bool extended;
};

// Keysyms outside the letter, digit, F-key and keypad-digit runs.
constexpr KeyEntry kKeys[] = {
    {XK_Return, VK_RETURN, false},
    {XK_KP_Enter, VK_RETURN, true},
    {XK_Escape, VK_ESCAPE, false},
    {XK_Tab, VK_TAB, false},
    {XK_ISO_Left_Tab, VK_TAB, false},
    {XK_BackSpace, VK_BACK, false},
    {XK_space, VK_SPACE, false},
    {XK_Delete, VK_DELETE, true},
    {XK_Insert, VK_INSERT, true},
    {XK_Home, VK_HOME, true},
    {XK_End, VK_END, true},
    {XK_Prior, VK_PRIOR, true},
    {XK_Next, VK_NEXT, true},
    {XK_Left, VK_LEFT, true},
    {XK_Up, VK_UP, true},
    {XK_Right, VK_RIGHT, true},
    {XK_Down, VK_DOWN, true},
    {XK_Shift_L, VK_SHIFT, false},
    {XK_Shift_R, VK_SHIFT, false},
    {XK_Control_L, VK_CONTROL, false},
    {XK_Control_R, VK_CONTROL, true},
    {XK_Alt_L, VK_MENU, false},
    {XK_Meta_L, VK_MENU, false},
    {XK_Alt_R, VK_MENU, true},
    {XK_Meta_R, VK_MENU, true},
    {XK_ISO_Level3_Shift, VK_MENU, true},
    {XK_Super_L, VK_LWIN, true},
    {XK_Super_R, VK_RWIN, true},
    {XK_Caps_Lock, VK_CAPITAL, false},
    {XK_Num_Lock, VK_NUMLOCK, true},
    // The keypad with Num Lock off, and its operators.
    {XK_KP_Home, VK_HOME, false},
    {XK_KP_End, VK_END, false},
    {XK_KP_Prior, VK_PRIOR, false},
    {XK_KP_Next, VK_NEXT, false},
    {XK_KP_Left, VK_LEFT, false},
    {XK_KP_Up, VK_UP, false},
    {XK_KP_Right, VK_RIGHT, false},
    {XK_KP_Down, VK_DOWN, false},
    {XK_KP_Insert, VK_INSERT, false},
    {XK_KP_Delete, VK_DELETE, false},
    {XK_KP_Begin, VK_CLEAR, false},
    {XK_KP_Multiply, VK_MULTIPLY, false},
    {XK_KP_Add, VK_ADD, false},
    {XK_KP_Separator, VK_SEPARATOR, false},
    {XK_KP_Subtract, VK_SUBTRACT, false},
    {XK_KP_Decimal, VK_DECIMAL, false},
    {XK_KP_Divide, VK_DIVIDE, true},
    // Punctuation of the US layout (the OEM keys).
    {XK_semicolon, 0xBA, false},
    {XK_equal, 0xBB, false},
    {XK_comma, 0xBC, false},
    {XK_minus, 0xBD, false},
    {XK_period, 0xBE, false},
    {XK_slash, 0xBF, false},
    {XK_grave, 0xC0, false},
    {XK_bracketleft, 0xDB, false},
    {XK_backslash, 0xDC, false},
    {XK_bracketright, 0xDD, false},
    {XK_apostrophe, 0xDE, false},
};

// Keysyms that type a control character.
struct ControlEntry {
    unsigned long keysym;
    char32_t code;
};
constexpr ControlEntry kControls[] = {
    {XK_BackSpace, 0x08}, {XK_Tab, 0x09},      {XK_ISO_Left_Tab, 0x09},
    {XK_Return, 0x0D},    {XK_KP_Enter, 0x0D}, {XK_Escape, 0x1B},
};

// Keysyms from here up carry a Unicode code point as their offset: 0x010020AC is U+20AC.
constexpr unsigned long kUnicodeKeysym = 0x01000000;

}  // namespace

int VirtualKeyFromKeysym(unsigned long keysym, bool* extended) {
    // Cleared first, so the run lookups and a failed search leave false; a null pointer means the
    // caller has no use for the flag.
    if (extended) *extended = false;
    // Both letter cases give one key: XK_q lies 16 after XK_a and XK_Q 16 after XK_A, so both
    // become VK_A + 16.
    if (keysym >= XK_a && keysym <= XK_z) return VK_A + static_cast<int>(keysym - XK_a);
    if (keysym >= XK_A && keysym <= XK_Z) return VK_A + static_cast<int>(keysym - XK_A);
    if (keysym >= XK_0 && keysym <= XK_9) return VK_0 + static_cast<int>(keysym - XK_0);
    if (keysym >= XK_F1 && keysym <= XK_F12) return VK_F1 + static_cast<int>(keysym - XK_F1);
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return VK_NUMPAD0 + static_cast<int>(keysym - XK_KP_0);
    for (const KeyEntry& e : kKeys) {
        if (e.keysym != keysym) continue;
        if (extended) *extended = e.extended;
        return e.vk;
    }
    return 0;
}

char32_t CodePointFromKeysym(unsigned long keysym) {
    // Latin-1 keysyms equal their code points, so 0xE9 is returned as it is. 0x7F to 0x9F are
    // control codes and stay out.
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return static_cast<char32_t>(keysym);
    // Starting at 0x20 keeps control codes from passing as typed text, and the upper end is the
    // last Unicode code point.
    if (keysym >= kUnicodeKeysym + 0x20 && keysym <= kUnicodeKeysym + 0x10FFFF) {
        return static_cast<char32_t>(keysym - kUnicodeKeysym);
    }
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return U'0' + static_cast<char32_t>(keysym - XK_KP_0);
    for (const ControlEntry& e : kControls) {
        if (e.keysym == keysym) return e.code;
    }
    // The keypad operators have keysyms of their own, outside the Latin-1 range, so their
    // characters are spelled out here.
    switch (keysym) {
        case XK_KP_Space:
            return U' ';
        case XK_KP_Multiply:
            return U'*';
        case XK_KP_Add:
            return U'+';
        case XK_KP_Subtract:
            return U'-';
        case XK_KP_Decimal:
            return U'.';
        case XK_KP_Divide:
            return U'/';
        default:
            return 0;
    }
}

}  // namespace win
