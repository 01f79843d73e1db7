// The engine's input events as GDK events on a web view that lives in an off-screen window: pointer motion and
// leaving, button presses (with double and triple clicks) and releases, smooth scrolling, key presses and releases
// with key values from the Windows key codes, focus changes and a broken grab. Modifier bits become GDK state bits.
//
// Not provided: input methods (composed text arrives as character events), drag and drop, touch.
//
// Threads: the pump thread (GTK's main thread) only.
#pragma once

#include <cstdint>

#include "browser/BrowserTypes.h"

struct _GtkWidget;

namespace browser {

class GdkInput {
public:
    static void MouseMove(_GtkWidget* view, const MouseEvent& event, bool leave);
    static void MouseClick(_GtkWidget* view, const MouseEvent& event, MouseButtonType button, bool up, int clickCount);
    // Deltas in the engine's units (120 a notch, positive upwards and leftwards).
    static void MouseWheel(_GtkWidget* view, const MouseEvent& event, int deltaX, int deltaY);
    static void Key(_GtkWidget* view, const KeyEvent& event);
    static void Focus(_GtkWidget* view, bool in);
    static void CaptureLost(_GtkWidget* view);

    // The GDK key value for Windows key code `vk` (0 when it has none); letters are lower case unless Shift or
    // Caps Lock is in `modifiers`, keypad keys need EVENTFLAG_IS_KEY_PAD for Enter.
    static unsigned KeyValue(int vk, uint32_t modifiers);
    // The GDK state bits for the engine's modifier bits.
    static unsigned State(uint32_t modifiers);
};

}  // namespace browser
