// Building and sending GDK input events for off-screen web views.
#include "browser/view/GdkInput.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <cstring>

#include "win/InputState.h"

namespace browser {
namespace {

// Turns the engine's mouse, key, focus and capture records into GDK events and hands them to the
// GTK widget of a web view. The public calls get an event from NewEvent, fill in its kind-specific
// part, and deliver it through Send, which also frees it; Focus delivers its own event. Key
// translation runs from a Windows key code through KeyValue to a GDK key value, and SendKey adds
// the hardware code and text. No state is kept between calls, so a view without a GDK window
// simply drops the event.
constexpr double kWheelNotch = 120.0;
constexpr int kVkF1 = 0x70;
constexpr int kVkF24 = 0x87;
constexpr int kVkPause = 0x13;
constexpr int kVkScroll = 0x91;

struct KeyPair {
    int vk;
    unsigned keyval;
};

// Keys whose value does not follow from a range.
constexpr KeyPair kKeys[] = {
    {win::VK_BACK, GDK_KEY_BackSpace},
    {win::VK_TAB, GDK_KEY_Tab},
    {win::VK_CLEAR, GDK_KEY_Clear},
    {kVkPause, GDK_KEY_Pause},
    {win::VK_CAPITAL, GDK_KEY_Caps_Lock},
    {win::VK_ESCAPE, GDK_KEY_Escape},
    {win::VK_SPACE, GDK_KEY_space},
    {win::VK_PRIOR, GDK_KEY_Page_Up},
    {win::VK_NEXT, GDK_KEY_Page_Down},
    {win::VK_END, GDK_KEY_End},
    {win::VK_HOME, GDK_KEY_Home},
    {win::VK_LEFT, GDK_KEY_Left},
    {win::VK_UP, GDK_KEY_Up},
    {win::VK_RIGHT, GDK_KEY_Right},
    {win::VK_DOWN, GDK_KEY_Down},
    {win::VK_INSERT, GDK_KEY_Insert},
    {win::VK_DELETE, GDK_KEY_Delete},
    {win::VK_LWIN, GDK_KEY_Super_L},
    {win::VK_RWIN, GDK_KEY_Super_R},
    {win::VK_MULTIPLY, GDK_KEY_KP_Multiply},
    {win::VK_ADD, GDK_KEY_KP_Add},
    {win::VK_SEPARATOR, GDK_KEY_KP_Separator},
    {win::VK_SUBTRACT, GDK_KEY_KP_Subtract},
    {win::VK_DECIMAL, GDK_KEY_KP_Decimal},
    {win::VK_DIVIDE, GDK_KEY_KP_Divide},
    {win::VK_NUMLOCK, GDK_KEY_Num_Lock},
    {kVkScroll, GDK_KEY_Scroll_Lock},
    {0xBA, GDK_KEY_semicolon},
    {0xBB, GDK_KEY_equal},
    {0xBC, GDK_KEY_comma},
    {0xBD, GDK_KEY_minus},
    {0xBE, GDK_KEY_period},
    {0xBF, GDK_KEY_slash},
    {0xC0, GDK_KEY_grave},
    {0xDB, GDK_KEY_bracketleft},
    {0xDC, GDK_KEY_backslash},
    {0xDD, GDK_KEY_bracketright},
    {0xDE, GDK_KEY_apostrophe},
};

// The device belongs to the display's seat, so callers must not release it. Without a default
// display the answer is null, and NewEvent then leaves the event's device unset.
GdkDevice* Pointer() {
    GdkDisplay* display = gdk_display_get_default();
    return display ? gdk_seat_get_pointer(gdk_display_get_default_seat(display)) : nullptr;
}

GdkDevice* Keyboard() {
    GdkDisplay* display = gdk_display_get_default();
    return display ? gdk_seat_get_keyboard(gdk_display_get_default_seat(display)) : nullptr;
}

// A new event of `type` aimed at the view's own window; null before the view has one.
GdkEvent* NewEvent(GtkWidget* view, GdkEventType type, GdkDevice* device) {
    GdkWindow* window = gtk_widget_get_window(view);
    if (!window) return nullptr;
    GdkEvent* event = gdk_event_new(type);
    // gdk_event_free drops a reference on the event's window, so the event must hold one of its
    // own. Without this reference each sent event would take one away from the widget's window.
    event->any.window = GDK_WINDOW(g_object_ref(window));
    if (device) gdk_event_set_device(event, device);
    return event;
}

// gtk_widget_event runs the widget's handlers before it returns, so the event can be freed right
// after it. The caller must not touch the event again.
void Send(GtkWidget* view, GdkEvent* event) {
    if (!event) return;
    gtk_widget_event(view, event);
    gdk_event_free(event);
}

unsigned ButtonOf(MouseButtonType button) {
    switch (button) {
        case MBT_MIDDLE:
            return GDK_BUTTON_MIDDLE;
        case MBT_RIGHT:
            return GDK_BUTTON_SECONDARY;
        default:
            return GDK_BUTTON_PRIMARY;
    }
}

// Time, place and state of a pointer event.
template <class PointerEvent>
void Place(PointerEvent& event, const MouseEvent& e) {
    event.time = GDK_CURRENT_TIME;
    event.x = e.x;
    event.y = e.y;
    // The root position repeats the view position: the view sits in an off-screen window, and
    // callers supply no screen coordinates.
    event.x_root = e.x;
    event.y_root = e.y;
    event.state = GdkInput::State(e.modifiers);
}

// Finds a hardware key that can produce the key value in the current keymap. The first entry wins,
// whatever its group or level, and 0 means that no key produces it. The entry array is allocated
// by GDK and has to be freed here.
unsigned KeyCodeFor(unsigned keyval) {
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
    if (!keymap || !gdk_keymap_get_entries_for_keyval(keymap, keyval, &keys, &count) || count == 0) return 0;
    const unsigned code = keys[0].keycode;
    g_free(keys);
    return code;
}

void SendKey(GtkWidget* view, GdkEventType type, unsigned keyval, uint32_t modifiers) {
    GdkEvent* event = NewEvent(view, type, Keyboard());
    if (!event) return;
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = GdkInput::State(modifiers);
    event->key.keyval = keyval;
    event->key.hardware_keycode = static_cast<guint16>(KeyCodeFor(keyval));
    const gunichar ch = gdk_keyval_to_unicode(keyval);
    // g_unichar_to_utf8 writes up to six bytes and no terminator; the zeroed buffer of eight
    // supplies it. Releases and control characters keep the empty text.
    char text[8] = {0};
    if (ch >= 0x20 && type == GDK_KEY_PRESS) g_unichar_to_utf8(ch, text);
    // The string must come from GLib's allocator, because gdk_event_free releases it together with
    // the event.
    event->key.string = g_strdup(text);
    event->key.length = static_cast<gint>(strlen(text));
    event->key.is_modifier = keyval == GDK_KEY_Shift_L || keyval == GDK_KEY_Shift_R || keyval == GDK_KEY_Control_L ||
                             keyval == GDK_KEY_Control_R || keyval == GDK_KEY_Alt_L || keyval == GDK_KEY_Alt_R;
    Send(view, event);
}

}  // namespace

// Translates bit by bit, so modifiers can be combined freely and unknown bits are dropped. Alt
// maps to MOD1 and Num Lock to MOD2, the usual X11 assignment.
unsigned GdkInput::State(uint32_t modifiers) {
    unsigned state = 0;
    if (modifiers & EVENTFLAG_SHIFT_DOWN) state |= GDK_SHIFT_MASK;
    if (modifiers & EVENTFLAG_CAPS_LOCK_ON) state |= GDK_LOCK_MASK;
    if (modifiers & EVENTFLAG_CONTROL_DOWN) state |= GDK_CONTROL_MASK;
    if (modifiers & EVENTFLAG_ALT_DOWN) state |= GDK_MOD1_MASK;
    if (modifiers & EVENTFLAG_NUM_LOCK_ON) state |= GDK_MOD2_MASK;
    if (modifiers & EVENTFLAG_LEFT_MOUSE_BUTTON) state |= GDK_BUTTON1_MASK;
    if (modifiers & EVENTFLAG_MIDDLE_MOUSE_BUTTON) state |= GDK_BUTTON2_MASK;
    if (modifiers & EVENTFLAG_RIGHT_MOUSE_BUTTON) state |= GDK_BUTTON3_MASK;
    return state;
}

unsigned GdkInput::KeyValue(int vk, uint32_t modifiers) {
    // Shift and Caps Lock cancel each other out. For key code 'A', either one alone gives
    // GDK_KEY_A, while both or neither give GDK_KEY_a.
    const bool upper = ((modifiers & EVENTFLAG_SHIFT_DOWN) != 0) != ((modifiers & EVENTFLAG_CAPS_LOCK_ON) != 0);
    const bool right = (modifiers & EVENTFLAG_IS_RIGHT) != 0;
    if (vk >= 'A' && vk <= 'Z') return (upper ? GDK_KEY_A : GDK_KEY_a) + static_cast<unsigned>(vk - 'A');
    // Shift is ignored for digits: the shifted symbol arrives as a character event, which Key
    // sends by its own value.
    if (vk >= '0' && vk <= '9') return GDK_KEY_0 + static_cast<unsigned>(vk - '0');
    if (vk >= win::VK_NUMPAD0 && vk <= win::VK_NUMPAD9)
        return GDK_KEY_KP_0 + static_cast<unsigned>(vk - win::VK_NUMPAD0);
    // GDK numbers its function keys consecutively, so the offset carries over: 0x74 is 4 past
    // kVkF1 and becomes GDK_KEY_F5.
    if (vk >= kVkF1 && vk <= kVkF24) return GDK_KEY_F1 + static_cast<unsigned>(vk - kVkF1);
    switch (vk) {
        case win::VK_RETURN:
            return (modifiers & EVENTFLAG_IS_KEY_PAD) ? GDK_KEY_KP_Enter : GDK_KEY_Return;
        case win::VK_SHIFT:
            return right ? GDK_KEY_Shift_R : GDK_KEY_Shift_L;
        case win::VK_CONTROL:
            return right ? GDK_KEY_Control_R : GDK_KEY_Control_L;
        case win::VK_MENU:
            return right ? GDK_KEY_Alt_R : GDK_KEY_Alt_L;
        default:
            break;
    }
    for (const KeyPair& k : kKeys) {
        if (k.vk == vk) return k.keyval;
    }
    return 0;
}

void GdkInput::MouseMove(GtkWidget* view, const MouseEvent& e, bool leave) {
    if (leave) {
        GdkEvent* event = NewEvent(view, GDK_LEAVE_NOTIFY, Pointer());
        if (!event) return;
        Place(event->crossing, e);
        event->crossing.mode = GDK_CROSSING_NORMAL;
        // The ancestor detail says that the pointer went out to an enclosing window, not into a
        // child.
        event->crossing.detail = GDK_NOTIFY_ANCESTOR;
        Send(view, event);
        return;
    }
    GdkEvent* event = NewEvent(view, GDK_MOTION_NOTIFY, Pointer());
    if (!event) return;
    Place(event->motion, e);
    Send(view, event);
}

void GdkInput::MouseClick(GtkWidget* view, const MouseEvent& e, MouseButtonType button, bool up, int clickCount) {
    // Send frees the event, so a press and its multi-press event each need a new one. With
    // clickCount 2 the view gets GDK_BUTTON_PRESS and then GDK_2BUTTON_PRESS; counts above 3 are
    // treated as triple clicks.
    auto send = [&](GdkEventType type) {
        GdkEvent* event = NewEvent(view, type, Pointer());
        if (!event) return;
        Place(event->button, e);
        event->button.button = ButtonOf(button);
        Send(view, event);
    };
    if (up) {
        send(GDK_BUTTON_RELEASE);
        return;
    }
    // GTK reports the second and third press of a click as a press followed by its multi-press event.
    send(GDK_BUTTON_PRESS);
    if (clickCount == 2) send(GDK_2BUTTON_PRESS);
    if (clickCount >= 3) send(GDK_3BUTTON_PRESS);
}

void GdkInput::MouseWheel(GtkWidget* view, const MouseEvent& e, int deltaX, int deltaY) {
    GdkEvent* event = NewEvent(view, GDK_SCROLL, Pointer());
    if (!event) return;
    Place(event->scroll, e);
    event->scroll.direction = GDK_SCROLL_SMOOTH;
    // The engine counts up and left as positive, GDK down and right, hence the sign change. A
    // deltaY of 240 gives -2.0, and the floating divisor keeps part notches, so 60 gives -0.5.
    event->scroll.delta_x = -deltaX / kWheelNotch;
    event->scroll.delta_y = -deltaY / kWheelNotch;
    Send(view, event);
}

// Splits typing between key down and character events so that each key is pressed once. A plain
// 'A' key is skipped at key down and sent by its character event; with Control or Alt it is sent
// at key down and its character event is dropped. Releases are sent for any key that has a key
// value.
void GdkInput::Key(GtkWidget* view, const KeyEvent& e) {
    const bool command = (e.modifiers & (EVENTFLAG_CONTROL_DOWN | EVENTFLAG_ALT_DOWN)) != 0;
    if (e.type == KEYEVENT_CHAR) {
        // A character below a blank is the character of a key already sent as its key down.
        const auto ch = static_cast<gunichar>(e.character ? e.character : e.windows_key_code);
        if (ch < 0x20 || ch == 0x7F || command) return;
        SendKey(view, GDK_KEY_PRESS, gdk_unicode_to_keyval(ch), e.modifiers);
        return;
    }
    const unsigned keyval = KeyValue(e.windows_key_code, e.modifiers);
    if (keyval == 0) return;
    if (e.type == KEYEVENT_KEYUP) {
        SendKey(view, GDK_KEY_RELEASE, keyval, e.modifiers);
        return;
    }
    // Keys that type a character are typed by the character event that follows their key down.
    const gunichar ch = gdk_keyval_to_unicode(keyval);
    if (ch >= 0x20 && ch != 0x7F && !command) return;
    SendKey(view, GDK_KEY_PRESS, keyval, e.modifiers);
}

void GdkInput::Focus(GtkWidget* view, bool in) {
    if (in) gtk_widget_grab_focus(view);
    GdkEvent* event = NewEvent(view, GDK_FOCUS_CHANGE, nullptr);
    if (!event) return;
    event->focus_change.in = in ? TRUE : FALSE;
    // gtk_widget_send_focus_change also updates the widget's has-focus state, which plain event
    // delivery would not do. It does not take the event over, so it is freed here.
    gtk_widget_send_focus_change(view, event);
    gdk_event_free(event);
}

void GdkInput::CaptureLost(GtkWidget* view) {
    GdkEvent* event = NewEvent(view, GDK_GRAB_BROKEN, Pointer());
    if (!event) return;
    event->grab_broken.keyboard = FALSE;
    // An implicit grab is the one GDK takes while a button is held down, as opposed to one asked
    // for by a program.
    event->grab_broken.implicit = TRUE;
    Send(view, event);
}

}  // namespace browser
