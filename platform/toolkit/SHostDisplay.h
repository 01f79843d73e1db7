// A host window's presence on a real screen (win/XWindows.h): keeps the host's picture between frames, paints the
// parts that changed into it and copies them to the window's cairo-xlib surface, shows the host's cursor, and, while
// the environment variable VKLIVE_UI_TEST is "1", publishes the screen rectangles of the host's visible named
// controls as the X window's text property "_VKLIVE_CONTROLS" (one line per control: "x y width height name"), so a
// test in another process can click a control by name.
// UI thread only: the host's thread.
#pragma once

#include <memory>
#include <string>

#include "toolkit/Types.h"
#include "win/Cursor.h"

typedef struct _cairo_surface cairo_surface_t;

namespace toolkit {

class IRenderTarget;
class SHostWnd;

class SHostDisplay {
public:
    // The host must have an X window (win::AttachXWindow).
    explicit SHostDisplay(SHostWnd* host);
    ~SHostDisplay();
    SHostDisplay(const SHostDisplay&) = delete;
    SHostDisplay& operator=(const SHostDisplay&) = delete;

    // Paints `rc` (client coordinates; all of it after a size change) and copies it to the window.
    void Paint(const CRect& rc);
    // Publishes the control rectangles when they changed (test switch; nothing otherwise).
    void PublishControls();
    void ShowCursor(win::HCURSOR cursor);

    static constexpr char kControlsProperty[] = "_VKLIVE_CONTROLS";
    static constexpr char kTestSwitch[] = "VKLIVE_UI_TEST";

private:
    void Present(const CRect& rc);

    SHostWnd* host_;
    std::unique_ptr<IRenderTarget> picture_;
    CSize pictureSize_;
    cairo_surface_t* window_ = nullptr;
    CSize windowSize_;
    bool publish_ = false;
    std::string published_;
};

}  // namespace toolkit
