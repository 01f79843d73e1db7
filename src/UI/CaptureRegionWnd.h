// The screen-region picker ("layout:capture_region"): a clear layer over the work area with a selection box held to
// a ratio, its size label above it and the action pane below it. The user moves the box by its label, sizes it by its
// corners or the ratio buttons, and starts (the box's screen rectangle less its frame line goes to the start
// callback) or cancels (null); while the region is shared the pane shows the elapsed time and stop, which asks the
// controller to end the share (the controller closes the picker when the share ends).
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "UI/RoomWnd.h"
#include "win/Rect.h"

class SBoxSelectWndEx;
namespace toolkit {
class STabCtrl;
}

class CaptureRegionWnd : public RoomWnd {
public:
    // The chosen region in screen pixels (start), or null (cancel); called at most once per Show.
    using StartCallback = std::function<void(const win::RECT*)>;

    // The window's timer of the elapsed time.
    static constexpr win::UINT_PTR kClockTimer = 257;

    CaptureRegionWnd();

    // A topmost pop-up tool window without owner over the work area, initialised and hidden; null when its native
    // window could not be made.
    static CaptureRegionWnd* CreateWnd();

    // Keeps `onStart` (replacing one not answered yet), centres the window, makes it the foreground window, brings it
    // to the top and shows it.
    void Show(StartCallback onStart);
    // Hands out the stored start callback and forgets it (empty when none waits).
    StartCallback TakeStartCallback();

    // The box held inside the layer: `proposed` (host coordinates) kept clear of the label's 20 pixels at the top and
    // the pane's 30 at the bottom of the client area `client`.
    static toolkit::CRect KeepInside(const toolkit::CRect& client, const toolkit::CRect& proposed);

protected:
    bool OnInitDialog(win::HWND focus, win::LPARAM param) override;
    bool OnCommand(const std::string& name, toolkit::SWindow* sender) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;
    void OnWindowTimer(win::UINT_PTR id) override;

private:
    void SetRatio(const toolkit::CSize& source, const toolkit::CSize& box, bool tip);
    // Places the size label above the box and the action pane below its right edge.
    void PlaceAroundBox();
    bool Selecting() const;
    void OnStartShare();
    void OnStopShare();
    void OnCancel();
    void ShowElapsed();

    StartCallback onStart_;
    SBoxSelectWndEx* box_ = nullptr;
    toolkit::SWindow* sizeWnd_ = nullptr;
    toolkit::SWindow* sizeText_ = nullptr;
    toolkit::SWindow* tip_ = nullptr;
    toolkit::STabCtrl* pane_ = nullptr;
    toolkit::SWindow* timeText_ = nullptr;
    // The box's rectangle and the cursor (screen) when a move by the label began.
    toolkit::CRect moveBox_;
    toolkit::CPoint moveCursor_;
    bool moving_ = false;
    int64_t startSecs_ = 0;  // calendar time of the start, in seconds
};
