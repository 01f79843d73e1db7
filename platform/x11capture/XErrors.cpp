// The error handler shared by the process's own X connections.
#include "x11capture/XErrors.h"

#include <X11/Xlib.h>

#include <array>
#include <atomic>

namespace x11capture {
namespace {

// Keeps an error mark for up to eight X connections, found by display pointer. TrapXErrors claims
// a slot and installs OnXError, which marks the slot and swallows the error; errors of displays
// without a slot go to the handler found before. A caller clears the mark, makes its X calls, then
// asks XErrorSeen.
struct Slot {
    std::atomic<Display*> display{nullptr};
    std::atomic<bool> failed{false};
};

std::array<Slot, 8> g_slots;
// The handler that was in place before ours: errors of other connections still go to it.
std::atomic<XErrorHandler> g_previous{nullptr};

Slot* SlotOf(Display* display) {
    if (display == nullptr) return nullptr;
    for (Slot& slot : g_slots) {
        if (slot.display.load() == display) return &slot;
    }
    return nullptr;
}

int OnXError(Display* display, XErrorEvent* event) {
    if (Slot* slot = SlotOf(display)) {
        slot->failed = true;
        return 0;
    }
    const XErrorHandler previous = g_previous.load();
    return previous != nullptr ? previous(display, event) : 0;
}

}  // namespace

void TrapXErrors(_XDisplay* display) {
    if (SlotOf(display) == nullptr) {
        for (Slot& slot : g_slots) {
            Display* empty = nullptr;
            if (slot.display.compare_exchange_strong(empty, display)) {
                slot.failed = false;
                break;
            }
        }
    }
    const XErrorHandler previous = XSetErrorHandler(OnXError);
    // When ours is already on top, storing it as the previous handler would make OnXError call
    // itself without end.
    if (previous != OnXError) g_previous = previous;
}

void UntrapXErrors(_XDisplay* display) {
    if (Slot* slot = SlotOf(display)) slot->display = nullptr;
}

void ClearXError(_XDisplay* display) {
    if (Slot* slot = SlotOf(display)) slot->failed = false;
}

// Xlib runs the handler only when it reads the error, so a round trip such as XSync must come
// first.
bool XErrorSeen(_XDisplay* display) {
    Slot* slot = SlotOf(display);
    return slot != nullptr && slot->failed.load();
}

}  // namespace x11capture
