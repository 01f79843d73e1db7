// A host window's presence on a real screen (win/XWindows.h): keeps the host's picture between frames, paints the
// parts that changed into it and copies them to the window's cairo-xlib surface, shows the host's cursor, and, while
// the environment variable VKLIVE_UI_TEST is "1", publishes the screen rectangles of the host's visible named
// controls as the X window's text property "_VKLIVE_CONTROLS" (one line per control: "x y width height name"), so a
// test in another process can click a control by name, and what those controls show as "_VKLIVE_TEXTS" (one line per
// control with a text: "name", a tab, then the text's last non-empty line, at most 200 characters; a password box
// gives its mask characters), so the test can read a label, an input or the newest line of a chat list.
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
    // Publishes the control rectangles and texts when they changed (test switch; nothing otherwise).
    void PublishControls();
    void ShowCursor(win::HCURSOR cursor);

    static constexpr char kControlsProperty[] = "_VKLIVE_CONTROLS";
    static constexpr char kTextsProperty[] = "_VKLIVE_TEXTS";
    static constexpr size_t kPublishedTextChars = 200;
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
    std::string publishedTexts_;
};

}  // namespace toolkit
