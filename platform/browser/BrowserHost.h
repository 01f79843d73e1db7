// The host operations of a view-side browser: closing, resizing and painting, input, developer tools and the
// windowed browser's child window. What they cause (callbacks, paints, input reaching the page) happens in later
// pumps, in call order.
//
// Threads: the pump thread only.
#pragma once

#include <memory>

#include "browser/BrowserTypes.h"
#include "win/Message.h"

namespace browser {

class Client;

class BrowserHost {
public:
    virtual ~BrowserHost() = default;

    // DoClose, then the page goes (its script contexts are released in the web process), then OnBeforeClose in a
    // later pump. `force` changes nothing: the client is never asked to confirm.
    virtual void CloseBrowser(bool force) = 0;
    // The view changed size: GetViewRect is asked again and the page paints at the new size.
    virtual void WasResized() = 0;
    // The page paints now unless it has painted since its last change (every change is painted anyway).
    virtual void Invalidate(PaintElementType type) = 0;
    // Input, in coordinates relative to the view, with the EventFlags modifier bits.
    virtual void SendMouseMoveEvent(const MouseEvent& event, bool mouseLeave) = 0;
    virtual void SendMouseClickEvent(const MouseEvent& event, MouseButtonType type, bool mouseUp, int clickCount) = 0;
    // Deltas as the engine counts them: 120 per wheel notch, positive upwards and leftwards.
    virtual void SendMouseWheelEvent(const MouseEvent& event, int deltaX, int deltaY) = 0;
    // Raw key downs of keys that type a character give no event of their own (the character event types it),
    // unless Control or Alt is held; key ups and characters below a blank are taken as keys, never as text.
    virtual void SendKeyEvent(const KeyEvent& event) = 0;
    virtual void SendFocusEvent(bool setFocus) = 0;
    virtual void SendCaptureLostEvent() = 0;
    // Turns the page's developer extras on and opens the inspector in a window titled `info.window_name`.
    virtual void ShowDevTools(const WindowInfo& info, std::shared_ptr<Client> client,
                              const BrowserSettings& settings) = 0;
    virtual bool IsWindowless() const = 0;
    // The platform/win child window of a windowed browser (null for windowless ones).
    virtual win::HWND GetWindowHandle() const = 0;
};

}  // namespace browser
