// X keysyms in Win32 terms: the virtual keys and extended bits key messages carry, and the code points typed without
// an input method.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "win/InputState.h"
#include "win/XWindows.h"

namespace {

using namespace win;

TEST(XKeys, KeysymsGiveTheVirtualKeysAndExtendedBitsOfTheRealKeyboard) {
    struct Case {
        unsigned long keysym;
        int vk;
        bool extended;
    };
    // Letters give the key and not the character, so XK_a becomes 'A'. The extended bit tells
    // apart keys that share a code: keypad Enter has it and Return does not, while Home has it and
    // keypad Home does not. A dead accent has no virtual key and gives 0.
    const Case cases[] = {
        {XK_a, 'A', false},
        {XK_Z, 'Z', false},
        {XK_0, '0', false},
        {XK_9, '9', false},
        {XK_F1, VK_F1, false},
        {XK_F12, VK_F12, false},
        {XK_Left, VK_LEFT, true},
        {XK_Down, VK_DOWN, true},
        {XK_Return, VK_RETURN, false},
        {XK_KP_Enter, VK_RETURN, true},
        {XK_Escape, VK_ESCAPE, false},
        {XK_Tab, VK_TAB, false},
        {XK_ISO_Left_Tab, VK_TAB, false},
        {XK_BackSpace, VK_BACK, false},
        {XK_Delete, VK_DELETE, true},
        {XK_Home, VK_HOME, true},
        {XK_End, VK_END, true},
        {XK_Prior, VK_PRIOR, true},
        {XK_Next, VK_NEXT, true},
        {XK_Shift_L, VK_SHIFT, false},
        {XK_Shift_R, VK_SHIFT, false},
        {XK_Control_L, VK_CONTROL, false},
        {XK_Control_R, VK_CONTROL, true},
        {XK_Alt_L, VK_MENU, false},
        {XK_Alt_R, VK_MENU, true},
        {XK_KP_5, VK_NUMPAD0 + 5, false},
        {XK_KP_Home, VK_HOME, false},
        {XK_KP_Divide, VK_DIVIDE, true},
        {XK_space, VK_SPACE, false},
        {XK_comma, 0xBC, false},
        {XK_dead_acute, 0, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a call that never writes the bit fails
        // the check.
        bool extended = !c.extended;
        EXPECT_EQ(VirtualKeyFromKeysym(c.keysym, &extended), c.vk) << std::hex << c.keysym;
        EXPECT_EQ(extended, c.extended) << std::hex << c.keysym;
    }
    // A caller that does not need the extended bit may pass null.
    EXPECT_EQ(VirtualKeyFromKeysym(XK_Up, nullptr), VK_UP);
}

TEST(XKeys, KeysymsTypeLatinUnicodeAndControlCharacters) {
    EXPECT_EQ(CodePointFromKeysym(XK_a), U'a');
    EXPECT_EQ(CodePointFromKeysym(XK_A), U'A');
    // Latin-1 keysyms have the same number as their code point, here 0xE9.
    EXPECT_EQ(CodePointFromKeysym(XK_eacute), U'\u00e9');
    // Such keysyms are 0x01000000 plus the code point, so taking that off 0x01004E2D leaves
    // 0x4E2D.
    EXPECT_EQ(CodePointFromKeysym(0x01004E2D), U'\u4e2d');  // a Unicode keysym
    EXPECT_EQ(CodePointFromKeysym(XK_KP_7), U'7');
    EXPECT_EQ(CodePointFromKeysym(XK_Return), U'\r');
    EXPECT_EQ(CodePointFromKeysym(XK_BackSpace), U'\b');
    EXPECT_EQ(CodePointFromKeysym(XK_Escape), U'\x1b');
    // Zero means the key types nothing. Delete is among these, although BackSpace, Return and
    // Escape give control characters.
    EXPECT_EQ(CodePointFromKeysym(XK_Shift_L), 0u);
    EXPECT_EQ(CodePointFromKeysym(XK_Delete), 0u);
}

}  // namespace
